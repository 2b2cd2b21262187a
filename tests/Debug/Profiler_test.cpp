// The call-tree profiler on a clock the test drives: nodes, overhead
// correction, the frame and step totals, the debugger's record and the report.
#include "Files/Profile/Profiler.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_VM.h"
#include "Files/Value/Code_Function.h"
#include "Platform/Timing.h"

namespace {

// Every read returns the time and then moves it on by `perRead` (the cost of
// a clock read, which the profiler counts as its own overhead inside Push).
int64_t g_ProfilerNow = 0;
// Stays 0 except in the overhead test, so elsewhere only Work moves the time and each expected
// duration is a plain sum.
int64_t g_PerRead = 0;
// Returns the time before the advance: with 1000 on the clock and a cost of 50 a read gives 1000
// and leaves 1050.
int64_t ProfilerClock() {
    const int64_t t = g_ProfilerNow;
    g_ProfilerNow += g_PerRead;
    return t;
}

// Does nothing, because only the registered names matter: the report prints them, and the time
// spent "inside" a call comes from Work.
void Probe(Value*, CInstance*, CInstance*, int, Value*) {}

class ProfilerTest : public testing::Test {
protected:
    // The clock is replaced first, so whatever the profiler reads while it starts comes from the
    // test. The function table is emptied before the two probes are added, which makes probe_a
    // index 0 and probe_b index 1; the report test counts on the latter.
    void SetUp() override {
        g_ProfilerNow = 1000;
        g_PerRead = 0;
        Timing_SetClock(ProfilerClock);
        Code_Function_Free();
        Code_Function_Add("probe_a", Probe, 0);
        Code_Function_Add("probe_b", Probe, 0);
        CProfiler::Init(nullptr, 0);
        CProfiler::SetEnabled(true);
    }
    // The active flag and the carried overhead are globals that outlive the fixture, so they are
    // cleared here for the next test. The clock is handed back last, after Free.
    void TearDown() override {
        CProfiler::Free();
        g_ProfilingActive = false;
        g_ProfilerPreviousOverhead = 0;
        Code_Function_Free();
        Timing_SetClock(nullptr);
    }
    static void Work(int64_t us) { g_ProfilerNow += us; }
    // at() checks the index, so a node that was not made fails the test with an exception instead
    // of reading past the end.
    static const ProfileNode& Node(size_t i) { return CProfiler::Nodes().at(i); }
};

TEST_F(ProfilerTest, MarksBuildACallTreeWithCountsAndTimes) {
    CProfiler::BeginFrame();
    ASSERT_TRUE(g_ProfilingActive);
    CProfiler::Push(PROFILE_SECTION, PROFILE_HANDLE_STEP);
    Work(100);
    for (int i = 0; i < 3; ++i) {
        CProfiler::Push(PROFILE_BUILTIN, 1);
        Work(10);
        CProfiler::Pop();
    }
    CProfiler::Push(PROFILE_CODE, 7);
    Work(5);
    CProfiler::Pop();
    CProfiler::Pop();
    CProfiler::Pop();  // nothing open: ignored
    CProfiler::EndFrame();

    ASSERT_EQ(CProfiler::Nodes().size(), 4u);
    EXPECT_EQ(Node(0).id, 0u);
    EXPECT_EQ(Node(0).firstChild, 1);
    // An id packs the kind above bit 28 and the index below it: kind 6 with index 4 is 0x60000004,
    // the code mark further down is 0x10000007, and a built-in has kind 0, so its id is the bare
    // index.
    EXPECT_EQ(Node(1).id, (6u << 28) | 4u);
    EXPECT_EQ(Node(1).calls, 1u);
    // A node's time includes its children: 100 + 3 * 10 + 5 = 135.
    EXPECT_EQ(Node(1).time, 135u);
    EXPECT_EQ(Node(1).firstChild, 2);
    EXPECT_EQ(Node(2).id, 1u);  // one node for the three calls of one parent
    EXPECT_EQ(Node(2).calls, 3u);
    EXPECT_EQ(Node(2).time, 30u);
    // Links are indexes into Nodes(), and -1 ends a chain.
    EXPECT_EQ(Node(2).nextSibling, 3);
    EXPECT_EQ(Node(3).id, (1u << 28) | 7u);
    EXPECT_EQ(Node(3).time, 5u);
    EXPECT_EQ(Node(3).nextSibling, -1);
}

TEST_F(ProfilerTest, TheProfilersOwnTimeIsTakenOffMarksAndHandedToTheNextFrame) {
    CProfiler::BeginFrame();
    // Raised only after BeginFrame, so the first Push still reads 1000.
    g_PerRead = 50;                                       // each Push costs 50 us between its two clock reads
    CProfiler::Push(PROFILE_SECTION, PROFILE_DRAW_ROOM);  // reads 1000, 1050
    Work(100);
    CProfiler::Push(PROFILE_SECTION, PROFILE_SPRITE_DRAW);  // reads 1200, 1250
    Work(10);
    // The 60 us expected for this mark are the 10 of Work plus the 50 that the Push's second clock
    // read adds after its value of 1250 was taken.
    CProfiler::Pop();  // reads 1310
    CProfiler::Pop();  // reads 1360
    g_PerRead = 0;
    CProfiler::EndFrame();
    // Inner: 1310 - 100 (overhead) - (1250 - 100) = 60. Outer: 1360 - 100 - (1050 - 50) = 260;
    // uncorrected it would be 310, the inner Push's 50 us included.
    EXPECT_EQ(Node(2).time, 60u);
    EXPECT_EQ(Node(1).time, 260u);
    CProfiler::BeginFrame();
    // Two Pushes at 50 us each make 100, and the sum shows up here only once the next frame has
    // begun.
    EXPECT_EQ(g_ProfilerPreviousOverhead, 100u);
    CProfiler::EndFrame();
}

TEST_F(ProfilerTest, ADisabledOrPausedProfilerRecordsNothing) {
    for (int mode = 0; mode < 2; ++mode) {
        if (mode == 0) {
            CProfiler::SetEnabled(false);
        } else {
            // Enabled again first, so in the second round the pause alone is what stops the
            // recording.
            CProfiler::SetEnabled(true);
            CProfiler::SetPaused(true);
        }
        CProfiler::BeginFrame();
        EXPECT_FALSE(g_ProfilingActive) << mode;
        CProfiler::EndFrame();
        EXPECT_EQ(CProfiler::FrameCount(), 0) << mode;
    }
    // Pausing mid-frame switches the mark sites off at once.
    CProfiler::SetPaused(false);
    CProfiler::BeginFrame();
    ASSERT_TRUE(g_ProfilingActive);
    CProfiler::SetPaused(true);
    EXPECT_FALSE(g_ProfilingActive);
}

TEST_F(ProfilerTest, TheInterpretersMarksReachTheProfilerWhileItIsActive) {
    CProfiler::BeginFrame();
    EXPECT_TRUE(g_VMDebug.profiling);
    // Calls the hooks directly, as the interpreter would, which shows that they are wired to the
    // same node tree as Push and Pop.
    g_VMHooks.profilerPush(PROFILE_CODE, 2);
    g_VMHooks.profilerPush(PROFILE_BUILTIN, 0);
    Work(7);
    g_VMHooks.profilerPop();
    g_VMHooks.profilerPop();
    CProfiler::EndFrame();
    ASSERT_EQ(CProfiler::Nodes().size(), 3u);
    // Built-in 0 has the id 0, the same as the root, so an id alone does not tell the two apart;
    // the place in the tree does.
    EXPECT_EQ(Node(2).id, 0u);
    EXPECT_EQ(Node(2).time, 7u);
    CProfiler::SetEnabled(false);
    EXPECT_FALSE(g_VMDebug.profiling);
    // The hooks are global too and TearDown does not touch them, so the test puts them back
    // itself.
    VM_ResetHooks();
}

TEST_F(ProfilerTest, ManyChildrenOfOneParentStayLinkedAsTheNodeArrayGrows) {
    CProfiler::BeginFrame();
    for (int i = 0; i < 300; ++i) {
        CProfiler::Push(PROFILE_BUILTIN, i);
        CProfiler::Pop();
    }
    CProfiler::EndFrame();
    ASSERT_EQ(CProfiler::Nodes().size(), 301u);
    int n = 0;
    // Walks the root's children by index. They hang in the order of their first Push, so the n-th
    // child has the id n.
    for (int32_t c = Node(0).firstChild; c >= 0; c = Node(static_cast<size_t>(c)).nextSibling) {
        EXPECT_EQ(Node(static_cast<size_t>(c)).id, static_cast<uint32_t>(n));
        ++n;
    }
    // The loop would pass on a chain that is cut short or empty; the count is what catches that.
    EXPECT_EQ(n, 300);
}

// Reads the values of a buffer written as s32/u32/f32.
struct Reader {
    const uint8_t* p;
    size_t left;
    template <class T>
    T Next() {
        // On too few bytes this records a failure and returns zero without moving, so later reads
        // cannot run past the buffer either.
        T v{};
        if (left < sizeof v) {
            ADD_FAILURE() << "record too short";
            return v;
        }
        std::memcpy(&v, p, sizeof v);
        p += sizeof v;
        left -= sizeof v;
        return v;
    }
};

TEST_F(ProfilerTest, TheDebuggerRecordHoldsTotalsNodesAndTheFrameStream) {
    // Starts at 16 bytes and must grow, since the full record checked below takes 132.
    const int32_t b = Buffer_Create(16, BUFFER_GROW, 1);
    IBuffer* buffer = Buffer_Get(b);
    ASSERT_NE(buffer, nullptr);

    // Before any counted frame, and during a frame: the single 0.
    CProfiler::WriteToBuffer(buffer);
    EXPECT_EQ(buffer->m_Position, 4);
    CProfiler::BeginFrame();
    CProfiler::WriteToBuffer(buffer);
    EXPECT_EQ(buffer->m_Position, 8);

    Work(200);
    // BeginStep opens a section node of its own, the 600021 below. The 200 us before it and the 60
    // after EndStep count for the frame only: 600 against 340.
    CProfiler::BeginStep();
    Work(300);
    CProfiler::Push(PROFILE_BUILTIN, 1);
    Work(40);
    CProfiler::Pop();
    CProfiler::EndStep();
    Work(60);
    CProfiler::EndFrame();

    // The frame stream: frame time, step time, node count, then per node
    // {kind * 100000 + index, frame time, next sibling << 16 | first child}.
    const std::vector<uint32_t> stream = CProfiler::SendWords();
    // In 0xFFFF0001 the upper half is a next sibling of -1 cut to 16 bits and the lower half is
    // first child 1.
    const std::vector<uint32_t> expected = {600,    340, 3,           0, 0,  0xFFFF0001u,
                                            600021, 340, 0xFFFF0002u, 1, 40, 0xFFFFFFFFu};
    EXPECT_EQ(stream, expected);

    // The two zeros written above moved the position to 8. After rewinding, the position is the
    // length of the new record.
    buffer->Seek(0, 0);
    CProfiler::WriteToBuffer(buffer);
    Reader r{buffer->m_pData, static_cast<size_t>(buffer->m_Position)};
    EXPECT_EQ(r.Next<int32_t>(), 1);    // frames
    EXPECT_EQ(r.Next<float>(), 0.6f);   // total frame ms
    EXPECT_EQ(r.Next<float>(), 0.34f);  // total step ms
    EXPECT_EQ(r.Next<float>(), 0.0f);   // between frame starts: one start only
    ASSERT_EQ(r.Next<int32_t>(), 3);
    // Each row is kind * 100000 + index, calls, time in us, first child, next sibling, with -1
    // stored as 0xFFFFFFFF.
    const uint32_t nodes[3][5] = {
        {0, 0, 0, 1, 0xFFFFFFFFu}, {600021, 1, 340, 2, 0xFFFFFFFFu}, {1, 1, 40, 0xFFFFFFFFu, 0xFFFFFFFFu}};
    for (const auto& node : nodes)
        for (uint32_t word : node) EXPECT_EQ(r.Next<uint32_t>(), word);
    EXPECT_EQ(r.Next<uint32_t>(), 1u);  // the stream follows
    for (uint32_t word : expected) EXPECT_EQ(r.Next<uint32_t>(), word);
    EXPECT_EQ(r.left, 0u);
    // The profile starts again.
    EXPECT_EQ(CProfiler::Nodes().size(), 1u);
    EXPECT_EQ(CProfiler::FrameCount(), 0);
    EXPECT_TRUE(CProfiler::SendWords().empty());
    Buffer_Free(b);
}

TEST_F(ProfilerTest, TheReportMergesEqualMarksAndSortsByTime) {
    const std::string file =
        (std::filesystem::temp_directory_path() / ("profile_report_" + std::to_string(::getpid()) + ".txt")).string();
    CProfiler::Init(file.c_str(), 0);
    EXPECT_TRUE(CProfiler::Enabled());
    // Two equal frames of 4500 us make the totals differ from the averages: 9 ms in all, 4.5 per
    // frame.
    for (int frame = 0; frame < 2; ++frame) {
        CProfiler::BeginFrame();
        CProfiler::BeginStep();
        CProfiler::Push(PROFILE_SECTION, PROFILE_HANDLE_STEP);
        CProfiler::Push(PROFILE_BUILTIN, 1);  // probe_b under HandleStep
        Work(1000);
        CProfiler::Pop();
        CProfiler::Pop();
        CProfiler::Push(PROFILE_BUILTIN, 1);  // and under DoAStep: a second node
        Work(3000);
        CProfiler::Pop();
        CProfiler::Push(PROFILE_CODE, 3);  // a code with no name
        Work(500);
        CProfiler::Pop();
        CProfiler::EndStep();
        CProfiler::EndFrame();
    }
    CProfiler::DumpIfRequested();
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // Removed before the comparison, so a failing test leaves no file behind.
    std::remove(file.c_str());
    char line[256];
    std::string want = " (Linux)\n";
    auto add = [&](const char* format, auto... args) {
        std::snprintf(line, sizeof line, format, args...);
        want += line;
        want += "\n";
    };
    add("%-30s %d", "Frame Count:", 2);
    add("%-30s %d", "Frame total ms:", 9);
    add("%-30s %.2f", "Average frame time(ms):", 4.5);
    add("%-30s %.2f", "Average step time(ms):", 4.5);
    want += "\n";
    add("%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    add("%-50s %-12.3f %-12.3f %.3f", "[DoAStep]", 4.5, 4.5, 1.0);
    // Both probe_b nodes end up in one row: 1 ms under HandleStep and 3 under DoAStep give 4 per
    // frame, over two calls 2 each.
    add("%-50s %-12.3f %-12.3f %.3f", "probe_b", 4.0, 2.0, 2.0);
    add("%-50s %-12.3f %-12.3f %.3f", "[HandleStep]", 1.0, 1.0, 1.0);
    add("%-50s %-12.3f %-12.3f %.3f", "<?>", 0.5, 0.5, 1.0);
    EXPECT_EQ(text.str(), want);
}

TEST_F(ProfilerTest, ADumpFileThatCannotBeOpenedIsOnlyLogged) {
    CProfiler::Init("/nonexistent-folder/x/profile.txt", 1);
    CProfiler::BeginFrame();
    CProfiler::EndFrame();
    CProfiler::Dump();
    EXPECT_TRUE(CProfiler::Initialised());
    // The failed dump keeps the collected frame, unlike a completed WriteToBuffer, which starts
    // the profile again.
    EXPECT_EQ(CProfiler::FrameCount(), 1);
}

}  // namespace
