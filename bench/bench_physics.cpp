// The physics world's game step: 1,000 dynamic 16x16 boxes in 50 stacks on a
// static floor, every pair with a collision event (native handlers that count
// their calls), kept awake. Each iteration is two game steps of the same
// world: one through the runner (previous positions, the library step with
// its contact pushes, copy-back, dispatch) and one by the library alone (its
// step with the runner's contact listener taken off). The runner's share (the
// difference) is printed as a ratio of the library's step, in processor time
// of the thread (the machine may be shared).
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>
#include <time.h>

#include <cstdio>

#include "BenchGame.h"
#include "Files/Physics/Physics_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_State.h"
#include "Files/Run/Run_Step.h"

namespace {

namespace fw = bench::fw;

constexpr int COLUMNS = 50, ROWS = 20, SIZE = 16, FLOOR_Y = 1000, WARM_UP = 240;
constexpr float SCALE = 0.1f;
constexpr int32_t SPEED = 60;

int64_t g_Events = 0;
void CountEvent(CInstance*, CInstance*) { ++g_Events; }

double g_RunnerNs = 0, g_LibraryNs = 0;

int BoxX(int column) { return 20 + column * (SIZE + 8); }
int BoxY(int row) { return FLOOR_Y - (SIZE + 1) * (row + 1); }

double ThreadNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

void BM_PhysicsWorldStep(benchmark::State& state) {
    bench::QuietRunner();
    fw::Form form;
    form.addNativeCode("count");
    form.addObject({.name = "o_box",
                    .sprite = 0,
                    .usesPhysics = true,
                    .shape = 1,
                    .density = 0.5f,
                    .shapePoints = {{0, 0}, {SIZE, 0}, {SIZE, SIZE}, {0, SIZE}},
                    .events = {{fw::ev_collision, 0, {0}}, {fw::ev_collision, 1, {0}}}});
    form.addObject({.name = "o_floor",
                    .sprite = 0,
                    .usesPhysics = true,
                    .shape = 1,
                    .density = 0,
                    .shapePoints = {{0, 0}, {1300, 0}, {1300, 32}, {0, 32}}});
    fw::Room room{.name = "room_physics",
                  .width = 1400,
                  .height = 1100,
                  .speed = SPEED,
                  .physics = true,
                  .gravityY = 10,
                  .pixelToMetre = SCALE};
    for (int c = 0; c < COLUMNS; ++c)
        for (int r = 0; r < ROWS; ++r) bench::AddInstance(room, BoxX(c), BoxY(r), 0);
    bench::AddInstance(room, 0, FLOOR_Y, 1);
    form.addRoom(room);
    form.addSprite({.name = "s_box",
                    .width = SIZE,
                    .height = SIZE,
                    .bboxRight = SIZE - 1,
                    .bboxBottom = SIZE - 1,
                    .frames = {-1}});
    if (!bench::LoadGame(form.build(), {CountEvent})) {
        state.SkipWithError("the loader refused the file");
        return;
    }
    StartGame();
    CPhysicsWorld* world = Run_Room ? Run_Room->m_pPhysicsWorld : nullptr;
    if (!world) {
        state.SkipWithError("the room has no physics world");
        return;
    }
    b2World* library = world->Library();
    b2ContactListener* listener = library->GetContactManager().m_contactListener;
    library->SetAllowSleeping(false);
    for (int s = 0; s < WARM_UP; ++s) PhysicsWorldUpdate(SPEED, false);
    g_Events = 0;
    double runnerNs = 0, libraryNs = 0;
    for (auto _ : state) {
        double t0 = ThreadNs();
        PhysicsWorldUpdate(SPEED, false);
        double t1 = ThreadNs();
        runnerNs += t1 - t0;
        library->SetContactListener(nullptr);
        t0 = ThreadNs();
        library->Step(1.0f / SPEED, world->m_iterations, world->m_iterations);
        library->ClearForces();
        t1 = ThreadNs();
        libraryNs += t1 - t0;
        library->SetContactListener(listener);
    }
    const double n = static_cast<double>(state.iterations());
    g_RunnerNs = runnerNs / n;
    g_LibraryNs = libraryNs / n;
    state.counters["bodies"] = library->GetBodyCount();
    state.counters["contacts"] = library->GetContactCount();
    state.counters["events"] = static_cast<double>(g_Events) / n;
    state.counters["runner_ms"] = g_RunnerNs / 1e6;
    state.counters["library_ms"] = g_LibraryNs / 1e6;
    Room_End(false);
    Room_FreeLiveRooms();
    bench::FreeTables();
    g_RunState = RunState();
}
BENCHMARK(BM_PhysicsWorldStep)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_RunnerNs > 0 && g_LibraryNs > 0)
        std::printf(
            "per game step: runner's share %.3f ms against the library's step %.3f ms, ratio %.3f; whole step %.3f "
            "ms\n",
            (g_RunnerNs - g_LibraryNs) / 1e6, g_LibraryNs / 1e6, (g_RunnerNs - g_LibraryNs) / g_LibraryNs,
            g_RunnerNs / 1e6);
    return 0;
}
