// The game in process: it starts in its first room from the data file the program holds, runs
// frame after frame, and reads its input from a playback file written from a script.
#include <AL/alc.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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
