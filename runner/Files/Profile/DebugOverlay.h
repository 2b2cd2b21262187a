// The debug overlay: timing bars over the finished frame, the frame-rate line,
// the frame rate fps_real reads and the run's minimum, maximum and average, a
// hidden version panel opened by mouse gestures, and text and rectangle
// drawing with the built-in font for it and the audio debug tables.
#pragma once

#include <cstdint>

// The overlay's switch word (defined with show_debug_overlay's routine).
extern uint32_t DebugOverlayFlags;
enum : uint32_t {
    OVERLAY_VERSION_PANEL = 1,
    OVERLAY_TIMING_BARS = 2,
    OVERLAY_PANEL_BUTTONS = 8,
    OVERLAY_AUDIO_TABLE = 16,
    OVERLAY_SYNC_GROUP = 32
};

// Marker colours (0xAABBGGRR; the bars swap red and blue into device order).
constexpr uint32_t OVERLAY_COLOUR_TOTAL = 0xFF000080, OVERLAY_COLOUR_IO = 0xFF00FF00,
                   OVERLAY_COLOUR_UPDATE = 0xFF0000FF, OVERLAY_COLOUR_DRAW = 0xFF00FFFF,
                   OVERLAY_COLOUR_SCROLL = 0xFF008080, OVERLAY_COLOUR_TEXT = 0x00FFFF00;

constexpr int32_t OVERLAY_MAX_MARKERS = 1024;
constexpr int32_t OVERLAY_MAX_OPEN = 20;
// Frame time that spans the window's width: 1/15 s.
constexpr float OVERLAY_BAR_SCALE_US = 66666.664f;

// One timing bar.
struct DebugOverlayMarker {
    uint64_t start, end;
    uint32_t colour;
    const char* name;  // not owned
};

// Also hands the audio debug panels the overlay's drawing calls and its switch word.
void DebugOverlay_Init();
// Releases the font texture (before the device goes).
void DebugOverlay_Free();
// A new overlay frame: zeroes its counters, among them the batcher's draw
// calls, and opens "Total".
void DebugOverlay_StartFrame();
// Closes the overlay frame (starting it first when it was not started),
// measures the frame rate, reads the gestures and draws what the flags ask.
void DebugOverlay_Draw();
// The frame rate of the last drawn frame: 1,000,000 over its microseconds
// ("Total" plus the last present); 0 before any.
float DebugOverlay_FrameRate();
// At most 1,024 markers a frame and 20 open at once; more are not recorded.
void DebugOverlay_PushMarker(uint32_t colour, const char* name);
void DebugOverlay_PopMarker();
void DebugOverlay_PrintFPSStats();
// The overlay's frame number (the glyph cache of the fonts stamps its cells with it).
uint64_t DebugOverlay_FrameNumber();
// Counted by each texture bind; shown on the frame-rate line.
void DebugOverlay_CountTextureSet();

// Drawing with the built-in font (line height 15).
int32_t DebugOverlay_DrawTextScaled(float x, float y, float xscale, float yscale, uint32_t colour, const char* text,
                                    int32_t maxChars);
void DebugOverlay_DrawText(float x, float y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int32_t DebugOverlay_DrawTextOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void DebugOverlay_DrawTextCentred(float y, int32_t areaWidth, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int32_t DebugOverlay_TextWidth(const char* text, int32_t maxChars);
void DebugOverlay_DrawRect(float x, float y, float width, float height, uint32_t colour);
int32_t DebugOverlay_LineHeight();
void DebugOverlay_BeginDraw();
void DebugOverlay_EndDraw();

// Mouse gestures that open the panel and its buttons (run by DebugOverlay_Draw).
void DebugOverlay_HandleInput();
int32_t DebugOverlay_GestureProgress();

// What the overlay measured, for tests and the audio tables.
struct DebugOverlayStats {
    int32_t minFps, maxFps, avgFps;
    int32_t frames;  // DebugOverlay_Draw calls
    int32_t markerCount;
    int32_t depth;
};
DebugOverlayStats DebugOverlay_GetStats();
const DebugOverlayMarker* DebugOverlay_Markers();
// Back to the start-up state (statistics included); for tests.
void DebugOverlay_ResetForTest();
