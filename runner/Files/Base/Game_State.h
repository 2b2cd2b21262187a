// What the game loop keeps that every module reads: the run state of the game
// being played (its room, score and lives, the pending room change, the
// captions) and the frame's timing. The game loop (Files/Run) drives them.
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

// Asks the main loop to end the game (new-room code -100).
void Main_RequestGameEnd();
// Ends the process with `code` from wherever it stands: what the load made
// and the live rooms are freed first (no events run), standard output flushed
// (the game loop's, Run_Start.cpp).
[[noreturn]] void Main_ExitProcess(int code);

// The main loop's clock: when each frame is due, the frame rate, the step time.
struct FrameTiming {
    int64_t referenceTime = 0;  // when the current frame was due to start
    int64_t now = 0;
    int64_t elapsed = 0;
    int64_t sleepTime = 0;
    int64_t fpsWindowStart = 0;
    int32_t framesThisSecond = 0;
    int32_t fps = 0;
    int32_t displayResetCountdown = 0;
    int64_t lastStepStart = 0;
    int64_t stepTime = 0;  // delta_time
};
extern FrameTiming g_FrameTiming;
