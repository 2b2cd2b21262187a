// The graveyard fight in room_game. The arena at its busiest: the boss with its crosses and orbs,
// the 216 noise blocks it raises, the 14 noise panels behind, the noise screen risen, and about
// fifty pieces of the fight at once (pillars, spikes, bursts, debris), held still so that every
// frame has them all; each frame (step and drawing on the recording device) is timed and its draw
// calls counted (targets: under 2 ms a step, under 500 draw calls a frame); and of that frame the
// arena's own share, from paired frames of the one room with the arena in its passes and out of
// them, beside the rest of the room's frame at the same place. And the whole fight
// headless with the frame cap off: the boss summoned by the player's touch of its lair, its
// attacks run as they come, a light on it once an attack until its hit points are gone, and on to
// its defeat, each step without drawing; the steps a second of the whole (target: at least 3,000).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <vector>

#include "BenchPaired.h"
#include "BenchRoomGame.h"
#include "Files/Graphics_API/Graphics_RecordingDevice.h"

namespace {

constexpr double kBossX = 1600, kBossY = 4216;
constexpr double kCornerX = 9200, kCornerY = 1000;  // a quiet corner, outside every area

// The player parked in the corner on a platform of its own, out of the fight's reach.
void ParkPlayer() {
    CInstance* player = bench::GameTurn::First(o_player);
    if (!player) return;
    game::Make(o_platform_1, kCornerX, kCornerY);
    game::MoveTo(player, kCornerX, kCornerY - 9);
    game::SetVspeed(player, 0);
}

// The fight's pieces held still: no lifetimes, no falls.
void Hold(CInstance* i) {
    for (int a = 0; a < 12; ++a) game::SetAlarm(i, a, -1);
    game::SetImageSpeed(i, 0);
}

void FillArena() {
    CInstance* screen = game::Make(o_noise_screen, kBossX, kBossY + 104);
    game::SetAlarm(screen, 0, -1);
    for (int i = 0; i < 6; ++i) Hold(game::Make(o_noise_pillar, 1456 + 56 * i, kBossY + 112));
    for (int i = 0; i < 10; ++i) {
        CInstance* spike = game::Make(o_death_spike, 1440 + 32 * i, 4279);
        game::SetV(spike, VAR_act, 1);
        Hold(spike);
    }
    for (int i = 0; i < 10; ++i) Hold(game::Make(o_death_void, 1440 + 32 * i, 4200));
    for (int i = 0; i < 24; ++i) {
        CInstance* piece = game::Make(o_death_ground, 1440 + 14 * i, 4260);
        Hold(piece);
        game::SetSpeed(piece, 0);
        game::SetGravity(piece, 0);
    }
}

// The busiest arena with the player parked: false when the boss could not be made.
bool BusiestArena() {
    ParkPlayer();
    CInstance* boss = game::Make(o_deather, kBossX, kBossY);
    if (!boss) return false;
    for (int a = 0; a < 12; ++a)
        if (a != 4) game::SetAlarm(boss, a, -1);  // no banner, no attack: the boss idles over the arena
    FillArena();
    bench::GameTurn::Frames(30);  // the camera arrives
    return true;
}

void BM_GraveyardArenaBusiest(benchmark::State& state) {
    bench::QuietStdout quiet;
    bench::RoomGameTurn turn;
    if (!turn.ok()) return state.SkipWithError("room_game was not entered");
    auto* device = dynamic_cast<RecordingDevice*>(g_GpuDevice);
    if (!device) return state.SkipWithError("not the recording device");
    if (!BusiestArena()) return state.SkipWithError("no boss");
    double draws = 0, frames = 0, instances = 0, most = 0;
    for (auto _ : state) {
        device->draws.clear();
        Main_Frame();
        draws += static_cast<double>(device->draws.size());
        most = std::max(most, static_cast<double>(device->draws.size()));
        ++frames;
    }
    instances = Run_Room ? Run_Room->m_Active.m_Count : 0;
    state.counters["draw_calls"] = frames ? draws / frames : 0;
    state.counters["draw_calls_most"] = most;
    state.counters["noise_blocks"] = game::Count(o_noise_death);
    state.counters["instances"] = instances;
    state.counters["target_ms"] = 2;
    state.counters["target_draw_calls"] = 500;
}
BENCHMARK(BM_GraveyardArenaBusiest)->Unit(benchmark::kMillisecond);

// The arena's own share of that frame, in paired frames of the one room (bench/BenchPaired.h):
// the same busiest arena in the room's passes for one frame and out of them for the other, the
// difference kept for each pair. The arena is the boss with its crosses and orbs, the noise blocks,
// the decor panels, the screen and every piece of the fight (pillars, spikes, bursts, debris, and
// whatever the fight makes), within the arena's reach; the room's fixed structure (walls, floor,
// markers, the camera's target) stays in both. So the difference holds the arena's events, its
// drawing, the runner's work on its instances and the other instances' questions that meet them;
// the frame without it is the rest of the room at the same place. `drawing` 0 times the steps
// alone (the room's drawing off). Draw calls are counted for both halves: their means a frame
// and the most in one frame. Target: the frame with the arena under 2 ms; the share tells how
// much of it is the arena's.
constexpr int32_t kArenaObjects[] = {o_deather,
                                     o_cross,
                                     o_death_life,
                                     o_noise_death,
                                     o_death_static_decor,
                                     o_noise_screen,
                                     o_noise_pillar,
                                     o_death_spike,
                                     o_death_void,
                                     o_death_ground,
                                     o_death_cross,
                                     o_death_bullet,
                                     o_death_soul,
                                     o_death_apple,
                                     o_death_intro_screen,
                                     o_helelvator_shoot_effect,
                                     o_refake_noise,
                                     o_attack_cross,
                                     o_eff_void};
constexpr double kArenaReach = 640;  // from the boss's place, both ways

bool OfTheArena(const CInstance* i) {
    if (std::fabs(i->m_x - kBossX) > kArenaReach || std::fabs(i->m_y - kBossY) > kArenaReach) return false;
    return std::find(std::begin(kArenaObjects), std::end(kArenaObjects), i->m_objectIndex) != std::end(kArenaObjects);
}

void ArenaShare(benchmark::State& state, bool control) {
    const bool drawing = state.range(0) != 0;
    bench::QuietStdout quiet;
    bench::RoomGameTurn turn;
    if (!turn.ok()) return state.SkipWithError("room_game was not entered");
    auto* device = dynamic_cast<RecordingDevice*>(g_GpuDevice);
    if (!device) return state.SkipWithError("not the recording device");
    if (!BusiestArena()) return state.SkipWithError("no boss");
    const bool wasDrawing = g_RunState.drawing;
    g_RunState.drawing = drawing;
    std::vector<double> drawsWith, drawsWithout;
    bench::PairedFigures f;
    for (auto _ : state) {
        f = bench::PairedSteps(
            1500, OfTheArena,
            [device] {
                device->draws.clear();
                Main_Frame();
            },
            [&](bool with) { (with ? drawsWith : drawsWithout).push_back(static_cast<double>(device->draws.size())); },
            control);
    }
    g_RunState.drawing = wasDrawing;
    if (!f.restored) return state.SkipWithError("the arena's instances were not out or back as asked");
    state.counters["added_median_us"] = f.AddedMedian();
    state.counters["added_low_us"] = f.AddedLow();
    state.counters["added_high_us"] = f.AddedHigh();
    state.counters["added_p25_us"] = bench::Quantile(f.added, 0.25);
    state.counters["added_p75_us"] = bench::Quantile(f.added, 0.75);
    state.counters["with_median_us"] = f.WithMedian();
    state.counters["without_median_us"] = f.WithoutMedian();
    state.counters["arena_instances"] = f.groupSize;
    state.counters["noise_blocks"] = game::Count(o_noise_death);
    // The mean and the most: the count alternates from frame to frame, so a median reads one of two.
    auto mean = [](const std::vector<double>& v) {
        double sum = 0;
        for (double d : v) sum += d;
        return v.empty() ? 0 : sum / static_cast<double>(v.size());
    };
    auto most = [](const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); };
    state.counters["draw_calls_with"] = mean(drawsWith);
    state.counters["draw_calls_without"] = mean(drawsWithout);
    state.counters["draw_calls_most"] = std::max(most(drawsWith), most(drawsWithout));
    state.counters["target_ms"] = 2;
}
void BM_GraveyardArenaShare(benchmark::State& state) { ArenaShare(state, false); }
// The same pairs with the arena put back for both halves: what the method reads where there is
// nothing to find.
void BM_GraveyardArenaShareControl(benchmark::State& state) { ArenaShare(state, true); }
BENCHMARK(BM_GraveyardArenaShare)->ArgName("drawing")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraveyardArenaShareControl)->ArgName("drawing")->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// One whole fight from the lair's touch to the boss's removal; the steps it took, or 0 when it
// did not end within `limit` steps.
int Fight(int limit) {
    CInstance* player = bench::GameTurn::First(o_player);
    if (!player) return 0;
    if (game::Count(o_death_lair) > 0) {
        game::MoveTo(player, 1680, 4279);  // onto the lair, on the arena's floor
        Main_Frame();
    } else {
        game::Make(o_deather, kBossX, kBossY);
    }
    ParkPlayer();
    int steps = 1;
    double attack = 0;
    // The boss is found by its id from step to step: a search of the room's thousands of
    // instances each step would be timed with the fight.
    double bossId = -1;
    while (game::Count(o_deather) > 0 && steps < limit && g_RunState.running) {
        CInstance* boss = game::Find(bossId);
        if (!boss || boss->m_objectIndex != o_deather) {
            boss = bench::GameTurn::First(o_deather);
            bossId = boss ? boss->m_id : -1;
        }
        const double action = game::V(boss, VAR_action);
        // A light touches the boss as each attack starts.
        if (!game::Eq(action, 0) && game::Eq(attack, 0)) twl_Object_o_deather_Collision_352(boss, boss);
        attack = action;
        DoAStep();  // headless: the step without drawing
        ++steps;
    }
    return game::Count(o_deather) == 0 ? steps : 0;
}

void BM_GraveyardFightHeadless(benchmark::State& state) {
    bench::QuietStdout quiet;
    bench::RoomGameTurn turn;
    if (!turn.ok()) return state.SkipWithError("room_game was not entered");
    double steps = 0, seconds = 0;
    // A step draws the room while drawing is on, as the frame's step does: headless is without.
    const bool wasDrawing = g_RunState.drawing;
    g_RunState.drawing = false;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int n = Fight(20000);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (n == 0) {
            g_RunState.drawing = wasDrawing;
            return state.SkipWithError("the fight did not end");
        }
        steps += n;
    }
    g_RunState.drawing = wasDrawing;
    state.counters["steps_per_fight"] = steps / static_cast<double>(state.iterations());
    state.counters["steps_per_second"] = seconds > 0 ? steps / seconds : 0;
    state.counters["target_steps_per_second"] = 3000;
}
BENCHMARK(BM_GraveyardFightHeadless)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
