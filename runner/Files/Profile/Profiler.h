// The call-tree profiler: marks opened and closed around pieces of work become
// nodes with call counts and microsecond totals, corrected for the profiler's
// own cost; sent to the debugger per frame or written as a text report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IBuffer;

// Tested by every mark site before it calls CProfiler::Push or CProfiler::Pop.
extern bool g_ProfilingActive;
// The profiler's own time in the previous frame (us); the frame timing takes it off.
extern uint64_t g_ProfilerPreviousOverhead;

enum ProfileMarkKind : uint32_t { PROFILE_BUILTIN = 0, PROFILE_CODE = 1, PROFILE_SECTION = 6 };

// The runner sections (kind 6); the names are the report's labels.
enum ProfileSection : int32_t {
    PROFILE_HANDLE_COLLISION = 0,
    PROFILE_COLLISION_INSTANCE,
    PROFILE_COMPUTE_BOUNDING_BOX,
    PROFILE_PRECISE_COLLISION,
    PROFILE_HANDLE_STEP,
    PROFILE_HANDLE_INSTANCE_MOVEMENT,
    PROFILE_PHYSICS_WORLD_UPDATE,
    PROFILE_UPDATE_ACTIVE_LISTS,
    PROFILE_HANDLE_ALARM,
    PROFILE_HANDLE_MOUSE,
    PROFILE_HANDLE_OTHER,
    PROFILE_PARTICLE_UPDATE_ALL,
    PROFILE_DRAW_ROOM,
    PROFILE_DRAW_THE_ROOM,
    PROFILE_GRAPHICS_FLUSH,
    PROFILE_SPRITE_DRAW,
    PROFILE_SPRITE_DRAW_SIMPLE,
    PROFILE_SOUND_TICK,
    PROFILE_PROCESS_MESSAGES,
    PROFILE_MAINLOOP_PROCESS,
    PROFILE_ROOM_SPEED_SYNC,
    PROFILE_DO_A_STEP,
    PROFILE_ROUND_TRIP,
    PROFILE_PROFILE_CODE,
    PROFILE_TICK_DEBUGGER,
    PROFILE_START_FRAME,
    PROFILE_END_FRAME,
    PROFILE_SECTION_COUNT
};
extern const char* const g_ProfileSectionNames[PROFILE_SECTION_COUNT];

// One node of the call tree; node 0 is the root (identity 0).
struct ProfileNode {
    uint32_t id;  // kind in the top 4 bits, index in the low 28
    uint64_t calls;
    uint64_t time;  // us
    int32_t firstChild;
    int32_t nextSibling;
    uint32_t frameTime;  // us gathered since last sent to the debugger
};

class CProfiler {
public:
    // No name: send mode (for the debugger, disabled until it enables it);
    // a name: dump mode (enabled at once, report every `interval` seconds).
    static void Init(const char* dumpFile, int32_t interval);
    static void SetEnabled(bool on);
    static void SetPaused(bool on);
    static void Push(int kind, int index);
    static void Pop();
    static void BeginFrame();
    static void EndFrame();
    static void BeginStep();
    static void EndStep();
    // The debugger's profile record; resets the profile unless it wrote the single 0.
    static void WriteToBuffer(IBuffer* buffer);
    static void Dump();
    static void DumpIfRequested();
    static void Free();
    static void Reset();

    static bool Initialised();
    static bool Enabled();
    static const std::vector<ProfileNode>& Nodes();
    static const std::string& DumpFile();
    static int32_t FrameCount();
    // The debugger's per-frame stream words waiting to be sent.
    static const std::vector<uint32_t>& SendWords();
};

// Closes a mark when profiling is active (the closing half of a mark that an
// exception may cut short).
void Profiler_PopIfActive();

// A mark for the scope, opened only while profiling is active.
class ProfileScope {
public:
    ProfileScope(int kind, int index) : m_open(g_ProfilingActive) {
        if (m_open) CProfiler::Push(kind, index);
    }
    ~ProfileScope() {
        if (m_open) CProfiler::Pop();
    }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

private:
    bool m_open;
};
