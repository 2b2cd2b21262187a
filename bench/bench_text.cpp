// Text: drawing glyphs that are already in place (a data font's sheet, a
// FreeType font's cache cells) in ns per glyph, target at most 60, beside
// writing the same six vertices per glyph straight into the batch; and the
// cost of a FreeType cache miss (the glyph loaded, rendered into its cell and
// the cell sent to the device), on the recording device and on GL.
// FreeType figures need DejaVuSans (fonts-dejavu-core).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "BenchFolder.h"
#include "FormWriter.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_Profile.h"
#include "Files/Graphics_API/Graphics_RecordingDevice.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Graphics_API/Graphics_Window.h"
#include "Files/Base/Form_Image.h"
#include "Files/Runner/Runner_Load.h"
#include "Linux/Main_Entry.h"

namespace {

const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kLine = 64;  // glyphs per drawn line

using bench::Recording;
using bench::StartDevice;

void StopDevice() {
    Text_Shutdown();
    Font_Free();
    Form_FreeResources();
    Texture_FreeAll();
    bench::StopDevice();
    g_VertexBatch = VertexBatch();
}

// A game folder holding DejaVuSans, so that font_add finds it in the bundle.
bool GameFolderWithDejaVu() {
    static const bool ok = [] {
        if (!std::filesystem::exists(kDejaVu)) return false;
        const std::string root = bench::MakeGameFolder("bench_text_");
        if (root.empty()) return false;
        std::filesystem::copy_file(kDejaVu, root + "/DejaVuSans.ttf");
        return true;
    }();
    return ok;
}

// The device started and DejaVuSans added at 12 points; null (the benchmark
// skipped) when either is missing.
CFontTW* StartWithDejaVu(benchmark::State& state, GpuDeviceFactory factory) {
    if (!GameFolderWithDejaVu()) return state.SkipWithError("DejaVuSans is not installed"), nullptr;
    if (!StartDevice(factory)) return state.SkipWithError("no device (SDL_VIDEODRIVER=offscreen for GL)"), nullptr;
    Font_Init();
    return Font_Get(Font_Add("DejaVuSans.ttf", 12, false, false, 32, 128));
}

// A data font of the 95 printable characters on one 512x64 page, loaded from a
// data file (kept alive: the glyphs are used in place).
int32_t LoadDataFont() {
    static formwriter::Image image;
    formwriter::Form form;
    form.addTexturePage({.width = 512, .height = 64, .pixels = std::vector<uint32_t>(512 * 64, 0xFFFFFFFF)});
    const int32_t sheet = form.addPageEntry({.sourceWidth = 512, .sourceHeight = 64, .targetWidth = 512,
                                             .targetHeight = 64, .boundingWidth = 512, .boundingHeight = 64});
    std::vector<std::optional<formwriter::Glyph>> glyphs;
    for (int c = 32; c < 127; ++c)
        glyphs.push_back(formwriter::Glyph{.character = uint16_t(c), .x = int16_t(5 * (c - 32) % 500),
                                           .y = int16_t(16 * ((5 * (c - 32)) / 500)), .width = 5, .height = 14,
                                           .shift = 6});
    form.addFont({.name = "data", .page = sheet, .glyphs = glyphs});
    image = form.build();
    Form_ProcessChunks(image.data(), image.size());
    return 0;
}

// One line of printable characters, as UTF-16 for CFontTW and UTF-8 for Text_Draw.
const std::vector<uint16_t>& Line16() {
    static const std::vector<uint16_t> line = [] {
        std::vector<uint16_t> l;
        for (int i = 0; i < kLine; ++i) l.push_back(uint16_t('!' + (i * 7) % 90));
        l.push_back(0);
        return l;
    }();
    return line;
}
std::string Line8() {
    std::string s;
    for (const uint16_t* p = Line16().data(); *p; ++p) s.push_back(char(*p == '#' ? '$' : *p));
    return s;
}

// Frames of `lines` lines of kLine glyphs, each drawn by drawLine(i); the
// counter is the time per glyph.
template <class DrawLine>
void DrawFrames(benchmark::State& state, int lines, const char* counter, DrawLine drawLine) {
    int64_t glyphs = 0;
    Start_Frame();
    for (auto _ : state) {
        for (int i = 0; i < lines; ++i) drawLine(i);
        glyphs += int64_t(lines) * kLine;
        GraphicsFlush();
        End_Frame(false);
        GR_Batch_EndFrame();
        DebugOverlay_Draw();
        Start_Frame();
    }
    End_Frame(false);
    state.counters[counter] =
        benchmark::Counter(double(glyphs), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
template <class DrawAt>
void DrawFrames(benchmark::State& state, DrawAt drawAt) {
    DrawFrames(state, 100, "per_glyph", [&](int i) { drawAt(float(i % 64), float(i * 4 % 480)); });
}

// The floor: the six vertices of a glyph written into the batch, no lookup.
void BM_BatchQuadsOnly(benchmark::State& state) {
    if (!StartDevice(Recording)) return state.SkipWithError("no recording device");
    const int32_t page = Texture_Create(512, 64, false);
    const GpuTexture* gpu = &Texture_GetDeviceTexture(page)->gpu;
    DrawFrames(state, [&](float x, float y) {
        for (int g = 0; g < kLine; ++g) {
            auto* v = static_cast<VertexTexColour*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, gpu, 24, 6));
            const float l = x + 6.0f * g;
            v[0] = {l, y, 0, 0xFFFFFFFF, 0, 0};
            v[1] = {l + 5, y, 0, 0xFFFFFFFF, 1, 0};
            v[2] = {l + 5, y + 14, 0, 0xFFFFFFFF, 1, 1};
            v[3] = v[2];
            v[4] = {l, y + 14, 0, 0xFFFFFFFF, 0, 1};
            v[5] = v[0];
        }
    });
    StopDevice();
}
BENCHMARK(BM_BatchQuadsOnly)->Unit(benchmark::kMicrosecond);

void BM_DataFontGlyphs(benchmark::State& state) {
    if (!StartDevice(Recording)) return state.SkipWithError("no recording device");
    CFontTW* font = Font_Get(LoadDataFont());
    DrawFrames(state, [&](float x, float y) { font->Draw(x, y, Line16().data(), 0xFFFFFF, 1); });
    StopDevice();
}
BENCHMARK(BM_DataFontGlyphs)->Unit(benchmark::kMicrosecond);

// All glyphs of the line stay in their cells: each lookup is a hit.
void BM_FreeTypeCachedGlyphs(benchmark::State& state) {
    CFontTW* font = StartWithDejaVu(state, Recording);
    if (!font) return;
    DrawFrames(state, [&](float x, float y) { font->Draw(x, y, Line16().data(), 0xFFFFFF, 1); });
    StopDevice();
}
BENCHMARK(BM_FreeTypeCachedGlyphs)->Unit(benchmark::kMicrosecond);

// The whole text operation: font resolution, line split, alignment, drawing.
void BM_TextDrawFreeType(benchmark::State& state) {
    if (!StartWithDejaVu(state, Recording)) return;
    Text_SetFont(Font_GetCount() - 1);
    Text_SetHAlign(int32_t(state.range(0)));
    const std::string line = Line8();
    DrawFrames(state, [&](float x, float y) { Text_Draw(x, y, line.c_str(), -1, -1); });
    Text_SetHAlign(0);
    StopDevice();
}
BENCHMARK(BM_TextDrawFreeType)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Every lookup misses: the glyphs come round in a ring larger than the cache,
// so each one has been evicted before it comes back. One line per frame, so a
// reused cell was last drawn in an earlier frame (no flush).
void CacheMisses(benchmark::State& state, GpuDeviceFactory factory) {
    CFontTW* font = StartWithDejaVu(state, factory);
    if (!font) return;
    const int32_t ring = font->m_cache.slotCount + 97;
    std::vector<uint16_t> codes;
    for (int32_t i = 0; i < font->m_glyphCount && int32_t(codes.size()) < ring; ++i)
        if (font->m_ppGlyphs[i]->character > 32) codes.push_back(font->m_ppGlyphs[i]->character);
    if (int32_t(codes.size()) < ring) return state.SkipWithError("the font has too few glyphs"), StopDevice();
    std::vector<uint16_t> line(kLine + 1, 0);
    size_t next = 0;
    DrawFrames(state, 1, "per_miss", [&](int) {
        for (int i = 0; i < kLine; ++i, next = (next + 1) % codes.size()) line[size_t(i)] = codes[next];
        font->Draw(0, 100, line.data(), 0xFFFFFF, 1);
    });
    StopDevice();
}
void BM_FreeTypeCacheMissRecording(benchmark::State& state) { CacheMisses(state, Recording); }
void BM_FreeTypeCacheMissGL(benchmark::State& state) { CacheMisses(state, nullptr); }
BENCHMARK(BM_FreeTypeCacheMissRecording)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTypeCacheMissGL)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
