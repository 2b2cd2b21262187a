// The game's controls and boot, run in process on the game's own data file as its tests run it:
// a step's worth of action questions (the player, the menu and the dialogue ask about a dozen),
// the key-name table, entering room_game (its instances and the 600-piece mirror line) and an
// idle step of room_game with the mirror line in place.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../game/GameApi.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_RecordingDevice.h"
#include "Files/IO/IO_Main.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_State.h"
#include "Files/Sound/Linux/Audio_Device.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Linux/Main_CommandLine.h"
#include "Linux/Main_Entry.h"
#include "Platform/Process.h"

namespace {

GpuDevice* MakeDevice(SDL_Window*, int32_t, int32_t, bool, bool) {
    auto* device = new RecordingDevice(GpuCaps());
    device->keepVertices = false;
    device->keepTextures = false;
    return device;
}

// The game started as the program starts it, with the recording device, a temporary save
// area, no frame pacing and no log text among the figures.
class Game {
public:
    Game() {
        // The runner's log goes nowhere while the game runs; the figures are printed after.
        std::fflush(stdout);
        stdout_ = dup(1);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        close(quiet);
        save_ = std::filesystem::temp_directory_path() / ("bench-game-" + std::to_string(getpid()));
        std::filesystem::create_directories(save_);
        setenv("XDG_DATA_HOME", save_.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("CI", "1", 0);
        Error_SetExitHandler([](int) {});
        AudioDevice_SetMode(AudioDeviceMode::Null);
        Main_InstallHost();
        const std::vector<std::string> arguments{"game"};
        Main_SetCommandLine(arguments);
        Main_ParseArguments(arguments);
        GR_D3D_SetDeviceFactory(MakeDevice);
        ok_ = Main_InitSubsystems() && Main_Start();
        g_RunState.wait = false;
    }
    ~Game() {
        g_RunState.running = false;
        EndGame();
        Main_Shutdown();
        Main_FreeAll();
        Run_FreeGlobals();
        DS_FreeAll();
        GR_D3D_SetDeviceFactory(nullptr);
        std::filesystem::remove_all(save_);
        std::fflush(stdout);
        dup2(stdout_, 1);
        close(stdout_);
    }
    bool Ok() const { return ok_ && g_RunState.running; }
    static void Frames(int n) {
        for (int k = 0; k < n && g_RunState.running; ++k) Main_Frame();
    }
    static CInstance* First(int32_t object) {
        for (CInstance* i = Run_Room ? Run_Room->m_Active.m_pFirst : nullptr; i; i = i->m_pNext)
            if (!i->m_marked && i->m_objectIndex == object) return i;
        return nullptr;
    }

private:
    std::filesystem::path save_;
    bool ok_ = false;
    int stdout_ = -1;
};

void BM_ActionQuestionsOfAStep(benchmark::State& state) {
    Game game;
    if (!game.Ok()) return state.SkipWithError("the game did not start");
    Game::Frames(3);
    IO_OnKeyDown(39, false);  // right held, so some answers are yes
    Game::Frames(1);
    CInstance* self = Game::First(o_ACS_control);
    const game::Val names[] = {"left", "right", "jump", "action", "up", "down", "inventory"};
    struct Question {
        NativeScript script;
        int name;
    } questions[] = {
        {twl_Script_ACS_held, 0},    {twl_Script_ACS_held, 1},    {twl_Script_ACS_held, 2},
        {twl_Script_ACS_held, 3},    {twl_Script_ACS_pressed, 2}, {twl_Script_ACS_pressed, 3},
        {twl_Script_ACS_pressed, 6}, {twl_Script_ACS_pressed, 4}, {twl_Script_ACS_pressed, 5},
        {twl_Script_ACS_pressed, 0}, {twl_Script_ACS_pressed, 1}, {twl_Script_ACS_released, 3},
    };
    for (auto _ : state) {
        double yes = 0;
        for (const Question& q : questions) {
            Value result{};
            Value* args[] = {const_cast<Value*>(names[q.name].Raw())};
            yes += Value_ToReal(q.script(self, nullptr, &result, 1, args));
            Value_Free(&result);
        }
        benchmark::DoNotOptimize(yes);
    }
    state.SetLabel("12 questions a step (target 5 us)");
}
BENCHMARK(BM_ActionQuestionsOfAStep)->Unit(benchmark::kMicrosecond);

void BM_KeyName(benchmark::State& state) {
    const game::Val codes[] = {90, 37, 32, 191, 16};
    size_t k = 0;
    for (auto _ : state) {
        Value result{};
        Value* args[] = {const_cast<Value*>(codes[k++ % 5].Raw())};
        twl_Script_get_keyName(nullptr, nullptr, &result, 1, args);
        benchmark::DoNotOptimize(result.str);
        Value_Free(&result);
    }
    state.SetLabel("a call (target 10 us)");
}
BENCHMARK(BM_KeyName);

// One frame that enters room_game from menu_room: the room's instances, their Create events,
// the loader's 600 mirror pieces and the camera. The way back is not timed.
void BM_EnterRoomGame(benchmark::State& state) {
    Game game;
    if (!game.Ok()) return state.SkipWithError("the game did not start");
    Game::Frames(2);
    for (auto _ : state) {
        state.PauseTiming();
        Command_RoomGoto(room_game);
        state.ResumeTiming();
        Game::Frames(1);
        state.PauseTiming();
        if (g_RunState.room != room_game) {
            state.ResumeTiming();
            return state.SkipWithError("not in room_game");
        }
        Command_RoomGoto(menu_room);
        Game::Frames(1);
        state.ResumeTiming();
    }
    state.SetLabel("target 10 ms");
}
BENCHMARK(BM_EnterRoomGame)->Unit(benchmark::kMillisecond)->Iterations(20);

// A step of room_game once the fade is over: the mirror line stands, nothing moves.
void BM_IdleStepOfRoomGame(benchmark::State& state) {
    Game game;
    if (!game.Ok()) return state.SkipWithError("the game did not start");
    Game::Frames(2);
    Command_RoomGoto(room_game);
    Game::Frames(25);
    if (g_RunState.room != room_game) return state.SkipWithError("not in room_game");
    for (auto _ : state) Game::Frames(1);
    if (!g_RunState.running || g_RunState.room != room_game) state.SkipWithError("the game left room_game");
    state.SetLabel("a frame (target 0.5 ms)");
}
BENCHMARK(BM_IdleStepOfRoomGame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
