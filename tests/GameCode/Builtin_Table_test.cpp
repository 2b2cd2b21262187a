// The built-in table the started game runs with: every name registered once, each with a
// routine, and a row of every front end with the count (and the further optional arguments)
// its registrar gives.
#include <string>
#include <unordered_map>

#include "GameCode/GameFixture.h"

using namespace gametest;

TEST_F(GameTest, EveryBuiltinIsRegisteredOnceWithItsCount) {
    Start();
    ASSERT_GT(g_BuiltinFunctionCount, 1400);
    std::unordered_map<std::string, int32_t> at;
    for (int32_t i = 0; i < g_BuiltinFunctionCount; ++i) {
        const BuiltinFunction& f = g_BuiltinFunctions[i];
        EXPECT_NE(f.name[0], '\0') << "row " << i;
        EXPECT_NE(f.routine, nullptr) << f.name;
        const auto [where, first] = at.emplace(f.name, i);
        EXPECT_TRUE(first) << f.name << " at rows " << where->second << " and " << i;
    }

    const struct {
        const char* name;
        int32_t count, optional;
    } rows[] = {
        // guarded rows
        {"action_move", 2, 0},
        {"draw_background", 3, 0},
        {"date_create_datetime", 6, 0},
        {"font_add", 6, 0},
        {"draw_text", 3, 0},
        {"random", 1, 0},
        {"instance_create", 3, 0},
        {"object_exists", 1, 0},
        {"room_set_width", 2, 0},
        {"sound_play", 1, 0},
        {"draw_sprite", 4, 0},
        {"sprite_add", 6, 0},  // the current form (the older one takes 8)
        {"string_copy", 3, 0},
        {"surface_create", 2, 0},
        {"tile_add", 8, 0},
        {"window_set_caption", 1, 0},
        {"date_current_datetime", 0, 0},
        // rows whose routines check their own count
        {"audio_play_sound", 3, 0},
        {"buffer_create", 3, 0},
        {"buffer_create_from_vertex_buffer_ext", 5, 0},
        {"d3d_transform_vertex", 3, 0},
        {"ds_grid_read", 2, 1},
        {"event_perform", 2, 0},
        {"file_text_open_read", 1, 0},
        {"ini_open", 1, 0},
        {"json_decode", 1, 0},
        {"gamepad_is_connected", -1, 0},
        {"keyboard_check", 1, 0},
        {"script_execute", -1, 0},
        {"asset_get_type", 1, 0},
        {"shader_set_uniform_f", -1, 0},
        {"texture_set_stage", 2, 0},
        {"variable_global_get", 1, 0},
        {"vertex_format_add_position", 0, 0},
        {"vertex_position", 3, 0},
        {"vertex_create_buffer_from_buffer_ext", 4, 0},
        {"virtual_key_add", 5, 0},
    };
    for (const auto& row : rows) {
        const auto it = at.find(row.name);
        ASSERT_NE(it, at.end()) << row.name << " is not registered";
        const BuiltinFunction& f = g_BuiltinFunctions[it->second];
        EXPECT_EQ(f.argumentCount, row.count) << row.name;
        EXPECT_EQ(f.optionalCount, row.optional) << row.name;
    }
}
