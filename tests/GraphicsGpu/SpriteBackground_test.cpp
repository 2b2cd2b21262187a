// A sprite part and a tiled background drawn on the OpenGL device, probed by
// pixel: the part shows only its crop of the frame at its place and scale, and
// the tiled background covers the whole view with copies on its grid; a
// surface rectangle copied into a bitmap becomes a sprite's and a background's
// own pixels.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "FormWriter.h"
#include "Files/Background/Background_Main.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Platform/TBitmap.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Graphics_API/Graphics_Window.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Linux/Main_CommandLine.h"
#include "GraphicsGpu/GlTestDevice.h"

namespace {

constexpr int W = 64, H = 48;
constexpr uint32_t RED = 0xFF0000FF, GREEN = 0xFF00FF00, BLUE = 0xFFFF0000, WHITE = 0xFFFFFFFF;  // 0xAABBGGRR
constexpr uint32_t BLACK = 0xFF000000;

class GlSpriteBackground : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(GlTest_StartDevice(W, H));
        GR_D3D_SetViewArea(0, 0, W, H, 0);
        GR_D3D_InvalidateCullRect();
        GR_D3D_SetInterpolation(false);
        GR_D3D_Clear(BLACK, 1.0f, 0, 7);
    }
    void TearDown() override {
        GlTest_StopDevice();
    }
    // A page of 2 x 2 cells of `cell` pixels each: red, green / blue, white (0xAARRGGBB words).
    static int32_t Page(int cell) {
        const uint32_t colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
        std::vector<uint32_t> pixels;
        for (int y = 0; y < 2 * cell; ++y)
            for (int x = 0; x < 2 * cell; ++x) pixels.push_back(colours[(y / cell) * 2 + x / cell]);
        const auto png = formwriter::EncodePNG(2 * cell, 2 * cell, pixels);
        return Texture_CreateFromPNG(png.data(), png.size(), 0);
    }
    std::vector<uint32_t> Frame() { return GlTest_ReadFrameABGR(W, H); }
};

TEST_F(GlSpriteBackground, SpritePartShowsOnlyItsCropScaled) {
    const int32_t page = Page(2);
    ASSERT_NE(Texture_GetDeviceTexture(page), nullptr);
    TexturePageEntry entry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(page)};
    TexturePageEntry* frames[1] = {&entry};
    CSprite sprite;
    sprite.m_frameCount = 1;
    sprite.m_width = sprite.m_height = 4;
    sprite.m_ppTPE = frames;
    // The top-right cell (green), four times its size, at (10, 12).
    sprite.DrawPart(0, 2, 0, 2, 2, 10, 12, 4, 4, 0xFFFFFF, 1);
    sprite.m_ppTPE = nullptr;
    sprite.m_frameCount = 0;
    const auto f = Frame();
    int lit = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool inside = x >= 10 && x < 18 && y >= 12 && y < 20;
            EXPECT_EQ(f[y * W + x], inside ? GREEN : BLACK) << x << "," << y;
            lit += f[y * W + x] != BLACK;
        }
    EXPECT_EQ(lit, 64);
    Texture_Free(page);
}

TEST_F(GlSpriteBackground, TiledBackgroundCoversTheViewOnItsGrid) {
    const int32_t page = Page(1);
    ASSERT_NE(Texture_GetDeviceTexture(page), nullptr);
    TexturePageEntry entry{0, 0, 2, 2, 0, 0, 2, 2, 2, 2, static_cast<int16_t>(page)};
    CBackground b;
    b.m_pTPE = &entry;
    b.m_width = b.m_height = 2;
    // Scale 4: 8 x 8 copies whose corners lie on x = 1 + 8k, y = 3 + 8k.
    b.DrawTiled(1, 3, 4, 4, true, true, 0, 0, W, H, 0xFFFFFF, 1);
    b.m_pTPE = nullptr;
    const auto f = Frame();
    const uint32_t cells[4] = {RED, GREEN, BLUE, WHITE};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int cx = ((x - 1 + 64) % 8) / 4, cy = ((y - 3 + 64) % 8) / 4;
            ASSERT_EQ(f[y * W + x], cells[cy * 2 + cx]) << x << "," << y;
        }
    Texture_Free(page);
}

// The frame on screen read into a bitmap: rows top first, a negative corner moved
// to 0, the size cut to the view area, nothing outside it.
TEST_F(GlSpriteBackground, ScreenRectanglesBecomeBitmapsTheRightWayUp) {
    GR_D3D_Clear(0xFF00FF00, 1.0f, 0, 7);  // green (ARGB)
    auto* v = static_cast<VertexColour*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 6));
    const float xs[6] = {0, 3, 0, 3, 3, 0}, ys[6] = {0, 0, 2, 0, 2, 2};
    for (int i = 0; i < 6; ++i) v[i] = VertexColour{xs[i], ys[i], 0, 0xFFFF0000};  // red 3 x 2 at the top left
    GraphicsFlush();
    TBitmap* bitmap = GR_D3D_ScreenToBitmap(-10, -10, 20, 20);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetWidth(), 20);
    EXPECT_EQ(bitmap->GetHeight(), 20);
    CSprite sprite;
    sprite.CreateFromBitmap(bitmap, false, false, false, false, 0, 0, true);
    ASSERT_EQ(sprite.m_bitmapCount, 1);
    const uint32_t* p = sprite.m_ppBitmaps[0]->Pixels();
    EXPECT_EQ(p[0], 0xFFFF0000u);           // 0xAARRGGBB
    EXPECT_EQ(p[20 + 2], 0xFFFF0000u);
    EXPECT_EQ(p[3], 0xFF00FF00u);
    EXPECT_EQ(p[2 * 20], 0xFF00FF00u);
    delete bitmap;
    TBitmap* edge = GR_D3D_ScreenToBitmap(W - 2, H - 3, 5, 5);
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(edge->GetWidth(), 2);
    EXPECT_EQ(edge->GetHeight(), 3);
    delete edge;
    EXPECT_EQ(GR_D3D_ScreenToBitmap(W, 0, 5, 5), nullptr);
    EXPECT_EQ(GR_D3D_ScreenToBitmap(0, 0, 0, 5), nullptr);
}

TEST_F(GlSpriteBackground, SurfaceRectanglesBecomeOwnPixels) {
    const int32_t surface = Surface_Create(16, 16, -1);
    ASSERT_GE(surface, 0);
    ASSERT_TRUE(Surface_SetTarget(0, surface));
    GR_D3D_Clear(0xFF00FF00, 1.0f, 0, 7);  // green (ARGB)
    ASSERT_TRUE(Surface_ResetTarget());

    TBitmap* bitmap = Surface_CopyToBitmap(surface, 2, 3, 5, 4);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetWidth(), 5);
    EXPECT_EQ(bitmap->GetHeight(), 4);
    CSprite sprite;
    sprite.CreateFromBitmap(bitmap, false, false, false, false, 0, 0, true);
    ASSERT_EQ(sprite.m_bitmapCount, 1);
    EXPECT_EQ(sprite.m_width, 5);
    EXPECT_EQ(sprite.m_ppBitmaps[0]->Pixels()[0], 0xFF00FF00u);
    CBackground background;
    background.CreateFromBitmap(bitmap, false, false, false, true);
    ASSERT_NE(background.GetBitmap(), nullptr);
    EXPECT_EQ(background.GetBitmap()->Pixels()[19], 0xFF00FF00u);
    delete bitmap;
    // The sprite made from it draws its own texture.
    sprite.DrawStretched(0, 30, 20, 5, 4, 0xFFFFFF, 1);
    const auto f = Frame();
    EXPECT_EQ(f[21 * W + 32], GREEN);
    // A rectangle reaching past the edge is cut to the surface: the bitmap keeps
    // the asked size and the part outside stays clear; one wholly outside gives nothing.
    TBitmap* cut = Surface_CopyToBitmap(surface, 12, 0, 5, 4);
    ASSERT_NE(cut, nullptr);
    int32_t pitch = 0;
    uint8_t* rows = nullptr;
    ASSERT_TRUE(cut->Lock(0, &rows, &pitch) && rows);
    const auto* row0 = reinterpret_cast<const uint32_t*>(rows);
    EXPECT_EQ(row0[3], 0xFF00FF00u);
    EXPECT_EQ(row0[4], 0u);
    cut->Unlock(nullptr);
    delete cut;
    EXPECT_EQ(Surface_CopyToBitmap(surface, 16, 0, 5, 4), nullptr);
    EXPECT_EQ(Surface_CopyToBitmap(surface + 100, 0, 0, 5, 4), nullptr);
    Surface_Free(surface, true);
}

}  // namespace
