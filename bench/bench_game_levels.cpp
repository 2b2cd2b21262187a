// Collision questions against room_game's static walls and platforms, as the player and every
// walker ask them: collision_point, collision_line and collision_rectangle with o_platform (every
// wall and platform), over the room as the game builds it, with the runner's collision index and
// beside the plain walk of all the instances (the index switched off). Each benchmark times the
// indexed questions and then the same questions walked plainly, and prints both per question and
// their ratio (target: the index at least 10 times faster, under 1 us a point question). And the
// start of room_game as a loaded game restarts it: the room entered, its room-start events run
// (every lamp's beam search among them) and the five steps to the spiders' wall probes, timed
// together, with the point questions that the start asks counted and the time spent in them
// (target: the probes under 10 ms). And the largest hazards' precise masks, frame by frame,
// against the player's box: the dark void of the crosses and bombs (80x80, 7 frames), the electric
// blast of the patrols' bullets (96x96, 9 frames), the heaven mark (96x96, 2 frames) and the
// jellyfish (24x32, 5 frames), each pair test timed with the masks and with the boxes alone
// (target: a precise pair test under 2 us). And the upkeep of every mirrored copy in one step
// (target: under 0.3 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "../game/GameApi.h"
#include "BenchGameTurn.h"
#include "Files/Object/Collision_Grid.h"
#include "Files/Object/Collision_Main.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_State.h"
#include "Files/Value/Code_Function.h"

namespace {

// The game's turn in room_game, entered from the menu as New Journey enters it.
class LevelTurn : public bench::GameTurn {
public:
    LevelTurn() {
        if (!Ok()) return;
        for (int k = 0; k < 10 && g_RunState.room != menu_room && g_RunState.running; ++k) Main_Frame();
        Command_RoomGoto(room_game);
        for (int k = 0; k < 5 && g_RunState.room != room_game && g_RunState.running; ++k) Main_Frame();
        Main_Frame();
        inRoom_ = g_RunState.room == room_game;
    }
    bool ok() const { return Ok() && inRoom_; }

private:
    bool inRoom_ = false;
};

enum class Kind { kPoint, kLine, kRectangle };

struct Question {
    double x1, y1, x2, y2;
};

// Questions spread over the room: a point, a 64-pixel line across or down, or a box the size of
// the player; a fixed seed, so that every run asks the same.
std::vector<Question> Questions(Kind kind, int n) {
    std::mt19937 random(61);
    std::uniform_real_distribution<double> x(0, 9600), y(0, 6400);
    std::vector<Question> out;
    for (int i = 0; i < n; ++i) {
        const double qx = x(random), qy = y(random);
        switch (kind) {
            case Kind::kPoint: out.push_back({qx, qy, qx, qy}); break;
            case Kind::kLine:
                out.push_back(i % 2 ? Question{qx, qy, qx + 64, qy} : Question{qx, qy, qx, qy + 64});
                break;
            case Kind::kRectangle: out.push_back({qx - 5, qy - 9, qx + 5, qy + 9}); break;
        }
    }
    return out;
}

// Asks every question once; the number of hits.
int Ask(CInstance* self, Kind kind, const std::vector<Question>& questions) {
    int hits = 0;
    for (const Question& q : questions) {
        double found = 0;
        switch (kind) {
            case Kind::kPoint:
                found = game::Call(self, self, FUNC_collision_point, {q.x1, q.y1, o_platform, 0, 0}).Real();
                break;
            case Kind::kLine:
                found = game::Call(self, self, FUNC_collision_line, {q.x1, q.y1, q.x2, q.y2, o_platform, 0, 0}).Real();
                break;
            case Kind::kRectangle:
                found =
                    game::Call(self, self, FUNC_collision_rectangle, {q.x1, q.y1, q.x2, q.y2, o_platform, 0, 0}).Real();
                break;
        }
        hits += found > 0;
    }
    return hits;
}

double NanosPerQuestion(CInstance* self, Kind kind, const std::vector<Question>& questions, int passes) {
    const auto start = std::chrono::steady_clock::now();
    int hits = 0;
    for (int p = 0; p < passes; ++p) hits += Ask(self, kind, questions);
    benchmark::DoNotOptimize(hits);
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    return took.count() / (static_cast<double>(passes) * static_cast<double>(questions.size()));
}

void Run(benchmark::State& state, Kind kind) {
    LevelTurn turn;
    if (!turn.ok()) return state.SkipWithError("room_game was not entered");
    CInstance* self = Command_InstanceFind(o_player, 0);
    const auto questions = Questions(kind, 1024);
    Collision_SetIndexEnabled(true);
    int hits = 0;
    for (auto _ : state) hits += Ask(self, kind, questions);
    benchmark::DoNotOptimize(hits);
    const double indexed = NanosPerQuestion(self, kind, questions, 20);
    Collision_SetIndexEnabled(false);
    const double plain = NanosPerQuestion(self, kind, questions, 2);
    Collision_SetIndexEnabled(true);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(questions.size()));
    state.counters["platforms"] = Command_InstanceNumber(o_platform);
    state.counters["indexed_ns"] = indexed;
    state.counters["plain_ns"] = plain;
    state.counters["plain/indexed"] = plain / indexed;
}

void BM_LevelCollisionPoint(benchmark::State& state) { Run(state, Kind::kPoint); }
void BM_LevelCollisionLine(benchmark::State& state) { Run(state, Kind::kLine); }
void BM_LevelCollisionRectangle(benchmark::State& state) { Run(state, Kind::kRectangle); }
BENCHMARK(BM_LevelCollisionPoint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelCollisionLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelCollisionRectangle)->Unit(benchmark::kMicrosecond);

// collision_point counted and timed: the runner's routine behind a wrapper for the life of the
// object.
class PointCounter {
public:
    PointCounter() : index_(g_LinkFunctions[FUNC_collision_point].index) {
        original_ = g_BuiltinFunctions[index_].routine;
        g_BuiltinFunctions[index_].routine = &Counted;
    }
    ~PointCounter() { g_BuiltinFunctions[index_].routine = original_; }
    PointCounter(const PointCounter&) = delete;
    PointCounter& operator=(const PointCounter&) = delete;
    static int64_t calls;
    static double millis;

private:
    static void Counted(Value* result, CInstance* self, CInstance* other, int argc, Value* args) {
        ++calls;
        const auto start = std::chrono::steady_clock::now();
        original_(result, self, other, argc, args);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        millis += took.count();
    }
    static TRoutine original_;
    int32_t index_;
};
int64_t PointCounter::calls = 0;
double PointCounter::millis = 0;
TRoutine PointCounter::original_ = nullptr;

// From the menu into room_game and on until every spider has probed for its walls (its alarm
// runs 5 steps after it is made).
double EnterRoomGame() {
    const auto start = std::chrono::steady_clock::now();
    Command_RoomGoto(room_game);
    for (int k = 0; k < 5 && g_RunState.room != room_game && g_RunState.running; ++k) Main_Frame();
    for (int k = 0; k < 5 && g_RunState.running; ++k) Main_Frame();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

void BM_LevelRoomStartProbes(benchmark::State& state) {
    LevelTurn turn;
    if (!turn.ok()) return state.SkipWithError("room_game was not entered");
    Collision_SetIndexEnabled(true);
    int64_t questions = 0;
    double total = 0, probing = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Command_RoomGoto(menu_room);
        for (int k = 0; k < 5 && g_RunState.room != menu_room && g_RunState.running; ++k) Main_Frame();
        state.ResumeTiming();
        PointCounter counter;
        PointCounter::calls = 0;
        PointCounter::millis = 0;
        total += EnterRoomGame();
        questions = PointCounter::calls;
        probing += PointCounter::millis;
    }
    state.counters["point_questions"] = static_cast<double>(questions);
    state.counters["spiders"] = Command_InstanceNumber(o_silkspider) + Command_InstanceNumber(o_gasspider);
    state.counters["lamps"] = Command_InstanceNumber(o_lamp_proto) + Command_InstanceNumber(o_big_lamp);
    state.counters["ms_per_start"] = total / static_cast<double>(state.iterations());
    state.counters["ms_in_point_questions"] = probing / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LevelRoomStartProbes)->Unit(benchmark::kMillisecond)->Iterations(5);

// The player at a grid of places over the hazard's box, every frame of the hazard's sprite in
// turn; each place asked with the masks (`precise`) or with the boxes alone. The number of hits.
int PairTests(CInstance* hazard, CInstance* player, int frames, bool precise) {
    int hits = 0;
    const double x0 = hazard->m_x, y0 = hazard->m_y;
    for (int f = 0; f < frames; ++f) {
        game::SetFrame(hazard, f);
        for (int i = -3; i <= 3; ++i)
            for (int j = -3; j <= 3; ++j) {
                player->SetPosition(static_cast<float>(x0 + i * 12), static_cast<float>(y0 + j * 12));
                hits += Collision_Instance(hazard, player, precise);
            }
    }
    return hits;
}
constexpr int kPlaces = 49;

void BM_LevelPreciseHazardMasks(benchmark::State& state) {
    LevelTurn turn;
    if (!turn.ok()) return state.SkipWithError("room_game was not entered");
    struct Hazard {
        int object, frames;
    };
    const Hazard hazards[] = {{o_cross_void, 7}, {o_jelly_explosion, 9}, {o_heaven_mark, 2}, {o_medusa, 5}};
    const Hazard h = hazards[state.range(0)];
    CInstance* player = Command_InstanceFind(o_player, 0);
    CInstance* hazard = game::Make(h.object, 9300, 1000);
    if (!player || !hazard) return state.SkipWithError("no player or hazard");
    game::SetImageSpeed(hazard, 0);
    int hits = 0;
    for (auto _ : state) hits += PairTests(hazard, player, h.frames, true);
    benchmark::DoNotOptimize(hits);
    const double pairs = static_cast<double>(h.frames * kPlaces);
    auto nanos = [&](bool precise, int passes, int* got) {
        const auto start = std::chrono::steady_clock::now();
        for (int p = 0; p < passes; ++p) *got = PairTests(hazard, player, h.frames, precise);
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        return took.count() / (passes * pairs);
    };
    int preciseHits = 0, boxHits = 0;
    state.counters["precise_ns"] = nanos(true, 200, &preciseHits);
    state.counters["box_ns"] = nanos(false, 200, &boxHits);
    state.counters["precise_hits"] = preciseHits;
    state.counters["box_hits"] = boxHits;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pairs));
    game::Destroy(hazard);
}
BENCHMARK(BM_LevelPreciseHazardMasks)
    ->ArgName("void_electro_mark_medusa")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMicrosecond);

// The mirrored copies' upkeep: every instance of room_game that keeps a live mirrored copy (its
// `_reflection`) runs the shared handle_reflection once, as its step does; one pass is one step's
// worth (target: under 0.3 ms).
void BM_LevelReflections(benchmark::State& state) {
    LevelTurn turn;
    if (!turn.ok()) return state.SkipWithError("room_game was not entered");
    std::vector<CInstance*> mirrored;
    CInstance* self = Command_InstanceFind(o_player, 0);
    game::With(self, self, -3, [&mirrored](CInstance* i, CInstance*) {  // all
        const double copy = game::Real(i, VAR__reflection);
        if (copy >= game::kFirstInstanceId && game::Exists(copy)) mirrored.push_back(i);
    });
    if (mirrored.empty()) return state.SkipWithError("no mirrored instances");
    for (auto _ : state)
        for (CInstance* i : mirrored) game::Script(twl_Script_handle_reflection, i, i);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(mirrored.size()));
    state.counters["mirrored"] = static_cast<double>(mirrored.size());
}
BENCHMARK(BM_LevelReflections)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
