// Surfaces on the OpenGL device: drawing into a surface and drawing the surface
// back keeps its orientation; the device stack returns drawing to the frame.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Graphics_API/Graphics_Window.h"
#include "GraphicsGpu/GlTestDevice.h"

namespace {

constexpr int W = 64, H = 48;

class GlSurface : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(GlTest_StartDevice(W, H));
    }
    void TearDown() override {
        GlTest_StopDevice();
    }
    static uint32_t Swap(uint32_t p) { return (p & 0xFF00FF00u) | ((p & 0xFF) << 16) | ((p >> 16) & 0xFF); }
    static void Rect(float x0, float y0, float x1, float y1, uint32_t argb, const GpuTexture* texture = nullptr) {
        auto* v = static_cast<VertexTexColour*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, texture, 24, 6));
        const float xs[6] = {x0, x1, x0, x1, x1, x0}, ys[6] = {y0, y0, y1, y0, y1, y1};
        for (int i = 0; i < 6; ++i)
            v[i] = VertexTexColour{xs[i], ys[i], 0, argb, xs[i] == x0 ? 0.f : 1.f, ys[i] == y0 ? 0.f : 1.f};
    }
    static const GpuTexture* GpuOf(int32_t surface) {
        DeviceTexture* t = Texture_GetDeviceTexture(Surface_GetTexture(surface));
        return t ? &t->gpu : nullptr;
    }
};

TEST_F(GlSurface, DrawingIntoASurfaceAndBackKeepsOrientation) {
    const int32_t s = Surface_Create(16, 16, -1);
    ASSERT_GE(s, 0);
    GR_D3D_Clear(0xFF000000, 1.0f, 0, 7);  // the frame: black
    ASSERT_TRUE(Surface_SetTarget(0, s));
    GR_D3D_Clear(0xFFFF0000, 1.0f, 0, 7);  // the surface: blue ...
    Rect(0, 0, 16, 8, 0xFFFF0000);        // ... with its top half red (ARGB)
    ASSERT_TRUE(Surface_ResetTarget());

    // The surface's own pixels: row 0 is its top row.
    GraphicsFlush();
    std::vector<uint32_t> pixels(16 * 16);
    ASSERT_TRUE(g_GpuDevice->ReadTexturePixels(*GpuOf(s), 0, 0, 16, 16, pixels.data()));
    EXPECT_EQ(Swap(pixels[2 * 16 + 3]), 0xFF0000FFu);
    EXPECT_EQ(Swap(pixels[12 * 16 + 3]), 0xFFFF0000u);

    // Drawn back onto the frame at (20, 10), red stays on top.
    Rect(20, 10, 36, 26, 0xFFFFFFFF, GpuOf(s));
    GraphicsFlush();
    EXPECT_EQ(GR_D3D_GetScreenPixel(24, 12), 0xFF0000FFu);
    EXPECT_EQ(GR_D3D_GetScreenPixel(24, 23), 0xFFFF0000u);
    EXPECT_EQ(GR_D3D_GetScreenPixel(5, 5), 0xFF000000u);  // the frame was not drawn on while the surface was target
}

TEST_F(GlSurface, NestedTargetsReturnToTheOuterSurfaceAndThenTheFrame) {
    const int32_t outer = Surface_Create(8, 8, -1), inner = Surface_Create(4, 4, -1);
    GR_D3D_Clear(0xFF000000, 1.0f, 0, 7);
    ASSERT_TRUE(Surface_SetTarget(0, outer));
    GR_D3D_Clear(0xFF00FF00, 1.0f, 0, 7);
    ASSERT_TRUE(Surface_SetTarget(0, inner));
    GR_D3D_Clear(0xFFFF0000, 1.0f, 0, 7);
    ASSERT_TRUE(Surface_ResetTarget());
    Rect(0, 0, 2, 2, 0xFFFFFFFF);  // lands on the outer surface again
    ASSERT_TRUE(Surface_ResetTarget());
    GraphicsFlush();
    std::vector<uint32_t> px(64);
    ASSERT_TRUE(g_GpuDevice->ReadTexturePixels(*GpuOf(outer), 0, 0, 8, 8, px.data()));
    EXPECT_EQ(Swap(px[0]), 0xFFFFFFFFu);
    EXPECT_EQ(Swap(px[5 * 8 + 5]), 0xFF00FF00u);
    ASSERT_TRUE(g_GpuDevice->ReadTexturePixels(*GpuOf(inner), 0, 0, 4, 4, px.data()));
    EXPECT_EQ(Swap(px[0]), 0xFFFF0000u);
    EXPECT_EQ(GR_D3D_GetScreenPixel(0, 0), 0xFF000000u);
}

}  // namespace
