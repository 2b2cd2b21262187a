// room_game's frame at the player's start, as the main loop paces it: the processor time of one
// frame (the main thread's: step, drawing to the recording device, end of frame) and of the
// room-speed wait that follows it, with the wait's share of the two; and the frames' period
// against the room's budget (median and 99th percentile of how late a frame starts, and the
// spread between the earliest and the 99th percentile). The game runs in process as its tests
// run it; the wait is the one the main loop makes (Timing_Sleep of the rest of the budget).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "../game/GameApi.h"
#include "BenchGameTurn.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_State.h"
#include "Platform/Timing.h"

namespace {

int64_t ThreadCpuMicroseconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void BM_RoomGameFrame(benchmark::State& state) {
    bench::QuietStdout quiet;  // the runner's log is not among the figures
    if (!bench::StartGameTurn(std::filesystem::temp_directory_path() / "bench_game_frame"))
        return state.SkipWithError("the game did not start");
    Command_RoomGoto(room_game);
    for (int k = 0; k < 5 && g_RunState.room != room_game; ++k) Main_Frame();
    if (g_RunState.room != room_game || !Run_Room) {
        bench::EndGameTurn();
        return state.SkipWithError("room_game did not start");
    }
    for (int k = 0; k < 30; ++k) Main_Frame();  // the room settles, caches fill
    const int64_t budget = 1000000 / std::max(1, Run_Room->m_speed);
    int64_t frameCpu = 0, waitCpu = 0, frames = 0;
    std::vector<double> late;
    int64_t due = Timing_Microseconds();
    for (auto _ : state) {
        const int64_t start = Timing_Microseconds();
        late.push_back(static_cast<double>(start - due));
        const int64_t cpu0 = ThreadCpuMicroseconds();
        Main_Frame();
        const int64_t cpu1 = ThreadCpuMicroseconds();
        // The main loop waits out the rest of the frame's budget before the next one.
        due = start + budget;
        Timing_Sleep(due - Timing_Microseconds());
        const int64_t cpu2 = ThreadCpuMicroseconds();
        frameCpu += cpu1 - cpu0;
        waitCpu += cpu2 - cpu1;
        ++frames;
        if (!g_RunState.running) break;
    }
    bench::EndGameTurn();
    if (frames == 0) return;
    std::sort(late.begin(), late.end());
    const double p99 = late[std::min(late.size() - 1, late.size() * 99 / 100)];
    state.counters["frame_cpu_us"] = static_cast<double>(frameCpu) / static_cast<double>(frames);
    state.counters["wait_cpu_us"] = static_cast<double>(waitCpu) / static_cast<double>(frames);
    state.counters["wait_share_%"] = 100.0 * static_cast<double>(waitCpu) / static_cast<double>(frameCpu + waitCpu);
    state.counters["late_median_us"] = late[late.size() / 2];
    state.counters["late_p99_us"] = p99;
    state.counters["late_spread_us"] = p99 - late.front();
}
BENCHMARK(BM_RoomGameFrame)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
