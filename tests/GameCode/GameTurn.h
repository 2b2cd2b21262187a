// The game's turn in process, started and ended in the order the program runs a turn of its
// restart loop; the game's tests (GameFixture.h) and benchmarks (bench/BenchGameTurn.h) share it.
#pragma once

#include <string>
#include <vector>

#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_State.h"
#include "Linux/Main_CommandLine.h"
#include "Linux/Main_Entry.h"
#include "Platform/Process.h"

namespace gameturn {

// Starts the game with `arguments` after the program's name, drawing on the devices `factory`
// makes, without frame pacing; false when it did not start.
inline bool Start(std::vector<std::string> arguments, GpuDeviceFactory factory) {
    Main_InstallHost();
    arguments.insert(arguments.begin(), "game");
    Main_SetCommandLine(arguments);
    Main_ParseArguments(arguments);
    GR_D3D_SetDeviceFactory(factory);
    const bool started = Main_InitSubsystems() && Main_Start();
    g_RunState.wait = false;  // frames as fast as they are run
    return started;
}

// Ends the turn as the program ends it: everything of the game goes, its data structures too.
inline void End() {
    g_RunState.running = false;
    EndGame();
    Main_Shutdown();
    Main_FreeAll();
    Main_PrepareRestart();
    Run_FreeGlobals();
    GR_D3D_SetDeviceFactory(nullptr);
}

}  // namespace gameturn
