// sprite_add of a 512x512 PNG from the game folder (read, decode, one frame
// cut, the texture made, the box and the masks computed) on the recording
// device, beside a bare libpng decode of the same file read from disk, with the
// ratio printed. Both with the background removed (the box then comes from
// the pixels) and kept.
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "BenchFolder.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

constexpr int SIDE = 512;

// A game folder holding pic.png: a picture with an alpha ramp and a flat key
// colour around a disc, so that removing the background and boxing have work.
bool GameFolder() {
    static const bool ok = [] {
        const std::string root = bench::MakeGameFolder("bench_sprite_");
        if (root.empty()) return false;
        std::vector<uint8_t> rgba(size_t(SIDE) * SIDE * 4);
        for (int y = 0; y < SIDE; ++y)
            for (int x = 0; x < SIDE; ++x) {
                uint8_t* p = &rgba[(size_t(y) * SIDE + x) * 4];
                const int dx = x - 256, dy = y - 256;
                const bool disc = dx * dx + dy * dy < 200 * 200;
                p[0] = disc ? uint8_t(x) : 255;
                p[1] = disc ? uint8_t(y) : 0;
                p[2] = disc ? uint8_t(x ^ y) : 255;
                p[3] = 255;
            }
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = SIDE;
        image.height = SIDE;
        image.format = PNG_FORMAT_RGBA;
        return png_image_write_to_file(&image, (root + "/pic.png").c_str(), 0, rgba.data(), 0, nullptr) != 0;
    }();
    return ok;
}

bool AddAndDelete(bool removeBackground) {
    const int32_t index = Sprite_Add("pic.png", 1, true, removeBackground, false, true, 0, 0);
    if (index < 0) return false;
    Sprite_Delete(index);
    Sprite_Init();  // the table back to empty, so each round appends the same slot
    return true;
}

bool LibpngDecode() {
    std::ifstream in("pic.png", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
    image.format = PNG_FORMAT_BGRA;
    static std::vector<uint8_t> out;
    out.resize(PNG_IMAGE_SIZE(image));
    const bool ok = png_image_finish_read(&image, nullptr, out.data(), 0, nullptr) != 0;
    benchmark::DoNotOptimize(out.data());
    return ok;
}

bool Start() { return GameFolder() && bench::StartDevice(bench::Recording); }

void Stop() {
    Sprite_Free();
    Texture_FreeAll();
    bench::StopDevice();
}

void BM_SpriteAdd512(benchmark::State& state) {
    if (!Start()) return state.SkipWithError("no game folder or device");
    for (auto _ : state)
        if (!AddAndDelete(state.range(0) != 0)) return state.SkipWithError("sprite_add failed"), Stop();
    Stop();
}
BENCHMARK(BM_SpriteAdd512)->Arg(0)->Arg(1)->ArgName("remove_background")->Unit(benchmark::kMillisecond);

void BM_LibpngDecode512(benchmark::State& state) {
    if (!GameFolder()) return state.SkipWithError("no game folder");
    for (auto _ : state)
        if (!LibpngDecode()) return state.SkipWithError("decode failed");
}
BENCHMARK(BM_LibpngDecode512)->Unit(benchmark::kMillisecond);

// Milliseconds of one run of `f`.
template <typename F>
double Ms(F f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!Start()) return 0;
    // Interleaved rounds, the best of each (a shared machine's noise only adds).
    double libpng = 1e300, kept = 1e300, keyed = 1e300;
    for (int round = 0; round < 30; ++round) {
        libpng = std::min(libpng, Ms(LibpngDecode));
        kept = std::min(kept, Ms([] { AddAndDelete(false); }));
        keyed = std::min(keyed, Ms([] { AddAndDelete(true); }));
    }
    std::printf("512x512 PNG: libpng decode alone %.2f ms; sprite_add %.2f ms (ratio %.2f), with the background "
                "removed %.2f ms (ratio %.2f); target within 1.5x\n",
                libpng, kept, kept / libpng, keyed, keyed / libpng);
    Stop();
    return 0;
}
