// The game's window: its state, the built-ins' answers that need no window
// system, and the mouse mapping through the letterbox and the view ports. The
// system window itself is in Linux/Graphics_WindowM.cpp.
#include "Files/Graphics_API/Graphics_Window.h"

#include <cmath>

#include "Files/Base/Game_State.h"
#include "Files/Graphics_API/Graphics_Frame.h"

// Holds the window's state and converts points between window and room. The full-screen and size
// setters record what is wanted and start the display-reset countdown instead of touching the
// system window. A mouse position loses its letterbox offset, then goes through the shown view
// ports from the highest index down, or is scaled over the whole room when none is shown. That
// path relies on the application surface, view scale, view ports and room query having been set
// beforehand.
WindowState g_WindowState;
DisplayInfo g_DisplayInfo;

namespace {

// Cursor table entry of the constants 0 down to -22.
constexpr int8_t CURSOR_ENTRY[23] = {0, 1, 0, 2, 3, 1, 4, 5, 6, 7, 8, 9, 10, 11, 11, 11, 11, 11, 11, 12, 13, 10, 14};

struct ApplicationSurface {
    bool inUse = false;
    int32_t width = 0, height = 0;
    float sx = 1.0f, sy = 1.0f;
};
ApplicationSurface g_AppSurface;
ViewPortMapping g_ViewPorts[WINDOW_VIEW_PORTS];
// Equals the number of active entries in g_ViewPorts; whatever changes an active flag must keep it
// in step.
int g_ActiveViewPorts = 0;

// Converting a double that does not fit an int32_t is undefined in C++, so such values become 0
// before the cast. The fraction is cut towards zero: -1.7 gives -1.
int32_t Truncate(double v) {
    if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;  // NaN and out-of-range values
    return static_cast<int32_t>(v);
}
// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t Round(double v) { return Truncate(std::nearbyint(v)); }

}  // namespace

int32_t Display_GetWidth() { return g_DisplayInfo.width; }
int32_t Display_GetHeight() { return g_DisplayInfo.height; }
int32_t Display_GetColordepth() { return g_DisplayInfo.bitsPerPixel; }

// Overwrites the window and icon pointers without freeing them, so both must be released earlier.
// View ports and the room query are kept.
void Window_ResetState() {
    g_WindowState = WindowState();
    g_AppSurface = ApplicationSurface();
}

void Window_SetFullscreen(bool on) {
    WindowState& w = g_WindowState;
    // Without this return, a second request for full screen would replace the saved windowed size
    // with the full-screen one.
    if (w.fullScreen == on) return;
    if (on) GR_D3D_GetBackBufferSize(w.savedWidth, w.savedHeight);
    w.fullScreen = on;
    g_FrameTiming.displayResetCountdown = 1;
}

bool Window_GetFullscreen() { return g_WindowState.fullScreen; }

const char* Window_GetCaption() { return g_WindowState.caption.c_str(); }

int32_t Window_CursorEntry(int32_t constant) {
    if (constant > 0 || constant < -22) return -1;
    // Constants may share an entry: -4 gives 3, while -13 to -18 all give 11.
    return CURSOR_ENTRY[-constant];
}

int32_t Window_GetCursor() { return g_WindowState.cursor; }

// Alpha is forced to opaque here and stripped by the getter: 0x123456 is stored as 0xFF123456 and
// read back as 0x123456.
void Window_SetColour(uint32_t colour) { g_WindowState.colour = colour | 0xFF000000u; }
uint32_t Window_GetColour() { return g_WindowState.colour & 0xFFFFFFu; }

void Window_SetSize(int32_t width, int32_t height) {
    WindowState& w = g_WindowState;
    if (width <= 0 || height <= 0) return;
    w.pendingWidth = width;
    w.pendingHeight = height;
    if ((width != w.clientWidth || height != w.clientHeight) && !w.fullScreen) {
        int32_t& countdown = g_FrameTiming.displayResetCountdown;
        // Further size changes restart the wait at 10, but a countdown at 1, as a full-screen
        // switch sets it, is not put off, and one above 10 is not shortened.
        if (countdown <= 10 && countdown != 1) countdown = 10;
    }
}

void Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height) {
    Window_SetPosition(x, y);
    Window_SetSize(width, height);
    g_WindowState.resized = true;
}

int32_t Window_GetWidth() { return g_WindowState.screenWidth; }
int32_t Window_GetHeight() { return g_WindowState.screenHeight; }

void Window_SetApplicationSurface(bool inUse, int32_t width, int32_t height) {
    g_AppSurface.inUse = inUse;
    g_AppSurface.width = width;
    g_AppSurface.height = height;
}

void Window_SetApplicationSurfaceSize(int32_t width, int32_t height) {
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
    // Without aspect keeping or a usable surface the whole back buffer is the picture; this also
    // guards the divisions below.
    if (!g_WindowState.keepAspect || !g_AppSurface.inUse || aw <= 0 || ah <= 0) return;
    const float W = static_cast<float>(bw), H = static_cast<float>(bh);
    const float r = aw / ah;
    // Too tall a back buffer gets bars above and below: a 400x200 surface in 400x400 gives top 100
    // and bottom 300. Otherwise the bars are at the sides: 640x480 in 1920x1080 is 1440 wide, from
    // 240 to 1680.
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
    // Counted on first activation alone, so setting the same port again does not count it twice.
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

// On an early return rx and ry keep the caller's values, so callers should give them a value
// first.
void Window_MapPortToRoom(int index, int32_t x, int32_t y, int32_t& rx, int32_t& ry) {
    if (index < 0 || index >= WINDOW_VIEW_PORTS) return;
    const ViewPortMapping& e = g_ViewPorts[index];
    if (!e.active || e.wport == 0 || e.hport == 0) return;
    int32_t left, top, right, bottom;
    Window_GetLetterboxRect(left, top, right, bottom);
    // The bars are equal on both sides, so twice the offset comes off the requested size.
    const double cw = g_WindowState.requestedWidth - 2.0 * left, ch = g_WindowState.requestedHeight - 2.0 * top;
    const double sx = g_AppSurface.sx, sy = g_AppSurface.sy;
    // A minimised window has no client area: nothing maps.
    if (cw <= 0 || ch <= 0 || sx == 0 || sy == 0) return;
    // Client pixels become surface pixels, then lose the view scale: with a 640 wide surface, a
    // 1280 wide client area and scale 1, x 640 gives 320.
    int32_t px = Truncate((g_AppSurface.width / cw) / sx * x);
    int32_t py = Truncate((g_AppSurface.height / ch) / sy * y);
    px -= Truncate(e.xport);
    py -= Truncate(e.yport);
    // Port pixels to view units: 320 in a 640 wide port showing a 320 wide view gives 160.
    const double vx = static_cast<double>(px) * e.wview / e.wport, vy = static_cast<double>(py) * e.hview / e.hport;
    if (std::fabs(e.angle) < 0.01f) {
        rx = Round(e.xview + vx);
        ry = Round(e.yview + vy);
        return;
    }
    // Turns the point about the view's centre by the negated angle. In a 100x100 view at 90
    // degrees, (100, 50) ends up at (50, 100) from the view's corner.
    const double a = -e.angle * 3.1415927 / 180.0;
    const double dx = vx - e.wview / 2.0, dy = vy - e.hview / 2.0;
    rx = Round(std::cos(a) * dx + e.xview + e.wview / 2.0 + std::sin(a) * dy);
    ry = Round(e.yview + e.hview / 2.0 - std::sin(a) * dx + std::cos(a) * dy);
}

void Window_RoomToWindow(int index, float roomX, float roomY, int32_t& x, int32_t& y) {
    // The rounded room position is the answer when the port cannot be used.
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
    // The opposite turn to Window_MapPortToRoom, about the port's centre since the point is
    // already scaled to port units.
    const double a = e.angle * 3.1415927 / 180.0;
    const double dx = vx - e.wport / 2.0, dy = vy - e.hport / 2.0;
    x = Round(std::sin(a) * dy + std::cos(a) * dx + e.xport + e.wport / 2.0);
    y = Round(std::cos(a) * dy + e.yport + e.hport / 2.0 - std::sin(a) * dx);
}

namespace {
WindowRoomQuery g_RoomQuery = {nullptr, nullptr};
}  // namespace

void Window_SetRoomQuery(const WindowRoomQuery& query) { g_RoomQuery = query; }

void Window_MapToRoom(int32_t windowX, int32_t windowY, int32_t& rx, int32_t& ry) {
    int32_t left, top, right, bottom;
    Window_GetLetterboxRect(left, top, right, bottom);
    const int32_t x = windowX - left, y = windowY - top;
    double roomWidth = 0, roomHeight = 0;
    const bool inRoom = g_RoomQuery.size && g_RoomQuery.size(&roomWidth, &roomHeight);
    if (inRoom) {
        bool any = false;
        // Where ports overlap, the highest index containing the point wins. A miss still leaves
        // its result in rx and ry, so a point outside all shown views keeps the mapping of the
        // last port tried.
        for (int i = WINDOW_VIEW_PORTS - 1; i >= 0; --i) {
            const ViewPortMapping& e = g_ViewPorts[i];
            if (!e.active || e.surfaceId != -1 || !g_RoomQuery.viewShown || !g_RoomQuery.viewShown(i)) continue;
            any = true;
            Window_MapPortToRoom(i, x, y, rx, ry);
            // Right and bottom edges are exclusive, so views side by side do not both claim their
            // shared border.
            if (rx >= e.xview && rx < e.xview + e.wview && ry >= e.yview && ry < e.yview + e.hview) return;
        }
        if (any) return;
    }
    // With no view shown the room is stretched over the client area: x 100 in a 500 wide area of a
    // 1000 wide room gives 200. With no room the scale stays 1.
    double sx = 1.0, sy = 1.0;
    if (inRoom) {
        const double cw = g_WindowState.requestedWidth - 2.0 * left, ch = g_WindowState.requestedHeight - 2.0 * top;
        sx = cw > 0 ? roomWidth / cw : 0.0;  // no client area: everything maps to 0
        sy = ch > 0 ? roomHeight / ch : 0.0;
    }
    rx = Truncate(x * sx);
    ry = Truncate(y * sy);
}
