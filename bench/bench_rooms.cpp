// Rooms: the live copy of a game-size room (25,541 tiles, 1,000 instances)
// and the depth-ordered insert into a room's instance list, at several counts
// so that the growth with the count shows.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "BenchGame.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Instance_Main.h"
#include "Files/Room/Room_Class.h"

namespace {

void BM_RoomCopyFrom(benchmark::State& state) {
    bench::QuietRunner();
    if (!bench::LoadGame(bench::BuildGame(), {bench::NoOpHandler})) {
        state.SkipWithError("the loader refused the file");
        return;
    }
    CRoom* stored = Room_Get(0);
    for (auto _ : state) {
        auto* live = new CRoom();
        live->CopyFrom(stored, true);
        benchmark::DoNotOptimize(live->m_Active.m_Count);
        state.PauseTiming();
        delete live;  // its instances leave the id hash with it
        state.ResumeTiming();
    }
    state.counters["tiles"] = stored->GetDefinition()->tileCount;
    state.counters["instances"] = stored->GetDefinition()->instanceCount;
    bench::FreeTables();
}
BENCHMARK(BM_RoomCopyFrom)->Unit(benchmark::kMillisecond);

// N inserts into an empty list; depths random in [0, 1000) or all equal (range 1 = 1).
void BM_InsertByDepth(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bool equal = state.range(1) != 0;
    std::unique_ptr<CInstance[]> instances(new CInstance[count]);
    std::mt19937 random(7);
    for (int i = 0; i < count; ++i) instances[i].m_depth = equal ? 0.0f : static_cast<float>(random() % 1000);
    for (auto _ : state) {
        InstanceList list;
        for (int i = 0; i < count; ++i) InstanceList_InsertByDepth(&list, &instances[i]);
        benchmark::DoNotOptimize(list.m_pFirst);
    }
    state.SetComplexityN(count);
    state.counters["ns_per_insert"] = benchmark::Counter(static_cast<double>(count) * state.iterations(),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_InsertByDepth)
    ->ArgNames({"count", "equal"})
    ->ArgsProduct({{1000, 2000, 5000}, {0}})
    ->Complexity()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InsertByDepth)
    ->ArgNames({"count", "equal"})
    ->ArgsProduct({{1000, 2000, 5000}, {1}})
    ->Complexity()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
