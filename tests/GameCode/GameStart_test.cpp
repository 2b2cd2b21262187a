// The game in process: it starts in its first room from the data file the program holds, runs
// frame after frame, and reads its input from a playback file written from a script.
#include <AL/alc.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../../game/GameApi.h"
#include "Files/Runner/Runner_Load.h"
#include "Files/Sound/Linux/Audio_Device.h"
#include "GameCode/GameFixture.h"
#include "GameCode/InputScript.h"

using namespace gametest;

TEST_F(GameTest, StartsInTheFirstRoomAndRunsFrames) {
    Start();
    EXPECT_TRUE(Running());
    EXPECT_EQ(RoomIndex(), load_room);
    EXPECT_EQ(Frames(3), 3);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
    End();
    // A second turn in the same process starts from the same first room.
    Start();
    EXPECT_EQ(RoomIndex(), load_room);
}

// Instance ids start where GameApi.h says they do (the rooms' placed instances just above the
// first id, made ones after them), so that Find and the with-blocks of the game's code tell an id from an
// object index as the runner does; keywords and dead ids find nothing.
TEST_F(GameTest, InstanceIdsStartAtTheFirstIdGameApiNames) {
    Start();
    EXPECT_GE(g_GameHeader.instanceIdStart, game::kFirstInstanceId);
    ASSERT_NE(Run_Room, nullptr);
    double lowest = 1e300;
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext) lowest = std::min<double>(lowest, i->m_id);
    EXPECT_GE(lowest, game::kFirstInstanceId);
    EXPECT_LT(lowest, game::kFirstInstanceId + 100);
    CInstance* made = game::Make(o_visuals, 16, 32);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->m_x, 16);
    EXPECT_EQ(game::Find(made->m_id), made);
    EXPECT_EQ(game::Find(o_visuals), made);  // an object index: its first instance
    EXPECT_TRUE(game::Exists(made->m_id));
    EXPECT_EQ(game::Count(o_visuals), 1);
    for (double none : {game::noone, game::all, game::self, 1e300, -1e300})
        EXPECT_EQ(game::Find(none), nullptr) << none;
    game::Destroy(made);
    EXPECT_EQ(game::Find(made->m_id), nullptr);
    EXPECT_FALSE(game::Exists(made->m_id));
    EXPECT_FALSE(game::Exists(game::noone));
}

// The ids of every data structure that exists, kind by kind.
std::vector<std::vector<int32_t>> LiveDataStructures() {
    const int32_t counts[] = {g_DSMaps.count,   g_DSLists.count, g_DSStacks.count,
                              g_DSQueues.count, g_DSGrids.count, g_DSPriorities.count};
    std::vector<std::vector<int32_t>> live;
    for (int32_t kind = ds_type_map; kind <= ds_type_priority; ++kind) {
        live.emplace_back();
        for (int32_t id = 0; id < counts[kind - ds_type_map]; ++id)
            if (DS_Exists(id, kind)) live.back().push_back(id);
    }
    return live;
}

// The end of a turn frees the game's data structures: the next turn (a restart, a game
// change) finds none of the first game's, and its own get the same ids again.
TEST_F(GameTest, ATurnsEndFreesTheGamesDataStructures) {
    Start();
    Frames(2);
    const auto first = LiveDataStructures();
    ASSERT_FALSE(first[ds_type_map - 1].empty());  // the game keeps its tables in maps and lists
    ASSERT_FALSE(first[ds_type_list - 1].empty());
    End();
    for (const auto& ids : LiveDataStructures()) EXPECT_TRUE(ids.empty());
    Start();
    Frames(2);
    EXPECT_EQ(LiveDataStructures(), first);
}

TEST(InputScript, ParsesStepsKeysAndTaps) {
    int steps = 0;
    std::vector<InputEvent> events;
    std::string error;
    ASSERT_TRUE(
        ParseInputScript("# walk\nsteps 5\n1 down vk_right  # go\n3 up vk_right\n7 tap z\n", &steps, &events, &error))
        << error;
    EXPECT_EQ(steps, 9);  // the tap's release is in step 8
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].key, 39);
    EXPECT_TRUE(events[0].down);
    EXPECT_EQ(events[2].key, 'Z');
    EXPECT_EQ(events[3].step, 8);
    EXPECT_FALSE(events[3].down);
    for (const char* bad : {"steps\n", "x down vk_left\n", "3 hold vk_left\n", "3 down vk_nothing\n", "3 down 999\n"})
        EXPECT_FALSE(ParseInputScript(bad, &steps, &events, &error)) << bad;
}

TEST_F(GameTest, APlaybackFileFeedsEachStepItsKeys) {
    const std::string file = (SaveArea() / "walk.rec").string();
    std::string error;
    ASSERT_TRUE(WritePlayback("steps 6\n2 down vk_right\n4 up vk_right\n", file, &error)) << error;
    EXPECT_EQ(std::filesystem::file_size(file), 6u * IO_RECORD_SIZE);
    Start({"-playback", file});
    std::vector<int> down, pressed, released;
    for (int s = 0; s < 6; ++s) {
        Frames(1);
        down.push_back(IO_KeyDown(39));
        pressed.push_back(IO_KeyPressed(39));
        released.push_back(IO_KeyReleased(39));
    }
    EXPECT_EQ(down, (std::vector<int>{0, 0, 1, 1, 0, 0}));
    EXPECT_EQ(pressed, (std::vector<int>{0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(released, (std::vector<int>{0, 0, 0, 0, 1, 0}));
}

// The game's sound is mixed on OpenAL's null back end, not a sound card's (whose driver threads
// outlive a test and trip the leak checker), unless the environment names the drivers.
TEST_F(GameTest, TheGamesSoundPlaysOnOpenALsNullBackEnd) {
    const char* drivers = std::getenv("ALSOFT_DRIVERS");
    if (drivers && std::string(drivers) != "null") GTEST_SKIP() << "the environment names OpenAL's drivers";
    Start();
    Frames(1);
    ASSERT_TRUE(AudioDevice_IsOpen()) << "a machine without a sound card has no other device";
    ALCcontext* context = alcGetCurrentContext();
    ASSERT_NE(context, nullptr);
    // The null back end names its one device after the library (a card's are "ALSA Default" ...).
    const char* device = alcGetString(alcGetContextsDevice(context), ALC_DEVICE_SPECIFIER);
    EXPECT_STREQ(device, "OpenAL Soft");
}
