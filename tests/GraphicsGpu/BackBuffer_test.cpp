// The back buffer on a real GL context, drawn either straight into the window's
// own framebuffer (where it keeps its pixels) or into one the device keeps and
// copies at present: the same frame must come out of both, the right way up, and
// stay there after a present. A texture copied onto either (or onto a surface)
// lands where a quad of its own size would, the right way up.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Graphics_API/Graphics_Window.h"
#include "Linux/Main_CommandLine.h"
#include "GraphicsGpu/GlTestDevice.h"

namespace {

constexpr int W = 64, H = 48;
constexpr uint32_t BLACK = 0xFF000000;

class GlBackBuffer : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(GlTest_StartDevice(W, H));
        g_DrawState = DrawState();
        Draw_Init();
    }
    void TearDown() override {
        GlTest_StopDevice();
        g_DrawState = DrawState();
        Draw_Init();
    }
    std::vector<uint32_t> Frame() { return GlTest_ReadFrame(W, H); }
    // A frame with something in every corner, lines and points on pixel edges, a
    // clear of part of the view port, and a surface drawn into and drawn back.
    void DrawScene() {
        Draw_Clear(BLACK);
        Draw_SetColour(0x0000FF);  // red
        Draw_Rectangle(0, 0, 9, 4, false);
        Draw_SetColour(0x00FF00);
        Draw_Rectangle(W - 6, H - 3, W - 1, H - 1, false);
        Draw_SetColour(0xFF0000);
        Draw_Line(2, 20, 30, 26);
        Draw_Point(40, 2);
        Draw_Point(1, H - 1);
        Draw_Triangle(20, 30, 34, 30, 20, 44, false);
        g_GpuDevice->SetViewport(44, 10, 8, 6);
        GR_D3D_Clear(0xFFFFFF00, 1.0f, 0, 7);  // cyan (the colour is blue, green, red)
        g_GpuDevice->SetViewport(0, 0, W, H);
        const int32_t s = Surface_Create(8, 8, -1);
        ASSERT_GE(s, 0);
        ASSERT_TRUE(Surface_SetTarget(0, s));
        Draw_Clear(0xFF808080);
        Draw_SetColour(0xFFFFFF);
        Draw_Rectangle(0, 0, 7, 1, false);  // the surface's top two rows are white
        ASSERT_TRUE(Surface_ResetTarget());
        Surface_Draw(s, 50, 30);
        Surface_Free(s, true);
    }
    static std::string Picture(const std::vector<uint32_t>& f) {
        std::string out = "\n";
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                const uint32_t p = f[y * W + x] & 0xFFFFFF;
                out += p == 0 ? '.' : p == 0xFF0000 ? 'r' : p == 0x00FF00 ? 'g' : p == 0x0000FF ? 'b'
                       : p == 0xFFFFFF ? 'w' : p == 0x808080 ? 'o' : p == 0x00FFFF ? 'c' : '?';
            }
            out += '\n';
        }
        return out;
    }
};

TEST_F(GlBackBuffer, EitherBackBufferGivesTheSameFrameRightWayUpAndKeepsItAfterAPresent) {
    if (!g_GpuDevice->Caps().windowBackBuffer) GTEST_SKIP() << "this window does not keep its pixels";
    DrawScene();
    const std::vector<uint32_t> direct = Frame();
    // Spot checks that the frame stands the right way up (rows top first, BGRA).
    EXPECT_EQ(direct[0] & 0xFFFFFF, 0xFF0000u) << Picture(direct);             // red, top left
    EXPECT_EQ(direct[(H - 1) * W + W - 1] & 0xFFFFFF, 0x00FF00u);              // green, bottom right
    EXPECT_EQ(direct[10 * W + 44] & 0xFFFFFF, 0x00FFFFu) << Picture(direct);   // the view port clear
    EXPECT_EQ(direct[15 * W + 51] & 0xFFFFFF, 0x00FFFFu);
    EXPECT_EQ(direct[9 * W + 47] & 0xFFFFFF, 0u);
    EXPECT_EQ(direct[16 * W + 47] & 0xFFFFFF, 0u);
    EXPECT_EQ(direct[30 * W + 53] & 0xFFFFFF, 0xFFFFFFu) << Picture(direct);   // the surface's top row
    EXPECT_EQ(direct[37 * W + 53] & 0xFFFFFF, 0x808080u);
    ASSERT_TRUE(End_Frame(true));
    EXPECT_EQ(Frame(), direct) << "after the present" << Picture(Frame());

    // A window of another size no longer fits: the device takes a back buffer of
    // its own at the next present, and everything comes out the same.
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    ASSERT_NE(window, nullptr);
    SDL_SetWindowSize(window, W + 16, H + 8);
    ASSERT_TRUE(Start_Frame());
    ASSERT_TRUE(End_Frame(true));
    ASSERT_FALSE(g_GpuDevice->Caps().windowBackBuffer);
    ASSERT_TRUE(Start_Frame());
    DrawScene();
    const std::vector<uint32_t> own = Frame();
    EXPECT_EQ(own, direct) << Picture(own) << Picture(direct);
    ASSERT_TRUE(End_Frame(true));
    EXPECT_EQ(Frame(), own) << "after the present";
}

TEST_F(GlBackBuffer, TheWindowServesOnlyWhenItMatchesTheBackBuffer) {
    if (!g_GpuDevice->Caps().windowBackBuffer) GTEST_SKIP() << "this window does not keep its pixels";
    // Another back buffer size than the window's: a framebuffer of the device's own.
    ASSERT_TRUE(End_Frame(false));
    ASSERT_TRUE(g_GpuDevice->Reset(W / 2, H / 2, false, 0));
    EXPECT_FALSE(g_GpuDevice->Caps().windowBackBuffer);
    ASSERT_TRUE(g_GpuDevice->Reset(W, H, false, 0));
    EXPECT_TRUE(g_GpuDevice->Caps().windowBackBuffer);
}

// An 8x8 texture: two white rows on top, grey below, one half-transparent red
// pixel in its bottom-right corner.
GpuTexture CopySource() {
    std::vector<uint32_t> pixels(64, 0xFF808080);
    for (int x = 0; x < 16; ++x) pixels[static_cast<size_t>(x)] = 0xFFFFFFFF;
    pixels[63] = 0x80FF0000;
    GpuTexture t;
    EXPECT_TRUE(g_GpuDevice->CreateTexture(t, 8, 8, pixels.data()));
    return t;
}

// The copy at (x, y) on a target of `width` x `height` read back as `frame`.
void ExpectCopyAt(const std::vector<uint32_t>& frame, int32_t width, int32_t x, int32_t y) {
    auto at = [&](int px, int py) { return frame[static_cast<size_t>(py * width + px)]; };
    EXPECT_EQ(at(x, y), 0xFFFFFFFFu) << "top-left corner";
    EXPECT_EQ(at(x + 7, y + 1), 0xFFFFFFFFu);
    EXPECT_EQ(at(x, y + 2), 0xFF808080u) << "below the white rows";
    EXPECT_EQ(at(x + 7, y + 7), 0x80FF0000u) << "the translucent corner, alpha kept";
    EXPECT_EQ(at(x - 1, y) & 0xFFFFFF, 0u) << "left of the copy";
    EXPECT_EQ(at(x + 8, y + 7) & 0xFFFFFF, 0u) << "right of the copy";
    EXPECT_EQ(at(x, y + 8) & 0xFFFFFF, 0u) << "below the copy";
}

TEST_F(GlBackBuffer, ATextureCopiedOntoEitherBackBufferOrASurfaceStandsWhereItsQuadWould) {
    GpuTexture source = CopySource();
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "the first back buffer" : "a back buffer of the device's own");
        const int32_t w = pass == 0 ? W : W / 2, h = pass == 0 ? H : H / 2;
        Draw_Clear(BLACK);
        ASSERT_TRUE(g_GpuDevice->CopyTextureToTarget(source, 5, 3));
        ASSERT_TRUE(g_GpuDevice->CopyTextureToTarget(source, w - 8, h - 8)) << "flush with the far corner";
        const std::vector<uint32_t> frame = GlTest_ReadFrame(w, h);
        ExpectCopyAt(frame, w, 5, 3);
        EXPECT_EQ(frame[static_cast<size_t>((h - 1) * w + w - 1)], 0x80FF0000u);
        // One pixel too far, or off the top: refused, nothing drawn.
        EXPECT_FALSE(g_GpuDevice->CopyTextureToTarget(source, w - 7, 0));
        EXPECT_FALSE(g_GpuDevice->CopyTextureToTarget(source, 0, -1));
        if (pass == 0) {
            ASSERT_TRUE(End_Frame(false));
            ASSERT_TRUE(g_GpuDevice->Reset(W / 2, H / 2, false, 0));
            EXPECT_FALSE(g_GpuDevice->Caps().windowBackBuffer);
            ASSERT_TRUE(Start_Frame());
        }
    }

    // Onto a surface: the texture's rows, top first.
    const int32_t s = Surface_Create(16, 16, -1);
    ASSERT_GE(s, 0);
    ASSERT_TRUE(Surface_SetTarget(0, s));
    Draw_Clear(BLACK);
    ASSERT_TRUE(g_GpuDevice->CopyTextureToTarget(source, 4, 2));
    // A colour write mask would keep channels a quad leaves alone: refused.
    g_RenderStateCache.SetRenderState(RS_COLOURWRITE, 7);
    g_RenderStateCache.Flush();
    EXPECT_FALSE(g_GpuDevice->CopyTextureToTarget(source, 0, 0));
    g_RenderStateCache.SetRenderState(RS_COLOURWRITE, 15);
    g_RenderStateCache.Flush();
    ASSERT_TRUE(Surface_ResetTarget());
    const DeviceTexture* t = Texture_GetDeviceTexture(Surface_GetTexture(s));
    ASSERT_NE(t, nullptr);
    std::vector<uint32_t> pixels(16 * 16);
    ASSERT_TRUE(g_GpuDevice->ReadTexturePixels(t->gpu, 0, 0, 16, 16, pixels.data()));
    ExpectCopyAt(pixels, 16, 4, 2);
    Surface_Free(s, true);
    g_GpuDevice->FreeTexture(source);
}

}  // namespace
