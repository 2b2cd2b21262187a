// A time limit for every test of a suite, which holds however the suite is run: ctest's timeout
// ends only tests that ctest runs one by one, while a suite run whole (the program itself, or on a
// loaded machine) would wait on a hung test for ever. A test that runs past its limit is named on
// stderr, the program it was waiting for (TestProcess.h) is killed, and the suite ends with
// exit code 1.
//
// A suite installs it from one of its sources:
//
//     [[maybe_unused]] static const bool kWatched = testsupport::InstallWatchdog();
//
// The limit is 300 seconds a test, CI's limit (RUNNER_TEST_SECONDS=N sets another; 0 none).
#pragma once

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "TestProcess.h"

namespace testsupport {

// What the watchdog's thread and the listener share. It is never freed: a death test's forked
// child ends through the listener's destructor while, in the parent's memory it copied, the
// thread waits on it, and destroying a condition another thread waited on blocks for ever.
struct WatchdogState {
    double limit = 0;
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    std::string name;
    bool stop = false;
    bool watching = false;  // the thread has started and waits on `wake`
};
inline WatchdogState* g_Watchdog = nullptr;  // kept reachable for the leak checker

class Watchdog : public testing::EmptyTestEventListener {
public:
    explicit Watchdog(double seconds) : state_(*(g_Watchdog = new WatchdogState)) { state_.limit = seconds; }

    void OnTestProgramStart(const testing::UnitTest&) override {
        WatchdogState* state = &state_;
        std::thread([state] { Watch(*state); }).detach();
        // The first test starts only once the thread is up and waiting: a death test's fork
        // taken while the new thread still allocates its start-up state (and holds an allocator
        // lock) would leave the child waiting on that lock for ever.
        std::unique_lock<std::mutex> lock(state_.mutex);
        state_.wake.wait(lock, [&] { return state_.watching; });
    }
    void OnTestStart(const testing::TestInfo& test) override {
        std::lock_guard<std::mutex> lock(state_.mutex);
        state_.name = std::string(test.test_suite_name()) + "." + test.name();
        state_.deadline =
            std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                   std::chrono::duration<double>(state_.limit));
        state_.wake.notify_all();
    }
    void OnTestEnd(const testing::TestInfo&) override {
        std::lock_guard<std::mutex> lock(state_.mutex);
        state_.deadline.reset();
        state_.wake.notify_all();
    }
    void OnTestProgramEnd(const testing::UnitTest&) override {
        std::lock_guard<std::mutex> lock(state_.mutex);
        state_.stop = true;
        state_.wake.notify_all();
    }

private:
    static void Watch(WatchdogState& s) {
        std::unique_lock<std::mutex> lock(s.mutex);
        s.watching = true;
        s.wake.notify_all();
        while (!s.stop) {
            if (!s.deadline) {
                s.wake.wait(lock);
                continue;
            }
            if (s.wake.wait_until(lock, *s.deadline) == std::cv_status::no_timeout || !s.deadline ||
                std::chrono::steady_clock::now() < *s.deadline)
                continue;
            std::fprintf(stderr, "\n%s ran past its time limit of %.0f seconds: the suite ends here\n", s.name.c_str(),
                         s.limit);
            if (const pid_t child = g_RunningChild.load(); child > 0) kill(child, SIGKILL);
            std::fflush(nullptr);
            std::_Exit(1);
        }
    }

    WatchdogState& state_;
};

// Puts the watchdog among the suite's listeners; true (for a static initialiser).
inline bool InstallWatchdog() {
    const char* text = std::getenv("RUNNER_TEST_SECONDS");
    const double seconds = text && *text ? std::atof(text) : 300;
    if (seconds > 0) testing::UnitTest::GetInstance()->listeners().Append(new Watchdog(seconds));
    return true;
}

}  // namespace testsupport
