// The elevator fight's logic in room_game, with no drawing: one step of the whole room with the
// boss fighting in its arena beside the same room without it (target: under 50 us added a step),
// and a chain of acid gas burning (30 acid clouds, 8 bug bullets and the explosion that lights
// them, one step each from the spark to the last cloud; target: under 1 ms of logic a step). And
// the whole fight headless, from the boss's fall to its wreck handing control back, each of the
// nine hits given as a battle cabin gives it, to the boss diving in a side lane (target: the
// fight's 3,500 or so steps under 1 s).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "BenchRoomGame.h"
#include "Files/Code/Code_Function.h"

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Steps of the room, the camera on the arena, with the boss fighting there or not.
void RoomSteps(benchmark::State& state, bool boss) {
    bench::RoomGameTurn turn;
    if (!turn.ok()) return state.SkipWithError("room_game was not entered");
    CInstance* marker = bench::GameTurn::First(o_hellevator_camera_control);
    if (!marker) return state.SkipWithError("no centre marker");
    if (boss && !game::Make(o_hellevator, marker->m_x, marker->m_y - 336)) return state.SkipWithError("no boss");
    if (!boss) bench::RoomGameTurn::Watch(o_hellevator_camera_control, 1);
    turn.Frames(60);
    for (auto _ : state) DoAStep();
    state.counters["bosses"] = game::Count(o_hellevator);
}
void BM_ElevatorArenaStepWithoutBoss(benchmark::State& state) { RoomSteps(state, false); }
void BM_ElevatorArenaStepWithBoss(benchmark::State& state) { RoomSteps(state, true); }
BENCHMARK(BM_ElevatorArenaStepWithoutBoss)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ElevatorArenaStepWithBoss)->Unit(benchmark::kMicrosecond);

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

// The fight from the boss's fall to the wreck's end: a hit whenever the boss dives below the
// centre in a side lane, as a cabin from that lane's column would meet it.
void BM_ElevatorWholeFight(benchmark::State& state) {
    bench::RoomGameTurn turn;
    if (!turn.ok()) return state.SkipWithError("room_game was not entered");
    CInstance* marker = bench::GameTurn::First(o_hellevator_camera_control);
    if (!marker) return state.SkipWithError("no centre marker");
    const double cx = marker->m_x, cy = marker->m_y;
    double steps = 0, hits = 0, won = 0;
    for (auto _ : state) {
        CInstance* boss = game::Make(o_hellevator, cx, cy - 336);
        if (!boss) return state.SkipWithError("no boss");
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
    const double n = static_cast<double>(state.iterations());
    state.counters["steps"] = steps / n;
    state.counters["hits"] = hits / n;
    state.counters["won"] = won / n;
}
BENCHMARK(BM_ElevatorWholeFight)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
