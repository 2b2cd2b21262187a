// The title menu: its intro timeline, the cursor with and without a save, the window-mode item,
// New Journey and Exit, and Escape in every phase.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "GameCode/InputScript.h"
#include "GameCode/MenuFixture.h"

using namespace gametest;

namespace {

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

}  // namespace

TEST_F(MenuTest, TheIntroRunsBlackToneFlashThenTheMenu) {
    StartInMenu();
    // act -1 for 45 steps, then the tone: dx grows by 0.5 a step to 24.
    std::vector<double> acts, dxs;
    std::vector<uint32_t> fills;
    for (int s = 1; s <= 45 + 48 + 12; ++s) {
        Frames(1);
        acts.push_back(VarReal(menu_, "act"));
        dxs.push_back(VarReal(menu_, "dx"));
        fills.push_back(static_cast<uint32_t>(VarReal(menu_, "screen_color")));
    }
    EXPECT_DOUBLE_EQ(acts[43], -1);  // step 44
    EXPECT_DOUBLE_EQ(acts[44], 0);   // step 45: Alarm 1 starts the tone
    EXPECT_DOUBLE_EQ(dxs[44], 0.5);  // and the Step of the same step grows the line
    EXPECT_DOUBLE_EQ(dxs[44 + 47], 24);
    EXPECT_DOUBLE_EQ(acts[44 + 47], 0);
    // The step after dx reached 24 ends the intro: flash, menu music, the player told.
    EXPECT_DOUBLE_EQ(acts[44 + 48], 1);
    EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_MUSIC), mfx_menu);
    EXPECT_DOUBLE_EQ(VarReal(First(o_music_player), "music"), mfx_menu);
    // 11 flash steps, white first, alternating; the last one enters the main menu.
    for (int k = 0; k < 11; ++k) EXPECT_EQ(fills[92 + k], k % 2 ? 0u : 0xFFFFFFu) << k;
    EXPECT_DOUBLE_EQ(acts[92 + 10], 2);
    EXPECT_EQ(fills[92 + 11], 0xFFFFFFu);  // unchanged once the menu is up
    EXPECT_DOUBLE_EQ(acts.back(), 2);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}
