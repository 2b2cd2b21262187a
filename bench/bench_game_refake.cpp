// The fake reflection's noise churn at its busiest, in room_game as the game builds it: the ring
// of eight strike apples a death bursts out of the set, each leaving a noise every two steps, with
// a 13-noise burst of an apple every 10 steps, kept going so that the noise lives out its whole
// cycle (its creation, its jitter and blink every step, its end). Each pass times whole steps of
// the room with the churn and the same steps without it, in this thread's processor time, and
// reports both and their difference, the churn's cost per step (target: under 0.5 ms).
#include <benchmark/benchmark.h>

#include <time.h>

#include "../game/GameApi.h"
#include "BenchGameTurn.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_State.h"

namespace {

constexpr double kX = 9200, kY = 1000;  // a quiet corner of the room, outside every area

class ArenaTurn : public bench::GameTurn {
public:
    ArenaTurn() {
        if (!Ok()) return;
        for (int k = 0; k < 10 && g_RunState.room != menu_room && g_RunState.running; ++k) Main_Frame();
        Command_RoomGoto(room_game);
        for (int k = 0; k < 5 && g_RunState.room != room_game && g_RunState.running; ++k) Main_Frame();
        Main_Frame();
        player_ = First(o_player);
        inRoom_ = g_RunState.room == room_game && player_;
        if (inRoom_) game::Set(player_, VAR_die, 1);  // nothing here ends the turn
    }
    bool ok() const { return Ok() && inRoom_; }

    // One step of the room; with `churn`, the strike apples kept at eight and a burst every 10th.
    void Step(bool churn) {
        if (churn) {
            while (game::Count(o_refake_apple_strike) < 8) {
                CInstance* apple = game::Make(o_refake_apple_strike, kX, kY);
                if (!apple) break;
                game::SetDirection(apple, 45.0 * game::Count(o_refake_apple_strike));
                game::SetSpeed(apple, 1);
            }
            if (++steps_ % 10 == 0) game::Destroy(game::Make(o_refake_apple_bottom, kX, kY));
        }
        Main_Frame();
    }
    // Milliseconds of this thread's processor time per step over `n` steps (the machine's other
    // work left out).
    double Time(bool churn, int n) {
        const double start = ThreadMs();
        for (int k = 0; k < n; ++k) Step(churn);
        return (ThreadMs() - start) / n;
    }
    static double ThreadMs() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    }
    void Clear() {
        for (int object : {o_refake_apple_strike, o_refake_noise, o_apple_explosion, o_helelvator_shoot_effect})
            game::With(player_, player_, object, [](CInstance* i, CInstance*) { game::Destroy(i); });
        Main_Frame();
    }

private:
    CInstance* player_ = nullptr;
    bool inRoom_ = false;
    int steps_ = 0;
};

void BM_RefakeNoiseChurn(benchmark::State& state) {
    ArenaTurn turn;
    if (!turn.ok()) return state.SkipWithError("room_game was not entered");
    // Into the steady state: the noise of the first apples has lived out its life.
    for (int k = 0; k < 120; ++k) turn.Step(true);
    double quiet = 0, churn = 0, noise = 0;
    int passes = 0;
    for (auto _ : state) {
        churn += turn.Time(true, 30);
        noise += game::Count(o_refake_noise);
        turn.Clear();
        quiet += turn.Time(false, 30);
        for (int k = 0; k < 100; ++k) turn.Step(true);  // back to the busiest
        ++passes;
    }
    state.counters["churn_ms_per_step"] = churn / passes;
    state.counters["quiet_ms_per_step"] = quiet / passes;
    state.counters["extra_ms_per_step"] = (churn - quiet) / passes;
    state.counters["noise_alive"] = noise / passes;
}
BENCHMARK(BM_RefakeNoiseChurn)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
