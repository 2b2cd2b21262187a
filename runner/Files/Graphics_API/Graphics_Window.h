// The game window's mapping of mouse positions into room coordinates.
#pragma once

#include <cstdint>

// A mouse device's position in the room (devices above 9 give 0).
int32_t Window_GetRoomMouseX(int device);
int32_t Window_GetRoomMouseY(int device);
