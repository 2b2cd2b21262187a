// The shared world scripts per step, with the game started in process (its first room held, the
// recording device drawing): 2,000 reflecting objects kept in step by handle_reflection, and the
// dialogue box's draw event with its text measured every frame (a question line, the heaviest).
#include <benchmark/benchmark.h>

#include <vector>

#include "../game/GameApi.h"
#include "BenchGameTurn.h"
#include "Files/Run/Run_Command.h"

namespace {

// The game's turn with the mirror line's edge where room_game puts it.
class GameTurn : public bench::GameTurn {
public:
    GameTurn() {
        if (Ok()) game::SetGlobal(GLOBAL_MIRROR_EDGE, 3096);
    }
    bool ok() const { return Ok(); }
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
