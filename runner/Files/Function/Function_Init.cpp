// Registration of every built-in function, area by area, in a fixed order: a
// function's id is its position.
#include "Files/Base/Console.h"
#include "Files/Code/Code_Function.h"
#include "Files/Variable/Variable_Main.h"

void InitEventFunctions();
void InitGameFlowFunctions();
void InitInputFunctions();
void InitGamepadFunctions();
void InitVirtualKeyFunctions();

void InitTWLFunctions() {
    LogConsole.Output("HighScore..");
    LogConsole.Output("Game..");
    InitGameFlowFunctions();
    LogConsole.Output("Math..");
    LogConsole.Output("Graphic..");
    LogConsole.Output("Action..");
    LogConsole.Output("File..");
    LogConsole.Output("Resource..");
    LogConsole.Output("Interaction..");
    InitInputFunctions();
    LogConsole.Output("3D..");
    LogConsole.Output("Particle..");
    LogConsole.Output("Misc..");
    InitVariableFunctions();
    InitEventFunctions();
    LogConsole.Output("DS..");
    LogConsole.Output("Sound..");
    LogConsole.Output("Physics..");
    LogConsole.Output("Gamepad..");
    InitGamepadFunctions();
    LogConsole.Output("Buffers..");
    LogConsole.Output("Networking..");
    LogConsole.Output("Shaders..");
    LogConsole.Output("Vovo..");
    InitVirtualKeyFunctions();
    LogConsole.Output("Fini\n");
}
