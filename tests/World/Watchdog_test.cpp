// The suite's time limits: a child program is stopped at its limit by the clock, also when every
// sleep of the waiting loop lasts longer than asked (a loaded machine), and a test that runs past
// the suite's limit ends the suite with its name. And the child's environment is the one the test
// gives it.
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "TestProcess.h"

namespace {

TEST(Watchdog, AChildIsStoppedAtItsLimitWhenSleepsRunLong) {
    // A timer slack of 50 ms: each 5 ms sleep of the waiting loop lasts about ten times as long,
    // as on a loaded machine.
    const int slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    ASSERT_EQ(prctl(PR_SET_TIMERSLACK, 50'000'000UL, 0, 0, 0), 0);
    testsupport::TempDir dir;
    auto r = testsupport::RunProcess({"sh", "-c", "sleep 4; echo ended"}, dir.path(), {}, 1);
    prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(slack), 0, 0, 0);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.out, "") << "the child ran to its end";
}

// Run only by the test below, in a child copy of the suite: it waits on a child far past the
// suite's limit.
TEST(Watchdog, DISABLED_HangsPastTheLimit) {
    testsupport::TempDir dir;
    testsupport::RunProcess({"sleep", "600"}, dir.path(), {}, 600);
}

TEST(Watchdog, ATestPastTheSuitesLimitEndsTheSuiteWithItsName) {
    testsupport::TempDir dir;
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    auto r = testsupport::RunProcess(
        {self, "--gtest_also_run_disabled_tests", "--gtest_filter=Watchdog.DISABLED_HangsPastTheLimit"}, dir.path(),
        {"RUNNER_TEST_SECONDS=2"}, 120);
    EXPECT_FALSE(r.timedOut) << "the suite ran on past its limit";
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("Watchdog.DISABLED_HangsPastTheLimit ran past its time limit of 2 seconds"), std::string::npos)
        << r.err;
}

// A variable the test gives the child replaces the one the test's own process holds.
TEST(TestProcess, AGivenVariableReplacesTheInheritedOne) {
    setenv("RUNNER_TEST_PROBE", "inherited", 1);
    testsupport::TempDir dir;
    auto r =
        testsupport::RunProcess({"sh", "-c", "echo $RUNNER_TEST_PROBE"}, dir.path(), {"RUNNER_TEST_PROBE=given"}, 30);
    unsetenv("RUNNER_TEST_PROBE");
    EXPECT_EQ(r.out, "given\n");
}

}  // namespace
