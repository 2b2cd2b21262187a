// Game shaders and vertex buffers on the GL device: a pass-through shader draws
// the pixels the device's own shader draws, a tinting shader changes them as its
// uniform says, a reset restores them, a shader that does not build leaves the
// device's own drawing; a frozen vertex buffer of 10,000 triangles draws the
// frame the same triangles draw through the primitive builder.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "FormWriter.h"
#include "Files/Base/Form_Image.h"
#include "Files/Buffer/Buffer_Vertex.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics_API/Graphics_Shader.h"
#include "Files/Graphics_API/Graphics_VertexFormat.h"
#include "Files/Runner/Runner_Load.h"
#include "Graphics/BuiltinCall.h"
#include "Graphics/ShaderTestTexts.h"
#include "GraphicsGpu/GlTestDevice.h"

// Compares whole frames read back from the GL device to show that game shaders and vertex buffers
// draw what the device's own path draws. The fixture builds a form with three shaders in memory,
// loads it through Form_ProcessChunks and clears the frame. The tests then work mostly through the
// built-ins: they take a reference frame drawn without a game shader or vertex buffer, and expect
// later frames to equal it or to differ by a known tint.
void InitShaderFunctions();
void InitVertexFunctions();

namespace fw = formwriter;
using namespace gfx;
using namespace gfx::shader_texts;

namespace {

constexpr int W = 64, H = 48;
constexpr uint32_t BLACK = 0xFF000000;

// Throws instead of returning, so a form reported as corrupt ends SetUp and is not loaded further.
[[noreturn]] void Refuse(const char* message) { throw std::string(message); }

// Only source slots 4 (vertex) and 5 (fragment) are filled. The attribute names stand in the order
// position, colour, texture coordinate, the same order in which the vertex format of the last test
// adds its parts.
fw::Shader Make(const char* name, const char* vs, const char* fs, uint32_t kind) {
    fw::Shader s;
    s.name = name;
    s.kind = kind;
    s.sources[4] = vs;
    s.sources[5] = fs;
    s.attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
    return s;
}

class GlShaders : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(GlTest_StartDevice(W, H));
        Form_SetCorruptHandler(Refuse);
        Code_Function_Free();
        InitShaderFunctions();
        InitVertexFunctions();
        ResetErrors();
        g_DrawState = DrawState();
        Draw_Init();
        Draw_Clear(BLACK);
        fw::Form form;
        // The order of adding gives the index the tests pass to the built-ins: 0 passes through, 1
        // tints, 2 does not build.
        form.addShader(Make("sh_pass", PASS_VERTEX, PASS_FRAGMENT, 1));
        form.addShader(Make("sh_tint", COLUMN_VERTEX, TINT_FRAGMENT, 2));
        form.addShader(Make("sh_broken", PASS_VERTEX, BROKEN_FRAGMENT, 1));
        // The loader gets a bare pointer to these bytes. As a member they last until after
        // TearDown has freed the form's resources.
        image_ = form.build();
        ASSERT_FALSE(image_.empty()) << form.error();
        Form_ProcessChunks(image_.data(), image_.size());
        ResetErrors();  // the broken shader's report at load
    }
    void TearDown() override {
        // Shaders, buffers and form resources are released while the device still runs; it is
        // stopped only after them.
        Shader_Free();
        VertexBuffer_FreeAll();
        VertexFormat_Reset();
        Form_FreeResources();
        Form_SetCorruptHandler(nullptr);
        Code_Function_Free();
        ResetErrors();
        GlTest_StopDevice();
        g_DrawState = DrawState();
        Draw_Init();
    }
    // A frame of one rectangle of colour 0x4080C0 (red 0xC0) from (8, 8) to (40, 30).
    std::vector<uint32_t> Rectangle() {
        Draw_Clear(BLACK);
        Draw_SetColour(0x4080C0);
        Draw_Rectangle(8, 8, 40, 30, false);
        return GlTest_ReadFrameABGR(W, H);
    }
    // Rows lie top first, W words each, so (20, 20) is word 20 * 64 + 20 = 1300. The caller keeps
    // x and y inside the frame.
    static uint32_t At(const std::vector<uint32_t>& f, int x, int y) { return f[static_cast<size_t>(y) * W + x]; }

    fw::Image image_;
};

TEST_F(GlShaders, PassThroughMatchesTheDeviceShaderTintChangesPixelsAndResetRestoresThem) {
    ASSERT_EQ(Call("shader_is_compiled", {0}), 1);
    ASSERT_EQ(Call("shader_is_compiled", {1}), 1);
    const std::vector<uint32_t> plain = Rectangle();
    ASSERT_EQ(At(plain, 20, 20), 0xFF4080C0u);  // 0xAABBGGRR: red 0xC0
    ASSERT_EQ(At(plain, 2, 2), BLACK);

    Call("shader_set", {0});
    EXPECT_EQ(Rectangle(), plain);

    Call("shader_set", {1});
    // The handle is looked up in shader 1 by name, but shader_set_uniform_f names no shader, so
    // shader 1 is made current first.
    const double tint = Call("shader_get_uniform", {1, "u_tint"});
    ASSERT_GE(tint, 0);
    Call("shader_set_uniform_f", {tint, 0.0, 1.0, 0.5, 1.0});  // no red, all green, half blue
    const std::vector<uint32_t> tinted = Rectangle();
    // Red is the low byte: 0xC0 * 0 gives 0, green 0x80 * 1 stays 0x80, and blue 0x40 * 0.5 gives
    // 0x20, with 1 allowed for rounding.
    const uint32_t p = At(tinted, 20, 20);
    EXPECT_EQ(p & 0xFF, 0u) << std::hex << p;
    EXPECT_EQ((p >> 8) & 0xFF, 0x80u) << std::hex << p;
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 0x20, 1) << std::hex << p;
    EXPECT_EQ(At(tinted, 2, 2), BLACK);
    // The uniform keeps its value: set again to white it gives the plain picture.
    Call("shader_set_uniform_f", {tint, 1, 1, 1, 1});
    EXPECT_EQ(Rectangle(), plain);

    Call("shader_reset");
    EXPECT_EQ(Rectangle(), plain);
    EXPECT_EQ(TakeError(), "");
}

TEST_F(GlShaders, AShaderThatDidNotBuildIsReportedAndTheGameDrawsOn) {
    // A failed build does not stop the load: the shader keeps its index and its error text, and
    // setting it makes a report without raising the shown-error flag.
    EXPECT_EQ(Call("shader_is_compiled", {2}), 0);
    EXPECT_NE(Shader_Get(2)->error, nullptr);
    const std::vector<uint32_t> plain = Rectangle();
    Call("shader_set", {2});
    EXPECT_NE(TakeReport(), "");
    EXPECT_FALSE(g_ErrorShown);
    EXPECT_EQ(Rectangle(), plain);
}

TEST_F(GlShaders, AFrozenBufferOfTenThousandTrianglesDrawsLikeThePrimitiveBuilder) {
    // Triangles over the frame in rows, each a colour of its own.
    struct Vertex {
        float x, y;
        uint32_t argb;
        float u, v;
    };
    std::vector<Vertex> vertices;
    for (int t = 0; t < 10000; ++t) {
        // A grid of 100 x 100 start points, 0.64 by 0.48 pixels apart: triangle 205 starts at
        // (3.2, 0.96). The triangles are several pixels wide and overlap, so the frames match only
        // if the drawing order is kept as well.
        const float x = static_cast<float>(t % 100) * 0.64f, y = static_cast<float>(t / 100) * 0.48f;
        // The unsigned product wraps, and the shift leaves 24 bits below the opaque alpha: t = 1
        // gives 0x9E3779B1, so the colour is 0xFF9E3779.
        const uint32_t argb = 0xFF000000u | static_cast<uint32_t>(t * 2654435761u >> 8);
        const bool flip = t % 2 == 1;
        vertices.push_back({x, y, argb, 0, 0});
        vertices.push_back({x + (flip ? 3.0f : 7.0f), y + 1.0f, argb, 0, 0});
        vertices.push_back({x + 1.0f, y + (flip ? 6.0f : 4.0f), argb, 0, 0});
    }
    Draw_Clear(BLACK);
    // 999 is a multiple of 3, so no triangle is split between batches: 30 batches of 333
    // triangles, then one of the last 10.
    for (size_t first = 0; first < vertices.size(); first += 999) {
        Draw_PrimitiveBegin(PR_TRIANGLELIST, -1);
        for (size_t i = first; i < std::min(first + 999, vertices.size()); ++i) {
            const Vertex& v = vertices[i];
            // Swaps red and blue for the draw call, 0xFF9E3779 becoming 0x79379E; alpha goes
            // separately as 1.0.
            const int32_t bgr = static_cast<int32_t>(((v.argb & 0xFF) << 16) | (v.argb & 0xFF00) | ((v.argb >> 16) & 0xFF));
            Draw_VertexTextureColour(v.x, v.y, v.u, v.v, bgr, 1.0);
        }
        Draw_PrimitiveEnd();
    }
    const std::vector<uint32_t> primitives = GlTest_ReadFrameABGR(W, H);

    Call("vertex_format_begin");
    Call("vertex_format_add_position");
    Call("vertex_format_add_colour");
    Call("vertex_format_add_textcoord");
    const double format = Call("vertex_format_end");
    const double vb = Call("vertex_create_buffer");
    Call("vertex_begin", {vb, format});
    // Each vertex is written in the order the format was declared. vertex_argb takes the word
    // unswapped, and a double holds its 32 bits exactly.
    for (const Vertex& v : vertices) {
        Call("vertex_position", {vb, v.x, v.y});
        Call("vertex_argb", {vb, static_cast<double>(v.argb)});
        Call("vertex_texcoord", {vb, v.u, v.v});
    }
    Call("vertex_end", {vb});
    ASSERT_EQ(Call("vertex_get_number", {vb}), 30000);
    Draw_Clear(BLACK);
    Call("vertex_submit", {vb, PR_TRIANGLELIST, -1});
    EXPECT_EQ(GlTest_ReadFrameABGR(W, H), primitives) << "batched";
    // The same buffer is submitted again after freezing, so a difference here comes from the
    // frozen path and not from the data.
    Call("vertex_freeze", {vb});
    Draw_Clear(BLACK);
    Call("vertex_submit", {vb, PR_TRIANGLELIST, -1});
    const std::vector<uint32_t> frozen = GlTest_ReadFrameABGR(W, H);
    EXPECT_EQ(frozen, primitives) << "frozen";
    int lit = 0;
    // Frames that are all black would also compare equal, so more than 1536 of the 3072 pixels
    // must be lit.
    for (uint32_t p : frozen) lit += p != BLACK;
    EXPECT_GT(lit, W * H / 2);
    EXPECT_EQ(TakeError(), "");
}

}  // namespace
