// The built-in table the started game runs with: every name registered once, each with a
// routine, and a row of every front end with the count (and the further optional arguments)
// its registrar gives. And the helpers of GameApi.h that compute in place what a built-in
// function or variable gives: they give exactly that, bit for bit, over many inputs, the random
// ones from the same generator state and leaving it where the built-in leaves it, the room's
// questions for the same instance and place.
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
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

namespace {

bool HelperBitsEqual(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

class GameApiHelperTest : public GameTest {
protected:
    // An input of one of several kinds: wide, whole angles, multiples of 45, zero, small.
    double Pick(int i) {
        switch (i % 6) {
            case 0: return wide_(gen_);
            case 1: return std::round(angle_(gen_));
            case 2: return std::round(wide_(gen_) / 100) * 45;
            case 3: return 0.0;
            case 4: return angle_(gen_) / 1000;
            default: return std::round(wide_(gen_)) + 0.5;
        }
    }
    std::mt19937_64 gen_{77};
    std::uniform_real_distribution<double> wide_{-1e4, 1e4}, angle_{-720, 720};
};

TEST_F(GameApiHelperTest, RandomDrawsEqualTheBuiltins) {
    Start();
    for (int i = 0; i < 5000; ++i) {
        const double n = Pick(i), a = Pick(i + 1), b = Pick(i + 2);
        const uint32_t seed = static_cast<uint32_t>(gen_());
        Random_SetSeed(seed);
        const double drawn = Builtin("irandom", {n}).Real();
        const uint32_t after = Random_Next();
        Random_SetSeed(seed);
        ASSERT_TRUE(HelperBitsEqual(game::IRandom(n), drawn)) << n;
        ASSERT_EQ(Random_Next(), after) << n;

        Random_SetSeed(seed);
        const double chosen = Builtin("choose", {a, b, n}).Real();
        const uint32_t afterChoice = Random_Next();
        Random_SetSeed(seed);
        ASSERT_TRUE(HelperBitsEqual(game::ChooseReal({a, b, n}), chosen)) << a << " " << b << " " << n;
        ASSERT_EQ(Random_Next(), afterChoice);
    }
}

TEST_F(GameApiHelperTest, NumbersEqualTheBuiltins) {
    Start();
    for (int i = 0; i < 20000; ++i) {
        const double a = Pick(i), b = Pick(i + 1), c = Pick(i + 2);
        ASSERT_TRUE(HelperBitsEqual(game::Round(a), Builtin("round", {a}).Real())) << a;
        ASSERT_TRUE(HelperBitsEqual(game::DegToRad(a), Builtin("degtorad", {a}).Real())) << a;
        ASSERT_TRUE(HelperBitsEqual(game::SinRadians(a), Builtin("sin", {a}).Real())) << a;
        ASSERT_TRUE(HelperBitsEqual(game::LengthdirX(a, b), Builtin("lengthdir_x", {a, b}).Real())) << a << " " << b;
        ASSERT_TRUE(HelperBitsEqual(game::LengthdirY(a, b), Builtin("lengthdir_y", {a, b}).Real())) << a << " " << b;
        // Colours of 24 bits and beyond, amounts inside and outside 0..1.
        const double colour1 = std::fabs(std::round(a * 1677)), colour2 = std::fabs(std::round(b * 997));
        const double amount = c / 5000;
        ASSERT_TRUE(HelperBitsEqual(game::MergeColour(colour1, colour2, amount),
                                    Builtin("merge_colour", {colour1, colour2, amount}).Real()))
            << colour1 << " " << colour2 << " " << amount;
    }
}

TEST_F(GameApiHelperTest, RoomQuestionsEqualTheBuiltins) {
    Start();
    ASSERT_NE(Run_Room, nullptr);
    CInstance* probe = game::Make(o_visuals, 100, 100);
    ASSERT_NE(probe, nullptr);
    EXPECT_TRUE(HelperBitsEqual(game::RoomWidth(), game::Get(probe, VAR_room_width).Real()));
    EXPECT_TRUE(HelperBitsEqual(game::RoomHeight(), game::Get(probe, VAR_room_height).Real()));
    // A few walls about the probe, and the segment, box, point and place tests against them from many places.
    std::uniform_real_distribution<double> place(0, 400);
    for (int k = 0; k < 30; ++k) ASSERT_NE(game::Make(o_wall, place(gen_), place(gen_)), nullptr);
    int hits = 0;
    for (int i = 0; i < 3000; ++i) {
        const double x1 = place(gen_), y1 = place(gen_), x2 = place(gen_), y2 = place(gen_);
        const double line = game::CollisionLine(probe, x1, y1, x2, y2, o_wall);
        ASSERT_TRUE(HelperBitsEqual(line, Builtin("collision_line", {x1, y1, x2, y2, o_wall, 0, 0}, probe).Real()));
        const double box = game::CollisionRect(probe, x1, y1, x2, y2, o_wall);
        ASSERT_TRUE(HelperBitsEqual(box, Builtin("collision_rectangle", {x1, y1, x2, y2, o_wall, 0, 0}, probe).Real()));
        const double point = game::CollisionPoint(probe, x1, y1, o_wall);
        ASSERT_TRUE(HelperBitsEqual(point, Builtin("collision_point", {x1, y1, o_wall, 0, 0}, probe).Real()));
        const bool meets = game::PlaceMeeting(probe, x1, y1, o_wall);
        ASSERT_EQ(meets, game::Flag(Builtin("place_meeting", {x1, y1, o_wall}, probe)));
        hits += line != game::noone;
    }
    EXPECT_GT(hits, 100);
}

}  // namespace
