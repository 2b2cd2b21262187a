// Start-up and shut-down sequence of a turn of the restart loop.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Run/Run_State.h"
#include "Files/Runner/Runner_Load.h"
#include "Linux/Main_Entry.h"
#include "Linux/Timing.h"
#include "Platform/MemoryManager.h"

RunState g_RunState;

bool Main_InitSubsystems() {
    LogConsole.Output("Main_InitSubsystems\n");
    Timing_Init();
    Main_InitWin32();
    Run_InitGlobals();
    Main_ProcessMessages();
    return true;
}

void Main_Start() {
    LogConsole.Output("\n***************************************\n*     Vovo Games Runner v%d.%d(%d)[r%d]    *\n"
                      "***************************************\t \n",
                      99999, 99998, 99997, 99996);
    RunnerLoadGame();
}

void EndGame() { LogConsole.Output("EndGame\n"); }

void Main_Shutdown() { LogConsole.Output("Main_Shutdown\n"); }

void Main_FreeAll() {
    LogConsole.Output("Main_FreeAll\n");
    Main_ShutdownGdiPlus();
}

void Run_InitGlobals() {
    g_RunState.running = false;
    g_RunState.paused = false;
}

void Run_FreeGlobals() {
    Main_SetGameFileName(std::string());
    Main_ClearGameFileDirectory();
}

void Main_Frame() { MemoryManager_CountFrame(); }

void Main_RequestGameEnd() { g_RunState.newRoom = -100; }
