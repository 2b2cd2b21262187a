// Instruction dispatch of the bytecode interpreter on assembled programs: a
// counting loop over local variables and a recursive script (call-heavy).
// Reported as nanoseconds per executed instruction.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "BenchVM.h"
#include "BytecodeAssembler.h"
#include "Files/Base/Form_Image.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_VM.h"
#include "Files/Runner/Runner_Load.h"
#include "Files/Script/Script_Main.h"
#include "Files/Value/Code_Function.h"
#include "FormWriter.h"
#include "Platform/MemoryManager.h"

namespace {

// bench_arg(k): script argument k.
void EnsureArgFunction() {
    int32_t id;
    // The benchmark library may call a benchmark function several times, so a name that is already
    // registered is left alone.
    if (Code_Function_Find("bench_arg", &id)) return;
    Code_Function_Add(
        "bench_arg",
        [](Value* result, CInstance*, CInstance*, int, Value* args) {
            int k = static_cast<int>(args[0].real);
            // An index outside the range leaves the result as the caller passed it.
            if (k >= 0 && k < SCRIPT_ARGUMENT_COUNT) Value_Copy(result, &ScriptArguments.values[k]);
        },
        1);
}

void BM_VMSumLoop(benchmark::State& state) {
    bench::TimeSumLoop(state, state.range(0), [] {});
}
BENCHMARK(BM_VMSumLoop)->Arg(10000000)->Unit(benchmark::kMillisecond);

// fib(n) by recursion through script calls: 10 instructions on a leaf, 18 on
// an inner call, plus the run's own call.
void BM_VMRecursion(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    EnsureArgFunction();
    formwriter::Form form;
    // Assembles one code entry and returns its index in the form. Calls and variables are passed
    // on as references by name, which lets s_fib call itself before its own entry exists.
    auto add = [&](const std::string& name, const std::string& text) {
        BytecodeAssembler a;
        a.stringIndex = [&](const std::string& s) { return static_cast<uint32_t>(form.stringIndex(s)); };
        std::vector<uint32_t> words = a.Assemble(text);
        std::vector<formwriter::CodeRef> refs;
        for (const auto& r : a.refs)
            refs.push_back(r.function ? formwriter::FunctionRef(r.name, r.word) : formwriter::VariableRef(r.name, r.word));
        return form.addCode(name, words, refs);
    };
    // A leaf (n below 2) runs the eight instructions up to the branch and two more to return n, 10
    // in all; an inner call runs the same eight and ten after `rec`, 18 in all. Changing this text
    // means changing the constants in the instruction count below.
    form.addScript({.name = "s_fib",
                    .code = add("s_fib",
                                "push.e 0\nconv.i.v\ncall.i bench_arg 1\npop.v.v local.n\n"
                                "push.v local.n\npush.e 2\nslt.i.v\nbf rec\npush.v local.n\nret.v\n"
                                "rec:\npush.v local.n\npush.e 1\nsub.i.v\ncall.i @s_fib 1\n"
                                "push.v local.n\npush.e 2\nsub.i.v\ncall.i @s_fib 1\nadd.v.v\nret.v")});
    // These four instructions are the + 4 in the instruction count.
    const int32_t entry = add("main", "push.e " + std::to_string(n) + "\nconv.i.v\ncall.i @s_fib 1\nret.v");
    formwriter::Image image = form.build();
    if (image.empty()) {
        state.SkipWithError("form build failed");
        return;
    }
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(image.size(), __FILE__, __LINE__, false));
    std::memcpy(block, image.data(), image.size());
    g_Form.image = block;
    g_Form.imageSize = image.size();
    Form_GetHeaderInformation(block, image.size());
    // Scripts are prepared only once the chunks have loaded; the short circuit keeps that order.
    if (!Form_ProcessChunks(block, image.size()) || !Script_Prepare()) {
        state.SkipWithError("load failed");
        return;
    }
    CCode* code = CCode::CCodeFromEntry(entry, false);
    double fib = 0;  // fib(n), positive when the calls ran
    for (auto _ : state) {
        Value result;
        Code_Execute(nullptr, nullptr, code, &result);
        fib = result.real;
        // The number is read out first, then the value is released in every iteration.
        Value_Free(&result);
    }
    // Leaves of the call tree: fib(n + 1); inner calls one fewer.
    double a = 0, b = 1;
    // Steps the Fibonacci pair n + 1 times, leaving fib(n + 1) in `a`. For n = 24 that is 75,025
    // leaves, hence 150,049 calls and 750,250 + 1,350,432 + 4 = 2,100,686 instructions per run.
    for (int k = 0; k < n + 1; ++k) {
        double t = a + b;
        a = b;
        b = t;
    }
    const double leaves = a, calls = 2 * leaves - 1;
    const double instructions = 10 * leaves + 18 * (leaves - 1) + 4;
    // Rate and invert together turn the total into time per instruction rather than instructions
    // per second.
    state.counters["ns_per_instruction"] =
        benchmark::Counter(instructions * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_call"] = benchmark::Counter(calls * static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // fib(n) is positive only from n = 1 up, so an argument of 0 would be reported as an error
    // too.
    if (fib <= 0) state.SkipWithError("wrong result");
    // The code object goes before the scripts and the form it was made from.
    delete code;
    Script_Free();
    Form_Free();
}
BENCHMARK(BM_VMRecursion)->Arg(24)->Unit(benchmark::kMillisecond);

}  // namespace

BENCH_VM_MAIN()
