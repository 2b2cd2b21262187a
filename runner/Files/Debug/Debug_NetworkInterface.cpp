// The remote debugger link: its state, the server and its one debugger, the
// request dispatch, the status reply, the breakpoint table, pausing, stepping
// and the wait loop. The records the replies carry are in Debug_GameData.cpp.
#include "Files/Debug/Debug_NetworkInterface.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "Files/Base/Console.h"
#include "Files/Base/Game_State.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Bytecode.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_VM.h"
#include "Files/Debug/Debug_GameData.h"
#include "Files/Dialog/InputQuery.h"
#include "Files/Graphics_API/Graphics_Window.h"
#include "Files/IO/IO_Main.h"
#include "Files/Network/Network_Socket.h"
#include "Files/Network/Networking_Manager.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Profile/Profiler.h"
#include "Files/Room/Room_Class.h"
#include "Files/Value/Code_Error.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/Host.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"

using debugwire::Reader;
using debugwire::Writer;

namespace {

constexpr uint32_t REPLY_HEADER_SIZE = 12;
// Bounds the captured console text, terminating zero included. MemoryInUse takes the same number
// off its total.
constexpr size_t CAPTURE_SIZE = 32768;
constexpr int64_t TICK_INTERVAL = 500000;  // us between services from inside a bytecode run
constexpr int64_t ANNOUNCE_INTERVAL = 500000;  // us between announcements

// Everything the link keeps between calls, held in the single g_Link below. A non-null server
// means the link is on; the client is a separate matter, since the server can listen with no
// debugger there.
struct LinkState {
    vvServer* server = nullptr;
    vvSocket* client = nullptr;  // the connected debugger
    // Set from the settings and cleared by Debug_Tick when it starts the first room.
    bool waitForDebugger = false;
    bool capture = false;
    std::mutex captureLock;  // console output comes from worker threads too
    // Guarded by captureLock and emptied each time WriteCapturedOutput sends it.
    std::string captured;
    bool hasPendingError = false;
    // Goes out with the next paused snapshot, and only when hasPendingError is set.
    std::string pendingError;
    int64_t lastTick = 0;
    // Frame rates added up by Debug_Tick since the last status reply, which sends their average
    // and starts again from zero.
    double fpsSum = 0;
    int32_t fpsCount = 0;
    int32_t pickedInstance = -1;
    bool lastButton = false;  // the left button at the last pick test
    int32_t announceSocket = -1;
    std::string announceAddress;
    int32_t announcePort = 0;
    bool announceActive = false;
    int64_t lastAnnounce = 0;
    bool polling = false;  // a poll is on the stack (a watch's run must not poll again)
    // Reused from request to request, so its capacity stays allocated; MemoryInUse subtracts that
    // capacity.
    std::vector<uint8_t> reply;
    DebugRunHooks run;
    VMHooks savedHooks;  // the interpreter's hooks before the link installed its own
    // Joinable exactly while a modal poll is running, which is how the start and stop functions
    // tell.
    std::thread pollThread;
    std::atomic<bool> pollStop{false};
};
LinkState g_Link;

int64_t Now() { return Timing_Microseconds(); }

// A text that does not fit is dropped whole, never cut. With 32760 characters held, 6 more still
// fit (32766 is below 32767) but 7 do not; a shorter text that comes later can still get in.
void CaptureOutput(const char* text, size_t length) {
    std::lock_guard<std::mutex> lock(g_Link.captureLock);
    if (g_Link.captured.size() + length < CAPTURE_SIZE - 1) g_Link.captured.append(text, length);
}

void WriteCapturedOutput(Writer& w) {
    std::lock_guard<std::mutex> lock(g_Link.captureLock);
    // The length counts the terminating zero, so an empty capture goes out as length 1 and one
    // zero byte.
    w.U32(static_cast<uint32_t>(g_Link.captured.size() + 1));
    w.Put(g_Link.captured.c_str(), g_Link.captured.size() + 1);
    g_Link.captured.clear();
}

// Leaves the link's own buffers out of the figure, so that a growing reply does not show up as
// memory the game uses.
uint32_t MemoryInUse() {
    const int64_t total = MemoryManager_GetTotal();
    return static_cast<uint32_t>(total - 65536 - static_cast<int64_t>(g_Link.reply.capacity()) -
                                 static_cast<int64_t>(CAPTURE_SIZE));
}

// A step mode of -1 means no step is pending; Debug_WaitWhilePaused takes zero or more as a step
// request.
void ClearStep() {
    g_VMDebug.stepMode = -1;
    g_VMDebug.stepSource = nullptr;
    g_VMDebug.stepLine = -1;
    g_VMDebug.stepDepth = 0;
}

// The source line of the run's next instruction, as the interpreter's step check finds it.
int32_t LineOf(const VMExecContext* c) {
    // Code without source or line table gets -1, the same value ClearStep stores for no line.
    if (!c->source || !c->lineTable) return -1;
    return VM_GetLineNumber(VM_FindDebugEntry(c->lineTable, c->pc), c->source, nullptr);
}

// Sends the announcement when half a second has passed since the last.
void PingIP() {
    const int64_t now = Now();
    if (now - g_Link.lastAnnounce <= ANNOUNCE_INTERVAL) return;
    // The time is noted before the socket is looked at, so a missing socket is also retried, and
    // logged, only once per interval.
    g_Link.lastAnnounce = now;
    DebugConsole.Output("PingIP %s Port:%d\n", g_Link.announceAddress.c_str(), static_cast<int>(g_Link.announcePort));
    const int32_t id = g_Link.announceSocket;
    // The slot belongs to the table the game's own sockets share, so it is checked again before
    // each send.
    if (id < 0 || id >= NET_SLOT_COUNT || !g_NetSlots[id].inUse || !g_NetSlots[id].socket) return;
    static const char kPing[8] = {'T', 'W', 'S', ':', 'P', 'i', 'n', 'g'};
    // The eight characters are sent without a terminating zero.
    const int sent = g_NetSlots[id].socket->SendTo(g_Link.announceAddress.c_str(), g_Link.announcePort, kPing, 8, true);
    LogConsole.Output("---sent= %d\n", sent);
}

// Ends the announcement for good.
void DebuggerDestroyIPSocket() {
    if (g_Link.announceSocket >= 0) {
        DebugConsole.Output("DebuggerDestroyIPSocket %d\n", static_cast<int>(g_Link.announceSocket));
        NetSocket_Destroy(g_Link.announceSocket);
        g_Link.announceSocket = -1;
    }
    // Debug_Tick tests this flag before it pings, so clearing it stops the announcement even when
    // there was no socket to destroy.
    g_Link.announceActive = false;
}

// The announcement's socket, in the game's socket table as network_create_socket makes one.
void CreateAnnounceSocket(const DebugLinkSettings& settings) {
    // No port or no address simply means no announcement; the server listens all the same.
    if (settings.announcePort <= 0 || settings.announceAddress.empty()) return;
    const int32_t slot = NetSocket_AllocSlot();
    if (slot < 0) {
        LogConsole.Output("The debugger announcement has no free socket\n");
        return;
    }
    auto* socket = new vvSocket(NET_UDP);
    socket->m_socketId = slot;
    socket->Init();
    g_NetSlots[slot].socket = socket;
    g_Link.announceSocket = slot;
    g_Link.announceAddress = settings.announceAddress;
    g_Link.announcePort = settings.announcePort;
    g_Link.announceActive = true;
    // Zero makes the first ping due as soon as the clock reads more than half a second.
    g_Link.lastAnnounce = 0;
}

void PollServer() {
    if (!g_Link.server) return;
    // The old value is put back rather than false, so a nested poll does not clear the flag while
    // the outer one is still running.
    const bool was = g_Link.polling;
    g_Link.polling = true;
    g_Link.server->Poll();
    g_Link.polling = was;
}

// ---- Breakpoints ---------------------------------------------------------------------

// The instruction word an address names: its code block must be a known bytecode
// block and the offset the start of one of its instructions.
uint32_t* InstructionAt(uint64_t address) {
    // An address is a code handle plus a byte offset: the high half is the code index plus 1, the
    // low half the offset. 0x0000000300000010 is offset 16 in the block with code index 2.
    const uint64_t high = address >> 32;
    const uint32_t offset = static_cast<uint32_t>(address);
    // A zero high half names no code, and anything above 0x7FFFFFFF would not fit the signed
    // index.
    if (high == 0 || high > 0x7FFFFFFFu) return nullptr;
    CCode* code = debugdata::CodeOfIndex(static_cast<int32_t>(high - 1));
    if (!code || !code->m_pCode || !code->m_pCode->m_pBuffer) return nullptr;
    VMBuffer* b = code->m_pCode;
    const bool planted = g_VMBreakpointsApplied;
    if (planted) VM_RemoveBreakpoints();  // the walk reads the real words
    uint32_t pc = 0;
    uint32_t* found = nullptr;
    // Instructions vary in length, so the walk goes from the block's start to learn where each
    // begins. If the one at 16 takes 12 bytes, offset 20 is refused: pc goes from 16 to 28 and
    // never equals 20. The first test keeps each word read inside the buffer.
    while (pc + 4 <= b->m_size && pc <= offset) {
        uint32_t word;
        std::memcpy(&word, b->m_pBuffer + pc, 4);
        if (pc == offset) {
            found = reinterpret_cast<uint32_t*>(b->m_pBuffer + pc);
            break;
        }
        pc += VM_HasOperand(word) ? VM_InstructionSize(word) : 4u;
    }
    // From here the returned pointer may show a break word again, so a caller that wants the real
    // word has to take the breakpoints out first.
    if (planted) VM_ApplyBreakpoints();
    return found;
}

// Applies or takes out the break words around request handling: commands see
// the code's own words.
struct BreakpointsOut {
    // Remembers whether the words were planted on entry, so that code which had none planted is
    // left that way.
    bool was;
    BreakpointsOut() : was(g_VMBreakpointsApplied) {
        if (was) VM_RemoveBreakpoints();
    }
    ~BreakpointsOut() {
        // Runs on every way out of Process, early returns included, and plants from the table as
        // the request left it. Within Debug_Tick the words are already out, so nothing happens
        // here and the tick's own apply plants any new breakpoint.
        if (was) VM_ApplyBreakpoints();
    }
};

// ---- Requests ---------------------------------------------------------------------

enum DebugCommand : uint32_t {
    CMD_STATUS = 1,
    CMD_GAME_STRUCTURE = 2,
    CMD_PAUSE = 3,
    CMD_RESUME = 4,
    CMD_STEP = 6,
    CMD_INSTANCES = 7,
    CMD_BREAKPOINTS = 8,
    CMD_WATCHES = 9,
    CMD_SNAPSHOT = 10,
    CMD_ARRAYS = 11,
    CMD_READ_DS = 12,
    CMD_RESTART = 13,
    CMD_PICKED = 14,
    CMD_BUFFERS = 15,
    CMD_WRITE_DS = 16,
    CMD_IMAGES = 17,
    // Carries several commands in one request; only those ReadCommand knows can be inside it.
    CMD_BATCH = 18,
};

// Answers with the run's state and also sets the profiler and the wait flag from the request. The
// echo word goes back unchanged.
void Status(Reader& r, Writer& w) {
    const uint32_t echo = r.U32();
    const int32_t flags = r.S32();
    w.U32(g_RunState.paused ? 1 : 0);
    w.U32(echo);
    // Three samples that add up to 180 give 60; with no samples since the last status the answer
    // is 0, which also avoids a division by zero.
    w.S32(g_Link.fpsCount > 0 ? static_cast<int32_t>(g_Link.fpsSum / g_Link.fpsCount) : 0);
    g_Link.fpsSum = 0;
    g_Link.fpsCount = 0;
    w.U32(MemoryInUse());
    w.U64(0);
    WriteCapturedOutput(w);
    // A request that was cut short still gets its reply but changes no setting.
    if (!r.Bad()) {
        CProfiler::SetEnabled((flags & 1) != 0);
        // The bit works in reverse: flags of 3 turn the profiler on and the wait off, flags of 0
        // turn the profiler off and the wait on.
        g_RunState.wait = (flags & 2) == 0;
    }
    IBuffer profile;
    CProfiler::WriteToBuffer(&profile);
    // Without profile data a single zero word takes its place, so the field is never simply
    // absent.
    if (profile.m_Position > 0 && profile.m_pData) w.Put(profile.m_pData, static_cast<size_t>(profile.m_Position));
    else w.S32(0);
}

// The reply has two layouts, and the leading paused word tells which one follows. Each flag bit is
// passed on to one kind of section: 1 instances, 2 graphics state, 4 surfaces, 8 global variables.
// Flags of 9 thus pass true for the variables and the instance list. The paused context gets the
// whole word.
void Snapshot(Reader& r, Writer& w) {
    const int32_t flags = r.S32();
    const bool paused = g_RunState.paused;
    w.U32(paused ? 1 : 0);
    if (!paused) {
        debugdata::WriteVariables(w, g_GlobalVariables, (flags & 8) != 0);
        debugdata::WriteDSCounts(w);
        debugdata::WriteInstanceList(w, (flags & 1) != 0);
        return;
    }
    w.U32(MemoryInUse());
    w.U64(0);
    debugdata::WritePausedContext(w, flags);
    debugdata::WriteVariables(w, g_GlobalVariables, (flags & 8) != 0);
    // Captured text is taken only in the paused layout; a running snapshot leaves it for the next
    // status reply.
    WriteCapturedOutput(w);
    debugdata::WriteDSCounts(w);
    debugdata::WriteInstanceList(w, (flags & 1) != 0);
    debugdata::WriteGraphicsState(w, (flags & 2) != 0);
    debugdata::WriteSurfaces(w, (flags & 4) != 0);
    if (g_Link.hasPendingError) {
        w.Text(g_Link.pendingError.c_str());
        // Each error is sent once; a second snapshot in the same pause gets the zero word instead.
        g_Link.hasPendingError = false;
    } else {
        w.U32(0);
    }
}

// Reads one reply command's fields and writes its answer; false for an unknown one.
bool ReadCommand(uint32_t command, Reader& r, Writer& w) {
    switch (command) {
        case CMD_STATUS: Status(r, w); return true;
        case CMD_INSTANCES: debugdata::Instances(r, w); return true;
        case CMD_WATCHES: debugdata::Watches(r, w); return true;
        case CMD_SNAPSHOT: Snapshot(r, w); return true;
        case CMD_ARRAYS: debugdata::Arrays(r, w); return true;
        case CMD_READ_DS: debugdata::ReadDS(r, w); return true;
        case CMD_BUFFERS: debugdata::Buffers(r, w); return true;
        case CMD_WRITE_DS: debugdata::WriteDS(r, w); return true;
        case CMD_IMAGES: debugdata::Images(r, w); return true;
        // Nothing is written for an unknown command, and the false result makes a batch stop.
        default: LogConsole.Output("Debug_ReadCommand: unknown command %d\n", static_cast<int>(command)); return false;
    }
}

void BeginReply(Writer& w, uint32_t command) {
    w.U32(NET_DEBUG_MAGIC);
    // Holds the place of the packet length at byte 4, which Process fills in once the reply is
    // complete.
    w.U32(0);
    w.U32(command);
}

void BuildReply(uint32_t command, Reader& r, Writer& w) {
    BeginReply(w, command);
    if (command == CMD_BATCH) {
        // A zero or negative count skips the loop and gives a batch of 0 entries.
        const int32_t count = r.S32();
        const size_t countAt = w.Position();
        w.U32(0);
        uint32_t done = 0;
        for (int32_t i = 0; i < count && !r.Bad() && !w.Full(); ++i) {
            const uint32_t sub = r.U32();
            if (r.Bad()) break;
            w.U32(sub);
            // Counted before the command is read, so an unknown one still counts, as a last entry
            // with no body. A batch of 1, 99, 7 answers the status, writes 99 alone and stops with
            // a count of 2. A batch inside a batch ends the same way, so there is no recursion.
            ++done;
            // An unknown entry's fields cannot be skipped: the rest of the batch is not read.
            if (sub == CMD_BATCH || !ReadCommand(sub, r, w)) break;
        }
        w.PatchU32(countAt, done);
    } else {
        ReadCommand(command, r, w);
    }
}

void SetBreakpoints(Reader& r) {
    const uint32_t count = r.U32();
    for (uint32_t i = 0; i < count && !r.Bad(); ++i) {
        const uint64_t address = r.U64();
        const uint32_t set = r.U32();
        // An entry that was cut short is not applied, while those before it stay in effect.
        if (r.Bad()) break;
        if (set) Debug_SetBreakpoint(address);
        else Debug_ClearBreakpoint(address);
    }
}

// Notes the line, source and call depth where the run stands, as the starting point for the
// interpreter's step check, then lets the run go on. With no bytecode running there is no such
// point, and the fields take their cleared values.
void Step(int32_t mode) {
    if (const VMExecContext* c = VM_CurrentContext) {
        g_VMDebug.stepLine = LineOf(c);
        g_VMDebug.stepSource = c->source;
        g_VMDebug.stepDepth = c->callDepth;
    } else {
        g_VMDebug.stepSource = nullptr;
        g_VMDebug.stepDepth = 0;
        g_VMDebug.stepLine = -1;
    }
    g_RunState.paused = false;
    g_VMDebug.stepMode = mode;
}

// One complete request; the reply (if any) is left in `reply`.
void Process(const uint8_t* data, int32_t size, std::vector<uint8_t>* reply) {
    // An empty reply means there is nothing to send, so whatever the last request left has to go
    // first.
    reply->clear();
    if (!data || size < NET_DEBUG_REQUEST_HEADER) return;
    Reader r(data, static_cast<size_t>(size));
    if (r.U32() != NET_DEBUG_MAGIC || r.U32() != NET_DEBUG_HEADER_SIZE) return;
    // The total counts the header too. A total smaller than the header gives a fields reader of
    // length zero rather than a wrapped-around size, and a total larger than what arrived is cut
    // to the received size.
    const uint32_t total = r.U32();
    const uint32_t command = r.U32();
    // The fields end where the header says (never past what came).
    Reader fields(data + NET_DEBUG_REQUEST_HEADER,
                  (total < static_cast<uint32_t>(size) ? total : static_cast<uint32_t>(size)) -
                      std::min<uint32_t>(total, NET_DEBUG_REQUEST_HEADER));
    Writer w(reply);
    // Must be in place before the dispatch: the game structure copies the bytecode out of the code
    // buffers, and planted break words would be sent along with it.
    BreakpointsOut out;
    switch (command) {
        case CMD_STATUS:
        case CMD_INSTANCES:
        case CMD_WATCHES:
        case CMD_SNAPSHOT:
        case CMD_ARRAYS:
        case CMD_READ_DS:
        case CMD_BUFFERS:
        case CMD_WRITE_DS:
        case CMD_IMAGES:
        case CMD_BATCH: BuildReply(command, fields, w); break;
        case CMD_GAME_STRUCTURE:
            BeginReply(w, CMD_GAME_STRUCTURE);
            debugdata::SendGameStructure(w);
            break;
        case CMD_PAUSE:
            CProfiler::SetPaused(true);
            ClearStep();
            g_RunState.paused = true;
            // The commands that return here skip the length patch below, since they never began a
            // reply.
            return;
        case CMD_RESUME:
            CProfiler::SetPaused(false);
            g_RunState.paused = false;
            ClearStep();
            Window_BringToFront();
            return;
        case CMD_STEP: {
            const int32_t mode = fields.S32();
            // A step request without its mode is ignored, and the game stays paused.
            if (!fields.Bad()) Step(mode);
            return;
        }
        case CMD_BREAKPOINTS: SetBreakpoints(fields); return;
        case CMD_RESTART:
            if (g_Link.run.restart) g_Link.run.restart();
            return;
        case CMD_PICKED:
            BeginReply(w, CMD_PICKED);
            w.S32(g_Link.pickedInstance);
            break;
        default:
            DebugConsole.Output("ProcessDebugPacket called with unknown command %d\n", static_cast<int>(command));
            return;
    }
    // The length covers the whole packet with its 12 header bytes: the picked-instance reply is 12
    // + 4 = 16.
    w.PatchU32(4, static_cast<uint32_t>(w.Position()));
    if (command == CMD_GAME_STRUCTURE)
        LogConsole.Output("Debug_SendGameStructure: packet size %d\n", static_cast<int>(w.Position()));
}

// ---- The networking layer's calls ------------------------------------------------------

void OnConnected(vvSocket* client) {
    if (g_Link.client) {
        // One debugger at a time: a second is dropped at once.
        LogConsole.Output("A debugger is already connected: the new one is dropped\n");
        client->CloseSocket();
        return;
    }
    g_Link.client = client;
    // Only Debug_InitRemoteInterface creates the announcement, so it does not come back when this
    // debugger leaves.
    DebuggerDestroyIPSocket();
    Debug_SetConnected(true);
}

void OnRequest(vvSocket* client, const uint8_t* data, int32_t size) {
    // A connection that was dropped as a second debugger gets no answer here, and its closing
    // below does not end the session of the first.
    if (client != g_Link.client) return;
    Process(data, size, &g_Link.reply);
    if (!g_Link.reply.empty()) client->SendRaw(g_Link.reply.data(), static_cast<int32_t>(g_Link.reply.size()));
}

void OnClosed(vvSocket* client) {
    if (client != g_Link.client) return;
    // With the debugger gone nobody could resume the game, so its breakpoints go first and the
    // pause is lifted after; a wait loop in progress then sees the paused flag cleared.
    Debug_ResetBreakpoints();
    Debug_SetPaused(false);
    Debug_SetConnected(false);
}

// A run-time error while a debugger is connected pauses in the debugger instead of the dialog.
bool StopForError(const char* text) {
    // False tells the caller that the error was not taken, true that the debugger has already
    // dealt with it.
    if (!Debug_IsConnected()) return false;
    g_Link.pendingError = text ? text : "";
    g_Link.hasPendingError = true;
    const bool planted = g_VMBreakpointsApplied;
    VM_RemoveBreakpoints();
    // Blocks until the debugger resumes or steps, or its connection closes.
    Debug_WaitWhilePaused();
    // A step given at an error stop only ends the wait; it is not carried on into the code that
    // follows.
    ClearStep();
    if (planted) VM_ApplyBreakpoints();
    // Needed for a pause that ended before a snapshot was asked for; otherwise the old error would
    // turn up in a later one.
    g_Link.hasPendingError = false;
    g_Link.pendingError.clear();
    return true;
}

int64_t LastTick() { return g_Link.lastTick; }

}  // namespace

// ---- The link's entry points ---------------------------------------------------------

bool Debug_InitRemoteInterface(const DebugLinkSettings& settings) {
    // A second call succeeds without looking at its settings; the running link keeps its own.
    if (g_Link.server) return true;
    auto* server = new vvServer(false);
    if (server->Start(NET_TCP, settings.port, 1, true, settings.address.c_str()) != 0) {
        LogConsole.Output("The debugger link cannot listen on %s:%d\n", settings.address.c_str(),
                          static_cast<int>(settings.port));
        // Up to here no hook or sink has been installed, so a failed start leaves only the server
        // to delete.
        delete server;
        return false;
    }
    g_Link.server = server;
    g_Link.waitForDebugger = settings.waitForDebugger;
    g_Link.capture = true;
    g_Link.lastTick = Now();
    Console_SetDebuggerSink(CaptureOutput);
    CreateAnnounceSocket(settings);
    g_NetDebugLink.connected = OnConnected;
    g_NetDebugLink.request = OnRequest;
    g_NetDebugLink.closed = OnClosed;
    // Must come before the four assignments below, because shutdown puts these saved values back.
    g_Link.savedHooks = g_VMHooks;
    g_VMHooks.debugTick = Debug_Tick;
    g_VMHooks.debugLastUpdate = LastTick;
    g_VMHooks.clock = Now;
    g_VMHooks.debugPause = [] { Debug_WaitWhilePaused(); };
    Error_SetDebuggerStop(StopForError);
    InputQuery_SetDebuggerPoll({Debug_IsConnected, Debug_StartModalPoll, Debug_StopModalPoll});
    DebugConsole.Output("Debugger link listening on %s:%d\n", settings.address.c_str(),
                        static_cast<int>(server->m_listener->m_peerPort));
    return true;
}

void Debug_ShutdownRemoteInterface() {
    if (!g_Link.server) return;
    // The poll thread uses the server, so it has to be joined before anything is taken down.
    Debug_StopModalPoll();
    DebuggerDestroyIPSocket();
    VM_RemoveBreakpoints();
    Debug_ResetBreakpoints();
    ClearStep();
    g_VMDebug.connected = false;
    g_Link.client = nullptr;
    Error_SetDebuggerStop(nullptr);
    InputQuery_SetDebuggerPoll({nullptr, nullptr, nullptr});
    Console_SetDebuggerSink(nullptr);
    g_NetDebugLink = NetDebugLinkHooks();
    // Only the four hooks the link replaced are put back, so changes made to the others in the
    // meantime survive.
    g_VMHooks.debugTick = g_Link.savedHooks.debugTick;
    g_VMHooks.debugLastUpdate = g_Link.savedHooks.debugLastUpdate;
    g_VMHooks.clock = g_Link.savedHooks.clock;
    g_VMHooks.debugPause = g_Link.savedHooks.debugPause;
    // The server's debugger connections are the link's: they take no slot in the socket table.
    for (vvSocket* s : g_Link.server->m_set)
        if (s != g_Link.server->m_listener) delete s;
    // The pointers to the connections just deleted must be gone before the server itself is
    // deleted.
    g_Link.server->m_set.clear();
    delete g_Link.server;
    g_Link.server = nullptr;
    g_Link.waitForDebugger = false;
    g_Link.capture = false;
    g_Link.captured.clear();
    g_Link.hasPendingError = false;
    g_Link.fpsSum = 0;
    g_Link.fpsCount = 0;
    g_Link.pickedInstance = -1;
    g_Link.lastButton = false;
    debugdata::ForgetHandles();
}

// Forgets the breakpoints, the pending step and the handles given out, but leaves the server and
// its debugger connected.
void Debug_EndGameTurn() {
    if (!g_Link.server) return;
    Debug_ResetBreakpoints();
    ClearStep();
    debugdata::ForgetHandles();
}

bool Debug_IsOn() { return g_Link.server != nullptr; }

// The port comes from the listening socket rather than from the settings; -1 means the link is
// off.
int32_t Debug_Port() { return g_Link.server && g_Link.server->m_listener ? g_Link.server->m_listener->m_peerPort : -1; }

bool Debug_IsConnected() { return g_Link.server && g_VMDebug.connected; }

bool Debug_WaitingForDebugger() { return g_Link.server && g_Link.waitForDebugger; }

void Debug_SetRunHooks(const DebugRunHooks& hooks) { g_Link.run = hooks; }

void Debug_SetConnected(bool connected) {
    g_VMDebug.connected = connected;
    if (connected) {
        DebugConsole.Output("Debugger connected\n");
        return;
    }
    g_Link.client = nullptr;
    debugdata::ForgetHandles();
    DebugConsole.Output("Debugger disconnected\n");
    // Undoes what the debugger's status requests may have set, so the game goes on with the wait
    // on and the profiler off.
    g_RunState.wait = true;
    CProfiler::SetEnabled(false);
}

void Debug_SetPaused(bool paused) {
    CProfiler::SetPaused(paused);
    g_RunState.paused = paused;
    g_VMDebug.stepLine = -1;
    g_VMDebug.stepSource = nullptr;
    if (!paused) Window_BringToFront();
}

// The link's regular service, also reached through the interpreter's debugTick hook and so
// possibly in the middle of a bytecode run. The polling test keeps a run started by a request from
// polling the server again.
void Debug_Tick() {
    if (!g_Link.server || g_Link.polling) return;
    g_Link.lastTick = Now();
    // Requests are handled with the code's own words in place, and the apply after the poll plants
    // whatever breakpoints they added.
    VM_RemoveBreakpoints();
    PollServer();
    VM_ApplyBreakpoints();
    if (g_Link.announceActive && !g_VMDebug.connected) PingIP();
    // The first room starts between runs, never from a service inside one.
    if (g_Link.waitForDebugger && !g_RunState.paused && !VM_CurrentContext) {
        // Cleared before the hook is called, so the first room is started only once.
        g_Link.waitForDebugger = false;
        if (g_Link.run.startFirstRoom) g_Link.run.startFirstRoom();
        g_RunState.paused = false;
    }
    if (g_RunState.paused) {
        Debug_PickInstance();
        return;
    }
    // Ticks that end paused add no sample, so a long stop does not distort the average.
    g_Link.fpsSum += g_FrameTiming.fps;
    ++g_Link.fpsCount;
}

// Returns true when a step ended the wait, and false on a resume, a closed connection or when the
// link is off. It sets the paused flag itself, so a caller need not.
bool Debug_WaitWhilePaused() {
    if (!g_Link.server) return false;
    g_RunState.paused = true;
    for (;;) {
        Debug_PickInstance();
        g_Link.lastTick = Now();
        Host_ProcessMessages();
        PollServer();
        // Has to be tested before the paused flag: Step clears that flag as well, and a step would
        // otherwise look like a plain resume.
        if (g_VMDebug.stepMode >= 0) return true;
        if (!g_RunState.paused) return false;
        // Nothing came: the loop waits a little rather than spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void Debug_PickInstance() {
    if (!g_Link.server) return;
    const bool down = IO_LiveLeftButtonDown();
    // Acts only on a change of the button, so a press held over many calls picks once.
    if (down == g_Link.lastButton) return;
    g_Link.lastButton = down;
    if (!down) return;
    int32_t x = 0, y = 0;
    IO_GetLiveMouse(&x, &y);
    // Without a window, window pixels are room pixels (as the mouse built-ins read them).
    if (g_WindowState.window) Window_MapToRoom(x, y, x, y);
    // Reset before the search, so a click that hits nothing reports -1 instead of the previous
    // pick.
    g_Link.pickedInstance = -1;
    if (!Run_Room) return;
    // The first live instance in the active list that contains the point wins, whatever else lies
    // under the mouse.
    for (CInstance* in = Run_Room->m_Active.m_pFirst; in; in = in->m_pNext) {
        if (!in->IsLive()) continue;
        if (in->CollisionPoint(static_cast<float>(x), static_cast<float>(y), true)) {
            g_Link.pickedInstance = in->m_id;
            return;
        }
    }
}

int32_t Debug_PickedInstance() { return g_Link.pickedInstance; }

int32_t Debug_AnnounceSocket() { return g_Link.announceSocket; }

// Keeps the debugger served from a second thread while a modal dialog holds up the caller. A call
// during a running poll does nothing; assigning over a joinable std::thread would end the program.
void Debug_StartModalPoll() {
    if (!g_Link.server || g_Link.pollThread.joinable()) return;
    CProfiler::SetPaused(true);
    // Reset before the thread starts, or a stop left from the last dialog would end it after one
    // poll.
    g_Link.pollStop = false;
    g_Link.pollThread = std::thread([] {
        for (;;) {
            VM_RemoveBreakpoints();
            PollServer();
            VM_ApplyBreakpoints();
            // Tested after the poll, so the server is served at least once even if the stop comes
            // at once. A stop may have to wait out one 16 ms sleep.
            if (g_Link.pollStop) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    });
}

void Debug_StopModalPoll() {
    if (!g_Link.pollThread.joinable()) return;
    CProfiler::SetPaused(false);
    g_Link.pollStop = true;
    // The join leaves the thread object not joinable, which lets the next dialog start a new one.
    g_Link.pollThread.join();
}

bool Debug_SetBreakpoint(uint64_t address) {
    uint32_t* word = InstructionAt(address);
    if (!word) {
        LogConsole.Output("Breakpoint at 0x%llx refused: no instruction of a known code block is there\n",
                          static_cast<unsigned long long>(address));
        return false;
    }
    // A breakpoint already in the table counts as success and takes no second entry.
    for (const VMBreakpoint& b : g_VMDebug.breakpoints)
        if (b.address == word) return true;
    const bool planted = g_VMBreakpointsApplied;
    // The word saved below must be the code's own, since it is what gets written back later.
    if (planted) VM_RemoveBreakpoints();
    bool stored = false;
    for (VMBreakpoint& b : g_VMDebug.breakpoints) {
        if (b.address) continue;
        std::memcpy(&b.savedWord, word, 4);
        b.address = word;
        stored = true;
        break;
    }
    if (planted) VM_ApplyBreakpoints();
    // False here means the table had no free entry.
    return stored;
}

void Debug_ClearBreakpoint(uint64_t address) {
    uint32_t* word = InstructionAt(address);
    if (!word) return;
    for (VMBreakpoint& b : g_VMDebug.breakpoints) {
        if (b.address != word) continue;
        // The code gets its word back before the entry is forgotten.
        std::memcpy(word, &b.savedWord, 4);
        // A null address marks the entry as free for Debug_SetBreakpoint.
        b = VMBreakpoint{0, nullptr};
        return;
    }
}

void Debug_ResetBreakpoints() {
    // Has to come first: the saved words are in the table, and clearing it earlier would leave
    // break words in the code.
    VM_RemoveBreakpoints();
    for (VMBreakpoint& b : g_VMDebug.breakpoints) b = VMBreakpoint{0, nullptr};
}

int32_t Debug_BreakpointCount() {
    int32_t n = 0;
    for (const VMBreakpoint& b : g_VMDebug.breakpoints) n += b.address != nullptr;
    return n;
}

uint64_t Debug_CodeHandle(int32_t codeIndex) {
    // The added 1 keeps 0 free to mean no code: index 0 gives 0x100000000, index 2 gives
    // 0x300000000. The low 32 bits stay zero for the byte offset that InstructionAt reads there.
    return codeIndex < 0 ? 0 : (static_cast<uint64_t>(codeIndex) + 1) << 32;
}

// Handles a request without a socket; the caller's vector is cleared first and stays empty for
// commands that have no reply.
void Debug_ProcessRequest(const uint8_t* data, int32_t size, std::vector<uint8_t>* reply) {
    Process(data, size, reply);
}
