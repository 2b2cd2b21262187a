// The OpenGL device on a real context (Mesa llvmpipe under SDL's offscreen driver):
// clears and quads probed pixel by pixel.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Graphics_API/Graphics_Window.h"
#include "Files/Graphics_API/Graphics_Textures.h"
#include "Linux/Main_CommandLine.h"
#include "GraphicsGpu/GlTestDevice.h"

namespace {

constexpr int W = 64, H = 48;

class GlDevice : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(GlTest_StartDevice(W, H));
    }
    void TearDown() override {
        if (GR_D3D_InScene()) End_Frame(false);
        GR_D3D_Shutdown();
        GR_D3D_SetManualClear(false);
        g_VertexBatch = VertexBatch();
        Window_ResetState();
    }
    // The whole frame as 0xAABBGGRR pixels, rows top first.
    std::vector<uint32_t> Frame() { return GlTest_ReadFrameABGR(W, H); }
    static void Rect(float x0, float y0, float x1, float y1, uint32_t argb, const GpuTexture* texture = nullptr) {
        auto* v = static_cast<VertexTexColour*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, texture, 24, 6));
        const float xs[6] = {x0, x1, x0, x1, x1, x0}, ys[6] = {y0, y0, y1, y0, y1, y1};
        for (int i = 0; i < 6; ++i)
            v[i] = VertexTexColour{xs[i], ys[i], 0, argb, xs[i] == x0 ? 0.f : 1.f, ys[i] == y0 ? 0.f : 1.f};
    }
};

TEST_F(GlDevice, AClearToOpaqueRedReadsBackAsRedEverywhere) {
    GR_D3D_Clear(0xFF0000FF, 1.0f, 0, 7);
    uint32_t raw = 0;
    ASSERT_TRUE(g_GpuDevice->ReadPixels(5, 5, 1, 1, &raw));
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&raw);
    EXPECT_EQ(bytes[0], 0x00);  // blue, green, red, alpha in memory
    EXPECT_EQ(bytes[1], 0x00);
    EXPECT_EQ(bytes[2], 0xFF);
    EXPECT_EQ(bytes[3], 0xFF);
    for (int y : {0, H / 2, H - 1})
        for (int x : {0, W / 2, W - 1}) EXPECT_EQ(GR_D3D_GetScreenPixel(x, y), 0xFF0000FFu) << x << "," << y;
}

TEST_F(GlDevice, TheQuadClearGivesTheSamePixelsAsTheDeviceClear) {
    GR_D3D_Clear(0xFF00FF00, 1.0f, 0, 7);
    std::vector<uint32_t> plain = Frame();
    GR_D3D_Clear(0xFF000000, 1.0f, 0, 7);
    GR_D3D_SetManualClear(true);
    GR_D3D_Clear(0xFF00FF00, 1.0f, 0, 7);
    EXPECT_EQ(Frame(), plain);
    EXPECT_EQ(plain[0], 0xFF00FF00u);
}

TEST_F(GlDevice, AClearOutsideASceneOrWithoutFlagsDoesNothing) {
    GR_D3D_Clear(0xFF0000FF, 1.0f, 0, 7);
    GR_D3D_Clear(0xFFFF0000, 1.0f, 0, 0);
    End_Frame(false);
    GR_D3D_Clear(0xFFFF0000, 1.0f, 0, 7);
    Start_Frame();
    EXPECT_EQ(GR_D3D_GetScreenPixel(3, 3), 0xFF0000FFu);
}

TEST_F(GlDevice, ABatchOfQuadsLightsExactlyTheirPixels) {
    GR_D3D_Clear(0xFF000000, 1.0f, 0, 7);
    Rect(0, 0, 10, 10, 0xFFFFFFFF);   // white
    Rect(20, 5, 30, 15, 0xFF00FF00);  // green (ARGB)
    EXPECT_EQ(g_VertexBatch.drawCalls, 0);  // still queued
    std::vector<uint32_t> f = Frame();
    EXPECT_EQ(g_VertexBatch.drawCalls, 1);
    int white = 0, green = 0, other = 0;
    for (uint32_t p : f) {
        if (p == 0xFFFFFFFF) ++white;
        else if (p == 0xFF00FF00) ++green;
        else if (p != 0xFF000000) ++other;
    }
    EXPECT_EQ(white, 100);
    EXPECT_EQ(green, 100);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(f[0], 0xFFFFFFFFu);            // the top-left pixel: row 0 is the top row
    EXPECT_EQ(f[9 * W + 9], 0xFFFFFFFFu);
    EXPECT_EQ(f[10 * W + 10], 0xFF000000u);
    EXPECT_EQ(f[5 * W + 20], 0xFF00FF00u);
}

TEST_F(GlDevice, ATextureIsSampledTheRightWayUpAndRoundWithPointFiltering) {
    // Memory order blue, green, red, alpha: top row red, green; bottom row blue, white.
    const uint32_t texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    GpuTexture t;
    ASSERT_TRUE(g_GpuDevice->CreateTexture(t, 2, 2, texels));
    GR_D3D_SetInterpolation(false);
    GR_D3D_Clear(0xFF000000, 1.0f, 0, 7);
    Rect(0, 0, 16, 16, 0xFFFFFFFF, &t);
    std::vector<uint32_t> f = Frame();
    EXPECT_EQ(f[4 * W + 4], 0xFF0000FFu);    // red, as 0xAABBGGRR
    EXPECT_EQ(f[4 * W + 12], 0xFF00FF00u);   // green
    EXPECT_EQ(f[12 * W + 4], 0xFFFF0000u);   // blue
    EXPECT_EQ(f[12 * W + 12], 0xFFFFFFFFu);  // white
    GraphicsFlush();
    g_GpuDevice->FreeTexture(t);
}

// The device compiles one program per texture/combine/alpha-test state: draws in
// every state in one frame, each with the matrices and alpha reference it was
// given, and back again.
TEST_F(GlDevice, EachTextureAndAlphaTestStateDrawsItsOwnPixelsInOneFrame) {
    // Texels as 0xAARRGGBB (memory order blue, green, red, alpha).
    const uint32_t white = 0xFFFFFFFF, blue = 0xFF0000FF;
    const uint32_t halves[2] = {0x20FF0000, 0xFFFF0000};  // red at alpha 32, then opaque red
    GpuTexture tw, tb, th;
    ASSERT_TRUE(g_GpuDevice->CreateTexture(tw, 1, 1, &white));
    ASSERT_TRUE(g_GpuDevice->CreateTexture(tb, 1, 1, &blue));
    ASSERT_TRUE(g_GpuDevice->CreateTexture(th, 2, 1, halves));
    GR_D3D_SetInterpolation(false);
    GR_D3D_Clear(0xFF000000, 1.0f, 0, 7);
    Rect(0, 0, 8, 8, 0xFFFF0000);         // no texture: the vertex colour (red, ARGB)
    Rect(10, 0, 18, 8, 0xFF00FF00, &tw);  // white texture times green
    GraphicsFlush();
    GR_Texture_SetStageModulate(false);
    Rect(20, 0, 28, 8, 0xFF00FF00, &tb);  // the blue texture alone
    GraphicsFlush();
    GR_Texture_SetStageModulate(true);
    g_RenderStateCache.SetRenderState(RS_ALPHAFUNC, 7);  // greater or equal
    GR_D3D_SetAlphaTestRef(128);
    GR_D3D_SetAlphaTest(true);
    Rect(30, 0, 46, 8, 0xFFFFFFFF, &th);  // left half under the reference: nothing, not a faint blend
    GraphicsFlush();
    GR_D3D_SetAlphaTest(false);
    Rect(30, 10, 46, 18, 0xFFFFFFFF, &th);  // no test: the left half blends faintly
    GraphicsFlush();
    float world[16];
    Matrix_Identity(world);
    world[13] = 20;  // moved down 20 while another program was bound
    GR_D3D_SetMatrix(MATRIX_WORLD, world);
    Rect(0, 0, 8, 8, 0xFF0000FF);  // no texture again: blue
    std::vector<uint32_t> f = Frame();
    Matrix_Identity(world);
    GR_D3D_SetMatrix(MATRIX_WORLD, world);
    // Pixels as 0xAABBGGRR.
    EXPECT_EQ(f[4 * W + 4], 0xFF0000FFu);
    EXPECT_EQ(f[4 * W + 14], 0xFF00FF00u);
    EXPECT_EQ(f[4 * W + 24], 0xFFFF0000u);
    EXPECT_EQ(f[4 * W + 34], 0xFF000000u);
    EXPECT_EQ(f[4 * W + 42], 0xFF0000FFu);
    EXPECT_NE(f[14 * W + 34] & 0xFF, 0u);
    EXPECT_LT(f[14 * W + 34] & 0xFF, 0x40u);
    EXPECT_EQ(f[14 * W + 42], 0xFF0000FFu);
    EXPECT_EQ(f[24 * W + 4], 0xFFFF0000u);
    GraphicsFlush();
    for (GpuTexture* t : {&tw, &tb, &th}) g_GpuDevice->FreeTexture(*t);
}

TEST_F(GlDevice, AdditiveBlendingAddsTheColours) {
    GR_D3D_Clear(0xFF000080, 1.0f, 0, 7);  // red 128
    GR_D3D_SetBlendMode(1);
    Rect(0, 0, 4, 4, 0xFF000080);          // blue 128 (ARGB)
    std::vector<uint32_t> f = Frame();
    const uint32_t p = f[W + 1];
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 128, 1);
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 128, 1);
    GR_D3D_SetBlendMode(0);
}

TEST_F(GlDevice, CullingKeepsClockwiseTrianglesAndDropsCounterClockwiseOnes) {
    GR_D3D_Clear(0xFF000000, 1.0f, 0, 7);
    GR_D3D_SetCulling(true);
    auto* v = static_cast<VertexColour*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 6));
    // Clockwise on screen (room y grows downwards) at the left, counter-clockwise at the right.
    v[0] = {0, 0, 0, 0xFFFFFFFF}, v[1] = {10, 0, 0, 0xFFFFFFFF}, v[2] = {0, 10, 0, 0xFFFFFFFF};
    v[3] = {30, 0, 0, 0xFFFFFFFF}, v[4] = {30, 10, 0, 0xFFFFFFFF}, v[5] = {40, 0, 0, 0xFFFFFFFF};
    std::vector<uint32_t> f = Frame();
    EXPECT_EQ(f[2 * W + 2], 0xFFFFFFFFu);
    EXPECT_EQ(f[2 * W + 32], 0xFF000000u);
    GR_D3D_SetCulling(false);
    GraphicsFlush();
}

TEST_F(GlDevice, AResetToAnotherSizeKeepsDrawing) {
    g_WindowState.pendingWidth = 32;
    g_WindowState.pendingHeight = 24;
    End_Frame(false);
    ASSERT_TRUE(GR_D3D_ResetDevice());
    Start_Frame();
    GR_D3D_Clear(0xFFFF0000, 1.0f, 0, 7);
    EXPECT_EQ(GR_D3D_GetScreenPixel(31, 23), 0xFFFF0000u);
    EXPECT_EQ(GR_D3D_GetScreenPixel(32, 23), 0u);  // outside the new back buffer
}

}  // namespace
