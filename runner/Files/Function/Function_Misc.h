// Debug output, the debug-overlay switch, process priority, the window
// caption, handle and focus, the text clipboard, and the registrar of these,
// the date built-ins and the event and variable built-ins.
#pragma once

#include <cstdint>

struct Value;

// The debug overlay's option word; bit 2 turns its frame-time display on.
extern uint32_t DebugOverlayFlags;
constexpr uint32_t DEBUG_OVERLAY_FRAME_TIME = 2;

// Writes the value's text (a string as it is) and a line feed to the debug
// console: standard output and the "-output" file.
void Misc_ShowDebugMessage(Value* value);

// The process class and thread priority that set_program_priority(p) asks
// for: classes 0 idle, 1 normal, 2 high, 3 real time; thread priorities
// -15, -2, -1, 0, 1, 2, 15.
struct ProgramPriority {
    int processClass;
    int threadPriority;
};
ProgramPriority Misc_PriorityFor(int32_t p);

void InitMiscFunctions();
