// The game in process: it starts in its first room from the data file the program holds, runs
// frame after frame, and reads its input from a playback file written from a script.
#include <filesystem>
#include <fstream>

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

TEST(InputScript, ParsesStepsKeysAndTaps) {
    int steps = 0;
    std::vector<InputEvent> events;
    std::string error;
    ASSERT_TRUE(ParseInputScript("# walk\nsteps 5\n1 down vk_right  # go\n3 up vk_right\n7 tap z\n", &steps,
                                 &events, &error))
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
