// The player's code in room_game: its step among 100 to 50,000 walls and platforms (the rest of the
// room put to sleep), with the collision index and with every question walking its list (the
// counter `queries` is the number of collision questions the step asks); the progress save with
// 200 quest flags, 57 shard keys and 141 dust keys; the death burst (kill_effect).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../game/GameApi.h"
#include "BenchGameTurn.h"
#include "Files/Object/Collision_Grid.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_State.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Linux/Main_CommandLine.h"
#include "Linux/Main_Entry.h"

namespace {

int64_t g_Queries = 0;
struct Wrapped {
    const char* name;
    TRoutine original;
};
Wrapped g_Wrapped[] = {{"collision_rectangle", nullptr}, {"collision_point", nullptr}, {"collision_line", nullptr}};
template <int k>
void Counting(Value* result, CInstance* self, CInstance* other, int argc, Value* args) {
    ++g_Queries;
    g_Wrapped[k].original(result, self, other, argc, args);
}
const TRoutine kCounting[] = {Counting<0>, Counting<1>, Counting<2>};

void CountQueries() {
    for (int k = 0; k < 3; ++k)
        for (int32_t f = 0; f < g_BuiltinFunctionCount; ++f)
            if (std::string(g_BuiltinFunctions[f].name) == g_Wrapped[k].name && g_BuiltinFunctions[f].routine != kCounting[k]) {
                g_Wrapped[k].original = g_BuiltinFunctions[f].routine;
                g_BuiltinFunctions[f].routine = kCounting[k];
            }
}

void Set(CInstance* i, const char* name, double v) {
    Value value;
    Value_SetReal(&value, v);
    Variable_SetValue(i, Code_Variable_Find(name), ARRAY_INDEX_NONE, &value);
}

// The game started as the program starts it, in room_game, with the player alone awake on a
// floor and `blocks` walls and platforms spread over the whole room.
CInstance* StartGame(int blocks) {
    if (!bench::StartGameTurn(std::filesystem::temp_directory_path() / "bench_game_player")) return nullptr;
    Command_RoomGoto(room_game);
    for (int k = 0; k < 5 && g_RunState.room != room_game; ++k) Main_Frame();
    CInstance* player = Command_InstanceFind(o_player, 0);
    if (!player) return nullptr;
    Command_DeactivateAll(player, true);
    Instance_ClearPendingActivations();
    std::mt19937 random(7);
    for (int n = 0; n < blocks; ++n) {
        const bool wall = n % 2 == 0;
        const float x = static_cast<float>(random() % 9600), y = static_cast<float>(random() % 6400);
        CInstance* b = Command_InstanceCreate(wall ? o_wall : o_platform, x, y);
        b->SetMaskIndex(wall ? mask_white16 : spr_platfrom);
        Set(b, "width", 16);
        Set(b, "height", wall ? 16 : 2);
    }
    CInstance* floor = Command_InstanceCreate(o_wall, 4800, 3208);
    floor->SetMaskIndex(mask_white16);
    floor->SetImageXscale(8);
    Set(floor, "width", 128);
    Set(floor, "height", 16);
    player->SetPosition(4800, 3191);
    // The reflector power on: the step also looks for a reflector ahead.
    if (Value* power = Code_GlobalSlot(GLOBAL_IS_REFLECTOR)) Value_SetReal(power, 1);
    twl_Object_o_player_Create_0(player, player);
    Main_Frame();
    CountQueries();
    return player;
}

void StopGame() { bench::EndGameTurn(); }

void BM_PlayerStep(benchmark::State& state) {
    bench::QuietStdout quiet;  // the runner's log is not among the figures
    Collision_SetIndexEnabled(state.range(1) != 0);
    CInstance* player = StartGame(static_cast<int>(state.range(0)));
    if (!player) return state.SkipWithError("the game did not start");
    g_Queries = 0;
    int64_t steps = 0;
    for (auto _ : state) {
        twl_Object_o_player_Step_0(player, player);
        ++steps;
    }
    state.counters["queries"] = steps ? static_cast<double>(g_Queries) / static_cast<double>(steps) : 0;
    StopGame();
    Collision_SetIndexEnabled(true);
}
BENCHMARK(BM_PlayerStep)
    ->ArgNames({"blocks", "index"})
    ->Args({100, 1})
    ->Args({10000, 1})
    ->Args({50000, 1})
    ->Args({10000, 0})
    ->Unit(benchmark::kMicrosecond);

// A save that always writes: the checkpoint is made inactive before each call.
void BM_SaveProgress(benchmark::State& state) {
    bench::QuietStdout quiet;  // the runner's log is not among the figures
    CInstance* player = StartGame(0);
    if (!player) return state.SkipWithError("the game did not start");
    for (int slot : {GLOBAL_QUEST, GLOBAL_PROGRESS, GLOBAL_MIRROR_DUST_DS, GLOBAL_MIRROR_DUSTS, GLOBAL_MIRROR_SHARD_DS,
                     GLOBAL_MIRROR_SHARDS})
        game::SetGlobal(slot, game::Call(player, player, FUNC_ds_list_create));
    for (int slot : {GLOBAL_PORTALS_ACTIVE_DS, GLOBAL_PORTALS_ACTIVE})
        game::SetGlobal(slot, game::Call(player, player, FUNC_ds_map_create));
    const auto fill = [&](int slot, int n, const char* prefix) {
        const game::Val list(*Code_GlobalSlot(slot));
        for (int k = 0; k < n; ++k)
            game::Call(player, player, FUNC_ds_list_add, {list, (std::string(prefix) + std::to_string(k * 37)).c_str()});
    };
    fill(GLOBAL_QUEST, 200, "quest_flag_");
    fill(GLOBAL_MIRROR_SHARD_DS, 57, "4096_");
    fill(GLOBAL_MIRROR_DUST_DS, 141, "2048_");
    game::SetGlobal(GLOBAL_DEATH_SPARK, 12);
    CInstance* checkpoint = Command_InstanceCreate(o_checkpoint_h, 4800, 3191);
    game::Set(checkpoint, VAR_name, "cp_bench");
    for (auto _ : state) {
        game::Set(checkpoint, VAR_active, 0);
        game::Script(twl_Script_save_progress, player, player, {checkpoint->m_id});
    }
    StopGame();
}
BENCHMARK(BM_SaveProgress)->Unit(benchmark::kMillisecond);

// The burst of a death at the player: the dying figure, the flash and 36 fragments (removed
// again outside the timing).
void BM_KillEffect(benchmark::State& state) {
    bench::QuietStdout quiet;  // the runner's log is not among the figures
    CInstance* player = StartGame(0);
    if (!player) return state.SkipWithError("the game did not start");
    for (auto _ : state) {
        game::Script(twl_Script_kill_effect, player, player, {player->m_x, player->m_y, 5});
        state.PauseTiming();
        for (int object : {o_player_die, o_player_kill_flash, o_kill_eff_2})
            game::With(player, player, object, [](CInstance* i, CInstance*) { Command_InstanceDestroy(i); });
        Run_Room->RemoveMarked();
        state.ResumeTiming();
    }
    StopGame();
}
BENCHMARK(BM_KillEffect)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
