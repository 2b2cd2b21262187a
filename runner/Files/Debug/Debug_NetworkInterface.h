// The remote debugger link: a TCP server of the networking layer in debugger
// mode (listening on 127.0.0.1 unless told otherwise), the requests a debugger
// sends and the replies it gets, breakpoints planted in bytecode, pausing and
// stepping, and the copy of the console output it reads. Everything here does
// nothing while the link is off.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class vvSocket;

// Where the link listens and whether the first room waits for a debugger.
struct DebugLinkSettings {
    std::string address = "127.0.0.1";
    int32_t port = 6502;  // 0: a free port the system chooses (Debug_Port tells it)
    bool waitForDebugger = false;
    // Where the runner announces itself while no debugger is connected (a UDP
    // datagram every half second); no announcement without a port.
    std::string announceAddress;
    int32_t announcePort = 0;
};

// Switches the link on; false (logged) when its server cannot listen.
bool Debug_InitRemoteInterface(const DebugLinkSettings& settings);
// Switches the link off: the debugger is dropped, breakpoints are taken out.
void Debug_ShutdownRemoteInterface();
// The game's turn ends (a restart, a game change, the end): breakpoints are
// taken out and forgotten, steps and array handles dropped; the link stays.
void Debug_EndGameTurn();
bool Debug_IsOn();
int32_t Debug_Port();
bool Debug_IsConnected();
// The first room waits until a debugger resumes the game.
bool Debug_WaitingForDebugger();

// Services the link once: every frame's end, and from long bytecode runs.
void Debug_Tick();
// The instance under a left click while the game is paused becomes the picked
// instance (-1 when the click hits none); the wait loop and Debug_Tick run it.
void Debug_PickInstance();
int32_t Debug_PickedInstance();
// The announcement's socket (an id in the game's socket table, -1 for none).
int32_t Debug_AnnounceSocket();
void Debug_SetConnected(bool connected);
// Sets or clears the game's paused flag (and the profiler's); clears the step line.
void Debug_SetPaused(bool paused);
// Holds the game (paused) while serving the link; true when it ended for a step.
bool Debug_WaitWhilePaused();
// The modal dialogs' poll: serves the link from a worker while the main thread
// is blocked in a dialog.
void Debug_StartModalPoll();
void Debug_StopModalPoll();

// What the game loop does for the link: start the first room, restart the game.
struct DebugRunHooks {
    void (*startFirstRoom)() = nullptr;
    void (*restart)() = nullptr;
};
void Debug_SetRunHooks(const DebugRunHooks& hooks);

// The breakpoint table: an address is a code block's handle (from the game
// structure) plus the byte offset of an instruction word in it. Addresses that
// name no instruction of a known bytecode block are refused.
bool Debug_SetBreakpoint(uint64_t address);
void Debug_ClearBreakpoint(uint64_t address);
void Debug_ResetBreakpoints();
int32_t Debug_BreakpointCount();

// The handle of a code block as the debugger sees it (0 for none).
uint64_t Debug_CodeHandle(int32_t codeIndex);

// Handles one complete request (16-byte header included) as if it came from the
// connected debugger; the reply bytes (empty for commands that answer nothing,
// or whose answer goes out as its own packet) land in *reply. For tests and the
// request fuzz: no connection is needed.
void Debug_ProcessRequest(const uint8_t* data, int32_t size, std::vector<uint8_t>* reply);
