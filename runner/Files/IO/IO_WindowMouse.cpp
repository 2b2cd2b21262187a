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
