// 3D drawing on the GL device: a block and a cylinder under a perspective
// projection, the depth test between two blocks, culling on and off, linear fog,
// and a directional and a point light on a surface and on a floor at probe points.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <vector>

#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Draw3D.h"
#include "Files/Graphics_API/Graphics_Light.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "Graphics/BuiltinCall.h"
#include "GraphicsGpu/GlTestDevice.h"

void InitD3DFunctions();

using namespace gfx;

namespace {

constexpr int W = 64, H = 48;
constexpr uint32_t BLACK = 0xFF000000;

class GlD3D : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(GlTest_StartDevice(W, H));
        Code_Function_Free();
        InitD3DFunctions();
        ResetErrors();
        g_DrawState = DrawState();
        Draw_Init();
        g_Lights = LightTable();
        Call("d3d_start");
        // The eye 100 in front of the origin, looking along +z, y up.
        D3D_SetProjectionExt(0, 0, -100, 0, 0, 0, 0, 1, 0, 60, float(W) / H, 1, 1000);
        Clear();
    }
    void TearDown() override {
        Call("d3d_set_lighting", {0});
        Call("d3d_set_fog", {0, 0, 0, 0});
        Call("d3d_set_culling", {0});
        Call("d3d_end");
        Code_Function_Free();
        ResetErrors();
        g_Lights = LightTable();
        GlTest_StopDevice();
        g_DrawState = DrawState();
        Draw_Init();
    }
    static void Clear() {
        GraphicsFlush();
        g_GpuDevice->Clear(3, BLACK, 1.0f, 0);
    }
    static std::vector<uint32_t> Frame() { return GlTest_ReadFrameABGR(W, H); }
    static uint32_t At(const std::vector<uint32_t>& f, int x, int y) { return f[static_cast<size_t>(y) * W + x]; }
    static int Red(uint32_t p) { return static_cast<int>(p & 0xFF); }
    static int Green(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
    static int Blue(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
    static int Lit(const std::vector<uint32_t>& f) {
        int n = 0;
        for (uint32_t p : f) n += p != BLACK;
        return n;
    }
    // A square facing the eye at depth z, side 2h, its normal toward the eye, in the draw colour.
    static void Facing(float h, float z, bool clockwise = true) {
        Call("d3d_primitive_begin", {PR_TRIANGLEFAN});
        const float xs[4] = {-h, h, h, -h}, ys[4] = {h, h, -h, -h};
        for (int k = 0; k < 4; ++k) {
            const int i = clockwise ? k : 3 - k;
            Call("d3d_vertex_normal", {xs[i], ys[i], z, 0, 0, -1});
        }
        Call("d3d_primitive_end");
    }
};

TEST_F(GlD3D, ABlockAndACylinderDrawWhereTheProjectionPutsThem) {
    Draw_SetColour(0x0000FF);  // red
    Call("d3d_draw_block", {-10, -10, -10, 10, 10, 10, -1, 1, 1});
    auto f = Frame();
    EXPECT_EQ(At(f, W / 2, H / 2), 0xFF0000FFu);
    EXPECT_EQ(At(f, 1, 1), BLACK);
    // The block's front face at 90 from the eye, 20 wide: about 20 / (2 * 90 * tan 30) of the height.
    const int expected = static_cast<int>(std::lround(H * 20.0 / (2 * 90 * std::tan(M_PI / 6))));
    int rows = 0;
    for (int y = 0; y < H; ++y) rows += At(f, W / 2, y) != BLACK;
    EXPECT_NEAR(rows, expected, 1);

    Clear();
    Draw_SetColour(0x00FF00);
    Call("d3d_draw_cylinder", {-30, -8, -5, -10, 8, 5, -1, 1, 1, 1, 24});
    f = Frame();
    // On the left half only, around x = -20.
    const int cx = W / 2 - static_cast<int>(std::lround(W * 20.0 / (2 * 95 * std::tan(M_PI / 6) * W / H)));
    EXPECT_EQ(At(f, cx, H / 2), 0xFF00FF00u) << cx;
    EXPECT_EQ(At(f, W / 2 + 5, H / 2), BLACK);
}

TEST_F(GlD3D, TheNearerBlockHidesTheFartherOneWhateverTheOrderUnlessHiddenIsOff) {
    for (bool nearFirst : {true, false}) {
        Clear();
        for (int k = 0; k < 2; ++k) {
            const bool near = (k == 0) == nearFirst;
            Draw_SetColour(near ? 0x0000FF : 0x00FF00);
            const float z = near ? -20 : 20;
            Call("d3d_draw_block", {-8, -8, z - 4, 8, 8, z + 4, -1, 1, 1});
        }
        EXPECT_EQ(At(Frame(), W / 2, H / 2), 0xFF0000FFu) << nearFirst;
    }
    Call("d3d_set_hidden", {0});
    Clear();
    Draw_SetColour(0x0000FF);
    Call("d3d_draw_block", {-8, -8, -24, 8, 8, -16, -1, 1, 1});
    Draw_SetColour(0x00FF00);
    Call("d3d_draw_block", {-8, -8, 16, 8, 8, 24, -1, 1, 1});
    EXPECT_EQ(At(Frame(), W / 2, H / 2), 0xFF00FF00u);
}

TEST_F(GlD3D, CullingDropsOneWindingOnlyWhileOn) {
    Draw_SetColour(0xFFFFFF);
    int lit[2][2];
    for (int culling : {0, 1}) {
        Call("d3d_set_culling", {culling});
        for (int clockwise : {0, 1}) {
            Clear();
            Facing(10, 0, clockwise != 0);
            lit[culling][clockwise] = Lit(Frame());
        }
    }
    EXPECT_GT(lit[0][0], 50);
    EXPECT_EQ(lit[0][0], lit[0][1]);
    EXPECT_EQ(lit[1][0] == 0, lit[1][1] != 0) << lit[1][0] << " " << lit[1][1];
    EXPECT_EQ(lit[1][0] + lit[1][1], lit[0][0]);
}

TEST_F(GlD3D, LinearFogBlendsTowardItsColourWithDistance) {
    Draw_SetColour(0x0000FF);
    Facing(10, 0);  // 100 from the eye
    const uint32_t plain = At(Frame(), W / 2, H / 2);
    ASSERT_EQ(plain, 0xFF0000FFu);
    struct Case {
        double start, end;
        int red, blue;  // expected at 100 from the eye
    };
    const Case cases[] = {{0, 200, 128, 128}, {10, 20, 0, 255}, {150, 300, 255, 0}, {50, 150, 128, 128}};
    for (const Case& c : cases) {
        Call("d3d_set_fog", {1, 0xFF0000, c.start, c.end});  // blue fog
        Clear();
        Facing(10, 0);
        const uint32_t p = At(Frame(), W / 2, H / 2);
        EXPECT_NEAR(Red(p), c.red, 2) << c.start << ".." << c.end;
        EXPECT_NEAR(Blue(p), c.blue, 2) << c.start << ".." << c.end;
    }
    Call("d3d_set_fog", {0, 0xFF0000, 0, 10});
    Clear();
    Facing(10, 0);
    EXPECT_EQ(At(Frame(), W / 2, H / 2), plain);
}

TEST_F(GlD3D, ADirectionalAndAPointLightShadeAsNormalDotLightSays) {
    Draw_SetColour(0xFFFFFF);
    Call("d3d_set_lighting", {1});
    struct Case {
        const char* what;
        std::function<void()> light;
        int expected;  // each channel at the centre
    };
    const double cos60 = 0.5;
    const Case cases[] = {
        {"no light enabled", [] {}, 0},
        {"straight on", [] { Call("d3d_light_define_direction", {0, 0, 0, 1, 0xFFFFFF}); Call("d3d_light_enable", {0, 1}); }, 255},
        {"at 60 degrees", [&] {
             Call("d3d_light_define_direction", {0, 0, std::sin(M_PI / 3), cos60, 0xFFFFFF});
             Call("d3d_light_enable", {0, 1});
         }, 128},
        {"from behind", [] { Call("d3d_light_define_direction", {0, 0, 0, -1, 0xFFFFFF}); Call("d3d_light_enable", {0, 1}); }, 0},
        // Lit at the vertices, as the fixed pipeline lights: each corner is sqrt(10^2 + 10^2 + 50^2)
        // away, with attenuation 1 / (1 + d / 100) and N.L 50 / d; the centre takes the corners' value.
        {"point, 50 away, range 100", [] {
             Call("d3d_light_define_point", {1, 0, 0, -50, 100, 0xFFFFFF});
             Call("d3d_light_enable", {1, 1});
         }, static_cast<int>(255 * (50 / std::sqrt(2700.0)) / (1 + std::sqrt(2700.0) / 100) + 0.5)},
        {"point beyond its range", [] {
             Call("d3d_light_define_point", {1, 0, 0, -50, 40, 0xFFFFFF});
             Call("d3d_light_enable", {1, 1});
         }, 0},
        {"ambient only", [] { Call("d3d_light_define_ambient", {0x404040}); }, 64},
    };
    for (const Case& c : cases) {
        Call("d3d_light_enable", {0, 0});
        Call("d3d_light_enable", {1, 0});
        Call("d3d_light_define_ambient", {0});
        c.light();
        Clear();
        Facing(10, 0);
        const uint32_t p = At(Frame(), W / 2, H / 2);
        EXPECT_NEAR(Red(p), c.expected, 2) << c.what;
        EXPECT_NEAR(Green(p), c.expected, 2) << c.what;
        EXPECT_NEAR(Blue(p), c.expected, 2) << c.what;
    }
    EXPECT_EQ(TakeError(), "");
}

TEST_F(GlD3D, AFloorIsLitOnTheSideItsNormalFaces) {
    Draw_SetColour(0xFFFFFF);
    Call("d3d_set_lighting", {1});
    Call("d3d_light_define_direction", {0, 0, 0, 1, 0xFFFFFF});
    Call("d3d_light_define_point", {1, 0, 0, -50, 100, 0xFFFFFF});
    // A floor from (x1, z1) to (x2, z2) faces (-dz, 0, dx): running toward -x it
    // faces the eye, toward +x away from it.
    const int point = static_cast<int>(255 * (50 / std::sqrt(2700.0)) / (1 + std::sqrt(2700.0) / 100) + 0.5);
    struct Case {
        double x1, x2;
        int light;
        int expected;  // each channel at the centre
    } cases[] = {
        {10, -10, 0, 255},   // straight on
        {-10, 10, 0, 0},     // from behind
        {10, -10, 1, point},  // a point light 50 in front, lit at the corners
        {-10, 10, 1, 0},
    };
    for (const Case& c : cases) {
        Call("d3d_light_enable", {0, c.light == 0 ? 1 : 0});
        Call("d3d_light_enable", {1, c.light == 1 ? 1 : 0});
        Clear();
        Call("d3d_draw_floor", {c.x1, -10, 0, c.x2, 10, 0, -1, 1, 1});
        const uint32_t p = At(Frame(), W / 2, H / 2);
        EXPECT_NEAR(Red(p), c.expected, 2) << c.x1 << " light " << c.light;
        EXPECT_NEAR(Green(p), c.expected, 2) << c.x1 << " light " << c.light;
        EXPECT_NEAR(Blue(p), c.expected, 2) << c.x1 << " light " << c.light;
    }
    EXPECT_EQ(TakeError(), "");
}

TEST_F(GlD3D, AModelDrawsWhatItsCommandsDrawFirstReplayedThenRecorded) {
    Draw_SetColour(0x40C080);
    Call("d3d_draw_block", {-20, -10, -10, 0, 10, 10, -1, 1, 1});
    Call("d3d_draw_cylinder", {2, -8, -5, 22, 8, 5, -1, 1, 1, 1, 16});
    const std::vector<uint32_t> direct = Frame();
    ASSERT_GT(Lit(direct), 100);
    const double m = Call("d3d_model_create");
    Call("d3d_model_block", {m, -20, -10, -10, 0, 10, 10, 1, 1});
    Call("d3d_model_cylinder", {m, 2, -8, -5, 22, 8, 5, 1, 1, 1, 16});
    for (int draw = 0; draw < 2; ++draw) {
        Clear();
        Call("d3d_model_draw", {m, 0, 0, 0, -1});
        EXPECT_EQ(Frame(), direct) << "draw " << draw;
    }
    // Drawn at an offset: moved by it, and the world matrix is as it was afterwards.
    Clear();
    Call("d3d_model_draw", {m, 0, 0, 500, -1});
    EXPECT_LT(Lit(Frame()), Lit(direct));
    float world[16];
    GR_D3D_GetMatrix(MATRIX_WORLD, world);
    EXPECT_EQ(world[14], 0.0f);
    Call("d3d_model_destroy", {m});
}

}  // namespace
