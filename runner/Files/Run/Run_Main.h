// The main loop's frame: holding the room speed, counting the frame rate,
// running a game step and acting on the pending new-room code.
#pragma once

#include <cstdint>

#include "Files/Base/Game_State.h"

// Before the first frame.
void Main_PrepareMainLoop();
