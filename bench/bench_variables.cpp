// Variable storage and built-in calls: CVariableList against a standard hash
// map for the 20 variables of a typical instance, and a call through the
// built-in registry against a direct call of the same routine.
#include <benchmark/benchmark.h>

#include <unordered_map>

#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"
#include "Files/Variable/Variable_Main.h"
#include "Linux/Main_CommandLine.h"

namespace {

constexpr int kVariables = 20;
constexpr int32_t Id(int i) { return VARIABLE_USER_BASE + i * 7; }  // ids as the loader spreads them

void BM_VariableListSetGet(benchmark::State& state) {
    CVariableList list;
    Value v, out;
    for (auto _ : state) {
        for (int i = 0; i < kVariables; ++i) {
            Value_SetReal(&v, i);
            list.Set(Id(i), ARRAY_INDEX_NONE, &v);
        }
        double sum = 0;
        for (int i = 0; i < kVariables; ++i) {
            list.Get(Id(i), ARRAY_INDEX_NONE, &out);
            sum += out.real;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["ns_per_access"] = benchmark::Counter(2.0 * kVariables * state.iterations(),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VariableListSetGet);

void BM_UnorderedMapSetGet(benchmark::State& state) {
    std::unordered_map<int, Value> map;
    Value v;
    for (auto _ : state) {
        for (int i = 0; i < kVariables; ++i) {
            Value_SetReal(&v, i);
            map[Id(i)] = v;
        }
        double sum = 0;
        for (int i = 0; i < kVariables; ++i) sum += map.find(Id(i))->second.real;
        benchmark::DoNotOptimize(sum);
    }
    state.counters["ns_per_access"] = benchmark::Counter(2.0 * kVariables * state.iterations(),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UnorderedMapSetGet);

// A routine of the usual shape: two real arguments, a real result.
[[gnu::noinline]] void BenchAdd(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    Value_SetReal(result, Code_GetArgReal(args, 0) + Code_GetArgReal(args, 1));
}

void BM_BuiltinThroughRegistry(benchmark::State& state) {
    g_Switches.headless = true;  // the registration logs its areas
    Code_Function_Free();
    InitTWLFunctions();
    Code_Function_Add("bench_add", BenchAdd, 2);
    int32_t id = -1;
    Code_Function_Find("bench_add", &id);
    Value args[2], result;
    Value_SetReal(&args[0], 1);
    Value_SetReal(&args[1], 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(id);  // as the interpreter sees it: an index from the code
        g_BuiltinFunctions[id].routine(&result, nullptr, nullptr, 2, args);
        benchmark::DoNotOptimize(result);
    }
    Code_Function_Free();
}
BENCHMARK(BM_BuiltinThroughRegistry);

void BM_BuiltinDirect(benchmark::State& state) {
    Value args[2], result;
    Value_SetReal(&args[0], 1);
    Value_SetReal(&args[1], 2);
    for (auto _ : state) {
        BenchAdd(&result, nullptr, nullptr, 2, args);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_BuiltinDirect);

}  // namespace

BENCHMARK_MAIN();
