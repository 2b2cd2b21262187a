// A page entry of a decoded PNG page drawn on the OpenGL device: each texel in
// its quadrant (no vertical flip, UV origin at the top-left, channels in order),
// and a positive angle turning the image counter-clockwise on screen.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <vector>

#include "FormWriter.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Graphics_API/Graphics_Window.h"
#include "Files/Graphics_API/Graphics_Textures.h"
#include "Linux/Main_CommandLine.h"
#include "GraphicsGpu/GlTestDevice.h"

namespace {

constexpr int W = 64, H = 48;
constexpr uint32_t RED = 0xFF0000FF, GREEN = 0xFF00FF00, BLUE = 0xFFFF0000, WHITE = 0xFFFFFFFF;  // 0xAABBGGRR

class GlTexturePage : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(GlTest_StartDevice(W, H));
        // The page: red, green / blue, white, as a PNG (0xAARRGGBB words).
        const auto png = formwriter::EncodePNG(2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
        const int32_t id = Texture_CreateFromPNG(png.data(), png.size(), 0);
        ASSERT_NE(Texture_GetDeviceTexture(id), nullptr);
        entry = TexturePageEntry{0, 0, 2, 2, 0, 0, 2, 2, 2, 2, static_cast<int16_t>(id)};
        page = id;
        GR_D3D_SetInterpolation(false);
        GR_D3D_Clear(0xFF000000, 1.0f, 0, 7);
    }
    void TearDown() override {
        GlTest_StopDevice();
    }
    std::vector<uint32_t> Frame() { return GlTest_ReadFrameABGR(W, H); }
    // The four quadrants of the 16x16 square at (16, 16), probed at their centres.
    void ExpectQuadrants(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br) {
        const auto f = Frame();
        EXPECT_EQ(f[20 * W + 20], tl) << "top-left";
        EXPECT_EQ(f[20 * W + 28], tr) << "top-right";
        EXPECT_EQ(f[28 * W + 20], bl) << "bottom-left";
        EXPECT_EQ(f[28 * W + 28], br) << "bottom-right";
        EXPECT_EQ(f[10 * W + 10], 0xFF000000u) << "outside";
        // Exactly the square is covered.
        int lit = 0;
        for (uint32_t p : f) lit += p != 0xFF000000u;
        EXPECT_EQ(lit, 256);
    }
    TexturePageEntry entry{};
    int32_t page = -1;
};

TEST_F(GlTexturePage, EachTexelLandsInItsQuadrantAtScaleEight) {
    ASSERT_TRUE(TexturePage_DrawExt(&entry, 0, 0, 16, 16, 8, 8, 0, 0xFFFFFF, 1));
    ExpectQuadrants(RED, GREEN, BLUE, WHITE);
}

TEST_F(GlTexturePage, NinetyDegreesTurnTheQuadrantsCounterClockwise) {
    // About the frame's centre, so the square stays where it was.
    ASSERT_TRUE(TexturePage_DrawExt(&entry, 1, 1, 24, 24, 8, 8, static_cast<float>(M_PI / 2), 0xFFFFFF, 1));
    // Red moves from the top-left to the bottom-left, green from the top-right to the top-left.
    ExpectQuadrants(GREEN, WHITE, RED, BLUE);
}

// Batches of sprites in one frame, each probed quadrant by quadrant: the device
// may send a batch made only of quads as four vertices each with an index list,
// so a quad's corners taken wrongly, a quad placed at another's vertices, or a
// plain triangle list mistaken for quads shows as pixels out of place.
class GlSpriteBatches : public GlTexturePage {
protected:
    // The page texel (0..1, 0..1) on every sprite corner; 16x16 squares at scale 8.
    void Sprite(float left, float top) { ASSERT_TRUE(TexturePage_DrawExt(&entry, 0, 0, left, top, 8, 8, 0, 0xFFFFFF, 1)); }
    // Turned 90 degrees about its centre.
    void Turned(float left, float top) {
        ASSERT_TRUE(TexturePage_DrawExt(&entry, 1, 1, left + 8, top + 8, 8, 8, static_cast<float>(M_PI / 2), 0xFFFFFF, 1));
    }
    static void ExpectSquare(const std::vector<uint32_t>& f, int left, int top, uint32_t tl, uint32_t tr, uint32_t bl,
                             uint32_t br) {
        EXPECT_EQ(f[(top + 4) * W + left + 4], tl) << left << "," << top << " top-left";
        EXPECT_EQ(f[(top + 4) * W + left + 12], tr) << left << "," << top << " top-right";
        EXPECT_EQ(f[(top + 12) * W + left + 4], bl) << left << "," << top << " bottom-left";
        EXPECT_EQ(f[(top + 12) * W + left + 12], br) << left << "," << top << " bottom-right";
        // The corner pixels too: each square is whole, not one of its triangles.
        EXPECT_EQ(f[top * W + left], tl) << left << "," << top;
        EXPECT_EQ(f[(top + 15) * W + left + 15], br) << left << "," << top;
        EXPECT_EQ(f[top * W + left + 15], tr) << left << "," << top;
        EXPECT_EQ(f[(top + 15) * W + left], bl) << left << "," << top;
    }
    static int Lit(const std::vector<uint32_t>& f) {
        int lit = 0;
        for (uint32_t p : f) lit += p != 0xFF000000u;
        return lit;
    }
    const GpuTexture* Gpu() const { return &Texture_GetDeviceTexture(page)->gpu; }
};

TEST_F(GlSpriteBatches, ABatchOfSpritesOneTurnedLandsEachTexelInItsPlace) {
    const int32_t calls = g_VertexBatch.drawCalls;
    Sprite(0, 0);
    Turned(40, 0);
    Sprite(16, 24);
    Sprite(40, 28);
    const auto f = Frame();
    EXPECT_EQ(g_VertexBatch.drawCalls - calls, 1);  // one batch
    ExpectSquare(f, 0, 0, RED, GREEN, BLUE, WHITE);
    ExpectSquare(f, 40, 0, GREEN, WHITE, RED, BLUE);
    ExpectSquare(f, 16, 24, RED, GREEN, BLUE, WHITE);
    ExpectSquare(f, 40, 28, RED, GREEN, BLUE, WHITE);
    EXPECT_EQ(Lit(f), 4 * 256);
}

TEST_F(GlSpriteBatches, PlainTrianglesInASpriteBatchAreDrawnAsTriangles) {
    const int32_t calls = g_VertexBatch.drawCalls;
    Sprite(0, 0);
    // Two triangles in one group of six of the sprites' texture, the first's last
    // vertex repeated as the second's first, as a quad would, but not its first
    // vertex at the end: white texel, white colour.
    auto* v = static_cast<VertexTexColour*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, Gpu(), 24, 6));
    const float xy[6][2] = {{0, 24}, {16, 24}, {0, 40}, {0, 40}, {30, 30}, {30, 46}};
    for (int i = 0; i < 6; ++i) v[i] = VertexTexColour{xy[i][0], xy[i][1], 0, 0xFFFFFFFF, 0.75f, 0.75f};
    Turned(40, 0);
    const auto f = Frame();
    EXPECT_EQ(g_VertexBatch.drawCalls - calls, 1);  // the same batch as the sprites
    ExpectSquare(f, 0, 0, RED, GREEN, BLUE, WHITE);
    ExpectSquare(f, 40, 0, GREEN, WHITE, RED, BLUE);
    EXPECT_EQ(f[28 * W + 4], WHITE);           // inside the first triangle
    EXPECT_EQ(f[40 * W + 26], WHITE);          // inside the second
    EXPECT_EQ(f[34 * W + 8], 0xFF000000u);     // the triangle (0,40) (30,30) (0,24) a quad would make
    EXPECT_EQ(f[44 * W + 20], 0xFF000000u);    // below the second
}

TEST_F(GlSpriteBatches, AQuadBatchPastSixtyFiveThousandVerticesKeepsItsLastQuadsInPlace) {
    // One allocation of 17,000 quads in the emitters' order (corners 0 1 2, 2 3 0):
    // all but the last two far outside the window.
    constexpr int quads = 17000;
    auto* v = static_cast<VertexTexColour*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, Gpu(), 24, quads * 6));
    for (int q = 0; q < quads; ++q, v += 6) {
        const float left = q == quads - 2 ? 0.f : q == quads - 1 ? 32.f : -1000.f - static_cast<float>(q % 7);
        const float top = q >= quads - 2 ? 8.f : 0.f;
        const VertexTexColour c[4] = {{left, top, 0, 0xFFFFFFFF, 0, 0},
                                      {left + 16, top, 0, 0xFFFFFFFF, 1, 0},
                                      {left + 16, top + 16, 0, 0xFFFFFFFF, 1, 1},
                                      {left, top + 16, 0, 0xFFFFFFFF, 0, 1}};
        v[0] = c[0], v[1] = c[1], v[2] = c[2], v[3] = c[2], v[4] = c[3], v[5] = c[0];
    }
    Sprite(16, 28);
    const auto f = Frame();
    ExpectSquare(f, 0, 8, RED, GREEN, BLUE, WHITE);
    ExpectSquare(f, 32, 8, RED, GREEN, BLUE, WHITE);
    ExpectSquare(f, 16, 28, RED, GREEN, BLUE, WHITE);
    EXPECT_EQ(Lit(f), 3 * 256);
}

}  // namespace
