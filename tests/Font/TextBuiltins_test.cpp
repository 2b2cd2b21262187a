// The draw_text built-ins on the recording device: a value that is not a
// string draws its text form, and the ext forms pass separation and width on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Graphics/Graphics_Text.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"
#include "Graphics/GraphicsFixture.h"

void InitGraphicsFunctions();

namespace {

class TextBuiltins : public gfx::DeviceTest {
protected:
    void SetUp() override {
        gfx::DeviceTest::SetUp();
        Code_Function_Free();
        InitGraphicsFunctions();
        Text_ResetDrawState();
    }
    void TearDown() override {
        Code_Function_Free();
        Text_Shutdown();
        gfx::DeviceTest::TearDown();
    }
    // The vertices drawn by one call of a registered built-in.
    uint32_t VerticesOf(const char* name, std::vector<Value> args) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        if (id < 0) return 0;
        ClearRecords();
        Value result{};
        g_BuiltinFunctions[id].routine(&result, nullptr, nullptr, int(args.size()), args.data());
        GraphicsFlush();
        uint32_t n = 0;
        for (const auto& d : dev->draws) n += d.vertices;
        for (Value& v : args) Value_Free(&v);
        return n;
    }
    uint32_t VerticesOfText(const char* text, int32_t separation, int32_t width) {
        ClearRecords();
        Text_Draw(10, 10, text, separation, width);
        GraphicsFlush();
        uint32_t n = 0;
        for (const auto& d : dev->draws) n += d.vertices;
        return n;
    }
    static Value Real(double d) {
        Value v{};
        Value_SetReal(&v, d);
        return v;
    }
    static Value Text(const char* s) {
        Value v{};
        Value_SetString(&v, s);
        return v;
    }
};

TEST_F(TextBuiltins, ARealDrawsItsTextForm) {
    // Reals take their two-decimal text form.
    const uint32_t expected = VerticesOfText("3.50", -1, -1);
    EXPECT_EQ(expected, 4u * 6u);
    EXPECT_EQ(VerticesOf("draw_text", {Real(10), Real(10), Real(3.5)}), expected);
    EXPECT_EQ(VerticesOf("draw_text", {Real(10), Real(10), Text("3.50")}), expected);
}

TEST_F(TextBuiltins, ExtFormsPassSeparationAndWidthAndColourFormsDraw) {
    // A width of one character puts each word on its own line: the same glyphs, so the
    // same vertex count as the text drawn with that width directly.
    const uint32_t wrapped = VerticesOfText("ab cd", 20, 8);
    EXPECT_EQ(VerticesOf("draw_text_ext", {Real(10), Real(10), Text("ab cd"), Real(20), Real(8)}), wrapped);
    EXPECT_GT(VerticesOf("draw_text_colour", {Real(10), Real(10), Text("ab"), Real(255), Real(255), Real(255),
                                              Real(255), Real(1)}),
              0u);
    EXPECT_GT(VerticesOf("draw_text_ext_transformed_colour",
                         {Real(10), Real(10), Text("ab"), Real(-1), Real(-1), Real(2), Real(2), Real(90), Real(0),
                          Real(0), Real(0), Real(0), Real(1)}),
              0u);
}

}  // namespace
