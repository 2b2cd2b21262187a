// Start-up and shut-down sequence of a turn of the restart loop.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Function.h"
#include "Files/Run/Run_State.h"
#include "Files/Runner/Runner_Load.h"
#include "Files/Variable/Variable_Main.h"
#include "Linux/Main_Entry.h"
#include "Linux/Timing.h"
#include "Platform/MemoryManager.h"

RunState g_RunState;

namespace {

// Each step of PrepareGame: its log line, its work and the message shown when it fails.
struct PrepareStep {
    const char* log;
    bool (*run)();
    const char* failure;
};

bool Succeed() { return true; }

const PrepareStep PREPARE_STEPS[] = {
    {"Extension_Prepare() \n", Succeed, "Failed to prepare extension packages."},
    {"Code_Constant_Prepare() \n", Code_Constant_Prepare, "Failed to define the constants."},
    {"Script_Prepare() \n", Succeed, "Failed to compile the scripts."},
    {"TimeLine_Prepare() \n", Succeed, "Failed to compile the actions in the time lines."},
    {"Object_Prepare() \n", Succeed, "Failed to compile the actions in the objects."},
    {"Room_Prepare() \n", Succeed, "Failed to compile the actions in the objects."},
    {"Sound_Prepare() \n", Succeed, "Failed to prepare the sounds."},
};

}  // namespace

bool Main_InitSubsystems() {
    Timing_Init();
    Main_InitWin32();
    Code_Constant_Init();
    Run_InitGlobals();
    Variable_InitBuiltIns();
    Main_ProcessMessages();
    return true;
}

bool PrepareGame() {
    for (const PrepareStep& step : PREPARE_STEPS) {
        LogConsole.Output("%s", step.log);
        if (!step.run()) {
            Main_MessageBox(step.failure);
            return false;
        }
    }
    LogConsole.Output("InitGraphics() \n");
    LogConsole.Output("Finished PrepareGame() \n");
    return true;
}

void Run_Start() {}

bool Main_DoTheWork() {
    std::srand(2101988);
    if (!LoadGameData()) {
        LogConsole.Output("Failed to load the game\n");
        return false;
    }
    Variable_InitGlobals();
    LogConsole.Output("PrepareGame()\n");
    if (!PrepareGame()) return false;
    LogConsole.Output("Run_Start\n");
    Run_Start();
    return true;
}

void Main_Start() {
    LogConsole.Output("\n***************************************\n*     Vovo Games Runner v%d.%d(%d)[r%d]    *\n"
                      "***************************************\t \n",
                      99999, 99998, 99997, 99996);
    RunnerLoadGame();
    if (!g_Form.image) return;  // a game change whose data is missing ends here
    LogConsole.Output("Get Resolution\n");
    Form_GetHeaderInformation(g_Form.image, g_Form.imageSize);
    LogConsole.Output("Create Window\n");
    LogConsole.Output("Init Graphics\n");
    LogConsole.Output("IO Init\n");
    LogConsole.Output("Process Messages\n");
    Main_ProcessMessages();
    LogConsole.Output("Splash!\n");
    LogConsole.Output("Start Frame\n");
    LogConsole.Output("Part Create Textures\n");
    LogConsole.Output("Debug Init Remote Interface\n");
    LogConsole.Output("VM Init\n");
    LogConsole.Output("Create Score Form\n");
    LogConsole.Output("Create Load Form\n");
    LogConsole.Output("Create Error Form\n");
    LogConsole.Output("Do The Work\n");
    Main_DoTheWork();
}

void EndGame() {}

void Main_Shutdown() {}

void Main_FreeAll() {
    Code_Constant_Free();
    Code_Function_Free();
    Variable_FreeAll();
    Form_Free();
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
