// The screen-face boss's whole fight, headless (steps without drawing): the boss made at its zone,
// each round's weak points burst as the player's soul bursts them once the panel stands, until the
// boss is destroyed (target under 2 s for the whole fight). Once with the rest of room_game put to
// sleep, so that the figure is the fight's own, and once in the whole of room_game, whose own
// step (bench_game_room's BM_RoomGameStep) is the most of it. Prints the steps the fight took and
// the rounds it played.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "BenchRoomGame.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kZoneX = 7784, kZoneY = 872;
constexpr int kLimit = 20000;  // steps; a fight that has not ended by then has failed

struct Fight {
    int steps = 0, rounds = 0;
    bool beaten = false;
};

// Plays one fight from the boss's making to its destroy event.
Fight PlayTheFight() {
    Fight f;
    CInstance* boss = game::Make(o_smilescreen, kZoneX, kZoneY);
    if (!boss) return f;
    const int32_t id = boss->m_id;
    std::vector<CInstance*> weak;
    // A step draws the room while drawing is on, as the frame's step does: headless is without.
    const bool wasDrawing = g_RunState.drawing;
    g_RunState.drawing = false;
    while (f.steps < kLimit && Instance_Exists(nullptr, nullptr, id)) {
        DoAStep();
        ++f.steps;
        weak.clear();
        for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext)
            if (!i->m_marked && i->m_objectIndex == o_smilescreen_weakpoint) weak.push_back(i);
        if (!weak.empty()) ++f.rounds;
        for (CInstance* w : weak) twl_Object_o_smilescreen_weakpoint_Collision_7(w, boss);
    }
    g_RunState.drawing = wasDrawing;
    f.beaten = !Instance_Exists(nullptr, nullptr, id);
    return f;
}

// `alone`: every instance of the room put to sleep before the boss is made.
void Run(benchmark::State& state, bool alone) {
    Fight last;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* turn = new bench::RoomGameTurn();
        if (!turn->ok()) {
            delete turn;
            return state.SkipWithError("room_game was not entered");
        }
        if (alone) Command_DeactivateAll(nullptr, false);
        state.ResumeTiming();
        const auto start = Clock::now();
        last = PlayTheFight();
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(took);
        total += took;
        state.PauseTiming();
        delete turn;
        state.ResumeTiming();
        if (!last.beaten) return state.SkipWithError("the boss was not beaten");
    }
    state.counters["s_per_fight"] = total / static_cast<double>(state.iterations());
    state.counters["steps"] = last.steps;
    state.counters["rounds"] = last.rounds;
}
void BM_SmileFaceWholeFight(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_SmileFaceWholeFight)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SmileFaceWholeFightInRoomGame(benchmark::State& state) { Run(state, false); }
BENCHMARK(BM_SmileFaceWholeFightInRoomGame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
