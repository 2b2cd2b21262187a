// The game's window on SDL2, its built-ins' back ends and the mouse mapping.
#include "Files/Graphics_API/Graphics_Window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Linux/Window_Icon.h"
#include "Files/Option/Option_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_State.h"
#include "Files/Runner/Runner_Load.h"

WindowState g_WindowState;
DisplayInfo g_DisplayInfo;

namespace {

// The system cursors of the cursor table, in table order (SDL has no up-arrow and
// no help cursor: the arrow stands in for both).
constexpr SDL_SystemCursor CURSOR_TABLE[15] = {
    SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_IBEAM,
    SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENS, SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_SIZEWE,
    SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_WAIT, SDL_SYSTEM_CURSOR_HAND, SDL_SYSTEM_CURSOR_NO,
    SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_SIZEALL,
};
SDL_Cursor* g_Cursors[15] = {};

// Cursor table entry of the constants 0 down to -22.
constexpr int8_t CURSOR_ENTRY[23] = {0, 1, 0, 2, 3, 1, 4, 5, 6, 7, 8, 9, 10, 11, 11, 11, 11, 11, 11, 12, 13, 10, 14};

struct ApplicationSurface {
    bool inUse = false;
    int32_t width = 0, height = 0;
    float sx = 1.0f, sy = 1.0f;
};
ApplicationSurface g_AppSurface;
ViewPortMapping g_ViewPorts[WINDOW_VIEW_PORTS];
int g_ActiveViewPorts = 0;

bool Borderless() { return (g_GameHeader.infoFlags & WINDOW_FLAG_BORDERLESS) != 0; }
// A Windows-like frame: two 4-pixel borders and a 23-pixel caption.
constexpr int32_t FRAME = 4, CAPTION = 23;

void ShowCurrentCursor() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    const int entry = g_WindowState.cursorEntry;
    if (entry < 0 || entry == 1) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    if (g_Cursors[entry]) SDL_SetCursor(g_Cursors[entry]);
    SDL_ShowCursor(SDL_ENABLE);
}

bool VideoUp() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    // No display answered: run on the offscreen driver (a real GL context on
    // Mesa's software renderer), unless a driver was asked for by name.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && *driver) return false;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

int32_t Truncate(double v) {
    if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;  // NaN and out-of-range values
    return static_cast<int32_t>(v);
}
int32_t Round(double v) { return Truncate(std::nearbyint(v)); }

}  // namespace

void Display_Query() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return;
    g_DisplayInfo.width = mode.w;
    g_DisplayInfo.height = mode.h;
    // The depth of a 24-bit X screen is stored in 32-bit pixels: bytes per pixel
    // times 8 is what a window's back buffer gets.
    const int bytes = SDL_BYTESPERPIXEL(mode.format);
    g_DisplayInfo.bitsPerPixel = bytes ? 8 * bytes : 32;
    g_DisplayInfo.refresh = mode.refresh_rate ? mode.refresh_rate : 60;
}

int32_t Display_GetWidth() { return g_DisplayInfo.width; }
int32_t Display_GetHeight() { return g_DisplayInfo.height; }
int32_t Display_GetColordepth() { return g_DisplayInfo.bitsPerPixel; }

void Window_ResetState() {
    g_WindowState = WindowState();
    g_AppSurface = ApplicationSurface();
}

void Window_SetFramebufferAttributes() {
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool offscreen = driver && std::strcmp(driver, "offscreen") == 0;
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, offscreen ? 24 : 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, offscreen ? 8 : 0);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, offscreen ? 8 : 0);
}

void Window_BringToFront() {
    WindowState& w = g_WindowState;
    if (!w.window) return;
    SDL_ShowWindow(w.window);
    w.shown = true;
    SDL_RaiseWindow(w.window);
    SDL_SetWindowAlwaysOnTop(w.window, SDL_FALSE);
    SDL_SetWindowAlwaysOnTop(w.window, SDL_TRUE);
    SDL_SetWindowAlwaysOnTop(w.window, SDL_FALSE);
}

bool Window_Create(int32_t width, int32_t height) {
    WindowState& w = g_WindowState;
    const bool video = VideoUp();
    Display_Query();
    const int32_t screenW = g_DisplayInfo.width, screenH = g_DisplayInfo.height;
    const int32_t reserve = Borderless() ? 0 : 2 * FRAME + CAPTION;
    const int32_t cw = std::max<int32_t>(1, std::min(width, screenW));
    const int32_t ch = std::max<int32_t>(1, std::min(height, screenH - reserve));
    w.requestedWidth = w.clientWidth = w.windowWidth = cw;
    w.requestedHeight = w.clientHeight = w.windowHeight = ch;
    w.window = nullptr;
    const uint32_t flags = g_GameHeader.infoFlags;
    w.windowedStyle = Borderless() ? SDL_WINDOW_BORDERLESS : (flags & WINDOW_FLAG_SIZEABLE) ? SDL_WINDOW_RESIZABLE : 0;
    w.fullScreenStyle = SDL_WINDOW_FULLSCREEN_DESKTOP;
    w.screenWidth = width;
    w.screenHeight = height;
    g_AppSurface.width = cw;
    g_AppSurface.height = ch;
    LogConsole.Output("AdjustWindowRectEx\n");
    LogConsole.Output("RegisterClassEx\n");
    LogConsole.Output("CreateWindowEx\n");
    if (!video) {
        DebugConsole.Output("Failed to create mainwindow\n");
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    Window_SetFramebufferAttributes();
    w.window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, cw, ch,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | w.windowedStyle);
    if (!w.window) {
        DebugConsole.Output("Failed to create mainwindow\n");
        return false;
    }
    w.shown = false;
    w.destroyed = false;
    // The runner's own icon: a Linux program carries no icon resource for the game to replace.
    if (w.icon) SDL_FreeSurface(w.icon);
    w.icon = Window_SetDefaultIcon(w.window);
    // The start-up caption: the game's display name (its name when the header gives none).
    Window_SetCaption(g_GameHeader.displayName.c_str());
    if ((flags & WINDOW_FLAG_SHOW_CURSOR) && g_GameOptions.showCursor) {
        w.cursor = 0;
        w.cursorEntry = 0;
    } else {
        w.cursor = -1;
        w.cursorEntry = -1;
    }
    for (int i = 0; i < 15; ++i)
        if (!g_Cursors[i]) g_Cursors[i] = SDL_CreateSystemCursor(CURSOR_TABLE[i]);
    ShowCurrentCursor();
    return true;
}

void Window_Destroy() {
    WindowState& w = g_WindowState;
    for (SDL_Cursor*& c : g_Cursors) {
        if (c) SDL_FreeCursor(c);
        c = nullptr;
    }
    if (w.window) {
        SDL_DestroyWindow(w.window);
        w.window = nullptr;
        w.destroyed = true;
    }
    if (w.icon) SDL_FreeSurface(w.icon);
    w.icon = nullptr;
}

void Window_HandleEvent(const SDL_Event& event) {
    WindowState& w = g_WindowState;
    if (event.type != SDL_WINDOWEVENT) return;
    if (w.window && event.window.windowID != SDL_GetWindowID(w.window)) return;
    switch (event.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            // The player resized the window: the device follows after ten frames.
            // Our own resizes report the size the client already has and change nothing.
            const int32_t cw = event.window.data1, ch = event.window.data2;
            if (w.fullScreen || (cw == w.clientWidth && ch == w.clientHeight)) break;
            w.resized = true;
            w.pendingWidth = cw > 0 ? cw : -1;
            w.pendingHeight = cw > 0 ? ch : -1;
            g_FrameTiming.displayResetCountdown = 10;
            break;
        }
        case SDL_WINDOWEVENT_FOCUS_GAINED: w.focus = true; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: w.focus = false; break;
        case SDL_WINDOWEVENT_CLOSE:
            // Closing the window ends the main loop; the window and its context go
            // at shut-down, after the device.
            g_RunState.running = false;
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            // The device draws into its own back buffer and shows it whole at every
            // present: nothing is lost, the next frame repaints.
            break;
        default: break;
    }
}

void Window_SetFullscreen(bool on) {
    WindowState& w = g_WindowState;
    if (w.fullScreen == on) return;
    if (on) GR_D3D_GetBackBufferSize(w.savedWidth, w.savedHeight);
    w.fullScreen = on;
    g_FrameTiming.displayResetCountdown = 1;
}

bool Window_GetFullscreen() { return g_WindowState.fullScreen; }

void Window_SetCaption(const char* text) {
    WindowState& w = g_WindowState;
    w.caption = text ? text : "";
    w.captionSet = true;
    if (w.window) SDL_SetWindowTitle(w.window, w.caption.c_str());
}

const char* Window_GetCaption() { return g_WindowState.caption.c_str(); }

int32_t Window_CursorEntry(int32_t constant) {
    if (constant > 0 || constant < -22) return -1;
    return CURSOR_ENTRY[-constant];
}

void Window_SetCursor(int32_t constant) {
    WindowState& w = g_WindowState;
    w.cursor = constant;
    const int32_t entry = Window_CursorEntry(constant);
    if (entry < 0 || !g_GameOptions.showCursor) return;
    w.cursorEntry = entry;
    ShowCurrentCursor();
}

int32_t Window_GetCursor() { return g_WindowState.cursor; }

void Window_SetColour(uint32_t colour) { g_WindowState.colour = colour | 0xFF000000u; }
uint32_t Window_GetColour() { return g_WindowState.colour & 0xFFFFFFu; }

namespace {
void ApplyLimits() {
    const WindowState& w = g_WindowState;
    if (!w.window) return;
    SDL_SetWindowMinimumSize(w.window, w.minWidth > 0 ? w.minWidth : 0, w.minHeight > 0 ? w.minHeight : 0);
    // SDL takes 0 as "no maximum" only when both sides are 0: a missing side is unbounded.
    if (w.maxWidth > 0 || w.maxHeight > 0)
        SDL_SetWindowMaximumSize(w.window, w.maxWidth > 0 ? w.maxWidth : 16384, w.maxHeight > 0 ? w.maxHeight : 16384);
}
int32_t Limit(int32_t v) { return v > 0 ? v : -1; }
}  // namespace

void Window_SetMinWidth(int32_t v) { g_WindowState.minWidth = Limit(v), ApplyLimits(); }
void Window_SetMaxWidth(int32_t v) { g_WindowState.maxWidth = Limit(v), ApplyLimits(); }
void Window_SetMinHeight(int32_t v) { g_WindowState.minHeight = Limit(v), ApplyLimits(); }
void Window_SetMaxHeight(int32_t v) { g_WindowState.maxHeight = Limit(v), ApplyLimits(); }

void Window_SetPosition(int32_t x, int32_t y) {
    WindowState& w = g_WindowState;
    // SDL places the client area itself: the frame is the window manager's.
    if (w.window) SDL_SetWindowPosition(w.window, x, y);
    w.keepPosition = true;
}

void Window_SetSize(int32_t width, int32_t height) {
    WindowState& w = g_WindowState;
    if (width <= 0 || height <= 0) return;
    w.pendingWidth = width;
    w.pendingHeight = height;
    if ((width != w.clientWidth || height != w.clientHeight) && !w.fullScreen) {
        int32_t& countdown = g_FrameTiming.displayResetCountdown;
        if (countdown <= 10 && countdown != 1) countdown = 10;
    }
}

void Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height) {
    Window_SetPosition(x, y);
    Window_SetSize(width, height);
    g_WindowState.resized = true;
}

void Window_Center() {
    WindowState& w = g_WindowState;
    if (w.window) SDL_SetWindowPosition(w.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

int32_t Window_GetX() {
    int x = 0, y = 0;
    if (g_WindowState.window) SDL_GetWindowPosition(g_WindowState.window, &x, &y);
    return x;
}

int32_t Window_GetY() {
    int x = 0, y = 0;
    if (g_WindowState.window) SDL_GetWindowPosition(g_WindowState.window, &x, &y);
    return y;
}

int32_t Window_GetClientWidth() {
    if (!g_WindowState.window) return g_WindowState.clientWidth;
    int w = 0, h = 0;
    SDL_GetWindowSize(g_WindowState.window, &w, &h);
    return w;
}

int32_t Window_GetClientHeight() {
    if (!g_WindowState.window) return g_WindowState.clientHeight;
    int w = 0, h = 0;
    SDL_GetWindowSize(g_WindowState.window, &w, &h);
    return h;
}

int32_t Window_GetWidth() { return g_WindowState.screenWidth; }
int32_t Window_GetHeight() { return g_WindowState.screenHeight; }

void Window_SetApplicationSurface(bool inUse, int32_t width, int32_t height) {
    g_AppSurface.inUse = inUse;
    g_AppSurface.width = width;
    g_AppSurface.height = height;
}

void Window_SetViewScale(float sx, float sy) {
    g_AppSurface.sx = sx;
    g_AppSurface.sy = sy;
}

void Window_GetLetterboxRect(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) {
    int32_t bw = 0, bh = 0;
    GR_D3D_GetBackBufferSize(bw, bh);
    left = top = 0;
    right = bw;
    bottom = bh;
    const float aw = static_cast<float>(g_AppSurface.width), ah = static_cast<float>(g_AppSurface.height);
    if (!g_WindowState.keepAspect || !g_AppSurface.inUse || aw <= 0 || ah <= 0) return;
    const float W = static_cast<float>(bw), H = static_cast<float>(bh);
    const float r = aw / ah;
    if (H > W / r) {
        const float ph = (ah / aw) * W;
        top = Truncate((H - ph) * 0.5f);
        bottom = Truncate(static_cast<float>(top) + ph);
    } else {
        const float pw = H * r;
        left = Truncate((W - pw) * 0.5f);
        right = Truncate(static_cast<float>(left) + pw);
    }
}

void Window_SetViewPort(int index, float xport, float yport, float wport, float hport, float xview, float yview,
                        float wview, float hview, float angle, int32_t surfaceId) {
    if (index < 0 || index >= WINDOW_VIEW_PORTS) return;
    ViewPortMapping& e = g_ViewPorts[index];
    if (!e.active) ++g_ActiveViewPorts;
    e = ViewPortMapping{true, xview, yview, wview, hview, xport, yport, wport, hport, angle, surfaceId};
}

void Window_ClearViewPort(int index) {
    if (index < 0 || index >= WINDOW_VIEW_PORTS) return;
    if (g_ViewPorts[index].active) --g_ActiveViewPorts;
    g_ViewPorts[index].active = false;
}

void Window_ClearViewPorts() {
    for (ViewPortMapping& e : g_ViewPorts) e.active = false;
    g_ActiveViewPorts = 0;
}

int Window_ActiveViewPorts() { return g_ActiveViewPorts; }

void Window_MapPortToRoom(int index, int32_t x, int32_t y, int32_t& rx, int32_t& ry) {
    if (index < 0 || index >= WINDOW_VIEW_PORTS) return;
    const ViewPortMapping& e = g_ViewPorts[index];
    if (!e.active || e.wport == 0 || e.hport == 0) return;
    int32_t left, top, right, bottom;
    Window_GetLetterboxRect(left, top, right, bottom);
    const double cw = g_WindowState.requestedWidth - 2.0 * left, ch = g_WindowState.requestedHeight - 2.0 * top;
    const double sx = g_AppSurface.sx, sy = g_AppSurface.sy;
    // A minimised window has no client area: nothing maps.
    if (cw <= 0 || ch <= 0 || sx == 0 || sy == 0) return;
    int32_t px = Truncate((g_AppSurface.width / cw) / sx * x);
    int32_t py = Truncate((g_AppSurface.height / ch) / sy * y);
    px -= Truncate(e.xport);
    py -= Truncate(e.yport);
    const double vx = static_cast<double>(px) * e.wview / e.wport, vy = static_cast<double>(py) * e.hview / e.hport;
    if (std::fabs(e.angle) < 0.01f) {
        rx = Round(e.xview + vx);
        ry = Round(e.yview + vy);
        return;
    }
    const double a = -e.angle * 3.1415927 / 180.0;
    const double dx = vx - e.wview / 2.0, dy = vy - e.hview / 2.0;
    rx = Round(std::cos(a) * dx + e.xview + e.wview / 2.0 + std::sin(a) * dy);
    ry = Round(e.yview + e.hview / 2.0 - std::sin(a) * dx + std::cos(a) * dy);
}

void Window_RoomToWindow(int index, float roomX, float roomY, int32_t& x, int32_t& y) {
    x = Round(roomX);
    y = Round(roomY);
    if (index < 0 || index >= WINDOW_VIEW_PORTS) return;
    const ViewPortMapping& e = g_ViewPorts[index];
    if (!e.active || e.wview == 0 || e.hview == 0) return;
    const double vx = (roomX - e.xview) * static_cast<double>(e.wport) / e.wview;
    const double vy = (roomY - e.yview) * static_cast<double>(e.hport) / e.hview;
    if (std::fabs(e.angle) < 0.01f) {
        x = Round(e.xport + vx);
        y = Round(e.yport + vy);
        return;
    }
    const double a = e.angle * 3.1415927 / 180.0;
    const double dx = vx - e.wport / 2.0, dy = vy - e.hport / 2.0;
    x = Round(std::sin(a) * dy + std::cos(a) * dx + e.xport + e.wport / 2.0);
    y = Round(std::cos(a) * dy + e.yport + e.hport / 2.0 - std::sin(a) * dx);
}

void Window_MapToRoom(int32_t windowX, int32_t windowY, int32_t& rx, int32_t& ry) {
    int32_t left, top, right, bottom;
    Window_GetLetterboxRect(left, top, right, bottom);
    const int32_t x = windowX - left, y = windowY - top;
    if (Run_Room) {
        bool any = false;
        for (int i = WINDOW_VIEW_PORTS - 1; i >= 0; --i) {
            const ViewPortMapping& e = g_ViewPorts[i];
            if (!e.active || e.surfaceId != -1 || i >= ROOM_VIEWS || !Run_Room->m_pViews[i] ||
                !Run_Room->m_pViews[i]->visible)
                continue;
            any = true;
            Window_MapPortToRoom(i, x, y, rx, ry);
            if (rx >= e.xview && rx < e.xview + e.wview && ry >= e.yview && ry < e.yview + e.hview) return;
        }
        if (any) return;
    }
    double sx = 1.0, sy = 1.0;
    if (Run_Room) {
        const double cw = g_WindowState.requestedWidth - 2.0 * left, ch = g_WindowState.requestedHeight - 2.0 * top;
        sx = cw > 0 ? Run_Room->m_width / cw : 0.0;  // no client area: everything maps to 0
        sy = ch > 0 ? Run_Room->m_height / ch : 0.0;
    }
    rx = Truncate(x * sx);
    ry = Truncate(y * sy);
}
