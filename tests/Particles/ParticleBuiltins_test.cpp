// The part_* and effect_* built-ins as game code calls them: the 61 names with
// their argument counts, rounding of ids and flags, and hostile arguments
// (missing systems and types, NaN, huge numbers, texts) that must give the
// stated messages and nothing worse.
#include <cmath>
#include <limits>

#include "Builtins/BuiltinTestUtil.h"
#include "ParticleFixture.h"

// Enters the part_* and effect_* names in the function table, where Call looks them up.
void InitParticleFunctions();

namespace {

using namespace particles;
using builtins::Arg;

// Runs each built-in the way game code does: by name through the function table, with arguments
// wrapped as Values. The tests thereby cover registration, conversion of arguments and the
// particle code behind them in one go, and read the outcome from the result, the log or the
// particle functions.
class ParticleBuiltins : public ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        // The table is emptied first, so that it holds the particle names alone and the count of
        // 61 can be exact.
        Code_Function_Free();
        InitParticleFunctions();
    }
    void TearDown() override {
        Code_Function_Free();
        ParticleTest::TearDown();
    }
    // The result's real; NaN when the built-in set none.
    double Call(const char* name, std::initializer_list<Arg> args) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        // EXPECT_TRUE does not stop the function, so this return keeps -1 from being used as a
        // function id.
        if (id < 0) return NAN;
        std::vector<Value> values;
        for (const Arg& a : args) values.push_back(builtins::MakeValue(a));
        Value result;
        // Starts as undefined so that a built-in that sets no result can be told from one that
        // returns 0.
        result.kind = VALUE_UNDEFINED;
        builtins::RunBuiltin(id, &result, values);
        for (Value& v : values) Value_Free(&v);
        // Read before the release below, after which the Value must not be used.
        const double real = result.Kind() == VALUE_REAL ? result.real : NAN;
        Value_Free(&result);
        return real;
    }
};

TEST_F(ParticleBuiltins, AllSixtyOneNamesAreRegisteredWithTheirCounts) {
    // Samples with 0 to 8 arguments, in both spellings of colour. The total at the end covers the
    // names not listed here.
    const std::pair<const char*, int> samples[] = {{"part_type_create", 0},      {"part_type_sprite", 5},
                                                   {"part_type_orientation", 6}, {"part_type_color_rgb", 7},
                                                   {"part_type_colour", 4},      {"part_type_alpha", 4},
                                                   {"part_system_drawit", 1},    {"part_particles_create_colour", 6},
                                                   {"part_emitter_region", 8},   {"part_emitter_stream", 4},
                                                   {"effect_create_above", 5},   {"effect_clear", 0}};
    for (const auto& [name, count] : samples) {
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(name, &id)) << name;
        EXPECT_EQ(g_BuiltinFunctions[id].argumentCount, count) << name;
    }
    EXPECT_EQ(g_BuiltinFunctionCount, 61);
}

TEST_F(ParticleBuiltins, IdsRoundHalvesToEvenAndFlagsCountFromOneHalf) {
    // Types 0 to 4 are made, and after 2 and 4 are destroyed 0, 1 and 3 remain. Rounding halves up
    // would turn 2.5 into the living 3, and cutting off the fraction would do the same to 3.5, so
    // both ids must reach a destroyed type.
    for (int k = 0; k < 5; ++k) Call("part_type_create", {});
    Call("part_type_destroy", {2.0});
    Call("part_type_destroy", {4.0});
    EXPECT_EQ(Call("part_type_exists", {2.5}), 0);   // type 2
    EXPECT_EQ(Call("part_type_exists", {3.5}), 0);   // type 4
    EXPECT_EQ(Call("part_type_exists", {0.5}), 1);   // type 0
    EXPECT_EQ(Call("part_type_exists", {2.51}), 1);  // type 3
    // After the type and the sprite come three flags: 0.5 is just enough to set one, 0.49 is not.
    Call("part_type_sprite", {0.0, 3.0, 0.5, 0.49, 1.0});
    const CParticleType& t = *Particle_TypeGet(0);
    EXPECT_TRUE(t.animate);
    EXPECT_FALSE(t.stretch);
    EXPECT_TRUE(t.randomImage);
    EXPECT_EQ(t.sprite, 3);
    // part_type_color and part_type_colour3 act alike.
    Call("part_type_color", {0.0, 1.0, 2.0, 3.0});
    const CParticleType a = *Particle_TypeGet(0);
    Call("part_type_colour3", {1.0, 1.0, 2.0, 3.0});
    const CParticleType& b = *Particle_TypeGet(1);
    EXPECT_EQ(a.colourMode, 2);
    EXPECT_EQ(b.colourMode, 2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a.colour[i], b.colour[i]);
}

TEST_F(ParticleBuiltins, SystemsParticlesAndEmittersThroughTheBuiltins) {
    const double type = Call("part_type_create", {});
    const double s = Call("part_system_create", {});
    EXPECT_EQ(s, 0);
    const double e = Call("part_emitter_create", {s});
    Call("part_emitter_region", {s, e, 0.0, 10.0, 0.0, 10.0, 1.0, 1.0});
    Call("part_emitter_burst", {s, e, type, 7.0});
    EXPECT_EQ(Call("part_particles_count", {s}), 7);
    // Only sets the emitter up. The two particles appear with the update that follows, 7 + 2 = 9.
    Call("part_emitter_stream", {s, e, type, 2.0});
    Call("part_system_update", {s});
    EXPECT_EQ(Call("part_particles_count", {s}), 9);
    EXPECT_EQ(Call("part_emitter_exists", {s, e}), 1);
    // Three more at a fixed place make 12.
    Call("part_particles_create_color", {s, 1.0, 2.0, type, 255.0, 3.0});
    EXPECT_EQ(Call("part_particles_count", {s}), 12);
    Call("part_particles_clear", {s});
    EXPECT_EQ(Call("part_particles_count", {s}), 0);
    Call("part_system_destroy", {s});
    EXPECT_EQ(Call("part_system_exists", {s}), 0);
    EXPECT_EQ(Call("part_particles_count", {s}), 0);
    // For a destroyed system the count is 0 and a new emitter's id is -1, and as the check below
    // shows, neither call writes a message.
    EXPECT_EQ(Call("part_emitter_create", {s}), -1);
    EXPECT_EQ(LogText(), "");
    // Setters leave the result alone.
    EXPECT_TRUE(std::isnan(Call("part_type_life", {type, 1.0, 2.0})));
}

TEST_F(ParticleBuiltins, HostileArgumentsGiveTheStatedMessagesAndNothingWorse) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), huge = 1e300;
    const double type = Call("part_type_create", {});
    const double s = Call("part_system_create", {});
    Call("part_particles_create", {nan, 0.0, 0.0, type, 1.0});
    // Compares the whole log, so it has to be cleared after each message.
    EXPECT_EQ(LogText(), "part_particles_create :: particle system does not exist!");
    LogText().clear();
    Call("part_particles_create", {s, 0.0, 0.0, huge, 1.0});
    EXPECT_EQ(LogText(), "part_particles_create :: particle type does not exist!");
    LogText().clear();
    Call("part_emitter_stream", {huge, 0.0, type, 1.0});
    EXPECT_EQ(LogText(), "part_emitter_stream :: particle system does not exist!");
    LogText().clear();
    // A huge count is cut at the system's limit; NaN counts and texts make nothing.
    Call("part_particles_create", {s, nan, huge, type, nan});
    // A text where a number is expected counts as none.
    Call("part_particles_create", {s, 0.0, 0.0, type, "many"});
    EXPECT_EQ(Call("part_particles_count", {s}), 0);
    Call("part_particles_create", {s, 0.0, 0.0, type, 1e12});
    EXPECT_EQ(Call("part_particles_count", {s}), 0);  // out of the int range: rounded to none
    // The largest int, so it survives the conversion and is then cut at the system's limit, unlike
    // 1e12 above, which does not fit an int at all.
    Call("part_particles_create", {s, 0.0, 0.0, type, 2147483647.0});
    EXPECT_EQ(Call("part_particles_count", {s}), PARTICLE_SYSTEM_MAX);
    // Makes room, as the full system could take none of the particles created below with the
    // extreme settings.
    Call("part_particles_clear", {s});
    // Every setter with NaN and huge values, then a few updates and a draw.
    for (const char* name : {"part_type_size", "part_type_speed", "part_type_direction"})
        Call(name, {type, nan, huge, -huge, nan});
    Call("part_type_orientation", {type, huge, nan, huge, huge, nan});
    Call("part_type_life", {type, huge, nan});
    Call("part_type_gravity", {type, nan, huge});
    Call("part_type_color_hsv", {type, -huge, huge, nan, 1.0, 2.0, 3.0});
    Call("part_type_alpha3", {type, nan, huge, -huge});
    Call("part_type_step", {type, huge, nan});
    // The type is named as its own successor, so a particle that dies refers back to the type it
    // came from.
    Call("part_type_death", {type, -huge, type});
    Call("part_particles_create", {s, 0.0, 0.0, type, 50.0});
    const double e = Call("part_emitter_create", {s});
    Call("part_emitter_region", {s, e, nan, huge, -huge, nan, nan, huge});
    Call("part_emitter_burst", {s, e, type, 20.0});
    // Several steps, so that the extreme speeds, sizes and lives pass through the update code more
    // than once and not just through the setters.
    for (int k = 0; k < 3; ++k) Call("part_system_update", {s});
    Call("part_system_drawit", {s});  // no device: nothing reaches a screen
    // Only the upper bound is checked, because how many particles survive depends on lives made
    // from NaN and 1e300.
    EXPECT_LE(Call("part_particles_count", {s}), PARTICLE_SYSTEM_MAX);
    Call("effect_create_above", {nan, nan, nan, nan, nan});
    Call("effect_create_below", {3.0, huge, -huge, huge, -1.0});
    // The same effect with a fourth argument of 2 gives 250 in the next test. With 1e300 it gives
    // 150, so a wild value still leads to a fixed, bounded number.
    EXPECT_EQ(Particle_ParticlesCount(Effect_BelowSystem()), 150);
}

TEST_F(ParticleBuiltins, EffectBuiltinsPlaceEffectsBelowAndAbove) {
    // Kind 3 makes 250 particles and kind 6 a single one, and the differing counts show that each
    // call filled its own system.
    Call("effect_create_below", {3.0, 10.0, 20.0, 2.0, 255.0});
    Call("effect_create_above", {6.0, 10.0, 20.0, 0.0, 255.0});
    EXPECT_EQ(Particle_ParticlesCount(Effect_BelowSystem()), 250);
    EXPECT_EQ(Particle_ParticlesCount(Effect_AboveSystem()), 1);
    Call("effect_clear", {});
    EXPECT_EQ(Particle_ParticlesCount(Effect_BelowSystem()), 0);
    // Clearing removes the particles but keeps the system, so later effects can go on using it.
    EXPECT_TRUE(Particle_SystemExists(Effect_AboveSystem()));
}

}  // namespace
