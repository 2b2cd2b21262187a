// 3D models: a model of 100,000 triangles drawn each frame from its recording
// beside the same triangles from a frozen vertex buffer (target: within 1.5x),
// on the recording device and on GL under Mesa; and the first draw of a
// 10,000-triangle model (the replay that makes the recording) beside later ones.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include "BenchDraw.h"
#include "Files/Buffer/Buffer_Vertex.h"
#include "Files/Graphics/Graphics_3D_Model.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Graphics_API/Graphics_VertexFormat.h"

// These two fill the table of built-ins that Start has just emptied, and every Builtin below is
// looked up there by name.
void InitD3DFunctions();
void InitVertexFunctions();

namespace {

using bench::Builtin;

// Brings up the device before anything that draws, then refills the function table and sets the 3D
// state. On false the callers return without calling Stop.
bool Start(bool gl) {
    if (!bench::StartDevice(gl ? nullptr : bench::Recording)) return false;
    Code_Function_Free();
    InitD3DFunctions();
    InitVertexFunctions();
    Draw_Init();
    D3D_SetMode(true);
    // The eye is 400 units in front of the z = 0 plane that holds the triangles, inside the clip
    // range of 1 to 2000. The float in 640.0f / 480 keeps the aspect at 1.33; integer division
    // would give 1.
    D3D_SetProjectionExt(320, 240, -400, 320, 240, 0, 0, 1, 0, 60, 640.0f / 480, 1, 2000);
    return true;
}

// Undoes Start. Models, buffers and formats are freed while the device still exists, so the device
// goes last.
void Stop() {
    D3DModel_FreeAll();
    VertexBuffer_FreeAll();
    VertexFormat_Reset();
    D3D_SetMode(false);
    Code_Function_Free();
    bench::StopDevice();
}

// Builds a model through the built-ins, as one triangle list, and returns its id as the double
// that other built-ins take.
double Model(int triangles) {
    const double m = Builtin("d3d_model_create")({});
    const Builtin begin("d3d_model_primitive_begin"), vertex("d3d_model_vertex_normal"), end("d3d_model_primitive_end");
    begin({m, PR_TRIANGLELIST});
    for (int t = 0; t < triangles; ++t)
        for (int k = 0; k < 3; ++k) {
            double x, y;
            // Triangle 321 starts at (2, 2). A full frame takes 320 * 240 = 76800 triangles, so of
            // 100,000 the last 23,200 lie exactly over the first ones.
            bench::TriangleCorner(t, k, x, y);
            // The normal (0, 0, -1) points towards the eye.
            vertex({m, x, y, 0, 0, 0, -1});
        }
    end({m});
    return m;
}

// DrawFrame takes a plain function pointer, to which a capturing lambda does not convert, so the
// built-in reaches the lambda through this pointer. It points at a local of the running benchmark
// and must be set before that benchmark's first frame.
const Builtin* g_Draw = nullptr;

void BM_ModelFromRecording(benchmark::State& state) {
    const bool gl = state.range(0) != 0;
    if (!Start(gl)) return state.SkipWithError("no device");
    const double m = Model(100000);
    // Found once here, so that the search by name stays out of the timed loop.
    const Builtin draw("d3d_model_draw");
    g_Draw = &draw;
    auto one = [](double model) { (*g_Draw)({model, 0, 0, 0, -1}); };
    bench::DrawFrame(gl, one, m);  // the recording is made at the first draw
    for (auto _ : state) bench::DrawFrame(gl, one, m);
    // The 100000 must match the count given to Model, or the rate is wrong.
    state.counters["triangles_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 100000, benchmark::Counter::kIsRate);
    Stop();
}
BENCHMARK(BM_ModelFromRecording)->Arg(0)->Arg(1)->ArgName("gl")->Unit(benchmark::kMicrosecond);

void BM_FrozenBufferSameTriangles(benchmark::State& state) {
    const bool gl = state.range(0) != 0;
    if (!Start(gl)) return state.SkipWithError("no device");
    // The format lists position, normal, colour and texture coordinate; the vertex calls below
    // write them in the same order.
    Builtin("vertex_format_begin")({});
    Builtin("vertex_format_add_position_3d")({});
    Builtin("vertex_format_add_normal")({});
    Builtin("vertex_format_add_colour")({});
    Builtin("vertex_format_add_textcoord")({});
    const double format = Builtin("vertex_format_end")({});
    const double vb = Builtin("vertex_create_buffer")({});
    const Builtin p("vertex_position_3d"), n("vertex_normal"), c("vertex_argb"), t("vertex_texcoord");
    Builtin("vertex_begin")({vb, format});
    for (int tri = 0; tri < 100000; ++tri)
        for (int k = 0; k < 3; ++k) {
            double x, y;
            bench::TriangleCorner(tri, k, x, y);
            p({vb, x, y, 0});
            n({vb, 0, 0, -1});
            c({vb, 4294967294.0});
            t({vb, 0, 0});
        }
    Builtin("vertex_end")({vb});
    Builtin("vertex_freeze")({vb});
    const Builtin submit("vertex_submit");
    g_Draw = &submit;
    auto one = [](double b) { (*g_Draw)({b, PR_TRIANGLELIST, -1}); };
    for (auto _ : state) bench::DrawFrame(gl, one, vb);
    state.counters["triangles_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 100000, benchmark::Counter::kIsRate);
    Stop();
}
BENCHMARK(BM_FrozenBufferSameTriangles)->Arg(0)->Arg(1)->ArgName("gl")->Unit(benchmark::kMicrosecond);

// A 10,000-triangle model: its first draw (replay and recording) and its later draws, on the recording device.
void BM_ModelFirstDraw(benchmark::State& state) {
    if (!Start(false)) return state.SkipWithError("no device");
    const double m = Model(10000);
    const Builtin draw("d3d_model_draw"), clear("d3d_model_clear"), destroy("d3d_model_destroy");
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh model of the same commands: its recordings are gone.
        C3DModel* model = D3DModel_Get(static_cast<int32_t>(m));
        // Copied before Clear, which drops the commands along with the recordings; putting them
        // back leaves a model that has to be replayed.
        const std::vector<ModelCommand> commands = model->commands;
        model->Clear();
        model->commands = commands;
        state.ResumeTiming();
        draw({m, 0, 0, 0, -1});
        // Inside the timing, so that batched vertices still waiting are counted with the draw that
        // made them.
        GraphicsFlush();
    }
    Stop();
}
BENCHMARK(BM_ModelFirstDraw)->Unit(benchmark::kMicrosecond);

void BM_ModelLaterDraws(benchmark::State& state) {
    if (!Start(false)) return state.SkipWithError("no device");
    const double m = Model(10000);
    const Builtin draw("d3d_model_draw");
    // Makes the recording before the loop, so that only draws from it are timed.
    draw({m, 0, 0, 0, -1});
    for (auto _ : state) {
        draw({m, 0, 0, 0, -1});
        GraphicsFlush();
    }
    Stop();
}
BENCHMARK(BM_ModelLaterDraws)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
