// The profiler marks and debug-overlay calls the graphics layer makes. Neither the
// profiler nor the overlay's drawing exists yet: these are the hooks they will
// fill; they keep the frame bookkeeping the batcher relies on and the overlay's
// frame timer (fps_real).
#pragma once

#include <cstdint>

class CProfiler {
public:
    static bool Enabled() { return s_enabled; }
    static void SetEnabled(bool on) { s_enabled = on; }
    static void Push(int kind, int index);
    static void Pop();

private:
    static inline bool s_enabled = false;
};

// Opens a profile mark for its scope while the profiler is enabled.
class GraphicsProfileMark {
public:
    GraphicsProfileMark(int kind, int index) : m_open(CProfiler::Enabled()) {
        if (m_open) CProfiler::Push(kind, index);
    }
    ~GraphicsProfileMark() {
        if (m_open) CProfiler::Pop();
    }
    GraphicsProfileMark(const GraphicsProfileMark&) = delete;
    GraphicsProfileMark& operator=(const GraphicsProfileMark&) = delete;

private:
    bool m_open;
};

void DebugOverlay_Init();
// A new overlay frame: zeroes its counters, among them the batcher's draw calls.
void DebugOverlay_StartFrame();
// Closes the overlay frame (starting it first when it was not started), measures
// the frame rate and advances the overlay's frame number.
void DebugOverlay_Draw();
// The frame rate of the last drawn frame: 1,000,000 over its microseconds (the
// time from the frame's start to its draw plus the last present); 0 before any.
float DebugOverlay_FrameRate();
void DebugOverlay_PushMarker(uint32_t colour, const char* name);
void DebugOverlay_PopMarker();
void DebugOverlay_PrintFPSStats();
// The overlay's frame number (the glyph cache of the fonts stamps its cells with it).
uint64_t DebugOverlay_FrameNumber();
