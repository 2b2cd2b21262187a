// Debug output, the overlay switch, priority, window caption, clipboard and timer.
#include <SDL.h>

#include "BuiltinTestUtil.h"
#include "Files/Function/Linux/Function_MiscM.h"
#include "Linux/Main_CommandLine.h"
#include "Platform/Timing.h"
#include "TestProcess.h"

using namespace builtins;

namespace {

// Fixture for the tests below. Printed() catches the console text of one show_debug_message call,
// so a test can compare it byte for byte, line end included.
class BuiltinsDebug : public BuiltinTest {
protected:
    std::string Printed(std::initializer_list<Arg> args) {
        testing::internal::CaptureStdout();
        // The capture opens just before the call and closes right after it, so the returned text
        // holds this message alone. GoogleTest allows one stdout capture at a time, so Printed()
        // must not be used while a test has its own capture open.
        Call("show_debug_message", args);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(BuiltinsDebug, MessagesAsTheirText) {
    EXPECT_EQ(Printed({3.0}), "3\n");
    EXPECT_EQ(Printed({0.5}), "0.50\n");
    EXPECT_EQ(Printed({"hello %s %n"}), "hello %s %n\n");  // never a format
    // A value of string kind with a null block is a valid input here and has to print as (null),
    // not be followed as a pointer.
    Value noBlock;
    noBlock.kind = VALUE_STRING;
    noBlock.str = nullptr;
    EXPECT_EQ(Printed({noBlock}), "(null)\n");
    Value undefined;
    undefined.kind = VALUE_UNDEFINED;
    EXPECT_EQ(Printed({undefined}), "undefined\n");
    Value array;
    // One row of two reals. The expected text keeps the comma and both spaces after the row, so a
    // tidier array format would fail here.
    Value_SetRealArray(&array, 2, 1.0, 2.0);
    EXPECT_EQ(Printed({array}), "{ { 1,2 },  }\n");
    // The direct entry point prints the same.
    Value half;
    Value_SetReal(&half, 0.5);
    testing::internal::CaptureStdout();
    Misc_ShowDebugMessage(&half);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0.50\n");
    Value_Free(&array);
}

TEST_F(BuiltinsDebug, AlsoToTheOutputFile) {
    testsupport::TempDir dir;
    const std::string path = (dir / "out.txt").string();
    // The switch is global. It is cleared again before the checks, or later tests would keep
    // writing to a path in a folder that goes away with this test.
    g_Switches.outputFile = path;
    testing::internal::CaptureStdout();
    Call("show_debug_message", {"first"});
    Call("show_debug_message", {2.25});
    // A message past the console's 4 KiB is kept whole, with its line end.
    const std::string longText(10000, 'w');
    Call("show_debug_message", {longText.c_str()});
    Call("show_debug_message", {"last"});
    // The console text is dropped, because only the file's contents matter here.
    testing::internal::GetCapturedStdout();
    g_Switches.outputFile.clear();
    // One comparison covers order, appending and line ends: four messages, each followed by a
    // newline, with none overwriting the one before.
    EXPECT_EQ(testsupport::ReadWholeFile(path), "first\n2.25\n" + longText + "\nlast\n");
}

TEST_F(BuiltinsDebug, OverlaySwitchAndPriorityTable) {
    // Starts with another bit set to show that the call changes bit 0x02 alone: 0x10 becomes 0x12
    // when switched on and 0x10 again when switched off. 0.51 counts as on and 0.5 as off.
    DebugOverlayFlags = 0x10;
    Call("show_debug_overlay", {0.51});
    EXPECT_EQ(DebugOverlayFlags, 0x12u);
    Call("show_debug_overlay", {0.5});
    EXPECT_EQ(DebugOverlayFlags, 0x10u);
    Call("show_debug_overlay", {"1"});  // wrong kind: nothing
    EXPECT_EQ(DebugOverlayFlags, 0x10u);
    DebugOverlayFlags = 0;

    // Each row gives a priority, then the expected process class and thread priority. 7 lies
    // outside -3 to 3 and gets the same pair as 0, which is 1 and 0.
    struct {
        int p, processClass, thread;
    } cases[] = {{-3, 0, -15}, {-2, 1, -2}, {-1, 1, -1}, {0, 1, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 15}, {7, 1, 0}};
    for (auto c : cases) {
        ProgramPriority got = Misc_PriorityFor(c.p);
        EXPECT_EQ(got.processClass, c.processClass) << c.p;
        EXPECT_EQ(got.threadPriority, c.thread) << c.p;
    }
    // 2.6 rounds to 3 (real time): asking is harmless without the privilege.
    Call("set_program_priority", {2.6});
    EXPECT_FALSE(g_ErrorOccurred);
}

TEST_F(BuiltinsDebug, NoWindowNoVideoMeansNoOps) {
    // The answers below hold only while SDL video is down, so a test that left it running stops
    // this one here.
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    Call("set_application_title", {"x"});
    // The kind is checked as well as the value: without a window the answer is still a pointer,
    // with the value 0, not a real 0.
    EXPECT_EQ(Call("window_handle", {}).Kind(), VALUE_PTR);
    EXPECT_EQ(Call("window_handle", {}).v.ptr, 0);
    EXPECT_EQ(Call("window_device", {}).v.ptr, 0);
    EXPECT_FALSE(Window_HasFocus());
    EXPECT_EQ(Real("clipboard_has_text", {}), 0);
    EXPECT_EQ(Text("clipboard_get_text", {}), "");
    Call("clipboard_set_text", {"ignored"});
}

// A real (offscreen) SDL window: caption, handle and the clipboard round trip.
TEST_F(BuiltinsDebug, WindowAndClipboardThroughSdl) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("start", 0, 0, 64, 48, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    // From here the built-ins work on this window. The test still owns it and has to take it back
    // before destroying it.
    MiscM_SetMainWindow(window);

    // The title holds a two-byte UTF-8 character, which must come back from SDL unchanged.
    Call("set_application_title", {"T\xC3\xA9st"});
    EXPECT_STREQ(SDL_GetWindowTitle(window), "T\xC3\xA9st");
    Call("set_application_title", {5.0});  // not a string: nothing
    EXPECT_STREQ(SDL_GetWindowTitle(window), "T\xC3\xA9st");
    // With a window set the answer is 1, where the test above got 0.
    EXPECT_EQ(Call("window_handle", {}).v.ptr, 1);

    Call("clipboard_set_text", {"copied \xC3\xA9"});
    EXPECT_EQ(Real("clipboard_has_text", {}), 1);
    EXPECT_EQ(Text("clipboard_get_text", {}), "copied \xC3\xA9");
    Value noBlock;
    noBlock.kind = VALUE_STRING;
    noBlock.str = nullptr;
    Result& r = Call("clipboard_set_text", {noBlock});  // leaves the clipboard alone
    EXPECT_EQ(r.Kind(), VALUE_REAL);
    EXPECT_EQ(r.Real(), 0);
    EXPECT_EQ(Text("clipboard_get_text", {}), "copied \xC3\xA9");
    Call("clipboard_set_text", {""});  // the empty text empties it
    EXPECT_EQ(Real("clipboard_has_text", {}), 0);
    EXPECT_EQ(Text("clipboard_get_text", {}), "");

    // The pointer is cleared before the window is destroyed, so the built-ins are not left with a
    // dead window. Shutting down video afterwards restores what the test without a window asserts
    // first.
    MiscM_SetMainWindow(nullptr);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The time that TestClock() reports, in microseconds. A test sets it directly, so no real time has
// to pass.
int64_t g_TestClock = 0;
int64_t TestClock() { return g_TestClock; }

// The timer reads the runner's clock in whole microseconds, as a real, under both names.
TEST_F(BuiltinsDebug, TimerReadsTheRunnersClock) {
    Timing_SetClock(TestClock);
    // The last value is a day and 7 microseconds, 86400000007. It does not fit 32 bits but is well
    // below 2^53, so a double holds it exactly and the comparison can be strict.
    for (int64_t us : {int64_t{0}, int64_t{1}, int64_t{1500}, int64_t{86400} * 1000000 + 7}) {
        g_TestClock = us;
        EXPECT_EQ(Real("get_timer", {}), static_cast<double>(us));
        EXPECT_EQ(Real("Vovo_GetTimer", {}), static_cast<double>(us));
    }
    // The clock hook is global, so the test clock is taken out before other tests run.
    Timing_SetClock(nullptr);
}

}  // namespace
