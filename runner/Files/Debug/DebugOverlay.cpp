// The debug overlay: markers, frame-rate figures, drawing and gestures.
#include "Files/Profile/DebugOverlay.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Base/Form_State.h"
#include "Files/Font/Font_Builtin.h"
#include "Files/Font/Font_Class.h"
#include "Files/Graphics_API/GpuDevice.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_State.h"
#include "Files/Option/Option_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Sound/Audio_Debug.h"
#include "Platform/Switches.h"
#include "Platform/Timing.h"

namespace {

// One step of a gesture: a cell of a 10 x 10 grid over the window and how far
// off it a release may land.
struct GestureStep {
    // Both distances are counted in grid cells, so {9, 0, 1} accepts columns 8 and 9 in rows 0 and
    // 1.
    uint8_t column, row, tolerance;
};
// The panel: the four corners clockwise from the top left, then back across.
constexpr GestureStep GESTURE_PANEL[7] = {{0, 0, 1}, {9, 0, 1}, {9, 9, 1}, {0, 9, 1}, {0, 0, 1}, {9, 9, 1}, {0, 0, 1}};
// Its buttons: the middle, then the four edge midpoints and the middle again.
constexpr GestureStep GESTURE_BUTTONS[8] = {{5, 5, 1}, {5, 0, 1}, {5, 5, 1}, {9, 5, 1},
                                            {5, 5, 1}, {5, 9, 1}, {5, 5, 1}, {0, 5, 1}};

// Lives across frames: DebugOverlay_StartFrame clears the per-frame part, while the rate figures,
// gesture progress and font carry over.
struct OverlayState {
    DebugOverlayMarker markers[OVERLAY_MAX_MARKERS];
    int32_t markerCount = 0;
    // A stack of indices into `markers` for sections not yet popped; `depth` is the number in use.
    int32_t open[OVERLAY_MAX_OPEN];
    int32_t depth = 0;
    bool frameStarted = false;
    uint64_t frameStart = 0;
    int32_t frames = 0;
    uint64_t frameNumber = 0;
    float frameRate = 0;
    // The extremes start reversed so that the first sampled rate replaces both.
    int32_t minFps = INT_MAX, maxFps = INT_MIN, avgFps = 30;
    int32_t textureSets = 0;
    int32_t gestureProgress = 0;
    // Microseconds that span the full window width in DrawBars.
    float barScale = OVERLAY_BAR_SCALE_US;
    int32_t lineHeight = 15;
    GpuTexture font;
    // The device `font` was made on; null means there is no usable font texture.
    GpuDevice* fontDevice = nullptr;
    // Kept by BeginDraw for EndDraw.
    uint32_t zEnable = 0, cull = 0, lighting = 0, fog = 0;
    float view[16], projection[16];
};

OverlayState g_O;

uint64_t Now() { return static_cast<uint64_t>(Timing_Microseconds()); }

// 0xAABBGGRR to the device's 0xAARRGGBB.
uint32_t SwapRedBlue(uint32_t c) { return (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu); }

int32_t BackWidth() {
    int32_t w = 0, h = 0;
    GR_D3D_GetBackBufferSize(w, h);
    return w;
}

int32_t BackHeight() {
    int32_t w = 0, h = 0;
    GR_D3D_GetBackBufferSize(w, h);
    return h;
}

// Makes the font texture on first use and again after a device change. `fontDevice` is updated on
// success alone, so a failed creation is tried again at the next text drawn.
void EnsureFont() {
    if (!g_GpuDevice || g_O.fontDevice == g_GpuDevice) return;
    std::vector<uint32_t> pixels(static_cast<size_t>(FONT_SHEET_WIDTH) * FONT_SHEET_HEIGHT);
    Font_BuiltinSheetPixels(pixels.data());
    g_O.font = GpuTexture();
    if (g_GpuDevice->CreateTexture(g_O.font, FONT_SHEET_WIDTH, FONT_SHEET_HEIGHT, pixels.data()))
        g_O.fontDevice = g_GpuDevice;
}

// An entry holds x, y, width and height in the font sheet. Callers cast through unsigned char
// first, since a negative char would turn into a huge index; null means the character has no
// glyph.
const uint8_t* Glyph(unsigned c) { return c >= 32 && c <= 136 ? g_BuiltinFontGlyphs[c - 32] : nullptr; }

// Runs one step of `gesture`; true when it completes.
template <size_t N>
bool Step(const GestureStep (&gesture)[N], int32_t x, int32_t y) {
    // At least 1, so a back buffer without a size can't cause a division by zero.
    const int32_t w = std::max(BackWidth(), 1), h = std::max(BackHeight(), 1);
    // In a window 1280 wide, x = 1200 gives 9.375 and so column 9, while x = 1280 gives 10 and is
    // turned away below.
    const auto column = static_cast<int32_t>(static_cast<float>(x) / static_cast<float>(w) * 10.0f);
    const auto row = static_cast<int32_t>(static_cast<float>(y) / static_cast<float>(h) * 10.0f);
    // The sign of x and y is tested separately because the cast truncates towards zero: x = -10 of
    // 1280 would otherwise count as column 0.
    if (x < 0 || y < 0 || column < 0 || column > 9 || row < 0 || row > 9) return false;  // progress kept
    // Both gestures share one progress counter but differ in length. Closing the panel after 7
    // button steps leaves 7, which would index past the 7 panel steps without this clamp.
    const GestureStep& want = gesture[std::min<size_t>(static_cast<size_t>(g_O.gestureProgress), N - 1)];
    if (std::abs(column - want.column) <= want.tolerance && std::abs(row - want.row) <= want.tolerance) {
        if (++g_O.gestureProgress >= static_cast<int32_t>(N)) {
            g_O.gestureProgress = 0;
            return true;
        }
        return false;
    }
    // A wrong cell starts the gesture over, and this release isn't tried as its first step: a
    // second top-left release where top right is due leaves progress at 0, not 1.
    g_O.gestureProgress = 0;
    return false;
}

// Draws the frame's markers as one strip from y 10 to 20. They go out in push order with depth
// testing off, so a nested section covers the one around it.
void DrawBars() {
    const float W = static_cast<float>(BackWidth());
    const int32_t n = g_O.markerCount;
    if (n > 0) {
        auto* v = static_cast<VertexTexColour*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, 24, n * 6));
        for (int32_t i = 0; i < n; ++i) {
            const DebugOverlayMarker& m = g_O.markers[i];
            // The unsigned difference is cast to signed so that a time slightly before the frame
            // start stays a small negative number. With a scale of 16000 and a width of 1280, a
            // marker 4000 us into the frame starts at x = 320.
            const float x1 = W * static_cast<float>(static_cast<int64_t>(m.start - g_O.frameStart)) / g_O.barScale;
            const float x2 = W * static_cast<float>(static_cast<int64_t>(m.end - g_O.frameStart)) / g_O.barScale;
            const uint32_t c = SwapRedBlue(m.colour);
            const float xs[6] = {x1, x2, x1, x2, x2, x1}, ys[6] = {10, 10, 20, 10, 20, 20};
            for (int k = 0; k < 6; ++k) *v++ = {xs[k], ys[k], 0.5f, c, 0, 0};
        }
    }
    // Five ticks mark the quarters of the time scale. Integer division can leave the last one up
    // to 3 pixels short of the right edge: 1282 / 4 * 4 = 1280.
    const int32_t q = BackWidth() / 4;
    auto* t = static_cast<VertexTexColour*>(GR_Batch_AllocVerts(PR_LINELIST, nullptr, 24, 10));
    for (int k = 0; k < 5; ++k) {
        const auto x = static_cast<float>(k * q);
        *t++ = {x, 8, 0.4f, 0xFFFFFFFFu, 0, 0};
        *t++ = {x, 20, 0.4f, 0xFFFFFFFFu, 0, 0};
    }
}

void DrawVersionPanel() {
    const int32_t W = BackWidth();
    auto* v = static_cast<VertexTexColour*>(GR_Batch_AllocVerts(PR_TRIANGLESTRIP, nullptr, 24, 4));
    const float w = static_cast<float>(W);
    // Strip order is bottom left, top left, bottom right, top right; alpha 0xC0 leaves the scene
    // faintly visible behind the panel.
    v[0] = {0, 100, 0, 0xC0000000u, 0, 0};
    v[1] = {0, 0, 0, 0xC0000000u, 0, 0};
    v[2] = {w, 100, 0, 0xC0000000u, 0, 0};
    v[3] = {w, 0, 0, 0xC0000000u, 0, 0};
    // Sends the backdrop off before any panel text is queued.
    GraphicsFlush();
    DebugOverlay_DrawTextCentred(40, W, 0xFFFFFFFFu, "Vovo Games Runner v%d.%d(%d)[%s]%c", 99999, 99998, 99997,
                                 "r99996", ' ');
    if (g_GameHeader.offset != 0)
        DebugOverlay_DrawTextCentred(54, W, 0xFFFFFFFFu, "Game : %s v%d.%d", g_GameHeader.displayName.c_str(),
                                     g_GameOptions.versionMajor, g_GameOptions.versionMinor);
    // DebugOverlay_HandleInput tests a fixed rectangle around this label, so the two must move
    // together.
    DebugOverlay_DrawText(static_cast<float>(W - 80), 80, 0xFFFFFFFFu, "CLOSE");
    if (DebugOverlayFlags & OVERLAY_PANEL_BUTTONS) {
        // This label and the one below also have their click rectangles written out in
        // DebugOverlay_HandleInput.
        DebugOverlay_DrawText(10, 10, 0xFFFFFFFFu, "FPS : %s", DebugOverlayFlags & OVERLAY_TIMING_BARS ? "ON" : "OFF");
        DebugOverlay_DrawText(10, 30, 0xFFFFFFFFu, "AUDIO : %s",
                              DebugOverlayFlags & OVERLAY_AUDIO_TABLE ? "ON" : "OFF");
    }
}

// The audio engine's debug panels draw with the overlay's text and boxes and read its word.
void InstallAudioPanels() {
    g_AudioDebugDraw.textWidth = [](const char* text) {
        return static_cast<float>(DebugOverlay_TextWidth(text, INT_MAX));
    };
    g_AudioDebugDraw.lineHeight = [] { return static_cast<float>(DebugOverlay_LineHeight()); };
    // The hook takes the text colour before the outline colour, the reverse of
    // DebugOverlay_DrawTextOutlined. The text goes through "%s" so that a percent sign in it isn't
    // read as a format.
    g_AudioDebugDraw.textOutlined = [](float x, float y, const char* text, uint32_t colour, uint32_t outline) {
        DebugOverlay_DrawTextOutlined(x, y, outline, colour, "%s", text);
    };
    g_AudioDebugDraw.rect = DebugOverlay_DrawRect;
    // Passes the address, not a copy, so the audio code can see later changes to the flags.
    Audio_UseDebugWord(&DebugOverlayFlags);
}

}  // namespace

void DebugOverlay_Init() {
    InstallAudioPanels();
    g_O.barScale = OVERLAY_BAR_SCALE_US;
    g_O.depth = 0;
    // Called when a device is made: the font texture will be that device's,
    // made on the first text the overlay draws.
    g_O.fontDevice = nullptr;
    // Height of the '@' glyph plus 2 pixels of spacing.
    g_O.lineHeight = g_BuiltinFontGlyphs['@' - 32][3] + 2;
    g_O.frameStarted = false;
}

void DebugOverlay_Free() {
    // The texture is freed through the current device, so this is done only if that device made
    // it; otherwise the handle is just dropped.
    if (g_O.fontDevice && g_O.fontDevice == g_GpuDevice) g_GpuDevice->FreeTexture(g_O.font);
    g_O.font = GpuTexture();
    g_O.fontDevice = nullptr;
}

void DebugOverlay_StartFrame() {
    g_VertexBatch.drawCalls = 0;
    g_O.textureSets = 0;
    g_O.depth = 0;
    // Must be set before the push below: DebugOverlay_PushMarker starts a frame when none is
    // running, and the two would call each other without end.
    g_O.frameStarted = true;
    g_O.frameStart = Now();
    g_O.markerCount = 0;
    // Takes slot 0, which DebugOverlay_Draw reads as the length of the whole frame.
    DebugOverlay_PushMarker(OVERLAY_COLOUR_TOTAL, "Total");
}

void DebugOverlay_PushMarker(uint32_t colour, const char* name) {
    if (!g_O.frameStarted) DebugOverlay_StartFrame();
    // Beyond the pool or the open stack nothing is recorded (a frame with
    // unbalanced markers must not overrun either).
    if (g_O.markerCount >= OVERLAY_MAX_MARKERS || g_O.depth >= OVERLAY_MAX_OPEN) return;
    const int32_t i = g_O.markerCount++;
    g_O.markers[i] = {Now(), 0, colour, name};
    // A marker that is never popped keeps zero length instead of an end time of 0.
    g_O.markers[i].end = g_O.markers[i].start;
    g_O.open[g_O.depth++] = i;
}

// Closes the most recently opened marker, so pushes and pops must nest; with none open it does
// nothing.
void DebugOverlay_PopMarker() {
    if (g_O.depth <= 0) return;
    g_O.markers[g_O.open[--g_O.depth]].end = Now();
}

// Ends the frame: closes the total, updates the rates, handles input, then draws the panels that
// are switched on.
void DebugOverlay_Draw() {
    // Guarantees that slot 0 holds a total even if nothing was pushed since the last draw.
    if (!g_O.frameStarted) DebugOverlay_StartFrame();
    // With balanced markers the one still open here is the total.
    DebugOverlay_PopMarker();
    g_O.depth = 0;

    const DebugOverlayMarker& total = g_O.markers[0];
    // A frame measured as no time at all (a coarse or stopped clock) counts as 1 us.
    const int64_t frame = std::max<int64_t>(static_cast<int64_t>(total.end - total.start) + GR_D3D_PresentTime(), 1);
    // A frame of 16667 us gives 59.99, which the cast below cuts to 59.
    g_O.frameRate = 1000000.0f / static_cast<float>(frame);
    const auto rate = static_cast<int32_t>(g_O.frameRate);
    // The count is raised after this test, so the first 101 frames stay out of the figures and
    // start-up doesn't distort them.
    if (g_O.frames > 100) {
        g_O.minFps = std::min(g_O.minFps, rate);
        g_O.maxFps = std::max(g_O.maxFps, rate);
        // A running average in which the newest rate weighs half: from 30, steady frames at 60
        // give 45, 52, 56.
        g_O.avgFps = (g_O.avgFps + rate) / 2;
    }
    ++g_O.frames;
    ++g_O.frameNumber;

    // Runs before the flags are read, so a click takes effect in the frame being drawn.
    DebugOverlay_HandleInput();
    const uint32_t flags = DebugOverlayFlags;
    constexpr uint32_t kAudio = OVERLAY_AUDIO_TABLE | OVERLAY_SYNC_GROUP;
    if (flags & (OVERLAY_TIMING_BARS | OVERLAY_VERSION_PANEL | kAudio)) {
        DebugOverlay_BeginDraw();
        if (flags & OVERLAY_TIMING_BARS) {
            if (!g_Switches.debug) DrawBars();
            DebugOverlay_DrawTextOutlined(0, 0, 0xFF000000u, 0xFFFFFFFFu, "%dfps\t\t(%d)(%d)", rate, g_O.textureSets,
                                          static_cast<int32_t>(g_VertexBatch.drawCalls));
        }
        if (flags & OVERLAY_VERSION_PANEL) DrawVersionPanel();
        if (flags & kAudio) Audio_DrawDebugPanels();
        DebugOverlay_EndDraw();
    }
    // The next marker pushed will start a new frame by itself.
    g_O.frameStarted = false;
}

float DebugOverlay_FrameRate() { return g_O.frameRate; }
uint64_t DebugOverlay_FrameNumber() { return g_O.frameNumber; }
void DebugOverlay_CountTextureSet() { ++g_O.textureSets; }
int32_t DebugOverlay_LineHeight() { return g_O.lineHeight; }
int32_t DebugOverlay_GestureProgress() { return g_O.gestureProgress; }

// Until enough frames have been sampled, this prints the starting values.
void DebugOverlay_PrintFPSStats() {
    const char* rule = "---------------------------------------------------------------";
    LogConsole.Output("%s\n", rule);
    LogConsole.Output("minFPS, maxFPS, avgFPS\n");
    LogConsole.Output("%d, %d, %d\n", g_O.minFps, g_O.maxFps, g_O.avgFps);
    LogConsole.Output("%s\n", rule);
}

// Unscaled width in pixels. Characters without a glyph add nothing, and that includes tabs, which
// DebugOverlay_DrawTextScaled does advance over.
int32_t DebugOverlay_TextWidth(const char* text, int32_t maxChars) {
    int32_t w = 0;
    for (int32_t i = 0; text && text[i] && i < maxChars; ++i)
        if (const uint8_t* g = Glyph(static_cast<unsigned char>(text[i]))) w += g[2];
    return w;
}

// Returns the pixels advanced from the truncated start position, tabs and spaces included.
int32_t DebugOverlay_DrawTextScaled(float x, float y, float xscale, float yscale, uint32_t colour, const char* text,
                                    int32_t maxChars) {
    if (!text || maxChars <= 0) return 0;
    int32_t n = 0;
    while (n < maxChars && text[n]) ++n;
    if (n == 0) return 0;
    EnsureFont();
    const GpuTexture* font = g_O.fontDevice ? &g_O.font : nullptr;
    // Reserves for every character; what spaces, tabs and characters without a glyph leave over is
    // handed back at the end.
    auto* v = static_cast<VertexTexColour*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, font, 24, n * 6));
    const float x0 = static_cast<float>(static_cast<int32_t>(x));
    float cx = x0;
    const auto cy = static_cast<float>(static_cast<int32_t>(y));
    const uint32_t c = SwapRedBlue(colour);
    int32_t drawn = 0;
    for (int32_t i = 0; i < n; ++i) {
        const auto ch = static_cast<unsigned char>(text[i]);
        if (ch == '\t') {
            // Tab stops are multiples of 64 measured from the window edge, not from the start of
            // the text: 65 moves to 128, while 64 stays put.
            cx = static_cast<float>((static_cast<int32_t>(cx) + 63) / 64 * 64);
            continue;
        }
        const uint8_t* g = Glyph(ch);
        if (!g) continue;
        const float adv = g[2] * xscale;
        if (ch == ' ') {
            cx += adv;
            continue;
        }
        const float x2 = cx + adv, y2 = cy + g[3] * yscale;
        // Texture coordinates for a sheet of 256 x 128 texels; scaling affects the quad alone.
        const float u1 = g[0] / 256.0f, u2 = (g[0] + g[2]) / 256.0f, v1 = g[1] / 128.0f, v2 = (g[1] + g[3]) / 128.0f;
        // Without vertices the loop still runs, so the returned width stays right.
        if (v) {
            *v++ = {cx, cy, 0.7f, c, u1, v1};
            *v++ = {x2, cy, 0.7f, c, u2, v1};
            *v++ = {cx, y2, 0.7f, c, u1, v2};
            *v++ = {x2, cy, 0.7f, c, u2, v1};
            *v++ = {x2, y2, 0.7f, c, u2, v2};
            *v++ = {cx, y2, 0.7f, c, u1, v2};
        }
        ++drawn;
        cx = x2;
    }
    // For "a b", 3 characters were reserved and 2 drawn, so 6 vertices go back.
    if (v && drawn < n) GR_Batch_ReturnVerts((n - drawn) * 6);
    return static_cast<int32_t>(cx - x0);
}

namespace {
// Longer formatted text is cut to 2047 characters by vsnprintf.
constexpr size_t OVERLAY_TEXT_SIZE = 2048;
}

void DebugOverlay_DrawText(float x, float y, uint32_t colour, const char* format, ...) {
    char text[OVERLAY_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    DebugOverlay_DrawTextScaled(x, y, 1, 1, colour, text, INT_MAX);
}

int32_t DebugOverlay_DrawTextOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
    char text[OVERLAY_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (!text[0]) return 0;
    const float d[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    // Four copies shifted diagonally by a pixel form the outline; the text itself must come last
    // to lie on top.
    for (const auto& o : d) DebugOverlay_DrawTextScaled(x + o[0], y + o[1], 1, 1, outline, text, INT_MAX);
    return DebugOverlay_DrawTextScaled(x, y, 1, 1, colour, text, INT_MAX) + 2;
}

void DebugOverlay_DrawTextCentred(float y, int32_t areaWidth, uint32_t colour, const char* format, ...) {
    char text[OVERLAY_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    const int32_t w = DebugOverlay_TextWidth(text, INT_MAX);
    // The added 1 rounds an odd gap up: 50 pixels of text in 101 start at 26.
    DebugOverlay_DrawTextScaled(static_cast<float>((areaWidth + 1 - w) / 2), y, 1, 1, colour, text, INT_MAX);
}

// The colour reaches the vertices unchanged, in the device's order, whereas the text functions
// swap red and blue first.
void DebugOverlay_DrawRect(float x, float y, float width, float height, uint32_t colour) {
    auto* v = static_cast<VertexTexColour*>(GR_Batch_AllocVerts(PR_TRIANGLESTRIP, nullptr, 24, 4));
    if (!v) return;
    v[0] = {x, y + height, 0, colour, 0, 0};
    v[1] = {x, y, 0, colour, 0, 0};
    v[2] = {x + width, y + height, 0, colour, 0, 0};
    v[3] = {x + width, y, 0, colour, 0, 0};
}

// Switches to window pixels with the origin at the top left. There is one set of saved state, so
// each call needs its DebugOverlay_EndDraw before the next.
void DebugOverlay_BeginDraw() {
    // Geometry already batched must be drawn under the state it was queued with.
    GraphicsFlush();
    CRenderStateCache& rs = g_RenderStateCache;
    g_O.zEnable = rs.GetRenderState(RS_ZENABLE);
    g_O.cull = rs.GetRenderState(RS_CULLMODE);
    g_O.lighting = rs.GetRenderState(RS_LIGHTING);
    g_O.fog = rs.GetRenderState(RS_FOGENABLE);
    GR_D3D_GetMatrix(MATRIX_VIEW, g_O.view);
    GR_D3D_GetMatrix(MATRIX_PROJECTION, g_O.projection);
    int32_t w = 0, h = 0;
    GR_D3D_GetBackBufferSize(w, h);
    w = std::max(w, 1);
    h = std::max(h, 1);
    float m[16];
    Matrix_Identity(m);
    m[12] = -static_cast<float>(w / 2) - 1.0f / static_cast<float>(w);
    m[13] = -static_cast<float>(h / 2) + 1.0f / static_cast<float>(h);
    m[14] = 16000.0f;
    GR_D3D_SetMatrix(MATRIX_VIEW, m);
    // The negative height turns the y axis over so that y grows downwards; the depth of 16000 set
    // above lies midway in the 1 to 32000 range.
    Matrix_BuildOrtho(m, static_cast<float>(w), -static_cast<float>(h), 1.0f, 32000.0f);
    GR_D3D_SetMatrix(MATRIX_PROJECTION, m);
    rs.SetRenderState(RS_ZENABLE, 0);
    rs.SetRenderState(RS_CULLMODE, 1);
    rs.SetRenderState(RS_LIGHTING, 0);
    rs.SetRenderState(RS_FOGENABLE, 0);
    rs.SetRenderState(RS_ALPHABLEND, 1);
    Matrix_Identity(m);
    GR_D3D_SetMatrix(MATRIX_WORLD, m);
}

void DebugOverlay_EndDraw() {
    // The overlay's own batch has to go out before the saved state returns.
    GraphicsFlush();
    CRenderStateCache& rs = g_RenderStateCache;
    rs.SetRenderState(RS_CULLMODE, g_O.cull);
    rs.SetRenderState(RS_ZENABLE, g_O.zEnable);
    rs.SetRenderState(RS_LIGHTING, g_O.lighting);
    rs.SetRenderState(RS_FOGENABLE, g_O.fog);
    GR_D3D_SetMatrix(MATRIX_PROJECTION, g_O.projection);
    GR_D3D_SetMatrix(MATRIX_VIEW, g_O.view);
}

void DebugOverlay_HandleInput() {
    if (!IO_MouseButtonReleased(1, 0)) return;
    int32_t W = 0, H = 0;
    GR_D3D_GetBackBufferSize(W, H);
    int32_t areaW = W, areaH = H;
    if (Run_Room) {
        areaW = Run_Room->m_width;
        areaH = Run_Room->m_height;
        if (Run_Room->m_enableViews && Run_Room->m_pViews[0] && Run_Room->m_pViews[0]->visible) {
            areaW = Run_Room->m_pViews[0]->wport;
            areaH = Run_Room->m_pViews[0]->hport;
        }
    }
    // Scales from window to room or view port size, multiplying first to keep precision: 960 in a
    // 1280 window over a 640 area gives 480.
    const int32_t x = W > 0 ? g_IOStep.mouseX * areaW / W : g_IOStep.mouseX;
    const int32_t y = H > 0 ? g_IOStep.mouseY * areaH / H : g_IOStep.mouseY;
    uint32_t& f = DebugOverlayFlags;
    // While the panel is hidden a release can only advance its gesture; the one that opens it
    // doesn't also press something on it.
    if (!(f & OVERLAY_VERSION_PANEL)) {
        if (Step(GESTURE_PANEL, x, y)) f |= OVERLAY_VERSION_PANEL;
        return;
    }
    if (x > W - 80 && x < W - 16 && y >= 81 && y <= 95) {
        // The buttons are hidden too, so their gesture is needed again after reopening; the bars
        // and audio table keep their setting.
        f &= ~(OVERLAY_VERSION_PANEL | OVERLAY_PANEL_BUTTONS);
        return;
    }
    if (f & OVERLAY_PANEL_BUTTONS) {
        if (x >= 11 && x <= 73 && y >= 11 && y <= 25) f ^= OVERLAY_TIMING_BARS;
        else if (x > 10 && x < 10 + 64 && y > 30 && y < 30 + 16) f ^= OVERLAY_AUDIO_TABLE;
    } else if (Step(GESTURE_BUTTONS, x, y)) {
        f |= OVERLAY_PANEL_BUTTONS;
    }
}

DebugOverlayStats DebugOverlay_GetStats() {
    return {g_O.minFps, g_O.maxFps, g_O.avgFps, g_O.frames, g_O.markerCount, g_O.depth};
}

// Points into the live array, which the next frame overwrites; the marker count from
// DebugOverlay_GetStats tells how many entries are current.
const DebugOverlayMarker* DebugOverlay_Markers() { return g_O.markers; }

void DebugOverlay_ResetForTest() {
    g_O.markerCount = g_O.depth = 0;
    g_O.frameStarted = false;
    g_O.frames = 0;
    g_O.frameRate = 0;
    g_O.minFps = INT_MAX;
    g_O.maxFps = INT_MIN;
    g_O.avgFps = 30;
    g_O.gestureProgress = 0;
    // Makes the next text drawn create the font texture again.
    g_O.fontDevice = nullptr;
}
