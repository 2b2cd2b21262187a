// Start-up and shut-down of the game being played, its frame and its step. The
// run state itself is in Files/Base/Game_State.h.
#pragma once

#include <cstdint>

#include "Files/Base/Game_State.h"

// Start-up and shut-down of one turn of the restart loop.
bool Main_InitSubsystems();
// False when the game did not start (its data failed to load or to prepare).
bool Main_Start();
void EndGame();
void Main_Shutdown();
void Main_FreeAll();
void Run_InitGlobals();
// The room the game runs in (the live room that steps and draws); null for none.
void Run_SetCurrentRoom(class CRoom* room);
// The release-mode switch: a set flag installs the checked routines of the
// built-ins that have two forms (ds_grid_set, ds_grid_get), a clear one the
// quiet ones. The flag is kept.
void Main_SetReleaseMode(bool flag);
bool Main_GetReleaseMode();
void Run_FreeGlobals();
// Ends the process with `code` from wherever it stands: what the load made
// and the live rooms are freed first (no events run), standard output flushed.
[[noreturn]] void Main_ExitProcess(int code);

// One frame of the main loop; returns the room speed it held.
int64_t Main_Frame();
void StartGame();
bool PrepareGame();
// The graphics step of start-up: the device for the window, then the texture hooks.
bool Form_InitGraphics();
// The display mode the game options ask for (width, height, frequency, bits; -1
// where unchanged); false when the options do not ask to change the mode.
bool Form_RequestedDisplayMode(int32_t mode[4]);
void Run_Start();

// One game step.
void DoAStep();
