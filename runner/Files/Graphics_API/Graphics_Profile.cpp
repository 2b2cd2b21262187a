// Profiler and debug-overlay hooks of the graphics layer.
#include "Files/Graphics_API/Graphics_Profile.h"

#include <algorithm>

#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Platform/Timing.h"

namespace {
uint64_t g_OverlayFrame = 0;
bool g_FrameStarted = false;
int64_t g_FrameStart = 0;
float g_FrameRate = 0;
}

void CProfiler::Push(int, int) {}
void CProfiler::Pop() {}

void DebugOverlay_Init() {
    g_OverlayFrame = 0;
    g_FrameStarted = false;
}
void DebugOverlay_StartFrame() {
    g_VertexBatch.drawCalls = 0;
    g_FrameStarted = true;
    g_FrameStart = Timing_Microseconds();
}
void DebugOverlay_Draw() {
    if (!g_FrameStarted) DebugOverlay_StartFrame();
    // A frame measured as no time at all (a coarse or stopped clock) counts as 1 us.
    const int64_t frame = std::max<int64_t>(Timing_Microseconds() - g_FrameStart + GR_D3D_PresentTime(), 1);
    g_FrameRate = 1000000.0f / static_cast<float>(frame);
    g_FrameStarted = false;
    ++g_OverlayFrame;
}
float DebugOverlay_FrameRate() { return g_FrameRate; }
void DebugOverlay_PushMarker(uint32_t, const char*) {}
void DebugOverlay_PopMarker() {}
void DebugOverlay_PrintFPSStats() {}
uint64_t DebugOverlay_FrameNumber() { return g_OverlayFrame; }
