// What the game loop keeps that every module reads (see Game_State.h).
#include "Files/Base/Game_State.h"

RunState g_RunState;
FrameTiming g_FrameTiming;

void Main_RequestGameEnd() { g_RunState.newRoom = -100; }
