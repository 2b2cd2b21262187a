// Tests of the consoles, worker threads and mutexes.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "Files/Base/Console.h"
#include "Linux/Main_CommandLine.h"
#include "Platform/Thread.h"
#include "TestProcess.h"

using testsupport::ReadWholeFile;
using testsupport::TempDir;

namespace {

// Changes the global switches and the debugger sink, sends text through the consoles and compares
// the files in a temporary directory, the captured standard output and the sink's text. The
// fixture restores switches and sink after each test, since both outlive it. The thread tests need
// no fixture: one stops a worker that polls for its termination, the other locks a mutex twice.
std::string g_Sunk;
// Replaces the text rather than appending, so g_Sunk holds just the last call; the 4095-byte check
// therefore also needs the text to arrive in one call.
void Sink(const char* text, size_t length) { g_Sunk.assign(text, length); }

class ConsoleTest : public testing::Test {
protected:
    void SetUp() override { saved_ = g_Switches; }
    void TearDown() override {
        g_Switches = saved_;
        Console_SetDebuggerSink(nullptr);
    }
    CommandLineSwitches saved_;
    TempDir dir_;
};

TEST_F(ConsoleTest, EachConsoleAppendsToItsOwnFile) {
    g_Switches.outputFile = (dir_ / "out.txt").string();
    g_Switches.debugOutputFile = (dir_ / "log.txt").string();
    testing::internal::CaptureStdout();
    LogConsole.Output("log %d\n", 1);
    DebugConsole.Output("%s", "debug\n");
    LogConsole.Output("log %d\n", 2);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ReadWholeFile(dir_ / "log.txt"), "log 1\nlog 2\n");
    EXPECT_EQ(ReadWholeFile(dir_ / "out.txt"), "debug\n");
    EXPECT_EQ(out, "log 1\ndebug\nlog 2\n");
}

TEST_F(ConsoleTest, HeadlessKeepsFilesAndDebuggerButNotStandardOutput) {
    g_Switches.headless = true;
    g_Switches.outputFile = (dir_ / "out.txt").string();
    Console_SetDebuggerSink(Sink);
    testing::internal::CaptureStdout();
    DebugConsole.Output("quiet\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(ReadWholeFile(dir_ / "out.txt"), "quiet\n");
    EXPECT_EQ(g_Sunk, "quiet\n");
}

TEST_F(ConsoleTest, LongTextIsCutTo4095Bytes) {
    g_Switches.headless = true;
    g_Switches.outputFile = (dir_ / "out.txt").string();
    Console_SetDebuggerSink(Sink);
    std::string text(5000, 'z');
    DebugConsole.Output("%s", text.c_str());
    EXPECT_EQ(ReadWholeFile(dir_ / "out.txt").size(), 4095u);
    EXPECT_EQ(g_Sunk.size(), 4095u);
    DebugConsole.Output(nullptr);  // no output, no crash
    EXPECT_EQ(ReadWholeFile(dir_ / "out.txt").size(), 4095u);
}

TEST(Thread, TerminateUnderTheMutexEndsAPollingWorker) {
    CThread thread;
    std::atomic<int> polls{0};
    ASSERT_TRUE(thread.Start(
        [](CThread* t) {
            // The lambda captures nothing; the counter reaches it through m_userData, from the
            // &polls given to Start.
            auto* count = static_cast<std::atomic<int>*>(t->m_userData);
            while (!t->ShouldTerminate()) {
                ++*count;
                CThread::Sleep(1);
            }
            return 0;
        },
        &polls));
    while (polls.load() == 0) CThread::Sleep(1);
    EXPECT_TRUE(thread.IsRunning());
    thread.RequestTerminate();
    // Join has to come before the test ends: polls is declared after thread, so it is destroyed
    // first, and a running worker would still count in it.
    thread.Join();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.m_pMutex->Name(), "TermMutex");
}

TEST(Thread, MutexMayBeTakenAgainByItsHolder) {
    CMutex mutex("OggMutex");
    EXPECT_TRUE(mutex.Lock());
    // A non-recursive lock could block here for good; each Lock is then matched by one Unlock.
    EXPECT_TRUE(mutex.Lock());
    mutex.Unlock();
    mutex.Unlock();
}

}  // namespace
