// The main loop's frame with its hooks: the profiler started from the command
// line and driven by each frame, the overlay's switch word from the options,
// and posted results delivered by the step inside the frame.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Files/IO/Async_Requests.h"
#include "Files/Profile/DebugOverlay.h"
#include "Files/Profile/Profiler.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Room.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Value/Code_Function.h"
#include "Linux/Main_CommandLine.h"
#include "Platform/Timing.h"
#include "WorldFixture.h"

using namespace world;

namespace {

// Time set by hand. The tests move it by 16667 for a frame of a room at speed 60, so it counts
// microseconds.
int64_t g_FakeNow = 0;
int64_t FakeClock() { return g_FakeNow; }

// Builds one room at speed 60 with a single o_a. Its step event logs h0 and its other event 72
// logs h1, so the call log shows how many steps ran and how many results arrived.
class FrameHooksTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Code_Function_Free();
        InitTWLFunctions();
        Async_ClearRequests();
        g_Switches = CommandLineSwitches();
        Timing_SetClock(FakeClock);
        g_FakeNow = 0;
        int o = form_.addObject({.name = "o_a", .events = {{ev_step, 0, {0}}, {ev_other, 72, {1}}}});
        form_.addRoom({.name = "room_a", .speed = 60, .instances = {{.object = o}}});
        Load();
        g_RunState.wait = false;
    }
    void TearDown() override {
        // The profiler, overlay flags, switches and clock are globals that outlive a test, so each
        // is put back for the next one.
        CProfiler::Free();
        g_ProfilerPreviousOverhead = 0;
        DebugOverlayFlags = 0;
        g_Switches = CommandLineSwitches();
        Timing_SetClock(nullptr);
        Async_ClearRequests();
        DS_FreeAll();
        Room_End(false);
        Room_FreeLiveRooms();
        WorldTest::TearDown();
    }
    static int Count(const std::string& name) {
        int n = 0;
        for (const std::string& c : Calls()) n += c == name;
        return n;
    }
};

TEST_F(FrameHooksTest, AProfileDumpRunCountsEveryFrameAndMarksEachStep) {
    // The process id keeps test runs going on at the same time from sharing a file.
    const std::string file =
        (std::filesystem::temp_directory_path() / ("frame_profile_" + std::to_string(::getpid()) + ".txt")).string();
    g_Switches.profileDumpFile = file;
    g_Switches.profileDumpCount = 0;
    Run_Start();
    ASSERT_TRUE(CProfiler::Enabled());
    for (int i = 1; i <= 3; ++i) {
        g_FakeNow = i * 16667;
        Main_Frame();
    }
    EXPECT_EQ(CProfiler::FrameCount(), 3);
    // The id holds its kind in the top four bits and the section number below them.
    const uint32_t doAStep = (PROFILE_SECTION << 28) | PROFILE_DO_A_STEP;
    uint64_t steps = 0;
    // Summing over the nodes keeps the check independent of how many nodes carry this id.
    for (const ProfileNode& n : CProfiler::Nodes())
        if (n.id == doAStep) steps += n.calls;
    EXPECT_EQ(steps, 3u);

    CProfiler::DumpIfRequested();
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(file.c_str());
    EXPECT_NE(text.str().find("Frame Count:                   3\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("[DoAStep]"), std::string::npos);
}

TEST_F(FrameHooksTest, WithoutProfilingOptionsNoMarkIsTakenAndDebugModeWaitsForTheDebugger) {
    Run_Start();
    EXPECT_FALSE(CProfiler::Initialised());
    Main_Frame();
    EXPECT_FALSE(g_ProfilingActive);

    // Debug mode prepares the profiler but leaves it off, so the frame below still takes no marks.
    g_Switches.debug = true;
    g_Switches.debugLevel = 2;
    Run_Start();
    EXPECT_TRUE(CProfiler::Initialised());
    EXPECT_FALSE(CProfiler::Enabled()) << "enabled by the debugger, not at start";
    EXPECT_EQ(DebugOverlayFlags, OVERLAY_TIMING_BARS);
    Main_Frame();
    EXPECT_FALSE(g_ProfilingActive);
}

TEST_F(FrameHooksTest, AResultPostedBetweenFramesArrivesInTheNextFramesStep) {
    Run_Start();
    // Drops what the start logged, so the counts below belong to the frames alone.
    Calls().clear();
    // Event 72 is the one o_a listens to.
    Async_PostEvent(DS_CreateMap(), 72);
    g_FakeNow = 16667;
    Main_Frame();
    EXPECT_EQ(Count("h0"), 1);
    EXPECT_EQ(Count("h1"), 1);
    g_FakeNow = 2 * 16667;
    Main_Frame();
    // Still 1 after a second frame: a posted result is delivered once, not on each step.
    EXPECT_EQ(Count("h1"), 1);
}

}  // namespace
