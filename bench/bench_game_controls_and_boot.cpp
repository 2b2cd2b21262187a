// The game's controls and boot, run in process on the game's own data file as its tests run it:
// a step's worth of action questions (the player, the menu and the dialogue ask about a dozen),
// the key-name table, entering room_game (its instances and the 600-piece mirror line) and an
// idle step of room_game with the mirror line in place.
#include <benchmark/benchmark.h>

#include <vector>

#include "../game/GameApi.h"
#include "BenchGameTurn.h"
#include "Files/IO/IO_Main.h"
#include "Files/Run/Run_Command.h"

namespace {

using Game = bench::GameTurn;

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
