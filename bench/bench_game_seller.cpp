// The shop-keeper fight's busiest steps in room_game: the final rings (five rings of 6n big
// explosions 96n pixels out, one every 10 steps, each explosion stepping and animating until its
// end) with the boss drawn as its ghost cloud and 50 death sparks circling an eater beside it.
// Each iteration re-arms the rings and runs the 50 frames they take to come and go; the figure is
// a frame's processor time (the whole room's logic with the recording device's drawing) and the
// live explosion count at the rings' peak; beside it the same frames of room_game with no fight,
// so that the rings' own cost is the difference (target: under 1 ms).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>

#include "BenchRoomGame.h"

namespace {

// The process's processor time in microseconds.
double CpuMicros() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

void BM_SellerFinalRings(benchmark::State& state) {
    bench::RoomGameTurn turn;
    if (!turn.ok()) {
        state.SkipWithError("room_game did not start");
        return;
    }
    CInstance* player = bench::GameTurn::First(o_player);
    if (player) game::MoveTo(player, 9200, 300);
    CInstance* boss = game::Make(o_seller, 3928, 5856);
    if (!boss) {
        state.SkipWithError("no boss");
        return;
    }
    game::SetV(boss, VAR_hp, 0);
    game::SetV(boss, VAR_rage, 1);
    game::Call(boss, boss, FUNC_event_user, {2});  // the final charge above the station
    bench::RoomGameTurn::Watch(o_seller, 1);
    CInstance* eater = game::Make(o_seller_eater, 3776, 5952);
    if (eater) game::SetV(eater, VAR_mode, 1);
    for (int k = 0; k < 50; ++k) {
        if (CInstance* spark = game::Make(o_death_seller_spark, 3776, 5900)) {
            game::SetV(spark, VAR_mode, 2);
            game::SetV(spark, VAR_offset, k * 7.2);
        }
    }
    bench::GameTurn::Frames(160);  // the charge's 150 counted steps, then the rings begin
    constexpr int kFrames = 50;
    double peak = 0, total = 0, worst = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        game::SetV(boss, VAR_charge, 0);
        game::SetAlarm(boss, 3, 1);
        for (int k = 0; k < kFrames; ++k) {
            const double start = CpuMicros();
            bench::GameTurn::Frames(1);
            const double took = CpuMicros() - start;
            total += took, worst = std::max(worst, took), ++frames;
            peak = std::max(peak, static_cast<double>(game::Count(o_seller_explosion)));
        }
    }
    state.counters["frame_cpu_us"] = frames ? total / static_cast<double>(frames) : 0;
    state.counters["worst_frame_cpu_us"] = worst;
    state.counters["explosions_peak"] = peak;
}
// The same room and camera with no fight: what every frame costs anyway.
void BM_RoomGameWithoutTheFight(benchmark::State& state) {
    bench::RoomGameTurn turn;
    if (!turn.ok()) {
        state.SkipWithError("room_game did not start");
        return;
    }
    if (CInstance* player = bench::GameTurn::First(o_player)) game::MoveTo(player, 9200, 300);
    bench::RoomGameTurn::Watch(o_seller_point, 160);
    constexpr int kFrames = 50;
    double total = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        for (int k = 0; k < kFrames; ++k) {
            const double start = CpuMicros();
            bench::GameTurn::Frames(1);
            total += CpuMicros() - start, ++frames;
        }
    }
    state.counters["frame_cpu_us"] = frames ? total / static_cast<double>(frames) : 0;
}
BENCHMARK(BM_RoomGameWithoutTheFight)->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK(BM_SellerFinalRings)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
