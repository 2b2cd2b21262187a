// The 3D builder, shapes, states and lights on the recording device: how long
// primitives are drawn in pieces, the shapes' vertex counts and layouts, the
// colour marks, the 3D states sent, and both sides of the lights.
#include <cmath>
#include <cstring>

#include "BuiltinCall.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Draw3D.h"
#include "Files/Graphics_API/Graphics_Light.h"
#include "GraphicsFixture.h"

// Calls the 3D builtins by name and compares what reaches a recording device: draw calls, vertex
// bytes, render states and lights. The function table, the draw state and the light table are
// global, so the fixture resets them on both sides of a test. Primitives wait in a batch, so the
// draws are read after GraphicsFlush, called directly or through DrawnCounts. The matrix tests
// take their results as array values through CallMatrix, while the error tests call the routines
// from tables of argument lists and look at the message raised.
void InitD3DFunctions();

namespace gfx {
namespace {

class D3DTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The table is emptied before the 3D builtins go in, so the names are registered afresh
        // and not on top of an earlier test's.
        Code_Function_Free();
        InitD3DFunctions();
        ResetErrors();
        g_DrawState = DrawState();
        Draw_Init();
        g_Lights = LightTable();
        // Comes last, so that nothing the steps above may have sent to the device is counted as a
        // test's own output.
        ClearRecords();
    }
    void TearDown() override {
        // Has to run while the table is still filled, because the call is looked up by name. It
        // leaves 3D mode before the globals are reset.
        Call("d3d_end");
        Code_Function_Free();
        ResetErrors();
        g_Lights = LightTable();
        g_DrawState = DrawState();
        Draw_Init();
        DeviceTest::TearDown();
    }
    // The vertices of draw `i` as 36-byte records.
    std::vector<Vertex3D> Vertices(size_t i) {
        // The byte count decides the number of records: a block's 1296 bytes make 1296 / 36 = 36
        // vertices. The caller must have flushed, or draw `i` does not exist yet.
        std::vector<Vertex3D> v(dev->draws[i].bytes.size() / sizeof(Vertex3D));
        std::memcpy(v.data(), dev->draws[i].bytes.data(), v.size() * sizeof(Vertex3D));
        return v;
    }
    // Flushes, then lists the vertex count of every draw recorded so far. Draws pile up in the
    // device, so a test that calls this twice clears `dev->draws` in between.
    std::vector<uint32_t> DrawnCounts() {
        GraphicsFlush();
        std::vector<uint32_t> n;
        for (const auto& d : dev->draws) n.push_back(d.vertices);
        return n;
    }
};

// Shared by Catch and the test below, since Catch is a plain function with no state of its own. It
// outlives a case, so it is cleared before each one.
std::vector<std::vector<Vertex3D>>& Pieces() {
    static std::vector<std::vector<Vertex3D>> pieces;
    return pieces;
}
// Copies the vertices out, because the builder reuses its storage from the start for the next
// piece.
void Catch(int32_t, int32_t, const Vertex3D* v, int32_t n) { Pieces().emplace_back(v, v + n); }

// Sends 1500 vertices whose x is their own index, so the first x of a piece tells where it began.
// Triangles split into 999 + 501, which is 333 and 167 whole triangles. The line strip gives 1000
// + 501, one more than was sent, because vertex 999 ends one piece and starts the next; without it
// the line would have a gap.
TEST_F(D3DTest, LongPrimitivesAreEndedInPiecesThatKeepThemWhole) {
    struct Case {
        int kind;
        std::vector<size_t> pieces;
        float secondStart;  // x of the second piece's first vertex
    };
    // Lists break at whole primitives (999 for triangles); a strip goes on from its last vertex.
    const Case cases[] = {
        {PR_TRIANGLELIST, {999, 501}, 999}, {PR_LINESTRIP, {1000, 501}, 999}, {PR_POINTLIST, {1000, 500}, 1000}};
    // With a sink set, the pieces are caught as the builder ends them, before the batch can merge
    // them.
    D3D_SetPrimitiveSink(Catch);
    for (const Case& c : cases) {
        Pieces().clear();
        Call("d3d_primitive_begin", {c.kind});
        for (int i = 0; i < 1500; ++i) Call("d3d_vertex", {i, 0, 0});
        Call("d3d_primitive_end");
        std::vector<size_t> sizes;
        for (const auto& piece : Pieces()) sizes.push_back(piece.size());
        EXPECT_EQ(sizes, c.pieces) << c.kind;
        // The size check above does not stop the test when it fails, so this keeps a missing
        // second piece from being indexed.
        if (Pieces().size() == 2) {
            EXPECT_EQ(Pieces()[1][0].x, c.secondStart) << c.kind;
        }
    }
    // The builder goes back to the batch here; the draws counted below depend on it.
    D3D_SetPrimitiveSink(nullptr);
    // Through the batch: the strip's pieces are two draws; ended twice, a list is drawn twice.
    Call("d3d_primitive_begin", {PR_LINESTRIP});
    for (int i = 0; i < 1500; ++i) Call("d3d_vertex", {i, 0, 0});
    Call("d3d_primitive_end");
    EXPECT_EQ(DrawnCounts(), (std::vector<uint32_t>{1000, 501}));
    dev->draws.clear();
    Call("d3d_primitive_begin", {PR_TRIANGLELIST});
    for (int i = 0; i < 3; ++i) Call("d3d_vertex", {i, 0, 0});
    Call("d3d_primitive_end");
    // The first end leaves the builder's vertices in place, so the second sends the same three
    // again. Both lists join one run in the batch: 3 + 3 = 6 vertices in a single draw.
    Call("d3d_primitive_end");
    EXPECT_EQ(DrawnCounts(), (std::vector<uint32_t>{6}));
}

// A triangle strip flips its winding at every vertex, so the restarted strip must resume with the
// same parity. After 6 vertices it carries on from 4, 5. After 7 it carries on from 5, 5, 6: the
// doubled vertex makes a triangle of no area that uses up one flip. Without it the later triangles
// would face the other way and could be culled.
TEST_F(D3DTest, AStripRestartedAtAnOddCountRepeatsItsSecondLastVertex) {
    for (int n : {6, 7}) {
        D3D_PrimitiveBegin(PR_TRIANGLESTRIP, -1);
        for (int i = 0; i < n; ++i) D3D_Vertex(static_cast<float>(i), 0, 0);
        // Sends what has been gathered and leaves the carried-over vertices in the builder, which
        // is what the checks below read.
        D3D_PrimitiveFlushPartial();
        const PrimitiveBuilder3D& b = g_PrimitiveBuilder3D;
        if (n % 2 == 0) {
            ASSERT_EQ(b.count, 2);
            EXPECT_EQ(b.vertices[0].x, n - 2.0f);
            EXPECT_EQ(b.vertices[1].x, n - 1.0f);
        } else {
            ASSERT_EQ(b.count, 3);
            EXPECT_EQ(b.vertices[0].x, n - 2.0f);
            EXPECT_EQ(b.vertices[1].x, n - 2.0f);
            EXPECT_EQ(b.vertices[2].x, n - 1.0f);
        }
    }
    // Later triangles of a fan need its hub and its latest vertex, so two are carried over. The
    // one checked is the latest, x = 4 out of 0 to 4.
    D3D_PrimitiveBegin(PR_TRIANGLEFAN, -1);
    for (int i = 0; i < 5; ++i) D3D_Vertex(static_cast<float>(i), 0, 0);
    D3D_PrimitiveFlushPartial();
    ASSERT_EQ(g_PrimitiveBuilder3D.count, 2);
    EXPECT_EQ(g_PrimitiveBuilder3D.vertices[1].x, 4.0f);
}

// The counts follow from the steps. A cylinder's side is a strip of 2 * (steps + 1) and a cap is a
// fan of steps + 2, so 3 steps closed give 5, 8, 5, and 128 steps open give 2 * 129 = 258. A
// closed cone of 8 steps has one cap: 18 and 10. An ellipsoid band is again 2 * (steps + 1), and a
// block is 6 faces of 6 vertices.
TEST_F(D3DTest, ShapesHaveTheirVertexCounts) {
    struct Case {
        const char* what;
        std::vector<Arg> args;
        const char* name;
        std::vector<uint32_t> counts;
    };
    const Case cases[] = {
        {"block", {0, 0, 0, 1, 1, 1, -1, 1, 1}, "d3d_draw_block", {36}},
        {"cylinder, steps 2 is 3", {0, 0, 0, 1, 1, 1, -1, 1, 1, 1, 2}, "d3d_draw_cylinder", {5, 8, 5}},
        {"cylinder, steps 500 is 128", {0, 0, 0, 1, 1, 1, -1, 1, 1, 0, 500}, "d3d_draw_cylinder", {258}},
        {"cone closed", {0, 0, 0, 1, 1, 1, -1, 1, 1, 1, 8}, "d3d_draw_cone", {18, 10}},
        {"ellipsoid, steps 3: two bands", {0, 0, 0, 1, 1, 1, -1, 1, 1, 3}, "d3d_draw_ellipsoid", {8, 8}},
        {"ellipsoid, steps 4: two bands", {0, 0, 0, 1, 1, 1, -1, 1, 1, 4}, "d3d_draw_ellipsoid", {10, 10}},
        {"wall", {0, 0, 0, 1, 0, 1, -1, 1, 1}, "d3d_draw_wall", {4}},
        {"wall of no length", {3, 4, 0, 3, 4, 9, -1, 1, 1}, "d3d_draw_wall", {}},
        {"floor", {0, 0, 0, 1, 1, 1, -1, 1, 1}, "d3d_draw_floor", {4}},
    };
    for (const Case& c : cases) {
        dev->draws.clear();
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(c.name, &id));
        // Eleven slots fit the longest argument lists of the table, those of the closed cylinder
        // and cone. The slots a case leaves unused are freed along with the others.
        Value result, values[11];
        Value_SetReal(&result, 0);
        for (size_t i = 0; i < c.args.size(); ++i) Value_Copy(&values[i], &c.args[i].v);
        g_BuiltinFunctions[id].routine(&result, nullptr, nullptr, static_cast<int>(c.args.size()), values);
        for (Value& v : values) Value_Free(&v);
        EXPECT_EQ(DrawnCounts(), c.counts) << c.what;
        for (const auto& d : dev->draws) EXPECT_EQ(d.stride, 36u) << c.what;
        EXPECT_FALSE(GR_D3D_GetRepeat()) << c.what << ": texture repeat is put back";
    }
}

// The block is a triangle list with six vertices to a face, so `v[f * 6]` is the first vertex of
// face `f`. The faces run z1, z2, then y2, x2, y1, x1. All six coordinates differ, so a swapped
// corner would show.
TEST_F(D3DTest, TheBlocksFacesComeInOrderWithTheirNormals) {
    Call("d3d_draw_block", {1, 2, 3, 4, 5, 6, -1, 2, 3});
    GraphicsFlush();
    ASSERT_EQ(dev->draws.size(), 1u);
    const std::vector<Vertex3D> v = Vertices(0);
    ASSERT_EQ(v.size(), 36u);
    const float normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {-1, 0, 0}};
    for (int f = 0; f < 6; ++f) {
        EXPECT_EQ(v[f * 6].nx, normals[f][0]) << f;
        EXPECT_EQ(v[f * 6].ny, normals[f][1]) << f;
        EXPECT_EQ(v[f * 6].nz, normals[f][2]) << f;
    }
    EXPECT_EQ(v[1].y, 5.0f);  // (x1, y2, z1) with uv (0, vr)
    EXPECT_EQ(v[1].v, 3.0f);
    EXPECT_EQ(v[2].u, 2.0f);
}

// Bit 0 tells the two kinds of vertex apart. Opaque white taken from the draw colour has that bit
// of the device word cleared, giving 0xFFFFFFFE. A vertex with its own colour has bit 0 set before
// red and blue change places, so black at alpha 0.5 becomes 0x7F010000, with 0.5 * 255 cut to 127,
// or 0x7F.
TEST_F(D3DTest, VerticesMarkWhetherTheyTookTheDrawColour) {
    Draw_SetColour(0xFFFFFF);
    Call("d3d_primitive_begin", {PR_POINTLIST});
    Call("d3d_vertex", {0, 0, 0});
    Call("d3d_vertex_colour", {0, 0, 0, 0xFFFFFF, 1});
    Call("d3d_vertex_normal_texture_colour", {0, 0, 0, 0, 0, 1, 0.5, 0.25, 0x000000, 0.5});
    Call("d3d_primitive_end");
    GraphicsFlush();
    const std::vector<Vertex3D> v = Vertices(0);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].colour, 0xFFFFFFFEu);
    EXPECT_EQ(v[1].colour, 0xFFFFFFFFu);
    EXPECT_EQ(v[2].colour, 0x7F010000u);  // bit 0 of the colour set: bit 16 of the word
    EXPECT_EQ(v[2].u, 0.5f);
    EXPECT_EQ(v[2].nz, 1.0f);
}

TEST_F(D3DTest, TheModeAndItsStatesReachTheDevice) {
    Call("d3d_start");
    GraphicsFlush();
    EXPECT_EQ(dev->renderStates[D3DRS_ZENABLE], 1u);
    Call("d3d_set_culling", {1});
    Call("d3d_set_lighting", {1});
    Call("d3d_set_shading", {0});
    Call("d3d_set_fog", {1, 0x0000FF, 40000, 100.7});
    // The device's own values are read after a flush, since a state may wait in the cache until
    // then.
    GraphicsFlush();
    EXPECT_EQ(dev->renderStates[D3DRS_CULLMODE], 3u);  // counter-clockwise
    EXPECT_EQ(dev->renderStates[D3DRS_LIGHTING], 1u);
    EXPECT_EQ(dev->renderStates[D3DRS_SHADEMODE], 1u);
    EXPECT_EQ(dev->renderStates[D3DRS_FOGENABLE], 1u);
    // 40000 does not fit a signed 16-bit number and wraps to 40000 - 65536 = -25536. The end,
    // 100.7, loses its fraction in the same conversion.
    EXPECT_EQ(g_RenderSettings.fogStart, -25536.0f);  // cut to 16 bits
    EXPECT_EQ(g_RenderSettings.fogEnd, 100.0f);
    // The lighting switch is kept in the light table as well as sent to the device, so both copies
    // have to change together.
    EXPECT_TRUE(g_Lights.lighting);
    Call("d3d_set_culling", {0});
    Call("d3d_set_fog", {0, 0, 0, 0});
    Call("d3d_end");
    GraphicsFlush();
    EXPECT_EQ(dev->renderStates[D3DRS_CULLMODE], 1u);
    EXPECT_EQ(dev->renderStates[D3DRS_ZENABLE], 0u);
    EXPECT_EQ(dev->renderStates[D3DRS_FOGENABLE], 0u);
    Call("draw_enable_alphablend", {"x"});
    EXPECT_EQ(TakeError(), "Illegal argument type: true/false expected");
}

TEST_F(D3DTest, BothAlphaBlendNamesShareOneRoutineThatChecksItsArgument) {
    int32_t a = -1, b = -1;
    ASSERT_TRUE(Code_Function_Find("Vovo_EnableAlphaBlend", &a));
    ASSERT_TRUE(Code_Function_Find("draw_enable_alphablend", &b));
    EXPECT_EQ(g_BuiltinFunctions[a].routine, g_BuiltinFunctions[b].routine);
    EXPECT_EQ(g_BuiltinFunctions[a].argumentCount, 1);
    EXPECT_EQ(g_BuiltinFunctions[b].argumentCount, 1);
    struct Case {
        std::vector<Arg> args;
        const char* message;
        uint32_t state;  // the alpha-blend render state afterwards
    };
    // The order of the cases matters: a refused call must leave the state of the case before it.
    // That is why 2 stays through the four refusals, until -0.9 is truncated to 0. The last case
    // leaves 1, which the device check after the loop expects.
    const Case cases[] = {
        {{0}, "", 0},
        {{2.7}, "", 2},  // truncated toward zero
        {{}, "Illegal argument count", 2},
        {{1, 1}, "Illegal argument count", 2},
        {{"true"}, "Illegal argument type: true/false expected", 2},
        {{Arg()}, "Illegal argument type: true/false expected", 2},
        {{-0.9}, "", 0},
        {{1}, "", 1},
    };
    for (const int32_t id : {a, b}) {
        // Starting at 2 makes the first case, which sets 0, a visible change, and gives both names
        // the same starting point.
        g_RenderStateCache.SetRenderState(RS_ALPHABLEND, 2);
        for (const Case& c : cases) {
            // One slot more than the arguments, so that `data()` points at a real Value even when
            // the list is empty.
            std::vector<Value> values(c.args.size() + 1);
            for (size_t i = 0; i < c.args.size(); ++i) Value_Copy(&values[i], &c.args[i].v);
            Value result;
            // Starts at 99, so a result of 0 shows that the routine wrote it, on refusal as well
            // as on success.
            Value_SetReal(&result, 99);
            g_BuiltinFunctions[id].routine(&result, nullptr, nullptr, static_cast<int>(c.args.size()), values.data());
            for (Value& v : values) Value_Free(&v);
            const std::string what = std::string(g_BuiltinFunctions[id].name) + " with " + std::to_string(c.args.size());
            EXPECT_EQ(result.Kind(), VALUE_REAL) << what;
            EXPECT_EQ(result.real, 0.0) << what;
            EXPECT_FALSE(g_ErrorShown) << what;  // reported without ending the game
            EXPECT_EQ(TakeError(), c.message) << what;
            EXPECT_EQ(g_RenderStateCache.GetRenderState(RS_ALPHABLEND), c.state) << what;
        }
        GraphicsFlush();
        EXPECT_EQ(dev->renderStates[D3DRS_ALPHABLENDENABLE], 1u);
    }
}

// A light is stored twice. The device gets the direction as given, while the shader table holds
// its negation with w = 1, so (0, 0, -1) is kept as (0, 0, 1, 1). Each light takes four floats
// there, so light 1 starts at index 4. A point light fills `posRange` and leaves its direction at
// four zeros.
TEST_F(D3DTest, LightsAreKeptForShadersAndSentToTheDevice) {
    Call("d3d_light_define_direction", {0, 0, 0, -1, 0x0080FF});
    const float* d = g_Lights.direction;
    EXPECT_EQ(std::vector<float>(d, d + 4), (std::vector<float>{0, 0, 1, 1}));
    EXPECT_EQ(dev->lights[0].type, 3u);
    EXPECT_EQ(dev->lights[0].direction[2], -1.0f);
    EXPECT_EQ(dev->lights[0].diffuse[0], 1.0f);  // red from byte 0
    EXPECT_FLOAT_EQ(dev->lights[0].diffuse[1], 128 / 255.0f);
    EXPECT_EQ(g_Lights.colour[3], 1.0f);
    Call("d3d_light_define_point", {1, 10, 20, 30, 0, 0xFFFFFF});
    EXPECT_EQ(dev->lights[1].type, 1u);
    EXPECT_EQ(dev->lights[1].attenuation1, 0.0f);  // range 0: no division
    EXPECT_EQ(std::vector<float>(g_Lights.posRange + 4, g_Lights.posRange + 8), (std::vector<float>{10, 20, 30, 0}));
    EXPECT_EQ(std::vector<float>(g_Lights.direction + 4, g_Lights.direction + 8), (std::vector<float>(4, 0)));
    Call("d3d_light_enable", {1, 1});
    EXPECT_TRUE(dev->lightOn[1]);
    EXPECT_EQ(g_Lights.enabled[1], 1.0f);
    EXPECT_EQ(g_Lights.ambient, 0xFFFFFFFFu);
    Call("d3d_light_define_ambient", {0x203040});
    EXPECT_EQ(g_Lights.ambient, 0x203040u);
    // The table keeps the ambient colour with red in the low byte, while the device takes red in
    // the high one: 0x203040 is sent as 0x403020.
    EXPECT_EQ(dev->renderStates[D3DRS_AMBIENT], 0x403020u);
    for (int bad : {8, -1}) {
        Call("d3d_light_enable", {bad, 1});
        EXPECT_EQ(TakeError(), "Light index out of range - must be between 0 and 7 (inclusive)") << bad;
        EXPECT_FALSE(g_ErrorShown);
    }
}

// A direction is divided by its length, so (3, 0, -4) of length 5 becomes (0.6, 0, -0.8). The tiny
// and huge cases need a length worked out in more range than an f32 has. A direction with no
// usable length becomes zero instead of spreading NaN into the lighting.
TEST_F(D3DTest, LightDirectionsAreMadeOneLongAndAZeroDirectionStaysZero) {
    struct Case {
        double dx, dy, dz;
        float want[3];  // the device's direction; the shader's is its negation
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {3, 0, -4, {0.6f, 0, -0.8f}},
        {0, 0, 0, {0, 0, 0}},                  // no length: a light that shines nowhere
        {nan, 1, 0, {0, 0, 0}},                // not a number: the same
        {1e-42, 0, 0, {1, 0, 0}},              // its f32 square is zero
        {3e38, 0, 3e38, {0.70710678f, 0, 0.70710678f}},  // its f32 squares overflow
        {1e300, 0, 0, {0, 0, 0}},              // infinite once an f32
    };
    for (const Case& c : cases) {
        Call("d3d_light_define_direction", {2, c.dx, c.dy, c.dz, 0xFFFFFF});
        const float* shader = g_Lights.direction + 8;
        const GpuLight& device = dev->lights[2];
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(device.direction[k], c.want[k], 1e-6) << c.dx << "," << c.dy << "," << c.dz << " axis " << k;
            EXPECT_NEAR(shader[k], -c.want[k], 1e-6) << c.dx << "," << c.dy << "," << c.dz << " axis " << k;
        }
        // w stays 1 even for a zero direction, so the entry still counts as a directional light.
        EXPECT_EQ(shader[3], 1.0f);
        EXPECT_EQ(device.type, 3u);
    }
}

// ---- matrices, the frustum and the world transform -----------------------------

// The 16 reals of an array result.
std::vector<double> CallMatrix(const char* name, std::initializer_list<Arg> args) {
    int32_t id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id));
    Value result, values[10];
    Value_SetReal(&result, 0);
    int n = 0;
    for (const Arg& a : args) Value_Copy(&values[n++], &a.v);
    g_BuiltinFunctions[id].routine(&result, nullptr, nullptr, n, values);
    for (Value& v : values) Value_Free(&v);
    std::vector<double> out;
    // Anything other than a filled array gives an empty vector, and the size check in ExpectNear
    // then fails instead of missing rows being read.
    if (result.Kind() == VALUE_ARRAY && result.arr && result.arr->rowCount > 0)
        for (int32_t i = 0; i < result.arr->rows[0].length; ++i) out.push_back(result.arr->rows[0].elements[i].real);
    Value_Free(&result);
    return out;
}

std::vector<double> Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, const char* what) {
    // Checked first, so the loop cannot run past the shorter list. The assertion leaves this
    // helper but not the test that called it.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << what << " element " << i;
}

// Matrices are row by row with the translation in elements 12 to 14, and vertices are multiplied
// from the left. A quarter turn about z therefore has (0, -1, 0) as its first row: the x axis
// turns to -y. In the product, the left matrix acts first, so the translation (1, 2, 3) scaled by
// (2, 3, 4) comes out as (2, 6, 12).
TEST_F(D3DTest, MatrixBuildAndMultiplyGiveTheHandComputedMatrices) {
    ExpectNear(CallMatrix("matrix_build", {0, 0, 0, 0, 0, 0, 1, 1, 1}), Identity(), "identity");
    ExpectNear(CallMatrix("matrix_build", {10, 20, 30, 0, 0, 0, 2, 2, 2}),
               {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 10, 20, 30, 1}, "scale and translation");
    ExpectNear(CallMatrix("matrix_build", {0, 0, 0, 0, 0, 90, 1, 1, 1}),
               {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "a quarter turn about z");
    ExpectNear(CallMatrix("matrix_build", {0, 0, 0, 90, 0, 0, 1, 1, 1}),
               {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1}, "a quarter turn about x");
    const std::vector<double> a = CallMatrix("matrix_build", {1, 2, 3, 10, 20, 30, 1, 2, 3});
    ExpectNear(CallMatrix("matrix_multiply", {a, Identity()}), a, "A x I");
    // A translation then a scale: the translation is scaled too.
    const std::vector<double> t = CallMatrix("matrix_build", {1, 2, 3, 0, 0, 0, 1, 1, 1});
    const std::vector<double> k = CallMatrix("matrix_build", {0, 0, 0, 0, 0, 0, 2, 3, 4});
    ExpectNear(CallMatrix("matrix_multiply", {t, k}), {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 2, 6, 12, 1}, "T x S");
    // A set matrix reads back, and the world matrix transforms vertices.
    Call("matrix_set", {MATRIX_WORLD, t});
    ExpectNear(CallMatrix("matrix_get", {MATRIX_WORLD}), t, "get after set");
    ExpectNear(CallMatrix("d3d_transform_vertex", {1, 1, 1}), {2, 3, 4}, "a vertex through the world");
    EXPECT_EQ(TakeError(), "");
}

// Unlike a bad light index, these errors set `g_ErrorShown`. The cases sit just past the limits:
// matrix types -1 and 3, and arrays of 15 and 17 elements where 16 are needed.
TEST_F(D3DTest, MatrixArgumentErrorsEndTheGame) {
    struct Case {
        const char* name;
        std::vector<Arg> args;
        const char* message;
    };
    const Case cases[] = {
        {"matrix_get", {3}, "Illegal matrix type"},
        {"matrix_get", {-1}, "Illegal matrix type"},
        {"matrix_get", {}, "Illegal argument count"},
        {"matrix_get", {"w"}, "Illegal argument type"},
        {"matrix_set", {2, std::vector<double>(15, 0.0)}, "Illegal matrix"},
        {"matrix_set", {2, 5}, "Illegal argument type"},
        {"matrix_multiply", {Identity(), std::vector<double>(17, 0.0)}, "Illegal matrix"},
        {"matrix_build", {0, 0, 0}, "Illegal argument count or type"},
        {"matrix_build", {0, 0, 0, 0, 0, "z", 1, 1, 1}, "Illegal argument type"},
        {"frustum_build", {1}, "Illegal argument count or type"},
        {"frustum_test_sphere", {"x", 0, 0, 1}, "Illegal argument type"},
        {"d3d_transform_vertex", {1, 2}, "Illegal argument count or type"},
    };
    for (const Case& c : cases) {
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(c.name, &id));
        Value result, values[10];
        Value_SetReal(&result, 0);
        for (size_t i = 0; i < c.args.size(); ++i) Value_Copy(&values[i], &c.args[i].v);
        g_BuiltinFunctions[id].routine(&result, nullptr, nullptr, static_cast<int>(c.args.size()), values);
        for (Value& v : values) Value_Free(&v);
        Value_Free(&result);
        EXPECT_EQ(LastRaised(), c.message) << c.name;
        EXPECT_TRUE(g_ErrorShown) << c.name;
        // The flag would otherwise stay set and let the next case pass without raising anything.
        ResetErrors();
    }
}

// A sphere is kept unless it lies wholly behind some plane. With the eye at z = -100 and 90
// degrees of view, the half width at z = 0 is 100. A centre at x = 110 is 10 / sqrt(2), about
// 7.07, beyond the side plane: radius 1 is dropped and radius 10 is kept. In depth, z = -99.5 is
// 0.5 in front of the near plane, more than its radius of 0.1.
TEST_F(D3DTest, TheFrustumKeepsSpheresInsideAndDropsThoseOutside) {
    // Before any build every plane is zero: only a negative radius fails.
    EXPECT_EQ(Call("frustum_test_sphere", {1e6, 0, 0, 0}), 1);
    // With zero planes every distance is 0, which is not below -0 but is below 1, the negated
    // radius. Both checks must come before the build that fills the planes.
    EXPECT_EQ(Call("frustum_test_sphere", {0, 0, 0, -1}), 0);
    // The eye at -100 looking along +z, 90 degrees each way (aspect 1), depth 1 .. 1000.
    Call("d3d_set_projection_ext", {0, 0, -100, 0, 0, 0, 0, 1, 0, 90, 1, 1, 1000});
    Call("frustum_build");
    struct Case {
        double x, y, z, radius;
        int inside;
    };
    const Case cases[] = {
        {0, 0, 0, 1, 1},       {0, 0, -150, 1, 0},   {0, 0, -150, 60, 1},  {0, 0, 1000, 1, 0},
        {90, 0, 0, 1, 1},      {110, 0, 0, 1, 0},    {110, 0, 0, 10, 1},   {0, -110, 0, 1, 0},
        {0, 0, 899, 1, 1},     {0, 0, -99.5, 0.1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Call("frustum_test_sphere", {c.x, c.y, c.z, c.radius}), c.inside) << c.x << "," << c.y << "," << c.z;
}

// The stack takes 51 pushes and refuses the next with 0. Top copies the newest matrix back to the
// world without removing it, which is why the discard after it still succeeds and leaves 50.
TEST_F(D3DTest, TheTransformStackHoldsFiftyOneMatrices) {
    Call("d3d_transform_stack_clear");
    EXPECT_EQ(Call("d3d_transform_stack_empty"), 1);
    EXPECT_EQ(Call("d3d_transform_stack_pop"), 0);
    Call("d3d_transform_set_translation", {5, 6, 7});
    for (int i = 0; i < 51; ++i) ASSERT_EQ(Call("d3d_transform_stack_push"), 1) << i;
    EXPECT_EQ(Call("d3d_transform_stack_push"), 0);
    // Changes the world matrix first, so the translation read below can have come from the stack
    // alone.
    Call("d3d_transform_set_identity");
    EXPECT_EQ(Call("d3d_transform_stack_top"), 1);
    ExpectNear(CallMatrix("matrix_get", {MATRIX_WORLD}), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}, "top");
    // The new scaling acts after what is already there: (1, 0, 0) moves to (6, 6, 7) and then
    // doubles to (12, 12, 14).
    Call("d3d_transform_add_scaling", {2, 2, 2});
    ExpectNear(CallMatrix("d3d_transform_vertex", {1, 0, 0}), {12, 12, 14}, "translated, then scaled");
    EXPECT_EQ(Call("d3d_transform_stack_discard"), 1);
    EXPECT_EQ(Call("d3d_transform_stack_empty"), 0);
    Call("d3d_transform_stack_clear");
    EXPECT_EQ(Call("d3d_transform_stack_empty"), 1);
    Call("d3d_transform_set_identity");
}

}  // namespace
}  // namespace gfx
