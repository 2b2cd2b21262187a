// FreeType fonts from a font file of the game folder (DejaVuSans from
// fonts-dejavu-core): the cache texture's side by the cell rule, and the batch
// flushes when a frame needs more distinct glyphs than the cache has cells.
#include <unistd.h>

#include <filesystem>
#include <set>
#include <utility>
#include <vector>
#include <string>

#include "FontFixture.h"
#include "Graphics/GraphicsFixture.h"
#include "Files/Graphics/Graphics_Texture.h"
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
        Font_Init();
    }
    void TearDown() override {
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
    // Measuring the line for its alignment has already cycled the cells, so
    // drawing it reuses a cell stamped in this frame at every glyph: each
    // reuse draws what was queued, one glyph per draw call.
    const auto draws = QuadCells(*dev);
    size_t quads = 0;
    for (const auto& cells : draws) {
        quads += cells.size();
        // No draw call holds two quads of one cell: the older would show the newer glyph.
        std::set<std::pair<float, float>> distinct(cells.begin(), cells.end());
        EXPECT_EQ(distinct.size(), cells.size());
    }
    EXPECT_EQ(quads, text.size());
    EXPECT_EQ(draws.size(), text.size());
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

}  // namespace
