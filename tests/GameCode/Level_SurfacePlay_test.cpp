// A recorded new journey in the real room_game: the player walks from its start into the
// opening's zone, talks the opening through, then runs and jumps along the surface's floor, a thin
// platform and a step, always on the surface side of the mirror line, passes the first checkpoint
// (which saves under the name its creation code gave it), dies on the spikes beyond the step and
// comes back at the checkpoint. A restarted game's Continue Journey puts the player there too.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "GameCode/LevelFixture.h"

using namespace leveltest;

namespace {

class LevelSurfacePlay : public LevelTest {
protected:
    static std::string SavedCheckpoint(const std::string& save) {
        std::ifstream in(save);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(LevelSurfacePlay, FromTheStartThroughTheOpeningOntoASpikeAndBackAtTheCheckpoint) {
    StartRecorded("surface_opening_spike.input", "surface.rec");
    ASSERT_TRUE(FramesUntil([] { return RoomIndex() == room_game; }, 400)) << "the new journey";
    const std::string save = SaveFolder() + "save.data";
    CInstance* player = First(o_player);
    ASSERT_NE(player, nullptr);
    EXPECT_DOUBLE_EQ(player->m_x, 680);
    EXPECT_DOUBLE_EQ(player->m_y, 3087);

    bool talked = false, onPlatform = false, onStep = false;
    double deathX = 0, deathY = 0;
    int steps = 0;
    for (; steps < 700 && InstancesOf(o_kill).empty(); ++steps) {
        Frames(1);
        ASSERT_LE(player->m_y, 3087) << "below the surface at step " << steps << ", x " << player->m_x;
        talked = talked || !InstancesOf(o_dialogue).empty();
        onPlatform = onPlatform || (player->m_y == 3047 && player->m_x >= 832 && player->m_x <= 928);
        onStep = onStep || (player->m_y == 3055 && player->m_x >= 992 && player->m_x <= 1088);
        if (Var(player, VAR_die) < 0.5) {
            deathX = player->m_x;
            deathY = player->m_y;
        }
    }
    ASSERT_FALSE(InstancesOf(o_kill).empty())
        << "no death; the player stands at " << player->m_x << ", " << player->m_y;
    EXPECT_TRUE(InstancesOf(o_first_dialogue).empty()) << "the opening's zone was reached";
    EXPECT_DOUBLE_EQ(game::Script(twl_Script_Q_check, player, player, {"intro"}).Real(), 1);
    EXPECT_TRUE(talked);
    EXPECT_TRUE(onPlatform) << "landed on the low platform";
    EXPECT_TRUE(onStep) << "landed on the step";
    // The death: at the spikes (x 1168 to 1216 on the floor), the death sequence under way.
    EXPECT_GE(deathX + 5, 1168);
    EXPECT_LE(deathX - 5, 1216);
    EXPECT_DOUBLE_EQ(deathY, 3087);
    EXPECT_DOUBLE_EQ(Var(player, VAR_die), 1);
    EXPECT_DOUBLE_EQ(Var(player, VAR_control), 0);
    EXPECT_FALSE(player->m_visible);
    ASSERT_EQ(InstancesOf(o_player_die).size(), 1u);
    EXPECT_NEAR(InstancesOf(o_player_die).front()->m_xstart, deathX, 4);
    EXPECT_EQ(InstancesOf(o_kill).size(), 1u);
    // The checkpoint passed on the way saved under its name.
    ASSERT_TRUE(std::filesystem::exists(save));
    EXPECT_NE(SavedCheckpoint(save).find("n_surface_intro"), std::string::npos);
    EXPECT_STREQ(game::Val(*Code_GlobalSlot(GLOBAL_CHECKPOINT)).Text(), "n_surface_intro");

    // The soul's way back ends at the checkpoint, 2 pixels above it, then on the floor.
    ASSERT_TRUE(FramesUntil([] { return InstancesOf(o_kill).empty(); }, 120)) << "the respawn came";
    player = First(o_player);
    ASSERT_NE(player, nullptr);
    EXPECT_DOUBLE_EQ(Var(player, VAR_die), 0);
    EXPECT_DOUBLE_EQ(player->m_x, 760);
    EXPECT_NEAR(player->m_y, 3070, 2);
    Frames(20);
    EXPECT_DOUBLE_EQ(player->m_x, 760);
    EXPECT_DOUBLE_EQ(player->m_y, 3087);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");

    // A restarted game: Continue Journey from the menu puts the player at the saved checkpoint.
    End();
    StartRecorded("menu_continue_journey.input", "continue.rec");
    ASSERT_TRUE(FramesUntil([] { return RoomIndex() == room_game; }, 400)) << "Continue Journey";
    player = First(o_player);
    ASSERT_NE(player, nullptr);
    EXPECT_DOUBLE_EQ(player->m_x, 760);
    EXPECT_NEAR(player->m_y, 3070, 2);
    EXPECT_STREQ(game::Val(*Code_GlobalSlot(GLOBAL_CHECKPOINT)).Text(), "n_surface_intro");
    Frames(30);
    EXPECT_DOUBLE_EQ(player->m_x, 760);
    EXPECT_DOUBLE_EQ(player->m_y, 3087);
    EXPECT_TRUE(InstancesOf(o_first_dialogue).empty()) << "the opening stays done";
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

}  // namespace
