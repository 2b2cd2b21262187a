// A surface whose frame ends copied whole onto the window is drawn on the window
// itself from a clear that covers it whole. Frames drawn so must leave the window
// and the surface with the pixels of frames drawn into the surface and copied,
// and so must every read, sample, copy or upload of the surface in the middle of
// such a frame, or between frames; a frame that does not begin with a whole clear
// is drawn into the surface as before.
#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <string>
#include <vector>

#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Graphics_API/Graphics_WindowCopy.h"
#include "GraphicsGpu/GlTestDevice.h"

namespace {

constexpr int W = 40, H = 30;

class GlWindowCopy : public testing::Test {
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
    static const GpuTexture& Gpu(int32_t surface) { return Texture_GetDeviceTexture(Surface_GetTexture(surface))->gpu; }
    static void SetState(uint32_t state, uint32_t value) {
        g_RenderStateCache.SetRenderState(state, value);
        g_RenderStateCache.Flush();
    }
    static std::vector<uint32_t> SurfacePixels(int32_t surface, int32_t w = W, int32_t h = H) {
        GraphicsFlush();
        std::vector<uint32_t> out(static_cast<size_t>(w * h));
        EXPECT_TRUE(g_GpuDevice->ReadTexturePixels(Gpu(surface), 0, 0, w, h, out.data()));
        return out;
    }
};

// What one way of drawing the frames gave: the window, the surface and what the
// frames' own reads saw.
struct Result {
    std::vector<uint32_t> window, surface, other;
    std::vector<std::vector<uint32_t>> reads;
    // The window before the surface's copy in the last frame.
    std::vector<uint32_t> windowBeforeCopy;
};

struct Case {
    const char* what;
    // In the middle of each frame, drawing into the application surface.
    std::function<void(int32_t app, int32_t other, Result&)> middle;
    // Between frames (the application surface is no target).
    std::function<void(int32_t app, Result&)> between;
    bool wholeClear = true;
};

}  // namespace

TEST_F(GlWindowCopy, FramesDrawnOnTheWindowGiveThePixelsOfFramesCopiedOntoIt) {
    const auto read = [](int32_t app, Result& r) { r.reads.push_back(SurfacePixels(app)); };
    const Case cases[] = {
        {"nothing in between", nullptr, nullptr},
        {"a read of the surface in the middle", [&](int32_t app, int32_t, Result& r) { read(app, r); }, nullptr},
        {"a read of the surface between frames", nullptr, read},
        {"the surface drawn onto another surface",
         [](int32_t app, int32_t other, Result&) {
             GraphicsFlush();
             ASSERT_TRUE(Surface_SetTarget(0, other));
             Surface_DrawStretchedExt(app, 2.5f, 1.0f, W / 2.0f, H / 2.0f, 0xFFFFFF, 0.75f);
             GraphicsFlush();
             ASSERT_TRUE(Surface_ResetTarget());
         },
         nullptr},
        {"another surface drawn into in the middle",
         [](int32_t, int32_t other, Result&) {
             GraphicsFlush();
             ASSERT_TRUE(Surface_SetTarget(0, other));
             Draw_SetColour(0x00FF00);
             Draw_Circle(10.5f, 8.25f, 6.0f, false);
             GraphicsFlush();
             ASSERT_TRUE(Surface_ResetTarget());
         },
         nullptr},
        {"a rectangle of the surface copied out",
         [](int32_t app, int32_t other, Result&) {
             GraphicsFlush();
             GpuTexture to = Gpu(other);
             ASSERT_TRUE(g_GpuDevice->CopyTextureRect(to, 1, 2, Gpu(app), 3, 4, 20, 15));
         },
         nullptr},
        {"an upload into the surface",
         [](int32_t app, int32_t, Result&) {
             GraphicsFlush();
             const std::vector<uint32_t> block(64, 0xFF3366CCu);
             GpuTexture t = Gpu(app);
             g_GpuDevice->UpdateTexture(t, 5, 6, 8, 8, block.data());
         },
         nullptr},
        {"the window drawn on under the surface",
         [](int32_t app, int32_t, Result&) {
             GraphicsFlush();
             ASSERT_TRUE(Surface_ResetTarget());
             Draw_SetColour(0xFFFF00);
             Draw_Rectangle(0, 0, W - 1, 4, false);
             GraphicsFlush();
             ASSERT_TRUE(Surface_SetTarget(0, app));
         },
         nullptr},
        {"depth written before a read and tested after it",
         [&](int32_t app, int32_t, Result& r) {
             SetState(RS_ZENABLE, 1);
             SetState(RS_ZWRITE, 1);
             SetState(RS_ZFUNC, 4);  // less or equal
             D3D_SetDepth(-50.0f);
             Draw_SetColour(0xFF00FF);
             Draw_Rectangle(4, 4, 19, 19, false);
             GraphicsFlush();
             read(app, r);
             D3D_SetDepth(50.0f);
             Draw_SetColour(0x00FFFF);
             Draw_Rectangle(10, 10, 29, 25, false);
             GraphicsFlush();
             SetState(RS_ZENABLE, 0);
             D3D_SetDepth(0.0f);
         },
         nullptr},
        {"a frame that clears half the surface", nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Result results[2];
        for (int direct = 0; direct < 2; ++direct) {
            SCOPED_TRACE(direct ? "drawn on the window" : "drawn into the surface");
            Result& r = results[direct];
            const int32_t app = Surface_Create(W, H, -1), other = Surface_Create(W, H, -1);
            ASSERT_GE(app, 0);
            ASSERT_GE(other, 0);
            ASSERT_TRUE(Surface_SetTarget(0, other));
            GR_D3D_Clear(0xFF202020, 1.0f, 0, 7);
            GraphicsFlush();
            ASSERT_TRUE(Surface_ResetTarget());
            for (int frame = 0; frame < 3; ++frame) {
                GpuDevice_SetWindowCopy(g_GpuDevice, direct ? &Gpu(app) : nullptr);
                ASSERT_TRUE(Surface_SetTarget(0, app));
                GR_D3D_SetViewPort(0, 0, c.wholeClear ? W : W / 2, H);
                GR_D3D_Clear(0xFF000000u | static_cast<uint32_t>(0x102030 * (frame + 1)), 1.0f, 0, 7);
                GR_D3D_SetViewPort(0, 0, W, H);
                Draw_SetColour(0xFFFFFF);
                Draw_SetAlpha(0.6f);
                Draw_Rectangle(2.5f + frame, 3.25f, 20.5f, 15.75f, false);
                Draw_SetAlpha(1.0f);
                Draw_SetColour(0x0000FF);
                Draw_Triangle(30.5f, 2.0f, 38.0f, 27.5f, 21.25f, 20.0f, false);
                Draw_Line(0.5f, 29.0f, 39.5f, 0.5f);
                GraphicsFlush();
                if (c.middle) {
                    ASSERT_NO_FATAL_FAILURE(c.middle(app, other, r));
                }
                Draw_SetColour(0xFF8000);
                Draw_SetAlpha(0.5f);
                Draw_Circle(20.0f + frame, 15.0f, 9.5f, false);
                Draw_SetAlpha(1.0f);
                GraphicsFlush();
                ASSERT_TRUE(Surface_ResetTarget());
                if (frame == 2) r.windowBeforeCopy = GlTest_ReadFrame(W, H);
                ASSERT_TRUE(g_GpuDevice->CopyTextureToTarget(Gpu(app), 0, 0));
                ASSERT_TRUE(End_Frame(true));
                ASSERT_TRUE(Start_Frame());
                if (c.between) {
                    ASSERT_NO_FATAL_FAILURE(c.between(app, r));
                }
            }
            GpuDevice_SetWindowCopy(g_GpuDevice, nullptr);
            r.window = GlTest_ReadFrame(W, H);
            r.surface = SurfacePixels(app);
            r.other = SurfacePixels(other);
            Surface_Free(app, true);
            Surface_Free(other, true);
        }
        EXPECT_EQ(results[1].window, results[0].window);
        EXPECT_EQ(results[1].surface, results[0].surface);
        EXPECT_EQ(results[1].other, results[0].other);
        EXPECT_EQ(results[1].reads, results[0].reads);
        EXPECT_EQ(results[0].window, results[0].surface);
        // Drawn on the window, the frame is there before the copy; drawn into the
        // surface, the window still shows the frame before.
        EXPECT_NE(results[0].windowBeforeCopy, results[0].surface);
        if (c.wholeClear && !c.middle && !c.between) {
            EXPECT_EQ(results[1].windowBeforeCopy, results[1].surface);
        }
        if (!c.wholeClear) {
            EXPECT_NE(results[1].windowBeforeCopy, results[1].surface);
        }
    }
}
