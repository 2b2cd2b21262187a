// The game's window on SDL2: making and destroying it, its events, and what the
// window built-ins change on it (caption, cursor, size limits, position); the
// system window's side of the device layer. The state and the mouse mapping are
// in Graphics_Window.cpp.
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Base/Form_State.h"
#include "Files/Base/Game_State.h"
#include "Files/Graphics_API/Graphics_Window.h"
#include "Files/Graphics_API/Linux/Window_Icon.h"
#include "Files/IO/Service_Ticks.h"
#include "Files/Option/Option_Main.h"

namespace {

// The system cursors of the cursor table, in table order (SDL has no up-arrow and
// no help cursor: the arrow stands in for both).
constexpr SDL_SystemCursor CURSOR_TABLE[15] = {
    SDL_SYSTEM_CURSOR_ARROW,     SDL_SYSTEM_CURSOR_ARROW,  SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_IBEAM,
    SDL_SYSTEM_CURSOR_SIZENESW,  SDL_SYSTEM_CURSOR_SIZENS, SDL_SYSTEM_CURSOR_SIZENWSE,  SDL_SYSTEM_CURSOR_SIZEWE,
    SDL_SYSTEM_CURSOR_ARROW,     SDL_SYSTEM_CURSOR_WAIT,   SDL_SYSTEM_CURSOR_HAND,      SDL_SYSTEM_CURSOR_NO,
    SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_ARROW,  SDL_SYSTEM_CURSOR_SIZEALL,
};
SDL_Cursor* g_Cursors[15] = {};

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
    Window_SetApplicationSurfaceSize(cw, ch);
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
        case SDL_WINDOWEVENT_FOCUS_LOST:
            w.focus = false;
            Vovo_SignalPauseEvent();
            break;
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

void Window_SetCaption(const char* text) {
    WindowState& w = g_WindowState;
    w.caption = text ? text : "";
    w.captionSet = true;
    if (w.window) SDL_SetWindowTitle(w.window, w.caption.c_str());
}

void Window_SetCursor(int32_t constant) {
    WindowState& w = g_WindowState;
    w.cursor = constant;
    const int32_t entry = Window_CursorEntry(constant);
    if (entry < 0 || !g_GameOptions.showCursor) return;
    w.cursorEntry = entry;
    ShowCurrentCursor();
}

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

void Window_SetMousePosition(int32_t x, int32_t y) {
    if (!g_WindowState.window || !g_WindowState.focus) return;
    SDL_WarpMouseInWindow(g_WindowState.window, x, y);
}

void Window_SystemSetFullscreen(SDL_Window* window, bool on) {
    if (window) SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void Window_SystemGetSize(SDL_Window* window, int32_t& width, int32_t& height) {
    if (window) SDL_GetWindowSize(window, &width, &height);
}

void Window_SystemSetSize(SDL_Window* window, int32_t width, int32_t height) {
    if (window) SDL_SetWindowSize(window, width, height);
}

void Window_SystemShow(SDL_Window* window) {
    if (window) SDL_ShowWindow(window);
}
