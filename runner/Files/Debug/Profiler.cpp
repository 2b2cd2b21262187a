// The call-tree profiler.
#include "Files/Profile/Profiler.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_VM.h"
#include "Files/IO/LoadSave.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"
#include "Platform/Process.h"
#include "Platform/Timing.h"

// True from a BeginFrame that finds the profiler initialised, enabled and not paused until
// SetActive switches it off. EndFrame leaves it on and reads it to decide whether the frame
// counts.
bool g_ProfilingActive = false;
// The overhead gathered in the previous frame, in microseconds; BeginFrame saves it here just
// before it zeroes the running count.
uint64_t g_ProfilerPreviousOverhead = 0;

// Indexed by the number of a PROFILE_SECTION mark, so the order must follow the section constants:
// a name put in the middle without its constant would mislabel all later sections in the report.
const char* const g_ProfileSectionNames[PROFILE_SECTION_COUNT] = {
    "HandleCollision",    "Collision_Instance", "Compute_BoundingBox",      "PreciseCollision", "HandleStep",
    "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists",  "HandleAlarm",      "HandleMouse",
    "HandleOther",        "ParticleSystem_UpdateAll", "DrawRoom",         "DrawTheRoom",      "GraphicsFlush",
    "SpriteDraw",         "SpriteDrawSimple",   "SoundTick",              "ProcessMessages",  "Mainloop_Process",
    "RoomSpeedSync",      "DoAStep",            "RoundTrip",              "ProfileCode",      "TickDebugger",
    "Start_Frame",        "End_Frame"};

namespace {

// One open call. It names its tree node by index, not by pointer, because the node vector may move
// when a later Push adds to it.
struct ProfileMark {
    uint32_t kind;
    uint32_t index;
    uint32_t node;
    uint64_t start;  // corrected for the overhead
};

struct ProfilerState {
    // Microseconds spent inside Push since the frame began. Subtracting it from the clock gives a
    // corrected time in which the profiler's own tree search takes no time.
    uint64_t overhead = 0;
    std::vector<ProfileMark> marks;
    // The call tree, entry 0 being the root. Children form a chain of indices through firstChild
    // and nextSibling, with -1 as its end.
    std::vector<ProfileNode> nodes;
    bool initialised = false, enabled = false, paused = false, inFrame = false, send = false, dump = false;
    std::string file;
    bool inSaveArea = false;  // the file's name had no folder: it goes into the save area
    uint64_t lastDump = 0;
    int32_t interval = 0;
    int32_t frameCount = 0;
    // Sums in microseconds. A frameStart of 0 means there is no earlier frame to measure a gap
    // from.
    uint64_t frameStart = 0, totalFrame = 0, totalBetween = 0, stepStart = 0, totalStep = 0, lastStep = 0;
    // The node whose children the next Push searches: that of the innermost open mark, or the
    // root.
    uint32_t current = 0;
    // Filled only in send mode: three words for each counted frame, then three for each node if
    // the tree has more than its root.
    std::vector<uint32_t> sendWords;
};

ProfilerState g_P;

// The interpreter keeps a flag of its own for its marks around built-in calls
// and code runs; it follows this one.
void SetActive(bool on) {
    g_ProfilingActive = on;
    g_VMDebug.profiling = on;
}

uint64_t Now() { return static_cast<uint64_t>(Timing_Microseconds()); }

// Packs a mark into one word, the kind in the top four bits and the index in the low 28: kind 2
// with index 5 gives 0x20000005.
uint32_t MarkWord(uint32_t kind, uint32_t index) { return (kind << 28) | (index & 0x0FFFFFFFu); }

// Push indexes the node vector through the current node, so a root has to exist before any child
// is looked up.
void AddRoot() {
    g_P.nodes.clear();
    g_P.nodes.push_back({0, 0, 0, -1, -1, 0});
    g_P.current = 0;
}

// Walks the current node's children for the same kind and index and appends a new one at the
// chain's end if none matches. The same function called from two places therefore gets two nodes,
// and existing nodes keep their indices.
uint32_t FindOrAddChild(uint32_t kind, uint32_t index) {
    const uint32_t word = MarkWord(kind, index);
    int32_t last = -1;
    for (int32_t c = g_P.nodes[g_P.current].firstChild; c >= 0; c = g_P.nodes[static_cast<size_t>(c)].nextSibling) {
        if (g_P.nodes[static_cast<size_t>(c)].id == word) return static_cast<uint32_t>(c);
        last = c;
    }
    // The new index is taken before the push and the links are set after it by index, since
    // push_back may move the whole vector.
    const auto added = static_cast<int32_t>(g_P.nodes.size());
    g_P.nodes.push_back({word, 0, 0, -1, -1, 0});
    if (last < 0) g_P.nodes[g_P.current].firstChild = added;
    else g_P.nodes[static_cast<size_t>(last)].nextSibling = added;
    return static_cast<uint32_t>(added);
}

// The buffer takes its data as a Value, so numbers travel as doubles, which hold every 32-bit
// integer exactly.
void WriteValue(IBuffer* b, BufferDataType type, double d) {
    Value v;
    Value_SetReal(&v, d);
    b->Write(type, &v);
}

// One report line: formatted to at most 1,022 characters, then a line end.
void Profiler_Printf(FILE* f, const char* format, ...) {
    char line[1023];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fputs(line, f);
    std::fputc('\n', f);
}

const char* PlatformName() {
    static const char* const names[] = {"Win32", "MacOSX", "PSP",   "iOS",   "Android",  "Symbian",
                                        "Linux", "WindowsPhone", "Tizen", "Windows8Native", "WiiU", "3DS",
                                        "PSVita", "BB10", "PS4", "XboxOne"};
    return names[6];  // this runner's os_type
}

// Undoes MarkWord to find a readable name. An index out of range, an unnamed code block or an
// unknown kind falls through to "<?>".
std::string EntryName(uint32_t word) {
    const uint32_t kind = word >> 28, index = word & 0x0FFFFFFFu;
    if (kind == PROFILE_SECTION && index < PROFILE_SECTION_COUNT) {
        char text[260];
        std::snprintf(text, sizeof text, "[%.255s]", g_ProfileSectionNames[index]);
        return text;
    }
    if (kind == PROFILE_CODE && *Code_ProfileName(static_cast<int32_t>(index)))
        return Code_ProfileName(static_cast<int32_t>(index));
    if (kind == PROFILE_BUILTIN && static_cast<int64_t>(index) < g_BuiltinFunctionCount && g_BuiltinFunctions)
        return g_BuiltinFunctions[index].name;
    return "<?>";
}

}  // namespace

// A file name selects dump mode, which starts enabled. Without one the profiler is in send mode
// and gathers nothing until SetEnabled turns it on.
void CProfiler::Init(const char* dumpFile, int32_t interval) {
    Free();
    g_P = ProfilerState();
    g_P.initialised = true;
    const bool named = dumpFile && *dumpFile;
    g_P.dump = named;
    g_P.send = !named;
    g_P.enabled = named;
    g_P.interval = interval;
    g_P.marks.reserve(10);
    g_P.nodes.reserve(128);
    AddRoot();
    SetActive(false);
    // The interpreter opens and closes its marks through these hooks. Free leaves them set and
    // relies on the cleared flags.
    g_VMHooks.profilerPush = CProfiler::Push;
    g_VMHooks.profilerPop = CProfiler::Pop;
    if (g_P.send) g_P.sendWords.reserve(32768);
    if (named) {
        // A name with a slash of either kind is used as given. A bare name goes to the save area,
        // or is kept bare if no save path can be made.
        if (std::strchr(dumpFile, '/') || std::strchr(dumpFile, '\\')) {
            g_P.file = dumpFile;
        } else {
            char path[1024];
            g_P.inSaveArea = LoadSave_MakeSavePath(path, sizeof path, dumpFile);
            g_P.file = g_P.inSaveArea ? path : dumpFile;
        }
    }
}

// Switching off acts at once, while switching on waits for the next BeginFrame, so a frame is not
// measured from its middle. SetPaused works the same way.
void CProfiler::SetEnabled(bool on) {
    g_P.enabled = on;
    if (!on) SetActive(false);
}

void CProfiler::SetPaused(bool on) {
    g_P.paused = on;
    if (on) SetActive(false);
}

// Opens a mark below the current node. With t0 = 1000, t1 = 1003 and 10 of earlier overhead, the
// overhead becomes 13 and the start 990, the same corrected time as on entry.
void CProfiler::Push(int kind, int index) {
    const uint64_t t0 = Now();
    // Free leaves the tree without a root, so a mark made after it needs one first.
    if (g_P.nodes.empty()) AddRoot();
    const uint32_t node = FindOrAddChild(static_cast<uint32_t>(kind), static_cast<uint32_t>(index));
    g_P.current = node;
    // The start is a placeholder until the second clock reading, so that the cost of this
    // push_back also counts as overhead.
    g_P.marks.push_back({static_cast<uint32_t>(kind), static_cast<uint32_t>(index), node, 0});
    const uint64_t t1 = Now();
    g_P.overhead += t1 - t0;
    g_P.marks.back().start = t1 - g_P.overhead;
}

void CProfiler::Pop() {
    // The sites pair their marks; an unpaired close is ignored.
    if (g_P.marks.empty()) return;
    // The clock is read before the bookkeeping, which keeps that work out of the closed call's
    // time.
    const uint64_t t = Now() - g_P.overhead;
    const ProfileMark mark = g_P.marks.back();
    g_P.marks.pop_back();
    // The time includes all nested calls, less their Push overhead.
    const auto elapsed = static_cast<uint32_t>(t - mark.start);
    ProfileNode& n = g_P.nodes[mark.node];
    n.calls += 1;
    n.time += elapsed;
    n.frameTime += elapsed;
    g_P.current = g_P.marks.empty() ? 0 : g_P.marks.back().node;
}

void Profiler_PopIfActive() {
    if (g_ProfilingActive) CProfiler::Pop();
}

// Starts a frame with no open marks and no overhead but keeps the tree, whose counts grow over
// many frames until Reset.
void CProfiler::BeginFrame() {
    if (g_P.initialised && g_P.enabled && !g_P.paused) {
        SetActive(true);
        g_P.inFrame = true;
        g_ProfilerPreviousOverhead = g_P.overhead;
        g_P.overhead = 0;
        g_P.marks.clear();
        g_P.current = 0;
        const uint64_t now = Now();
        // Measures from one frame's start to the next, so it covers the frame itself as well as
        // the wait after it.
        if (g_P.frameStart != 0) g_P.totalBetween += now - g_P.frameStart;
        g_P.frameStart = now;
    } else {
        SetActive(false);
        // Forgetting the start keeps the time spent switched off or paused out of the gap total.
        g_P.frameStart = 0;
    }
}

// Notes the step's start in corrected time before opening its mark. EndStep must close it before
// EndFrame, which sends the step's length with the frame.
void CProfiler::BeginStep() {
    g_P.stepStart = Now() - g_P.overhead;
    g_P.lastStep = 0;
    Push(PROFILE_SECTION, PROFILE_DO_A_STEP);
}

void CProfiler::EndStep() {
    Pop();
    const uint64_t step = Now() - g_P.overhead - g_P.stepStart;
    g_P.totalStep += step;
    g_P.lastStep = step;
}

// Clears inFrame even when profiling is off, since WriteToBuffer refuses to report while it is
// set. A frame whose profiling was switched off midway is not counted.
void CProfiler::EndFrame() {
    g_P.inFrame = false;
    if (!g_ProfilingActive) return;
    g_P.frameCount += 1;
    const uint64_t frame = Now() - g_P.overhead - g_P.frameStart;
    g_P.totalFrame += frame;
    if (g_P.send) {
        const size_t n = g_P.nodes.size();
        std::vector<uint32_t>& w = g_P.sendWords;
        w.push_back(static_cast<uint32_t>(frame));
        w.push_back(static_cast<uint32_t>(g_P.lastStep));
        w.push_back(static_cast<uint32_t>(n));
        if (n > 1)
            for (ProfileNode& node : g_P.nodes) {
                // The sent id is decimal: kind 2 with index 5 becomes 200005, the same form
                // WriteToBuffer uses.
                w.push_back((node.id >> 28) * 100000u + (node.id & 0x0FFFFFFFu));
                w.push_back(node.frameTime);
                // Cleared after each sent frame, so the next one reports only its own time; the
                // running total in time is untouched.
                node.frameTime = 0;
                // Both links share a word, the sibling in the high half and the child in the low
                // half. No sibling and a first child of 3 give 0xFFFF0003.
                w.push_back((static_cast<uint32_t>(node.nextSibling) & 0xFFFFu) << 16 |
                            (static_cast<uint32_t>(node.firstChild) & 0xFFFFu));
            }
    }
    if (g_P.dump && g_P.interval > 0) {
        const uint64_t now = Now();
        // The first counted frame only starts the interval. The interval is in seconds, so 10
        // means a dump once more than 10,000,000 microseconds have passed.
        if (g_P.lastDump == 0) g_P.lastDump = now;
        if (now - g_P.lastDump > static_cast<uint64_t>(g_P.interval) * 1000000u) {
            Dump();
            g_P.lastDump = now;
        }
    }
}

// Writes everything gathered since the last report, then resets, so each report stands for its own
// frames.
void CProfiler::WriteToBuffer(IBuffer* b) {
    if (!b) return;
    // Within a frame the totals are incomplete; a lone zero frame count is the answer and the data
    // is kept.
    if (g_P.inFrame || g_P.frameCount == 0) {
        WriteValue(b, BUFFER_S32, 0);
        return;
    }
    WriteValue(b, BUFFER_S32, g_P.frameCount);
    WriteValue(b, BUFFER_F32, static_cast<double>(g_P.totalFrame) / 1000.0);
    WriteValue(b, BUFFER_F32, static_cast<double>(g_P.totalStep) / 1000.0);
    WriteValue(b, BUFFER_F32, static_cast<double>(g_P.totalBetween) / 1000.0);
    const size_t n = g_P.nodes.size();
    WriteValue(b, BUFFER_S32, static_cast<double>(n));
    if (n > 1)
        for (const ProfileNode& node : g_P.nodes) {
            WriteValue(b, BUFFER_U32, (node.id >> 28) * 100000.0 + (node.id & 0x0FFFFFFFu));
            WriteValue(b, BUFFER_U32, static_cast<uint32_t>(node.calls));
            WriteValue(b, BUFFER_U32, static_cast<uint32_t>(node.time));
            WriteValue(b, BUFFER_S32, node.firstChild);
            WriteValue(b, BUFFER_S32, node.nextSibling);
        }
    if (g_P.send) {
        // A 1 tells the reader that the per-frame words follow, a 0 that there are none.
        WriteValue(b, BUFFER_U32, 1);
        if (!g_P.sendWords.empty()) {
            const int bytes = static_cast<int>(g_P.sendWords.size() * sizeof(uint32_t));
            const int end = Buffer_CopyFromMemory(b, g_P.sendWords.data(), bytes, 0, bytes, b->m_Position, true,
                                                  false, false);
            // The block copy is followed by an explicit seek, so that whatever is written next
            // lands behind the words.
            if (end >= 0) b->Seek(0, end);
        }
        g_P.sendWords.clear();
    } else {
        WriteValue(b, BUFFER_U32, 0);
    }
    Reset();
}

// Open marks go together with the tree because they hold indices into it.
void CProfiler::Reset() {
    g_P.frameCount = 0;
    g_P.totalFrame = g_P.totalStep = g_P.totalBetween = 0;
    g_P.marks.clear();
    AddRoot();
}

// Writes the totals since the last Reset without clearing them; a later dump replaces the file
// with larger totals.
void CProfiler::Dump() {
    LogConsole.Output("Dumping profile data to %s\n", g_P.file.c_str());
    if (g_P.inSaveArea) {
        // The save area's folder may not exist yet in a game that has saved nothing.
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::path(g_P.file).parent_path();
        if (!folder.empty()) std::filesystem::create_directories(folder, error);
    }
    FILE* f = std::fopen(g_P.file.c_str(), "w");
    if (!f) {
        LogConsole.Output("...FAILED to open file\n");
        return;
    }
    // Before any counted frame the averages read 0 rather than a division by zero.
    const float frames = static_cast<float>(g_P.frameCount);
    const float totalMs = static_cast<float>(g_P.totalFrame) / 1000.0f;
    const float avgFrame = g_P.frameCount > 0 ? totalMs / frames : 0.0f;
    const float avgStep = g_P.frameCount > 0 ? static_cast<float>(g_P.totalStep) / 1000.0f / frames : 0.0f;

    struct Entry {
        uint32_t id;
        uint64_t calls, time;
    };
    std::vector<Entry> entries;
    std::unordered_map<uint32_t, size_t> at;
    // Skips the root and merges nodes with the same id, so a function called from several places
    // gets one row.
    for (size_t i = 1; i < g_P.nodes.size(); ++i) {
        const ProfileNode& n = g_P.nodes[i];
        auto [it, fresh] = at.try_emplace(n.id, entries.size());
        if (fresh) entries.push_back({n.id, 0, 0});
        entries[it->second].calls += n.calls;
        entries[it->second].time += n.time;
    }
    // Longest total time first; the stable sort keeps equal rows in the order the tree met them.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.time > b.time; });

    Profiler_Printf(f, "%s (%s)", Main_GetGameFileName().c_str(), PlatformName());
    Profiler_Printf(f, "%-30s %d", "Frame Count:", g_P.frameCount);
    Profiler_Printf(f, "%-30s %d", "Frame total ms:", static_cast<int>(totalMs));
    Profiler_Printf(f, "%-30s %.2f", "Average frame time(ms):", static_cast<double>(avgFrame));
    Profiler_Printf(f, "%-30s %.2f", "Average step time(ms):", static_cast<double>(avgStep));
    Profiler_Printf(f, "");
    Profiler_Printf(f, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    const float perFrame = g_P.frameCount > 0 ? frames : 1.0f;
    for (const Entry& e : entries) {
        // Microseconds become milliseconds: 6000 in 4 calls over 3 frames prints 2.000 per frame,
        // 1.500 per call and 1.333 calls per frame.
        const float msFrame = static_cast<float>(static_cast<double>(e.time) * 0.001 / perFrame);
        const float msCall = e.calls ? static_cast<float>(static_cast<double>(e.time) / double(e.calls) * 0.001) : 0.0f;
        const float callsFrame = static_cast<float>(static_cast<double>(e.calls) / perFrame);
        Profiler_Printf(f, "%-50s %-12.3f %-12.3f %.3f", EntryName(e.id).c_str(), static_cast<double>(msFrame),
                        static_cast<double>(msCall), static_cast<double>(callsFrame));
    }
    std::fclose(f);
}

// Has to run before Free, which clears both the initialised flag and the file name tested here.
void CProfiler::DumpIfRequested() {
    if (g_P.initialised && g_P.dump && !g_P.file.empty()) Dump();
}

void CProfiler::Free() {
    if (!g_P.initialised) return;
    g_P.initialised = false;
    g_P.enabled = false;
    SetActive(false);
    g_P.marks = {};
    g_P.nodes = {};
    g_P.sendWords = {};
    g_P.file.clear();
}

bool CProfiler::Initialised() { return g_P.initialised; }
bool CProfiler::Enabled() { return g_P.enabled; }
// A reference to the live tree: a later Push may move its storage, and Reset replaces its
// contents.
const std::vector<ProfileNode>& CProfiler::Nodes() { return g_P.nodes; }
const std::string& CProfiler::DumpFile() { return g_P.file; }
int32_t CProfiler::FrameCount() { return g_P.frameCount; }
const std::vector<uint32_t>& CProfiler::SendWords() { return g_P.sendWords; }
