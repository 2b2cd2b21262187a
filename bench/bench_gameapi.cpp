// The game-facing API: 10,000 instance_create and destroy pairs in one step
// (the instances removed at the step's end), and the save and load of the
// game-size room (25,541 tiles, 1,000 instances of 30 variables each).
#include <benchmark/benchmark.h>

#include <string>

#include "BenchGame.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/Run_GameSave.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_State.h"
#include "Files/Variable/Variable_Main.h"

namespace {

// The game-size room becomes the current one; every instance gets 30 variables.
bool EnterGameRoom() {
    bench::QuietRunner();
    if (!bench::LoadGame(bench::BuildGame(), {bench::NoOpHandler})) return false;
    Variable_InitGlobals();
    // The live room table gets a single slot, and Run_Room and that slot hold the same pointer;
    // g_RunState.room is set to 0 below to match its index.
    LiveRooms.assign(1, nullptr);
    LiveRooms[0] = Run_Room = new CRoom();
    Run_Room->CopyFrom(Room_Get(0), true);
    g_RunState.room = 0;
    // The thirty names are resolved to ids once, before the walk over the instances, so the inner
    // loop sets variables by id with no string lookup.
    int32_t ids[30];
    for (int v = 0; v < 30; ++v) ids[v] = Code_Variable_FindOrAdd(("var" + std::to_string(v)).c_str());
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext)
        for (int v = 0; v < 30; ++v) {
            Value value;
            // Values depend on the variable alone: var0 holds 0 and var29 holds 43.5 in every
            // instance.
            Value_SetReal(&value, v * 1.5);
            i->m_pVariables->Set(ids[v], ARRAY_INDEX_NONE, &value);
        }
    return true;
}

void LeaveGameRoom() {
    Room_FreeLiveRooms();
    bench::FreeTables();
}

void BM_CreateDestroyPairs(benchmark::State& state) {
    if (!EnterGameRoom()) return state.SkipWithError("the loader refused the file");
    for (auto _ : state) {
        // All 10,000 pairs run before the single RemoveMarked call, whose cost is timed with them;
        // an iteration of 5 ms would mean 0.5 microseconds a pair.
        for (int n = 0; n < 10000; ++n) Command_InstanceDestroy(Command_InstanceCreate(0, 10, 10));
        Run_Room->RemoveMarked();
    }
    LeaveGameRoom();
}
BENCHMARK(BM_CreateDestroyPairs)->Unit(benchmark::kMillisecond);

void BM_GameSave(benchmark::State& state) {
    if (!EnterGameRoom()) return state.SkipWithError("the loader refused the file");
    int64_t bytes = 0;
    for (auto _ : state) {
        // Built anew inside the timed loop, so each save starts from an empty buffer and pays for
        // any growth past 131,072 bytes.
        IBuffer buffer(131072, BUFFER_GROW, 1);
        GameSave_Write(&buffer);
        bytes = buffer.m_UsedSize;
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    LeaveGameRoom();
}
BENCHMARK(BM_GameSave)->Unit(benchmark::kMillisecond);

void BM_GameLoad(benchmark::State& state) {
    if (!EnterGameRoom()) return state.SkipWithError("the loader refused the file");
    IBuffer saved(131072, BUFFER_GROW, 1);
    // Written once before the loop, so the timing covers loads only.
    GameSave_Write(&saved);
    for (auto _ : state) {
        // Every iteration reads the same buffer, so it must be rewound to the start first.
        saved.m_Position = 0;
        GameSave_QueueBuffer(&saved, false);
        if (!GameSave_RunDeferredLoad()) return state.SkipWithError("the load failed");
    }
    // Reads the count through Run_Room after the last load, giving 0 if there is no current room.
    state.counters["instances"] = Run_Room ? Run_Room->m_Active.m_Count : 0;
    LeaveGameRoom();
}
BENCHMARK(BM_GameLoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
