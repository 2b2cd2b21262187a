// The run state of the game being played.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct RunState {
    bool running = false;
    bool paused = false;   // set by the remote debugger
    bool wait = true;      // hold the room speed
    bool drawing = true;   // draw_enable_drawevent
    int32_t newRoom = -1;  // -1 nothing pending, >= 0 a room, -100 end, -200 restart, -400 end (change/fatal)
    int32_t stepCounter = 0;
    int32_t room = -1;  // the index of the room being played
    int32_t score = 0;
    int32_t lives = -1;
    double health = 100.0;
    int32_t cursorSprite = -1;
    int32_t transitionKind = 0;
    int32_t viewCurrent = 0;  // the view being drawn
    bool showScore = true, showLives = false, showHealth = false;
    bool captionChanged = false;  // show_score was set by the game
    // Captions: none until set, except the health caption's text.
    std::optional<std::string> captionScore, captionLives, captionHealth{"Health: "};
    // The data is being loaded and prepared: a fatal error now stops the
    // start instead of ending the process on the spot.
    bool preparing = false;
    bool prepareFailed = false;  // a fatal error was met while preparing
};

extern RunState g_RunState;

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

// Asks the main loop to end the game (new-room code -100).
void Main_RequestGameEnd();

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
