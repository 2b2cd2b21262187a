// Reading the frame back on the OpenGL device: draw_getpixel in both forms,
// rectangle reads cut to the frame, and screen_save's PNG.
#include <gtest/gtest.h>

#include <SDL.h>

#include "../Images/ImageFiles.h"
#include "Files/BuiltinFixture.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Graphics_API/Graphics_Window.h"
#include "Files/Graphics_API/Graphics_Pixels.h"
#include "Linux/Main_CommandLine.h"
#include "GraphicsGpu/GlTestDevice.h"

// Checks that pixels on the OpenGL device come back with the right colour, size and place, whether
// read by a built-in, by GR_Screen_ReadPixels or through a saved PNG. The fixture registers the
// graphics built-ins and starts a 64 x 48 device before a test draws. Each test then clears the
// frame to one known colour and compares what returns.
void InitGraphicsFunctions();

namespace {

constexpr int W = 64, H = 48;

class ScreenRead : public BuiltinFixture {
protected:
    void SetUp() override {
        BuiltinFixture::SetUp();
        Code_Function_Free();
        InitGraphicsFunctions();
        // A fatal failure inside the helper leaves only the helper; the macro makes SetUp return
        // too, so Draw_Init does not run without a device.
        ASSERT_NO_FATAL_FAILURE(GlTest_StartDevice(W, H));
        Draw_Init();
    }
    void TearDown() override {
        GlTest_StopDevice();
        BuiltinFixture::TearDown();
    }
};

TEST_F(ScreenRead, OpaqueRedReadsBackThroughBothGetpixelForms) {
    Call("draw_clear", {double(0x0000FF)});  // red, 0xBBGGRR
    EXPECT_EQ(Call("draw_getpixel", {10, 10}).Real(), 255);
    EXPECT_EQ(Call("draw_getpixel_ext", {10, 10}).Real(), double(0xFF0000FFu));
}

TEST_F(ScreenRead, RectangleReadsAreCutToTheFrame) {
    Call("draw_clear", {double(0x00FF00)});
    // Both go in as the asked size and come back as the size after cutting, so they are set again
    // before each read.
    int32_t w = 13, h = 5;
    uint32_t* pixels = GR_Screen_ReadPixels(W, H, 3, 4, &w, &h);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 13);
    EXPECT_EQ(h, 5);
    EXPECT_EQ(MemoryManager_GetSize(pixels), 13u * 5 * 4);
    // Index 12 + 4 * 13 = 64 is the last of the 65 pixels.
    EXPECT_EQ(pixels[12 * 1 + 4 * 13], 0xFF00FF00u);  // memory order blue, green, red, alpha
    MemoryManager_Free(pixels);
    w = 20;
    h = 20;
    pixels = GR_Screen_ReadPixels(W, H, -10, 40, &w, &h);  // x moves to 0, the height is cut at the bottom
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 8);
    MemoryManager_Free(pixels);
    w = 5;
    h = 5;
    EXPECT_EQ(GR_Screen_ReadPixels(W, H, W, 0, &w, &h), nullptr);
}

TEST_F(ScreenRead, ScreenSaveWritesAnOpaquePngOfTheFrame) {
    GR_D3D_Clear(0x400000FF, 1.0f, 0, 7);  // red at alpha 0x40
    Call("screen_save", {"shot.png"});
    // A negative x shortens the part here: columns -4 to 5 leave 0 to 5, six wide. From y = 2, 46
    // of the 100 rows fit.
    Call("screen_save_part", {"part.png", -4, 2, 10, 100});
    const std::string whole = Get(save + "shot.png"), part = Get(save + "part.png");
    int w = 0, h = 0;
    auto rgba = images::ReadPngRgba(std::vector<uint8_t>(whole.begin(), whole.end()), w, h);
    ASSERT_EQ(w, W);
    ASSERT_EQ(h, H);
    EXPECT_EQ(rgba[0], 255);
    EXPECT_EQ(rgba[1], 0);
    EXPECT_EQ(rgba[2], 0);
    EXPECT_EQ(rgba[3], 255);  // the alpha is made opaque
    rgba = images::ReadPngRgba(std::vector<uint8_t>(part.begin(), part.end()), w, h);
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, H - 2);
}

}  // namespace
