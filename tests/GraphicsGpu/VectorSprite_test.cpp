// A vector sprite drawn on the OpenGL device, probed by pixel: a clip shape
// limits the fill placed under it (through the stencil buffer) and stops
// limiting after its depth, and a linear gradient fill runs dark to light.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "Files/Sprite/Sprite_Class.h"
#include "GraphicsGpu/GlTestDevice.h"
#include "Sprite/VectorDataWriter.h"

namespace {

constexpr int W = 64, H = 48;
constexpr uint32_t BLACK = 0xFF000000;  // 0xAABBGGRR

class GlVectorSprite : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(GlTest_StartDevice(W, H));
        GR_D3D_SetViewArea(0, 0, W, H, 0);
        GR_D3D_InvalidateCullRect();
        GR_D3D_Clear(BLACK, 1.0f, 0, 7);
    }
    void TearDown() override { GlTest_StopDevice(); }
};

// Twips of a pixel length.
constexpr float Px(float pixels) { return pixels * 20; }

TEST_F(GlVectorSprite, ClipLimitsTheFillUnderItAndGradientRuns) {
    using namespace vecdata;
    Data d;
    // Item 0: red 0..20 px; item 1: the clip, 0..10 px; item 2: a green square.
    d.items.push_back(Shape(1, {Fill{.type = 1, .colour = 0xFFFF0000}}, {Rect(0, 0, Px(20), Px(20))}));
    d.items.push_back(Shape(2, {Fill{.type = 1, .colour = 0xFFFFFFFF}}, {Rect(0, 0, Px(10), Px(10))}));
    d.items.push_back(Shape(3, {Fill{.type = 1, .colour = 0xFF00FF00}}, {Rect(0, 0, Px(4), Px(4))}));
    // Item 3: black to white across 0..20 px.
    Fill ramp{.type = 2, .gradientKind = 0, .matrix = {32768.0f / Px(20), 0, -16384, 0, 1, 0},
              .stops = {{0, 0xFF000000}, {255, 0xFFFFFFFF}}};
    d.items.push_back(Shape(4, {ramp}, {Rect(0, 0, Px(20), Px(8))}));
    Frame f;
    Placement green{.item = 2, .depth = 3};
    green.matrix = {1, 0, Px(14), 0, 1, 0};  // at 14..18 px: outside the clip, inside its depth
    Placement afterClip{.item = 2, .depth = 6};
    afterClip.matrix = {1, 0, Px(14), 0, 1, Px(14)};  // past the clip's depth: drawn in full
    Placement gradient{.item = 3, .depth = 7};
    gradient.matrix = {1, 0, Px(30), 0, 1, Px(30)};
    f.placements = {Placement{.item = 1, .depth = 1, .clipDepth = 5}, Placement{.item = 0, .depth = 2}, green,
                    afterClip, gradient};
    d.frames = {f};
    d.bounds = {0, Px(50), 0, Px(38)};
    const auto bytes = Build(d);
    CSprite s;
    ASSERT_TRUE(s.LoadVectorData(bytes.data(), bytes.size(), 0, 0, nullptr));
    s.DrawVector(0, 0, 0, 2, 2, 1, 1, 0, 0xFFFFFF, 1);
    const auto frame = GlTest_ReadFrameABGR(W, H);
    auto at = [&](int x, int y) { return frame[size_t(y) * W + size_t(x)]; };
    // Mostly one channel: the fill times the white draw colour is 254 in red and
    // alpha, blended over black.
    auto only = [](uint32_t p, int shift) {
        for (int c = 0; c < 24; c += 8)
            if (((p >> c) & 0xFF) != (c == shift ? ((p >> c) & 0xFF) : 0)) return false;
        return ((p >> shift) & 0xFF) > 240;
    };
    // Red only where the clip covers (2..11 px), nothing beyond it.
    EXPECT_TRUE(only(at(4, 4), 0)) << std::hex << at(4, 4);
    EXPECT_TRUE(only(at(11, 11), 0)) << std::hex << at(11, 11);
    EXPECT_EQ(at(13, 13), BLACK);
    EXPECT_EQ(at(20, 20), BLACK);
    EXPECT_EQ(at(17, 4), BLACK);  // the green square under the clip lies outside it
    EXPECT_TRUE(only(at(17, 17), 8)) << std::hex << at(17, 17);  // the one past the clip's depth is whole
    // The gradient from x 32 to 51: dark on the left, light on the right, rising.
    const uint32_t left = at(32, 34) & 0xFF, right = at(51, 34) & 0xFF;
    EXPECT_LT(left, 24u);
    EXPECT_GT(right, 230u);
    for (int x = 33; x < 52; ++x) EXPECT_GE(at(x, 34) & 0xFF, at(x - 1, 34) & 0xFF) << x;
    // The stencil is left as it was found: a plain draw after it is not limited.
    EXPECT_EQ(g_RenderStateCache.GetRenderState(RS_STENCILENABLE), 0u);
}

}  // namespace
