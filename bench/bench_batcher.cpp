// The vertex batcher: sprite-like quads through GR_Batch_AllocVerts on the
// recording device (vertices per second, draw calls per frame), and the same
// quads on the GL device under Mesa beside a draw per quad, the path without a batcher.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include "BenchDevice.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_RecordingDevice.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Graphics_API/Graphics_Window.h"

namespace {

using bench::Recording;
using bench::StartDevice;
using bench::StopDevice;

// One sprite-like quad: two triangles of the textured layout.
inline void EmitQuad(const GpuTexture* page, float x, float y) {
    auto* v = static_cast<VertexTexColour*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, page, 24, 6));
    const float x1 = x + 16, y1 = y + 16;
    v[0] = {x, y, 0, 0xFFFFFFFF, 0, 0};
    v[1] = {x1, y, 0, 0xFFFFFFFF, 1, 0};
    v[2] = {x, y1, 0, 0xFFFFFFFF, 0, 1};
    v[3] = {x1, y, 0, 0xFFFFFFFF, 1, 0};
    v[4] = {x1, y1, 0, 0xFFFFFFFF, 1, 1};
    v[5] = {x, y1, 0, 0xFFFFFFFF, 0, 1};
}

void Frame(const GpuTexture* page, int quads, bool flushEach) {
    Start_Frame();
    for (int i = 0; i < quads; ++i) {
        EmitQuad(page, static_cast<float>(i % 40) * 16, static_cast<float>((i / 40) % 30) * 16);
        if (flushEach) GraphicsFlush();
    }
    End_Frame(false);
}

// Quad emission on the recording device: the batcher's own cost.
void BM_BatcherQuadEmission(benchmark::State& state) {
    if (!StartDevice(Recording)) return state.SkipWithError("no device");
    auto* dev = static_cast<RecordingDevice*>(g_GpuDevice);
    GpuTexture page{1, 1024, 1024};
    const int quads = static_cast<int>(state.range(0));
    int64_t draws = 0, frames = 0;
    for (auto _ : state) {
        dev->draws.clear();
        Frame(&page, quads, false);
        draws += static_cast<int64_t>(dev->draws.size());
        ++frames;
    }
    state.SetItemsProcessed(state.iterations() * quads * 6);  // vertices
    state.counters["vertices_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * quads * 6, benchmark::Counter::kIsRate);
    state.counters["draw_calls_per_frame"] = static_cast<double>(draws) / static_cast<double>(frames);
    StopDevice();
}
BENCHMARK(BM_BatcherQuadEmission)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The same frames on the GL device: batched, and with a draw call per quad.
void GlFrames(benchmark::State& state, bool flushEach) {
    if (!StartDevice(nullptr)) return state.SkipWithError("no GL context (set SDL_VIDEODRIVER=offscreen)");
    GpuTexture page;
    const uint32_t white = 0xFFFFFFFF;
    g_GpuDevice->CreateTexture(page, 1, 1, &white);
    const int quads = static_cast<int>(state.range(0));
    int64_t draws = 0;
    for (auto _ : state) {
        Start_Frame();  // zeroes the frame's draw-call count
        for (int i = 0; i < quads; ++i) {
            EmitQuad(&page, static_cast<float>(i % 40) * 16, static_cast<float>((i / 40) % 30) * 16);
            if (flushEach) GraphicsFlush();
        }
        GraphicsFlush();
        draws += g_VertexBatch.drawCalls;
        uint32_t pixel;
        g_GpuDevice->ReadPixels(0, 0, 1, 1, &pixel);  // wait for the frame to be drawn
        End_Frame(false);
    }
    state.SetItemsProcessed(state.iterations() * quads);
    state.counters["draw_calls_per_frame"] = static_cast<double>(draws) / static_cast<double>(state.iterations());
    g_GpuDevice->FreeTexture(page);
    StopDevice();
}

void BM_GlQuadsBatched(benchmark::State& state) { GlFrames(state, false); }
void BM_GlQuadsOneDrawEach(benchmark::State& state) { GlFrames(state, true); }
BENCHMARK(BM_GlQuadsBatched)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlQuadsOneDrawEach)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
