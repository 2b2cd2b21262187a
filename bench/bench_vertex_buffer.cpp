// Vertex buffers: 100,000 vertices a frame submitted from a frozen buffer beside
// the same vertices through draw_vertex (on the recording device, which times the
// runner's own work, and on GL under Mesa); the checked and unchecked builders'
// element rates; a 10,000-vertex buffer submitted batched and frozen.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdio>
#include <vector>

#include "BenchDraw.h"
#include "Files/Buffer/Buffer_Vertex.h"
#include "Files/Function/Function_Vertex.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Graphics_API/Graphics_VertexFormat.h"

// Times building and drawing vertices through the built-ins, each reached by name through a
// Builtin handle and called with doubles. Every benchmark brings up a device and the built-in
// registry with Start, looks up its handles, runs its timed loop and ends with Stop. The handles
// have to be made after Start, because Start empties the registry and fills it again. Submission
// benchmarks fill their buffer, and freeze it if asked, before timing begins, so only the
// per-frame work is measured.
void InitGraphicsFunctions();
void InitVertexFunctions();

namespace {

constexpr int VERTICES = 100000;

using bench::Builtin;

// A false return comes before the registry is touched, so a caller that skips on it owes no Stop.
bool Start(bool gl) {
    if (!bench::StartDevice(gl ? nullptr : bench::Recording)) return false;
    Code_Function_Free();
    InitGraphicsFunctions();
    InitVertexFunctions();
    Draw_Init();
    return true;
}

// Takes Start down in reverse: buffers and formats go first, then the registry, and the device
// they were made under goes last.
void Stop() {
    VertexBuffer_FreeAll();
    VertexFormat_Reset();
    Code_Function_Free();
    bench::StopDevice();
}

// Vertex i of a frame: corner i % 3 of triangle i / 3.
void Corner(int i, double& x, double& y) { bench::TriangleCorner(i / 3, i % 3, x, y); }

double PositionColourFormat() {
    Builtin("vertex_format_begin")({});
    Builtin("vertex_format_add_position")({});
    Builtin("vertex_format_add_colour")({});
    return Builtin("vertex_format_end")({});
}

// Returns the id of an ended but unfrozen buffer; freezing is left to the caller. Each vertex
// gives its position and then its colour, the order in which PositionColourFormat declares them.
double FilledBuffer(double format, int vertices) {
    const Builtin begin("vertex_begin"), position("vertex_position"), colour("vertex_colour"), end("vertex_end");
    const double vb = Builtin("vertex_create_buffer")({});
    begin({vb, format});
    for (int i = 0; i < vertices; ++i) {
        double x, y;
        Corner(i, x, y);
        position({vb, x, y});
        colour({vb, 0x00FF00, 1});
    }
    end({vb});
    return vb;
}

// The rate counts VERTICES per iteration whatever `frame` does, so a callback must submit exactly
// that many. `frame` is a plain function pointer, so callbacks cannot capture and reach their
// handles through statics.
void Frames(benchmark::State& state, bool gl, void (*frame)(double vb), double vb) {
    for (auto _ : state) bench::DrawFrame(gl, frame, vb);
    state.counters["vertices_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * VERTICES, benchmark::Counter::kIsRate);
}

// Submitted frozen (frozen:1) or copied into the batch each frame (frozen:0).
void BM_BufferSubmit(benchmark::State& state) {
    const bool gl = state.range(0) != 0;
    if (!Start(gl)) return state.SkipWithError("no device");
    const double vb = FilledBuffer(PositionColourFormat(), VERTICES);
    if (state.range(1)) Builtin("vertex_freeze")({vb});
    // The pointer is static so that the captureless lambda can use it. It points at the local `s`,
    // so it is set again on every run and is good only until this function returns.
    static const Builtin* submit;
    const Builtin s("vertex_submit");
    submit = &s;
    Frames(state, gl, [](double b) { (*submit)({b, PR_TRIANGLELIST, -1}); }, vb);
    Stop();
}
BENCHMARK(BM_BufferSubmit)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"gl", "frozen"})->Unit(benchmark::kMicrosecond);

void BM_DrawVertex(benchmark::State& state) {
    const bool gl = state.range(0) != 0;
    if (!Start(gl)) return state.SkipWithError("no device");
    static const Builtin *begin, *vertex, *end;
    const Builtin b("draw_primitive_begin"), v("draw_vertex"), e("draw_primitive_end");
    begin = &b, vertex = &v, end = &e;
    Draw_SetColour(0x00FF00);
    Frames(
        state, gl,
        [](double) {
            // The builder holds up to 1,001 vertices: lists of 999.
            for (int first = 0; first < VERTICES; first += 999) {
                (*begin)({PR_TRIANGLELIST});
                // 999 is a multiple of 3, so each list starts on a triangle's first corner.
                // 100,000 vertices make 100 full lists and a last one of 100, which the second
                // condition cuts short.
                for (int i = first; i < first + 999 && i < VERTICES; ++i) {
                    double x, y;
                    Corner(i, x, y);
                    (*vertex)({x, y});
                }
                (*end)({});
            }
        },
        0);
    Stop();
}
BENCHMARK(BM_DrawVertex)->Arg(0)->Arg(1)->ArgName("gl")->Unit(benchmark::kMicrosecond);

// Elements a second through the builder, checked (0) or unchecked (1).
void BM_Builder(benchmark::State& state) {
    if (!Start(false)) return state.SkipWithError("no device");
    VertexBuffer_SetReleaseMode(state.range(0) == 0);
    const double format = PositionColourFormat();
    const Builtin begin("vertex_begin"), position("vertex_position"), argb("vertex_argb"), end("vertex_end");
    const double vb = Builtin("vertex_create_buffer")({});
    for (auto _ : state) {
        begin({vb, format});
        for (int i = 0; i < 10000; ++i) {
            position({vb, double(i), 1});
            // 4278255360 is 0xFF00FF00, opaque green with alpha in the top byte.
            argb({vb, 4278255360.0});
        }
        end({vb});
    }
    // 20,000 is 10,000 vertices of two elements each, position and colour; it must follow the
    // inner loop's count.
    state.counters["elements_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 20000, benchmark::Counter::kIsRate);
    // The mode is not tied to this buffer, so it is put back for whichever benchmark runs next.
    VertexBuffer_SetReleaseMode(true);
    Stop();
}
BENCHMARK(BM_Builder)->Arg(0)->Arg(1)->ArgName("unchecked")->Unit(benchmark::kMicrosecond);

// A 10,000-vertex buffer submitted batched (0) or frozen (1), on the recording device.
void BM_Submit10k(benchmark::State& state) {
    if (!Start(false)) return state.SkipWithError("no device");
    const double vb = FilledBuffer(PositionColourFormat(), 10000);
    if (state.range(0)) Builtin("vertex_freeze")({vb});
    const Builtin submit("vertex_submit");
    for (auto _ : state) {
        // Emptying the recorded draws each time keeps the list from growing with the iteration
        // count. The cast holds because Start(false) chose the recording device.
        static_cast<RecordingDevice*>(g_GpuDevice)->draws.clear();
        Start_Frame();
        submit({vb, PR_TRIANGLELIST, -1});
        GraphicsFlush();
        End_Frame(false);
    }
    Stop();
}
BENCHMARK(BM_Submit10k)->Arg(0)->Arg(1)->ArgName("frozen")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
