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
// What start-up, the release-mode switch and shut-down ask of the built-ins, which
// sit above the game loop: the built-ins install it as the program starts
// (Function_Init.cpp). A member left null is skipped.
struct RunBuiltinHooks {
    bool (*runInitCode)();                 // the action library's init code (ActionLibrary_RunInitCode)
    void (*freeInitCode)();                // ActionLibrary_FreeInitCode
    void (*finish)();                      // ActionLibrary_Finish
    void (*setReleaseMode)(bool checked);  // the vertex buffers' checked routines (VertexBuffer_SetReleaseMode)
    void (*shutdownAchievements)();        // Vovo_ShutdownAchievements
};
void Run_SetBuiltinHooks(const RunBuiltinHooks& hooks);
void Run_FreeGlobals();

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
