// Shared pieces of the interpreter benchmarks: the counting loop over local
// variables that several of them time, and a main() that starts the
// interpreter before any benchmark runs.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BytecodeAssembler.h"
#include "Files/Code/Code_VM.h"

namespace bench {

// Sums 1..n in locals: 13 instructions an iteration, and 9 more for the set-up,
// the last test and the result.
inline double SumLoopInstructions(int64_t n) { return 13.0 * static_cast<double>(n) + 9; }

// Runs the counting loop to n once per iteration, calling afterRun() after each
// run, checks the sum and reports nanoseconds per executed instruction.
template <class AfterRun>
void TimeSumLoop(benchmark::State& state, int64_t n, AfterRun&& afterRun) {
    BytecodeAssembler a;
    std::vector<uint32_t> words = a.Assemble(
        "push.e 0\npop.v.i local.sum\npush.e 1\npop.v.i local.i\n"
        "loop:\npush.v local.i\npush.i " +
        std::to_string(n) +
        "\nsle.i.v\nbf end\n"
        "push.v local.sum\npush.v local.i\nadd.v.v\npop.v.v local.sum\n"
        "push.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\nb loop\nend:\npush.v local.sum");
    if (!a.error.empty()) {
        state.SkipWithError(a.error.c_str());
        return;
    }
    VMBuffer code(reinterpret_cast<uint8_t*>(words.data()), static_cast<uint32_t>(words.size() * 4));
    double sum = 0;
    for (auto _ : state) {
        Value result;
        VM_Exec("sum", nullptr, nullptr, &code, &result, nullptr, nullptr);
        sum = result.real;
        Value_Free(&result);
        afterRun();
    }
    if (sum != static_cast<double>(n) * (static_cast<double>(n) + 1) / 2) state.SkipWithError("wrong sum");
    state.counters["ns_per_instruction"] =
        benchmark::Counter(SumLoopInstructions(n) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace bench

// main() for a benchmark program whose benchmarks run bytecode.
#define BENCH_VM_MAIN()                      \
    int main(int argc, char** argv) {        \
        VM_Init();                           \
        benchmark::Initialize(&argc, argv);  \
        benchmark::RunSpecifiedBenchmarks(); \
        benchmark::Shutdown();               \
        return 0;                            \
    }
