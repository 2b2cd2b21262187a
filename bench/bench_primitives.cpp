// 2D primitives on the recording device: filled rectangles, circles and primitive-
// builder triangles per second, beside the same vertices written straight into the
// batch (the floor the primitives sit on). The ratio printed is primitive time over
// that floor.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include "BenchDevice.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_RecordingDevice.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Graphics_API/Graphics_Window.h"

namespace {

// Both the loop in Frames and its rate counter use this count, so the printed rates stay per shape
// if it changes.
constexpr int PER_FRAME = 10000;

bool StartDevice() {
    if (!bench::StartDevice(bench::Recording)) return false;
    Draw_Init();
    Draw_SetColour(0x00FF00);
    return true;
}

using bench::StopDevice;

// Each benchmark passes its own emit, which draws one shape at the given corner or centre. The
// device is started and stopped outside the timed loop, so the rate covers frame start, the emits
// and frame end.
template <typename Emit>
void Frames(benchmark::State& state, Emit emit, const char* counter) {
    if (!StartDevice()) return state.SkipWithError("no device");
    auto* dev = static_cast<RecordingDevice*>(g_GpuDevice);
    for (auto _ : state) {
        // The list is emptied each frame, otherwise the recorded draws would pile up over the
        // iterations and slow the later ones.
        dev->draws.clear();
        Start_Frame();
        // Shapes land on a grid of 40 columns by 30 rows, 16 apart: i = 41 gives (16, 16), and i =
        // 1200 starts again at (0, 0).
        for (int i = 0; i < PER_FRAME; ++i) emit(static_cast<float>(i % 40) * 16, static_cast<float>((i / 40) % 30) * 16);
        End_Frame(false);
    }
    state.counters[counter] =
        benchmark::Counter(static_cast<double>(state.iterations()) * PER_FRAME, benchmark::Counter::kIsRate);
    StopDevice();
}

// The floor: six vertices of the 24-byte layout written into the batch by hand.
void BM_RawQuads(benchmark::State& state) {
    Frames(
        state,
        [](float x, float y) {
            // The stride of 24 must equal the size of VertexTexColour, and the six vertices asked
            // for are the six filled below.
            auto* v = static_cast<VertexTexColour*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, 24, 6));
            const float r = x + 11, b = y + 11;
            v[0] = {x, y, 0, 0xFF00FF00, 0, 0};
            v[1] = {r, y, 0, 0xFF00FF00, 0, 0};
            v[2] = {r, b, 0, 0xFF00FF00, 0, 0};
            // The two triangles are corners 0, 1, 2 and 2, 4, 0, so the shared corners are written
            // twice.
            v[3] = v[2];
            v[4] = {x, b, 0, 0xFF00FF00, 0, 0};
            v[5] = v[0];
        },
        "quads_per_second");
}
BENCHMARK(BM_RawQuads)->Unit(benchmark::kMicrosecond);

void BM_FilledRectangles(benchmark::State& state) {
    Frames(state, [](float x, float y) { Draw_Rectangle(x, y, x + 10, y + 10, false); }, "rectangles_per_second");
}
BENCHMARK(BM_FilledRectangles)->Unit(benchmark::kMicrosecond);

void BM_OutlinedRectangles(benchmark::State& state) {
    Frames(state, [](float x, float y) { Draw_Rectangle(x, y, x + 10, y + 10, true); }, "rectangles_per_second");
}
BENCHMARK(BM_OutlinedRectangles)->Unit(benchmark::kMicrosecond);

void BM_FilledCircles24(benchmark::State& state) {
    Frames(state, [](float x, float y) { Draw_Circle(x, y, 6, false); }, "circles_per_second");
}
BENCHMARK(BM_FilledCircles24)->Unit(benchmark::kMicrosecond);

void BM_BuilderTriangles(benchmark::State& state) {
    Frames(
        state,
        [](float x, float y) {
            Draw_PrimitiveBegin(PR_TRIANGLELIST, -1);
            Draw_Vertex(x, y);
            Draw_Vertex(x + 10, y);
            Draw_Vertex(x, y + 10);
            Draw_PrimitiveEnd();
        },
        "triangles_per_second");
}
BENCHMARK(BM_BuilderTriangles)->Unit(benchmark::kMicrosecond);

// Prints filled rectangles against the raw quads they equal, vertex for vertex.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const std::string name = r.benchmark_name();
            // The names must match exactly. A renamed benchmark, or one given arguments, which add
            // a suffix, leaves its time at 0. Both benchmarks report in microseconds, so the times
            // divide directly.
            if (name == "BM_RawQuads") raw_ = r.GetAdjustedRealTime();
            if (name == "BM_FilledRectangles") rect_ = r.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        // A filter on the command line can leave out either benchmark; its time is then still 0
        // and no ratio is printed.
        if (raw_ > 0 && rect_ > 0)
            std::printf("filled rectangle / raw quad time: %.2fx\n", rect_ / raw_);
    }

private:
    double raw_ = 0, rect_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // BENCHMARK_MAIN would run the default reporter, so main is written out to pass this one.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
