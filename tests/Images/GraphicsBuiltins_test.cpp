// The graphics built-in table: names and argument counts as registered, and the
// argument conversions of the drawing-state, colour and text front ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "Files/BuiltinFixture.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Text.h"

// Looks the built-ins up by name in the table that the registrars fill, then calls a few of them
// through the fixture and compares results and error messages. SetUp empties that table and runs
// four registrars, so ids and the total count start from nothing in each test. One shared list of
// families supplies the expected names: the first test compares counts with it, and the second
// registers afresh through InitTWLFunctions and uses it to check the order of ids. The remaining
// tests pass fractions, wrong kinds and short argument lists to see how the routines take them.
void InitDisplayFunctions();
void InitWindowFunctions();
void InitGraphicsFunctions();
void InitSurfaceFunctions();
void InitTWLFunctions();

namespace {

// Gives each test a function table filled by the display, window, graphics and surface registrars
// alone. The exact total in RegisteredNamesAndArgumentCounts rests on this set: a further
// registrar here would raise g_BuiltinFunctionCount above the number of names expected.
class GraphicsBuiltins : public BuiltinFixture {
protected:
    void SetUp() override {
        BuiltinFixture::SetUp();
        // Must come before the registrars. Entries left from elsewhere would shift the ids and add
        // to the count that is compared exactly below.
        Code_Function_Free();
        InitDisplayFunctions();
        InitWindowFunctions();
        InitGraphicsFunctions();
        InitSurfaceFunctions();
        Draw_Init();
    }
};

// The graphics table by family, in the order the families are registered, with
// the argument count of each name. The counts are those the routines read: the
// rounded rectangles' ext forms read 7 and 9, background_get_uvs and
// font_get_uvs one, display_reset two.
struct Family {
    // Family name: RegisteredHere decides by it, and failure messages print it.
    const char* name;
    // Built-in name and argument count. The order of names inside a family is not checked, since
    // the order test uses just the lowest and highest id of the family.
    std::vector<std::pair<const char*, int>> names;
};
// Built once, on the first call, and then shared by reference. A name added here changes the
// literal totals in RegisteredNamesAndArgumentCounts: 282 for the whole table, 204 without the
// families that RegisteredHere excludes.
const std::vector<Family>& GraphicsTable() {
    static const std::vector<Family> table = {
        {"display",
         {{"display_get_width", 0},
          {"display_get_height", 0},
          {"display_get_colordepth", 0},
          {"display_get_frequency", 0},
          {"display_get_orientation", 0},
          {"display_set_size", 2},
          {"display_set_colordepth", 1},
          {"display_set_frequency", 1},
          {"display_set_all", 4},
          {"display_test_all", 4},
          {"display_reset", 2},
          {"display_mouse_get_x", 0},
          {"display_mouse_get_y", 0},
          {"display_mouse_set", 2},
          {"draw_enable_drawevent", 1},
          {"draw_enable_swf_aa", 1},
          {"draw_set_swf_aa_level", 1},
          {"draw_get_swf_aa_level", 0}}},
        {"window",
         {{"window_set_visible", 1},
          {"window_get_visible", 0},
          {"window_set_fullscreen", 1},
          {"window_get_fullscreen", 0},
          {"window_set_showborder", 1},
          {"window_get_showborder", 0},
          {"window_set_showicons", 1},
          {"window_get_showicons", 0},
          {"window_set_stayontop", 1},
          {"window_get_stayontop", 0},
          {"window_set_sizeable", 1},
          {"window_get_sizeable", 0},
          {"window_set_caption", 1},
          {"window_get_caption", 0},
          {"window_set_cursor", 1},
          {"window_get_cursor", 0},
          {"window_set_color", 1},
          {"window_set_colour", 1},
          {"window_get_color", 0},
          {"window_get_colour", 0},
          {"window_set_min_width", 1},
          {"window_set_max_width", 1},
          {"window_set_min_height", 1},
          {"window_set_max_height", 1},
          {"window_set_position", 2},
          {"window_set_size", 2},
          {"window_set_rectangle", 4},
          {"window_center", 0},
          {"window_default", 0},
          {"window_get_x", 0},
          {"window_get_y", 0},
          {"window_get_width", 0},
          {"window_get_height", 0},
          {"window_get_visible_rects", 4},
          {"window_mouse_get_x", 0},
          {"window_mouse_get_y", 0},
          {"window_mouse_set", 2},
          {"window_view_mouse_get_x", 1},
          {"window_view_mouse_get_y", 1},
          {"window_view_mouse_set", 3},
          {"window_views_mouse_get_x", 0},
          {"window_views_mouse_get_y", 0},
          {"window_views_mouse_set", 2}}},
        {"screen", {{"screen_save", 1}, {"screen_save_part", 5}, {"draw_getpixel", 2}, {"draw_getpixel_ext", 2}}},
        {"drawing state",
         {{"draw_set_color", 1},
          {"draw_set_colour", 1},
          {"draw_set_alpha", 1},
          {"draw_get_color", 0},
          {"draw_get_colour", 0},
          {"draw_get_alpha", 0},
          {"draw_set_blend_mode", 1},
          {"draw_set_blend_mode_ext", 2},
          {"draw_set_color_write_enable", 4},
          {"draw_set_colour_write_enable", 4},
          {"draw_set_alpha_test", 1},
          {"draw_set_alpha_test_ref_value", 1},
          {"draw_get_alpha_test", 0},
          {"draw_get_alpha_test_ref_value", 0}}},
        {"colour",
         {{"make_color", 3},      {"make_colour", 3},      {"make_color_rgb", 3},       {"make_colour_rgb", 3},
          {"make_color_hsv", 3},  {"make_colour_hsv", 3},  {"color_get_red", 1},        {"colour_get_red", 1},
          {"color_get_green", 1}, {"colour_get_green", 1}, {"color_get_blue", 1},       {"colour_get_blue", 1},
          {"color_get_hue", 1},   {"colour_get_hue", 1},   {"color_get_saturation", 1}, {"colour_get_saturation", 1},
          {"color_get_value", 1}, {"colour_get_value", 1}, {"merge_color", 3},          {"merge_colour", 3}}},
        {"primitives",
         {{"draw_clear", 1},
          {"draw_clear_alpha", 2},
          {"draw_point", 2},
          {"draw_line", 4},
          {"draw_line_width", 5},
          {"draw_rectangle", 5},
          {"draw_roundrect", 5},
          {"draw_roundrect_ext", 7},
          {"draw_triangle", 7},
          {"draw_circle", 4},
          {"draw_ellipse", 5},
          {"draw_arrow", 5},
          {"draw_button", 5},
          {"draw_healthbar", 11},
          {"draw_path", 4},
          {"draw_point_color", 3},
          {"draw_point_colour", 3},
          {"draw_line_color", 6},
          {"draw_line_colour", 6},
          {"draw_line_width_color", 7},
          {"draw_line_width_colour", 7},
          {"draw_rectangle_color", 9},
          {"draw_rectangle_colour", 9},
          {"draw_roundrect_color", 7},
          {"draw_roundrect_colour", 7},
          {"draw_roundrect_color_ext", 9},
          {"draw_roundrect_colour_ext", 9},
          {"draw_triangle_color", 10},
          {"draw_triangle_colour", 10},
          {"draw_circle_color", 6},
          {"draw_circle_colour", 6},
          {"draw_ellipse_color", 7},
          {"draw_ellipse_colour", 7},
          {"draw_set_circle_precision", 1},
          {"draw_primitive_begin", 1},
          {"draw_primitive_begin_texture", 2},
          {"draw_primitive_end", 0},
          {"draw_vertex", 2},
          {"draw_vertex_color", 4},
          {"draw_vertex_colour", 4},
          {"draw_vertex_texture", 4},
          {"draw_vertex_texture_color", 6},
          {"draw_vertex_texture_colour", 6}}},
        {"textures",
         {{"sprite_get_uvs", 2},
          {"background_get_uvs", 1},
          {"font_get_uvs", 1},
          {"sprite_get_texture", 2},
          {"background_get_texture", 1},
          {"font_get_texture", 1},
          {"texture_exists", 1},
          {"texture_set_interpolation", 1},
          {"texture_set_interpolation_ext", 2},
          {"texture_set_blending", 1},
          {"texture_set_repeat", 1},
          {"texture_set_repeat_ext", 2},
          {"texture_get_width", 1},
          {"texture_get_height", 1},
          {"texture_preload", 1},
          {"texture_set_priority", 2}}},
        {"text",
         {{"draw_set_font", 1},
          {"draw_set_halign", 1},
          {"draw_set_valign", 1},
          {"string_width", 1},
          {"string_height", 1},
          {"string_width_ext", 3},
          {"string_height_ext", 3},
          {"draw_text", 3},
          {"draw_text_ext", 5},
          {"draw_text_transformed", 6},
          {"draw_text_ext_transformed", 8},
          {"draw_text_color", 8},
          {"draw_text_colour", 8},
          {"draw_text_transformed_color", 11},
          {"draw_text_transformed_colour", 11},
          {"draw_text_ext_color", 10},
          {"draw_text_ext_colour", 10},
          {"draw_text_ext_transformed_color", 13},
          {"draw_text_ext_transformed_colour", 13}}},
        {"sprites",
         {{"draw_self", 0},
          {"draw_sprite", 4},
          {"draw_sprite_ext", 9},
          {"draw_sprite_pos", 11},
          {"draw_sprite_stretched", 6},
          {"draw_sprite_stretched_ext", 8},
          {"draw_sprite_part", 8},
          {"draw_sprite_part_ext", 12},
          {"draw_sprite_general", 16},
          {"draw_sprite_tiled", 4},
          {"draw_sprite_tiled_ext", 8}}},
        {"backgrounds",
         {{"draw_background", 3},
          {"draw_background_ext", 8},
          {"draw_background_stretched", 5},
          {"draw_background_stretched_ext", 7},
          {"draw_background_part", 7},
          {"draw_background_part_ext", 11},
          {"draw_background_general", 15},
          {"draw_background_tiled", 3},
          {"draw_background_tiled_ext", 7}}},
        {"surfaces",
         {{"shader_enable_corner_id", 1},
          {"surface_create", 2},
          {"surface_create_ext", 3},
          {"surface_resize", 3},
          {"surface_free", 1},
          {"surface_exists", 1},
          {"surface_get_width", 1},
          {"surface_get_height", 1},
          {"surface_get_texture", 1},
          {"surface_set_target", 1},
          {"surface_set_target_ext", 2},
          {"surface_reset_target", 0},
          {"draw_surface", 3},
          {"draw_surface_ext", 8},
          {"draw_surface_stretched", 5},
          {"draw_surface_stretched_ext", 7},
          {"draw_surface_part", 7},
          {"draw_surface_part_ext", 11},
          {"draw_surface_general", 15},
          {"draw_surface_tiled", 3},
          {"draw_surface_tiled_ext", 7},
          {"surface_save", 2},
          {"surface_save_part", 6},
          {"surface_getpixel", 3},
          {"surface_getpixel_ext", 3},
          {"surface_copy", 4},
          {"surface_copy_part", 8}}},
        {"tiles",
         {{"tile_get_x", 1},
          {"tile_get_y", 1},
          {"tile_get_left", 1},
          {"tile_get_top", 1},
          {"tile_get_width", 1},
          {"tile_get_height", 1},
          {"tile_get_depth", 1},
          {"tile_get_visible", 1},
          {"tile_get_xscale", 1},
          {"tile_get_yscale", 1},
          {"tile_get_blend", 1},
          {"tile_get_alpha", 1},
          {"tile_get_background", 1},
          {"tile_set_visible", 2},
          {"tile_set_background", 2},
          {"tile_set_region", 5},
          {"tile_set_position", 3},
          {"tile_set_depth", 2},
          {"tile_set_scale", 3},
          {"tile_set_blend", 2},
          {"tile_set_alpha", 2},
          {"tile_get_count", 0},
          {"tile_get_id", 1},
          {"tile_get_ids", 0},
          {"tile_get_ids_at_depth", 1},
          {"tile_add", 8},
          {"tile_exists", 1},
          {"tile_delete", 1},
          {"tile_layer_hide", 1},
          {"tile_layer_show", 1},
          {"tile_layer_delete", 1},
          {"tile_layer_shift", 3},
          {"tile_layer_find", 3},
          {"tile_layer_delete_at", 3},
          {"tile_layer_depth", 2}}},
        {"skeleton",
         {{"skeleton_animation_set", 1},      {"skeleton_animation_get", 0},     {"skeleton_animation_mix", 3},
          {"skeleton_animation_set_ext", 2},  {"skeleton_animation_get_ext", 1}, {"skeleton_animation_get_duration", 1},
          {"skeleton_animation_clear", 1},    {"skeleton_skin_set", 1},          {"skeleton_skin_get", 0},
          {"skeleton_attachment_set", 2},     {"skeleton_attachment_get", 1},    {"skeleton_attachment_create", 8},
          {"skeleton_collision_draw_set", 1}, {"skeleton_bone_data_get", 2},     {"skeleton_bone_data_set", 2},
          {"skeleton_bone_state_get", 2},     {"skeleton_bone_state_set", 2},    {"draw_skeleton", 11},
          {"draw_skeleton_time", 11},         {"draw_skeleton_collision", 9},    {"skeleton_animation_list", 2},
          {"skeleton_skin_list", 2},          {"skeleton_slot_data", 2}}},
    };
    return table;
}
// Families registered by other modules' registrars or by later work.
bool RegisteredHere(const std::string& family) {
    // The four excluded families hold 11 + 9 + 35 + 23 = 78 names, which is the difference between
    // the 282 names of the table and the 204 expected from this fixture's registrars.
    return family != "sprites" && family != "backgrounds" && family != "tiles" && family != "skeleton";
}

// Walks the table and checks name and argument count of the families registered by SetUp, then
// compares totals in both directions: the table against fixed numbers, and the registered count
// against the table.
TEST_F(GraphicsBuiltins, RegisteredNamesAndArgumentCounts) {
    int expected = 0, total = 0;
    for (const Family& f : GraphicsTable()) {
        // Counted before the skip, so total covers the whole table and expected just the families
        // registered here.
        total += int(f.names.size());
        if (!RegisteredHere(f.name)) continue;
        for (const auto& [name, count] : f.names) {
            int32_t id = -1;
            // Fatal, because id would still be -1 after a failed lookup and the next line uses it.
            ASSERT_TRUE(Code_Function_Find(name, &id)) << name;
            EXPECT_EQ(Code_Function_GetArgCount(id), count) << name;
            ++expected;
        }
    }
    // A fixed number guards the table itself: a row deleted by mistake would otherwise simply go
    // unchecked.
    EXPECT_EQ(total, 282);
    EXPECT_EQ(expected, 204);
    // Nothing else, and each name once.
    EXPECT_EQ(g_BuiltinFunctionCount, int32_t(expected));
}

// Compares families as blocks of ids. For each one it finds the lowest and highest id and requires
// the lowest to lie above the highest of the last family that was found. Gaps between families are
// allowed, and so is a different order within one.
TEST_F(GraphicsBuiltins, FamiliesAreRegisteredInTableOrder) {
    // The whole start-up registration: a function's id is its position, so
    // every name of a family comes after every name of the families before it.
    Code_Function_Free();
    // Replaces the four registrars of SetUp, whose table was emptied on the line before, with the
    // full start-up order.
    InitTWLFunctions();
    // Starting at -1 lets the first family begin at id 0.
    int32_t previousMax = -1;
    std::string previous = "none";
    for (const Family& f : GraphicsTable()) {
        // Start values that any real id replaces: INT32_MAX for the minimum and -1 for the
        // maximum.
        int32_t lowest = INT32_MAX, highest = -1, found = 0;
        for (const auto& [name, count] : f.names) {
            int32_t id = -1;
            // A missing name is passed over here; for the families of RegisteredHere the count of
            // found names catches it below.
            if (!Code_Function_Find(name, &id)) continue;
            lowest = std::min(lowest, id);
            highest = std::max(highest, id);
            ++found;
        }
        // The families outside RegisteredHere may be present in part or not at all, so
        // completeness is not asked of them.
        if (RegisteredHere(f.name)) {
            EXPECT_EQ(found, int32_t(f.names.size())) << f.name;
        }
        // A family without a single registered name still has highest at -1. Carrying that into
        // previousMax would make the check of the next family pass at any position.
        if (!found) continue;
        // With 18 display names at ids 0 to 17, for example, the window family has to start at 18
        // or later.
        EXPECT_GT(lowest, previousMax) << f.name << " registered before the end of " << previous;
        previousMax = highest;
        previous = f.name;
    }
}

// Pins how real arguments become integers, and the byte order of a colour: red in the lowest byte,
// then green, then blue. The inputs have fractions for which truncating and rounding give
// different answers.
TEST_F(GraphicsBuiltins, ArgumentConversions) {
    Call("draw_set_colour", {255.9});  // truncated
    // Rounding 255.9 would give 256, which no longer fits the red byte; the expected 255 shows
    // that the fraction is dropped.
    EXPECT_EQ(Call("draw_get_colour").Real(), 255);
    Call("draw_set_circle_precision", {25.5});  // rounded to 26, then down to a multiple of 4
    EXPECT_EQ(Draw_GetCirclePrecision(), 24);
    // 255.7, 1.2 and 2.9 become 0xFF, 0x01 and 0x02, packed as blue, green, red: 0x0201FF.
    // Rounding would turn the blue part into 3.
    EXPECT_EQ(Call("make_colour", {255.7, 1.2, 2.9}).Real(), 0x0201FF);
    // In 0x123456 the bytes are blue 0x12, green 0x34 and red 0x56, so two getters that swapped
    // their shifts would be noticed.
    EXPECT_EQ(Call("colour_get_green", {double(0x123456)}).Real(), 0x34);
    EXPECT_EQ(Call("colour_get_blue", {double(0x123456)}).Real(), 0x12);
    // Halfway between 0 and 255 is 127.5 in each channel. The expected 0x80 is 128, so a merged
    // channel is rounded, unlike the arguments of make_colour.
    EXPECT_EQ(Call("merge_colour", {0.0, double(0xFFFFFF), 0.5}).Real(), 0x808080);
    // Hue 0 at full saturation and value is pure red, which is 0x0000FF in this byte order. The
    // three getters below take the conversion the other way.
    EXPECT_EQ(Call("make_colour_hsv", {0.0, 255.0, 255.0}).Real(), 0x0000FF);
    EXPECT_EQ(Call("colour_get_hue", {double(0x0000FF)}).Real(), 0);
    // A grey has equal channels and therefore no saturation, whatever its brightness.
    EXPECT_EQ(Call("colour_get_saturation", {double(0x808080)}).Real(), 0);
    EXPECT_EQ(Call("colour_get_value", {double(0x0000FF)}).Real(), 255);
}

// A number is not turned into text for measuring: 12 is refused instead of being measured as "12".
// The result is then -1, which cannot be mistaken for the width of an empty text, and the message
// begins with the name of the built-in that was called.
TEST_F(GraphicsBuiltins, StringMeasuresNeedAString) {
    EXPECT_EQ(Call("string_width", {12}).Real(), -1);
    EXPECT_EQ(TakeError(), "string_width: parameter is not a string!");
    EXPECT_EQ(Call("string_height", {12}).Real(), -1);
    EXPECT_EQ(TakeError(), "string_height: parameter is not a string!");
}

// Both ways of giving no file name, an empty string and an argument without a value, end in the
// same message. The rectangle of the second call is a valid one, so the name alone is the cause.
TEST_F(GraphicsBuiltins, ScreenSaveNeedsAName) {
    Call("screen_save", {""});
    EXPECT_EQ(TakeError(), "Trying to save screen to empty image file name.");
    Call("screen_save_part", {Arg(), 0, 0, 10, 10});
    EXPECT_EQ(TakeError(), "Trying to save screen to empty image file name.");
}

// Passes fewer arguments than the registered count directly to the routines, which have to look at
// the count they are given before they read that far.
TEST_F(GraphicsBuiltins, FewerArgumentsThanRegisteredAreNotRead) {
    // draw_roundrect_ext reads seven arguments: a call with five does nothing.
    Result r = Call("draw_roundrect_ext", {0, 0, 10, 10, 1});
    // The five values would be a complete draw_roundrect call, so the ext form must not fall back
    // to the shorter one.
    EXPECT_EQ(r.Real(), 0);
    // Reading the absent blue as 0 would give 1 + 2 * 256 = 513. The result 0 shows that no colour
    // was computed at all.
    EXPECT_EQ(Call("make_colour", {1, 2}).Real(), 0);
}

}  // namespace
