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
#include "Linux/Main_CommandLine.h"

namespace {

constexpr int W = 64, H = 48;
constexpr uint32_t RED = 0xFF0000FF, GREEN = 0xFF00FF00, BLUE = 0xFFFF0000, WHITE = 0xFFFFFFFF;  // 0xAABBGGRR

class GlTexturePage : public testing::Test {
protected:
    void SetUp() override {
        Window_ResetState();
        g_WindowState.clientWidth = g_WindowState.windowWidth = g_WindowState.requestedWidth = W;
        g_WindowState.clientHeight = g_WindowState.windowHeight = g_WindowState.requestedHeight = H;
        g_DisplayInfo = DisplayInfo();
        g_WindowState.shown = true;
        GR_D3D_SetDeviceFactory(nullptr);
        ASSERT_TRUE(GR_D3D_Init(nullptr, W, H, 0)) << SDL_GetError();
        ASSERT_TRUE(Start_Frame());
        // The page: red, green / blue, white, as a PNG (0xAARRGGBB words).
        const auto png = formwriter::EncodePNG(2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
        const int32_t id = Texture_CreateFromPNG(png.data(), png.size(), 0);
        ASSERT_NE(Texture_GetDeviceTexture(id), nullptr);
        entry = TexturePageEntry{0, 0, 2, 2, 0, 0, 2, 2, 2, 2, static_cast<int16_t>(id)};
        GR_D3D_SetInterpolation(false);
        GR_D3D_Clear(0xFF000000, 1.0f, 0, 7);
    }
    void TearDown() override {
        if (GR_D3D_InScene()) End_Frame(false);
        GR_D3D_Shutdown();
        g_VertexBatch = VertexBatch();
        Window_ResetState();
    }
    std::vector<uint32_t> Frame() {
        GraphicsFlush();
        std::vector<uint32_t> pixels(W * H);
        EXPECT_TRUE(g_GpuDevice->ReadPixels(0, 0, W, H, pixels.data()));
        for (uint32_t& p : pixels) p = (p & 0xFF00FF00u) | ((p & 0xFF) << 16) | ((p >> 16) & 0xFF);
        return pixels;
    }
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

}  // namespace
