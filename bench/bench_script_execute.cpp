// script_execute against a direct run of the same script with the same three
// arguments: the built-in's cost over the call is the argument copies, the
// saved argument count and the copied result. Target: under twice the direct
// run plus the copies (Ours_CopyArguments times the same three copies alone).
// The ratio ours over the peer (CPU times) is printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Files/Base/Form_Image.h"
#include "Files/Code/Code_VM.h"
#include "Files/Runner/Runner_Load.h"
#include "Files/Script/Script_Main.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"
#include "Files/Variable/Variable_Main.h"
#include "FormWriter.h"

void InitResourceFunctions(int32_t generation);

namespace {

namespace fw = formwriter;

// One script, compiled from source, that reads its three arguments.
bool LoadScript() {
    static fw::Image image;
    static const bool ok = [] {
        Variable_InitBuiltIns();
        fw::Form form;
        form.addScript({.name = "scr_sum", .source = "return argument0 + argument1 + argument2;"});
        image = form.build();
        if (image.empty() || !Form_ProcessChunks(image.data(), image.size()) || !Script_Prepare()) return false;
        Code_Function_Free();
        InitResourceFunctions(800);
        g_CodeIsNative = true;  // script_execute found as the built-in
        return true;
    }();
    return ok;
}

struct Arguments {
    Value values[4];
    Arguments() {
        for (int k = 0; k < 4; ++k) Value_SetReal(&values[k], k);
    }
};

void Peer_DirectScriptRun(benchmark::State& state) {
    if (!LoadScript()) return state.SkipWithError("the script did not compile");
    Arguments a;
    Value result;
    for (auto _ : state) {
        Script_Execute(0, nullptr, nullptr, 3, &result, a.values + 1);
        benchmark::DoNotOptimize(result.real);
        Value_Free(&result);
    }
}

void Ours_ScriptExecute(benchmark::State& state) {
    if (!LoadScript()) return state.SkipWithError("the script did not compile");
    int32_t id = -1;
    if (!Code_Function_Find("script_execute", &id) || id < 0 || id >= g_BuiltinFunctionCount)
        return state.SkipWithError("script_execute is not registered");
    const TRoutine routine = g_BuiltinFunctions[id].routine;
    Arguments a;
    Value result;
    for (auto _ : state) {
        result.kind = VALUE_UNDEFINED;
        routine(&result, nullptr, nullptr, 4, a.values);
        benchmark::DoNotOptimize(result.real);
        Value_Free(&result);
    }
}

// The three argument copies and their release, alone.
void Ours_CopyArguments(benchmark::State& state) {
    Arguments a;
    Value copies[SCRIPT_ARGUMENT_COUNT];
    for (auto _ : state) {
        for (int k = 1; k < 4; ++k) Value_Copy(&copies[k - 1], &a.values[k]);
        benchmark::DoNotOptimize(copies[0].real);
        for (int k = 0; k < 3; ++k) Value_Free(&copies[k]);
    }
}

BENCHMARK(Peer_DirectScriptRun);
BENCHMARK(Ours_ScriptExecute);
BENCHMARK(Ours_CopyArguments);

// Prints ours over the peer, the target being under 2.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) times_[r.benchmark_name()] = r.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const double direct = times_["Peer_DirectScriptRun"], ours = times_["Ours_ScriptExecute"];
        const double copies = times_["Ours_CopyArguments"];
        if (direct > 0)
            std::printf("script_execute / direct run: %.2f (%.2f with the copies taken off)\n", ours / direct,
                        (ours - copies) / direct);
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
