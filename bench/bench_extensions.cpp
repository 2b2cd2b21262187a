// External library calls from bytecode: a loop of 1,000,000 calls of
// external_call2 on a two-number library function, beside the same loop
// calling the built-in max. Reported as nanoseconds per call (loop included).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "BenchFolder.h"
#include "BenchVM.h"
#include "BytecodeAssembler.h"
#include "Files/Code/Code_VM.h"
#include "Files/Function/Function_Math.h"
#include "Files/Function/Function_Misc.h"
#include "Files/Support/Support_DLL.h"
#include "Files/Value/Code_Function.h"

namespace {

constexpr int64_t kCalls = 1000000;

// The loop: `count` calls of `call` with the arguments `push`, the result dropped.
void RunLoop(benchmark::State& state, const std::string& push, const std::string& call) {
    BytecodeAssembler a;
    std::vector<uint32_t> words = a.Assemble(
        "push.e 0\npop.v.i local.i\n"
        "loop:\npush.v local.i\npush.i " +
        std::to_string(kCalls) + "\nslt.i.v\nbf end\n" + push + call +
        "\npopz.v\n"
        "push.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\nb loop\nend:\n");
    if (!a.error.empty()) {
        state.SkipWithError(a.error.c_str());
        return;
    }
    VMBuffer code(reinterpret_cast<uint8_t*>(words.data()), static_cast<uint32_t>(words.size() * 4));
    for (auto _ : state) {
        Value result;
        VM_Exec("calls", nullptr, nullptr, &code, &result, nullptr, nullptr);
        Value_Free(&result);
    }
    state.counters["ns_per_call"] = benchmark::Counter(static_cast<double>(kCalls * state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The test library in a game folder of its own, and add2 defined once.
int32_t Add2() {
    static int32_t id = [] {
        const std::string root = bench::MakeGameFolder("bench_ext_");
        if (root.empty()) return -1;
        std::error_code ec;
        std::filesystem::copy_file(EXTTEST_LIBRARY, root + "/libexttest.so", ec);
        Code_Function_Free();
        InitMathFunctions();
        InitMiscFunctions();
        const int32_t types[DLL_TYPE_WORDS] = {};
        return DLL_Define("libexttest.so", "add2", DLL_CALL_CDECL, 2, types, false);
    }();
    return id;
}

void BM_ExternalCall2(benchmark::State& state) {
    const int32_t id = Add2();
    if (id < 0) {
        state.SkipWithError("the test library did not load");
        return;
    }
    RunLoop(state, "push.e 2\nconv.i.v\npush.e 1\nconv.i.v\npush.e " + std::to_string(id) + "\nconv.i.v\n",
            "call.i external_call2 3");
}
BENCHMARK(BM_ExternalCall2)->Unit(benchmark::kMillisecond);

void BM_BuiltinMax(benchmark::State& state) {
    if (Add2() < 0) {
        state.SkipWithError("the test library did not load");
        return;
    }
    RunLoop(state, "push.e 2\nconv.i.v\npush.e 1\nconv.i.v\n", "call.i max 2");
}
BENCHMARK(BM_BuiltinMax)->Unit(benchmark::kMillisecond);

}  // namespace

BENCH_VM_MAIN()
