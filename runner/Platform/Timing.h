// The microsecond clock, the frame wait, and two small text helpers. The process
// back end (runner/Linux/Timing.cpp) implements them.
#pragma once

#include <cstdint>

void Timing_Init();
// Microseconds since Timing_Init.
int64_t Timing_Microseconds();
// The raw monotonic reading (microseconds) taken by Timing_Init; randomize mixes it in.
int64_t Timing_StartCounter();
// Replaces the clock that Timing_Microseconds reads (null: the system's).
// Frame pacing tests drive the main loop with a clock of their own.
using TimingClock = int64_t (*)();
void Timing_SetClock(TimingClock clock);
// Waits `microseconds` (capped at 3 seconds), pumping window messages: sleeps
// to the due time on the monotonic clock (in slices of at most 50 ms, pumping
// between them), without spinning.
void Timing_Wait(int64_t microseconds);
void Timing_Sleep(int64_t microseconds);
// How many times the last Timing_Wait handed time to the operating system.
int Timing_LastWaitSleeps();

// Rewrites `text` in place: '#' becomes a carriage return, "\#" a plain '#'.
// Returns the number of characters written; null gives -1.
int String_ExpandHashNewlines(char* text);
