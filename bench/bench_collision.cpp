// Collision questions at room scale, through the collision index and, side by
// side, through the plain walk it must agree with (the index switched off):
// 200 place_meeting calls against 5,000 walls; N moving instances asking
// place_meeting against N/10 walls; the collision pass over 2,000
// and 20,000 moving instances of one object that collides with itself; and
// the precise test of two fully overlapping 32x32 masks that share no pixel.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "BenchGame.h"
#include "Files/Object/Collision_Grid.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Collision.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_State.h"
#include "Files/Run/Run_Step.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

namespace fw = bench::fw;

void EndGame_() {
    Room_End(false);
    Room_FreeLiveRooms();
    Instance_FreePersistentCopies();
    bench::FreeTables();
    g_RunState = RunState();
    Collision_SetIndexEnabled(true);
}

fw::Sprite Block(int size) {
    return {.name = "s_block", .width = size, .height = size, .bboxRight = size - 1, .bboxBottom = size - 1, .frames = {-1}};
}

// 200 place_meeting calls of a player against 5,000 walls laid on a grid of
// 32-pixel cells (a platformer's level): the player tries the places around
// a walk through the level.
double PlaceMeetingCalls(CInstance* player, int32_t wall, int round) {
    double hits = 0;
    for (int n = 0; n < 200; ++n) {
        const float x = float((round * 37 + n * 13) % 4000), y = float((round * 11 + n * 7) % 1280);
        hits += Command_PlaceMeeting(player, wall, x, y);
    }
    return hits;
}

void BM_PlaceMeeting(benchmark::State& state) {
    bench::QuietRunner();
    fw::Form form;
    form.addNativeCode("noop");
    form.addSprite(Block(32));
    const int32_t wall = form.addObject({.name = "o_wall", .sprite = 0, .solid = true});
    const int32_t player = form.addObject({.name = "o_player", .sprite = 0});
    fw::Room room{.name = "room_level", .width = 4096, .height = 1536};
    std::mt19937 random(5);
    for (int n = 0; n < 5000; ++n) {  // every cell of 128 x 48 taken with probability 5000/6144
        const int32_t x = int32_t(random() % 128) * 32;  // drawn before y, as the places always were
        bench::AddInstance(room, x, int32_t(random() % 48) * 32, wall);
    }
    bench::AddInstance(room, 64, 64, player);
    form.addRoom(room);
    if (!bench::LoadGame(form.build(), {bench::NoOpHandler})) return state.SkipWithError("the loader refused the file");
    StartGame();
    CInstance* p = nullptr;
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext)
        if (i->m_objectIndex == player) p = i;
    Collision_SetIndexEnabled(state.range(0) != 0);
    int round = 0;
    double hits = 0;
    for (auto _ : state) benchmark::DoNotOptimize(hits += PlaceMeetingCalls(p, wall, round++));
    state.counters["hits_per_call"] = hits / 200 / double(state.iterations());
    if (state.range(0)) {
        // The plain walk of the same calls, for the ratio.
        using Clock = std::chrono::steady_clock;
        auto time = [&](bool index) {
            Collision_SetIndexEnabled(index);
            auto start = Clock::now();
            for (int r = 0; r < 20; ++r) benchmark::DoNotOptimize(PlaceMeetingCalls(p, wall, r));
            return std::chrono::duration<double>(Clock::now() - start).count();
        };
        state.counters["walk_over_index"] = time(false) / time(true);
    }
    EndGame_();
}
BENCHMARK(BM_PlaceMeeting)->ArgName("index")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// N movers that each move (x, then y, as two assignments) and ask
// place_meeting at their new place against N/10 walls of their size, at
// random in a square of 40 pixels a mover: a step pass's collision question
// without the interpreter around it.
void BM_MoversPlaceMeeting(benchmark::State& state) {
    bench::QuietRunner();
    const int count = int(state.range(0));
    const int side = int(40 * std::sqrt(double(count)));
    fw::Form form;
    form.addNativeCode("noop");
    form.addSprite(Block(16));
    const int32_t wall = form.addObject({.name = "o_wall", .sprite = 0});
    const int32_t mover = form.addObject({.name = "o_mover", .sprite = 0});
    fw::Room room{.name = "room_movers", .width = side, .height = side};
    std::mt19937 random(3);
    for (int n = 0; n < count / 10; ++n) {
        const int32_t x = int32_t(random() % uint32_t(side));  // x drawn before y
        bench::AddInstance(room, x, int32_t(random() % uint32_t(side)), wall);
    }
    for (int n = 0; n < count; ++n) {
        const int32_t x = int32_t(random() % uint32_t(side));
        bench::AddInstance(room, x, int32_t(random() % uint32_t(side)), mover);
    }
    form.addRoom(room);
    if (!bench::LoadGame(form.build(), {bench::NoOpHandler})) return state.SkipWithError("the loader refused the file");
    StartGame();
    std::vector<CInstance*> movers;
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext)
        if (i->m_objectIndex == mover) {
            i->m_hspeed = float(int(random() % 5) - 2);
            i->m_vspeed = float(int(random() % 5) - 2);
            movers.push_back(i);
        }
    Collision_SetIndexEnabled(state.range(1) != 0);
    double hits = 0;
    for (auto _ : state) {
        for (CInstance* i : movers) {
            i->SetPosition(i->m_x + i->m_hspeed, i->m_y);
            i->SetPosition(i->m_x, i->m_y + i->m_vspeed);
            if (i->m_x < 0 || i->m_x > float(side)) i->m_hspeed = -i->m_hspeed;
            if (i->m_y < 0 || i->m_y > float(side)) i->m_vspeed = -i->m_vspeed;
            hits += Command_PlaceMeeting(i, wall, i->m_x, i->m_y);
        }
    }
    state.counters["hits_per_mover"] = hits / double(count) / double(state.iterations());
    state.counters["ns_per_mover"] = benchmark::Counter(double(state.iterations()) * count,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    EndGame_();
}
BENCHMARK(BM_MoversPlaceMeeting)
    ->ArgNames({"movers", "index"})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Args({50000, 1})
    ->Args({10000, 0})
    ->Unit(benchmark::kMicrosecond);

// The collision pass over N instances of one object colliding with its own
// kind (every pair is a candidate), moving and wrapping at the room's edges,
// at the same density for every N (one instance per 64 x 64 pixels).
void BM_CollisionPass(benchmark::State& state) {
    bench::QuietRunner();
    const int count = int(state.range(0));
    const int side = int(64 * std::sqrt(double(count)));
    fw::Form form;
    form.addNativeCode("noop");
    form.addSprite(Block(16));
    form.addObject({.name = "o_mover", .sprite = 0, .events = {{fw::ev_collision, 0, {0}}}});
    fw::Room room{.name = "room_movers", .width = side, .height = side};
    std::mt19937 random(7);
    for (int n = 0; n < count; ++n) {
        const int32_t x = int32_t(random() % uint32_t(side));  // x drawn before y
        bench::AddInstance(room, x, int32_t(random() % uint32_t(side)), 0);
    }
    form.addRoom(room);
    int64_t events = 0;
    static int64_t* counter = nullptr;
    counter = &events;
    if (!bench::LoadGame(form.build(), {[](CInstance*, CInstance*) { ++*counter; }}))
        return state.SkipWithError("the loader refused the file");
    StartGame();
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext) {
        i->m_hspeed = float(int(random() % 7) - 3);
        i->m_vspeed = float(int(random() % 7) - 3);
    }
    Collision_SetIndexEnabled(state.range(1) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext) {
            float x = i->m_x + i->m_hspeed, y = i->m_y + i->m_vspeed;
            if (x < 0) x += float(side);
            if (x >= float(side)) x -= float(side);
            if (y < 0) y += float(side);
            if (y >= float(side)) y -= float(side);
            i->SetPosition(x, y);
        }
        state.ResumeTiming();
        HandleCollision();
    }
    state.counters["events"] = double(events) / double(state.iterations());
    state.counters["us_per_instance"] = benchmark::Counter(double(state.iterations()) * count,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    EndGame_();
}
BENCHMARK(BM_CollisionPass)
    ->ArgNames({"instances", "index"})
    ->Args({2000, 1})
    ->Args({20000, 1})
    ->Args({100000, 1})
    ->Args({2000, 0})
    ->Unit(benchmark::kMillisecond);

// Two 32x32 masks over the same place: checkerboards of opposite phase, so
// every pixel of the overlap is visited and none matches (the worst case).
void BM_PreciseCollision(benchmark::State& state) {
    bench::QuietRunner();
    fw::Form form;
    std::vector<uint8_t> even(32 * 32), odd(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            even[size_t(y * 32 + x)] = (x + y) % 2 == 0;
            odd[size_t(y * 32 + x)] = (x + y) % 2 == 1;
        }
    form.addSprite({.name = "s_even", .width = 32, .height = 32, .bboxRight = 31, .bboxBottom = 31, .precise = true,
                    .frames = {-1}, .masks = {even}});
    form.addSprite({.name = "s_odd", .width = 32, .height = 32, .bboxRight = 31, .bboxBottom = 31, .precise = true,
                    .frames = {-1}, .masks = {odd}});
    if (!bench::LoadGame(form.build(), {})) return state.SkipWithError("the loader refused the file");
    const CSprite* a = Sprite_Get(0);
    const CSprite* b = Sprite_Get(1);
    // Unscaled: the integer offsets over 32x32 pixels; scaled: both drawn at
    // twice the size, the reciprocal-scale form over 64x64 pixels.
    const float scale = state.range(0) ? 1.0f : 2.0f;
    const int32_t right = 100 + int32_t(32 * scale) - 1;
    const SpriteRect box{100, 100, right, right};
    bool hit = false;
    for (auto _ : state) {
        hit |= PreciseCollision(a, 0, box, 100, 100, scale, scale, 0, b, 0, box, 100, 100, scale, scale, 0);
        benchmark::DoNotOptimize(hit);
    }
    if (hit) state.SkipWithError("the masks should not meet");
    bench::FreeTables();
}
BENCHMARK(BM_PreciseCollision)->ArgName("unscaled")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
