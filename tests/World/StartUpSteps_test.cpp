// Start-up steps: the display mode the game options ask for, and the live
// pointer block zeroed at each start (a restart sees no old contact).
#include <gtest/gtest.h>

#include "Files/IO/IO_Main.h"
#include "Files/Option/Option_Main.h"
#include "Files/Run/Run_State.h"
#include "Linux/Main_Entry.h"

namespace {

// Runs two start-up steps against process-wide globals. The first test writes one row of options
// at a time into g_GameOptions and compares the four numbers Form_RequestedDisplayMode hands back,
// then restores the saved options. The second dirties the first and last pointer records and
// expects Main_InitWin32 to zero them.
TEST(StartUpSteps, DisplayModeOfTheGameOptions) {
    const GameOptions saved = g_GameOptions;
    struct {
        bool change;
        int32_t resolution, frequency, depth;
        // Expected width, height, frequency and colour depth; -1 stands where the option's number
        // selects nothing, as with resolution 7, frequency 6 or depth 3.
        int32_t mode[4];
    } cases[] = {{true, 1, 1, 1, {320, 240, 60, 16}},     {true, 2, 2, 2, {640, 480, 70, 32}},
                 {true, 3, 3, 0, {800, 600, 85, -1}},     {true, 4, 4, 3, {1024, 768, 100, -1}},
                 {true, 5, 5, 1, {1280, 1024, 120, 16}},  {true, 6, 6, 2, {1600, 1200, -1, 32}},
                 {true, 0, 0, 0, {-1, -1, -1, -1}},       {true, 7, -1, -5, {-1, -1, -1, -1}},
                 {false, 2, 1, 1, {640, 480, 60, 16}}};
    for (const auto& c : cases) {
        g_GameOptions.changeDisplayMode = c.change;
        g_GameOptions.resolution = c.resolution;
        g_GameOptions.frequency = c.frequency;
        g_GameOptions.colourDepth = c.depth;
        int32_t mode[4] = {};
        // The result follows the change flag alone: the last row returns false yet still fills in
        // 640, 480, 60, 16.
        EXPECT_EQ(Form_RequestedDisplayMode(mode), c.change) << c.resolution;
        for (int k = 0; k < 4; ++k) EXPECT_EQ(mode[k], c.mode[k]) << c.resolution << " field " << k;
    }
    g_GameOptions = saved;
}

TEST(StartUpSteps, EachStartZeroesTheLivePointers) {
    g_LivePointers[0] = {0x80000003u, 12, 34, 5, 6};
    g_LivePointers[IO_POINTER_COUNT - 1].x = 9;
    Main_InitWin32();
    for (const PointerRecord& p : g_LivePointers) {
        EXPECT_EQ(p.state, 0u);
        EXPECT_EQ(p.x, 0);
        EXPECT_EQ(p.y, 0);
    }
}

}  // namespace
