// The surface built-ins on the OpenGL device: drawing into a surface and
// reading it back through both getpixel forms, surface_save keeping alpha, and
// copies between surfaces keeping their orientation.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "../Images/ImageFiles.h"
#include "Files/BuiltinFixture.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Graphics_API/Graphics_Window.h"
#include "Files/Graphics_API/Graphics_Pixels.h"
#include "Files/Run/Run_State.h"
#include "Linux/Main_CommandLine.h"
#include "GraphicsGpu/GlTestDevice.h"

void InitGraphicsFunctions();
void InitSurfaceFunctions();

namespace {

constexpr int W = 64, H = 48;
constexpr double RED = 0x0000FF, BLUE = 0xFF0000, GREEN = 0x00FF00;

class GlSurfaceBuiltins : public BuiltinFixture {
protected:
    void SetUp() override {
        BuiltinFixture::SetUp();
        Code_Function_Free();
        InitGraphicsFunctions();
        InitSurfaceFunctions();
        ASSERT_NO_FATAL_FAILURE(GlTest_StartDevice(W, H));
        Draw_Init();
    }
    void TearDown() override {
        if (GR_D3D_InScene()) End_Frame(false);
        Surface_ReleaseAll();
        GR_D3D_Shutdown();
        Surface_ResetAll();
        g_VertexBatch = VertexBatch();
        Window_ResetState();
        BuiltinFixture::TearDown();
    }
    static double Create(int w, int h) { return Call("surface_create", {w, h}).Real(); }
    // Fills a surface: its top `split` rows one colour, the rest another (0xBBGGRR).
    static void Paint(double s, int w, int h, int split, double top, double bottom) {
        ASSERT_EQ(Call("surface_set_target", {s}).Real(), 1);
        Call("draw_clear", {bottom});
        Call("draw_set_colour", {top});
        Call("draw_rectangle", {0, 0, w, split, 0});
        ASSERT_EQ(Call("surface_reset_target").Real(), 1);
    }
    static double Px(double s, int x, int y) { return Call("surface_getpixel", {s, x, y}).Real(); }
};

TEST_F(GlSurfaceBuiltins, RedDrawnIntoASurfaceReadsBackAsRedThroughBothForms) {
    const double s = Create(32, 16);
    ASSERT_GE(s, 0);
    Call("draw_clear", {GREEN});  // the frame
    ASSERT_EQ(Call("surface_set_target", {s}).Real(), 1);
    Call("draw_clear", {RED});
    // While the surface is the target, draw_getpixel reads the surface.
    EXPECT_EQ(Call("draw_getpixel", {3, 3}).Real(), 255);
    ASSERT_EQ(Call("surface_reset_target").Real(), 1);
    EXPECT_EQ(Call("surface_getpixel", {s, 5, 7}).Real(), 255);
    EXPECT_EQ(Call("surface_getpixel_ext", {s, 5, 7}).Real(), double(0xFF0000FFu));
    EXPECT_EQ(Call("surface_getpixel_ext", {s, 32, 0}).Real(), 0);  // past the width
    EXPECT_EQ(Call("draw_getpixel", {3, 3}).Real(), GREEN);        // the frame again
}

TEST_F(GlSurfaceBuiltins, DrawGetpixelMapsThroughTheViewBeingDrawn) {
    Call("draw_clear", {GREEN});
    Call("draw_set_colour", {RED});
    Call("draw_rectangle", {10, 5, 13, 8, 0});  // window pixels 10..12, 5..7
    // View 1 shows the room from (100, 200) at port (0, 0), unscaled.
    Window_SetViewPort(1, 0, 0, W, H, 100, 200, W, H, 0, -1);
    g_RunState.viewCurrent = 1;
    EXPECT_EQ(Call("draw_getpixel", {111, 206}).Real(), RED);
    EXPECT_EQ(Call("draw_getpixel", {11, 6}).Real(), GREEN);  // not the rectangle through this view
    g_RunState.viewCurrent = 0;
    Window_ClearViewPorts();
    EXPECT_EQ(Call("draw_getpixel", {11, 6}).Real(), RED);
}

TEST_F(GlSurfaceBuiltins, SurfaceSaveOf100x100KeepsAlpha) {
    const double s = Create(100, 100);
    ASSERT_EQ(Call("surface_set_target", {s}).Real(), 1);
    Call("draw_clear_alpha", {RED, 0.25});
    ASSERT_EQ(Call("surface_reset_target").Real(), 1);
    Call("surface_save", {s, "surface.png"});
    const std::string file = Get(save + "surface.png");
    int w = 0, h = 0;
    const auto rgba = images::ReadPngRgba(std::vector<uint8_t>(file.begin(), file.end()), w, h);
    ASSERT_EQ(w, 100);
    ASSERT_EQ(h, 100);
    for (size_t at : {size_t(0), size_t((50 * 100 + 50) * 4), size_t((99 * 100 + 99) * 4)}) {
        EXPECT_EQ(rgba[at + 0], 255);
        EXPECT_EQ(rgba[at + 1], 0);
        EXPECT_EQ(rgba[at + 2], 0);
        EXPECT_NEAR(rgba[at + 3], 64, 1);  // not made opaque
    }
}

TEST_F(GlSurfaceBuiltins, CopiesKeepOrientation) {
    const double src = Create(16, 16), dst = Create(40, 40);
    Paint(src, 16, 16, 8, RED, BLUE);  // top half red
    ASSERT_EQ(Call("surface_set_target", {dst}).Real(), 1);
    Call("draw_clear", {GREEN});
    ASSERT_EQ(Call("surface_reset_target").Real(), 1);
    Call("surface_copy", {dst, 10, 20, src});
    EXPECT_EQ(Px(dst, 12, 21), RED);
    EXPECT_EQ(Px(dst, 12, 34), BLUE);
    EXPECT_EQ(Px(dst, 12, 19), GREEN);
    EXPECT_EQ(Px(dst, 26, 21), GREEN);
    // A negative source x moves the copy right and shortens it.
    Call("surface_copy_part", {dst, 0, 0, src, -10, 0, 16, 16});
    EXPECT_EQ(Px(dst, 9, 2), GREEN);
    EXPECT_EQ(Px(dst, 10, 2), RED);
    EXPECT_EQ(Px(dst, 15, 12), BLUE);
    EXPECT_EQ(Px(dst, 16, 2), GREEN);
    // A surface copied onto itself (overlapping) goes through memory.
    Call("surface_copy_part", {src, 0, 4, src, 0, 0, 16, 8});
    EXPECT_EQ(Px(src, 3, 11), RED);
    EXPECT_EQ(Px(src, 3, 13), BLUE);
}

TEST_F(GlSurfaceBuiltins, TextureBlendingOffDrawsTheTextureAlone) {
    const double s = Create(8, 8);
    Paint(s, 8, 8, 8, RED, RED);
    Call("draw_clear", {GREEN});
    // Red times a blue tint is black; with blending off the tint is ignored.
    Call("draw_surface_ext", {s, 0, 0, 1, 1, 0, BLUE, 1});
    EXPECT_EQ(Call("draw_getpixel", {4, 4}).Real(), 0);
    Call("texture_set_blending", {0});
    Call("draw_surface_ext", {s, 20, 0, 1, 1, 0, BLUE, 1});
    EXPECT_EQ(Call("draw_getpixel", {24, 4}).Real(), RED);
    Call("texture_set_blending", {1});
}

TEST_F(GlSurfaceBuiltins, WrittenPixelsReadBackTheSame) {
    const double s = Create(5, 4);
    DeviceTexture* t = Texture_GetDeviceTexture(Surface_GetTexture(int32_t(s)));
    ASSERT_NE(t, nullptr);
    std::vector<uint32_t> pixels(20);
    for (uint32_t i = 0; i < 20; ++i) pixels[i] = 0xFF000000u | i * 0x010203u;
    GR_Texture_WritePixels(pixels.data(), t, 0, 0, 5, 4);
    uint32_t* back = GR_Texture_ReadPixels(t, 1, 1, 3, 2);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back[0], pixels[6]);
    EXPECT_EQ(back[5], pixels[13]);
    MemoryManager_Free(back);
}

}  // namespace
