// The game step and the frame clock: one DoAStep over 2,000 instances, 500 of
// them with step, alarm and collision events (native handlers that count
// their calls and re-arm the alarm), and how late the main loop starts each frame
// against its due time at 30 and 60 frames per second.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <random>
#include <vector>

#include "BenchGame.h"
#include "Files/Object/Event_Main.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_State.h"
#include "Files/Run/Run_Step.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/Timing.h"

namespace {

namespace fw = bench::fw;

int64_t g_Events = 0;  // handler calls, for the events per step
void CountEvent(CInstance*, CInstance*) { ++g_Events; }
void RearmAlarm(CInstance* self, CInstance*) {
    ++g_Events;
    self->SetAlarm(0, 1);
}

void EndGame_() {
    Room_End(false);
    Room_FreeLiveRooms();
    Instance_FreePersistentCopies();
    bench::FreeTables();
    g_RunState = RunState();
}

// Code entries: 0 counts the call, 1 also re-arms alarm 0 for the next step.
const bench::Handlers kHandlers = {CountEvent, RearmAlarm};

void BM_DoAStep(benchmark::State& state) {
    constexpr int kInstances = 2000, kBusy = 500;
    bench::QuietRunner();
    fw::Form form;
    form.addNativeCode("noop");
    form.addNativeCode("rearm");
    // Object 0's create and alarm events keep alarm 0 firing every step; with
    // range 1 = 1 it also collides with its own kind (every pair is tested).
    fw::Object busy{.name = "o_busy", .sprite = 0,
                    .events = {{fw::ev_create, 0, {1}}, {fw::ev_step, 0, {0}}, {fw::ev_alarm, 0, {1}}}};
    if (state.range(0)) busy.events.push_back({fw::ev_collision, 0, {0}});
    form.addObject(busy);
    form.addObject({.name = "o_plain", .sprite = 0});
    std::mt19937 random(11);
    fw::Room room{.name = "room_step", .width = 2048, .height = 2048};
    for (int i = 0; i < kInstances; ++i)
        bench::AddInstance(room, static_cast<int32_t>(random() % 2048), static_cast<int32_t>(random() % 2048),
                           i < kBusy ? 0 : 1);
    form.addRoom(room);
    form.addSprite({.name = "s_block", .width = 32, .height = 32, .bboxRight = 31, .bboxBottom = 31, .frames = {-1}});
    if (!bench::LoadGame(form.build(), kHandlers)) {
        state.SkipWithError("the loader refused the file");
        return;
    }
    StartGame();
    g_Events = 0;
    for (auto _ : state) DoAStep();
    state.counters["instances"] = Run_Room ? Run_Room->m_Active.m_Count : 0;
    state.counters["events"] = static_cast<double>(g_Events) / static_cast<double>(state.iterations());
    EndGame_();
}
BENCHMARK(BM_DoAStep)->ArgName("collision")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Loads a game of `object` (object 0) and a room of `count` of its instances,
// 1,024 to a row, through the code compiler; false (the run skipped) when
// the loader refuses it.
// `creation`, when given, is every instance's creation code (one text for all).
bool LoadRoomOf(benchmark::State& state, fw::Form& form, const fw::Object& object, int count,
                const char* creation = nullptr) {
    form.addObject(object);
    fw::Room room{.name = "room_instances", .width = 1024, .height = 1024};
    for (int i = 0; i < count; ++i) {
        room.instances.push_back({.x = i % 1024, .y = i / 1024, .object = 0});
        if (creation) room.instances.back().source = creation;
    }
    form.addRoom(room);
    Main_InitSubsystems();
    if (!bench::LoadGame(form.build(), {}) || !PrepareGame()) {
        state.SkipWithError("the loader refused the file");
        return false;
    }
    return true;
}

// One step of a room of N instances whose object has a one-line step event in
// source text, run by the bytecode interpreter: the time per step must grow
// in proportion to N.
void BM_DoAStepScript(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    bench::QuietRunner();
    fw::Form form;
    if (!LoadRoomOf(state, form, {.name = "o_counter", .events = {{fw::ev_step, 0, {}, {"x += 1;"}}}}, count)) return;
    StartGame();
    for (auto _ : state) DoAStep();
    state.counters["instances"] = Run_Room ? Run_Room->m_Active.m_Count : 0;
    // The event ran once per step: the first instance (at x 0) has moved that far.
    if (Run_Room && Run_Room->m_Active.m_pFirst &&
        Run_Room->m_Active.m_pFirst->m_x != static_cast<float>(state.iterations()) + Run_Room->m_Active.m_pFirst->m_xstart)
        state.SkipWithError("the step event did not run once per step");
    state.counters["ns_per_instance"] =
        benchmark::Counter(static_cast<double>(count) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    EndGame_();
}
BENCHMARK(BM_DoAStepScript)->ArgName("instances")->Arg(1000)->Arg(2000)->Arg(5000)->Arg(10000)->Arg(20000)
    ->Unit(benchmark::kMicrosecond);

// The step pass alone (HandleStep) over N instances whose step event is the
// one-line source text `hp = 1;`: what running an event at all costs an
// instance, from the pass's walk to the interpreter's entry and back.
void BM_StepPassEntry(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    bench::QuietRunner();
    fw::Form form;
    if (!LoadRoomOf(state, form, {.name = "o_plain", .events = {{fw::ev_step, 0, {}, {"hp = 1;"}}}}, count)) return;
    StartGame();
    for (auto _ : state) HandleStep(0);
    state.counters["ns_per_instance"] =
        benchmark::Counter(static_cast<double>(count) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    EndGame_();
}
BENCHMARK(BM_StepPassEntry)->ArgName("instances")->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

// The heap an instance takes (everything allocated, through the memory manager
// or not, over the room's start divided by the instances): N instances of an
// object with a 16 x 16 sprite whose create event sets three variables.
void BM_InstanceMemory(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    bench::QuietRunner();
    fw::Form form;
    form.addSprite({.name = "s_block", .width = 16, .height = 16, .bboxRight = 15, .bboxBottom = 15, .frames = {-1}});
    const fw::Object mover{.name = "o_mover", .sprite = 0,
                           .events = {{fw::ev_create, 0, {}, {"dx = 1; dy = 2; hits = 0;"}}}};
    if (!LoadRoomOf(state, form, mover, count)) return;
    double bytes = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        StartGame();
        bytes = static_cast<double>(mallinfo2().uordblks - before) / count;
        state.PauseTiming();
        Room_End(false);
        Room_FreeLiveRooms();
        Instance_FreePersistentCopies();
        g_RunState = RunState();
        state.ResumeTiming();
    }
    state.counters["bytes_per_instance"] = bytes;
    bench::FreeTables();
}
BENCHMARK(BM_InstanceMemory)->ArgName("instances")->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);

// The heap the load and the room's start take per placed instance when every instance has a
// one-line creation code of one text (range 1 = 1), against none (range 1 = 0): the code is
// compiled and kept once for the room, so the two stay within a few bytes of each other.
void BM_CreationCodeMemory(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bool withCode = state.range(1) != 0;
    bench::QuietRunner();
    double bytes = 0;
    for (auto _ : state) {
        fw::Form form;
        const size_t before = mallinfo2().uordblks;
        if (!LoadRoomOf(state, form, {.name = "o_placed"}, count, withCode ? "hp = 5;" : nullptr)) return;
        StartGame();
        bytes = static_cast<double>(mallinfo2().uordblks - before) / count;
        state.PauseTiming();
        EndGame_();
        state.ResumeTiming();
    }
    state.counters["bytes_per_instance"] = bytes;
}
BENCHMARK(BM_CreationCodeMemory)
    ->ArgNames({"instances", "code"})
    ->Args({50000, 0})
    ->Args({50000, 1})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

std::vector<double> g_Late;  // microseconds from each frame's due time to its step
void RecordLateness(CInstance*, CInstance*) {
    g_Late.push_back(static_cast<double>(Timing_Microseconds() - g_FrameTiming.referenceTime));
}

// One iteration is one frame of the main loop in a room of one instance whose
// step records the time since the frame was due.
void BM_FrameStartError(benchmark::State& state) {
    bench::QuietRunner();
    Timing_Init();
    fw::Form form;
    form.addNativeCode("record");
    form.addObject({.name = "o_clock", .events = {{fw::ev_step, 0, {0}}}});
    form.addRoom({.name = "room_clock", .speed = static_cast<int32_t>(state.range(0)), .instances = {{.object = 0}}});
    if (!bench::LoadGame(form.build(), {RecordLateness})) {
        state.SkipWithError("the loader refused the file");
        return;
    }
    g_Late.clear();
    Run_Start();
    g_RunState.wait = true;
    for (auto _ : state) Main_Frame();
    EndGame_();
    std::sort(g_Late.begin(), g_Late.end());
    if (g_Late.empty()) return;
    state.counters["frames"] = static_cast<double>(g_Late.size());
    state.counters["median_us"] = g_Late[g_Late.size() / 2];
    state.counters["p99_us"] = g_Late[std::min(g_Late.size() - 1, g_Late.size() * 99 / 100)];
    state.counters["max_us"] = g_Late.back();
}
BENCHMARK(BM_FrameStartError)->ArgName("fps")->Arg(30)->Arg(60)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
