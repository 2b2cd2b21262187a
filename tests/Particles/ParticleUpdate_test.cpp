// Particle types, systems, emitters and the update, on seeded random draws:
// id reuse, the colour and alpha modes along the life, ranges given
// backwards, bursts with negative counts, the region shapes, gravity, the
// wiggles, death and step spawning and their guards.
#include <cmath>
#include <limits>
#include <map>

#include "ParticleFixture.h"

namespace {

using namespace particles;

// The fixture empties the tables before every test, so ids count up from 0 here. Several tests
// below rely on this and write type 0 for the first type they made.
TEST_F(ParticleTest, TypeAndSystemIdsReuseTheLowestFreeSlot) {
    const int32_t a = Particle_TypeCreate(), b = Particle_TypeCreate(), c = Particle_TypeCreate();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(c, 2);
    Particle_TypeDestroy(b);
    EXPECT_FALSE(Particle_TypeExists(b));
    EXPECT_EQ(Particle_TypeCreate(), b);
    EXPECT_EQ(Particle_TypeCreate(), 3);
    EXPECT_EQ(Particle_SystemCreate(), 0);
    EXPECT_EQ(Particle_SystemCreate(), 1);
    Particle_SystemDestroy(0);
    EXPECT_EQ(Particle_SystemCreate(), 0);
    // Holes made out of order fill lowest first; a slot destroyed twice is
    // handed out once.
    Particle_TypeDestroy(3);
    Particle_TypeDestroy(1);
    Particle_TypeDestroy(1);
    EXPECT_EQ(Particle_TypeCreate(), 1);
    EXPECT_EQ(Particle_TypeCreate(), 3);
    EXPECT_EQ(Particle_TypeCreate(), 4);
    // Ids that name nothing are ignored.
    for (int32_t bad : {-1, 99, std::numeric_limits<int32_t>::min()}) {
        // The smallest integer and -1 try the lower bound of the id check, 99 the upper one. Each
        // call must return quietly, with false, 0 or -1 where it has a result.
        Particle_TypeShape(bad, 3);
        EXPECT_FALSE(Particle_TypeExists(bad));
        EXPECT_EQ(Particle_ParticlesCount(bad), 0);
        EXPECT_EQ(Particle_EmitterCreate(bad), -1);
    }
}

TEST_F(ParticleTest, SettersStoreAlphasAndClearKeepsTheBlendAndLastColourParameters) {
    const int32_t t = Particle_TypeCreate();
    CParticleType& type = *Particle_TypeGet(t);
    Particle_TypeAlpha2(t, 0.2f, 0.8f);
    EXPECT_FLOAT_EQ(type.alpha1, 0.2f);
    // The two-value form still fills all three points: the middle one is the mean, (0.2 + 0.8) / 2
    // = 0.5.
    EXPECT_FLOAT_EQ(type.alpha2, 0.5f);
    EXPECT_FLOAT_EQ(type.alpha3, 0.8f);
    EXPECT_EQ(type.colour[3], 0);  // a new record's last three parameters are 0
    // Fills all six colour parameters, so that the clear further down can be seen to reset the
    // first and leave the last three alone.
    Particle_TypeColourRGB(t, 1, 2, 3, 4, 5, 6);
    Particle_TypeBlend(t, true);
    Particle_TypeSprite(t, 4, false, true, true);
    Particle_TypeShape(t, 7);
    // Setting a shape drops the sprite, but setting a sprite leaves the shape number in place. The
    // order of the two calls therefore decides what is drawn.
    EXPECT_EQ(type.sprite, -1);  // the shape draws again
    Particle_TypeSprite(t, 4, false, true, true);
    EXPECT_EQ(type.shape, 7);  // kept while the sprite draws
    Particle_TypeClear(t);
    EXPECT_TRUE(type.additive);
    EXPECT_EQ(type.colour[0], 0xFFFFFF);
    EXPECT_EQ(type.colour[3], 4);
    EXPECT_EQ(type.colour[5], 6);
    EXPECT_EQ(type.sprite, -1);
    EXPECT_EQ(type.colourMode, 0);
    EXPECT_FLOAT_EQ(type.gravityDirection, 270);
}

// Seeded draws are counted in the middle fifth of the range, 14 to 16 out of 10 to 20. A uniform
// spread puts 0.2 of them there, the gaussian more than 0.3, the inverse gaussian less than 0.1.
TEST_F(ParticleTest, RandomRangesStayInsideAndBackwardsRangesGiveTheMinimum) {
    struct Case {
        int32_t distribution;
        float middleShare;  // share of draws in the middle fifth, at least / at most
        bool denseMiddle;
    };
    for (const Case& c : {Case{PS_DISTR_LINEAR, 0.2f, false}, Case{PS_DISTR_GAUSSIAN, 0.3f, true},
                          Case{PS_DISTR_INVGAUSSIAN, 0.1f, false}}) {
        int middle = 0;
        for (int k = 0; k < 20000; ++k) {
            const float v = Particle_RandomRange(10, 20, c.distribution);
            ASSERT_GE(v, 10.0f);
            ASSERT_LT(v, 20.0f);
            middle += v >= 14 && v < 16;
        }
        const float share = middle / 20000.0f;
        if (c.denseMiddle) {
            EXPECT_GT(share, c.middleShare) << c.distribution;
        } else if (c.distribution == PS_DISTR_LINEAR) {
            // With 20000 draws the share's standard deviation is about 0.003, so 0.02 leaves ample
            // room for chance.
            EXPECT_NEAR(share, c.middleShare, 0.02f);
        } else {
            EXPECT_LT(share, c.middleShare) << c.distribution;
        }
        // Exact equality is intended: a range whose end is not above its start returns the start
        // itself, with no arithmetic on it.
        EXPECT_EQ(Particle_RandomRange(0.4f, 0.3f, c.distribution), 0.4f);
        EXPECT_EQ(Particle_RandomRange(5, 5, c.distribution), 5.0f);
    }
    // A size range given backwards starts every particle at its minimum.
    const int32_t s = OneParticle([](int32_t t) { Particle_TypeSize(t, 0.4f, 0.3f, 0, 0); });
    Particle_ParticlesCreate(s, 0, 0, 0, 50);
    for (const CParticle& p : System(s).particles) EXPECT_EQ(p.size, 0.4f);
}

// Each case colours a lone particle that belongs to no system. Modes that draw at random get equal
// bounds, which makes their result certain: red 10, green 20 and blue 30 always give 0x1E140A,
// with blue in the high byte.
TEST_F(ParticleTest, ColourModesAtTheirPointsOfLife) {
    struct Case {
        const char* name;
        void (*shape)(int32_t);
        int32_t age, life, colour;
    };
    const Case cases[] = {
        {"fixed", [](int32_t t) { Particle_TypeColour1(t, 0x123456); }, 30, 100, 0x123456},
        {"two at start", [](int32_t t) { Particle_TypeColour2(t, 0x0000FF, 0xFF0000); }, 0, 100, 0x0000FF},
        {"two at half", [](int32_t t) { Particle_TypeColour2(t, 0x0000FF, 0xFF0000); }, 50, 100, 0x800080},
        {"two past end", [](int32_t t) { Particle_TypeColour2(t, 0x0000FF, 0xFF0000); }, 150, 100, 0xFF0000},
        {"three at start", [](int32_t t) { Particle_TypeColour3(t, 0x0000FF, 0x00FF00, 0xFF0000); }, 0, 100, 0x0000FF},
        {"three at half", [](int32_t t) { Particle_TypeColour3(t, 0x0000FF, 0x00FF00, 0xFF0000); }, 50, 100, 0x00FF00},
        {"three at end", [](int32_t t) { Particle_TypeColour3(t, 0x0000FF, 0x00FF00, 0xFF0000); }, 100, 100, 0xFF0000},
        {"rgb", [](int32_t t) { Particle_TypeColourRGB(t, 10, 10, 20, 20, 30, 30); }, 0, 100, 0x1E140A},
        {"hsv grey", [](int32_t t) { Particle_TypeColourHSV(t, 0, 0, 0, 0, 128, 128); }, 0, 100, 0x808080},
        {"mix of equal", [](int32_t t) { Particle_TypeColourMix(t, 0x445566, 0x445566); }, 0, 100, 0x445566},
    };
    for (const Case& c : cases) {
        const int32_t t = Particle_TypeCreate();
        c.shape(t);
        CParticle p{};
        p.type = t;
        p.age = c.age;
        // The share of life spent is age over life. At 50 of 100 each channel of the two-colour
        // blend is 127.5, rounded to 0x80; at 150 of 100 the blend stays on its last colour
        // instead of running past it.
        p.life = c.life;
        // The "fixed" case has age 30 and expects this same value, because a fixed colour is
        // chosen at age 0 and then left alone.
        p.colour = 0x123456;  // what the fixed modes keep after age 0
        Particle_ComputeColour(p);
        EXPECT_EQ(p.colour, c.colour) << c.name;
    }
}

// Alpha runs from the first value to the second over half the life, then to the third. For 1, 1, 0
// with life 10, age 7 is (7 - 5) / 5 = 0.4 into the second half, so alpha is 1 - 0.4 = 0.6.
TEST_F(ParticleTest, AlphaFollowsTheThreePointsOfLife) {
    struct Case {
        float a1, a2, a3;
        int32_t life, updates;
        float alpha;
    };
    // After n updates the age is n.
    for (const Case& c :
         {Case{1, 1, 0, 10, 5, 1.0f}, Case{1, 1, 0, 10, 2, 1.0f}, Case{1, 1, 0, 10, 7, 0.6f},
          Case{0, 1, 0.5f, 10, 5, 1.0f}, Case{0, 1, 0.5f, 10, 1, 0.2f}, Case{0, 1, 0.5f, 10, 9, 0.6f}}) {
        Particle_Init();
        const int32_t s = OneParticle([&](int32_t t) {
            Particle_TypeAlpha3(t, c.a1, c.a2, c.a3);
            Particle_TypeLife(t, c.life, c.life);
        });
        EXPECT_EQ(At(s, 0).alpha, c.a1);
        for (int k = 0; k < c.updates; ++k) Particle_SystemUpdate(s);
        // All update counts stay below the life of 10, so the particle must still be there;
        // without this check the next line could index an empty list.
        ASSERT_EQ(Particle_ParticlesCount(s), 1);
        EXPECT_NEAR(At(s, 0).alpha, c.alpha, 1e-6) << c.a1 << " " << c.a2 << " " << c.a3 << " at " << c.updates;
    }
}

TEST_F(ParticleTest, ParticlesLiveUntilTheirAgeReachesTheirLife) {
    const int32_t s = OneParticle([](int32_t t) { Particle_TypeLife(t, 3, 3); });
    // Direct creation takes a count of 0 or less as nothing to do, without a message. Emitter
    // bursts read a negative count as a chance instead.
    Particle_ParticlesCreate(s, 0, 0, 0, 0);
    Particle_ParticlesCreate(s, 0, 0, 0, -3);
    EXPECT_EQ(Particle_ParticlesCount(s), 1);
    EXPECT_EQ(LogText(), "");
    Particle_SystemUpdate(s);
    Particle_SystemUpdate(s);
    EXPECT_EQ(Particle_ParticlesCount(s), 1);
    // The third update brings the age to 3, equal to the life, and the particle leaves in that
    // same update.
    Particle_SystemUpdate(s);
    EXPECT_EQ(Particle_ParticlesCount(s), 0);
    // A life range given backwards gives its minimum.
    Particle_TypeLife(0, 5, 2);
    Particle_ParticlesCreate(s, 0, 0, 0, 10);
    for (const CParticle& p : System(s).particles) EXPECT_EQ(p.life, 5);
}

// Short- and long-lived particles alternate, so every removal leaves a gap in front of a survivor.
// Closing gaps by moving the last particle into them would break the order checked here.
TEST_F(ParticleTest, RemovingTheDeadKeepsTheOrderOfTheLiving) {
    const int32_t shortLived = Particle_TypeCreate(), longLived = Particle_TypeCreate();
    Particle_TypeLife(shortLived, 1, 1);
    Particle_TypeLife(longLived, 10, 10);
    const int32_t s = Particle_SystemCreate();
    for (int k = 0; k < 6; ++k)
        Particle_ParticlesCreate(s, static_cast<float>(k), 0, k % 2 ? longLived : shortLived, 1);
    Particle_SystemUpdate(s);
    ASSERT_EQ(Particle_ParticlesCount(s), 3);
    // The starting x serves as a name tag, and after one update xprevious still holds it. The
    // long-lived particles were those with odd k, so 1, 3 and 5 remain.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(At(s, i).xprevious, static_cast<float>(2 * i + 1));
}

// A count of -n makes one particle with chance 1 in n. For -4 and 10000 bursts that is 2500 on
// average with a standard deviation of about 43, and the fixed seed makes the outcome repeatable.
TEST_F(ParticleTest, BurstsWithNegativeCountsMakeOneWithChanceOneInN) {
    const int32_t t = Particle_TypeCreate();
    Particle_TypeLife(t, 1000, 1000);
    const int32_t s = Particle_SystemCreate();
    const int32_t e = Particle_EmitterCreate(s);
    for (int k = 0; k < 10000; ++k) Particle_EmitterBurst(s, e, t, -4);
    EXPECT_NEAR(Particle_ParticlesCount(s), 2500, 150);
    Particle_ParticlesClear(s);
    Particle_EmitterBurst(s, e, t, -1);
    EXPECT_EQ(Particle_ParticlesCount(s), 1);
    // The smallest integer has no positive counterpart in 32 bits, so plain negation would
    // overflow. The burst may add one particle at most to the one already there.
    Particle_EmitterBurst(s, e, t, std::numeric_limits<int32_t>::min());
    EXPECT_LE(Particle_ParticlesCount(s), 2);
}

TEST_F(ParticleTest, RegionShapesPlaceEveryParticleInsideTheirShape) {
    struct Case {
        int32_t shape, distribution;
        // Working in scaled coordinates turns the ellipse into a circle of radius 0.5 around the
        // centre, hence 0.25 for the squared distance, and the line into the diagonal where u
        // equals v. The small margins absorb float rounding.
        bool (*inside)(float u, float v);  // u, v: the position scaled to 0..1 over the region
    };
    const Case cases[] = {
        {PS_SHAPE_RECTANGLE, PS_DISTR_LINEAR, [](float u, float v) { return u >= 0 && u < 1 && v >= 0 && v < 1; }},
        {PS_SHAPE_ELLIPSE, PS_DISTR_LINEAR,
         [](float u, float v) { return (u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f) <= 0.25f + 1e-5f; }},
        {PS_SHAPE_ELLIPSE, PS_DISTR_INVGAUSSIAN,
         [](float u, float v) { return (u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f) <= 0.25f + 1e-5f; }},
        {PS_SHAPE_DIAMOND, PS_DISTR_GAUSSIAN,
         [](float u, float v) { return std::fabs(u - 0.5f) + std::fabs(v - 0.5f) <= 0.5f + 1e-5f; }},
        {PS_SHAPE_LINE, PS_DISTR_GAUSSIAN, [](float u, float v) { return std::fabs(u - v) < 1e-4f; }},
    };
    const int32_t t = Particle_TypeCreate();
    for (const Case& c : cases) {
        const int32_t s = Particle_SystemCreate();
        const int32_t e = Particle_EmitterCreate(s);
        Particle_EmitterRegion(s, e, 100, 300, 50, 150, c.shape, c.distribution);
        Particle_EmitterBurst(s, e, t, 500);
        ASSERT_EQ(Particle_ParticlesCount(s), 500) << c.shape;
        int middle = 0;
        for (const CParticle& p : System(s).particles) {
            // The region spans 100 to 300 across and 50 to 150 down, so x = 200, y = 100 becomes
            // 0.5, 0.5.
            const float u = (p.x - 100) / 200, v = (p.y - 50) / 100;
            ASSERT_TRUE(c.inside(u, v)) << c.shape << "/" << c.distribution << " at " << p.x << "," << p.y;
            middle += std::fabs(u - 0.5f) < 0.1f;
        }
        // On the line, the gaussian gathers particles at the middle of the segment.
        if (c.shape == PS_SHAPE_LINE) {
            // An even spread would put about a fifth of the 500 particles, 100, within 0.1 of the
            // middle.
            EXPECT_GT(middle, 150);
        }
        Particle_SystemDestroy(s);
    }
}

TEST_F(ParticleTest, GravityTurnsTheMotionIntoItsResultingSpeedAndDirection) {
    const int32_t s = OneParticle([](int32_t t) {
        Particle_TypeSpeed(t, 2, 2, 0, 0);
        Particle_TypeGravity(t, 0.5f, 270);
    });
    Particle_SystemUpdate(s);
    const CParticle& p = At(s, 0);
    EXPECT_NEAR(p.speed, std::sqrt(4.25f), 1e-5);
    EXPECT_NEAR(p.direction, 360 - std::atan2(0.5, 2) * 180 / M_PI, 1e-3);
    EXPECT_NEAR(p.direction, 345.96, 0.01);
    EXPECT_NEAR(p.x, 2.0f, 1e-4);
    // The particle has already dropped by 0.5 after one update, so gravity is applied before the
    // move, not after it.
    EXPECT_NEAR(p.y, 0.5f, 1e-4);
}

TEST_F(ParticleTest, SpeedWiggleFollowsTheTriangleWave) {
    const int32_t s = OneParticle([](int32_t t) {
        Particle_TypeSpeed(t, 3, 3, 0, 1);
        Particle_TypeLife(t, 100, 100);
    });
    // Each particle carries a random value that shifts its wiggle; at 0 the wave can be worked out
    // from the age alone.
    At(s, 0).random = 0;
    // The step moved at age n is x(n) - x(n-1).
    const std::map<int, float> wanted = {{1, 3 - 0.8f}, {10, 3 + 1.0f}, {18, 3 - 0.6f}};
    // The wanted offsets lie on a wave that climbs by 0.2 a step from -1 at age 0 to +1 at age 10
    // and then falls again: -1 + 0.2 = -0.8 at age 1, and 1 - 8 * 0.2 = -0.6 at age 18.
    for (int age = 1; age <= 18; ++age) {
        const float before = At(s, 0).x;
        Particle_SystemUpdate(s);
        if (wanted.count(age)) {
            EXPECT_NEAR(At(s, 0).x - before, wanted.at(age), 1e-4) << "age " << age;
        }
        EXPECT_EQ(At(s, 0).speed, 3.0f);  // the stored speed never wiggles
    }
    // Without a wiggle, every step is the speed.
    Particle_TypeSpeed(0, 3, 3, 0, 0);
    const float before = At(s, 0).x;
    Particle_SystemUpdate(s);
    EXPECT_NEAR(At(s, 0).x - before, 3.0f, 1e-4);
}

TEST_F(ParticleTest, DeathSpawnsOneInNForNegativeCounts) {
    struct Case {
        int32_t number;
        int expected, tolerance;
    };
    // A thousand parents die in one update. -1 gives exactly one child each, 3 gives three each,
    // and -2 gives 500 on average with a standard deviation of about 16, well inside the tolerance
    // of 60.
    for (const Case& c : {Case{-1, 1000, 0}, Case{-2, 500, 60}, Case{3, 3000, 0}}) {
        Particle_Init();
        const int32_t child = Particle_TypeCreate(), parent = Particle_TypeCreate();
        // The children are visited in the same pass that makes them, so they need a life longer
        // than 1 to be there for counting.
        Particle_TypeLife(child, 50, 50);
        Particle_TypeLife(parent, 1, 1);
        Particle_TypeDeath(parent, c.number, child);
        const int32_t s = Particle_SystemCreate();
        Particle_ParticlesCreate(s, 7, 8, parent, 1000);
        Particle_SystemUpdate(s);
        EXPECT_NEAR(Particle_ParticlesCount(s), c.expected, c.tolerance) << c.number;
        for (const CParticle& p : System(s).particles) {
            ASSERT_EQ(p.type, child);
            // Children start where their parent died; xprevious keeps that starting x even after
            // their first move.
            ASSERT_EQ(p.xprevious, 7.0f);
        }
    }
}

TEST_F(ParticleTest, StepSpawningOfItsOwnTypeIsRefusedOncePerParticlePerUpdate) {
    const int32_t t = Particle_TypeCreate();
    Particle_TypeStep(t, 1, t);
    const int32_t s = Particle_SystemCreate();
    Particle_ParticlesCreate(s, 0, 0, t, 3);
    testing::internal::CaptureStderr();
    Particle_SystemUpdate(s);
    Particle_SystemUpdate(s);
    const std::string err = testing::internal::GetCapturedStderr();
    // Three particles refused in each of two updates make six reports. The refusal is reported but
    // does not disturb the particles, so the count stays at three.
    EXPECT_EQ(Occurrences(err, "Error: a particle cannot spawn another of the same type"), 6);
    EXPECT_EQ(Particle_ParticlesCount(s), 3);
    // Many such particles: the reports of one update stop at their limit.
    Particle_ParticlesCreate(s, 0, 0, t, 497);
    testing::internal::CaptureStderr();
    Particle_SystemUpdate(s);
    EXPECT_EQ(Occurrences(testing::internal::GetCapturedStderr(), "cannot spawn another of the same type"),
              PARTICLE_SELF_SPAWN_REPORTS);
    EXPECT_EQ(Particle_ParticlesCount(s), 500);
    Particle_ParticlesClear(s);
    Particle_ParticlesCreate(s, 0, 0, t, 3);
    Particle_SystemUpdate(s);
    Particle_SystemUpdate(s);
    // Another type is spawned every step, and seen in the same pass.
    const int32_t other = Particle_TypeCreate();
    // Replaces the step setting that named its own type, so from here on nothing is refused. Three
    // parents making two each give 3 + 6 = 9 particles.
    Particle_TypeStep(t, 2, other);
    Particle_SystemUpdate(s);
    EXPECT_EQ(Particle_ParticlesCount(s), 9);
    // New particles are appended behind the parents, and the running pass reaches them too, so
    // they have already aged by one.
    for (size_t i = 3; i < 9; ++i) EXPECT_EQ(At(s, i).age, 1);
}

TEST_F(ParticleTest, ATypeWhoseDeathSpawnsItselfNeverHangs) {
    // Life 1 and two of itself at death: every particle dies in the pass that
    // makes it, so only the spawn budget ends the pass.
    const int32_t t = Particle_TypeCreate();
    Particle_TypeLife(t, 1, 1);
    Particle_TypeDeath(t, 2, t);
    const int32_t s = Particle_SystemCreate();
    Particle_ParticlesCreate(s, 0, 0, t, 1);
    // Every death makes two more deaths, so without a budget the pass would never run out of
    // particles. That this call returns at all is the main point; the count is only an upper
    // bound.
    Particle_SystemUpdate(s);
    EXPECT_LE(Particle_ParticlesCount(s), PARTICLE_SPAWNS_PER_UPDATE);
    // A cycle through a second type is bounded the same way.
    const int32_t u = Particle_TypeCreate();
    Particle_TypeLife(u, 0, 0);
    Particle_TypeDeath(t, 1, u);
    // Closes the circle: t dies into u and u into t. A guard that only compared a type with its
    // own child would not notice it.
    Particle_TypeDeath(u, 1, t);
    Particle_ParticlesClear(s);
    Particle_ParticlesCreate(s, 0, 0, t, 10);
    Particle_SystemUpdate(s);
    EXPECT_LE(Particle_ParticlesCount(s), PARTICLE_SPAWNS_PER_UPDATE);
}

TEST_F(ParticleTest, HugeCountsAreCappedAtTheSystemsLimit) {
    const int32_t t = Particle_TypeCreate();
    const int32_t s = Particle_SystemCreate();
    Particle_ParticlesCreate(s, 0, 0, t, std::numeric_limits<int32_t>::max());
    // The request is cut to the room left in the system rather than refused as a whole; once the
    // system is full, further requests add nothing.
    EXPECT_EQ(Particle_ParticlesCount(s), PARTICLE_SYSTEM_MAX);
    Particle_ParticlesCreate(s, 0, 0, t, 10);
    EXPECT_EQ(Particle_ParticlesCount(s), PARTICLE_SYSTEM_MAX);
    Particle_ParticlesClear(s);
    // Clearing gives the memory back and does not merely set the size to 0, so one huge burst does
    // not keep its storage for good.
    EXPECT_EQ(System(s).particles.capacity(), 0u);
    // Huge and not-a-number settings keep every particle in range.
    Particle_TypeLife(t, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max());
    Particle_TypeSpeed(t, NAN, INFINITY, NAN, 1e38f);
    Particle_TypeSize(t, -INFINITY, NAN, -1e38f, NAN);
    Particle_TypeColourRGB(t, -1, std::numeric_limits<int32_t>::max(), -5, -5, 0, -1);
    Particle_ParticlesCreate(s, NAN, INFINITY, t, 5);
    Particle_SystemUpdate(s);
    // With the largest possible life, no particle may leave after a single update, whatever the
    // infinite and not-a-number settings turned into.
    EXPECT_EQ(Particle_ParticlesCount(s), 5);
}

TEST_F(ParticleTest, ParticlesOfADestroyedTypeLeaveAtTheNextUpdate) {
    const int32_t keep = Particle_TypeCreate(), gone = Particle_TypeCreate();
    const int32_t s = Particle_SystemCreate();
    Particle_ParticlesCreate(s, 0, 0, keep, 2);
    Particle_ParticlesCreate(s, 0, 0, gone, 2);
    // Destroying a type does not search the systems for its particles. They stay behind with an id
    // that names nothing until the update finds them and drops them.
    Particle_TypeDestroy(gone);
    Particle_SystemUpdate(s);
    EXPECT_EQ(Particle_ParticlesCount(s), 2);
}

// Comparing the whole log also proves that each call writes just one message, which is why it is
// cleared between the steps.
TEST_F(ParticleTest, MessagesForMissingSystemsAndTypes) {
    const int32_t t = Particle_TypeCreate();
    const int32_t s = Particle_SystemCreate();
    Particle_ParticlesCreate(5, 0, 0, t, 1);
    EXPECT_EQ(LogText(), "part_particles_create :: particle system does not exist!");
    LogText().clear();
    Particle_ParticlesCreateColour(s, 0, 0, 9, 0, 3);
    // The variant with a given colour reports under the same function name as the plain one.
    EXPECT_EQ(LogText(), "part_particles_create :: particle type does not exist!");
    LogText().clear();
    Particle_EmitterStream(-2, 0, t, 1);
    EXPECT_EQ(LogText(), "part_emitter_stream :: particle system does not exist!");
    LogText().clear();
    // A stream of a missing type says so at each update, once per burst.
    const int32_t e = Particle_EmitterCreate(s);
    // Setting the stream accepts the unknown type 42 without a word. The type is looked up only
    // when the update runs the stream, and then once for the burst, not a thousand times.
    Particle_EmitterStream(s, e, 42, 1000);
    Particle_SystemUpdate(s);
    EXPECT_EQ(Occurrences(LogText(), "particle type does not exist!"), 1);
    EXPECT_EQ(Particle_ParticlesCount(s), 0);
}

TEST_F(ParticleTest, EmittersReuseSlotsAndStreamEveryUpdate) {
    const int32_t t = Particle_TypeCreate();
    const int32_t s = Particle_SystemCreate();
    EXPECT_EQ(Particle_EmitterCreate(s), 0);
    EXPECT_EQ(Particle_EmitterCreate(s), 1);
    Particle_EmitterDestroy(s, 0);
    EXPECT_FALSE(Particle_EmitterExists(s, 0));
    EXPECT_TRUE(Particle_EmitterExists(s, 1));
    EXPECT_EQ(Particle_EmitterCreate(s), 0);
    EXPECT_FALSE(Particle_EmitterExists(s, 2));
    // A stream on an emitter not in use streams nothing.
    Particle_EmitterDestroy(s, 1);
    Particle_EmitterStream(s, 1, t, 5);
    Particle_EmitterStream(s, 0, t, 3);
    Particle_SystemUpdate(s);
    // Only emitter 0 streams. Had the setting on the destroyed emitter 1 been taken, there would
    // be 3 + 5 = 8 particles.
    EXPECT_EQ(Particle_ParticlesCount(s), 3);
    // Streamed particles are first moved in the next update.
    for (const CParticle& p : System(s).particles) EXPECT_EQ(p.age, 0);
    Particle_SystemUpdate(s);
    EXPECT_EQ(Particle_ParticlesCount(s), 6);
    Particle_EmitterClear(s, 0);
    Particle_SystemUpdate(s);
    // Clearing an emitter ends its stream but leaves the particles it has already made.
    EXPECT_EQ(Particle_ParticlesCount(s), 6);
}

// Every setting is first moved away from its default, so a field that the clear forgot would show
// up in the checks below.
TEST_F(ParticleTest, SystemClearRestoresEveryDefault) {
    const int32_t s = Particle_SystemCreate();
    Particle_SystemDepth(s, 5);
    Particle_SystemPosition(s, 3, 4);
    Particle_SystemDrawOrder(s, false);
    Particle_SystemAutomaticUpdate(s, false);
    Particle_SystemAutomaticDraw(s, false);
    Particle_EmitterCreate(s);
    Particle_ParticlesCreate(s, 0, 0, Particle_TypeCreate(), 4);
    Particle_SystemClear(s);
    const CParticleSystem& sys = System(s);
    EXPECT_EQ(sys.depth, 0);
    EXPECT_EQ(sys.x, 0);
    EXPECT_EQ(sys.y, 0);
    EXPECT_TRUE(sys.oldToNew);
    EXPECT_TRUE(sys.automaticUpdate);
    EXPECT_TRUE(sys.automaticDraw);
    EXPECT_TRUE(sys.emitters.empty());
    EXPECT_EQ(Particle_ParticlesCount(s), 0);
}

TEST_F(ParticleTest, UpdateAllSkipsSystemsWithoutAutomaticUpdate) {
    const int32_t t = Particle_TypeCreate();
    const int32_t a = Particle_SystemCreate(), b = Particle_SystemCreate();
    Particle_ParticlesCreate(a, 0, 0, t, 1);
    Particle_ParticlesCreate(b, 0, 0, t, 1);
    Particle_SystemAutomaticUpdate(b, false);
    ParticleSystem_UpdateAll();
    // The age counts the updates a particle has been through, which makes it a simple sign of
    // which system was updated.
    EXPECT_EQ(At(a, 0).age, 1);
    EXPECT_EQ(At(b, 0).age, 0);
}

TEST_F(ParticleTest, CreateColourShowsTheGivenColourUntilTheChangingModesRecomputeIt) {
    const int32_t t = Particle_TypeCreate();
    Particle_TypeColour2(t, 0x0000FF, 0xFF0000);
    const int32_t s = Particle_SystemCreate();
    Particle_ParticlesCreateColour(s, 0, 0, t, 0x00FF00, 2);
    EXPECT_EQ(At(s, 0).colour, 0x00FF00);
    Particle_SystemUpdate(s);
    // A blend of pure red and pure blue has no green at any age, so the given green cannot come
    // back by chance.
    EXPECT_NE(At(s, 0).colour, 0x00FF00);
    // The mode belongs to the type and is read at every update, so this changes the two existing
    // particles as well. The new one is the third, hence index 2 below.
    Particle_TypeColour1(t, 0x0000FF);
    Particle_ParticlesCreateColour(s, 0, 0, t, 0x00FF00, 1);
    Particle_SystemUpdate(s);
    EXPECT_EQ(At(s, 2).colour, 0x00FF00);  // a fixed mode keeps it
}

}  // namespace
