// Tests of the clock, the frame wait and the two text helpers.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>

#include "Linux/Main_Entry.h"
#include "Platform/Timing.h"
#include "Platform/MemoryManager.h"

TEST(Timing, ShortWaitSpinsWithoutSleeping) {
    Timing_Init();
    int64_t start = Timing_Microseconds();
    Timing_Wait(1500);
    EXPECT_EQ(Timing_LastWaitSleeps(), 0);
    EXPECT_GE(Timing_Microseconds() - start, 1500);
}

TEST(Timing, FrameLengthWaitSleepsThenEndsInItsWindow) {
    Timing_Init();
    int64_t start = Timing_Microseconds();
    Timing_Wait(16667);
    int64_t took = Timing_Microseconds() - start;
    EXPECT_EQ(Timing_LastWaitSleeps(), 1);
    EXPECT_GE(took, 16667);
    EXPECT_LT(took, 16667 + 200000);  // generous: a loaded machine may be slow to wake us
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
