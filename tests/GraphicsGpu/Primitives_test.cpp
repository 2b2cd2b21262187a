// The 2D primitives on a real GL context: which pixels they light.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Graphics_API/Graphics_Window.h"
#include "Linux/Main_CommandLine.h"
#include "GraphicsGpu/GlTestDevice.h"

namespace {

// Draws filled and outlined rectangles, points, a line and a circle through the Draw_ functions,
// then reads the whole frame back and checks which pixels changed. The fixture gives each test a
// started device, a fresh g_DrawState, a black frame and white as the draw colour, so a pixel
// other than BLACK was touched by the test's own drawing. Tests pair a count over the whole frame
// with probes of single pixels: the count catches stray pixels, the probes catch a shape in the
// wrong place.
constexpr int W = 64, H = 48;
constexpr uint32_t BLACK = 0xFF000000, WHITE = 0xFFFFFFFF;

class GlPrimitives : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure while the device starts returns from SetUp here, so none of the drawing
        // calls below run without a device.
        ASSERT_NO_FATAL_FAILURE(GlTest_StartDevice(W, H));
        g_DrawState = DrawState();
        Draw_Init();
        Draw_Clear(BLACK);
        Draw_SetColour(0xFFFFFF);
    }
    void TearDown() override {
        GlTest_StopDevice();
        // The draw state is global, so a colour or alpha set by one test, such as the 0.5 alpha of
        // the blending test, would otherwise carry over into the next.
        g_DrawState = DrawState();
        Draw_Init();
    }
    // The frame as 0xAABBGGRR, rows top first.
    std::vector<uint32_t> Frame() { return GlTest_ReadFrameABGR(W, H); }
    static int Lit(const std::vector<uint32_t>& f) {
        int n = 0;
        // The comparison takes in the alpha byte too: a black pixel whose alpha is not 0xFF counts
        // as lit.
        for (uint32_t p : f) n += p != BLACK;
        return n;
    }
    // The lit pixels as text, for failure messages.
    static std::string Picture(const std::vector<uint32_t>& f, int w = 16, int h = 16) {
        std::string s = "\n";
        for (int y = 0; y < h; ++y) {
            // Rows are W pixels apart whatever part is printed, so w and h must stay within W and
            // H. The default shows only the top left 16 by 16 pixels.
            for (int x = 0; x < w; ++x) s += f[y * W + x] == BLACK ? '.' : '#';
            s += '\n';
        }
        return s;
    }
};

TEST_F(GlPrimitives, AFilledTenByTenRectangleLightsExactlyItsHundredPixelsEitherCornerOrder) {
    for (bool reversed : {false, true}) {
        // Without this clear the reversed pass would find the first pass's pixels and succeed even
        // if it drew nothing.
        Draw_Clear(BLACK);
        if (reversed)
            Draw_Rectangle(9, 9, 0, 0, false);
        else
            Draw_Rectangle(0, 0, 9, 9, false);
        const auto f = Frame();
        EXPECT_EQ(Lit(f), 100) << reversed << Picture(f);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) EXPECT_EQ(f[y * W + x], WHITE) << x << "," << y << Picture(f);
    }
}

TEST_F(GlPrimitives, AnOutlinedRectangleLightsItsCornersAndEdgesButNotItsInside) {
    Draw_Rectangle(2, 3, 12, 10, true);
    const auto f = Frame();
    for (auto [x, y] : {std::pair{2, 3}, {12, 3}, {12, 10}, {2, 10}}) EXPECT_EQ(f[y * W + x], WHITE) << x << "," << y << Picture(f);
    for (int x = 2; x <= 12; ++x) {
        EXPECT_EQ(f[3 * W + x], WHITE) << x << Picture(f);
        EXPECT_EQ(f[10 * W + x], WHITE) << x << Picture(f);
    }
    for (int y = 3; y <= 10; ++y) {
        EXPECT_EQ(f[y * W + 2], WHITE) << y << Picture(f);
        EXPECT_EQ(f[y * W + 12], WHITE) << y << Picture(f);
    }
    EXPECT_EQ(f[6 * W + 7], BLACK) << Picture(f);
    // Both corners are inclusive: columns 2 to 12 give 11 pixels in each of the two rows, and rows
    // 4 to 9 add 6 on each side without counting the corners twice, 34 in all.
    EXPECT_EQ(Lit(f), 2 * 11 + 2 * 6) << Picture(f);
}

TEST_F(GlPrimitives, APointLightsExactlyItsPixel) {
    Draw_Point(5, 5);
    const auto f = Frame();
    EXPECT_EQ(f[5 * W + 5], WHITE) << Picture(f);
    EXPECT_EQ(Lit(f), 1) << Picture(f);
    Draw_PointColour(0, 0, 0x0000FF);
    Draw_PointColour(W - 1, H - 1, 0xFF0000);
    // Nothing is cleared after the first point, so the two new pixels are probed by position
    // rather than by a count.
    const auto g = Frame();
    EXPECT_EQ(g[0], 0xFF0000FFu);                  // red, as 0xAABBGGRR
    EXPECT_EQ(g[(H - 1) * W + W - 1], 0xFFFF0000u);  // blue
}

TEST_F(GlPrimitives, AHorizontalLineLightsOnlyItsRowOnePixelPerUnitOfLength) {
    Draw_Line(3, 7, 13, 7);
    const auto f = Frame();
    int onRow = 0;
    for (int x = 0; x < W; ++x) onRow += f[7 * W + x] == WHITE;
    EXPECT_EQ(onRow, 10) << Picture(f);
    EXPECT_EQ(Lit(f), 10) << Picture(f);
    // From 3 to 13 is a length of 10, so one of the two end pixels stays dark. The loop checks
    // only 4 to 12 and leaves open which end that is.
    for (int x = 4; x <= 12; ++x) EXPECT_EQ(f[7 * W + x], WHITE) << x << Picture(f);
}

TEST_F(GlPrimitives, AFilledCircleCoversItsCentreAndStaysInsideItsBox) {
    Draw_Circle(20, 20, 8, false);
    const auto f = Frame();
    EXPECT_EQ(f[20 * W + 20], WHITE);
    int outside = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (f[y * W + x] != BLACK && (x < 12 || x > 29 || y < 12 || y > 29)) ++outside;
    EXPECT_EQ(outside, 0);
    // Roughly pi r^2 pixels (a 24-gon is a little smaller).
    EXPECT_GT(Lit(f), 180);
    EXPECT_LT(Lit(f), 230);
}

TEST_F(GlPrimitives, HalfAlphaBlendsOverTheBackground) {
    Draw_SetAlpha(0.5f);
    Draw_Rectangle(0, 0, 3, 3, false);
    const auto f = Frame();
    const uint32_t p = f[W + 1];
    const int red = p & 0xFF;
    // White at alpha 0.5 over black gives about 127.5; the tolerance of 2 absorbs the rounding.
    EXPECT_NEAR(red, 127, 2);
}

}  // namespace
