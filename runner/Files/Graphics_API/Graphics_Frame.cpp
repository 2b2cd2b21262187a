// The graphics device layer: start-up, frame, clear, reset, read-back, shut-down.
#include "Files/Graphics_API/Graphics_Frame.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Graphics_API/Graphics_Pixels.h"
#include "Files/Graphics_API/Graphics_Profile.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "Files/Graphics_API/Graphics_Shader.h"
#include "Files/Graphics_API/Graphics_Target.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Graphics_API/Graphics_VertexFormat.h"
#include "Files/Graphics_API/Graphics_Window.h"
#include "Files/Graphics_API/Linux/GpuDevice_OpenGLM.h"
#include "Files/Platform/Image_Limits.h"
#include "Files/Platform/TBitmap.h"
#include "Platform/MemoryManager.h"
#include "Platform/Process.h"
#include "Platform/Switches.h"
#include "Platform/Timing.h"

// Keeps the one graphics device, g_GpuDevice, and the state around it, g_D, from creation to
// release. GR_D3D_Init settles the size, creates the device and sets its default states. After
// that each frame runs from Start_Frame to End_Frame, and sceneDepth tells whether a scene is
// open. New window sizes, vsync and multisample settings are only recorded when asked for, and
// reach the device in GR_D3D_Reset. Drawing is batched, so the code flushes the batch before it
// changes anything the waiting vertices depend on. Without a device the frame functions do nothing
// and report false.
GpuDevice* g_GpuDevice = nullptr;

namespace {

void DefaultExit(int code) {
    std::fflush(stdout);
    std::exit(code);
}

struct DeviceLayer {
    GpuDeviceFactory factory = GpuDevice_CreateGL;
    void (*exitHandler)(int) = DefaultExit;
    SDL_Window* window = nullptr;
    std::vector<DisplayAdapter> adapters;
    // Only 0 or 1: a begin inside an open scene and an end without one are both ignored.
    int sceneDepth = 0;
    // The size the viewport and view area follow. GR_D3D_SetScreenSize limits it to the display,
    // so it can be smaller than the back buffer below.
    int32_t screenWidth = 0, screenHeight = 0;
    int32_t backBufferWidth = 0, backBufferHeight = 0;
    int multisample = 0;
    int multisampleMask = 0;
    bool vsync = false;
    int renderTargets = 1;
    bool manualClear = false;
    int64_t presentTime = 0;
    long presented = 0;
    GpuTexture white;
    bool whiteMade = false;
    uint32_t initFlags = 0;
};

DeviceLayer g_D;

const char DEVICE_FAILURE[] =
    "Failed to create Direct3D Device. Please check that your drivers are up-to-date. Alternatively try switching "
    "your computer to a lower resolution to reduce graphics memory requirements.";

// 0xAABBGGRR to 0xAARRGGBB and back: red and blue change places.
uint32_t SwapRedBlue(uint32_t c) { return (c & 0xFF00FF00u) | ((c & 0xFF) << 16) | ((c >> 16) & 0xFF); }

// The clear as a quad over the whole target, for drivers whose clears fail.
void ManualClear(uint32_t argb, float depth, uint32_t flags) {
    // The quad needs its own matrices and render states, so the current ones are kept here and put
    // back at the end. The caller's drawing goes on as if a device clear had run.
    float view[16], proj[16], world[16], identity[16];
    GR_D3D_GetMatrix(MATRIX_VIEW, view);
    GR_D3D_GetMatrix(MATRIX_PROJECTION, proj);
    GR_D3D_GetMatrix(MATRIX_WORLD, world);
    g_RenderStateCache.Save();
    CRenderStateCache& c = g_RenderStateCache;
    c.SetRenderState(RS_ZENABLE, 1);
    c.SetRenderState(RS_ZFUNC, 8);
    c.SetRenderState(RS_ALPHABLEND, 0);
    c.SetRenderState(RS_ALPHATEST, 0);
    c.SetRenderState(RS_LIGHTING, 0);
    c.SetRenderState(RS_CULLMODE, 0);
    // The flags become write masks, as the quad is drawn whichever parts are asked for. With flags
    // 2, for example, colour writes are 0 and depth writes 1, so only the depth changes.
    c.SetRenderState(RS_COLOURWRITE, (flags & 1) ? 15 : 0);
    c.SetRenderState(RS_ZWRITE, (flags & 2) ? 1 : 0);
    Matrix_Identity(identity);
    // Must be off before the identity projection is set, so that corners at -1 and 1 fall exactly
    // on the target's edges. It stays off until the saved projection is back, which would
    // otherwise be shifted twice.
    GR_D3D_SetHalfPixelShift(false);
    GR_D3D_SetMatrix(MATRIX_WORLD, identity);
    GR_D3D_SetMatrix(MATRIX_VIEW, identity);
    GR_D3D_SetMatrix(MATRIX_PROJECTION, identity);
    // 16 bytes a vertex: three floats of position and the packed colour. The corner order below
    // makes a strip of two triangles that share the diagonal from (-1, 1) to (1, -1).
    auto* v = static_cast<VertexColour*>(GR_Batch_AllocVerts(PR_TRIANGLESTRIP, nullptr, 16, 4));
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (int i = 0; i < 4; ++i) v[i] = VertexColour{corners[i][0], corners[i][1], depth, argb};
    // The quad has to be drawn before the states are restored; left in the batch, it would be
    // drawn with the caller's states and matrices.
    GraphicsFlush();
    c.Restore();
    GR_D3D_SetMatrix(MATRIX_WORLD, world);
    GR_D3D_SetMatrix(MATRIX_VIEW, view);
    // The stored projection is already shifted: put it back as it was.
    GR_D3D_SetMatrix(MATRIX_PROJECTION, proj);
    GR_D3D_SetHalfPixelShift(true);
    GR_D3D_InvalidateCullRect();
}

}  // namespace

// The factory is read only in GR_D3D_CreateDevice, so it has to be installed before GR_D3D_Init; a
// device that already exists stays in use.
void GR_D3D_SetDeviceFactory(GpuDeviceFactory factory) { g_D.factory = factory ? factory : GpuDevice_CreateGL; }
void GR_D3D_SetExitHandler(void (*handler)(int)) { g_D.exitHandler = handler ? handler : DefaultExit; }

void GR_D3D_EnumerateAdapters() { Display_ListAdapters(g_D.adapters); }

// The reference is to the live list, whose contents change with the next enumeration.
const std::vector<DisplayAdapter>& GR_D3D_GetAdapters() { return g_D.adapters; }

// Looks for "intel" anywhere in the renderer name, ignoring case. It only ever turns the
// work-arounds on, so a setting that came from the command switches survives a renderer that does
// not match.
void GR_D3D_CheckIntelAdapter() {
    if (g_Switches.vanillaGFX || !g_GpuDevice) return;
    std::string renderer = g_GpuDevice->Caps().renderer;
    // tolower is undefined for negative values, which a plain char above 127 can be, hence the
    // cast to unsigned char first.
    for (char& ch : renderer) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (renderer.find("intel") != std::string::npos) {
        g_D.manualClear = true;
        g_OneBatchPerBuffer = true;
        LogConsole.Output("Switching to manual clears\n");
    }
}

// Stores the options, then asks the factory for a device up to twice, the second time with the
// fallback flag. The capabilities are read only once a device exists. If both attempts fail, the
// error is shown and the exit handler called; false is returned only when an installed handler
// comes back, since the default one ends the process.
bool GR_D3D_CreateDevice(SDL_Window* window, int32_t width, int32_t height, uint32_t flags) {
    g_D.window = window;
    g_D.initFlags = flags;
    g_D.vsync = (flags & GIF_VSYNC) != 0;
    g_RenderSettings.startupInterpolation = (flags & GIF_INTERPOLATE) != 0;
    for (bool& f : g_RenderSettings.interpolation) f = g_RenderSettings.startupInterpolation;
    const bool software = (flags & GIF_SOFTWARE_VERTICES) || g_Switches.softwareVertexProcessing;
    g_WindowState.keepAspect = (flags & GIF_KEEP_ASPECT) != 0;
    // Both work-arounds start again from the switch, so that what the adapter test found for an
    // earlier device does not carry over.
    g_D.manualClear = g_Switches.intelManualClear;
    g_OneBatchPerBuffer = g_Switches.intelManualClear;
    LogConsole.Output("Create D3D9 interface\n");
    LogConsole.Output("Enumerate Adapters\n");
    GR_D3D_EnumerateAdapters();
    if (flags & GIF_FULLSCREEN) {
        // No display reported: the window's own size stands.
        if (!g_D.adapters.empty()) {
            // Full screen ignores the requested size and takes the first display's desktop size,
            // which then becomes the back buffer size.
            width = g_D.adapters[0].desktopWidth;
            height = g_D.adapters[0].desktopHeight;
        }
        Window_SystemSetFullscreen(window, true);
    }
    LogConsole.Output("Selected Resolution: %dx%d\n", width, height);
    LogConsole.Output("Prepare to create device\n");
    g_D.multisample = 0;
    g_WindowState.fullScreen = (flags & GIF_FULLSCREEN) != 0;
    LogConsole.Output("Creating D3D device - ARGB=32bit, D24S8, SwapEffect=Copy, %s\n",
                      software ? "Software vertex processing" : "Hardware vertex processing");
    GpuDevice* device = g_D.factory(window, width, height, g_D.vsync, false);
    if (!device) {
        LogConsole.Output("Creating D3D device - ARGB=32bit, D16, SwapEffect=Discard, Software Vertex Processing\n");
        device = g_D.factory(window, width, height, g_D.vsync, true);
    }
    if (!device) {
        GR_D3D_ShowError(DEVICE_FAILURE);
        g_D.exitHandler(-1);
        return false;
    }
    // Has to be set before GR_D3D_CheckIntelAdapter below, which returns at once while there is no
    // device.
    g_GpuDevice = device;
    LogConsole.Output("Creating screen render target\n");
    g_D.backBufferWidth = width;
    g_D.backBufferHeight = height;
    LogConsole.Output("Get Device Caps\n");
    const GpuCaps& caps = device->Caps();
    // Each supported level is its own bit, so the levels simply add up: a maxSamples of 8 gives 2
    // + 4 + 8 = 14.
    g_D.multisampleMask = 0;
    for (int level : {2, 4, 8, 16})
        if (level <= caps.maxSamples) g_D.multisampleMask |= level;
    g_D.renderTargets = std::min(caps.maxRenderTargets, 4);
    GR_D3D_CheckIntelAdapter();
    // -1 means that no size change is waiting; a request made before the device existed is
    // dropped.
    g_WindowState.pendingWidth = g_WindowState.pendingHeight = -1;
    LogConsole.Output("Graphics initialisation end...\n");
    return true;
}

// Brings the layer up in a fixed order: size, colour depth check, empty vertex pool, device, then
// default states and views. A wrong colour depth returns before any device is made. When device
// creation fails and the exit handler returns, the remaining steps still run and the failure is
// reported at the end, which is why the device is tested again further down.
bool GR_D3D_Init(SDL_Window* window, int32_t width, int32_t height, uint32_t flags) {
    int32_t cw = g_WindowState.clientWidth, ch = g_WindowState.clientHeight;
    Window_SystemGetSize(window, cw, ch);
    // The size comes from the data file's header: a zero or negative one (or a
    // client area of none) still gives a back buffer of at least one pixel.
    g_D.screenWidth = std::max(1, std::min(width, cw));
    g_D.screenHeight = std::max(1, std::min(height, ch));
    const int bits = Display_GetColordepth();
    if (bits != 16 && bits != 32) {
        Main_MessageBox("This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please change this in "
                        "your display properties and run again.");
        return false;
    }
    // Vertices batched while no device existed sit in buffers no device holds: the new device
    // starts with an empty pool, so that its draws never come from them.
    GR_Batch_FreePool();
    const bool ok = GR_D3D_CreateDevice(window, g_D.screenWidth, g_D.screenHeight, flags);
    GR_D3D_ResetMatrices();
    Texture_ClearTable();
    GR_D3D_ResetRenderStates();
    GR_D3D_SetDefaultStates();
    GR_D3D_Clear(0, 1.0f, 0, 7);
    if (g_GpuDevice) {
        GraphicsFlush();
        // Uses the back buffer size rather than the screen size, because full screen may have
        // replaced the size passed to GR_D3D_CreateDevice.
        GR_D3D_SetViewPort(0, 0, g_D.backBufferWidth, g_D.backBufferHeight);
    }
    GR_D3D_SetViewArea(0, 0, static_cast<float>(g_D.backBufferWidth), static_cast<float>(g_D.backBufferHeight), 0);
    g_D.sceneDepth = 0;
    DebugOverlay_Init();
    // Made once per device: the flag keeps a repeated start from making a second texture, and
    // GR_D3D_Shutdown clears it.
    if (!g_D.whiteMade && g_GpuDevice) {
        const uint32_t pixel = 0xFFFFFFFF;
        g_D.whiteMade = g_GpuDevice->CreateTexture(g_D.white, 1, 1, &pixel);
    }
    return ok;
}

void GR_D3D_PostInit() {}

bool Start_Frame() {
    if (!g_GpuDevice) return false;
    ProfileScope mark(PROFILE_SECTION, PROFILE_START_FRAME);
    GR_D3D_BeginScene();
    return true;
}

// With `present` false the scene is closed but nothing is shown, as GR_D3D_PrepareForDialog needs
// before it resets the device. The time kept covers the present alone, without the flushes in
// GR_D3D_EndScene; on the first present it includes showing the window.
bool End_Frame(bool present) {
    if (!g_GpuDevice) return false;
    ProfileScope mark(PROFILE_SECTION, PROFILE_END_FRAME);
    GR_D3D_EndScene();
    const int64_t before = Timing_Microseconds();
    if (present) GR_D3D_Present();
    g_D.presentTime = Timing_Microseconds() - before;
    return true;
}

void GR_D3D_BeginScene() {
    if (!g_GpuDevice || g_D.sceneDepth != 0) return;
    g_GpuDevice->BeginScene();
    // The client size is read again at each scene start, so the frame works with the window as it
    // is now, even after the user has resized it.
    Window_SystemGetSize(g_D.window, g_WindowState.clientWidth, g_WindowState.clientHeight);
    DebugOverlay_StartFrame();
    g_D.sceneDepth = 1;
}

void GR_D3D_EndScene() {
    if (!g_GpuDevice || g_D.sceneDepth != 1) return;
    // The game's last batched vertices go out before the overlay is drawn, so that the overlay
    // lies on top. The second flush sends whatever the overlay itself batched, and only then may
    // the batch end its frame.
    GraphicsFlush();
    DebugOverlay_Draw();
    g_D.sceneDepth = 0;
    GraphicsFlush();
    GR_Batch_EndFrame();
    g_GpuDevice->EndScene();
}

// The window stays hidden until there is a first frame to show. Only successful presents are
// counted.
bool GR_D3D_Present() {
    if (!g_GpuDevice) return false;
    GR_D3D_ShowWindowIfHidden();
    const bool ok = g_GpuDevice->Present();
    if (ok) ++g_D.presented;
    return ok;
}

bool GR_D3D_InScene() { return g_D.sceneDepth == 1; }

// Works only inside an open scene; otherwise the call has no effect. Flag bits above the lowest
// three are dropped.
void GR_D3D_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags) {
    flags &= 7;
    if (!g_GpuDevice || flags == 0 || g_D.sceneDepth != 1) return;
    // Vertices batched before the clear must be drawn before it, or they would appear on top of
    // the cleared target.
    GraphicsFlush();
    // Game colours have red in the low byte and the device wants blue there: opaque red 0xFF0000FF
    // becomes 0xFFFF0000.
    const uint32_t argb = SwapRedBlue(colour);
    if (g_D.manualClear) {
        ManualClear(argb, depth, flags);
        return;
    }
    g_GpuDevice->Clear(flags, argb, depth, stencil);
}

// Chooses the new size, resets the device, then brings window, client, back buffer and screen
// sizes into line. In a window a pending size wins over the current window size; in full screen
// the desktop size is used and a pending size is only remembered. If the device refuses twice,
// false is returned and the pending size is kept, so a later call can try it again.
bool GR_D3D_Reset() {
    WindowState& w = g_WindowState;
    // A size saved earlier becomes the pending one on return to a window, unless a newer request
    // is already waiting. It is used up either way, and this happens even without a device.
    if (!w.fullScreen && w.savedWidth > 0) {
        if (w.pendingWidth < 0) {
            w.pendingWidth = w.savedWidth;
            w.pendingHeight = w.savedHeight;
        }
        w.savedWidth = w.savedHeight = -1;
    }
    if (!g_GpuDevice) return false;
    // Surfaces do not live through a reset: game code makes them again.
    Surface_ReleaseAll();
    // The target stack may still name surfaces that have just been released, so it is emptied
    // before the device is reset.
    GR_Target_PopAll();
    Display_Query();
    // An unsupported level falls to none, not to the next lower one: 8 on a device that allows 4
    // becomes 0.
    if (g_D.multisample > g_GpuDevice->Caps().maxSamples) g_D.multisample = 0;
    const bool pending = w.pendingWidth > 0 && w.pendingHeight > 0;
    int32_t width = pending ? w.pendingWidth : g_D.backBufferWidth;
    int32_t height = pending ? w.pendingHeight : g_D.backBufferHeight;
    if (!w.fullScreen) {
        Window_SystemSetFullscreen(w.window, false);
        if (!pending) {
            width = w.windowWidth;
            height = w.windowHeight;
            w.clientWidth = width;
            w.clientHeight = height;
        }
    } else {
        Window_SystemSetFullscreen(w.window, true);
        width = g_D.adapters.empty() ? Display_GetWidth() : g_D.adapters[0].desktopWidth;
        height = g_D.adapters.empty() ? Display_GetHeight() : g_D.adapters[0].desktopHeight;
        g_D.backBufferWidth = width;
        g_D.backBufferHeight = height;
    }
    if (!g_GpuDevice->Reset(width, height, g_D.vsync, g_D.multisample)) {
        LogConsole.Output("Reset() Failed: %X\n", 0x8876086Cu);
        // Cleared for good, not just for the second try, so later resets do not ask for the
        // refused level again.
        g_D.multisample = 0;
        LogConsole.Output("Change SWAP+Multisample type effect, try Reset() again\n");
        if (!g_GpuDevice->Reset(width, height, g_D.vsync, 0)) return false;
    }
    if (pending) {
        if (!w.fullScreen) {
            g_D.backBufferWidth = w.pendingWidth;
            g_D.backBufferHeight = w.pendingHeight;
        }
        GR_D3D_SetScreenSize(g_D.backBufferWidth, g_D.backBufferHeight);
    }
    if (!w.fullScreen) {
        if (pending) {
            w.windowWidth = w.pendingWidth;
            w.windowHeight = w.pendingHeight;
        }
        // In a window the client area, the back buffer and the window size always end up equal
        // here, whether or not a change was pending.
        w.clientWidth = g_D.backBufferWidth = w.windowWidth;
        w.clientHeight = g_D.backBufferHeight = w.windowHeight;
        Window_SystemSetSize(w.window, w.windowWidth, w.windowHeight);
        if (!w.keepPosition) Window_Center();
        GR_D3D_SetScreenSize(w.windowWidth, w.windowHeight);
    } else if (pending) {
        // Kept for the way back: the next reset into a window without a pending size starts from
        // these values.
        w.windowWidth = w.pendingWidth;
        w.windowHeight = w.pendingHeight;
    }
    // Holds for one reset only; the next one centres the window again unless the flag is set anew.
    w.keepPosition = false;
    GR_D3D_Clear(0, 1.0f, 0, 7);
    w.pendingWidth = w.pendingHeight = -1;
    GR_D3D_SetDefaultStates();
    return true;
}

bool GR_D3D_ResetDevice() {
    if (!GR_D3D_Reset()) return false;
    GR_D3D_Clear(0, 1.0f, 0, 7);
    GR_D3D_SetDefaultStates();
    return true;
}

// A dialog needs the game out of full screen. An open scene is closed without presenting before
// the reset and opened again after it, so a caller in the middle of a frame can go on drawing.
// `open` is read first because End_Frame clears the scene state.
void GR_D3D_PrepareForDialog() {
    GR_D3D_ShowWindowIfHidden();
    if (!g_WindowState.fullScreen) return;
    g_WindowState.fullScreen = false;
    const bool open = g_D.sceneDepth == 1;
    if (open) End_Frame(false);
    GR_D3D_Reset();
    if (open) Start_Frame();
}

// Resizes the window and the view at once but leaves the pending size in place, so the next
// GR_D3D_Reset still gives the back buffer the same size.
void GR_D3D_ApplyWindowSize() {
    const WindowState& w = g_WindowState;
    if (w.fullScreen || w.pendingWidth <= 0 || w.pendingHeight <= 0) return;
    Window_SystemSetSize(w.window, w.pendingWidth, w.pendingHeight);
    GR_D3D_SetScreenSize(w.pendingWidth, w.pendingHeight);
}

void GR_D3D_UpdateWindowSize() { GR_D3D_ApplyWindowSize(); }

// Limits the size to the display first, so 2560x1440 on a 1920x1080 display is stored as
// 1920x1080. An unchanged size returns early and leaves the viewport and view area alone, even if
// others have altered them.
void GR_D3D_SetScreenSize(int32_t width, int32_t height) {
    width = std::min(width, Display_GetWidth());
    height = std::min(height, Display_GetHeight());
    if (width == g_D.screenWidth && height == g_D.screenHeight) return;
    g_D.screenWidth = width;
    g_D.screenHeight = height;
    if (g_GpuDevice) {
        // The waiting vertices were meant for the old viewport, so they are drawn before it
        // changes.
        GraphicsFlush();
        GR_D3D_SetViewPort(0, 0, width, height);
    }
    GR_D3D_SetViewArea(0, 0, static_cast<float>(width), static_cast<float>(height), 0);
}

void GR_D3D_GetScreenSize(int32_t& width, int32_t& height) {
    width = g_D.screenWidth;
    height = g_D.screenHeight;
}

void GR_D3D_GetBackBufferSize(int32_t& width, int32_t& height) {
    width = g_D.backBufferWidth;
    height = g_D.backBufferHeight;
}

// Anything but 2, 4, 8 or 16 means none. The level is only noted here; GR_D3D_Reset checks it
// against the device and applies it.
void GR_D3D_SetMultisample(int level) {
    g_D.multisample = (level == 2 || level == 4 || level == 8 || level == 16) ? level : 0;
}

int GR_D3D_GetMultisampleMask() { return g_D.multisampleMask; }
// Takes effect with the next reset or device creation, the two places that pass the setting on.
void GR_D3D_SetVsync(bool on) { g_D.vsync = on; }

// Only the low 16 bits hold the version, major above minor, so 0x200 is shader model 2.0. Both
// shader kinds must reach it.
bool GR_D3D_ShadersSupported() {
    if (!g_GpuDevice) return false;
    const GpuCaps& c = g_GpuDevice->Caps();
    return (c.vertexShaderVersion & 0xFFFF) >= 0x200 && (c.pixelShaderVersion & 0xFFFF) >= 0x200;
}

uint32_t GR_D3D_GetScreenPixel(int32_t x, int32_t y) {
    // A 1x1 read of the current target (a surface when one is set).
    int32_t w = 1, h = 1;
    uint32_t* block = GR_Screen_ReadPixels(g_D.backBufferWidth, g_D.backBufferHeight, x, y, &w, &h);
    if (!block) return 0;
    const uint32_t pixel = block[0];
    // The block belongs to the caller once it is returned, so the pixel is copied out before it is
    // freed.
    MemoryManager_Free(block);
    return SwapRedBlue(pixel);
}

// Cuts the rectangle to the view area, reads it and copies it row by row into a new bitmap, which
// the caller owns. All size checks come before the bitmap is created, so a null return leaves
// nothing to free.
TBitmap* GR_D3D_ScreenToBitmap(int32_t x, int32_t y, int32_t width, int32_t height) {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    GR_D3D_GetViewAreaBounds(left, top, right, bottom);
    // 64-bit sums keep extreme bounds or a huge requested width from overflowing before they are
    // compared.
    const int64_t areaW = int64_t(right) - left, areaH = int64_t(bottom) - top;
    x = std::max(x, 0);
    y = std::max(y, 0);
    int64_t w = width, h = height;
    // In an area 640 wide, x 600 with width 100 is cut to 40. With x at or beyond 640 the result
    // is zero or less and is refused below.
    if (x + w > areaW) w = areaW - x;
    if (y + h > areaH) h = areaH - y;
    if (w <= 0 || h <= 0 || areaW > INT32_MAX || areaH > INT32_MAX || !Image_SizeAllowed(w, h)) return nullptr;
    TBitmap* bitmap = TBitmap_Create();
    bitmap->SetFormat(BITMAP_FORMAT_32);
    bitmap->SetWidth(int32_t(w));
    bitmap->SetHeight(int32_t(h));
    int32_t readW = int32_t(w), readH = int32_t(h);
    // The read may change readW and readH. The copy therefore steps through the source by readW
    // and takes the smaller of the two sizes, so it stays inside both blocks.
    uint32_t* pixels = GR_Screen_ReadPixels(int32_t(areaW), int32_t(areaH), x, y, &readW, &readH);
    if (pixels) {
        int32_t pitch = 0;
        uint8_t* rows = nullptr;
        if (bitmap->Lock(0, &rows, &pitch) && rows)
            for (int32_t row = 0; row < readH && row < h; ++row)
                std::memcpy(rows + size_t(row) * size_t(pitch), pixels + size_t(row) * size_t(readW),
                            size_t(std::min<int64_t>(readW, w)) * 4);
        bitmap->Unlock(nullptr);
        MemoryManager_Free(pixels);
    }
    return bitmap;
}

// Returns true only for the call that actually showed the window. Messages are processed after
// each show request, ten rounds unless the game's options ask for one.
bool GR_D3D_ShowWindowIfHidden() {
    WindowState& w = g_WindowState;
    if (w.shown) return false;
    const int pumps = (g_D.initFlags & GIF_SINGLE_PUMP) ? 1 : 10;
    for (int i = 0; i < pumps; ++i) {
        Window_SystemShow(w.window);
        Main_ProcessMessages();
    }
    w.shown = true;
    return true;
}

void GR_D3D_ShowError(const char* text) { Main_MessageBox(text); }

// Everything made on the device must be released before this, which is why GR_D3D_Shutdown calls
// it last. Clearing the pointer makes the null tests in the other functions take hold.
void GR_D3D_Release() {
    delete g_GpuDevice;
    g_GpuDevice = nullptr;
    g_D.window = nullptr;
    g_WindowState.savedWidth = g_WindowState.savedHeight = -1;
}

namespace {
void (*g_BufferReleaseHooks[4])() = {};
}  // namespace

// Slots fill from the front and are never emptied, so a hook installed earlier is always met
// before the first free slot. There is room for four different hooks; when all are taken, nothing
// is added.
void GR_D3D_AddBufferReleaseHook(void (*hook)()) {
    for (auto& h : g_BufferReleaseHooks) {
        if (h == hook) return;
        if (!h) {
            h = hook;
            return;
        }
    }
}

// Releases whatever lives on the device while the device still exists, then the device itself.
// Surfaces go before the target stack, and the release hooks run before the vertex pool is freed.
// The hooks stay installed, so they run again at the next shutdown.
void GR_D3D_Shutdown() {
    Surface_ReleaseAll();
    GR_Target_PopAll();
    GR_Target_Clear();
    if (g_D.whiteMade && g_GpuDevice) g_GpuDevice->FreeTexture(g_D.white);
    g_D.whiteMade = false;
    // The old handle means nothing to a later device; with the flag cleared as well, the next
    // GR_D3D_Init makes a new texture.
    g_D.white = GpuTexture();
    DebugOverlay_Free();
    Texture_FreeAll();
    GR_Texture_ReleaseDeviceTextures();
    for (auto& h : g_BufferReleaseHooks)
        if (h) h();
    VertexFormat_ReleaseDeclarations();
    Shader_ReleaseDevice();
    GR_Batch_FreePool();
    GR_D3D_Release();
    g_D.sceneDepth = 0;
}

void GR_D3D_DumpFrameStats() { DebugOverlay_PrintFPSStats(); }

bool GR_D3D_ManualClear() { return g_D.manualClear; }
void GR_D3D_SetManualClear(bool on) { g_D.manualClear = on; }
// Null until GR_D3D_Init has made the texture, and again after GR_D3D_Shutdown, so callers must
// test it.
const GpuTexture* GR_D3D_WhiteTexture() { return g_D.whiteMade ? &g_D.white : nullptr; }
int64_t GR_D3D_PresentTime() { return g_D.presentTime; }
long Graphics_PresentedFrames() { return g_D.presented; }
