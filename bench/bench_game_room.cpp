// The whole of room_game as the program plays it: the data file loaded and the game started
// (target under 1 s), room_game's start entered from the menu with every placed instance's
// create event, creation code and room start (under 100 ms), one step without drawing (under
// 2 ms) and one frame with its drawing on the GL device under Mesa's llvmpipe (under 15 ms). Each
// prints the live instance count.
#include <benchmark/benchmark.h>

#include <chrono>

#include "BenchRoomGame.h"

namespace {

using Clock = std::chrono::steady_clock;

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
double Instances() { return Run_Room ? Run_Room->m_Active.m_Count : 0; }

// The GL device's turns run first: once SDL's video has been started on its dummy driver for the
// recording device's turns, a GL window is no longer to be had in this process.
// One whole frame, its step and its drawing, on the GL device.
void BM_RoomGameFrameGl(benchmark::State& state) {
    bench::RoomGameTurn turn(nullptr);
    if (!turn.ok()) return state.SkipWithError("room_game was not entered on the GL device");
    turn.Frames(30);
    for (auto _ : state) Main_Frame();
    state.counters["instances"] = Instances();
}
BENCHMARK(BM_RoomGameFrameGl)->Unit(benchmark::kMillisecond);

// The game's start: the data file stored in the program read, its resources prepared, the first
// room entered. A fresh turn each time, ended outside the timing.
void BM_RoomGameDataFileLoad(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto* turn = new bench::GameTurn();
        const double took = Millis(Clock::now() - start);
        const bool ok = turn->Ok();
        delete turn;
        if (!ok) return state.SkipWithError("the game did not start");
        state.SetIterationTime(took / 1000);
        total += took;
    }
    state.counters["ms_per_load"] = total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RoomGameDataFileLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// From the menu into room_game: the frame in which the room starts.
void BM_RoomGameRoomStart(benchmark::State& state) {
    bench::RoomGameTurn turn;
    if (!turn.ok()) return state.SkipWithError("room_game was not entered");
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Command_RoomGoto(menu_room);
        bench::FramesUntilRoom(menu_room, 5);
        state.ResumeTiming();
        const auto start = Clock::now();
        Command_RoomGoto(room_game);
        if (!bench::FramesUntilRoom(room_game, 5)) return state.SkipWithError("room_game was not entered again");
        total += Millis(Clock::now() - start);
    }
    state.counters["ms_per_start"] = total / static_cast<double>(state.iterations());
    state.counters["instances"] = Instances();
}
BENCHMARK(BM_RoomGameRoomStart)->Unit(benchmark::kMillisecond)->Iterations(10);

// One step of every instance in room_game, the player standing at the start: no drawing (a step
// draws the room when drawing is on, as the frame's step does).
void BM_RoomGameStep(benchmark::State& state) {
    bench::RoomGameTurn turn;
    if (!turn.ok()) return state.SkipWithError("room_game was not entered");
    turn.Frames(30);
    const bool drawing = g_RunState.drawing;
    g_RunState.drawing = false;
    for (auto _ : state) DoAStep();
    g_RunState.drawing = drawing;
    state.counters["instances"] = Instances();
}
BENCHMARK(BM_RoomGameStep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
