// Registration of every built-in function, area by area, in a fixed order: a
// function's id is its position.
#include "Files/Base/Console.h"
#include "Files/Code/Code_Function.h"
#include "Files/Variable/Variable_Main.h"

void InitFileFunctions();
void InitDSFunctions();
void InitMathFunctions();
void InitMiscFunctions();
void InitMotionFunctions();
void InitInputFunctions();
void InitGamepadFunctions();
void InitVirtualKeyFunctions();
void InitBufferFunctions();
void InitTileFunctions();
void InitDisplayFunctions();
void InitWindowFunctions();
void InitGraphicsFunctions();
void InitSpriteDrawFunctions();
void InitBackgroundDrawFunctions();
void InitSpriteResourceFunctions();
void InitBackgroundResourceFunctions();
void InitFontResourceFunctions();
void InitScriptResourceFunctions();
void InitPathResourceFunctions();
void InitTimeLineResourceFunctions();
void InitSurfaceFunctions();
void InitAudioFunctions();
void InitShaderFunctions();
void InitD3DFunctions();
void InitVertexFunctions();

void InitTWLFunctions() {
    LogConsole.Output("HighScore..");
    LogConsole.Output("Game..");
    InitMotionFunctions();
    LogConsole.Output("Math..");
    InitMathFunctions();
    LogConsole.Output("Graphic..");
    InitDisplayFunctions();
    InitWindowFunctions();
    InitGraphicsFunctions();
    InitSpriteDrawFunctions();
    InitBackgroundDrawFunctions();
    InitSurfaceFunctions();
    InitTileFunctions();
    LogConsole.Output("Action..");
    LogConsole.Output("File..");
    InitFileFunctions();
    LogConsole.Output("Resource..");
    InitSpriteResourceFunctions();
    InitBackgroundResourceFunctions();
    InitFontResourceFunctions();
    InitScriptResourceFunctions();
    InitPathResourceFunctions();
    InitTimeLineResourceFunctions();
    LogConsole.Output("Interaction..");
    InitInputFunctions();
    LogConsole.Output("3D..");
    InitD3DFunctions();
    LogConsole.Output("Particle..");
    LogConsole.Output("Misc..");
    InitMiscFunctions();
    LogConsole.Output("DS..");
    InitDSFunctions();
    LogConsole.Output("Sound..");
    InitAudioFunctions();
    LogConsole.Output("Physics..");
    LogConsole.Output("Gamepad..");
    InitGamepadFunctions();
    LogConsole.Output("Buffers..");
    InitBufferFunctions();
    LogConsole.Output("Networking..");
    LogConsole.Output("Shaders..");
    InitShaderFunctions();
    InitVertexFunctions();
    LogConsole.Output("Vovo..");
    InitVirtualKeyFunctions();
    LogConsole.Output("Fini\n");
}
