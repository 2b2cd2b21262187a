// The built-in effects: the systems and types the first effect makes, the
// speed factor, and each of the twelve effects' particle counts and lives at
// room speed 30 and at a room speed of 60 measured at 60 frames a second.
#include <cmath>

#include "ParticleFixture.h"

namespace {

using namespace particles;

struct EffectCase {
    const char* name;
    int32_t kind, size;
    int32_t count;             // particles made
    int32_t lifeMin, lifeMax;  // at room speed 30
    bool halfSpeedAt60;        // its speed is scaled (moving effects)
};

// Lives at room speed 30 (factor 1); rain and snow follow the room's height (480).
const EffectCase CASES[] = {
    {"small explosion", EF_EXPLOSION, 0, 21, 10, 15, true},
    {"medium explosion", EF_EXPLOSION, 1, 21, 12, 17, true},
    {"large explosion", EF_EXPLOSION, 2, 21, 15, 20, true},
    {"small ring", EF_RING, 0, 1, 10, 12, false},
    {"large ellipse", EF_ELLIPSE, 2, 1, 18, 20, false},
    {"small firework", EF_FIREWORK, 0, 75, 15, 25, true},
    {"medium firework", EF_FIREWORK, 5, 150, 20, 30, true},
    {"large firework", EF_FIREWORK, 2, 250, 30, 40, true},
    {"small smoke", EF_SMOKE, 0, 6, 25, 25, false},
    {"large rising smoke", EF_SMOKEUP, 2, 16, 50, 50, true},
    {"medium star", EF_STAR, 1, 1, 25, 25, false},
    {"large spark", EF_SPARK, 2, 1, 30, 30, false},
    {"small flare", EF_FLARE, 0, 1, 20, 20, false},
    {"medium cloud", EF_CLOUD, 1, 1, 100, 100, false},
    {"large rain", EF_RAIN, 2, 9, 96, 96, true},
    {"medium snow", EF_SNOW, 1, 3, 240, 240, true},
};

TEST_F(ParticleTest, EachEffectMakesItsParticlesWithTheirLives) {
    for (const EffectCase& c : CASES) {
        float slowSpeed = 0;
        for (const bool fast : {false, true}) {
            Particle_Init();
            room_.m_speed = fast ? 60 : 30;
            g_FrameTiming.fps = fast ? 60 : 30;
            const float f = fast ? 0.5f : 1.0f;
            Effect_Create(false, c.kind, 320, 240, c.size, 0x00FF00);
            const int32_t s = Effect_AboveSystem();
            ASSERT_EQ(Particle_ParticlesCount(s), c.count) << c.name;
            // The lives of the coloured particles (the explosion's black one is longer).
            for (const CParticle& p : System(s).particles) {
                if (p.colour == 0 && c.kind == EF_EXPLOSION) continue;
                EXPECT_GE(p.life, std::nearbyint(c.lifeMin / f)) << c.name << (fast ? " at 60" : "");
                EXPECT_LE(p.life, std::nearbyint(c.lifeMax / f)) << c.name << (fast ? " at 60" : "");
                EXPECT_EQ(p.colour, 0x00FF00) << c.name;
            }
            const float speed = Particle_TypeGet(System(s).particles[0].type)->speedMax;
            if (!fast) {
                slowSpeed = speed;
            } else if (c.halfSpeedAt60) {
                EXPECT_FLOAT_EQ(speed, slowSpeed * 0.5f) << c.name;
            }
            EXPECT_EQ(speed > 0, c.halfSpeedAt60) << c.name;
        }
    }
}

TEST_F(ParticleTest, ASmallExplosionAtSixtyStepsLivesTwiceAsLongAndMovesHalfAsFast) {
    Effect_Create(true, EF_EXPLOSION, 0, 0, 0, 0xFFFFFF);
    const int32_t s = Effect_BelowSystem();
    for (int k = 0; k < 20; ++k) {
        const CParticle& p = At(s, static_cast<size_t>(k));
        EXPECT_GE(p.life, 10);
        EXPECT_LE(p.life, 14);  // life 15 is the range's end, never drawn
        EXPECT_FLOAT_EQ(p.speed, 2);
    }
    EXPECT_EQ(At(s, 20).colour, 0);  // the black one comes last, drawn over the others
    Particle_Init();
    room_.m_speed = 60;
    g_FrameTiming.fps = 60;
    Effect_Create(true, EF_EXPLOSION, 0, 0, 0, 0xFFFFFF);
    for (int k = 0; k < 20; ++k) {
        const CParticle& p = At(Effect_BelowSystem(), static_cast<size_t>(k));
        EXPECT_GE(p.life, 20);
        EXPECT_LE(p.life, 29);
        EXPECT_FLOAT_EQ(p.speed, 1);
    }
}

TEST_F(ParticleTest, SpeedFactorFollowsTheRoomSpeedAndTheMeasuredRate) {
    struct Case {
        int32_t roomSpeed, fps;
        float factor;
    };
    for (const Case& c : {Case{30, 30, 1}, Case{20, 60, 1}, Case{60, 60, 0.5f}, Case{60, 55, 0.5f},
                          Case{60, 40, 30.0f / 40}, Case{60, 20, 1}, Case{90, 100, 30.0f / 90}}) {
        room_.m_speed = c.roomSpeed;
        g_FrameTiming.fps = c.fps;
        EXPECT_FLOAT_EQ(Effect_SpeedFactor(), c.factor) << c.roomSpeed << " at " << c.fps;
    }
    Run_Room = nullptr;
    EXPECT_FLOAT_EQ(Effect_SpeedFactor(), 1);
}

TEST_F(ParticleTest, TheFirstEffectTakesThirtyFiveTypesAndTwoSystems) {
    Effect_Create(false, 12, 0, 0, 1, 0);  // no such effect: only the preparation
    EXPECT_EQ(Particle_TypeCount(), EFFECT_TYPE_COUNT);
    EXPECT_EQ(Particle_SystemCount(), 2);
    EXPECT_EQ(Particle_ParticlesCount(Effect_BelowSystem()), 0);
    EXPECT_EQ(Particle_ParticlesCount(Effect_AboveSystem()), 0);
    EXPECT_EQ(System(Effect_BelowSystem()).depth, 100000);
    EXPECT_EQ(System(Effect_AboveSystem()).depth, -100000);
    EXPECT_EQ(Particle_TypeCreate(), EFFECT_TYPE_COUNT);
    // Later effects reuse them; the clear empties both systems and keeps them.
    Effect_Create(true, EF_RING, 0, 0, 1, 0);
    Effect_Create(false, EF_STAR, 0, 0, 1, 0);
    EXPECT_EQ(Particle_TypeCount(), EFFECT_TYPE_COUNT + 1);
    Effect_Clear();
    EXPECT_TRUE(Particle_SystemExists(Effect_BelowSystem()));
    EXPECT_EQ(Particle_ParticlesCount(Effect_BelowSystem()), 0);
    EXPECT_EQ(Particle_ParticlesCount(Effect_AboveSystem()), 0);
    // Destroyed systems and types are made again.
    Particle_SystemDestroy(Effect_AboveSystem());
    Particle_TypeDestroyAll();
    Effect_Create(false, EF_FLARE, 0, 0, 1, 0);
    EXPECT_EQ(Particle_ParticlesCount(Effect_AboveSystem()), 1);
    EXPECT_EQ(Particle_TypeCount(), EFFECT_TYPE_COUNT);
}

TEST_F(ParticleTest, AnEffectWhoseTypeWasDestroyedSaysSoAndMakesNothing) {
    Effect_Create(false, EF_CLOUD, 0, 0, 0, 0);
    Particle_TypeDestroy(Effect_TypeId(30));
    LogText().clear();
    Effect_Create(false, EF_CLOUD, 0, 0, 0, 0);
    EXPECT_EQ(LogText(), "part_particles_create :: particle type does not exist!");
    EXPECT_EQ(Particle_ParticlesCount(Effect_AboveSystem()), 1);
}

TEST_F(ParticleTest, RainAndSnowFallOverTheWholeRoom) {
    Effect_Create(true, EF_SNOW, 5000, 5000, 2, 0xFFFFFF);
    for (const CParticle& p : System(Effect_BelowSystem()).particles) {
        EXPECT_GE(p.x, -60);
        EXPECT_LT(p.x, 1.2f * 640 - 60);
        EXPECT_GE(p.y, -30);
        EXPECT_LT(p.y, -10);
    }
    EXPECT_EQ(Particle_ParticlesCount(Effect_BelowSystem()), 7);
}

}  // namespace
