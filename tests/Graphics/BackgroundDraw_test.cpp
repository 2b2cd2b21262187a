// Background drawing on the recording device: the corners, texture coordinates
// and colours of each form, from a page entry and from an own texture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "Files/Background/Background_Main.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "GraphicsFixture.h"

namespace {

// A 16 x 8 background whose page entry is the right half of a 32 x 8 page.
class BackgroundDrawTest : public gfx::DeviceTest {
protected:
    // The base fixture is set up first and torn down last, so the page texture is created and
    // freed while that fixture is in place.
    void SetUp() override {
        gfx::DeviceTest::SetUp();
        std::vector<uint32_t> pixels(32 * 8, 0xFFFFFFFF);
        page_ = Texture_CreateFromData(32, 8, pixels.data(), pixels.size() * 4);
        // The source rectangle starts at x 16 and is 16 wide on a 32-pixel page, so u runs from 16
        // / 32 = 0.5 to 32 / 32 = 1, while v spans the full height from 0 to 1.
        tpe_ = TexturePageEntry{16, 0, 16, 8, 0, 0, 16, 8, 16, 8, static_cast<int16_t>(page_)};
        bg_.m_pTPE = &tpe_;
        bg_.m_width = 16;
        bg_.m_height = 8;
        GR_D3D_SetViewArea(0, 0, 640, 480, 0);
        GR_D3D_InvalidateCullRect();
    }
    void TearDown() override {
        bg_.m_pTPE = nullptr;
        Texture_Free(page_);
        gfx::DeviceTest::TearDown();
    }
    // The flush is needed because drawing only batches vertices; without it the last batch would
    // not be recorded. The vertices of all draws are joined in draw order and copied out, so a
    // result stays valid after the next run clears the records. The cast relies on each draw using
    // the VertexTexColour layout.
    std::vector<VertexTexColour> Run(const std::function<void(CBackground&)>& draw) {
        ClearRecords();
        draw(bg_);
        GraphicsFlush();
        std::vector<VertexTexColour> out;
        for (const auto& d : dev->draws) {
            const auto* v = reinterpret_cast<const VertexTexColour*>(d.bytes.data());
            out.insert(out.end(), v, v + d.bytes.size() / sizeof(VertexTexColour));
        }
        return out;
    }
    int32_t page_ = -1;
    TexturePageEntry tpe_{};
    CBackground bg_;
};

// Picks the vertex with the smallest |dx| + |dy|, the first one on a tie. Some vertex is returned
// however far off it lies, so callers must still check its position. The list must not be empty,
// and the reference lives only as long as the list.
const VertexTexColour& At(const std::vector<VertexTexColour>& v, float x, float y) {
    return *std::min_element(v.begin(), v.end(), [&](const VertexTexColour& a, const VertexTexColour& b) {
        return std::abs(a.x - x) + std::abs(a.y - y) < std::abs(b.x - x) + std::abs(b.y - y);
    });
}

TEST_F(BackgroundDrawTest, EachFormPlacesItsCornersUVsAndColours) {
    struct Case {
        const char* name;
        std::function<void(CBackground&)> draw;
        float x0, y0, x1, y1, u0, v0, u1, v1;
        // Expected vertex colours are 0xAARRGGBB, whereas the draw calls take 0xBBGGRR: the
        // 0x0000FF passed to the general form becomes 0xFFFF0000.
        uint32_t tl, br;
    };
    const uint32_t white = 0xFFFFFFFF;
    const std::vector<Case> cases = {
        {"whole", [](CBackground& b) { b.Draw(5, 6); }, 5, 6, 21, 14, 0.5f, 0, 1, 1, white, white},
        {"ext", [](CBackground& b) { b.DrawExt(10, 10, 2, 0.5f, 0, 0x00FF00, 1); }, 10, 10, 42, 14, 0.5f, 0, 1, 1,
         0xFF00FF00, 0xFF00FF00},
        {"stretched", [](CBackground& b) { b.DrawStretched(0, 0, 8, 16, 0xFFFFFF, 1); }, 0, 0, 8, 16, 0.5f, 0, 1, 1,
         white, white},
        {"part", [](CBackground& b) { b.DrawPart(4, 2, 8, 4, 30, 40, 1, 1, 0xFFFFFF, 1); }, 30, 40, 38, 44,
         20 / 32.f, 2 / 8.f, 28 / 32.f, 6 / 8.f, white, white},
        {"general",
         [](CBackground& b) { b.DrawGeneral(0, 0, 16, 8, 50, 50, 1, 1, 0, 0x0000FF, 0, 0xFF0000, 0, 1); }, 50, 50,
         66, 58, 0.5f, 0, 1, 1, 0xFFFF0000, 0xFF0000FF},
    };
    for (const Case& c : cases) {
        const auto v = Run(c.draw);
        // Two triangles make six vertices. This has to be an ASSERT, since At would dereference
        // the end of an empty list.
        ASSERT_EQ(v.size(), 6u) << c.name;
        const VertexTexColour& tl = At(v, c.x0, c.y0);
        const VertexTexColour& br = At(v, c.x1, c.y1);
        EXPECT_NEAR(tl.x, c.x0, 1e-3) << c.name;
        EXPECT_NEAR(tl.y, c.y0, 1e-3) << c.name;
        EXPECT_NEAR(br.x, c.x1, 1e-3) << c.name;
        EXPECT_NEAR(br.y, c.y1, 1e-3) << c.name;
        EXPECT_FLOAT_EQ(tl.u, c.u0) << c.name;
        EXPECT_FLOAT_EQ(tl.v, c.v0) << c.name;
        EXPECT_FLOAT_EQ(br.u, c.u1) << c.name;
        EXPECT_FLOAT_EQ(br.v, c.v1) << c.name;
        EXPECT_EQ(tl.colour, c.tl) << c.name;
        EXPECT_EQ(br.colour, c.br) << c.name;
    }
}

TEST_F(BackgroundDrawTest, StretchedWithNoSizeDrawsNothing) {
    EXPECT_TRUE(Run([](CBackground& b) { b.DrawStretched(0, 0, 0, 10, 0xFFFFFF, 1); }).empty());
    // The target size is now valid, but the scale would be 10 / 0, so the width of the background
    // needs its own check.
    bg_.m_width = 0;  // a background whose recorded width is 0
    EXPECT_TRUE(Run([](CBackground& b) { b.DrawStretched(0, 0, 10, 10, 0xFFFFFF, 1); }).empty());
}

TEST_F(BackgroundDrawTest, TiledCoversTheViewAndAnOwnTextureDrawsToo) {
    // The count is 42 * 62 = 2604 copies of six vertices, 15624 in all; copies at the border are
    // whole rather than clipped.
    auto v = Run([](CBackground& b) { b.DrawTiled(0, 0, 1, 1, true, true, 0, 0, 640, 480, 0xFFFFFF, 1); });
    // 640 / 16 + 2 columns by 480 / 8 + 2 rows of whole copies.
    EXPECT_EQ(v.size(), size_t(42 * 62 * 6));
    // Without a page entry the own texture is drawn.
    bg_.m_pTPE = nullptr;
    bg_.m_texture = page_;
    v = Run([](CBackground& b) { b.Draw(0, 0); });
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(dev->draws[0].texture, &Texture_GetDeviceTexture(page_)->gpu);
    EXPECT_NEAR(At(v, 32, 8).x, 32, 1e-3);  // the whole 32 x 8 texture
    // Takes the borrowed handle back, because TearDown frees page_ itself.
    bg_.m_texture = -1;
}

}  // namespace
