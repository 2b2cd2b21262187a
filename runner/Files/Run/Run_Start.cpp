// Start-up and shut-down sequence of a turn of the restart loop.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/Buffer_Vertex.h"
#include "Files/Code/Code_VM.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Graphics/Graphics_BuiltinImages.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Graphics_API/Graphics_Display.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "Files/Graphics_API/Graphics_Textures.h"
#include "Files/Graphics_API/Graphics_VertexFormat.h"
#include "Files/Graphics_API/Graphics_Window.h"
#include "Files/IAP/IAP_Main.h"
#include "Files/IO/Async_Requests.h"
#include "Files/IO/File_Handles.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IniFile.h"
#include "Files/IO/LoadSave.h"
#include "Files/Network/Networking_Manager.h"
#include "Files/Object/Instance_Main.h"
#include "Files/Object/Object_Main.h"
#include "Files/Option/Option_Main.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Profile/DebugOverlay.h"
#include "Files/Profile/Profiler.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/Run_Draw.h"
#include "Files/Run/Run_ErrorPolicy.h"
#include "Files/Run/Run_GameSave.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_Score.h"
#include "Files/Run/Run_Splash.h"
#include "Files/Run/Run_State.h"
#include "Files/Run/Run_Step.h"
#include "Files/Runner/Runner_Load.h"
#include "Files/Script/Script_Main.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Sound/Sound_Main.h"
#include "Files/Steam/Steam_Binding.h"
#include "Files/Support/Support_DLL.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_File.h"
#include "Files/Timeline/TimeLine_Main.h"
#include "Files/Value/Code_Constant.h"
#include "Files/Value/Code_Function.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"
#include "Platform/Process.h"
#include "Platform/Switches.h"
#include "Platform/Timing.h"

namespace {
// The error reporter asks the game loop for the site and the ending: installed
// with the run state, so that every program holding a game loop has the policy.
struct ErrorPolicyAtLoad {
    ErrorPolicyAtLoad() { Run_InstallErrorPolicy(); }
} g_ErrorPolicyAtLoad;
}  // namespace

namespace {
RunBuiltinHooks g_BuiltinHooks = {nullptr, nullptr, nullptr, nullptr, nullptr};
}  // namespace

void Run_SetBuiltinHooks(const RunBuiltinHooks& hooks) { g_BuiltinHooks = hooks; }

namespace {

// Each step of PrepareGame: its log line, its work and the message shown when it fails.
struct PrepareStep {
    const char* log;
    bool (*run)();
    const char* failure;
};

bool Room_PrepareSucceeded() { return Room_Prepare() == 1; }

const PrepareStep PREPARE_STEPS[] = {
    {"Extension_Prepare() \n", Extension_Prepare, "Failed to prepare extension packages."},
    {"Code_Constant_Prepare() \n", Code_Constant_Prepare, "Failed to define the constants."},
    {"Script_Prepare() \n", Script_Prepare, "Failed to compile the scripts."},
    {"TimeLine_Prepare() \n", TimeLine_Prepare, "Failed to compile the actions in the time lines."},
    {"Object_Prepare() \n", Object_Prepare, "Failed to compile the actions in the objects."},
    {"Room_Prepare() \n", Room_PrepareSucceeded, "Failed to compile the actions in the objects."},
    {"Sound_Prepare() \n", Sound_Prepare, "Failed to prepare the sounds."},
};

}  // namespace

bool Main_InitSubsystems() {
    size_t builtinBytes = 0;
    const BuiltinImageTable* builtins = Graphics_BuiltinImageTable(&builtinBytes);
    GR_Texture_SetBuiltinTable(builtins, builtinBytes);
    Timing_Init();
    Main_InitWin32();
    File_InitTempDirectory();
    Draw_Init();
    Particle_Init();
    Code_Constant_Init();
    Window_ClearViewPorts();
    Run_InitGlobals();
    Variable_InitBuiltIns();
    Instance_ResetPendingLists();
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

void StartGame() {
    LogConsole.Output("StartGame()\n");
    Object_BuildEventLists();
    g_RunState.score = 0;
    g_RunState.lives = -1;
    g_RunState.cursorSprite = -1;
    g_RunState.stepCounter = 0;
    g_RunState.transitionKind = 0;
    if (g_BuiltinHooks.runInitCode)
        g_BuiltinHooks.runInitCode();  // nothing to run is no failure: the game starts either way
    // A missing or failing initialisation function has ended the game: no room starts.
    if (!Extension_RunInitFunctions()) return;
    Window_SetCursor(g_GameOptions.showCursor ? 0 : -1);
    GR_D3D_SetInterpolation(g_RenderSettings.startupInterpolation);
    LiveRooms.assign(static_cast<size_t>(std::max<int32_t>(Room_GetCount(), 0)), nullptr);
    Instance_FreePersistentCopies();
    // A game that waits for the debugger starts its first room when the debugger resumes it.
    g_RunState.newRoom = Debug_WaitingForDebugger() ? -1 : Room_GetFirst();
    if (g_RunState.newRoom >= 0) {
        Room_Start(g_RunState.newRoom, true);
        if (g_RunState.newRoom >= 0) {
            // The first room asked for another one before the main loop began (an
            // end or restart is left to the main loop).
            Room_End(false);
            Room_Start(g_RunState.newRoom, false);
        }
    }
    LogConsole.Output("StartGame() - DONE\n");
    MemoryManager_DumpTotal();
}

// The profiler: for the debugger in debug mode or with the debugger link on
// (sending once the debugger enables it), dumping to a file with
// "-profiledump"; left uninitialised (every mark off) otherwise. The overlay's
// switch word starts from the command line and the options.
static void StartProfilerAndOverlay() {
    DebugOverlayFlags = static_cast<uint32_t>(g_Switches.debugLevel & 0xFF);
    if (g_Switches.debugLevel & 0x10000) DebugOverlayFlags |= OVERLAY_AUDIO_TABLE;
    if (g_Switches.debug || Debug_IsOn()) CProfiler::Init(nullptr, 0);
    else if (!g_Switches.profileDumpFile.empty())
        CProfiler::Init(g_Switches.profileDumpFile.c_str(), g_Switches.profileDumpCount);
}

void Run_Start() {
    StartProfilerAndOverlay();
    if (!g_RunState.running) {
        g_RunState.running = true;
        StartGame();
    }
    g_RunState.running = true;
    g_RunState.paused = false;
    if (Debug_WaitingForDebugger()) {
        g_RunState.paused = true;
        DebugConsole.Output("...Waiting for debugger to connect...\n");
    }
    Main_PrepareMainLoop();
}

bool Main_DoTheWork() {
    std::srand(2101988);
    g_RunState.preparing = true;
    g_RunState.prepareFailed = false;
    if (!LoadGameData() || g_RunState.prepareFailed) {
        g_RunState.preparing = false;
        LogConsole.Output("Failed to load the game\n");
        return false;
    }
    // A game starts in the first room of its room order: with none it could only show an empty
    // window for ever.
    if (Room_GetFirst() < 0) {
        g_RunState.preparing = false;
        Main_MessageBox("The game has no room to start in: its room order is empty.");
        return false;
    }
    LoadSave_Prepare();
    Variable_InitGlobals();
    LogConsole.Output("PrepareGame()\n");
    const bool prepared = PrepareGame() && !g_RunState.prepareFailed;
    g_RunState.preparing = false;
    if (!prepared) return false;
    LogConsole.Output("Run_Start\n");
    Run_Start();
    return true;
}

// The remote debugger link, when the command line asks for it; it stays on
// across restarts and game changes.
static void StartDebuggerLink() {
    if (!g_Switches.debugger || Debug_IsOn()) return;
    DebugLinkSettings settings;
    settings.address = g_Switches.debuggerAddress;
    settings.port = g_Switches.debuggerPort;
    settings.waitForDebugger = g_Switches.debuggerWait;
    settings.announceAddress = g_Switches.debuggerAnnounceAddress;
    settings.announcePort = g_Switches.debuggerAnnouncePort;
    Debug_SetRunHooks({[] { Room_Start(Room_GetFirst(), true); }, Command_GameRestart});
    Debug_InitRemoteInterface(settings);
}

bool Main_Start() {
    LogConsole.Output("\n***************************************\n*     Vovo Games Runner v%d.%d(%d)[r%d]    *\n"
                      "***************************************\t \n",
                      99999, 99998, 99997, 99996);
    RunnerLoadGame();
    if (!g_Form.image) return true;  // a game change whose data is missing ends here; the turn goes on
    LogConsole.Output("Get Resolution\n");
    Form_GetHeaderInformation(g_Form.image, g_Form.imageSize);
    LogConsole.Output("Create Window\n");
    // Headless runs never open a window: every device-level call then does nothing.
    if (!g_Switches.headless) Window_Create(static_cast<int32_t>(g_GameHeader.windowWidth),
                                            static_cast<int32_t>(g_GameHeader.windowHeight));
    LogConsole.Output("Init Graphics\n");
    if (!g_Switches.headless && !Form_InitGraphics()) return false;
    LogConsole.Output("IO Init\n");
    IO_Init();
    LogConsole.Output("Process Messages\n");
    Main_ProcessMessages();
    LogConsole.Output("Splash!\n");
    if (!g_Switches.headless && !g_Switches.noSplash && Main_SplashWanted()) Main_ShowSplash();
    LogConsole.Output("Start Frame\n");
    Start_Frame();
    LogConsole.Output("Part Create Textures\n");
    if (!g_Switches.headless) Particle_CreateTextures();
    LogConsole.Output("Debug Init Remote Interface\n");
    LogConsole.Output("VM Init\n");
    VM_Init();
    StartDebuggerLink();
    LogConsole.Output("Create Score Form\n");
    LogConsole.Output("Create Load Form\n");
    LogConsole.Output("Create Error Form\n");
    LogConsole.Output("Do The Work\n");
    return Main_DoTheWork();
}

void EndGame() {
    Audio_StopAll(true);
    Room_End(true);
    Room_FreeLiveRooms();
    // A missing or failing finalisation function has ended the game already.
    if (!Extension_RunFinalFunctions()) return;
    // A fatal error's quit request ends this game only.
    Main_DiscardPostedQuit();
    // What this game asked for and was not delivered yet is not the next game's
    // (a restart, a game change): its records and their maps go with it.
    Async_ClearRequests();
    Window_SetCursor(0);
    // The next game starts from the default text drawing state, render states
    // and no vertex formats (its first format handle is the first one again).
    Text_ResetDrawState();
    GR_D3D_ResetRenderStates();
    VertexFormat_Reset();
}

bool Form_RequestedDisplayMode(int32_t mode[4]) {
    const GameOptions& o = g_GameOptions;
    static constexpr int32_t kWidths[] = {320, 640, 800, 1024, 1280, 1600};
    static constexpr int32_t kHeights[] = {240, 480, 600, 768, 1024, 1200};
    static constexpr int32_t kFrequencies[] = {60, 70, 85, 100, 120};
    const bool resolution = o.resolution >= 1 && o.resolution <= 6;
    mode[0] = resolution ? kWidths[o.resolution - 1] : -1;
    mode[1] = resolution ? kHeights[o.resolution - 1] : -1;
    mode[2] = o.frequency >= 1 && o.frequency <= 5 ? kFrequencies[o.frequency - 1] : -1;
    mode[3] = o.colourDepth == 1 ? 16 : o.colourDepth == 2 ? 32 : -1;
    return o.changeDisplayMode;
}

bool Form_InitGraphics() {
    int32_t mode[4];
    if (Form_RequestedDisplayMode(mode)) Display_SetMode(mode[0], mode[1], mode[2], mode[3]);
    LogConsole.Output("GR_D3D_Init()\n");
    uint32_t flags = 0;
    const uint32_t info = g_GameHeader.infoFlags;
    if (info & WINDOW_FLAG_FULLSCREEN) flags |= GIF_FULLSCREEN;
    if (info & WINDOW_FLAG_KEEP_ASPECT) flags |= GIF_KEEP_ASPECT;
    if (info & WINDOW_FLAG_BORDERLESS) flags |= GIF_SINGLE_PUMP;
    if (!GR_D3D_Init(g_WindowState.window, static_cast<int32_t>(g_GameHeader.windowWidth),
                     static_cast<int32_t>(g_GameHeader.windowHeight), flags))
        return false;
    LogConsole.Output("Background_InitTextures()\n");
    LogConsole.Output("Sprite_InitTextures()\n");
    LogConsole.Output("Font_InitTextures()\n");
    GR_D3D_PostInit();
    return true;
}

void Main_Shutdown() {
    CProfiler::DumpIfRequested();
    Highscore_Save();
    if (g_BuiltinHooks.shutdownAchievements) g_BuiltinHooks.shutdownAchievements();
    Steam_Shutdown();
    Sound_Shutdown();
    IO_Shutdown();
}

void Main_FreeAll() {
    // The debugger's breakpoints and handles name this turn's code and values.
    Debug_EndGameTurn();
    Code_Constant_Free();
    Code_Function_Free();
    Instance_FreePersistentCopies();
    Form_FreeResources();
    File_DeleteTempDirectory();
    // What game code wrote and did not close yet is stored, not lost.
    MemoryManager_Free(Ini_Close());
    if (g_BuiltinHooks.freeInitCode) g_BuiltinHooks.freeInitCode();
    File_CloseAll();
    // Sockets and servers close before the buffers and maps their events use.
    Network_DestroyAllSockets();
    // Products and purchases belong to the game that ends.
    IAP_Reset();
    // The game's data structures and buffers belong to its turn: the next game
    // starts without them.
    DS_FreeAll();
    Buffer_FreeAll();
    VertexBuffer_FreeAll();
    VM_FreeArguments();
    Variable_FreeAll();
    if (g_BuiltinHooks.finish) g_BuiltinHooks.finish();
    CProfiler::Free();
    GR_D3D_DumpFrameStats();
    Particle_Free();
    Text_Shutdown();
    GR_D3D_Shutdown();
    Window_Destroy();
    Main_ShutdownGdiPlus();
    VM_FreeInstanceList();
}

void Main_ExitProcess(int code) {
    std::fflush(stdout);
    // A failure while freeing ends the process without freeing twice.
    static bool exiting = false;
    if (!exiting) {
        exiting = true;
        Room_FreeLiveRooms();
        Main_Shutdown();
        Main_FreeAll();
        Run_FreeGlobals();
        // The external functions' records live for the whole process.
        DLL_DeleteAll();
    }
    std::fflush(stdout);
    std::exit(code);
}

namespace {
bool g_ReleaseMode = true;  // the checked routines are the ones registered at start-up
}  // namespace

void Main_SetReleaseMode(bool flag) {
    g_ReleaseMode = flag;
    DS_InitGridAccessFunctions(flag);
    if (g_BuiltinHooks.setReleaseMode) g_BuiltinHooks.setReleaseMode(flag);
}

bool Main_GetReleaseMode() { return g_ReleaseMode; }

void Run_InitGlobals() {
    const int32_t pending = g_RunState.newRoom;  // StartGame sets it
    g_RunState = RunState();
    g_RunState.newRoom = pending;
}

void Run_SetCurrentRoom(CRoom* room) { Run_Room = room; }

void Run_FreeGlobals() {
    // The captions, the requested game_load file, the file names and folders.
    const RunState initial;
    g_RunState.captionScore = initial.captionScore;
    g_RunState.captionLives = initial.captionLives;
    g_RunState.captionHealth = initial.captionHealth;
    GameSave_ClearQueue();
    Main_SetGameFileName(std::string());
    Main_SetWorkingDirectory(std::string());
    Main_ClearGameFileDirectory();
    // The header's game id and state.
    g_GameHeader.gameId = 0;
    std::fill(std::begin(g_GameHeader.opaque16), std::end(g_GameHeader.opaque16), uint8_t{0});
    // The application surface: no handle, and its sizes, its drawing switch and
    // any resize request as a start has them (the next game takes its own sizes).
    Surface_SetApplicationId(SURFACE_NO_APPLICATION);
    Draw_ResetState();
}
