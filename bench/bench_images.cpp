// PNG writing of a 1024x1024 RGBA image: the runner's encoder against libpng's
// own simplified writer with the same settings, side by side, with the ratio
// printed. And read-back of a 1024x1024 surface on the GL device (Mesa under
// SDL offscreen): the whole surface as surface_save reads it, and one pixel as
// surface_getpixel reads it.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_Pixels.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Graphics_API/Graphics_Window.h"
#include "Files/Graphics_API/Image_Codecs.h"
#include "Platform/MemoryManager.h"

namespace {

// Times the encoders and the read-back as registered benchmarks, then again through BestMs in
// main, which prints the summary lines. Both encoders take their pixels from the one shared
// Picture, so they compress the same data. The read-back depends on order: StartDevice opens a
// device and a frame, MakeSurface fills a surface and hands out its texture, GR_Texture_ReadPixels
// reads it, and StopDevice closes everything again.
constexpr int SIDE = 1024;

const std::vector<uint8_t>& Picture() {
    static std::vector<uint8_t> pixels = [] {
        std::vector<uint8_t> p(size_t(SIDE) * SIDE * 4);
        for (int y = 0; y < SIDE; ++y)
            for (int x = 0; x < SIDE; ++x) {
                uint8_t* q = &p[(size_t(y) * SIDE + x) * 4];
                q[0] = uint8_t(x);
                q[1] = uint8_t(y);
                q[2] = uint8_t(x ^ y);
                // The largest sum is 1023 + 1023 = 2046, and 2046 / 8 = 255, so alpha never wraps,
                // while the other channels keep just the low eight bits: x = 300, y = 2 gives 44,
                // 2, 46 and 37.
                q[3] = uint8_t((x + y) / 8);
            }
        return p;
    }();
    return pixels;
}

void RunnerEncode() {
    size_t size = 0;
    uint8_t* png = PNG_Encode(Picture().data(), SIDE, SIDE, &size);
    benchmark::DoNotOptimize(png);
    // The encoded buffer is the caller's to release, so the release is part of the measured time.
    MemoryManager_Free(png);
}

void LibpngEncode() {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = SIDE;
    image.height = SIDE;
    image.format = PNG_FORMAT_RGBA;
    // One encoding pass into a buffer of the largest size the image can take.
    static std::vector<uint8_t> out(PNG_IMAGE_PNG_SIZE_MAX(image));
    // On entry this holds the room in the buffer and on return the bytes written, so it is set
    // afresh for each call.
    png_alloc_size_t size = out.size();
    png_image_write_to_memory(&image, out.data(), &size, 0, Picture().data(), 0, nullptr);
    benchmark::DoNotOptimize(out.data());
}

void BM_PngEncodeRunner(benchmark::State& state) {
    for (auto _ : state) RunnerEncode();
}
BENCHMARK(BM_PngEncodeRunner)->Unit(benchmark::kMillisecond);

void BM_PngEncodeLibpngAlone(benchmark::State& state) {
    for (auto _ : state) LibpngEncode();
}
BENCHMARK(BM_PngEncodeLibpngAlone)->Unit(benchmark::kMillisecond);

// The GL device on a 640x480 back buffer with one 1024x1024 surface drawn into.
bool StartDevice() {
    Window_ResetState();
    g_WindowState.clientWidth = g_WindowState.windowWidth = g_WindowState.requestedWidth = 640;
    g_WindowState.clientHeight = g_WindowState.windowHeight = g_WindowState.requestedHeight = 480;
    g_WindowState.shown = true;
    GR_D3D_SetDeviceFactory(nullptr);
    Surface_ResetAll();
    // The tests stop at the first failure, so a frame is begun only on a device that exists; on
    // success it stays open for StopDevice to end.
    return GR_D3D_Init(nullptr, 640, 480, 0) && g_GpuDevice && Start_Frame();
}

void StopDevice() {
    if (GR_D3D_InScene()) End_Frame(false);
    Surface_ReleaseAll();
    GR_D3D_Shutdown();
    Surface_ResetAll();
    g_VertexBatch = VertexBatch();
}

DeviceTexture* MakeSurface() {
    const int32_t s = Surface_Create(SIDE, SIDE, -1);
    if (s < 0 || !Surface_SetTarget(0, s)) return nullptr;
    // The clear must come while the surface is the target; the target is put back before anything
    // reads the texture.
    GR_D3D_Clear(0x80FF4020, 1.0f, 0, 7);
    Surface_ResetTarget();
    return Texture_GetDeviceTexture(Surface_GetTexture(s));
}

bool ReadWhole(DeviceTexture* t) {
    uint32_t* pixels = GR_Texture_ReadPixels(t, 0, 0, SIDE, SIDE);
    benchmark::DoNotOptimize(pixels);
    const bool ok = pixels != nullptr;
    MemoryManager_Free(pixels);
    return ok;
}

void BM_SurfaceReadBack1024(benchmark::State& state) {
    if (!StartDevice()) return state.SkipWithError("no GL context (set SDL_VIDEODRIVER=offscreen)");
    DeviceTexture* t = MakeSurface();
    // The comma runs both calls before returning, so the started device is shut down on this way
    // out too.
    if (!t) return state.SkipWithError("no surface"), StopDevice();
    for (auto _ : state)
        if (!ReadWhole(t)) return state.SkipWithError("nothing read"), StopDevice();
    StopDevice();
}
BENCHMARK(BM_SurfaceReadBack1024)->Unit(benchmark::kMillisecond);

void BM_SurfaceGetPixel(benchmark::State& state) {
    if (!StartDevice()) return state.SkipWithError("no GL context (set SDL_VIDEODRIVER=offscreen)");
    DeviceTexture* t = MakeSurface();
    if (!t) return state.SkipWithError("no surface"), StopDevice();
    int32_t i = 0;
    for (auto _ : state) {
        // The reads walk the surface row by row: i = 2050 asks for x = 2, y = 2, and after
        // 1,048,576 reads the walk starts again at the first pixel.
        uint32_t* p = GR_Texture_ReadPixels(t, i % SIDE, (i / SIDE) % SIDE, 1, 1);
        benchmark::DoNotOptimize(p);
        MemoryManager_Free(p);
        ++i;
    }
    StopDevice();
}
BENCHMARK(BM_SurfaceGetPixel)->Unit(benchmark::kMicrosecond);

// Best of five runs of `f`, in milliseconds.
template <typename F>
double BestMs(F f) {
    double best = 1e300;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // These runs are separate from the registered benchmarks, so a command-line filter does not
    // remove them. If Picture is first built here, taking the best of five drops that cost.
    const double libpng = BestMs(LibpngEncode), ours = BestMs(RunnerEncode);
    std::printf("1024x1024 PNG writing: libpng alone %.1f ms, runner %.1f ms, ratio %.2f\n", libpng, ours,
                ours / libpng);
    if (StartDevice()) {
        if (DeviceTexture* t = MakeSurface())
            std::printf("1024x1024 surface read-back on the GL device: %.2f ms (target under 10 ms)\n",
                        BestMs([t] { ReadWhole(t); }));
        StopDevice();
    }
    return 0;
}
