// The castle vampire's bat asks three rectangle questions of the walls a step: the sideways slide
// (the box moved by its step's dx), the slide up or down (moved by dy) and, as a drill, the strip
// its top is about to cross. Here they are asked with collision_rectangle against o_wall_1 (every
// wall and its children) in room_game, with walls added at random cells of the room until it holds
// 1,000 and then 10,000, by bats scattered over the room; timed with the runner's collision index
// and beside the plain walk of every wall (the index switched off), per question, with their ratio
// (target: under 20 us a question at 10,000 walls).
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "../game/GameApi.h"
#include "BenchRoomGame.h"
#include "Files/Object/Collision_Grid.h"
#include "Files/Run/Run_Command.h"
#include "Files/Value/Code_Function.h"

namespace {

constexpr double kHalf = 8;  // the bat's box is 16 x 16
constexpr double kStep = 2;  // its flying speed

struct Box {
    double x1, y1, x2, y2;
};

// Walls on random 16-pixel cells of the room until `total` are there (a fixed seed).
void FillWalls(int total) {
    std::mt19937 random(73);
    std::uniform_int_distribution<int> cx(0, 9600 / 16 - 1), cy(0, 6400 / 16 - 1);
    while (game::Count(o_wall_1) < total) game::Make(o_wall_1, cx(random) * 16 + 8, cy(random) * 16 + 8);
}

// A bat at a random place flying in a random direction: its three questions.
std::vector<Box> BatQuestions(int bats) {
    std::mt19937 random(29);
    std::uniform_real_distribution<double> x(0, 9600), y(0, 6400), turn(0, 6.283185307179586);
    std::vector<Box> out;
    for (int i = 0; i < bats; ++i) {
        const double bx = x(random), by = y(random), d = turn(random);
        const double dx = kStep * std::cos(d), dy = -kStep * std::sin(d);
        out.push_back({bx - kHalf + dx, by + kHalf, bx + kHalf + dx, by - kHalf});
        out.push_back({bx - kHalf, by + kHalf + dy, bx + kHalf, by - kHalf + dy});
        out.push_back({bx - kHalf, by - kHalf, bx + kHalf, by - kHalf + dy});
    }
    return out;
}

int Ask(CInstance* self, const std::vector<Box>& questions) {
    int hits = 0;
    for (const Box& q : questions) hits += game::CollisionRect(self, q.x1, q.y1, q.x2, q.y2, o_wall_1) > 0;
    return hits;
}

double MicrosPerQuestion(CInstance* self, const std::vector<Box>& questions, int passes) {
    const auto start = std::chrono::steady_clock::now();
    int hits = 0;
    for (int p = 0; p < passes; ++p) hits += Ask(self, questions);
    benchmark::DoNotOptimize(hits);
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    return took.count() / (static_cast<double>(passes) * static_cast<double>(questions.size()));
}

void BM_CastleBatWallQuestions(benchmark::State& state) {
    bench::RoomGameTurn turn;
    if (!turn.ok()) return state.SkipWithError("room_game was not entered");
    const int walls = static_cast<int>(state.range(0));
    FillWalls(walls);
    CInstance* self = Command_InstanceFind(o_player, 0);
    const auto questions = BatQuestions(400);
    Collision_SetIndexEnabled(true);
    int hits = 0;
    for (auto _ : state) hits += Ask(self, questions);
    benchmark::DoNotOptimize(hits);
    const double indexed = MicrosPerQuestion(self, questions, 10);
    Collision_SetIndexEnabled(false);
    const double plain = MicrosPerQuestion(self, questions, 1);
    Collision_SetIndexEnabled(true);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(questions.size()));
    state.counters["walls"] = game::Count(o_wall_1);
    state.counters["hits"] = Ask(self, questions);
    state.counters["indexed_us"] = indexed;
    state.counters["plain_us"] = plain;
    state.counters["plain/indexed"] = plain / indexed;
}
BENCHMARK(BM_CastleBatWallQuestions)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
