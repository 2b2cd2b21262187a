// Loading a data file of game size: the chunk walk over a room of 25,541
// tiles and 1,000 instances, 400 objects and 5,000 strings; and files of many
// sprites, backgrounds, fonts and sounds.
#include <benchmark/benchmark.h>

#include <cstring>

#include "BenchGame.h"
#include "Files/Object/Object_Main.h"
#include "Files/Runner/Runner_Load.h"
#include "Platform/MemoryManager.h"

namespace {

// Loads `image` once an iteration, each time from fresh tables; the byte rate is the file's.
void TimeLoads(benchmark::State& state, const bench::fw::Image& image, const bench::Handlers& handlers) {
    if (image.empty()) {
        state.SkipWithError("the writer made no file");
        return;
    }
    bench::FreeTables();
    bool ok = true;
    double strings = 0;
    for (auto _ : state) {
        // The loader patches its image in place: each load works on a fresh copy.
        ok = bench::LoadGame(image, handlers) && ok;
        state.PauseTiming();
        strings = g_Form.stringCount;
        bench::FreeTables();
        state.ResumeTiming();
    }
    if (!ok) state.SkipWithError("the loader refused the file");
    state.counters["strings"] = strings;
    state.counters["file_bytes"] = static_cast<double>(image.size());
    state.SetBytesProcessed(static_cast<int64_t>(image.size()) * state.iterations());
}

void BM_LoadGameData(benchmark::State& state) {
    bench::QuietRunner();
    TimeLoads(state, bench::BuildGame(), {bench::NoOpHandler});
}
BENCHMARK(BM_LoadGameData)->Unit(benchmark::kMillisecond);

// Start-up of files of 1, 2, 4 and 8 units of game size (objects, instances,
// tiles and strings all scaled): the load and the event lists built at the
// start of the game must grow in proportion to the file.
void BM_LoadScaled(benchmark::State& state) {
    bench::QuietRunner();
    const int scale = static_cast<int>(state.range(0));
    bench::GameSize size;
    size.objects = 2000 * scale;
    size.instances = 2500 * scale;
    size.tiles = 12000 * scale;
    size.strings = 6000 * scale;
    const bench::fw::Image image = bench::BuildGame(size);
    if (image.empty()) {
        state.SkipWithError("the writer made no file");
        return;
    }
    bench::FreeTables();
    bool ok = true;
    for (auto _ : state) {
        ok = bench::LoadGame(image, {bench::NoOpHandler}) && ok;
        Object_BuildEventLists();
        state.PauseTiming();
        Object_FreeEventLists();
        bench::FreeTables();
        state.ResumeTiming();
    }
    if (!ok) state.SkipWithError("the loader refused the file");
    state.counters["file_MB"] = static_cast<double>(image.size()) / (1024.0 * 1024.0);
    state.SetBytesProcessed(static_cast<int64_t>(image.size()) * state.iterations());
}
BENCHMARK(BM_LoadScaled)->ArgName("scale")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

// The copy alone, to subtract from the load.
void BM_CopyImage(benchmark::State& state) {
    const bench::fw::Image image = bench::BuildGame();
    for (auto _ : state) {
        auto* copy = static_cast<uint8_t*>(MemoryManager_Alloc(image.size(), __FILE__, __LINE__, false));
        std::memcpy(copy, image.data(), image.size());
        benchmark::DoNotOptimize(copy);
        MemoryManager_Free(copy);
    }
}
BENCHMARK(BM_CopyImage)->Unit(benchmark::kMillisecond);

// Resource chunks that start with a table of entry offsets, walked by their loaders: 20,000
// sprites, 20,000 backgrounds and 20,000 sounds with their audio entries, 2,000 fonts.
void BM_LoadResourceTables(benchmark::State& state) {
    bench::QuietRunner();
    bench::fw::Form form;
    form.setOptions({.flags = bench::fw::OptionFlag::NewAudio});
    for (int i = 0; i < 20000; ++i) {
        const std::string n = std::to_string(i);
        form.addSprite({.name = "spr" + n, .frames = {-1}});
        form.addBackground({.name = "bg" + n});
        form.addSound({.name = "snd" + n, .audio = form.addAudio({.bytes = {1, 2, 3, 4}})});
        if (i < 2000) form.addFont({.name = "fnt" + n, .glyphs = {bench::fw::Glyph{.character = 32}}});
    }
    TimeLoads(state, form.build(), {});
}
BENCHMARK(BM_LoadResourceTables)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
