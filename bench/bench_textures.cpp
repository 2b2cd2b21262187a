// Texture pages: decoding plus upload of a 2048 x 2048 PNG page (on the GL
// device under Mesa, and on the recording device) beside libpng's own decoding
// alone, with the ratio printed; and page-entry quads per second on the
// recording device.
#include <benchmark/benchmark.h>
#include <png.h>

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "BenchDevice.h"
#include "FormWriter.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_RecordingDevice.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Graphics_API/Graphics_Window.h"

namespace {

constexpr int PAGE = 2048;

// A page like a sprite sheet: 32 x 32 frames of flat colours with shading and
// transparent borders.
const std::vector<uint8_t>& PagePNG() {
    static const std::vector<uint8_t> png = [] {
        std::vector<uint32_t> pixels(static_cast<size_t>(PAGE) * PAGE);
        uint32_t seed = 14;
        for (int y = 0; y < PAGE; ++y)
            for (int x = 0; x < PAGE; ++x) {
                const int fx = x % 64, fy = y % 64;
                uint32_t p = 0;
                if (fx > 4 && fx < 60 && fy > 4 && fy < 60) {
                    seed = seed * 1664525u + 1013904223u;
                    const uint32_t base = static_cast<uint32_t>((x / 64) * 37 + (y / 64) * 91);
                    p = 0xFF000000u | ((base * 0x010203u & 0xFFFFFFu) ^ ((seed >> 28) * 0x010101u));
                }
                pixels[static_cast<size_t>(y) * PAGE + x] = p;
            }
        return formwriter::EncodePNG(PAGE, PAGE, pixels);
    }();
    return png;
}

using bench::Recording;
using bench::StartDevice;
using bench::StopDevice;

// libpng alone: its simplified reader into B,G,R,A pixels.
bool LibpngDecode(std::vector<uint8_t>& out) {
    const auto& png = PagePNG();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return false;
    image.format = PNG_FORMAT_BGRA;
    out.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out.data(), 0, nullptr) != 0;
}

bool DecodeAndUpload() {
    const auto& png = PagePNG();
    const int32_t id = Texture_CreateFromPNG(png.data(), png.size(), 0);
    const bool ok = Texture_GetDeviceTexture(id) != nullptr;
    Texture_Free(id);
    return ok;
}

void BM_LibpngDecode(benchmark::State& state) {
    std::vector<uint8_t> out;
    for (auto _ : state)
        if (!LibpngDecode(out)) return state.SkipWithError("libpng refused the page");
}
BENCHMARK(BM_LibpngDecode)->Unit(benchmark::kMillisecond);

void BM_PageDecodeUploadGL(benchmark::State& state) {
    if (!StartDevice(nullptr)) return state.SkipWithError("no GL context (set SDL_VIDEODRIVER=offscreen)");
    for (auto _ : state) {
        if (!DecodeAndUpload()) return state.SkipWithError("the page did not load"), StopDevice();
        GR_D3D_Clear(0, 1, 0, 7);  // waits for nothing, but keeps the context busy as a frame would
    }
    StopDevice();
}
BENCHMARK(BM_PageDecodeUploadGL)->Unit(benchmark::kMillisecond);

void BM_PageDecodeUploadRecording(benchmark::State& state) {
    if (!StartDevice(Recording)) return state.SkipWithError("no recording device");
    for (auto _ : state)
        if (!DecodeAndUpload()) return state.SkipWithError("the page did not load"), StopDevice();
    StopDevice();
}
BENCHMARK(BM_PageDecodeUploadRecording)->Unit(benchmark::kMillisecond);

// The emitter every sprite draw ends in: rotated and unrotated entries of one page.
void BM_PageEntryQuads(benchmark::State& state) {
    if (!StartDevice(Recording)) return state.SkipWithError("no recording device");
    const int32_t page = Texture_Create(2048, 2048, false);
    TexturePageEntry entry{1942, 1166, 17, 23, 4, 1, 17, 23, 24, 24, static_cast<int16_t>(page)};
    const float angle = state.range(0) ? 0.5f : 0.0f;
    int64_t quads = 0;
    Start_Frame();
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i)
            TexturePage_DrawExt(&entry, 12, 12, static_cast<float>(i % 640), static_cast<float>(i % 480), 1, 1,
                                angle, 0xFFFFFF, 1);
        quads += 10000;
        GraphicsFlush();
        End_Frame(false);
        GR_Batch_EndFrame();
        Start_Frame();
    }
    End_Frame(false);
    state.counters["quads_per_s"] = benchmark::Counter(static_cast<double>(quads), benchmark::Counter::kIsRate);
    Texture_Free(page);
    StopDevice();
}
BENCHMARK(BM_PageEntryQuads)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Best of five runs of `f`, in milliseconds.
template <class F>
double BestMs(F f) {
    double best = 1e30;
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
    // The side-by-side figure: decoding plus upload against libpng's decoding alone (target at most 1.3).
    std::vector<uint8_t> out;
    const double libpng = BestMs([&] { LibpngDecode(out); });
    if (StartDevice(nullptr)) {
        const double ours = BestMs(DecodeAndUpload);
        std::printf("2048x2048 page: libpng decode %.1f ms, decode + GL upload %.1f ms, ratio %.2f\n", libpng, ours,
                    ours / libpng);
        StopDevice();
    }
    if (StartDevice(Recording)) {
        const double ours = BestMs(DecodeAndUpload);
        std::printf("2048x2048 page: libpng decode %.1f ms, decode + recording-device upload %.1f ms, ratio %.2f\n",
                    libpng, ours, ours / libpng);
        StopDevice();
    }
    return 0;
}
