// Overshoot of the frame wait: how late Timing_Wait returns past its target,
// at the frame lengths of 60 and 30 frames per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "Platform/Timing.h"

static void BM_TimingWaitOvershoot(benchmark::State& state) {
    const int64_t wait = state.range(0);
    Timing_Init();
    std::vector<double> overshoot;
    for (auto _ : state) {
        int64_t start = Timing_Microseconds();
        Timing_Wait(wait);
        overshoot.push_back(static_cast<double>(Timing_Microseconds() - start - wait));
    }
    std::sort(overshoot.begin(), overshoot.end());
    state.counters["median_us"] = overshoot[overshoot.size() / 2];
    state.counters["p99_us"] = overshoot[std::min(overshoot.size() - 1, overshoot.size() * 99 / 100)];
    state.counters["max_us"] = overshoot.back();
}
BENCHMARK(BM_TimingWaitOvershoot)->Arg(16667)->Arg(33333)->Iterations(200)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
