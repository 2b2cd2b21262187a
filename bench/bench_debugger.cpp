// The cost of the remote debugger link to the bytecode interpreter: the same
// counting loop with the link off, on and listening with no debugger, and on
// with a debugger connected and idle (no breakpoint, no step). Reported as
// nanoseconds per executed instruction.
#include <benchmark/benchmark.h>

#include "BenchVM.h"
#include "Files/Debug/Debug_NetworkInterface.h"

namespace {

enum LinkState { LINK_OFF = 0, LINK_LISTENING = 1, LINK_CONNECTED = 2 };

void BM_VMWithDebuggerLink(benchmark::State& state) {
    const auto link = static_cast<LinkState>(state.range(0));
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
    // A frame's end services the link once.
    bench::TimeSumLoop(state, 2000000, [] { Debug_Tick(); });
    g_VMDebug.connected = false;
    Debug_ShutdownRemoteInterface();
}
BENCHMARK(BM_VMWithDebuggerLink)
    ->ArgName("link")
    ->Arg(LINK_OFF)
    ->Arg(LINK_LISTENING)
    ->Arg(LINK_CONNECTED)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
