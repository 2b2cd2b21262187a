// Profiler and debug-overlay hooks of the graphics layer.
#include "Files/Graphics_API/Graphics_Profile.h"

#include "Files/Graphics_API/Graphics_VertexBatch.h"

namespace {
uint64_t g_OverlayFrame = 0;
}

void CProfiler::Push(int, int) {}
void CProfiler::Pop() {}

void DebugOverlay_Init() { g_OverlayFrame = 0; }
void DebugOverlay_StartFrame() { g_VertexBatch.drawCalls = 0; }
void DebugOverlay_Draw() { ++g_OverlayFrame; }
void DebugOverlay_PushMarker(uint32_t, const char*) {}
void DebugOverlay_PopMarker() {}
void DebugOverlay_PrintFPSStats() {}
uint64_t DebugOverlay_FrameNumber() { return g_OverlayFrame; }
