// ds_map against std::unordered_map (add and find of 100,000 short string keys)
// and ds_list_sort against std::stable_sort (100,000 reals), side by side; the
// ratios are printed after the runs. Also map creation and list appends.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "Files/Support/Support_Data_Structures.h"
#include "Files/Value/Value.h"

namespace {

constexpr int kKeys = 100000;

// Built once, on the first call, and shared by both map benchmarks. The fixed seed gives every run
// the same keys, each "key" and one to seven digits; with 100,000 draws from 10,000,000 numbers a
// few hundred repeat.
const std::vector<std::string>& Keys() {
    static std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        std::mt19937 rng(1);
        for (int i = 0; i < kKeys; ++i) k.push_back("key" + std::to_string(rng() % 10000000));
        return k;
    }();
    return keys;
}

void BM_DsMapAddFind(benchmark::State& state) {
    const auto& keys = Keys();
    std::vector<Value> values(keys.size());
    // The string Values are made before the timed loop, so only map work is measured, and they are
    // freed after the last map is gone.
    for (size_t i = 0; i < keys.size(); ++i) Value_SetString(&values[i], keys[i].c_str());
    Value one;
    one.real = 1;
    for (auto _ : state) {
        CDS_Map map;
        for (const Value& k : values) map.Add(&k, &one);
        double sum = 0;
        // Find's result is read without a null check, which relies on the loop above having added
        // every key.
        for (const Value& k : values) sum += map.Find(&k)->value.real;
        benchmark::DoNotOptimize(sum);
    }
    for (auto& v : values) Value_Free(&v);
}
BENCHMARK(BM_DsMapAddFind)->Unit(benchmark::kMillisecond);

void BM_UnorderedMapAddFind(benchmark::State& state) {
    const auto& keys = Keys();
    Value one;
    one.real = 1;
    for (auto _ : state) {
        std::unordered_map<std::string, Value> map;
        // emplace keeps the first entry of a repeated key. All entries hold 1, so the sum is
        // 100,000 with or without repeats.
        for (const auto& k : keys) map.emplace(k, one);
        double sum = 0;
        for (const auto& k : keys) sum += map.find(k)->second.real;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_UnorderedMapAddFind)->Unit(benchmark::kMillisecond);

// The fixed seed gives every sort benchmark the same sequence, so their times compare like with
// like.
std::vector<double> Reals() {
    std::vector<double> r(kKeys);
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> d(0.0, 1000.0);
    for (auto& x : r) x = d(rng);
    return r;
}

void BM_DsListSort(benchmark::State& state) {
    std::vector<double> reals = Reals();
    CDS_List list;
    for (auto _ : state) {
        // The refill from the unsorted reals is kept off the clock. Without it, every iteration
        // after the first would sort a list already in order.
        state.PauseTiming();
        list.Clear();
        for (double x : reals) {
            Value v;
            v.real = x;
            list.Add(&v);
        }
        state.ResumeTiming();
        list.Sort(true);
    }
}
BENCHMARK(BM_DsListSort)->Unit(benchmark::kMillisecond);

// The same 100,000 reals with some within the precision of a neighbour.
void BM_DsListSortNearTies(benchmark::State& state) {
    std::vector<double> reals = Reals();
    // Changes one element in 50: reals[1] becomes reals[0] + 1e-9, reals[51] becomes reals[50] +
    // 1e-9, up to index 99,951, so 2,000 pairs. Below 1000 a double still resolves 1e-9, so the
    // two stay distinct numbers. The i + 1 bound keeps the write inside the vector.
    for (size_t i = 0; i + 1 < reals.size(); i += 50) reals[i + 1] = reals[i] + 1e-9;
    CDS_List list;
    for (auto _ : state) {
        state.PauseTiming();
        list.Clear();
        for (double x : reals) {
            Value v;
            v.real = x;
            list.Add(&v);
        }
        state.ResumeTiming();
        list.Sort(true);
    }
}
BENCHMARK(BM_DsListSortNearTies)->Unit(benchmark::kMillisecond);

void BM_StableSortReals(benchmark::State& state) {
    std::vector<double> reals = Reals();
    std::vector<double> work;
    for (auto _ : state) {
        state.PauseTiming();
        // Restores the unsorted order. After the first iteration the copy reuses the vector's
        // memory.
        work = reals;
        state.ResumeTiming();
        std::stable_sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_StableSortReals)->Unit(benchmark::kMillisecond);

// The insertion sort the fast sort stands for, on 10,000 reals (quadratic).
void BM_InsertionSort10k(benchmark::State& state) {
    std::vector<double> reals = Reals();
    reals.resize(10000);
    std::vector<Value> work(reals.size());
    for (auto _ : state) {
        state.PauseTiming();
        // The sort works on this array in place, so each iteration writes the unsorted numbers
        // back first.
        for (size_t i = 0; i < reals.size(); ++i) work[i].real = reals[i];
        state.ResumeTiming();
        DS_InsertionSortValues(work.data(), static_cast<int32_t>(work.size()), true);
    }
}
BENCHMARK(BM_InsertionSort10k)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_DsMapCreate(benchmark::State& state) {
    for (auto _ : state) {
        CDS_Map* m = new CDS_Map();
        // Makes the pointer count as used, so the compiler can't drop the new and delete pair. The
        // time covers both.
        benchmark::DoNotOptimize(m);
        delete m;
    }
}
BENCHMARK(BM_DsMapCreate)->Unit(benchmark::kMicrosecond);

void BM_DsListAdd1M(benchmark::State& state) {
    for (auto _ : state) {
        // A new list each iteration, so growth from empty and the destructor are part of the time.
        CDS_List list;
        Value v;
        for (int i = 0; i < 1000000; ++i) {
            v.real = i;
            list.Add(&v);
        }
        benchmark::DoNotOptimize(list.m_items);
    }
}
BENCHMARK(BM_DsListAdd1M)->Unit(benchmark::kMillisecond);

void BM_VectorAdd1M(benchmark::State& state) {
    for (auto _ : state) {
        // No reserve, so the vector also pays for its growth, as a list filled from empty does.
        std::vector<Value> list;
        Value v;
        for (int i = 0; i < 1000000; ++i) {
            v.real = i;
            list.push_back(v);
        }
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_VectorAdd1M)->Unit(benchmark::kMillisecond);

// 1,000 appends into a new list: the per-call cost, in memory the cache holds
// (the 1M runs above are mostly the first touch of fresh pages).
void BM_DsListAdd1k(benchmark::State& state) {
    for (auto _ : state) {
        CDS_List list;
        Value v;
        for (int i = 0; i < 1000; ++i) {
            v.real = i;
            list.Add(&v);
        }
        benchmark::DoNotOptimize(list.m_items);
    }
}
BENCHMARK(BM_DsListAdd1k)->Unit(benchmark::kMicrosecond);

void BM_VectorAdd1k(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<Value> list;
        Value v;
        for (int i = 0; i < 1000; ++i) {
            v.real = i;
            list.push_back(v);
        }
        benchmark::DoNotOptimize(list.data());
    }
}
// One iteration is 1,000 appends, so a time of 1 us here reads as 1 ns per append.
BENCHMARK(BM_VectorAdd1k)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
        // The time is in the benchmark's own unit, so two benchmarks can be divided only if they
        // were registered with the same Unit. The key is the full run name: arguments or a fixed
        // iteration count add a suffix to it, and a lookup by the plain function name would then
        // miss. A later run of the same name replaces the earlier time.
        for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Prints a's time over b's: 30 ms against 12 ms gives 2.50x. A pair is skipped when either
    // benchmark did not run, for example because of a filter, or when b's time is not positive.
    // The count tests come first because operator[] would insert a zero for a missing name. A
    // target of 0 prints no target, and a missed target does not change the exit code.
    auto ratio = [&](const char* a, const char* b, const char* what, double target) {
        if (!reporter.times.count(a) || !reporter.times.count(b) || reporter.times[b] <= 0) return;
        double r = reporter.times[a] / reporter.times[b];
        if (target > 0) std::printf("%-44s %6.2fx (target within %.0fx)\n", what, r, target);
        else std::printf("%-44s %6.2fx\n", what, r);
    };
    // The names must match the registered functions exactly; after a rename the line would
    // silently disappear.
    ratio("BM_DsMapAddFind", "BM_UnorderedMapAddFind", "ds_map add+find / std::unordered_map", 3);
    ratio("BM_DsListSort", "BM_StableSortReals", "ds_list_sort / std::stable_sort", 2);
    ratio("BM_DsListSortNearTies", "BM_StableSortReals", "ds_list_sort (near ties) / std::stable_sort", 2);
    ratio("BM_DsListAdd1M", "BM_VectorAdd1M", "ds_list_add / std::vector::push_back (1M)", 0);
    ratio("BM_DsListAdd1k", "BM_VectorAdd1k", "ds_list_add / std::vector::push_back (1k)", 0);
    benchmark::Shutdown();
    return 0;
}
