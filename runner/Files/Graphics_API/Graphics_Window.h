// The game's window: its state, the window built-ins' back ends (caption, cursor,
// colour, size limits, position, size, full screen through the display-reset
// countdown), the window events of the message pump, and the mapping of window
// mouse positions into room coordinates through the letterbox and the view ports
// the last frame drew. The SDL side (the system window, its events, caption,
// cursor, limits and position) is implemented in Linux/Graphics_WindowM.cpp, the
// state and the mapping in Graphics_Window.cpp.
#pragma once

#include <cstdint>
#include <string>

struct SDL_Surface;
struct SDL_Window;
union SDL_Event;

// The window state the device layer shares (one global).
struct WindowState {
    SDL_Window* window = nullptr;
    bool shown = false;           // cleared until GR_D3D_ShowWindowIfHidden shows it
    bool fullScreen = false;
    int32_t pendingWidth = -1, pendingHeight = -1;
    int32_t savedWidth = -1, savedHeight = -1;  // the windowed size kept when full screen was entered
    int32_t windowWidth = 0, windowHeight = 0;
    uint32_t windowedStyle = 0, fullScreenStyle = 0;
    bool keepPosition = false;
    bool keepAspect = false;
    int32_t clientWidth = 0, clientHeight = 0;
    int32_t requestedWidth = 0, requestedHeight = 0;  // the client size asked for at creation
    int32_t screenWidth = 0, screenHeight = 0;        // what window_get_width reports
    bool focus = true;
    bool resized = false;
    bool displayResetRequest = false;
    bool visible = true;
    std::string caption;
    bool captionSet = false;
    uint32_t colour = 0xFF000000;
    int32_t minWidth = -1, maxWidth = -1, minHeight = -1, maxHeight = -1;
    int32_t cursor = -1;       // the constant last set
    int32_t cursorEntry = -1;  // the cursor table entry shown, -1 none
    bool destroyed = false;
    // The icon given to the window at creation (one picture: the window system scales it
    // for the big and the small place); freed with the window.
    SDL_Surface* icon = nullptr;
};
extern WindowState g_WindowState;

// The display's current mode (what Display_GetWidth and friends report).
struct DisplayInfo {
    int32_t width = 1024, height = 768;
    int32_t bitsPerPixel = 32;  // 8 x bytes per pixel of the desktop mode
    int32_t refresh = 60;
};
extern DisplayInfo g_DisplayInfo;
// Reads the desktop mode of the first display into g_DisplayInfo (when SDL video is up).
void Display_Query();
int32_t Display_GetWidth();
int32_t Display_GetHeight();
int32_t Display_GetColordepth();

// Game header flags the window reads.
enum : uint32_t { WINDOW_FLAG_FULLSCREEN = 0x01, WINDOW_FLAG_KEEP_ASPECT = 0x10, WINDOW_FLAG_SHOW_CURSOR = 0x20,
                  WINDOW_FLAG_SIZEABLE = 0x40, WINDOW_FLAG_BORDERLESS = 0x4000 };

// Creates the window (SDL video, falling back to the offscreen driver when no
// display answers). False when no window could be made.
bool Window_Create(int32_t width, int32_t height);
// Asks for the framebuffer a window is made with. Under the offscreen video driver
// (single-buffered windows that keep their pixels) an alpha channel, depth and
// stencil, so that the device can draw into the window directly; elsewhere colour
// only, as the device draws into a back buffer of its own there (and an alpha
// channel could make a composited desktop window see-through).
void Window_SetFramebufferAttributes();
void Window_Destroy();
// Back to the state before creation (start of a turn; tests).
void Window_ResetState();
// A window event from the message pump: resize, focus, close, expose.
void Window_HandleEvent(const SDL_Event& event);

void Window_SetFullscreen(bool on);
bool Window_GetFullscreen();
void Window_SetCaption(const char* text);
const char* Window_GetCaption();
void Window_SetCursor(int32_t constant);
int32_t Window_GetCursor();
// The cursor table entry a constant selects (0 to 14), -1 for values outside 0..-22.
int32_t Window_CursorEntry(int32_t constant);
void Window_SetColour(uint32_t colour);
uint32_t Window_GetColour();
void Window_SetMinWidth(int32_t w);
void Window_SetMaxWidth(int32_t w);
void Window_SetMinHeight(int32_t h);
void Window_SetMaxHeight(int32_t h);
void Window_SetPosition(int32_t x, int32_t y);
void Window_SetSize(int32_t width, int32_t height);
void Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height);
void Window_Center();
int32_t Window_GetX();
int32_t Window_GetY();
int32_t Window_GetClientWidth();
int32_t Window_GetClientHeight();
int32_t Window_GetWidth();
int32_t Window_GetHeight();

// What the room drawing reports about the application surface and its view
// scale, which the letterbox and the mouse mapping need.
void Window_SetApplicationSurface(bool inUse, int32_t width, int32_t height);
void Window_SetViewScale(float sx, float sy);
// The application surface's size alone (the window's creation gives it the client size).
void Window_SetApplicationSurfaceSize(int32_t width, int32_t height);

struct ViewPortMapping {
    bool active = false;
    float xview = 0, yview = 0, wview = 0, hview = 0;
    float xport = 0, yport = 0, wport = 0, hport = 0;
    float angle = 0;
    int32_t surfaceId = -1;
};
constexpr int WINDOW_VIEW_PORTS = 32;

void Window_GetLetterboxRect(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom);
void Window_SetViewPort(int index, float xport, float yport, float wport, float hport, float xview, float yview,
                        float wview, float hview, float angle, int32_t surfaceId);
void Window_ClearViewPort(int index);
void Window_ClearViewPorts();
int Window_ActiveViewPorts();
// Client pixels (letterbox offsets removed) through view `index` into the room.
void Window_MapPortToRoom(int index, int32_t x, int32_t y, int32_t& rx, int32_t& ry);
void Window_RoomToWindow(int index, float roomX, float roomY, int32_t& x, int32_t& y);
// A window mouse position into room coordinates: the input side calls this.
void Window_MapToRoom(int32_t windowX, int32_t windowY, int32_t& rx, int32_t& ry);
// What the mapping asks of the room being played: its size (false: no room), and
// whether view `view` is shown. The rooms, above the window, install it as the
// program starts (Room_Class.cpp); not installed, window pixels are room pixels.
struct WindowRoomQuery {
    bool (*size)(double* width, double* height);
    bool (*viewShown)(int view);
};
void Window_SetRoomQuery(const WindowRoomQuery& query);
// When the window exists: shows it and raises it above the others, passing once through
// always-on-top so that it ends on top without staying there (the debugger's resume).
void Window_BringToFront();
// A mouse device's position in the room (devices above 9 give 0): through
// Window_MapToRoom when the window exists, else window pixels are room pixels.
int32_t Window_GetRoomMouseX(int device);
int32_t Window_GetRoomMouseY(int device);
// Device 0's mouse in client pixels.
int32_t Window_GetMouseX();
int32_t Window_GetMouseY();
// Moves the cursor to a client point while the window has the focus.
void Window_SetMousePosition(int32_t x, int32_t y);
// Device 0's client position (letterbox offsets removed) through view `view`;
// a view the last frame did not draw leaves the position unmapped.
int32_t Window_GetViewMouseX(int view);
int32_t Window_GetViewMouseY(int view);

// The system window's side of the device layer; each does nothing without a window.
// Desktop full screen when `on`, else back to a window.
void Window_SystemSetFullscreen(SDL_Window* window, bool on);
// The client size; width and height stay as they are without a window.
void Window_SystemGetSize(SDL_Window* window, int32_t& width, int32_t& height);
void Window_SystemSetSize(SDL_Window* window, int32_t width, int32_t height);
void Window_SystemShow(SDL_Window* window);
