// Paths and motion planning: a position on a 1,000-point path (every step of
// every instance on a path asks one), beside the plain walk over the running
// lengths; and a grid path across 600 x 400 cells.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "Files/Motion/Motion_Grid.h"
#include "Files/Path/Path_Class.h"

namespace {

CPath ThousandPointPath() {
    std::mt19937 random(11);
    std::vector<PathPoint> points;
    float x = 0, y = 0;
    for (int i = 0; i < 1000; ++i) {
        x += static_cast<float>(random() % 20);
        y += static_cast<float>(static_cast<int>(random() % 21) - 10);
        points.push_back({x, y, static_cast<float>(50 + random() % 100)});
    }
    CPath path;
    path.SetClosed(false);
    path.SetPoints(points);
    return path;
}

std::vector<double> Fractions() {
    std::mt19937 random(5);
    std::vector<double> t(1024);
    for (double& f : t) f = (random() % 1000000) / 1000000.0;
    return t;
}

void BM_PathGetPosition(benchmark::State& state) {
    const CPath path = ThousandPointPath();
    const std::vector<double> t = Fractions();
    size_t k = 0;
    for (auto _ : state) {
        double x, y, speed;
        path.GetPosition(t[k++ & 1023], &x, &y, &speed);
        benchmark::DoNotOptimize(x + y + speed);
    }
    state.counters["computed_points"] = path.GetComputedCount();
}
BENCHMARK(BM_PathGetPosition)->Unit(benchmark::kNanosecond);

// The same answer found by walking the running lengths from the first segment.
void BM_PathGetPositionLinearWalk(benchmark::State& state) {
    const CPath path = ThousandPointPath();
    const std::vector<double> t = Fractions();
    const int32_t n = path.GetComputedCount();
    size_t k = 0;
    for (auto _ : state) {
        const double d = path.GetLength() * t[k++ & 1023];
        int32_t i = 0;
        while (i < n - 2 && !(d < path.GetComputedPoint(i + 1).length)) ++i;
        const PathComputedPoint &a = path.GetComputedPoint(i), &b = path.GetComputedPoint(i + 1);
        const double f = (d - a.length) / (double(b.length) - a.length);
        benchmark::DoNotOptimize(a.x + (b.x - a.x) * f + a.y + (b.y - a.y) * f);
    }
}
BENCHMARK(BM_PathGetPositionLinearWalk)->Unit(benchmark::kNanosecond);

// Corner to corner over 600 x 400 cells of 16 pixels, with walls every 50
// columns that leave one gap each: the search reaches nearly every cell.
void BM_GridPath(benchmark::State& state) {
    const bool diagonal = state.range(0) != 0;
    Grid_FreeAll();
    const int32_t g = Grid_Create(0, 0, 600, 400, 16, 16);
    for (int32_t column = 50; column < 600; column += 50) {
        const int32_t gap = (column / 50) % 2 ? 390 : 5;
        for (int32_t row = 0; row < 400; ++row)
            if (row != gap) Grid_AddCell(g, column, row);
    }
    CPath path;
    bool found = false;
    for (auto _ : state) {
        found = Grid_Path(g, &path, 8, 8, 600 * 16 - 8, 400 * 16 - 8, diagonal);
        benchmark::DoNotOptimize(found);
    }
    if (!found) state.SkipWithError("no path found");
    state.counters["path_points"] = path.GetCount();
    Grid_FreeAll();
}
BENCHMARK(BM_GridPath)->ArgName("diagonal")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
