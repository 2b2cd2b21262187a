// The physics world's game step: 1,000 dynamic 16x16 boxes in 50 stacks on a
// static floor, every pair with a collision event (native handlers that count
// their calls), kept awake. The runner's world (previous positions, the
// library step with its contact pushes, copy-back, dispatch) is timed beside
// the same bodies stepped by the library alone, and the runner's share (the
// difference) is printed as a ratio of the library's own step.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <cstdio>
#include <vector>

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

// The material every box has: the writer's default physics settings.
const fw::Object kBox{.name = "o_box",
                      .sprite = 0,
                      .usesPhysics = true,
                      .shape = 1,
                      .density = 0.5f,
                      .shapePoints = {{0, 0}, {SIZE, 0}, {SIZE, SIZE}, {0, SIZE}},
                      .events = {{fw::ev_collision, 0, {0}}, {fw::ev_collision, 1, {0}}}};
const fw::Object kFloor{.name = "o_floor",
                        .sprite = 0,
                        .usesPhysics = true,
                        .shape = 1,
                        .density = 0,
                        .shapePoints = {{0, 0}, {1300, 0}, {1300, 32}, {0, 32}}};

void BM_RunnerWorldStep(benchmark::State& state) {
    bench::QuietRunner();
    fw::Form form;
    form.addNativeCode("count");
    form.addObject(kBox);
    form.addObject(kFloor);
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
    world->Library()->SetAllowSleeping(false);
    for (int s = 0; s < WARM_UP; ++s) PhysicsWorldUpdate(SPEED, false);
    g_Events = 0;
    for (auto _ : state) PhysicsWorldUpdate(SPEED, false);
    state.counters["bodies"] = world->Library()->GetBodyCount();
    state.counters["contacts"] = world->Library()->GetContactCount();
    state.counters["events"] = static_cast<double>(g_Events) / static_cast<double>(state.iterations());
    Room_End(false);
    Room_FreeLiveRooms();
    bench::FreeTables();
    g_RunState = RunState();
}
BENCHMARK(BM_RunnerWorldStep)->Unit(benchmark::kMillisecond);

// The same bodies stepped by the library alone: no listener, no filter, no
// instances.
void BM_LibraryStep(benchmark::State& state) {
    b2World world(b2Vec2(0, 10));
    world.SetAllowSleeping(false);
    world.SetAutoClearForces(false);
    const b2Vec2 corners[4] = {{0, 0}, {SIZE * SCALE, 0}, {SIZE * SCALE, SIZE * SCALE}, {0, SIZE * SCALE}};
    b2PolygonShape box;
    box.Set(corners, 4);
    b2FixtureDef def;
    def.shape = &box;
    def.density = kBox.density;
    def.friction = kBox.friction;
    def.restitution = kBox.restitution;
    for (int c = 0; c < COLUMNS; ++c)
        for (int r = 0; r < ROWS; ++r) {
            b2BodyDef bd;
            bd.type = b2_dynamicBody;
            bd.position.Set(static_cast<float>(BoxX(c)) * SCALE, static_cast<float>(BoxY(r)) * SCALE);
            bd.linearDamping = kBox.linearDamping;
            bd.angularDamping = kBox.angularDamping;
            world.CreateBody(&bd)->CreateFixture(&def);
        }
    const b2Vec2 floorCorners[4] = {{0, 0}, {1300 * SCALE, 0}, {1300 * SCALE, 32 * SCALE}, {0, 32 * SCALE}};
    b2PolygonShape floor;
    floor.Set(floorCorners, 4);
    b2BodyDef fd;
    fd.position.Set(0, FLOOR_Y * SCALE);
    def.shape = &floor;
    def.density = 0;
    world.CreateBody(&fd)->CreateFixture(&def);
    auto step = [&] {
        world.Step(1.0f / SPEED, 10, 10);
        world.ClearForces();
    };
    for (int s = 0; s < WARM_UP; ++s) step();
    for (auto _ : state) step();
    state.counters["bodies"] = world.GetBodyCount();
    state.counters["contacts"] = world.GetContactCount();
}
BENCHMARK(BM_LibraryStep)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
            const double ns = run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
            if (run.benchmark_name() == "BM_RunnerWorldStep") g_RunnerNs = ns;
            if (run.benchmark_name() == "BM_LibraryStep") g_LibraryNs = ns;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (g_RunnerNs > 0 && g_LibraryNs > 0)
        std::printf("runner's share %.3f ms against the library's step %.3f ms: ratio %.3f (whole step %.3f ms)\n",
                    (g_RunnerNs - g_LibraryNs) / 1e6, g_LibraryNs / 1e6, (g_RunnerNs - g_LibraryNs) / g_LibraryNs,
                    g_RunnerNs / 1e6);
    return 0;
}
