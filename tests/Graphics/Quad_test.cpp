// The textured-quad emitters on the recording device: corners, texture
// coordinates, colours and corner ids of each form, the rotation thresholds,
// cropping of parts, tiling, and batching of quads of one page.
#include <cmath>

#include "TextureFixture.h"

namespace gfx {
namespace {

class QuadTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // A 2048 x 2048 page (its device texture is small: only the texel sizes matter here).
        page = Texture_AddDeviceTexture(GR_Texture_Create(4, 4, 1, 0, TFC_A8R8G8B8), 2048, 2048);
        typical = TexturePageEntry{1942, 1166, 17, 23, 4, 1, 17, 23, 24, 24, static_cast<int16_t>(page)};
        g_CornerIdEnabled = false;
        D3D_SetDepth(0);
    }
    void TearDown() override {
        g_CornerIdEnabled = false;
        DeviceTest::TearDown();
    }
    // The vertices of every draw so far, in order.
    std::vector<VertexTexColour> Flushed() {
        GraphicsFlush();
        std::vector<VertexTexColour> out;
        for (const auto& d : dev->draws) {
            const auto* v = reinterpret_cast<const VertexTexColour*>(d.bytes.data());
            out.insert(out.end(), v, v + d.bytes.size() / sizeof(VertexTexColour));
        }
        return out;
    }
    const GpuTexture* PageGpu() { return &Texture_GetDeviceTexture(page)->gpu; }

    int32_t page = -1;
    TexturePageEntry typical{};
};

void ExpectAt(const VertexTexColour& v, float x, float y, const char* what) {
    EXPECT_NEAR(v.x, x, 1e-3) << what;
    EXPECT_NEAR(v.y, y, 1e-3) << what;
}

TEST_F(QuadTest, TypicalEntryIsDrawnAtItsTargetWithTheSourceUVs) {
    D3D_SetMode(true);  // the drawing depth is 0 outside 3D mode
    D3D_SetDepth(0.25f);
    ASSERT_TRUE(TexturePage_DrawExt(&typical, 0, 0, 100, 50, 1, 1, 0, 0x0000FF, 1.0f));
    D3D_SetMode(false);
    const auto v = Flushed();
    ASSERT_EQ(v.size(), 6u);
    ASSERT_EQ(dev->draws.size(), 1u);
    EXPECT_EQ(dev->draws[0].type, static_cast<uint32_t>(PR_TRIANGLELIST));
    EXPECT_EQ(dev->draws[0].texture, PageGpu());
    const float u0 = 1942.0f / 2048, v0 = 1166.0f / 2048, u1 = 1959.0f / 2048, v1 = 1189.0f / 2048;
    // Top-left, top-right, bottom-right, bottom-right, bottom-left, top-left.
    const float expected[6][4] = {{104, 51, u0, v0}, {121, 51, u1, v0}, {121, 74, u1, v1},
                                  {121, 74, u1, v1}, {104, 74, u0, v1}, {104, 51, u0, v0}};
    for (int i = 0; i < 6; ++i) {
        ExpectAt(v[i], expected[i][0], expected[i][1], "corner");
        EXPECT_FLOAT_EQ(v[i].u, expected[i][2]) << i;
        EXPECT_FLOAT_EQ(v[i].v, expected[i][3]) << i;
        EXPECT_FLOAT_EQ(v[i].z, 0.25f);
        EXPECT_EQ(v[i].colour, 0xFFFF0000u);  // 0xBBGGRR red becomes ARGB red
    }
}

TEST_F(QuadTest, OriginAndScaleMirrorAboutTheOrigin) {
    ASSERT_TRUE(TexturePage_DrawExt(&typical, 12, 12, 100, 100, -1, 2, 0, 0xFFFFFF, 0.5f));
    const auto v = Flushed();
    ASSERT_EQ(v.size(), 6u);
    // left = (4 - 12) * -1 = 8, running leftwards 17 pixels; top = (1 - 12) * 2 = -22, 46 down.
    ExpectAt(v[0], 108, 78, "top-left");
    ExpectAt(v[2], 91, 124, "bottom-right");
    EXPECT_EQ(v[0].colour >> 24, 127u);  // 0.5 * 255 truncated
}

TEST_F(QuadTest, ZeroTargetSizeIsDrawnOnePixelAndStaysOne) {
    TexturePageEntry e = typical;
    e.targetWidth = 0;
    e.targetHeight = 0;
    ASSERT_TRUE(TexturePage_DrawExt(&e, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    const auto v = Flushed();
    ExpectAt(v[0], 4, 1, "top-left");
    ExpectAt(v[2], 5, 2, "bottom-right");
    EXPECT_EQ(e.targetWidth, 1);
    EXPECT_EQ(e.targetHeight, 1);
}

TEST_F(QuadTest, PositiveAnglesTurnCounterClockwiseOnScreen) {
    ASSERT_TRUE(TexturePage_DrawExt(&typical, 0, 0, 100, 100, 1, 1, static_cast<float>(M_PI / 2), 0xFFFFFF, 1));
    const auto v = Flushed();
    // A local point (px, py) goes to (x + py, y - px): the frame's right edge points up.
    ExpectAt(v[0], 101, 96, "top-left (4, 1)");
    ExpectAt(v[1], 101, 79, "top-right (21, 1)");
    ExpectAt(v[2], 124, 79, "bottom-right (21, 24)");
    ExpectAt(v[4], 124, 96, "bottom-left (4, 24)");
}

TEST_F(QuadTest, SmallAnglesAreSkippedBelowEachFormsThreshold) {
    struct Case {
        const char* form;
        float angle;
        bool rotated;
    } cases[] = {{"ext", 0.0005f, false}, {"ext", 0.005f, true}, {"part", 0.0005f, false}, {"part", 0.005f, true},
                 {"general", 0.005f, false}, {"general", 0.05f, true}, {"texture general", 0.005f, false},
                 {"texture ext", 0.0005f, false}, {"texture ext", 0.005f, true}};
    for (const Case& c : cases) {
        dev->draws.clear();
        const std::string form = c.form;
        if (form == "ext") TexturePage_DrawExt(&typical, 0, 0, 0, 0, 1, 1, c.angle, 0xFFFFFF, 1);
        if (form == "part") TexturePage_DrawPart(&typical, 0, 0, 24, 24, 0, 0, 1, 1, c.angle, 0xFFFFFF, 1);
        if (form == "general")
            TexturePage_DrawGeneral(&typical, 0, 0, 24, 24, 0, 0, 1, 1, c.angle, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                    0xFFFFFF, 1);
        if (form == "texture general")
            Texture_DrawGeneral(page, 0, 0, 24, 24, 0, 0, 1, 1, c.angle, 0, 0, 0, 0, 1);
        if (form == "texture ext") Texture_DrawExt(page, 0, 0, 0, 0, 1, 1, c.angle, 0xFFFFFF, 1);
        const auto v = Flushed();
        ASSERT_EQ(v.size(), 6u) << c.form;
        // Unrotated quads have an exactly horizontal top edge.
        EXPECT_EQ(v[0].y != v[1].y, c.rotated) << c.form << " " << c.angle;
    }
}

TEST_F(QuadTest, CornerIdsSitInTheLowBitsOfRedAndBlue) {
    g_CornerIdEnabled = true;
    ASSERT_TRUE(TexturePage_Draw(&typical, 0, 0));
    const auto v = Flushed();
    ASSERT_EQ(v.size(), 6u);
    // Top-left 0, top-right 1, bottom-right 2, bottom-left 3.
    const uint32_t ids[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].colour & 1, ids[i] & 1) << i;
        EXPECT_EQ((v[i].colour >> 16) & 1, ids[i] >> 1) << i;
        EXPECT_EQ(v[i].colour & ~0x10001u, 0xFFFEFFFEu) << i;  // white otherwise
    }
    // Forms without corner ids keep the colour as it is.
    dev->draws.clear();
    Texture_DrawExt(page, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    for (const auto& vx : Flushed()) EXPECT_EQ(vx.colour, 0xFFFFFFFFu);
}

TEST_F(QuadTest, PartsAreCroppedToTheTrimmedPixels) {
    ASSERT_TRUE(TexturePage_DrawPart(&typical, 0, 0, 24, 24, 10, 20, 1, 1, 0, 0xFFFFFF, 1));
    auto v = Flushed();
    ASSERT_EQ(v.size(), 6u);
    // Order: top-left, top-right, bottom-left, top-right, bottom-right, bottom-left.
    ExpectAt(v[0], 14, 21, "top-left");
    ExpectAt(v[1], 31, 21, "top-right");
    ExpectAt(v[2], 14, 44, "bottom-left");
    ExpectAt(v[4], 31, 44, "bottom-right");
    EXPECT_FLOAT_EQ(v[0].u, 1942.0f / 2048);
    EXPECT_FLOAT_EQ(v[4].u, 1959.0f / 2048);
    EXPECT_FLOAT_EQ(v[4].v, 1189.0f / 2048);
    // A part starting inside the pixels skips source pixels: (6, 3) is pixel (2, 2) of the trimmed image.
    dev->draws.clear();
    ASSERT_TRUE(TexturePage_DrawPart(&typical, 6, 3, 5, 5, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    v = Flushed();
    ExpectAt(v[0], 0, 0, "top-left");
    ExpectAt(v[4], 5, 5, "bottom-right");
    EXPECT_FLOAT_EQ(v[0].u, 1944.0f / 2048);
    EXPECT_FLOAT_EQ(v[0].v, 1168.0f / 2048);
    // A part that lies in the transparent border only draws nothing (and not the
    // page's neighbouring pixels).
    dev->draws.clear();
    EXPECT_TRUE(TexturePage_DrawPart(&typical, 0, 0, 3, 24, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_TRUE(TexturePage_DrawGeneral(&typical, 22, 0, 2, 24, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1));
    EXPECT_TRUE(Flushed().empty());
    // A part running past the right and bottom borders stops at the last trimmed pixel.
    ASSERT_TRUE(TexturePage_DrawPart(&typical, 10, 10, 24, 24, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    v = Flushed();
    ASSERT_EQ(v.size(), 6u);
    ExpectAt(v[4], 11, 14, "bottom-right");  // pixels 6..16 and 9..22 of the trimmed image
    EXPECT_FLOAT_EQ(v[4].u, 1959.0f / 2048);
    EXPECT_FLOAT_EQ(v[4].v, 1189.0f / 2048);
}

TEST_F(QuadTest, ScaledPagesMapTargetPixelsBackToSourcePixels) {
    // The page holds the frame at half size: 8 source pixels for 16 target pixels.
    TexturePageEntry half{0, 0, 8, 8, 0, 0, 16, 16, 16, 16, static_cast<int16_t>(page)};
    ASSERT_TRUE(TexturePage_DrawPart(&half, 4, 4, 8, 8, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    auto v = Flushed();
    EXPECT_FLOAT_EQ(v[0].u, 2.0f / 2048);
    EXPECT_FLOAT_EQ(v[4].u, 6.0f / 2048);
    // The general form does not apply the ratio.
    dev->draws.clear();
    ASSERT_TRUE(TexturePage_DrawGeneral(&half, 4, 4, 8, 8, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1));
    v = Flushed();
    EXPECT_FLOAT_EQ(v[0].u, 4.0f / 2048);
    EXPECT_FLOAT_EQ(v[2].u, 12.0f / 2048);
}

TEST_F(QuadTest, GeneralFormsTakeAColourPerCorner) {
    g_CornerIdEnabled = true;
    // Red, green, blue, white at alpha 0.5 (rounded: 128 on the page form, truncated: 127 on the texture form).
    ASSERT_TRUE(TexturePage_DrawGeneral(&typical, 0, 0, 24, 24, 0, 0, 1, 1, 0, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF,
                                        0.5f));
    auto v = Flushed();
    EXPECT_EQ(v[0].colour, 0x80FE0000u);  // red, id 0
    EXPECT_EQ(v[1].colour, 0x8000FF01u);  // green, id 1
    EXPECT_EQ(v[2].colour, 0x800100FEu);  // blue, id 2
    EXPECT_EQ(v[4].colour, 0x80FFFFFFu);  // white, id 3
    dev->draws.clear();
    ASSERT_TRUE(Texture_DrawGeneral(page, 0, 0, 4, 4, 0, 0, 1, 1, 0, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0.5f));
    v = Flushed();
    EXPECT_EQ(v[0].colour, 0x7FFF0000u);
    EXPECT_EQ(v[1].colour, 0x7F00FF00u);
    EXPECT_EQ(v[2].colour, 0x7F0000FFu);
    EXPECT_EQ(v[4].colour, 0x7FFFFFFFu);
}

TEST_F(QuadTest, TextureFormsSpanTheWholeImage) {
    const std::vector<uint32_t> pixels(100 * 60, 0xFFFFFFFF);
    const int32_t id = Texture_CreateFromData(100, 60, pixels.data(), pixels.size() * 4);
    ASSERT_TRUE(Texture_Draw(id, 10, 10));
    auto v = Flushed();
    ExpectAt(v[0], 10, 10, "top-left");
    ExpectAt(v[2], 110, 70, "bottom-right");
    EXPECT_FLOAT_EQ(v[2].u, 100.0f / 128);
    EXPECT_FLOAT_EQ(v[2].v, 60.0f / 64);
    dev->draws.clear();
    ASSERT_TRUE(Texture_DrawExt(id, 50, 30, 200, 200, 2, 1, 0, 0xFFFFFF, 1));
    v = Flushed();
    ExpectAt(v[0], 100, 170, "top-left");
    ExpectAt(v[2], 300, 230, "bottom-right");
    dev->draws.clear();
    ASSERT_TRUE(Texture_DrawPart(id, 10, 20, 30, 40, 5, 5, 1, 1, 0, 0xFFFFFF, 1));
    v = Flushed();
    ExpectAt(v[2], 35, 45, "bottom-right");
    EXPECT_FLOAT_EQ(v[0].u, 10.0f / 128);
    EXPECT_FLOAT_EQ(v[2].v, 60.0f / 64);
}

TEST_F(QuadTest, InvalidTexturesDrawNothing) {
    TexturePageEntry bad = typical;
    bad.texture = 999;
    EXPECT_FALSE(TexturePage_DrawExt(&bad, 0, 0, 0, 0, 1, 1, 0, 0, 1));
    EXPECT_FALSE(TexturePage_DrawExt(nullptr, 0, 0, 0, 0, 1, 1, 0, 0, 1));
    EXPECT_FALSE(TexturePage_Draw(&bad, 0, 0));
    EXPECT_FALSE(TexturePage_DrawPart(&bad, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1));
    EXPECT_FALSE(TexturePage_DrawGeneral(&bad, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1));
    EXPECT_FALSE(TexturePage_DrawPos(&bad, 0, 0, 1, 0, 1, 1, 0, 1, 0, 1));
    EXPECT_FALSE(TexturePage_DrawTiled(&bad, 0, 0, 0, 0, 1, 1, true, true, 0, 0, 0, 0, 0, 1));
    EXPECT_FALSE(Texture_Draw(-1, 0, 0));
    EXPECT_FALSE(Texture_DrawExt(7777, 0, 0, 0, 0, 1, 1, 0, 0, 1));
    EXPECT_FALSE(Texture_DrawTiled(-1, 0, 0, 0, 0, 1, 1, true, true, 0, 0, 10, 10, 0, 1));
    Texture_Free(page);
    EXPECT_FALSE(TexturePage_DrawExt(&typical, 0, 0, 0, 0, 1, 1, 0, 0, 1));
    EXPECT_TRUE(Flushed().empty());
}

TEST_F(QuadTest, QuadsOfOnePageBecomeOneDrawCall) {
    for (int i = 0; i < 1000; ++i) TexturePage_DrawExt(&typical, 0, 0, float(i), 0, 1, 1, 0.1f * i, 0xFFFFFF, 1);
    GraphicsFlush();
    ASSERT_EQ(dev->draws.size(), 1u);
    EXPECT_EQ(dev->draws[0].primitives, 2000u);
}

TEST_F(QuadTest, TiledPageWithoutTilingIsOneQuadWithTheOrigin) {
    ASSERT_TRUE(TexturePage_DrawTiled(&typical, 2, 3, 10, 10, 1, 1, false, false, 0, 0, 0, 0, 0xFFFFFF, 1));
    const auto v = Flushed();
    ASSERT_EQ(v.size(), 6u);
    ExpectAt(v[0], 12, 8, "top-left");  // 10 + (4 - 2), 10 + (1 - 3)
    EXPECT_FALSE(TexturePage_DrawTiled(&typical, 0, 0, 0, 0, 0.00005f, 1, true, true, 0, 0, 0, 0, 0, 1));
}

TEST_F(QuadTest, TiledPageCoversTheCullRectangle) {
    GR_D3D_SetViewArea(0, 0, 100, 50, 0);
    GR_D3D_UpdateCullRect();
    const CullRect& cull = GR_D3D_GetCullRect();
    g_CornerIdEnabled = true;
    ASSERT_TRUE(TexturePage_DrawTiled(&typical, 0, 0, 5, 7, 1, 1, true, true, 0, 0, 0, 0, 0xFFFFFF, 1));
    const auto v = Flushed();
    const int cols = static_cast<int>(((cull.right - cull.left) + 23.0f) / 24 + 2);
    const int rows = static_cast<int>(((cull.bottom - cull.top) + 23.0f) / 24 + 2);
    ASSERT_EQ(v.size(), static_cast<size_t>(cols * rows * 6));
    // Vertex order bottom-left, top-left, top-right, top-right, bottom-right, bottom-left; ids 0, 1, 2, 2, 3, 0.
    const uint32_t ids[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ((v[i].colour & 1) | ((v[i].colour >> 15) & 2), ids[i]) << i;
    // The first tile starts one step before the area, on the tile grid through x = 5.
    const float left0 = std::fmod(5.0f - cull.left, 24.0f) + cull.left - 24 + 4;
    ExpectAt(v[1], left0, std::fmod(7.0f - cull.top, 24.0f) + cull.top - 24 + 1, "first tile top-left");
    EXPECT_FLOAT_EQ(v[6 + 1].x - v[1].x, 24);  // the next tile one bounding width on
    // Every tile is the trimmed pixels' size.
    EXPECT_NEAR(v[2].x - v[1].x, 17, 1e-3);
    EXPECT_NEAR(v[0].y - v[1].y, 23, 1e-3);
}

TEST_F(QuadTest, ManyTilesAreSplitIntoRequestsTheBatchAllows) {
    GR_D3D_SetViewArea(0, 0, 400, 200, 0);
    GR_D3D_UpdateCullRect();
    TexturePageEntry tiny{0, 0, 1, 1, 0, 0, 1, 1, 1, 1, static_cast<int16_t>(page)};
    ASSERT_TRUE(TexturePage_DrawTiled(&tiny, 0, 0, 0, 0, 1, 1, true, true, 0, 0, 0, 0, 0xFFFFFF, 1));
    GraphicsFlush();
    size_t vertices = 0;
    for (const auto& d : dev->draws) vertices += d.vertices;
    const CullRect& cull = GR_D3D_GetCullRect();
    const size_t cols = static_cast<size_t>(cull.right - cull.left + 2), rows = static_cast<size_t>(cull.bottom - cull.top + 2);
    EXPECT_EQ(vertices, cols * rows * 6);
    EXPECT_GT(dev->draws.size(), 1u);
    for (const auto& d : dev->draws) EXPECT_LE(d.vertices, 65536u);
    // A scale so small that the tiles would outnumber a million draws nothing.
    dev->draws.clear();
    EXPECT_FALSE(TexturePage_DrawTiled(&tiny, 0, 0, 0, 0, 0.001f, 0.001f, true, true, 0, 0, 0, 0, 0xFFFFFF, 1));
}

TEST_F(QuadTest, TiledTextureDrawsAFanPerTileOverTheArea) {
    const std::vector<uint32_t> pixels(16 * 16, 0xFFFFFFFF);
    const int32_t id = Texture_CreateFromData(16, 16, pixels.data(), pixels.size() * 4);
    ASSERT_TRUE(Texture_DrawTiled(id, 0, 0, 5, 3, 1, 1, true, true, 0, 0, 64, 48, 0xFFFFFF, 1));
    GraphicsFlush();
    // Columns at -11, 5, 21, 37, 53 and rows at -13, 3, 19, 35: 20 fans, each its own draw.
    ASSERT_EQ(dev->draws.size(), 20u);
    EXPECT_EQ(dev->draws[0].type, static_cast<uint32_t>(PR_TRIANGLEFAN));
    const auto* v = reinterpret_cast<const VertexTexColour*>(dev->draws[0].bytes.data());
    ExpectAt(v[0], -11, -13, "first tile");
    ExpectAt(v[2], 5, 3, "first tile bottom-right");
    EXPECT_FLOAT_EQ(v[2].u, 16.0f / 16);
    // Without tiling, one tile.
    dev->draws.clear();
    ASSERT_TRUE(Texture_DrawTiled(id, 0, 0, 5, 3, 1, 1, false, false, 0, 0, 64, 48, 0xFFFFFF, 1));
    GraphicsFlush();
    EXPECT_EQ(dev->draws.size(), 1u);
    // A step below one pixel draws nothing.
    std::vector<uint32_t> fifty(50 * 50, 0xFFFFFFFF);
    const int32_t wide = Texture_CreateFromData(50, 50, fifty.data(), fifty.size() * 4);
    EXPECT_FALSE(Texture_DrawTiled(wide, 0, 0, 0, 0, 0.01f, 1, true, true, 0, 0, 640, 480, 0xFFFFFF, 1));
    // The area far from the origin is reached in one jump, not by walking.
    dev->draws.clear();
    ASSERT_TRUE(Texture_DrawTiled(id, 0, 0, 0, 0, 1, 1, true, false, 1.0e8f, 0, 32, 16, 0xFFFFFF, 1));
    GraphicsFlush();
    EXPECT_EQ(dev->draws.size(), 3u);
}

TEST_F(QuadTest, FreeQuadrilateralsTakeTheSourceRectangle) {
    ASSERT_TRUE(TexturePage_DrawPos(&typical, 0, 0, 10, 2, 12, 12, -2, 10, 0xFFFFFF, 1));
    const auto v = Flushed();
    ExpectAt(v[1], 10, 2, "top-right");
    ExpectAt(v[4], -2, 10, "bottom-left");
    EXPECT_FLOAT_EQ(v[4].u, 1942.0f / 2048);
    EXPECT_FLOAT_EQ(v[4].v, 1189.0f / 2048);
}

}  // namespace
}  // namespace gfx
