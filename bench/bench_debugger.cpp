// The cost of the remote debugger link to the bytecode interpreter: the same
// counting loop with the link off, on and listening with no debugger, and on
// with a debugger connected and idle (no breakpoint, no step). Reported as
// nanoseconds per executed instruction.
#include <benchmark/benchmark.h>

#include <string>

#include "BytecodeAssembler.h"
#include "Files/Code/Code_VM.h"
#include "Files/Debug/Debug_NetworkInterface.h"

namespace {

enum LinkState { LINK_OFF = 0, LINK_LISTENING = 1, LINK_CONNECTED = 2 };

void BM_VMWithDebuggerLink(benchmark::State& state) {
    const auto link = static_cast<LinkState>(state.range(0));
    const int64_t n = 2000000;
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
    if (link != LINK_OFF) {
        DebugLinkSettings settings;
        settings.port = 0;
        if (!Debug_InitRemoteInterface(settings)) {
            state.SkipWithError("the link could not listen");
            return;
        }
    }
    // A debugger that finished the handshake and sends nothing: what the
    // interpreter sees of it is the connected flag.
    if (link == LINK_CONNECTED) g_VMDebug.connected = true;
    VMBuffer code(reinterpret_cast<uint8_t*>(words.data()), static_cast<uint32_t>(words.size() * 4));
    double sum = 0;
    for (auto _ : state) {
        Value result;
        VM_Exec("sum", nullptr, nullptr, &code, &result, nullptr, nullptr);
        sum = result.real;
        Value_Free(&result);
        // A frame's end services the link once.
        Debug_Tick();
    }
    g_VMDebug.connected = false;
    Debug_ShutdownRemoteInterface();
    if (sum != static_cast<double>(n) * (n + 1) / 2) state.SkipWithError("wrong sum");
    const double instructions = 13.0 * static_cast<double>(n) + 9;
    state.counters["ns_per_instruction"] =
        benchmark::Counter(instructions * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VMWithDebuggerLink)
    ->ArgName("link")
    ->Arg(LINK_OFF)
    ->Arg(LINK_LISTENING)
    ->Arg(LINK_CONNECTED)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
