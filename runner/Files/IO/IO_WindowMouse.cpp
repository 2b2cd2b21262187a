// The room position of the mouse: the window's position of the device mapped
// through the letterbox and the views; without a window, window pixels are room pixels.
#include "Files/Graphics_API/Graphics_Window.h"
#include "Files/IO/IO_Main.h"

namespace {
void RoomMouse(int device, int32_t& rx, int32_t& ry) {
    rx = IO_GetMouseX(device);
    ry = IO_GetMouseY(device);
    if (g_WindowState.window) Window_MapToRoom(rx, ry, rx, ry);
}
}  // namespace

int32_t Window_GetRoomMouseX(int device) {
    int32_t x, y;
    RoomMouse(device, x, y);
    return x;
}

int32_t Window_GetRoomMouseY(int device) {
    int32_t x, y;
    RoomMouse(device, x, y);
    return y;
}

int32_t Window_GetMouseX() { return IO_GetMouseX(0); }
int32_t Window_GetMouseY() { return IO_GetMouseY(0); }

namespace {
void ViewMouse(int view, int32_t& rx, int32_t& ry) {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    Window_GetLetterboxRect(left, top, right, bottom);
    rx = IO_GetMouseX(0) - left;
    ry = IO_GetMouseY(0) - top;
    if (view >= 0) Window_MapPortToRoom(view, rx, ry, rx, ry);
}
}  // namespace

int32_t Window_GetViewMouseX(int view) {
    int32_t x, y;
    ViewMouse(view, x, y);
    return x;
}

int32_t Window_GetViewMouseY(int view) {
    int32_t x, y;
    ViewMouse(view, x, y);
    return y;
}
