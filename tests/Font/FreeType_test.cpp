// FreeType fonts from a font file of the game folder (DejaVuSans from
// fonts-dejavu-core): the cache texture's side by the cell rule, and the batch
// flushes when a frame needs more distinct glyphs than the cache has cells.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <random>
#include <fstream>
#include <set>
#include <utility>
#include <vector>
#include <string>

#include "FontFixture.h"
#include "Graphics/GraphicsFixture.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/IO/LoadSave.h"
#include "Linux/Main_Entry.h"

namespace {

const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class FreeTypeTest : public gfx::DeviceTest {
protected:
    void SetUp() override {
        gfx::DeviceTest::SetUp();
        char pattern[] = "/tmp/font_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = std::filesystem::canonical(pattern).string();
        std::filesystem::create_directories(root + "/game");
        if (std::filesystem::exists(kDejaVu)) std::filesystem::copy_file(kDejaVu, root + "/game/DejaVuSans.ttf");
        oldCwd = std::filesystem::current_path().string();
        ASSERT_EQ(chdir((root + "/game").c_str()), 0);
        setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
        Main_SetProjectName("proj", false);
        Main_ClearSaveAreaPath();
        Main_SetGameFileName(root + "/game/data.win");
        Main_ClearGameFileDirectory();
        Main_SetWorkingDirectory("");
        Main_GetSaveAreaPath();  // its one log line comes now
        Log().clear();
        Console_SetDebuggerSink(fonttest::CaptureLog);
        Font_Init();
    }
    void TearDown() override {
        Font_SetFreeTypeStarter(nullptr);
        Console_SetDebuggerSink(nullptr);
        Font_Free();
        Main_SetProjectName("", false);
        Main_ClearSaveAreaPath();
        Main_SetGameFileName("");
        Main_ClearGameFileDirectory();
        unsetenv("XDG_DATA_HOME");
        if (chdir(oldCwd.c_str()) != 0) ADD_FAILURE();
        std::filesystem::remove_all(root);
        gfx::DeviceTest::TearDown();
    }
    void WriteGameFile(const std::string& name, const std::string& bytes) {
        std::ofstream(root + "/game/" + name, std::ios::binary) << bytes;
    }
    static std::string& Log() { return fonttest::Log(); }
    std::string root, oldCwd;
};
using gfx_freetype = FreeTypeTest;

// The smallest side from 512 up holding at least 20 cells of (cell + 4) pixels.
int32_t SideFor(int64_t cell) {
    int32_t side = 512;
    while ((int64_t(side) * side) / cell < 20) side *= 2;
    return side;
}

TEST_F(gfx_freetype, CacheTextureSideFollowsTheCellRule) {
    ASSERT_TRUE(std::filesystem::exists(kDejaVu)) << "fonts-dejavu-core is not installed";
    const int32_t small = Font_Add("DejaVuSans.ttf", 12, false, false, 32, 128);
    const int32_t big = Font_Add("DejaVuSans.ttf", 200, false, false, 32, 128);
    for (int32_t index : {small, big}) {
        CFontTW* f = Font_Get(index);
        ASSERT_NE(f, nullptr);
        ASSERT_GT(f->m_glyphCount, 100);
        const GlyphCache& c = f->m_cache;
        const int64_t cell = int64_t(c.cellWidth + 4) * (c.cellHeight + 4);
        EXPECT_EQ(c.textureWidth, SideFor(cell));
        EXPECT_EQ(c.cellHeight, f->m_lineHeight);
        EXPECT_EQ(c.slotCount, ((c.textureWidth - 4) / (c.cellWidth + 2)) * ((c.textureWidth - 4) / (c.cellHeight + 2)));
        EXPECT_GE(c.slotCount, 20);
        EXPECT_EQ(f->m_texture, c.texture);
        EXPECT_TRUE(Texture_Exists(f->m_texture));
        EXPECT_FLOAT_EQ(f->m_texelInset, 0.0f);
        // Sorted by character, the space first of its kind.
        for (int32_t i = 1; i < f->m_glyphCount; ++i)
            EXPECT_LE(f->m_ppGlyphs[i - 1]->character, f->m_ppGlyphs[i]->character);
    }
    EXPECT_EQ(Font_Get(small)->m_cache.textureWidth, 512);
    EXPECT_GT(Font_Get(big)->m_cache.textureWidth, 512);
}

// The top-left texture coordinates of every glyph quad of every draw call.
std::vector<std::vector<std::pair<float, float>>> QuadCells(const RecordingDevice& dev) {
    std::vector<std::vector<std::pair<float, float>>> draws;
    for (const auto& d : dev.draws) {
        EXPECT_EQ(d.vertices % 6, 0u);
        EXPECT_EQ(d.bytes.size(), size_t(d.vertices) * sizeof(VertexTexColour));
        std::vector<std::pair<float, float>> cells;
        const auto* v = reinterpret_cast<const VertexTexColour*>(d.bytes.data());
        for (uint32_t q = 0; q + 6 <= d.bytes.size() / sizeof(VertexTexColour); q += 6) cells.push_back({v[q].u, v[q].v});
        draws.push_back(cells);
    }
    return draws;
}

// `count` distinct printable characters from "!" on, leaving out "#" (a line
// break in text) and the backslash (it escapes a "#").
std::string DistinctGlyphs(int32_t count) {
    std::string text;
    for (int c = 33; int32_t(text.size()) < count && c < 127; ++c)
        if (c != '#' && c != '\\') text.push_back(char(c));
    return text;
}

TEST_F(gfx_freetype, MoreDistinctGlyphsThanCellsFlushOncePerReuse) {
    ASSERT_TRUE(std::filesystem::exists(kDejaVu)) << "fonts-dejavu-core is not installed";
    const int32_t index = Font_Add("DejaVuSans.ttf", 200, false, false, 32, 128);
    CFontTW* f = Font_Get(index);
    ASSERT_NE(f, nullptr);
    const int32_t slots = f->m_cache.slotCount;
    const int32_t extra = 5;
    const std::string text = DistinctGlyphs(slots + extra);
    ASSERT_EQ(int32_t(text.size()), slots + extra);
    Text_SetFont(index);
    ClearRecords();
    Text_Draw(0, 0, text.c_str(), -1, -1);
    GraphicsFlush();
    // The first `slots` glyphs fill the empty cells; each of the `extra` more
    // reuses a cell stamped in this frame and first draws what was queued.
    const auto draws = QuadCells(*dev);
    ASSERT_EQ(draws.size(), size_t(extra + 1));
    EXPECT_EQ(draws[0].size(), size_t(slots));
    for (int32_t i = 1; i <= extra; ++i) EXPECT_EQ(draws[size_t(i)].size(), 1u);
    size_t quads = 0;
    for (const auto& cells : draws) {
        quads += cells.size();
        // No draw call holds two quads of one cell: the older would show the newer glyph.
        std::set<std::pair<float, float>> distinct(cells.begin(), cells.end());
        EXPECT_EQ(distinct.size(), cells.size());
    }
    EXPECT_EQ(quads, text.size());
    // Centred, the line is measured first, which already cycles the cells: then
    // every glyph drawn reuses a cell of this frame, one glyph per draw call.
    Text_SetHAlign(1);
    ClearRecords();
    Text_Draw(0, 0, text.c_str(), -1, -1);
    GraphicsFlush();
    const auto centred = QuadCells(*dev);
    EXPECT_EQ(centred.size(), text.size());
    for (const auto& cells : centred) EXPECT_EQ(cells.size(), 1u);
    Text_SetHAlign(0);
    // Glyphs still in their cells draw without another flush.
    ClearRecords();
    const std::string few = text.substr(text.size() - 3);  // the last three: still cached
    Text_Draw(0, 0, few.c_str(), -1, -1);
    GraphicsFlush();
    ASSERT_EQ(dev->draws.size(), 1u);
    EXPECT_EQ(dev->draws[0].vertices, 18u);
    Text_ResetDrawState();
}

// A "#" in the text is a line break, not a glyph: 45 characters holding one
// draw 44 quads on two lines; "\\#" draws the "#" itself.
TEST_F(gfx_freetype, AHashInTheTextBreaksTheLineAndAnEscapedHashIsDrawn) {
    ASSERT_TRUE(std::filesystem::exists(kDejaVu)) << "fonts-dejavu-core is not installed";
    const int32_t index = Font_Add("DejaVuSans.ttf", 12, false, false, 32, 128);
    ASSERT_NE(Font_Get(index), nullptr);
    Text_SetFont(index);
    const int32_t lineHeight = Font_Get(index)->m_lineHeight;
    ASSERT_GT(lineHeight, 0);
    struct Case {
        const char* text;
        size_t quads;
        std::set<float> tops;  // the lines' y (the font has no texel inset)
    } const cases[] = {
        {"AB#CD", 4, {0.0f, float(lineHeight)}},
        {"AB\\#CD", 5, {0.0f}},
        {"#", 0, {}},
    };
    for (const Case& c : cases) {
        ClearRecords();
        Text_Draw(0, 0, c.text, -1, -1);
        GraphicsFlush();
        size_t quads = 0;
        std::set<float> tops;
        for (const auto& d : dev->draws) {
            const auto* v = reinterpret_cast<const VertexTexColour*>(d.bytes.data());
            for (uint32_t q = 0; q < d.vertices; q += 6, ++quads) tops.insert(v[q].y);
        }
        EXPECT_EQ(quads, c.quads) << c.text;
        EXPECT_EQ(tops, c.tops) << c.text;
    }
    Text_ResetDrawState();
}

// A one-glyph bitmap font of 8 pixels in the BDF text format; `registry` names
// its character set (ISO10646 gives FreeType a Unicode map, others none).
std::string BitmapFont(const char* registry) {
    std::string bdf = "STARTFONT 2.1\nFONT -test-fixed-medium-r-normal--8-80-75-75-c-60-x-1\nSIZE 8 75 75\n"
                      "FONTBOUNDINGBOX 6 8 0 -1\nSTARTPROPERTIES 5\nPIXEL_SIZE 8\nFONT_ASCENT 7\nFONT_DESCENT 1\n"
                      "CHARSET_REGISTRY \"";
    bdf += registry;
    bdf += "\"\nCHARSET_ENCODING \"1\"\nENDPROPERTIES\nCHARS 1\nSTARTCHAR A\nENCODING 65\nSWIDTH 600 0\n"
           "DWIDTH 6 0\nBBX 6 8 0 -1\nBITMAP\n20\n50\n88\n88\nF8\n88\n88\n00\nENDCHAR\nENDFONT\n";
    return bdf;
}

// A bitmap font of 2000 pixels whose "A" is 2000 wide: its cells want a
// cache side of 16384, more than the device's largest texture (4096 here).
// The cache gets the largest the device has, its cells laid out in that
// texture, and the glyph's cell lies inside it.
TEST_F(gfx_freetype, TheCacheNeverOutgrowsTheDevicesLargestTexture) {
    ASSERT_EQ(g_GpuDevice->Caps().maxTextureSize, 4096);
    std::string bdf = BitmapFont("ISO10646");
    for (auto [from, to] : {std::pair<std::string, std::string>{"PIXEL_SIZE 8", "PIXEL_SIZE 2000"},
                            {"FONT_ASCENT 7", "FONT_ASCENT 1800"},
                            {"FONT_DESCENT 1", "FONT_DESCENT 200"},
                            {"SIZE 8 75 75", "SIZE 2000 72 72"}})
        bdf.replace(bdf.find(from), from.size(), to);
    std::string glyph = "BBX 2000 8 0 -1\nBITMAP\n";
    for (int i = 0; i < 8; ++i) glyph += "80" + std::string(498, '0') + "\n";
    bdf.replace(bdf.find("BBX"), bdf.find("ENDCHAR") - bdf.find("BBX"), glyph);
    WriteGameFile("huge.bdf", bdf);
    dev->keepTextures = false;  // 64 MB of texture: not copied again
    const int32_t index = Font_Add("huge.bdf", 2000, false, false, 32, 128);
    CFontTW* f = Font_Get(index);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Log(), "");
    const GlyphCache& c = f->m_cache;
    EXPECT_EQ(c.cellWidth, 2000);
    EXPECT_EQ(c.textureWidth, 4096);
    ASSERT_NE(c.deviceTexture, nullptr);
    EXPECT_EQ(c.deviceTexture->Width(), 4096);
    EXPECT_EQ(c.slotCount, 4);  // (4092 / 2002) squared
    Text_SetFont(index);
    ClearRecords();
    Text_Draw(0, 0, "A", -1, -1);
    GraphicsFlush();
    ASSERT_EQ(dev->draws.size(), 1u);
    EXPECT_EQ(dev->draws[0].vertices, 6u);
    const FontGlyph* g = f->FindGlyph('A');
    ASSERT_NE(g, nullptr);
    EXPECT_LE(g->x + c.cellWidth, 4096);
    EXPECT_LE(g->y + c.cellHeight, 4096);
    Text_ResetDrawState();
}

// The cells are sized by the glyphs asked for, the font's header values only
// bounding them, and capped at four times the size: an 8-point font whose
// header claims a line of 3,000 pixels, or that holds one glyph 3,000 wide out
// of the asked range, keeps a small cache.
TEST_F(gfx_freetype, HeaderValuesDoNotSizeTheCache) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> edits;
        std::string extraGlyph;
    } cases[] = {
        {"a tall header", {{"FONT_ASCENT 7", "FONT_ASCENT 3000"}, {"FONTBOUNDINGBOX 6 8 0 -1", "FONTBOUNDINGBOX 6 3001 0 -1"}}, ""},
        {"a wide glyph out of the range", {{"FONTBOUNDINGBOX 6 8 0 -1", "FONTBOUNDINGBOX 3000 8 0 -1"}, {"CHARS 1", "CHARS 2"}},
         "STARTCHAR wide\nENCODING 500\nSWIDTH 600 0\nDWIDTH 3000 0\nBBX 3000 1 0 0\nBITMAP\n" +
             std::string(750, 'F') + "\nENDCHAR\n"},
    };
    for (const Case& c : cases) {
        std::string bdf = BitmapFont("ISO10646");
        for (const auto& [from, to] : c.edits) bdf.replace(bdf.find(from), from.size(), to);
        bdf.insert(bdf.find("ENDFONT"), c.extraGlyph);
        WriteGameFile("odd.bdf", bdf);
        const int32_t index = Font_Add("odd.bdf", 8, false, false, 32, 128);
        const CFontTW* f = Font_Get(index);
        ASSERT_NE(f, nullptr) << c.what;
        const GlyphCache& cache = f->m_cache;
        EXPECT_LE(cache.cellWidth, 4 * 8 + 16) << c.what;
        EXPECT_LE(cache.cellHeight, 4 * 8 + 16) << c.what;
        EXPECT_GE(cache.cellWidth, 6) << c.what;  // the asked glyph fits across
        EXPECT_EQ(cache.textureWidth, 512) << c.what;
        EXPECT_GE(cache.slotCount, 20) << c.what;
        Font_Delete(index);
    }
}

// A 1-bit glyph taller than the font's line, rising 5 rows above the cell: its
// pixels are fully opaque white and stay inside the cell.
TEST_F(gfx_freetype, AGlyphBitmapIsCopiedIntoItsCellOnly) {
    std::string bdf = BitmapFont("ISO10646");
    std::string rows = "BBX 16 16 -4 -4\nBITMAP\n";
    for (int i = 0; i < 16; ++i) rows += "FFFF\n";
    bdf.replace(bdf.find("BBX"), bdf.find("ENDCHAR") - bdf.find("BBX"), rows);
    WriteGameFile("big.bdf", bdf);
    CFontTW* f = Font_Get(Font_Add("big.bdf", 8, false, false, 32, 128));
    ASSERT_NE(f, nullptr);
    ASSERT_GT(f->m_cache.slotCount, 0);
    const FontGlyph* g = f->FindGlyph('A');
    ASSERT_NE(g, nullptr);
    ASSERT_GE(g->x, 0);
    const DeviceTexture* dt = Texture_GetDeviceTexture(f->m_texture);
    ASSERT_TRUE(dt && dt->pixels);
    const int32_t cw = f->m_cache.cellWidth, ch = f->m_cache.cellHeight;
    int32_t inside = 0, outside = 0, clear = 0;
    for (int32_t y = 0; y < dt->Height(); ++y)
        for (int32_t x = 0; x < dt->Width(); ++x) {
            const uint32_t p = dt->pixels[size_t(y) * dt->Width() + x];
            const bool in = x >= g->x && x < g->x + cw && y >= g->y && y < g->y + ch;
            if (p == 0x00FFFFFFu) ++clear;
            else if (in && p == 0xFFFFFFFFu) ++inside;
            else ++outside;
        }
    EXPECT_EQ(inside, std::min(cw, 16) * ch);  // every row of the cell lies inside the 16x16 block
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(clear, dt->Width() * dt->Height() - inside);
}

// Damaged copies of a real font file: whatever FreeType makes of them is drawn
// without reading or writing outside the cache (checked by the sanitizers).
TEST_F(gfx_freetype, FuzzDamagedFontFiles) {
    ASSERT_TRUE(std::filesystem::exists(kDejaVu)) << "fonts-dejavu-core is not installed";
    std::ifstream in(kDejaVu, std::ios::binary);
    const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::mt19937 random(17);
    std::string text;
    for (int c = 32; c < 127; ++c) text.push_back(char(c));
    for (int round = 0; round < 12; ++round) {
        std::string damaged = original;
        if (round % 3 == 2) damaged.resize(random() % damaged.size());
        for (int i = 0; i < 40; ++i) damaged[random() % damaged.size()] ^= char(1 << (random() % 8));
        WriteGameFile("damaged.ttf", damaged);
        const int32_t index = Font_Add("damaged.ttf", 10 + round * 7, false, false, 32, 128);
        Text_SetFont(index);
        Text_Draw(0, 0, text.c_str(), -1, -1);
        Text_DrawTransformedColour(5, 5, text.c_str(), -1, 200, 2, 2, 30, 0xFF, 0xFF00, 0xFF0000, 0, 1);
        GraphicsFlush();
        EXPECT_TRUE(Font_Delete(index));
    }
    Text_ResetDrawState();
}

// Every way a font file can fail is logged, and the font stays empty: no
// glyphs, no texture, line height 0, nothing drawn; the index is still given.
TEST_F(gfx_freetype, RejectedFontFilesAreLoggedAndGiveEmptyFonts) {
    WriteGameFile("junk.ttf", std::string(300, 'x'));
    WriteGameFile("bitmap.bdf", BitmapFont("ISO10646"));
    WriteGameFile("nomap.bdf", BitmapFont("FOO"));
    struct Case {
        const char* file;
        int32_t size;
        const char* message;
    } const cases[] = {
        {"missing.ttf", 12, "FreeType :: unable to find font file missing.ttf\n"},
        {"junk.ttf", 12, "FreeType :: error = 00000002(2) :: Unable to open font file junk.ttf\n"},
        {"bitmap.bdf", 12, "FreeType :: error = 00000017(23) :: Unable to set font pixel size\n"},
        {"nomap.bdf", 8, "FreeType :: error = 00000026(38) :: Unable to select unicode font character map\n"},
    };
    for (const Case& c : cases) {
        Log().clear();
        const int32_t index = Font_Add(c.file, c.size, false, false, 32, 128);
        EXPECT_EQ(Log(), c.message) << c.file;
        CFontTW* f = Font_Get(index);
        ASSERT_NE(f, nullptr) << c.file;
        EXPECT_EQ(f->m_glyphCount, 0) << c.file;
        EXPECT_EQ(f->m_texture, -1) << c.file;
        EXPECT_EQ(f->m_lineHeight, 0) << c.file;
        Text_SetFont(index);
        EXPECT_EQ(Text_StringWidth("AB", -1, -1), 0) << c.file;
        ClearRecords();
        Text_Draw(0, 0, "AB", -1, -1);
        GraphicsFlush();
        EXPECT_TRUE(dev->draws.empty()) << c.file;
    }
    // The same bitmap font at its own size opens and maps.
    Log().clear();
    const CFontTW* good = Font_Get(Font_Add("bitmap.bdf", 8, false, false, 32, 128));
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(good->m_glyphCount, 2);  // the space record and "A"
    Text_ResetDrawState();
}

// A font file in the save area is taken before the game folder's.
TEST_F(gfx_freetype, TheSaveAreaIsAskedFirst) {
    ASSERT_TRUE(std::filesystem::exists(kDejaVu)) << "fonts-dejavu-core is not installed";
    const std::string saved = LoadSave_SavePath("DejaVuSans.ttf");
    std::filesystem::create_directories(std::filesystem::path(saved).parent_path());
    std::ofstream(saved, std::ios::binary) << std::string(300, 'x');
    Font_Add("DejaVuSans.ttf", 12, false, false, 32, 128);
    EXPECT_EQ(Log(), "FreeType :: error = 00000002(2) :: Unable to open font file DejaVuSans.ttf\n");
    std::filesystem::remove(saved);
    Log().clear();
    EXPECT_GT(Font_Get(Font_Add("DejaVuSans.ttf", 12, false, false, 32, 128))->m_glyphCount, 100);
    EXPECT_EQ(Log(), "");
}

// A game without a FONT chunk never starts FreeType at load: the first
// font_add starts it, and the font has its glyphs.
TEST_F(gfx_freetype, TheFirstFontAddStartsFreeType) {
    ASSERT_TRUE(std::filesystem::exists(kDejaVu)) << "fonts-dejavu-core is not installed";
    Font_SetFreeTypeStarter(nullptr);  // the library stopped, as before any FONT chunk
    Log().clear();
    const int32_t index = Font_Add("DejaVuSans.ttf", 12, false, false, 32, 128);
    EXPECT_EQ(Log(), "");
    EXPECT_NE(Font_GetFreeTypeLibrary(), nullptr);
    ASSERT_TRUE(Font_Exists(index));
    EXPECT_GT(Font_Get(index)->m_glyphCount, 100);
}

// FreeType that does not start is logged with its error; loading goes on and
// every FreeType font then fails to open.
TEST_F(gfx_freetype, AFailedStartIsLoggedAndFontsStayEmpty) {
    ASSERT_TRUE(std::filesystem::exists(kDejaVu)) << "fonts-dejavu-core is not installed";
    Font_SetFreeTypeStarter([](void** library) {
        *library = nullptr;
        return 64;  // out of memory
    });
    Log().clear();
    Font_Init();
    EXPECT_EQ(Log(), "Error while initialising FreeType 64\n");
    EXPECT_EQ(Font_GetFreeTypeLibrary(), nullptr);
    Log().clear();
    const int32_t index = Font_Add("DejaVuSans.ttf", 12, false, false, 32, 128);
    EXPECT_EQ(Log(), "FreeType :: error = 00000021(33) :: Unable to open font file DejaVuSans.ttf\n");
    EXPECT_EQ(Font_Get(index)->m_glyphCount, 0);
    // Started normally again, the same file opens.
    Font_SetFreeTypeStarter(nullptr);
    Font_Init();
    EXPECT_NE(Font_GetFreeTypeLibrary(), nullptr);
    EXPECT_GT(Font_Get(Font_Add("DejaVuSans.ttf", 12, false, false, 32, 128))->m_glyphCount, 100);
}

}  // namespace
