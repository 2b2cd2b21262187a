// The frame's cost of the asynchronous pass, the profiler and the debug
// overlay: with nothing pending and the profiler off (the usual frame), a
// profiler mark while profiling, and a pass over many completed posts. Each
// benchmark's time is per frame, per mark and per pass.
#include <benchmark/benchmark.h>

#include "Files/IO/Async_Requests.h"
#include "Files/Profile/DebugOverlay.h"
#include "Files/Profile/Profiler.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Platform/Timing.h"

// One frame's hook calls as the main loop and the step make them, the step's
// own work left out: profiler frame marks, the overlay frame with the step's
// four markers, and the asynchronous pass with an empty list.
static void BM_FrameHooksIdle(benchmark::State& state) {
    Timing_Init();
    CProfiler::Free();
    DebugOverlayFlags = 0;
    Async_ClearRequests();
    for (auto _ : state) {
        CProfiler::BeginFrame();
        DebugOverlay_StartFrame();
        DebugOverlay_PushMarker(OVERLAY_COLOUR_UPDATE, "Update");
        DebugOverlay_PushMarker(OVERLAY_COLOUR_IO, "IO&Vovo");
        DebugOverlay_PopMarker();
        Async_ProcessEvents();
        DebugOverlay_PopMarker();
        DebugOverlay_PushMarker(OVERLAY_COLOUR_DRAW, "Draw");
        DebugOverlay_PushMarker(OVERLAY_COLOUR_SCROLL, "Scroll");
        DebugOverlay_PopMarker();
        DebugOverlay_PopMarker();
        DebugOverlay_Draw();
        CProfiler::EndFrame();
    }
}
BENCHMARK(BM_FrameHooksIdle);

// One Push and Pop pair while profiling is active, under a parent with a few
// children (the linear walk of the parent's children).
static void BM_ProfilerMark(benchmark::State& state) {
    Timing_Init();
    CProfiler::Init("bench_profile_unused.txt", 0);
    CProfiler::BeginFrame();
    CProfiler::Push(PROFILE_SECTION, PROFILE_HANDLE_STEP);
    for (int i = 0; i < 8; ++i) {
        CProfiler::Push(PROFILE_BUILTIN, i);
        CProfiler::Pop();
    }
    int index = 0;
    for (auto _ : state) {
        CProfiler::Push(PROFILE_BUILTIN, index);
        CProfiler::Pop();
        index = (index + 1) & 7;
    }
    CProfiler::Pop();
    CProfiler::EndFrame();
    CProfiler::Free();
}
BENCHMARK(BM_ProfilerMark);

// One read of the runner's clock: a mark takes three (two in Push, one in Pop).
static void BM_ClockRead(benchmark::State& state) {
    Timing_Init();
    for (auto _ : state) benchmark::DoNotOptimize(Timing_Microseconds());
}
BENCHMARK(BM_ClockRead);

// A pass over `n` posted events for which no object has an event: the list
// is emptied in one walk.
static void BM_AsyncPassOfManyPosts(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < n; ++i) Async_PostEvent(DS_CreateMap(), 60);
        state.ResumeTiming();
        Async_ProcessEvents();
    }
    DS_FreeAll();
}
BENCHMARK(BM_AsyncPassOfManyPosts)->Arg(1000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
