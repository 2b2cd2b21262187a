// The main loop's frame: holding the room speed, counting the frame rate,
// running a game step and acting on the pending new-room code.
#pragma once

#include <cstdint>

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

// Before the first frame.
void Main_PrepareMainLoop();
