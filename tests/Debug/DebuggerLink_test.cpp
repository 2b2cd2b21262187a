// The remote debugger link, driven over loopback by the tests' own client
// (DebugClient.h) against a game whose code is bytecode with source lines:
// the handshake, the status and captured output, reads while running, data
// structure and buffer pages at their edges, arrays, breakpoints, stepping,
// watches, a run-time error held in the debugger, and hostile requests.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <iterator>
#include <random>
#include <thread>

#include "Core/VMGameUtil.h"
#include "DebugClient.h"
#include "Files/Base/Console.h"
#include "Files/Base/Game_State.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_VM.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Dialog/InputQuery.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Instance_Main.h"
#include "Files/Runner/Runner_Load.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Value/Code_Error.h"
#include "Files/Variable/Variable_Main.h"

using dbgtest::Client;
using dbgtest::Fields;
using dbgtest::Pump;
using dbgtest::Reply;
using dbgtest::Request;

namespace {

// One source line of a code entry: its text and its instructions.
struct Line {
    std::string source;
    std::string code;
};

// What the debug file says of one code entry: its source text and where each line's code begins.
struct EntryDebug {
    int32_t entry;
    std::string source;
    std::vector<std::pair<int32_t, int32_t>> lines;  // code offset, source position
};

// The bytes of a debug file (chunks DBGI and SCPT) for `entries` of a game of `entryCount` entries.
std::vector<uint8_t> DebugFile(const std::vector<EntryDebug>& entries, int32_t entryCount) {
    std::vector<uint8_t> out;
    auto u32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto patch = [&out](size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); };
    out.insert(out.end(), {'F', 'O', 'R', 'M'});
    u32(0);
    // Each chunk: its list of offsets, then what they point at.
    for (int chunk = 0; chunk < 2; ++chunk) {
        out.insert(out.end(), chunk == 0 ? std::initializer_list<uint8_t>{'D', 'B', 'G', 'I'}
                                         : std::initializer_list<uint8_t>{'S', 'C', 'P', 'T'});
        const size_t sizeAt = out.size();
        u32(0);
        const size_t start = out.size();
        u32(static_cast<uint32_t>(entryCount));
        const size_t listAt = out.size();
        for (int32_t i = 0; i < entryCount; ++i) u32(0);
        for (const EntryDebug& e : entries) {
            patch(listAt + 4 * static_cast<size_t>(e.entry), static_cast<uint32_t>(out.size()));
            if (chunk == 0) {
                u32(static_cast<uint32_t>(e.lines.size() * 2));
                for (auto [offset, position] : e.lines) {
                    u32(static_cast<uint32_t>(offset));
                    u32(static_cast<uint32_t>(position));
                }
            } else {
                out.insert(out.end(), e.source.begin(), e.source.end());
                out.push_back(0);
                while (out.size() % 4) out.push_back(0);
            }
        }
        patch(sizeAt, static_cast<uint32_t>(out.size() - start));
    }
    patch(4, static_cast<uint32_t>(out.size() - 8));
    return out;
}

uint32_t WordsBytes(const std::string& text) {
    BytecodeAssembler a;
    a.stringIndex = [](const std::string&) { return 0u; };
    return static_cast<uint32_t>(a.Assemble(text).size() * 4);
}

// The paused context of a snapshot taken with no optional parts.
struct Paused {
    bool paused = false;
    uint64_t code = 0;
    uint32_t pc = 0;
    std::string error;
};

}  // namespace

class DebuggerLink : public VMGame {
protected:
    void SetUp() override {
        VMGame::SetUp();
        if (!g_GlobalVariables) Variable_InitGlobals();
        // main: global.a = 1; global.b = s_inc(); global.c = 100000
        mainEntry_ = AddLines("main", {{"global.a = 1;", "push.e 1\npop.v.i global.a"},
                                       {"global.b = s_inc();", "call.i @s_inc 0\npop.v.v global.b"},
                                       {"global.c = 100000;", "push.i 100000\npop.v.i global.c"}});
        // s_inc: global.d = 7; return 5
        incEntry_ = AddLines(
            "s_inc", {{"global.d = 7;", "push.e 7\npop.v.i global.d"}, {"return 5;", "push.e 5\nconv.i.v\nret.v"}});
        form_.addScript({.name = "s_inc", .code = incEntry_});
        // failing: global.e = 1 div 0 (with no source lines)
        failEntry_ = AddCode("failing", "push.e 1\npush.e 0\ndiv.i.i\npop.v.i global.e");
        std::string many;
        for (int i = 0; i < 300; ++i) many += "push.e 1\npopz.i\n";
        manyEntry_ = AddCode("many", many);
        const std::vector<uint8_t> file = DebugFile(debug_, 4);
        auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(file.size(), __FILE__, __LINE__, false));
        std::memcpy(block, file.data(), file.size());
        ASSERT_TRUE(Form_LoadDebugFile(block, file.size()));
        Load();
        mainCode_ = CCode::CCodeFromEntry(mainEntry_, false);
        failCode_ = CCode::CCodeFromEntry(failEntry_, false);
        manyCode_ = CCode::CCodeFromEntry(manyEntry_, false);
        DebugLinkSettings settings;
        settings.port = 0;
        ASSERT_TRUE(Debug_InitRemoteInterface(settings));
        g_RunState.paused = false;
        ASSERT_TRUE(ConnectClient(client_));
    }
    void TearDown() override {
        client_.Close();
        Debug_ShutdownRemoteInterface();
        delete mainCode_;
        delete failCode_;
        delete manyCode_;
        g_RunState.paused = false;
        g_RunState.wait = true;
        VMGame::TearDown();
    }

    int32_t AddLines(const std::string& name, const std::vector<Line>& lines) {
        EntryDebug d;
        std::string text;
        uint32_t offset = 0;
        for (const Line& l : lines) {
            d.lines.push_back({static_cast<int32_t>(offset), static_cast<int32_t>(d.source.size())});
            lineOffsets_[name].push_back(offset);
            d.source += l.source + "\n";
            text += l.code + "\n";
            offset = WordsBytes(text);
        }
        d.entry = AddCode(name, text);
        debug_.push_back(d);
        return d.entry;
    }

    static bool ConnectClient(Client& c) {
        if (!c.Connect(Debug_Port())) return false;
        std::string hello;
        Pump([&] { return !c.Quiet(1); });
        hello = c.Receive(NET_HELLO_SIZE);
        if (hello != std::string(NET_HELLO, NET_HELLO_SIZE)) return false;
        c.Send(dbgtest::HandshakeReply());
        if (!Pump([] { return Debug_IsConnected(); })) return false;
        return c.Receive(12).size() == 12;
    }
    // A request answered while the main thread serves the link.
    Reply Ask(const std::string& request, uint32_t* command = nullptr) {
        client_.Send(request);
        Pump([&] { return !client_.Quiet(1); });
        return client_.ReceiveReply(command);
    }
    // A request that answers nothing, known to be handled once a status after it is answered.
    void Send(const std::string& request) {
        client_.Send(request);
        Ask(Request(1, Fields().U32(0).S32(0)));
    }

    // A snapshot taken from the client thread while the main thread is held.
    static Paused SnapshotFrom(Client& c) {
        c.Send(Request(10, Fields().S32(0)));
        Reply r = c.ReceiveReply();
        Paused p;
        p.paused = r.U32() == 1;
        if (!p.paused) return p;
        r.U32();  // memory
        r.U64();
        p.code = r.U64();
        if (p.code == ~0ull) return p;
        p.pc = r.U32();
        r.U32();        // self
        r.U32();        // other
        r.U32();        // locals: none asked
        r.U32();        // no self record
        r.U32();        // no call stack
        r.U32();        // globals: none asked
        r.Text();       // console output
        r.Skip(6 * 4);  // ds counts
        r.U32();        // instances: none asked
        r.U32();        // graphics
        r.U32();        // surfaces
        if (r.U32() != 0) {
            r.pos -= 4;
            p.error = r.Text();
        }
        return p;
    }
    // The callers of the stopped run (code handle and return offset), innermost first.
    static std::vector<std::pair<uint64_t, uint32_t>> CallersFrom(Client& c) {
        c.Send(Request(10, Fields().S32(64)));
        Reply r = c.ReceiveReply();
        std::vector<std::pair<uint64_t, uint32_t>> callers;
        if (r.U32() != 1) return callers;
        r.U32();
        r.U64();
        if (r.U64() == ~0ull) return callers;
        r.Skip(3 * 4);
        r.U32();  // locals: none asked
        r.U32();  // no self record
        const uint32_t arguments = r.U32();
        for (uint32_t i = 0; i < arguments; ++i) r.Value();
        const uint32_t frames = r.U32();
        for (uint32_t f = 0; f < frames && !r.bad; ++f) {
            const uint64_t code = r.U64();
            const uint32_t pc = r.U32();
            r.Skip(2 * 4);
            const uint32_t args = r.U32();
            for (uint32_t i = 0; i < args; ++i) r.Value();
            const uint32_t locals = r.U32();
            for (uint32_t i = 0; i < locals; ++i) {
                r.U32();
                r.Value();
            }
            callers.push_back({code, pc});
        }
        return callers;
    }
    // Waits (client side) until the game is held at a stop; its context.
    static Paused WaitForStop(Client& c) {
        for (int i = 0; i < 300; ++i) {
            Paused p = SnapshotFrom(c);
            if (p.paused && p.code != ~0ull && p.code != 0) return p;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return Paused();
    }
    Fields Breakpoint(uint64_t address, bool set) { return Fields().U32(1).U64(address).U32(set ? 1 : 0); }
    uint64_t Address(int32_t entry, uint32_t offset) { return Debug_CodeHandle(entry) + offset; }
    uint32_t WordAt(CCode* code, uint32_t offset) {
        uint32_t w;
        std::memcpy(&w, code->m_pCode->m_pBuffer + offset, 4);
        return w;
    }
    double Global(const char* name) {
        Value* g = g_GlobalVariables->Find(Code_Variable_FindOrAdd(name));
        return g && g->Kind() == VALUE_REAL ? g->real : -999;
    }
    void RunMain() {
        Value result;
        Code_Execute(nullptr, nullptr, mainCode_, &result);
        Value_Free(&result);
    }
    // A watch whose code is `text`; the variables it names by #0, #1 ... get the ids of `names`.
    Fields& AddWatch(Fields& f, uint32_t id, const std::string& text, const std::vector<std::string>& names) {
        BytecodeAssembler a;
        std::vector<uint32_t> words = a.Assemble(text);
        EXPECT_EQ(a.error, "");
        f.U32(id).Text("w").U32(static_cast<uint32_t>(words.size() * 4)).Words(words);
        f.U32(static_cast<uint32_t>(names.size()));
        for (size_t k = 0; k < names.size(); ++k) f.Text(names[k]).U32(1).U32(static_cast<uint32_t>(k * 8));
        return f.U32(0).U32(0).U32(0);
    }

    // The answers of one request of watches (ids 1, 2, ... in order), each watch a text and the
    // names its #0, #1 ... stand for.
    std::vector<std::string> AnswerWatches(
        const std::vector<std::pair<std::string, std::vector<std::string>>>& watches) {
        Fields f;
        f.U32(static_cast<uint32_t>(watches.size()));
        for (size_t k = 0; k < watches.size(); ++k)
            AddWatch(f, static_cast<uint32_t>(k + 1), watches[k].first, watches[k].second);
        Reply r = Ask(Request(9, f));
        EXPECT_EQ(r.U32(), watches.size());
        std::vector<std::string> answers;
        for (size_t k = 0; k < watches.size(); ++k) {
            EXPECT_EQ(r.U32(), k + 1);
            answers.push_back(r.Value());
        }
        EXPECT_TRUE(r.AtEnd());
        return answers;
    }

    Client client_;
    std::vector<EntryDebug> debug_;
    std::map<std::string, std::vector<uint32_t>> lineOffsets_;
    int32_t mainEntry_ = -1, incEntry_ = -1, failEntry_ = -1, manyEntry_ = -1;
    CCode* mainCode_ = nullptr;
    CCode* failCode_ = nullptr;
    CCode* manyCode_ = nullptr;
};

// ---- The link ---------------------------------------------------------------------

// The link listens on 127.0.0.1 by default; a debugger that answers the hello
// wrongly is dropped with "ERROR: login failed".
TEST_F(DebuggerLink, AWrongHandshakeAnswerDropsTheClient) {
    EXPECT_TRUE(Debug_IsConnected());
    // One debugger at a time: a second connection is turned away.
    {
        Client second;
        ASSERT_TRUE(second.Connect(Debug_Port()));
        Pump([&] { return !second.Quiet(1); });
        EXPECT_EQ(second.Receive(6), std::string(NET_REFUSAL, 6));
    }
    client_.Close();
    ASSERT_TRUE(Pump([] { return !Debug_IsConnected(); }));
    Client intruder;
    ASSERT_TRUE(intruder.Connect(Debug_Port()));
    Pump([&] { return !intruder.Quiet(1); });
    EXPECT_EQ(intruder.Receive(NET_HELLO_SIZE), std::string(NET_HELLO, NET_HELLO_SIZE));
    intruder.Send(Fields().U32(1).U32(2).U32(16).U32(0).bytes);
    bool closed = false;
    Pump([&] {
        closed = !intruder.Quiet(1) && intruder.ClosedByPeer(1);
        return closed;
    });
    EXPECT_TRUE(closed);
    EXPECT_FALSE(Debug_IsConnected());
    ASSERT_TRUE(ConnectClient(client_));
    Reply r = Ask(Request(1, Fields().U32(0).S32(0)));
    r.Skip(4 * 4 + 8);
    EXPECT_NE(r.Text().find("ERROR: login failed"), std::string::npos);
}

// Two statuses in one batch: each has its own echo, the captured console
// output comes with the first and the second's is empty (u32 1 and a zero).
TEST_F(DebuggerLink, ABatchOfTwoStatusesSendsTheOutputOnce) {
    DebugConsole.Output("hello from the game\n");
    uint32_t command = 0;
    Reply r = Ask(Request(18, Fields().S32(2).S32(1).U32(11).S32(0).S32(1).U32(22).S32(0)), &command);
    EXPECT_EQ(command, 18u);
    EXPECT_EQ(r.U32(), 2u);
    for (uint32_t echo : {11u, 22u}) {
        EXPECT_EQ(r.U32(), 1u);  // the sub-command
        EXPECT_EQ(r.U32(), 0u);  // not paused
        EXPECT_EQ(r.U32(), echo);
        r.S32();  // fps
        r.U32();  // memory
        EXPECT_EQ(r.U64(), 0u);
        const std::string text = r.Text();
        if (echo == 11) EXPECT_NE(text.find("hello from the game"), std::string::npos) << text;
        else EXPECT_EQ(text, "");
        EXPECT_EQ(r.S32(), 0);  // no profiled frame
    }
    EXPECT_FALSE(r.bad);
    EXPECT_TRUE(r.AtEnd());
}

// An unknown command is logged and answered with nothing.
TEST_F(DebuggerLink, AnUnknownCommandIsLoggedAndNotAnswered) {
    for (uint32_t command : {0u, 5u, 19u, 0xFFFFFFFFu}) {
        client_.Send(Request(command, Fields().U32(7)));
        for (int i = 0; i < 5; ++i) Debug_Tick();
        EXPECT_TRUE(client_.Quiet(20)) << command;
    }
    Reply r = Ask(Request(1, Fields().U32(0).S32(0)));
    r.Skip(4 * 4 + 8);
    const std::string text = r.Text();
    EXPECT_NE(text.find("ProcessDebugPacket called with unknown command 5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ProcessDebugPacket called with unknown command 19\n"), std::string::npos) << text;
}

// Command 14 answers in a packet of its own: the picked instance, -1 for none.
TEST_F(DebuggerLink, ThePickedInstanceComesInItsOwnPacket) {
    uint32_t command = 0;
    Reply r = Ask(Request(14), &command);
    EXPECT_EQ(command, 14u);
    EXPECT_EQ(r.S32(), -1);
    EXPECT_TRUE(r.AtEnd());
}

// A request that comes in pieces is handled once, when it is whole.
TEST_F(DebuggerLink, ARequestInPiecesIsAnsweredOnceWhole) {
    const std::string request = Request(1, Fields().U32(99).S32(0));
    client_.Send(request.substr(0, 6));
    for (int i = 0; i < 5; ++i) Debug_Tick();
    client_.Send(request.substr(6, 10));
    for (int i = 0; i < 5; ++i) Debug_Tick();
    EXPECT_TRUE(client_.Quiet(20));
    Reply r = Ask(request.substr(16));
    r.U32();
    EXPECT_EQ(r.U32(), 99u);
}

// A length beyond the link's cap, or one shorter than the header, ends the connection.
TEST_F(DebuggerLink, AnOversizedOrShortLengthEndsTheConnection) {
    for (uint32_t length : {0xFFFFFFF0u, 8u}) {
        Client c;
        if (length == 8u) {
            client_.Close();
            Pump([] { return !Debug_IsConnected(); });
        }
        Client& target = length == 8u ? c : client_;
        if (length == 8u) {
            ASSERT_TRUE(ConnectClient(c));
        }
        target.Send(Request(1, Fields(), length));
        bool closed = false;
        Pump([&] {
            closed = !target.Quiet(1) && target.ClosedByPeer(1);
            return closed;
        });
        EXPECT_TRUE(closed) << length;
        EXPECT_FALSE(Debug_IsConnected()) << length;
    }
}

// ---- Reads ----------------------------------------------------------------------

// While the game runs, a snapshot sends the globals, the counts and the
// instance list only: no paused context, output, graphics, surfaces or error.
TEST_F(DebuggerLink, ASnapshotWhileRunningHasNoPausedContext) {
    Value v;
    Value_SetReal(&v, 4.5);
    g_GlobalVariables->Set(Code_Variable_FindOrAdd("snap"), ARRAY_INDEX_NONE, &v);
    const int32_t list = DS_CreateList();
    Reply r = Ask(Request(10, Fields().S32(8 | 1)));
    EXPECT_EQ(r.U32(), 0u);
    const uint32_t globals = r.U32();
    bool seen = false;
    for (uint32_t i = 0; i < globals; ++i) {
        const uint32_t id = r.U32();
        const std::string value = r.Value();
        if (id == static_cast<uint32_t>(Code_Variable_FindOrAdd("snap"))) seen = value == "4.5";
    }
    EXPECT_TRUE(seen);
    EXPECT_EQ(r.U32(), static_cast<uint32_t>(g_DSLists.count));
    r.Skip(5 * 4);
    EXPECT_EQ(r.U32(), 0u);  // no room: no instances
    EXPECT_FALSE(r.bad);
    EXPECT_TRUE(r.AtEnd());
    (void)list;
    DS_FreeAll();
}

// Data-structure ranges at their edges, and edits in and out of range.
TEST_F(DebuggerLink, DataStructureRangesAndEditsAtTheirEdges) {
    const int32_t list = DS_CreateList();
    for (int i = 0; i < 120; ++i) {
        Value v;
        Value_SetReal(&v, i);
        DS_GetList(list)->Add(&v);
    }
    struct Case {
        int32_t start;
        uint32_t sent;
        std::string first;
    };
    for (const Case& c : std::vector<Case>{{-1, 0, ""}, {100, 20, "100"}, {130, 0, ""}, {0, 50, "0"}}) {
        Reply r = Ask(Request(12, Fields().U32(1).U32(0).S32(list).S32(c.start)));
        EXPECT_EQ(r.U32(), 1u);
        EXPECT_EQ(r.U32(), 0u);
        EXPECT_EQ(r.U32(), static_cast<uint32_t>(list));
        EXPECT_EQ(r.U32(), static_cast<uint32_t>(c.start < 0 ? 0 : c.start));
        EXPECT_EQ(r.U32(), 120u) << c.start;
        EXPECT_EQ(r.U32(), c.sent) << c.start;
        if (c.sent) {
            EXPECT_EQ(r.Value(), c.first);
        }
    }
    // Grids: every cell of a 20 x 20 grid from -1, none of a 21 x 20, one column from 3.
    const int32_t small = DS_CreateGrid(20, 20), wide = DS_CreateGrid(21, 20);
    struct GridCase {
        int32_t grid, start;
        uint32_t columns;
    };
    for (const GridCase& c : std::vector<GridCase>{{small, -1, 20}, {wide, -1, 0}, {small, 3, 1}, {small, 20, 0}}) {
        Reply r = Ask(Request(12, Fields().U32(1).U32(5).S32(c.grid).S32(c.start)));
        r.Skip(4 * 4);
        r.U32();
        r.U32();
        EXPECT_EQ(r.U32(), c.columns) << c.grid << " " << c.start;
        for (uint32_t k = 0; k < c.columns * 20; ++k) r.Value();
        EXPECT_FALSE(r.bad);
        EXPECT_TRUE(r.AtEnd());
    }
    // A stack [a, b, c] read from 0 gives c, b, a.
    Value items[3];
    Value_SetString(&items[0], "a");
    Value_SetString(&items[1], "b");
    Value_SetString(&items[2], "c");
    const int32_t stack = g_DSStacks.Alloc(new CDS_Stack());
    for (Value& v : items) g_DSStacks.Get(stack)->Push(&v);
    {
        Reply r = Ask(Request(12, Fields().U32(1).U32(2).S32(stack).S32(0)));
        r.Skip(4 * 4);
        EXPECT_EQ(r.U32(), 3u);
        EXPECT_EQ(r.U32(), 3u);
        for (const char* expected : {"\"c\"", "\"b\"", "\"a\""}) EXPECT_EQ(r.Value(), expected);
    }
    for (Value& v : items) Value_Free(&v);
    // A missing structure answers 0xFFFFFFFF.
    {
        Reply r = Ask(Request(12, Fields().U32(1).U32(0).S32(9999).S32(0)));
        r.Skip(4 * 4);
        EXPECT_EQ(r.U32(), 0xFFFFFFFFu);
    }
    // Edits: a queue at its element count fails; inside it stores.
    const int32_t queue = DS_CreateQueue();
    DS_QueueEnqueueValues(queue, 2, 1.0, static_cast<const char*>(nullptr), 2.0, static_cast<const char*>(nullptr));
    auto edit = [&](uint32_t kind, int32_t index, int32_t position, int32_t y, double value) {
        Reply r = Ask(Request(16, Fields().U32(kind).S32(index).S32(position).S32(y).U32(0).F64(value)));
        return r.U32();
    };
    EXPECT_EQ(edit(3, queue, 2, 0, 9), 0u);
    EXPECT_EQ(edit(3, queue, 1, 0, 9), 1u);
    EXPECT_EQ(edit(0, list, 119, 0, -1), 1u);
    EXPECT_EQ(DS_GetList(list)->Get(119)->real, -1);
    EXPECT_EQ(edit(0, list, 120, 0, -1), 0u);
    EXPECT_EQ(edit(0, list, -1, 0, -1), 0u);
    EXPECT_EQ(edit(5, small, 19, 19, 3), 1u);
    EXPECT_EQ(edit(5, small, 20, 0, 3), 0u);
    EXPECT_EQ(edit(7, list, 0, 0, 3), 0u);
    {
        Reply r = Ask(Request(16, Fields().U32(0).S32(list).S32(0).S32(0).U32(1).Text("text")));
        EXPECT_EQ(r.U32(), 1u);
        EXPECT_STREQ(DS_GetList(list)->Get(0)->str, "text");
    }
    DS_FreeAll();
}

// Buffer pages: a 3000-byte buffer's page 5 is its last page (offset 2048, 952 bytes).
TEST_F(DebuggerLink, BufferPagesStopAtTheLastPage) {
    const int32_t buffer = Buffer_Create(3000, BUFFER_FIXED, 1);
    auto* data = static_cast<uint8_t*>(Buffer_Get(buffer)->GetData());
    for (int i = 0; i < 3000; ++i) data[i] = static_cast<uint8_t>(i);
    struct Case {
        uint32_t page, offset, bytes;
    };
    for (const Case& c : std::vector<Case>{{0, 0, 1024}, {2, 2048, 952}, {5, 2048, 952}, {0xFFFFFFFFu, 2048, 952}}) {
        Reply r = Ask(Request(15, Fields().S32(2).S32(buffer).U32(c.page).S32(buffer + 77).U32(0)));
        EXPECT_EQ(r.U32(), 2u);
        EXPECT_EQ(r.U32(), static_cast<uint32_t>(buffer));
        EXPECT_EQ(r.U32(), 3000u);
        r.Skip(3 * 4);
        EXPECT_EQ(r.U32(), c.offset) << c.page;
        EXPECT_EQ(r.U32(), c.bytes) << c.page;
        const size_t at = r.pos;
        r.Skip(c.bytes);
        EXPECT_EQ(static_cast<uint8_t>(r.bytes[at]), static_cast<uint8_t>(c.offset));
        EXPECT_EQ(r.U32(), static_cast<uint32_t>(buffer + 77));
        EXPECT_EQ(r.U32(), 0xFFFFFFFFu);  // no such buffer
        EXPECT_TRUE(r.AtEnd());
    }
    Buffer_FreeAll();
}

// Arrays by the handle a value record gave: 12 rows from -1, 5 and 20; a
// handle that names no live array has no rows.
TEST_F(DebuggerLink, ArrayRowsByHandle) {
    const int32_t id = Code_Variable_FindOrAdd("rows");
    for (int row = 0; row < 12; ++row) {
        Value v;
        Value_SetReal(&v, row);
        g_GlobalVariables->Set(id, row * ARRAY_ROW_STRIDE, &v);
    }
    uint64_t handle = 0;
    {
        Reply r = Ask(Request(10, Fields().S32(8)));
        r.U32();
        const uint32_t globals = r.U32();
        for (uint32_t i = 0; i < globals; ++i) {
            const uint32_t var = r.U32();
            const std::string value = r.Value();
            if (var == static_cast<uint32_t>(id)) handle = std::stoull(value.substr(6));
        }
    }
    ASSERT_NE(handle, 0u);
    struct Case {
        uint64_t handle;
        int32_t start;
        uint32_t rows, from, sent;
    };
    for (const Case& c : std::vector<Case>{{handle, -1, 12, 0, 0},
                                           {handle, 5, 12, 5, 7},
                                           {handle, 20, 12, 20, 0},
                                           {handle, 0, 12, 0, 10},
                                           {handle + 1, 0, 0, 0, 0},
                                           {0, 0, 0, 0, 0},
                                           {0xDEADBEEFull, 0, 0, 0, 0}}) {
        Reply r = Ask(Request(11, Fields().U32(1).U64(c.handle).S32(c.start)));
        EXPECT_EQ(r.U32(), 1u);
        EXPECT_EQ(r.U64(), c.handle);
        EXPECT_EQ(r.U32(), c.rows) << c.handle << " " << c.start;
        EXPECT_EQ(r.U32(), c.from);
        EXPECT_EQ(r.U32(), c.sent) << c.start;
        for (uint32_t k = 0; k < c.sent; ++k) {
            EXPECT_EQ(r.U32(), 1u);
            EXPECT_EQ(r.Value(), std::to_string(c.from + k));
        }
        EXPECT_TRUE(r.AtEnd());
    }
}

// A texture or surface that does not exist answers -1, and the next entry is still answered.
TEST_F(DebuggerLink, AMissingImageAnswersMinusOne) {
    Reply r = Ask(Request(17, Fields().S32(2).U32(12345).U32(1).U32(3).U32(0)));
    EXPECT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.S32(), -1);
    EXPECT_EQ(r.S32(), -1);
    EXPECT_TRUE(r.AtEnd());
}

// Instance records for ids that name nothing answer 0.
TEST_F(DebuggerLink, InstancesThatDoNotExistAnswerZero) {
    Reply r = Ask(Request(7, Fields().U32(2).U32(100001).U32(0xFFFFFFFFu)));
    EXPECT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.U32(), 100001u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), 0xFFFFFFFFu);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_TRUE(r.AtEnd());
}

// A live instance's record: 79 fields, then its variables (here none).
TEST_F(DebuggerLink, ALiveInstanceIsSentAsItsRecord) {
    auto* instance = new CInstance();
    instance->m_id = 100123;
    instance->m_objectIndex = 4;
    instance->m_x = 12.5f;
    instance->m_y = -3;
    InstanceIdHash_Insert(instance->m_id, instance);
    Reply r = Ask(Request(7, Fields().U32(1).U32(100123)));
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), 100123u);
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), 100123u);
    EXPECT_EQ(r.U32(), 4u);
    EXPECT_EQ(r.F32(), 12.5f);
    EXPECT_EQ(r.F32(), -3.0f);
    r.Skip((79 - 4) * 4);
    EXPECT_EQ(r.U32(), 0u);  // no variables
    EXPECT_FALSE(r.bad);
    EXPECT_TRUE(r.AtEnd());
    InstanceIdHash_DeleteAll();
}

// The game structure lists the code blocks with their bytecode and the scripts with their handles.
TEST_F(DebuggerLink, TheGameStructureNamesTheCodeBlocks) {
    uint32_t command = 0;
    Reply r = Ask(Request(2), &command);
    EXPECT_EQ(command, 2u);
    EXPECT_EQ(r.U32(), 0x5645525Fu);
    EXPECT_EQ(r.U32(), 4u);
    r.U32();
    EXPECT_EQ(r.U32(), 0x434F4445u);
    const uint32_t blocks = r.U32();
    std::map<uint32_t, std::string> names;
    for (uint32_t i = 0; i < blocks && !r.bad; ++i) {
        const uint32_t index = r.U32();
        names[index] = r.Text();
        const uint32_t n = r.U32();
        r.Skip((n + 3) / 4 * 4);
    }
    EXPECT_EQ(names[static_cast<uint32_t>(mainEntry_)], "main");
    EXPECT_EQ(names[static_cast<uint32_t>(incEntry_)], "s_inc");
    EXPECT_EQ(r.U32(), 0x4F424A5Fu);
    r.U32();
    EXPECT_EQ(r.U32(), 0x53435254u);
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), static_cast<uint32_t>(incEntry_));
    EXPECT_EQ(r.U64(), Debug_CodeHandle(incEntry_));
    EXPECT_EQ(r.Text(), "s_inc");
    EXPECT_FALSE(r.bad);
}

// ---- Watches -------------------------------------------------------------------------

// Between frames a watch runs for the watch instance; a failing watch answers
// "Unable to evaluate" and the next watch of the request is still answered.
TEST_F(DebuggerLink, AFailingWatchDoesNotStopTheNext) {
    Value v;
    Value_SetReal(&v, 41);
    g_GlobalVariables->Set(Code_Variable_FindOrAdd("seen"), ARRAY_INDEX_NONE, &v);
    EXPECT_EQ(AnswerWatches({{"push.e 1\npush.e 0\ndiv.i.i\nconv.i.v", {}},
                             {"push.v global.#0", {"seen"}},
                             {"push.v self.#0", {"id"}}}),
              (std::vector<std::string>{"\"Unable to evaluate\"", "41", "0"}));  // 0: the watch instance's id
    EXPECT_FALSE(g_ErrorOccurred);  // no report was made of the failing watch
}

// A watch's result is the one item its code leaves, whatever its type.
TEST_F(DebuggerLink, AWatchAnswersTheItemItLeavesWhateverItsType) {
    const std::pair<const char*, const char*> cases[] = {
        {"push.e 42", "42"},
        {"push.i 100000", "100000"},
        {"push.d 2.5", "2.5"},
        {"push.e 2\npush.e 3\nadd.i.i", "5"},
        {"push.e 1\npush.e 1\nseq.i.i", "1"},
        {"push.e 7\nconv.i.v", "7"},
    };
    for (const auto& [text, answer] : cases)
        EXPECT_EQ(AnswerWatches({{text, {}}}), std::vector<std::string>{answer}) << text;
}

// A watch that never ends (a branch to itself, a loop on a test that is always true) is
// stopped by its budget and answers "Unable to evaluate"; the next watch and the link go on,
// and the game's own code runs without a budget afterwards.
TEST_F(DebuggerLink, AWatchThatNeverEndsAnswersAnErrorAndTheLinkGoesOn) {
    EXPECT_EQ(
        AnswerWatches({{"word 0xB7000000", {}}, {"top:\npush.e 1\nbt top\npush.e 0\nconv.i.v", {}}, {"push.e 9", {}}}),
        (std::vector<std::string>{"\"Unable to evaluate\"", "\"Unable to evaluate\"", "9"}));
    EXPECT_FALSE(g_ErrorOccurred);
    EXPECT_EQ(g_VMPumpBudget, -1);
}

// ---- Breakpoints and stepping -----------------------------------------------------------

// Addresses must name an instruction word of a known code block; the table holds 255.
TEST_F(DebuggerLink, BreakpointAddressesAreCheckedAndTheTableHolds255) {
    const uint32_t operandLine = lineOffsets_["main"][2];  // push.i 100000: a word and its operand
    struct Case {
        uint64_t address;
        bool taken;
    };
    for (const Case& c : std::vector<Case>{{Address(mainEntry_, 0), true},
                                           {Address(mainEntry_, operandLine), true},
                                           {Address(mainEntry_, operandLine + 4), false},  // the operand
                                           {Address(mainEntry_, 2), false},
                                           {Address(mainEntry_, 4096), false},
                                           {Address(1000, 0), false},
                                           {0, false},
                                           {0x00007FFF12345678ull, false}}) {
        Debug_ResetBreakpoints();
        Send(Request(8, Breakpoint(c.address, true)));
        EXPECT_EQ(Debug_BreakpointCount(), c.taken ? 1 : 0) << std::hex << c.address;
    }
    Debug_ResetBreakpoints();
    // 256 distinct instructions: the 256th is ignored; a second set of the same address keeps one.
    Fields f;
    f.U32(257);
    for (uint32_t k = 0; k < 256; ++k) f.U64(Address(manyEntry_, k * 4)).U32(1);
    f.U64(Address(manyEntry_, 0)).U32(1);
    Send(Request(8, f));
    EXPECT_EQ(Debug_BreakpointCount(), 255);
    EXPECT_EQ(WordAt(manyCode_, 0), VM_BREAKPOINT_WORD);
    EXPECT_NE(WordAt(manyCode_, 255 * 4), VM_BREAKPOINT_WORD);
    Send(Request(8, Breakpoint(Address(manyEntry_, 0), false)));
    EXPECT_EQ(Debug_BreakpointCount(), 254);
    EXPECT_NE(WordAt(manyCode_, 0), VM_BREAKPOINT_WORD);
}

// A breakpoint on an instruction with an operand stops the run there; resumed,
// the instruction runs once with its operand and the breakpoint stays for the next run.
TEST_F(DebuggerLink, ABreakpointOnAnInstructionWithAnOperandRunsItOnceAndStays) {
    const uint32_t at = lineOffsets_["main"][2];
    const uint32_t original = WordAt(mainCode_, at);
    Send(Request(8, Breakpoint(Address(mainEntry_, at), true)));
    ASSERT_EQ(Debug_BreakpointCount(), 1);
    for (int run = 0; run < 2; ++run) {
        std::thread debugger([&] {
            Paused p = WaitForStop(client_);
            EXPECT_EQ(p.code, Debug_CodeHandle(mainEntry_));
            EXPECT_EQ(p.pc, at);
            client_.Send(Request(4));
        });
        RunMain();
        debugger.join();
        EXPECT_EQ(Global("c"), 100000) << run;
        EXPECT_EQ(Global("b"), 5) << run;
        EXPECT_EQ(WordAt(mainCode_, at), VM_BREAKPOINT_WORD);
        Value zero;
        g_GlobalVariables->Set(Code_Variable_FindOrAdd("c"), ARRAY_INDEX_NONE, &zero);
    }
    Debug_ResetBreakpoints();
    EXPECT_EQ(WordAt(mainCode_, at), original);
}

// Stepping across a script call: over from line 1 stops at line 2; into stops
// at the script's first line; out stops back in main, after the call; over a
// line that calls the script does not stop inside it.
TEST_F(DebuggerLink, SteppingOverIntoAndOutAcrossAScriptCall) {
    const std::vector<uint32_t>& lines = lineOffsets_["main"];
    const uint32_t afterCall = lines[1] + WordsBytes("call.i 100000 0");
    Send(Request(8, Breakpoint(Address(mainEntry_, 0), true)));
    std::vector<std::pair<uint64_t, uint32_t>> stops, callers;
    std::thread debugger([&] {
        stops.push_back({WaitForStop(client_).code, WaitForStop(client_).pc});
        EXPECT_TRUE(CallersFrom(client_).empty());
        for (int32_t mode : {1, 0, 2, 1}) {
            client_.Send(Request(6, Fields().S32(mode)));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            Paused p = WaitForStop(client_);
            stops.push_back({p.code, p.pc});
            if (mode == 0) callers = CallersFrom(client_);
        }
        client_.Send(Request(4));
    });
    RunMain();
    debugger.join();
    const uint64_t main = Debug_CodeHandle(mainEntry_), inc = Debug_CodeHandle(incEntry_);
    const std::vector<std::pair<uint64_t, uint32_t>> expected = {
        {main, 0}, {main, lines[1]}, {inc, 0}, {main, afterCall}, {main, lines[2]}};
    EXPECT_EQ(stops, expected);
    // Inside the script the call stack names main, where the call returns to.
    const std::vector<std::pair<uint64_t, uint32_t>> caller = {{main, afterCall}};
    EXPECT_EQ(callers, caller);
    EXPECT_EQ(Global("c"), 100000);

    // Over the line with the call: the script runs without a stop.
    stops.clear();
    std::thread again([&] {
        WaitForStop(client_);
        client_.Send(Request(6, Fields().S32(1)));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Paused p = WaitForStop(client_);
        stops.push_back({p.code, p.pc});
        client_.Send(Request(6, Fields().S32(1)));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        p = WaitForStop(client_);
        stops.push_back({p.code, p.pc});
        client_.Send(Request(4));
    });
    RunMain();
    again.join();
    const std::vector<std::pair<uint64_t, uint32_t>> over = {{main, lines[1]}, {main, lines[2]}};
    EXPECT_EQ(stops, over);
}

// Closing the debugger at a breakpoint resumes the run and leaves no break word in the code.
TEST_F(DebuggerLink, DisconnectingAtABreakpointResumesWithNoBreakWordLeft) {
    const uint32_t original = WordAt(mainCode_, 0);
    Send(Request(8, Breakpoint(Address(mainEntry_, 0), true)));
    std::thread debugger([&] {
        WaitForStop(client_);
        client_.Close();
    });
    RunMain();
    debugger.join();
    EXPECT_EQ(Global("c"), 100000);
    EXPECT_FALSE(Debug_IsConnected());
    EXPECT_FALSE(g_RunState.paused);
    EXPECT_EQ(Debug_BreakpointCount(), 0);
    EXPECT_EQ(WordAt(mainCode_, 0), original);
}

// A run-time error while a debugger is connected holds the game with the
// report for the debugger's next snapshot, instead of the dialog.
TEST_F(DebuggerLink, ARuntimeErrorPausesInTheDebugger) {
    std::string error;
    std::thread debugger([&] {
        Paused p;
        for (int i = 0; i < 300 && !p.paused; ++i) {
            p = SnapshotFrom(client_);
            if (!p.paused) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        error = p.error;
        client_.Send(Request(4));
    });
    Value result;
    Code_Execute(nullptr, nullptr, failCode_, &result);
    Value_Free(&result);
    debugger.join();
    EXPECT_NE(error.find("failing"), std::string::npos) << error;
    EXPECT_TRUE(g_ErrorOccurred);
    EXPECT_FALSE(g_RunState.paused);
}

// While a modal dialog blocks the main thread, a worker answers the debugger.
TEST_F(DebuggerLink, TheLinkIsServedWhileAModalDialogIsOpen) {
    static std::atomic<bool> answered;
    answered = false;
    DialogProvider provider = InputQuery_PlatformProvider();
    provider.message = [](const char*, const char*) {
        for (int i = 0; i < 3000 && !answered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    InputQuery_SetProvider(&provider);
    uint32_t echo = 0;
    std::thread debugger([&] {
        client_.Send(Request(1, Fields().U32(31).S32(0)));
        Reply r = client_.ReceiveReply();
        r.U32();
        echo = r.U32();
        answered = true;
    });
    InputQuery_ShowMessage("caption", "text");
    debugger.join();
    InputQuery_SetProvider(nullptr);
    EXPECT_TRUE(answered);
    EXPECT_EQ(echo, 31u);
}

// ---- Hostile requests ---------------------------------------------------------------------

// Requests cut short, with lengths, counts, offsets, handles and addresses
// chosen to hurt, never read or write outside the packet or the runner's
// tables: every command over random and truncated fields.
TEST_F(DebuggerLink, RequestFuzz) {
    std::mt19937 random(20261217);
    const int32_t list = DS_CreateList();
    const int32_t buffer = Buffer_Create(100, BUFFER_GROW, 1);
    std::vector<uint8_t> mainBefore(mainCode_->m_pCode->m_pBuffer,
                                    mainCode_->m_pCode->m_pBuffer + mainCode_->m_pCode->m_size);
    const std::vector<uint32_t> hostile = {0,
                                           1,
                                           4,
                                           16,
                                           0x7FFFFFFF,
                                           0x80000000,
                                           0xFFFFFFFF,
                                           0xFFFFFFF0,
                                           static_cast<uint32_t>(list),
                                           static_cast<uint32_t>(buffer),
                                           1024,
                                           50};
    std::vector<uint8_t> reply;
    for (int round = 0; round < 20000; ++round) {
        const uint32_t command = random() % 20;
        Fields f;
        const int words = static_cast<int>(random() % 24);
        for (int k = 0; k < words; ++k) {
            switch (random() % 4) {
                case 0: f.U32(hostile[random() % hostile.size()]); break;
                case 1: f.U32(static_cast<uint32_t>(random())); break;
                case 2: f.U64(Address(mainEntry_, static_cast<uint32_t>(random() % 64))); break;
                default: f.U32(static_cast<uint32_t>(random() % 8)); break;
            }
        }
        // Steps and restarts are left out: no run is held here to step, and no game loop restarts.
        if (command == 6 || command == 13) continue;
        if (round % 500 == 0) {
            // Watches that loop, among well-formed ones: each is cut off by its budget.
            static const char* const loops[] = {"word 0xB7000000", "top:\npush.e 1\nbt top\npush.e 0",
                                                "top:\npush.e 0\nbf top\npush.e 1", "push.e 3\ntop:\nb top"};
            Fields w;
            w.U32(2);
            AddWatch(w, 1, loops[random() % std::size(loops)], {});
            AddWatch(w, 2, "push.e 5", {});
            const std::string watches = Request(9, w);
            Debug_ProcessRequest(reinterpret_cast<const uint8_t*>(watches.data()), static_cast<int32_t>(watches.size()),
                                 &reply);
            ASSERT_EQ(g_VMPumpBudget, -1);
        }
        std::string request = Request(command, f, random() % 3 == 0 ? static_cast<int64_t>(random()) : -1);
        if (random() % 4 == 0) request.resize(random() % (request.size() + 1));
        Debug_ProcessRequest(reinterpret_cast<const uint8_t*>(request.data()), static_cast<int32_t>(request.size()),
                             &reply);
        ASSERT_LE(reply.size(), 64u * 1024 * 1024);
    }
    g_RunState.paused = false;
    Debug_ResetBreakpoints();
    std::vector<uint8_t> mainAfter(mainCode_->m_pCode->m_pBuffer,
                                   mainCode_->m_pCode->m_pBuffer + mainCode_->m_pCode->m_size);
    EXPECT_EQ(mainAfter, mainBefore);
    DS_FreeAll();
    Buffer_FreeAll();
}
