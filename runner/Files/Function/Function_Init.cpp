// Registration of every built-in function, area by area, in a fixed order: a
// function's id is its position.
#include <cstdint>

#include "Files/Base/Console.h"
#include "Files/Function/Function_Action.h"
#include "Files/Function/Function_Vertex.h"
#include "Files/Function/Vovo_Functions.h"
#include "Files/Run/Run_Score.h"
#include "Files/Run/Run_State.h"
#include "Files/Runner/Runner_Load.h"
#include "Files/Value/Code_Function.h"
#include "Files/Variable/Variable_Main.h"

void InitFileFunctions();
void InitDSFunctions();
void InitMathFunctions();
void InitMiscFunctions();
void InitMotionFunctions();
void InitInteractionFunctions();
void InitActionFunctions();
void InitGamepadFunctions();
void InitVirtualKeyFunctions();
void InitBufferFunctions();
void InitTileFunctions();
void InitSkeletonFunctions();
void InitDisplayFunctions();
void InitWindowFunctions();
void InitGraphicsFunctions();
void InitSpriteDrawFunctions();
void InitBackgroundDrawFunctions();
void InitResourceFunctions(int32_t generation);
void InitSurfaceFunctions();
void InitSoundFunctions();
void InitShaderFunctions();
void InitD3DFunctions();
void InitVertexFunctions();
void InitParticleFunctions();
void InitVovoFunctions();
void InitNetworkFunctions();
void InitPhysicsFunctions();
// Starts Steam first, then registers its built-ins.
void InitSteamFunctions();

namespace {
// What the game loop, below the built-ins, asks of them at start-up and shut-down; installed as
// the program starts, as the error policy is.
[[maybe_unused]] const bool g_RunBuiltinHooksInstalled =
    (Run_SetBuiltinHooks({ActionLibrary_RunInitCode, ActionLibrary_FreeInitCode, ActionLibrary_Finish,
                          VertexBuffer_SetReleaseMode, Vovo_ShutdownAchievements}),
     true);
}  // namespace

void InitTWLFunctions() {
    LogConsole.Output("HighScore..");
    Highscore_Load();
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
    InitSkeletonFunctions();
    LogConsole.Output("Action..");
    InitActionFunctions();
    LogConsole.Output("File..");
    InitFileFunctions();
    LogConsole.Output("Resource..");
    // No header read yet (a registration of its own): the current forms.
    InitResourceFunctions(g_GameHeader.generation > 0 ? g_GameHeader.generation : 800);
    LogConsole.Output("Interaction..");
    InitInteractionFunctions();
    LogConsole.Output("3D..");
    InitD3DFunctions();
    LogConsole.Output("Particle..");
    InitParticleFunctions();
    LogConsole.Output("Misc..");
    InitMiscFunctions();
    LogConsole.Output("DS..");
    InitDSFunctions();
    LogConsole.Output("Sound..");
    InitSoundFunctions();
    LogConsole.Output("Physics..");
    InitPhysicsFunctions();
    LogConsole.Output("Gamepad..");
    InitGamepadFunctions();
    LogConsole.Output("Buffers..");
    InitBufferFunctions();
    LogConsole.Output("Networking..");
    InitNetworkFunctions();
    LogConsole.Output("Shaders..");
    InitShaderFunctions();
    InitVertexFunctions();
    InitSteamFunctions();
    LogConsole.Output("Vovo..");
    InitVirtualKeyFunctions();
    InitVovoFunctions();
    LogConsole.Output("Fini\n");
}
