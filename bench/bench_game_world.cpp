// The shared world scripts per step, with the game started in process (its first room held, the
// recording device drawing): 2,000 reflecting objects kept in step by handle_reflection, and the
// dialogue box's draw event with its text measured every frame (a question line, the heaviest).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../game/GameApi.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_RecordingDevice.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_State.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Linux/Main_CommandLine.h"
#include "Linux/Main_Entry.h"

namespace {

GpuDevice* MakeDevice(SDL_Window*, int32_t, int32_t, bool, bool) {
    auto* device = new RecordingDevice(GpuCaps());
    device->keepVertices = false;
    device->keepTextures = false;
    return device;
}

// Standard output goes nowhere while it lives: the runner's log would sit among the figures.
class Quiet {
public:
    Quiet() {
        std::fflush(stdout);
        saved_ = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            close(null);
        }
    }
    ~Quiet() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, 1);
            close(saved_);
        }
    }

private:
    int saved_ = -1;
};

// The game's turn, started as the program starts it, without frame pacing, its save area in a
// temporary folder.
class GameTurn {
public:
    GameTurn() {
        Quiet quiet;
        char folder[] = "/tmp/bench_game_world_XXXXXX";
        if (mkdtemp(folder)) {
            folder_ = folder;
            setenv("XDG_DATA_HOME", folder, 1);
            setenv("XDG_CONFIG_HOME", folder, 1);
        }
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("CI", "1", 0);
        Error_SetExitHandler([](int) {});
        Main_InstallHost();
        std::vector<std::string> arguments = {"game"};
        Main_SetCommandLine(arguments);
        Main_ParseArguments(arguments);
        GR_D3D_SetDeviceFactory(MakeDevice);
        ok_ = Main_InitSubsystems() && Main_Start();
        g_RunState.wait = false;
        game::SetGlobal(GLOBAL_MIRROR_EDGE, 3096);
    }
    ~GameTurn() {
        Quiet quiet;
        g_RunState.running = false;
        EndGame();
        Main_Shutdown();
        Main_FreeAll();
        Main_PrepareRestart();
        Run_FreeGlobals();
        GR_D3D_SetDeviceFactory(nullptr);
        DS_FreeAll();
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
    std::string folder_;
};

void BM_HandleReflection2000(benchmark::State& state) {
    GameTurn turn;
    if (!turn.ok()) return state.SkipWithError("the game did not start");
    std::vector<CInstance*> owners;
    for (int i = 0; i < 2000; ++i) {
        CInstance* owner = Command_InstanceCreate(o_visuals, static_cast<float>(i % 360), 3000.0f - i % 50);
        game::Script(twl_Script_create_reflection, owner, owner, {o_visuals});
        owners.push_back(owner);
    }
    for (auto _ : state)
        for (CInstance* owner : owners) game::Script(twl_Script_handle_reflection, owner, owner);
    state.counters["objects"] = static_cast<double>(owners.size());
}
BENCHMARK(BM_HandleReflection2000)->Unit(benchmark::kMicrosecond);

// A box showing the game's one question line above its speaker; null when it could not be made.
CInstance* ShowQuestionBox() {
    CInstance* speaker = Command_InstanceCreate(o_stolen_reflection, 180, 150);
    CInstance* creator = Command_InstanceCreate(o_freind, 100, 150);
    if (!speaker || !creator) return nullptr;
    const game::Val box = game::Script(twl_Script_dlg_create, creator, creator);
    game::Script(twl_Script_dlg_add_text, creator, creator,
                 {box, o_stolen_reflection, "Would you like to by it#for 10 death sparks?|Yes|No"});
    game::Script(twl_Script_dlg_start, creator, creator, {box});
    return Command_InstanceFind(static_cast<int32_t>(box.Real()), 0);
}

// The text the box measures every frame for that line: the prompt, the answer row's fixed text and
// height, each answer.
void BM_DialogueBoxTextMeasure(benchmark::State& state) {
    GameTurn turn;
    if (!turn.ok()) return state.SkipWithError("the game did not start");
    CInstance* box = ShowQuestionBox();
    if (!box) return state.SkipWithError("no dialogue box");
    const game::Val prompt = game::Get(box, VAR_curtext);
    for (auto _ : state) {
        game::Call(box, box, FUNC_draw_set_font, {f_main});
        double sum = game::Call(box, box, FUNC_string_width, {prompt}).Real();
        sum += game::Call(box, box, FUNC_string_height, {prompt}).Real();
        sum += game::Call(box, box, FUNC_string_height, {"QUESTION"}).Real();
        sum += game::Call(box, box, FUNC_string_width, {"Not an array given"}).Real();
        for (const char* answer : {"Yes", "No"}) sum += game::Call(box, box, FUNC_string_width, {answer}).Real();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_DialogueBoxTextMeasure)->Unit(benchmark::kMicrosecond);

// Whole frames of the held first room, with the box showing and without it: the difference is the
// box's step and draw (its measuring, face, frame, text and answer row).
void BM_FrameWithDialogueBox(benchmark::State& state) {
    GameTurn turn;
    if (!turn.ok()) return state.SkipWithError("the game did not start");
    for (CInstance* i = Command_InstanceFind(o_loader, 0); i; i = Command_InstanceFind(o_loader, 0))
        Command_InstanceDestroy(i);
    if (state.range(0) && !ShowQuestionBox()) return state.SkipWithError("no dialogue box");
    for (auto _ : state) Main_Frame();
}
BENCHMARK(BM_FrameWithDialogueBox)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
