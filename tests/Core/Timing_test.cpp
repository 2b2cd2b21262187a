// Tests of the clock, the frame wait and the two text helpers.
#include "Platform/Timing.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <ctime>
#include <string>

#include "Linux/Main_Entry.h"
#include "Platform/MemoryManager.h"

// The wait sleeps to its due time instead of spinning: it ends in its window,
// and the processor time it takes is a small part of the time waited.
TEST(Timing, WaitsSleepToTheirDueTimeWithoutSpinning) {
    // A long wait sleeps in slices of at most 50 ms: more than once. Each slice is measured from
    // the clock after the last wake, so a late wake (on a loaded machine) leaves fewer slices than
    // the ideal three for 120 ms, but never one.
    struct {
        int64_t wait;
        int sleepsAtLeast;
    } cases[] = {{1500, 1}, {16667, 1}, {120000, 2}};
    for (const auto& c : cases) {
        Timing_Init();
        timespec cpu0, cpu1;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
        const int64_t start = Timing_Microseconds();
        Timing_Wait(c.wait);
        const int64_t took = Timing_Microseconds() - start;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
        const int64_t cpu = (cpu1.tv_sec - cpu0.tv_sec) * 1000000 + (cpu1.tv_nsec - cpu0.tv_nsec) / 1000;
        EXPECT_GE(Timing_LastWaitSleeps(), c.sleepsAtLeast) << c.wait;
        EXPECT_GE(took, c.wait) << c.wait;
        // A spin would burn the whole wait; a sleep costs tens of microseconds. The
        // shortest wait is left out: on a loaded machine (or under the sanitizers) a
        // few hundred microseconds of processor time there are no sign of a spin.
        if (c.wait >= 10000) {
            EXPECT_LT(cpu, c.wait / 2) << c.wait;
        }
    }
}

// An injected clock that stands still past the real deadline: the wait pumps
// messages until the injected clock reaches its end, as the frame tests need.
int64_t g_InjectedNow = 0;
int g_InjectedReads = 0;
int64_t InjectedClock() {
    // Stands still for a while after the monotonic deadline, then jumps past the end.
    if (++g_InjectedReads > 50) g_InjectedNow += 10000;
    return g_InjectedNow;
}

TEST(Timing, InjectedClockEndsTheWait) {
    g_InjectedNow = 0;
    g_InjectedReads = 0;
    Timing_SetClock(InjectedClock);
    Timing_Wait(2000);
    Timing_SetClock(nullptr);
    EXPECT_GE(g_InjectedNow, 2000);
    EXPECT_GT(g_InjectedReads, 50);
}

TEST(Timing, NonPositiveWaitReturnsAtOnce) {
    Timing_Wait(0);
    Timing_Wait(-5);
    EXPECT_EQ(Timing_LastWaitSleeps(), 0);
}

TEST(Timing, ClockAdvances) {
    Timing_Init();
    int64_t a = Timing_Microseconds();
    Timing_Wait(2500);
    EXPECT_GT(Timing_Microseconds(), a);
}

TEST(TextHelpers, ExpandHashNewlines) {
    struct {
        const char* in;
        const char* out;
        int count;
    } cases[] = {
        {"a#b", "a\rb", 3},
        {"a\\#b", "a#b", 3},
        {"#", "\r", 1},
        {"\\#", "#", 1},
        {"", "", 0},
        {"\xC3\xA9#", "\xC3\xA9\r", 2},
        {"\xC3", "\xC3", 1},  // a truncated sequence stops at the terminator
    };
    for (const auto& c : cases) {
        std::string buffer = c.in;
        int n = String_ExpandHashNewlines(buffer.data());
        EXPECT_STREQ(buffer.c_str(), c.out) << c.in;
        EXPECT_EQ(n, c.count) << c.in;
    }
    EXPECT_EQ(String_ExpandHashNewlines(nullptr), -1);
}

TEST(TextHelpers, EnvironmentVariable) {
    setenv("RUNNER_TEST_VAR", "h\xC3\xA9llo", 1);
    char* value = Main_GetEnvironmentVariable("RUNNER_TEST_VAR");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "h\xC3\xA9llo");
    MemoryManager_Free(value);
    unsetenv("RUNNER_TEST_UNSET_VAR");
    EXPECT_EQ(Main_GetEnvironmentVariable("RUNNER_TEST_UNSET_VAR"), nullptr);
    setenv("RUNNER_TEST_EMPTY", "", 1);
    value = Main_GetEnvironmentVariable("RUNNER_TEST_EMPTY");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "");
    MemoryManager_Free(value);
}
