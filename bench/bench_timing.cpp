// The frame wait: how late Timing_Wait returns past its target (median, 99th
// percentile, worst and the spread between the best and the 99th percentile),
// and the processor time it takes, at the frame lengths of 60 and 30 frames
// per second and a short wait of 2 ms.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <vector>

#include "Platform/Timing.h"

namespace {

int64_t ThreadCpuMicroseconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace

static void BM_TimingWaitOvershoot(benchmark::State& state) {
    const int64_t wait = state.range(0);
    Timing_Init();
    std::vector<double> overshoot;
    int64_t cpu = 0;
    for (auto _ : state) {
        const int64_t cpu0 = ThreadCpuMicroseconds();
        const int64_t start = Timing_Microseconds();
        Timing_Wait(wait);
        overshoot.push_back(static_cast<double>(Timing_Microseconds() - start - wait));
        cpu += ThreadCpuMicroseconds() - cpu0;
    }
    std::sort(overshoot.begin(), overshoot.end());
    const double p99 = overshoot[std::min(overshoot.size() - 1, overshoot.size() * 99 / 100)];
    state.counters["median_us"] = overshoot[overshoot.size() / 2];
    state.counters["p99_us"] = p99;
    state.counters["max_us"] = overshoot.back();
    state.counters["spread_us"] = p99 - overshoot.front();
    state.counters["cpu_us"] = static_cast<double>(cpu) / static_cast<double>(overshoot.size());
    state.counters["cpu_share"] = static_cast<double>(cpu) / static_cast<double>(overshoot.size() * wait);
}
BENCHMARK(BM_TimingWaitOvershoot)->Arg(16667)->Arg(33333)->Arg(2000)->Iterations(200)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
