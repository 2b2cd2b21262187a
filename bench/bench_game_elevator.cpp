// The elevator fight in room_game: what the boss and everything its fight makes add to the room's
// step, from paired steps of the one room with the fight in its passes and out of them (target:
// under 50 us added a step); a chain of acid gas burning (30 acid clouds, 8 bug bullets and the
// explosion that lights them, one step each from the spark to the last cloud; target: under 1 ms
// of logic a step), timed whole and, in paired steps, as what it adds to the room's step. And the
// whole fight headless, from the boss's fall to its wreck handing control back, each of the nine
// hits given as a battle cabin gives it, to the boss diving in a side lane (target: the fight's
// 3,500 or so steps under 1 s).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <vector>

#include "BenchPaired.h"
#include "BenchRoomGame.h"
#include "Files/Graphics_API/Graphics_RecordingDevice.h"
#include "Files/Object/Instance_Main.h"
#include "Files/Value/Code_Function.h"

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// What the boss adds to room_game's step, in paired steps of the one room (bench/BenchPaired.h):
// the boss fighting over its arena (the camera on the shaft's centre, as the boss puts it there)
// and everything of the fight made since it came (its homing bullets and bombs, their bursts and
// flashes, the quake's stones and bursts, sparks, gas, bug bullets, cabin pieces, its name's
// banner) in the room's passes for one step and out of them for the other, the difference kept
// for each pair. So it holds the boss's events, its pieces' events, the runner's work on all of
// them and the other instances' collision questions that meet them. `life` is the boss's hit
// points left (2: its first life; 0: its last, with the fan of bug bullets at each rise);
// `drawing` adds the room's drawing to each step (on the recording device); `whole` 0 leaves out
// the boss's instance alone, its pieces staying in both halves. A run is `kPairs` pairs: the boss
// goes through its dives and its three attacks several times. Target: under 50 us added a step.
constexpr int kPairs = 3000;

constexpr int32_t kFightObjects[] = {o_hellevator,
                                     o_hellevator_bullet,
                                     o_helelvator_shoot_effect,
                                     o_hellevator_bomb,
                                     o_hellevator_explosion,
                                     o_hellevator_quake_effect,
                                     o_death_ground,
                                     o_spark,
                                     o_gas,
                                     o_acid_explosion,
                                     o_bug_bullet,
                                     o_cabine_crash,
                                     o_bossname,
                                     o_bossname_hellevator};

bool OfTheFight(const CInstance* i, int32_t firstId, bool whole = true) {
    if (i->m_id < firstId) return false;
    if (!whole) return i->m_id == firstId;
    return std::find(std::begin(kFightObjects), std::end(kFightObjects), i->m_objectIndex) != std::end(kFightObjects);
}

void PairedBossSteps(benchmark::State& state, bool control) {
    const double life = static_cast<double>(state.range(0));
    const bool drawing = state.range(1) != 0;
    const bool whole = state.range(2) != 0;
    bench::RoomGameTurn turn;
    if (!turn.ok()) return state.SkipWithError("room_game was not entered");
    CInstance* marker = bench::GameTurn::First(o_hellevator_camera_control);
    if (!marker) return state.SkipWithError("no centre marker");
    CInstance* boss = game::Make(o_hellevator, marker->m_x, marker->m_y - 336);
    if (!boss) return state.SkipWithError("no boss");
    const int32_t firstId = boss->m_id;
    game::SetV(boss, VAR_hp, life);
    turn.Frames(60);  // the fall in, the camera on the centre
    auto* device = dynamic_cast<RecordingDevice*>(g_GpuDevice);
    const bool wasDrawing = g_RunState.drawing;
    g_RunState.drawing = drawing;
    bench::PairedFigures f;
    double others = 0;  // instances made since the boss came that are not the fight's
    for (auto _ : state) {
        f = bench::PairedSteps(
            kPairs, [firstId, whole](const CInstance* i) { return OfTheFight(i, firstId, whole); }, [] { DoAStep(); },
            [device](bool) {
                if (device) device->draws.clear();  // what the step drew, which no frame's end takes
            },
            control);
    }
    for (CInstance* i = Run_Room ? Run_Room->m_Active.m_pFirst : nullptr; i; i = i->m_pNext)
        if (i->m_id >= firstId && !OfTheFight(i, firstId)) ++others;
    g_RunState.drawing = wasDrawing;
    if (!f.restored) return state.SkipWithError("the fight's instances were not out or back as asked");
    if (game::Count(o_hellevator) != 1) return state.SkipWithError("the boss is gone");
    state.counters["added_median_us"] = f.AddedMedian();
    state.counters["added_low_us"] = f.AddedLow();
    state.counters["added_high_us"] = f.AddedHigh();
    state.counters["added_p25_us"] = bench::Quantile(f.added, 0.25);
    state.counters["added_p75_us"] = bench::Quantile(f.added, 0.75);
    state.counters["with_median_us"] = f.WithMedian();
    state.counters["without_median_us"] = f.WithoutMedian();
    state.counters["fight_instances"] = f.groupSize;
    state.counters["other_new_instances"] = others;
    state.counters["pairs"] = static_cast<double>(f.added.size());
    state.counters["target_us"] = 50;
}
void BM_ElevatorBossAddedStep(benchmark::State& state) { PairedBossSteps(state, false); }
// The same pairs with the fight put back for both halves: the figures the method reads from two
// steps of the same room, its floor.
void BM_ElevatorBossAddedStepControl(benchmark::State& state) { PairedBossSteps(state, true); }
BENCHMARK(BM_ElevatorBossAddedStep)
    ->ArgNames({"life", "drawing", "whole"})
    ->Args({2, 0, 1})
    ->Args({0, 0, 1})
    ->Args({2, 1, 1})
    ->Args({2, 0, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ElevatorBossAddedStepControl)
    ->ArgNames({"life", "drawing", "whole"})
    ->Args({2, 0, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A leak's worth of acid clouds in a quiet corner with bug bullets among them, lit by one acid
// explosion: the steps until no cloud is left unburnt, each timed; the slowest step and the mean.
void BM_ElevatorGasChain(benchmark::State& state) {
    bench::RoomGameTurn turn;
    if (!turn.ok()) return state.SkipWithError("room_game was not entered");
    CInstance* self = bench::GameTurn::First(o_player);
    const double x = 9200, y = 600;
    // The room's own step, to take from the chain's.
    double base = 0;
    for (int k = 0; k < 30; ++k) {
        const auto start = Clock::now();
        DoAStep();
        base += Micros(Clock::now() - start) / 30;
    }
    double worst = 0, total = 0, steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 30; ++i) {
            CInstance* cloud = game::Make(o_gas, x + (i % 10) * 6, y + (i / 10) * 6);
            game::SetV(cloud, VAR_acid, 1);
            game::SetAlarm(cloud, 0, 600);
        }
        for (int i = 0; i < 8; ++i) {
            CInstance* b = game::Make(o_bug_bullet, x + 20 + i * 4, y - 30);
            game::SetDirection(b, 90);
            game::SetSpeed(b, 0.5);
        }
        game::Make(o_acid_explosion, x, y);
        state.ResumeTiming();
        for (int k = 0; k < 40 && game::Count(o_gas) > 0; ++k) {
            const auto start = Clock::now();
            DoAStep();
            const double us = Micros(Clock::now() - start);
            worst = std::max(worst, us);
            total += us;
            ++steps;
        }
        state.PauseTiming();
        for (int object : {o_gas, o_bug_bullet, o_acid_explosion})
            game::With(self, self, object, [](CInstance* i, CInstance*) { game::Destroy(i); });
        DoAStep();
        state.ResumeTiming();
    }
    state.counters["worst_step_us"] = worst;
    state.counters["mean_step_us"] = steps ? total / steps : 0;
    state.counters["room_step_us"] = base;
    state.counters["chain_added_us"] = steps ? total / steps - base : 0;
    state.counters["steps"] = steps / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ElevatorGasChain)->Unit(benchmark::kMillisecond)->Iterations(20);

// What the same chain adds to each of its steps, from paired steps (bench/BenchPaired.h): each
// step of the chain beside a step of the same room with the chain's instances out of it, the
// order of the two drawn for each pair; the medians of the differences for the chain's first step
// (the explosion lighting the clouds) and for its later ones, with the bounds that hold them with
// 95% confidence. Target: under 1 ms a step.
void BM_ElevatorGasChainAdded(benchmark::State& state) {
    bench::RoomGameTurn turn;
    if (!turn.ok()) return state.SkipWithError("room_game was not entered");
    CInstance* self = bench::GameTurn::First(o_player);
    const bool wasDrawing = g_RunState.drawing;
    g_RunState.drawing = false;  // logic alone
    const double x = 9200, y = 600;
    std::vector<double> first, later;
    uint32_t seed = 1;
    for (auto _ : state) {
        const int32_t firstId = Instance_GetLastId() + 1;
        for (int i = 0; i < 30; ++i) {
            CInstance* cloud = game::Make(o_gas, x + (i % 10) * 6, y + (i / 10) * 6);
            game::SetV(cloud, VAR_acid, 1);
            game::SetAlarm(cloud, 0, 600);
        }
        for (int i = 0; i < 8; ++i) {
            CInstance* b = game::Make(o_bug_bullet, x + 20 + i * 4, y - 30);
            game::SetDirection(b, 90);
            game::SetSpeed(b, 0.5);
        }
        game::Make(o_acid_explosion, x, y);
        auto member = [firstId](const CInstance* i) {
            return i->m_id >= firstId && (i->m_objectIndex == o_gas || i->m_objectIndex == o_bug_bullet ||
                                          i->m_objectIndex == o_acid_explosion);
        };
        for (int k = 0; k < 40 && game::Count(o_gas) > 0; ++k) {
            const bench::PairedFigures f = bench::PairedSteps(
                1, member, [] { DoAStep(); }, [](bool) {}, false, ++seed);
            (k == 0 ? first : later).push_back(f.added[0]);
        }
        for (int object : {o_gas, o_bug_bullet, o_acid_explosion})
            game::With(self, self, object, [](CInstance* i, CInstance*) { game::Destroy(i); });
        DoAStep();
    }
    g_RunState.drawing = wasDrawing;
    state.counters["first_step_added_us"] = bench::Quantile(first, 0.5);
    state.counters["first_step_low_us"] = bench::MedianBound(first, -1);
    state.counters["first_step_high_us"] = bench::MedianBound(first, 1);
    state.counters["later_step_added_us"] = bench::Quantile(later, 0.5);
    state.counters["later_step_low_us"] = bench::MedianBound(later, -1);
    state.counters["later_step_high_us"] = bench::MedianBound(later, 1);
    state.counters["steps"] =
        static_cast<double>(first.size() + later.size()) / static_cast<double>(state.iterations());
    state.counters["target_us"] = 1000;
}
BENCHMARK(BM_ElevatorGasChainAdded)->Unit(benchmark::kMillisecond)->Iterations(300);

// The fight from the boss's fall to the wreck's end: a hit whenever the boss dives below the
// centre in a side lane, as a cabin from that lane's column would meet it.
void BM_ElevatorWholeFight(benchmark::State& state) {
    bench::RoomGameTurn turn;
    if (!turn.ok()) return state.SkipWithError("room_game was not entered");
    CInstance* marker = bench::GameTurn::First(o_hellevator_camera_control);
    if (!marker) return state.SkipWithError("no centre marker");
    const double cx = marker->m_x, cy = marker->m_y;
    double steps = 0, hits = 0, won = 0;
    // A step draws the room while drawing is on, as the frame's step does: headless is without.
    const bool wasDrawing = g_RunState.drawing;
    g_RunState.drawing = false;
    for (auto _ : state) {
        CInstance* boss = game::Make(o_hellevator, cx, cy - 336);
        if (!boss) {
            g_RunState.drawing = wasDrawing;
            return state.SkipWithError("no boss");
        }
        const double id = boss->m_id;
        bool wreck = false;
        for (int k = 0; k < 8000; ++k) {
            DoAStep();
            ++steps;
            CInstance* b = game::Find(id);
            if (!b) {
                wreck = true;
                if (game::Count(o_hellevator_destroyer) == 0) break;
                continue;
            }
            const bool sideLane = std::fabs(std::fabs(b->m_x - cx) - 80) < 0.5;
            if (game::Eq(game::V(b, VAR_state), 0) && sideLane && b->m_y > cy - 40 && b->m_y <= cy - 32) {
                game::Call(b, b, FUNC_event_user, {3});
                ++hits;
            }
        }
        won += wreck && game::Count(o_hellevator_destroyer) == 0;
    }
    g_RunState.drawing = wasDrawing;
    const double n = static_cast<double>(state.iterations());
    state.counters["steps"] = steps / n;
    state.counters["hits"] = hits / n;
    state.counters["won"] = won / n;
}
BENCHMARK(BM_ElevatorWholeFight)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
