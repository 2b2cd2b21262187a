// The room position of the mouse when no window mapping is linked in: window
// pixels are room pixels. The game window's mapping through the letterbox and
// the views replaces these (they are weak definitions).
#include "Files/Graphics_API/Graphics_Window.h"
#include "Files/IO/IO_Main.h"

__attribute__((weak)) int32_t Window_GetRoomMouseX(int device) { return IO_GetMouseX(device); }
__attribute__((weak)) int32_t Window_GetRoomMouseY(int device) { return IO_GetMouseY(device); }
