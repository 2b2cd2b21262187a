// FreeType fonts from a font file of the game folder (DejaVuSans from
// fonts-dejavu-core): the cache texture's side by the cell rule, and the batch
// flushes when a frame needs more distinct glyphs than the cache has cells.
#include <unistd.h>

#include <filesystem>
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

TEST_F(gfx_freetype, MoreDistinctGlyphsThanCellsFlushOncePerReuse) {
    ASSERT_TRUE(std::filesystem::exists(kDejaVu)) << "fonts-dejavu-core is not installed";
    const int32_t index = Font_Add("DejaVuSans.ttf", 200, false, false, 32, 128);
    CFontTW* f = Font_Get(index);
    ASSERT_NE(f, nullptr);
    const int32_t slots = f->m_cache.slotCount;
    const int32_t extra = 5;
    ASSERT_LE(slots + extra, 94);
    std::string text;
    for (int32_t i = 0; i < slots + extra; ++i) text.push_back(char(33 + i));
    Text_SetFont(index);
    ClearRecords();
    Text_Draw(0, 0, text.c_str(), -1, -1);
    GraphicsFlush();
    // Measuring the line for its alignment has already cycled the cells, so
    // drawing it reuses a cell stamped in this frame at nearly every glyph:
    // each reuse flushes what was queued.
    EXPECT_GT(int32_t(dev->draws.size()), extra + 1);
    uint32_t vertices = 0;
    for (const auto& d : dev->draws) {
        EXPECT_EQ(d.vertices % 6, 0u);
        vertices += d.vertices;
    }
    EXPECT_GE(vertices, uint32_t(6 * (slots + extra - 1)));
    // Glyphs still in their cells draw without another flush.
    ClearRecords();
    const std::string few = text.substr(slots + extra - 3);  // the last three: still cached
    Text_Draw(0, 0, few.c_str(), -1, -1);
    GraphicsFlush();
    EXPECT_EQ(dev->draws.size(), 1u);
    Text_ResetDrawState();
}

}  // namespace
