// The graphics built-in table: names and argument counts as registered, and the
// argument conversions of the drawing-state, colour and text front ends.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Files/BuiltinFixture.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Text.h"

void InitGraphicsFunctions();

namespace {

class GraphicsBuiltins : public BuiltinFixture {
protected:
    void SetUp() override {
        BuiltinFixture::SetUp();
        Code_Function_Free();
        InitGraphicsFunctions();
        Draw_Init();
    }
};

TEST_F(GraphicsBuiltins, RegisteredNamesAndArgumentCounts) {
    // One line per family: every name registered, with the count the routine reads.
    const std::map<std::string, int> expected = {
        {"screen_save", 1}, {"screen_save_part", 5}, {"draw_getpixel", 2}, {"draw_getpixel_ext", 2},
        {"draw_set_color", 1}, {"draw_set_colour", 1}, {"draw_set_alpha", 1}, {"draw_get_color", 0},
        {"draw_get_colour", 0}, {"draw_get_alpha", 0}, {"draw_set_blend_mode", 1}, {"draw_set_blend_mode_ext", 2},
        {"draw_set_color_write_enable", 4}, {"draw_set_colour_write_enable", 4}, {"draw_set_alpha_test", 1},
        {"draw_set_alpha_test_ref_value", 1}, {"draw_get_alpha_test", 0}, {"draw_get_alpha_test_ref_value", 0},
        {"make_color", 3}, {"make_colour", 3}, {"make_color_rgb", 3}, {"make_colour_rgb", 3}, {"make_color_hsv", 3},
        {"make_colour_hsv", 3}, {"color_get_red", 1}, {"colour_get_red", 1}, {"color_get_green", 1},
        {"colour_get_green", 1}, {"color_get_blue", 1}, {"colour_get_blue", 1}, {"color_get_hue", 1},
        {"colour_get_hue", 1}, {"color_get_saturation", 1}, {"colour_get_saturation", 1}, {"color_get_value", 1},
        {"colour_get_value", 1}, {"merge_color", 3}, {"merge_colour", 3},
        {"draw_clear", 1}, {"draw_clear_alpha", 2}, {"draw_point", 2}, {"draw_line", 4}, {"draw_line_width", 5},
        {"draw_rectangle", 5}, {"draw_roundrect", 5}, {"draw_roundrect_ext", 7}, {"draw_triangle", 7},
        {"draw_circle", 4}, {"draw_ellipse", 5}, {"draw_arrow", 5}, {"draw_button", 5}, {"draw_healthbar", 11},
        {"draw_point_color", 3}, {"draw_point_colour", 3}, {"draw_line_color", 6}, {"draw_line_colour", 6},
        {"draw_line_width_color", 7}, {"draw_line_width_colour", 7}, {"draw_rectangle_color", 9},
        {"draw_rectangle_colour", 9}, {"draw_roundrect_color", 7}, {"draw_roundrect_colour", 7},
        {"draw_roundrect_color_ext", 9}, {"draw_roundrect_colour_ext", 9}, {"draw_triangle_color", 10},
        {"draw_triangle_colour", 10}, {"draw_circle_color", 6}, {"draw_circle_colour", 6},
        {"draw_ellipse_color", 7}, {"draw_ellipse_colour", 7}, {"draw_set_circle_precision", 1},
        {"font_get_uvs", 1}, {"font_get_texture", 1}, {"texture_exists", 1}, {"texture_set_interpolation", 1},
        {"texture_set_interpolation_ext", 2}, {"texture_set_repeat", 1}, {"texture_set_repeat_ext", 2},
        {"texture_get_width", 1}, {"texture_get_height", 1}, {"texture_preload", 1}, {"texture_set_priority", 2},
        {"draw_set_font", 1}, {"draw_set_halign", 1}, {"draw_set_valign", 1}, {"string_width", 1},
        {"string_height", 1}, {"string_width_ext", 3}, {"string_height_ext", 3},
        {"draw_text", 3}, {"draw_text_ext", 5}, {"draw_text_transformed", 6}, {"draw_text_ext_transformed", 8},
        {"draw_text_colour", 8}, {"draw_text_color", 8}, {"draw_text_transformed_colour", 11},
        {"draw_text_ext_colour", 10}, {"draw_text_ext_transformed_colour", 13},
        {"draw_text_transformed_color", 11}, {"draw_text_ext_color", 10}, {"draw_text_ext_transformed_color", 13},
    };
    for (const auto& [name, count] : expected) {
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(name.c_str(), &id)) << name;
        EXPECT_EQ(Code_Function_GetArgCount(id), count) << name;
    }
    // Nothing else, and each name once.
    EXPECT_EQ(g_BuiltinFunctionCount, int32_t(expected.size()));
}

TEST_F(GraphicsBuiltins, ArgumentConversions) {
    Call("draw_set_colour", {255.9});  // truncated
    EXPECT_EQ(Call("draw_get_colour").Real(), 255);
    Call("draw_set_circle_precision", {25.5});  // rounded to 26, then down to a multiple of 4
    EXPECT_EQ(Draw_GetCirclePrecision(), 24);
    EXPECT_EQ(Call("make_colour", {255.7, 1.2, 2.9}).Real(), 0x0201FF);
    EXPECT_EQ(Call("colour_get_green", {double(0x123456)}).Real(), 0x34);
    EXPECT_EQ(Call("colour_get_blue", {double(0x123456)}).Real(), 0x12);
    EXPECT_EQ(Call("merge_colour", {0.0, double(0xFFFFFF), 0.5}).Real(), 0x808080);
    EXPECT_EQ(Call("make_colour_hsv", {0.0, 255.0, 255.0}).Real(), 0x0000FF);
    EXPECT_EQ(Call("colour_get_hue", {double(0x0000FF)}).Real(), 0);
    EXPECT_EQ(Call("colour_get_saturation", {double(0x808080)}).Real(), 0);
    EXPECT_EQ(Call("colour_get_value", {double(0x0000FF)}).Real(), 255);
}

TEST_F(GraphicsBuiltins, StringMeasuresNeedAString) {
    EXPECT_EQ(Call("string_width", {12}).Real(), -1);
    EXPECT_EQ(TakeError(), "string_width: parameter is not a string!");
    EXPECT_EQ(Call("string_height", {12}).Real(), -1);
    EXPECT_EQ(TakeError(), "string_height: parameter is not a string!");
}

TEST_F(GraphicsBuiltins, ScreenSaveNeedsAName) {
    Call("screen_save", {""});
    EXPECT_EQ(TakeError(), "Trying to save screen to empty image file name.");
    Call("screen_save_part", {Arg(), 0, 0, 10, 10});
    EXPECT_EQ(TakeError(), "Trying to save screen to empty image file name.");
}

TEST_F(GraphicsBuiltins, FewerArgumentsThanRegisteredAreNotRead) {
    // draw_roundrect_ext reads seven arguments: a call with five does nothing.
    Result r = Call("draw_roundrect_ext", {0, 0, 10, 10, 1});
    EXPECT_EQ(r.Real(), 0);
    EXPECT_EQ(Call("make_colour", {1, 2}).Real(), 0);
}

}  // namespace
