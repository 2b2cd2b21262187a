// The giant jelly's busiest step: in room_game as the game builds it, the boss fighting at one hit
// point with its wires awake, in the step after a discharge (16 electric cubes and 10 electric
// wires), a ring of 12 bombs, a pair of sliding mines, a pair of small jellies and a pair of
// pushers, all made by the boss's own alarms. Timed: the game's step alone (DoAStep: every event
// and the collisions, no drawing), against the same room's step with the boss waiting (the cost
// the fight adds). Counted: the collision pairs of that step, as every instance of one object of
// a pair with a collision event against every instance of the other, and those whose boxes meet.
#include <benchmark/benchmark.h>

#include <vector>

#include "../game/GameApi.h"
#include "BenchRoomGame.h"
#include "Files/Object/Collision_Grid.h"
#include "Files/Object/Object_Main.h"
#include "Files/Run/Run_State.h"

namespace {

const int kHazards[] = {
    o_medusa_electrohazzard, o_jelly_bomb,   o_jellly_mine,         o_jelly_small, o_jelly_damager,
    o_jelly_explosion,       o_jelly_strike, o_jellly_strike_spark, o_spark,       o_helelvator_shoot_effect};

void Clear() {
    for (int object : kHazards)
        game::With(nullptr, nullptr, object, [](CInstance* i, CInstance*) { game::Destroy(i); });
}

// The fight at its busiest, made by the boss's alarms; false when the room has no boss.
bool Burst(CInstance* boss, CInstance* platform) {
    if (!boss || !platform) return false;
    game::SetV(boss, VAR_state, 3);
    game::SetV(boss, VAR_hp, 1);
    game::SetV(boss, VAR_platform, platform->m_id);
    twl_Object_o_jiant_jelly_Alarm_7(boss, boss);  // the discharge
    twl_Object_o_jiant_jelly_Alarm_6(boss, boss);  // the bomb ring
    twl_Object_o_jiant_jelly_Alarm_5(boss, boss);  // sliding mines
    twl_Object_o_jiant_jelly_Alarm_4(boss, boss);  // small jellies
    twl_Object_o_jiant_jelly_Alarm_8(boss, boss);  // pushers
    return true;
}

struct Pairs {
    double all = 0, meeting = 0;
};
// The collision pairs of the room as it stands.
Pairs CountPairs() {
    Pairs out;
    for (int32_t p = 0; p < g_CollisionPairCount; ++p) {
        std::vector<CInstance*> a, b;
        game::With(nullptr, nullptr, g_CollisionPairs[p].a, [&a](CInstance* i, CInstance*) { a.push_back(i); });
        game::With(nullptr, nullptr, g_CollisionPairs[p].b, [&b](CInstance* i, CInstance*) { b.push_back(i); });
        out.all += static_cast<double>(a.size()) * static_cast<double>(b.size());
        for (CInstance* i : a) {
            CollisionBox p;
            Instance_CurrentBox(i, &p);
            for (CInstance* j : b) {
                CollisionBox q;
                Instance_CurrentBox(j, &q);
                if (i != j && p.left <= q.right && q.left <= p.right && p.top <= q.bottom && q.top <= p.bottom)
                    out.meeting += 1;
            }
        }
    }
    return out;
}

void BM_JellyBusiestStep(benchmark::State& state) {
    bench::RoomGameTurn turn;
    if (!turn.ok()) return state.SkipWithError("room_game did not start");
    CInstance* boss = bench::GameTurn::First(o_jiant_jelly);
    if (!boss) return state.SkipWithError("room_game has no giant jelly");
    boss->SetPosition(boss->m_x, boss->m_ystart + 272);
    game::Call(boss, boss, FUNC_event_user, {2});  // the shield breaks; the wires wake
    game::With(boss, boss, o_wire_medusa, [](CInstance* w, CInstance* o) { game::Call(w, o, FUNC_event_user, {1}); });
    bench::GameTurn::Frames(2);
    CInstance* platform = bench::GameTurn::First(o_platfrom_medusa);
    const bool busy = state.range(0) != 0;
    Pairs pairs;
    int64_t instances = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Clear();
        bench::GameTurn::Frames(1);
        if (busy && !Burst(boss, platform)) return state.SkipWithError("no burst");
        if (!busy) game::SetV(boss, VAR_state, 0);
        if (pairs.all == 0) pairs = CountPairs();
        instances = 0;
        for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext) ++instances;
        state.ResumeTiming();
        DoAStep();
    }
    state.counters["instances"] = static_cast<double>(instances);
    state.counters["pairs_all"] = pairs.all;
    state.counters["pairs_meeting"] = pairs.meeting;
}
BENCHMARK(BM_JellyBusiestStep)->Arg(0)->Arg(1)->ArgNames({"busy"})->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
