// PNG writing of a 1024x1024 RGBA image: the runner's encoder against libpng's
// own simplified writer with the same settings, side by side.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdint>
#include <vector>

#include "Files/Graphics_API/JPEG_Main.h"
#include "Platform/MemoryManager.h"

namespace {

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
                q[3] = uint8_t((x + y) / 8);
            }
        return p;
    }();
    return pixels;
}

void BM_PngEncodeRunner(benchmark::State& state) {
    const auto& pixels = Picture();
    for (auto _ : state) {
        size_t size = 0;
        uint8_t* png = PNG_Encode(pixels.data(), SIDE, SIDE, &size);
        benchmark::DoNotOptimize(png);
        MemoryManager_Free(png);
    }
}
BENCHMARK(BM_PngEncodeRunner)->Unit(benchmark::kMillisecond);

void BM_PngEncodeLibpngAlone(benchmark::State& state) {
    const auto& pixels = Picture();
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = SIDE;
        image.height = SIDE;
        image.format = PNG_FORMAT_RGBA;
        png_alloc_size_t size = 0;
        png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
        std::vector<uint8_t> out(size);
        png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PngEncodeLibpngAlone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
