// The GL device leaves alone what would not change: a clear of a buffer that holds
// the clear's value throughout, the copy of a texture onto a back buffer that still
// holds it. Whatever changed a buffer in between (a draw, a copy, another clear, a
// new upload, drawing into the texture) makes the work happen again, on the back
// buffer and on a surface, for the colour, the depth and the stencil.
#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <vector>

#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "GraphicsGpu/GlTestDevice.h"

namespace {

constexpr int W = 32, H = 24;
// Colours as the clear takes them (0xAABBGGRR) and as the device's pixels read
// back (0xAARRGGBB).
constexpr uint32_t RED = 0xFF0000FF, RED_PIXEL = 0xFFFF0000;
constexpr uint32_t BLUE = 0xFFFF0000;
constexpr uint32_t WHITE_PIXEL = 0xFFFFFFFF, GREEN_PIXEL = 0xFF00FF00;

class GlKnownPixels : public testing::Test {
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
    static void SetState(uint32_t state, uint32_t value) {
        g_RenderStateCache.SetRenderState(state, value);
        g_RenderStateCache.Flush();
    }
    // The pixels of the current target: the surface `s` when one is given.
    static std::vector<uint32_t> Pixels(int32_t s) {
        if (s < 0) return GlTest_ReadFrame(W, H);
        GraphicsFlush();
        std::vector<uint32_t> out(static_cast<size_t>(W * H));
        const DeviceTexture* t = Texture_GetDeviceTexture(Surface_GetTexture(s));
        EXPECT_NE(t, nullptr);
        if (t) {
            EXPECT_TRUE(g_GpuDevice->ReadTexturePixels(t->gpu, 0, 0, W, H, out.data()));
        }
        return out;
    }
    static int Count(const std::vector<uint32_t>& pixels, uint32_t value) {
        int n = 0;
        for (uint32_t p : pixels) n += p == value;
        return n;
    }
    // A white rectangle over the left half.
    static void DrawLeftHalf() {
        Draw_SetColour(0xFFFFFF);
        Draw_Rectangle(0, 0, W / 2 - 1, H - 1, false);
        GraphicsFlush();
    }
};

struct Change {
    const char* what;
    std::function<void()> apply;
};

// A whole clear, a change, the same clear again: every pixel takes the clear's colour.
TEST_F(GlKnownPixels, AClearAfterAnyChangeOfItsTargetStillClears) {
    GpuTexture source;
    const std::vector<uint32_t> white(static_cast<size_t>(W * H), WHITE_PIXEL);
    ASSERT_TRUE(g_GpuDevice->CreateTexture(source, W, H, white.data()));
    const Change changes[] = {
        {"a draw", [] { DrawLeftHalf(); }},
        {"a clear of part of the view port",
         [] {
             g_GpuDevice->SetViewport(2, 2, 5, 5);
             GR_D3D_Clear(BLUE, 1.0f, 0, 1);
             g_GpuDevice->SetViewport(0, 0, W, H);
         }},
        {"a clear in another colour", [] { GR_D3D_Clear(BLUE, 1.0f, 0, 1); }},
        {"a texture copied on", [&] { ASSERT_TRUE(g_GpuDevice->CopyTextureToTarget(source, 0, 0)); }},
    };
    const int32_t surface = Surface_Create(W, H, -1);
    ASSERT_GE(surface, 0);
    for (int32_t target : {-1, surface}) {
        for (const Change& change : changes) {
            SCOPED_TRACE(change.what);
            SCOPED_TRACE(target < 0 ? "the back buffer" : "a surface");
            if (target >= 0) {
                ASSERT_TRUE(Surface_SetTarget(0, target));
            }
            GR_D3D_Clear(RED, 1.0f, 0, 7);
            change.apply();
            EXPECT_NE(Count(Pixels(target), RED_PIXEL), W * H) << "the change shows";
            GR_D3D_Clear(RED, 1.0f, 0, 7);
            EXPECT_EQ(Count(Pixels(target), RED_PIXEL), W * H);
            if (target >= 0) {
                ASSERT_TRUE(Surface_ResetTarget());
            }
        }
    }
    // Pixels uploaded into the surface's texture change it too.
    const DeviceTexture* t = Texture_GetDeviceTexture(Surface_GetTexture(surface));
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(Surface_SetTarget(0, surface));
    GR_D3D_Clear(RED, 1.0f, 0, 7);
    GpuTexture gpu = t->gpu;
    g_GpuDevice->UpdateTexture(gpu, 0, 0, W, H, white.data());
    GR_D3D_Clear(RED, 1.0f, 0, 7);
    EXPECT_EQ(Count(Pixels(surface), RED_PIXEL), W * H) << "after an upload";
    ASSERT_TRUE(Surface_ResetTarget());
    Surface_Free(surface, true);
    g_GpuDevice->FreeTexture(source);
}

// The depth and the stencil a draw wrote are cleared again by the same clear:
// a green draw that passes only where they hold the cleared value covers everything.
TEST_F(GlKnownPixels, ADepthOrStencilClearAfterADrawThatWroteThemStillClears) {
    struct Case {
        const char* what;
        uint32_t flags;
        float z;
        std::function<void()> write, test, reset;
    };
    const Case cases[] = {
        {"depth", 2, 0.0f,
         [] {
             SetState(RS_ZENABLE, 1);
             SetState(RS_ZWRITE, 1);
             SetState(RS_ZFUNC, 8);  // always
         },
         [] {
             SetState(RS_ZWRITE, 0);
             SetState(RS_ZFUNC, 5);  // greater: the cleared 0 only
         },
         [] {
             SetState(RS_ZENABLE, 0);
             SetState(RS_ZWRITE, 1);
             SetState(RS_ZFUNC, 4);
         }},
        {"stencil", 4, 1.0f,
         [] {
             SetState(RS_STENCILENABLE, 1);
             SetState(RS_STENCILFUNC, 8);  // always
             SetState(RS_STENCILREF, 1);
             SetState(RS_STENCILPASS, D3DSTENCILOP_REPLACE);
         },
         [] {
             SetState(RS_STENCILFUNC, 3);  // equal to the cleared 0
             SetState(RS_STENCILREF, 0);
             SetState(RS_STENCILPASS, D3DSTENCILOP_KEEP);
         },
         [] { SetState(RS_STENCILENABLE, 0); }},
    };
    const int32_t surface = Surface_Create(W, H, -1);
    ASSERT_GE(surface, 0);
    for (int32_t target : {-1, surface}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(target < 0 ? "the back buffer" : "a surface");
            if (target >= 0) {
                ASSERT_TRUE(Surface_SetTarget(0, target));
            }
            GR_D3D_Clear(RED, c.z, 0, 1 | c.flags);
            c.write();
            DrawLeftHalf();
            GR_D3D_Clear(RED, c.z, 0, 1 | c.flags);
            c.test();
            Draw_SetColour(0x00FF00);
            Draw_Rectangle(0, 0, W - 1, H - 1, false);
            GraphicsFlush();
            c.reset();
            EXPECT_EQ(Count(Pixels(target), GREEN_PIXEL), W * H);
            if (target >= 0) {
                ASSERT_TRUE(Surface_ResetTarget());
            }
        }
    }
    Surface_Free(surface, true);
}

// A texture copied onto the back buffer, a change, the same copy again: the back
// buffer shows the texture as it is now, whole.
TEST_F(GlKnownPixels, ACopyOntoTheBackBufferAfterAnyChangeOfEitherStillCopies) {
    const std::vector<uint32_t> white(static_cast<size_t>(W * H), WHITE_PIXEL);
    const std::vector<uint32_t> red(static_cast<size_t>(W * H), RED_PIXEL);
    GpuTexture source;
    ASSERT_TRUE(g_GpuDevice->CreateTexture(source, W, H, white.data()));
    const int32_t surface = Surface_Create(W, H, -1);
    ASSERT_GE(surface, 0);
    const DeviceTexture* st = Texture_GetDeviceTexture(Surface_GetTexture(surface));
    ASSERT_NE(st, nullptr);
    struct Case {
        const char* what;
        std::function<void(GpuTexture&)> change;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {"a draw onto the back buffer", [](GpuTexture&) { DrawLeftHalf(); }, white},
        {"a clear of the back buffer", [](GpuTexture&) { GR_D3D_Clear(BLUE, 1.0f, 0, 7); }, white},
        {"another texture copied onto it",
         [&](GpuTexture&) { ASSERT_TRUE(g_GpuDevice->CopyTextureToTarget(st->gpu, 0, 0)); }, white},
        {"pixels uploaded into the texture",
         [&](GpuTexture& t) { g_GpuDevice->UpdateTexture(t, 0, 0, W, H, red.data()); }, red},
        {"the texture made anew",
         [&](GpuTexture& t) {
             g_GpuDevice->FreeTexture(t);
             ASSERT_TRUE(g_GpuDevice->CreateTexture(t, W, H, red.data()));
         },
         red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GR_D3D_Clear(BLUE, 1.0f, 0, 7);
        g_GpuDevice->UpdateTexture(source, 0, 0, W, H, white.data());
        ASSERT_TRUE(g_GpuDevice->CopyTextureToTarget(source, 0, 0));
        c.change(source);
        ASSERT_TRUE(g_GpuDevice->CopyTextureToTarget(source, 0, 0));
        EXPECT_EQ(GlTest_ReadFrame(W, H), c.expected);
    }

    // The texture is a surface drawn into between the copies.
    ASSERT_TRUE(Surface_SetTarget(0, surface));
    GR_D3D_Clear(RED, 1.0f, 0, 7);
    ASSERT_TRUE(Surface_ResetTarget());
    ASSERT_TRUE(g_GpuDevice->CopyTextureToTarget(st->gpu, 0, 0));
    ASSERT_TRUE(Surface_SetTarget(0, surface));
    DrawLeftHalf();
    ASSERT_TRUE(Surface_ResetTarget());
    ASSERT_TRUE(g_GpuDevice->CopyTextureToTarget(st->gpu, 0, 0));
    EXPECT_EQ(Count(GlTest_ReadFrame(W, H), WHITE_PIXEL), W * H / 2) << "the surface's left half drawn white";

    // The same texture copied to another place lands there.
    GR_D3D_Clear(BLUE, 1.0f, 0, 7);
    GpuTexture small;
    ASSERT_TRUE(g_GpuDevice->CreateTexture(small, 4, 4, white.data()));
    ASSERT_TRUE(g_GpuDevice->CopyTextureToTarget(small, 0, 0));
    ASSERT_TRUE(g_GpuDevice->CopyTextureToTarget(small, 8, 0));
    EXPECT_EQ(Count(GlTest_ReadFrame(W, H), WHITE_PIXEL), 32);
    g_GpuDevice->FreeTexture(small);
    Surface_Free(surface, true);
    g_GpuDevice->FreeTexture(source);
}

}  // namespace
