// Registration of every built-in function, area by area, in a fixed order: a
// function's id is its position.
#include "Files/Base/Console.h"
#include "Files/Code/Code_Function.h"
#include "Files/Variable/Variable_Main.h"

void InitEventFunctions();
void InitGameFlowFunctions();
void InitCollisionFunctions();

void InitTWLFunctions() {
    LogConsole.Output("HighScore..");
    LogConsole.Output("Game..");
    InitGameFlowFunctions();
    InitCollisionFunctions();
    LogConsole.Output("Math..");
    LogConsole.Output("Graphic..");
    LogConsole.Output("Action..");
    LogConsole.Output("File..");
    LogConsole.Output("Resource..");
    LogConsole.Output("Interaction..");
    LogConsole.Output("3D..");
    LogConsole.Output("Particle..");
    LogConsole.Output("Misc..");
    InitVariableFunctions();
    InitEventFunctions();
    LogConsole.Output("DS..");
    LogConsole.Output("Sound..");
    LogConsole.Output("Physics..");
    LogConsole.Output("Gamepad..");
    LogConsole.Output("Buffers..");
    LogConsole.Output("Networking..");
    LogConsole.Output("Shaders..");
    LogConsole.Output("Vovo..");
    LogConsole.Output("Fini\n");
}
