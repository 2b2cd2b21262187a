// The particle solver's behaviours, scene by scene in library units (metres,
// gravity 10 down, 1/60 s steps): a fluid settling into a pile on a floor and
// never resting inside a fixture, springs keeping their rest lengths, elastic
// groups keeping their shape, powder spreading further than a viscous fluid,
// tensile drops holding together, and colour-mixing neighbours blending.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Files/Physics/Physics_Particles.h"

namespace {

constexpr float DT = 1.0f / 60.0f;
constexpr float RADIUS = 0.1f;

b2Body* StaticBox(b2World& world, float x, float y, float hw, float hh) {
    b2BodyDef def;
    def.position.Set(x, y);
    b2Body* body = world.CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(hw, hh);
    body->CreateFixture(&box, 0)->SetFriction(0.2f);
    return body;
}

struct Extent {
    float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f, fastest = 0;
    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
};

Extent Measure(const CPhysicsParticleSystem& s) {
    Extent e;
    for (size_t i = 0; i < s.m_position.size(); ++i) {
        const b2Vec2 p = s.m_position[i];
        e.left = std::min(e.left, p.x), e.right = std::max(e.right, p.x);
        e.top = std::min(e.top, p.y), e.bottom = std::max(e.bottom, p.y);
        e.fastest = std::max(e.fastest, s.m_velocity[i].Length());
    }
    return e;
}

class ParticleScene : public ::testing::Test {
protected:
    explicit ParticleScene(b2Vec2 gravity = b2Vec2(0, 10)) : world_(gravity), particles_(&world_) {
        particles_.m_radius = RADIUS;
    }
    // A floor 60 m wide whose top is at y 9.
    void Floor() { StaticBox(world_, 0, 10, 30, 1); }
    // A block of columns x rows particles at the lattice's spacing, its lowest
    // row at y `bottom`, centred on x 0.
    void Block(int columns, int rows, float bottom, uint32_t flags = 0) {
        const float stride = particles_.Stride();
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x)
                particles_.CreateParticle(flags,
                                          b2Vec2((static_cast<float>(x) - 0.5f * (columns - 1)) * stride,
                                                 bottom - static_cast<float>(y) * stride),
                                          b2Vec2(0, 0), 0, 0);
    }
    // A group of the flags filling a box of half sizes (hw, hh) at the centre.
    int32_t Group(uint32_t flags, b2Vec2 centre, float hw, float hh, float strength = 1) {
        b2PolygonShape box;
        box.SetAsBox(hw, hh);
        PhysicsParticleGroupDef def;
        def.flags = flags;
        def.position = centre;
        def.shape = &box;
        def.strength = strength;
        return particles_.CreateGroup(def);
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) {
            world_.Step(DT, 8, 3);
            particles_.Step(DT);
        }
    }
    b2World world_;
    CPhysicsParticleSystem particles_;
};

class WeightlessScene : public ParticleScene {
protected:
    WeightlessScene() : ParticleScene(b2Vec2(0, 0)) {}
};

// 200 particles of plain fluid dropped as a block on a wide floor: after 10 s
// the pile no longer spreads or flows (from 10 s to 20 s its width changes by
// under two diameters and no particle moves further than a radius), nothing
// has left the floor or sunk into it, and it is still several layers high.
TEST_F(ParticleScene, AFluidOnAFloorSettlesIntoAStablePile) {
    Floor();
    Block(20, 10, 8.5f);
    const int32_t n = particles_.Count();
    Steps(600);
    const Extent at10 = Measure(particles_);
    const std::vector<b2Vec2> then = particles_.m_position;
    Steps(600);
    const Extent at20 = Measure(particles_);
    ASSERT_EQ(particles_.Count(), n);
    EXPECT_LE(at20.bottom, 9.0f);
    EXPECT_GT(at20.bottom, 9.0f - 2 * RADIUS);
    EXPECT_LT(std::fabs(at20.Width() - at10.Width()), 4 * RADIUS) << at10.Width() << " then " << at20.Width();
    EXPECT_GT(at20.Height(), 2.5f * particles_.Stride()) << "spread to a layer or two";
    EXPECT_LT(at20.Width(), 100 * particles_.Stride()) << "spread to a layer or two";
    float furthest = 0;
    for (size_t i = 0; i < then.size(); ++i)
        furthest = std::max(furthest, b2Distance(then[i], particles_.m_position[i]));
    EXPECT_LT(furthest, RADIUS) << "still flowing";
}

// A stream of particles poured onto a box: at no step does a particle's
// centre lie inside a static fixture.
TEST_F(ParticleScene, NoParticleCentreEverLiesInsideAStaticFixture) {
    b2Body* box = StaticBox(world_, 0, 2.1f, 1.0f, 0.1f);  // top at y 2
    Floor();
    int inside = 0, worst = -1;
    float deepest = 0;
    for (int step = 0; step < 240; ++step) {
        if (step < 120 && step % 4 == 0)
            for (int k = 0; k < 5; ++k)
                particles_.CreateParticle(0, b2Vec2(-0.4f + 0.2f * static_cast<float>(k), 0.5f), b2Vec2(0, 4), 0, 0);
        world_.Step(DT, 8, 3);
        particles_.Step(DT);
        for (const b2Vec2& p : particles_.m_position)
            for (b2Body* body = world_.GetBodyList(); body; body = body->GetNext())
                for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
                    if (f->TestPoint(p)) {
                        ++inside, worst = step;
                        if (body == box) deepest = std::max(deepest, p.y - 2.0f);
                        else deepest = std::max(deepest, p.y - 9.0f);
                    }
    }
    EXPECT_EQ(inside, 0) << "last at step " << worst << ", " << deepest << " m deep";
}

// A spring group stretched (one corner particle carried 1.5 diameters away,
// beyond any neighbour's reach) is pulled back to its rest lengths; the same
// group without the spring flag leaves the particle where it was carried.
TEST_F(WeightlessScene, SpringsPullTheirParticlesBackToTheirRestLength) {
    for (const bool spring : {true, false}) {
        CPhysicsParticleSystem s(&world_);
        s.m_radius = RADIUS;
        b2PolygonShape shape;
        shape.SetAsBox(0.3f, 0.3f);
        PhysicsParticleGroupDef def;
        def.flags = spring ? PARTICLE_FLAG_SPRING : 0;
        def.shape = &shape;
        ASSERT_GE(s.CreateGroup(def), 0);
        ASSERT_GT(s.Count(), 8);
        EXPECT_EQ(s.m_pairs.empty(), !spring);
        for (const PhysicsParticlePair& p : s.m_pairs) {
            EXPECT_NEAR(p.rest, s.Stride(), 1e-4f);
            EXPECT_EQ(p.strength, 1);
        }
        const b2Vec2 before = s.m_position[0];
        s.m_position[0] += b2Vec2(-1.5f * 2 * RADIUS, 0);
        for (int i = 0; i < 120; ++i) s.Step(DT);
        if (spring) {
            for (const PhysicsParticlePair& p : s.m_pairs)
                EXPECT_NEAR(b2Distance(s.m_position[static_cast<size_t>(p.a)], s.m_position[static_cast<size_t>(p.b)]),
                            p.rest, 0.05f * p.rest);
        } else {
            EXPECT_GT(b2Distance(s.m_position[0], before), 2 * RADIUS);
        }
        (void)before;
    }
}

// An elastic group sheared (each particle moved along x by half its height
// above the centre) goes back to its rest shape: its diagonals equal again.
// Without the elastic flag the shear stays.
TEST_F(WeightlessScene, AnElasticGroupGoesBackToItsShape) {
    for (const bool elastic : {true, false}) {
        CPhysicsParticleSystem s(&world_);
        s.m_radius = RADIUS;
        b2PolygonShape shape;
        shape.SetAsBox(0.4f, 0.4f);
        PhysicsParticleGroupDef def;
        def.flags = elastic ? PARTICLE_FLAG_ELASTIC : 0;
        def.shape = &shape;
        ASSERT_GE(s.CreateGroup(def), 0);
        EXPECT_EQ(s.m_triads.empty(), !elastic);
        // The corners: the particles farthest along each diagonal.
        auto corner = [&](float sx, float sy) {
            size_t best = 0;
            for (size_t i = 0; i < s.m_position.size(); ++i)
                if (sx * s.m_position[i].x + sy * s.m_position[i].y >
                    sx * s.m_position[best].x + sy * s.m_position[best].y)
                    best = i;
            return best;
        };
        const size_t tl = corner(-1, -1), br = corner(1, 1), tr = corner(1, -1), bl = corner(-1, 1);
        auto diagonals = [&] {
            return std::make_pair(b2Distance(s.m_position[tl], s.m_position[br]),
                                  b2Distance(s.m_position[tr], s.m_position[bl]));
        };
        const auto rest = diagonals();
        EXPECT_NEAR(rest.first, rest.second, 1e-4f);
        for (b2Vec2& p : s.m_position) p.x += 0.5f * p.y;
        const auto sheared = diagonals();
        ASSERT_GT(std::fabs(sheared.first - sheared.second), 0.2f);
        for (int i = 0; i < 180; ++i) s.Step(DT);
        const auto after = diagonals();
        if (elastic) {
            EXPECT_NEAR(after.first, rest.first, 0.05f * rest.first);
            EXPECT_NEAR(after.second, rest.second, 0.05f * rest.second);
        } else {
            EXPECT_GT(std::fabs(after.first - after.second), 0.5f * std::fabs(sheared.first - sheared.second));
        }
    }
}

// The same block dropped on the floor as powder, plain fluid, tensile fluid
// and viscous fluid: after 3 s powder has spread furthest, tensile fluid
// least, and viscous fluid less than powder.
TEST_F(ParticleScene, PowderSpreadsFurthestAndTensileFluidHoldsTogether) {
    Floor();
    auto spread = [&](uint32_t flags) {
        CPhysicsParticleSystem s(&world_);
        s.m_radius = RADIUS;
        const float stride = s.Stride();
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                s.CreateParticle(flags,
                                 b2Vec2((static_cast<float>(x) - 4.5f) * stride, 8.8f - static_cast<float>(y) * stride),
                                 b2Vec2(0, 0), 0, 0);
        for (int i = 0; i < 180; ++i) s.Step(DT);
        return Measure(s).Width();
    };
    const float powder = spread(PARTICLE_FLAG_POWDER), water = spread(0), tensile = spread(PARTICLE_FLAG_TENSILE),
                viscous = spread(PARTICLE_FLAG_VISCOUS);
    EXPECT_GT(powder, viscous);
    EXPECT_GT(powder, water);
    EXPECT_LT(tensile, water);
    EXPECT_LE(viscous, water);
}

// Two neighbours sliding past each other: viscous ones share their velocities
// (after ten steps the difference is under half of what plain fluid keeps).
TEST_F(WeightlessScene, ViscousNeighboursShareTheirVelocities) {
    float gap[2] = {};
    for (const uint32_t flags : {PARTICLE_FLAG_VISCOUS, 0u}) {
        CPhysicsParticleSystem s(&world_);
        s.m_radius = RADIUS;
        s.CreateParticle(flags, b2Vec2(0, 0), b2Vec2(0, -0.3f), 0, 0);
        s.CreateParticle(flags, b2Vec2(s.Stride(), 0), b2Vec2(0, 0.3f), 0, 0);
        for (int i = 0; i < 10; ++i) s.Step(DT);
        gap[flags ? 0 : 1] = s.m_velocity[1].y - s.m_velocity[0].y;
    }
    EXPECT_GT(gap[1], 0.15f) << "plain fluid";
    EXPECT_LT(gap[0], 0.5f * gap[1]) << "viscous fluid";
}

// Two touching colour-mixing particles, red and blue, end near the same
// purple; a third pair without the flag keeps its colours.
TEST_F(WeightlessScene, ColourMixingNeighboursBlendTheirColours) {
    particles_.CreateParticle(PARTICLE_FLAG_COLOUR_MIXING, b2Vec2(0, 0), b2Vec2(0, 0), 0xFF0000FFu, 0);
    particles_.CreateParticle(PARTICLE_FLAG_COLOUR_MIXING, b2Vec2(particles_.Stride(), 0), b2Vec2(0, 0), 0x80FF0000u,
                              0);
    particles_.CreateParticle(0, b2Vec2(5, 0), b2Vec2(0, 0), 0xFF0000FFu, 0);
    particles_.CreateParticle(0, b2Vec2(5 + particles_.Stride(), 0), b2Vec2(0, 0), 0xFFFF0000u, 0);
    Steps(30);
    auto channel = [](uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
    for (const int shift : {0, 8, 16, 24})
        EXPECT_LE(std::abs(channel(particles_.m_colour[0], shift) - channel(particles_.m_colour[1], shift)), 4)
            << "channel at bit " << shift;
    EXPECT_NEAR(channel(particles_.m_colour[0], 0), 0x80, 4);   // red
    EXPECT_NEAR(channel(particles_.m_colour[0], 16), 0x80, 4);  // blue
    EXPECT_NEAR(channel(particles_.m_colour[0], 24), 0xC0, 4);  // alpha
    EXPECT_EQ(particles_.m_colour[2], 0xFF0000FFu);
    EXPECT_EQ(particles_.m_colour[3], 0xFFFF0000u);
}

// Deleting particles of a spring group and joining two groups move the
// particles in the arrays: the springs follow them, each still joining two
// live particles at its rest length, and the joined groups gain springs across
// the join.
TEST_F(WeightlessScene, SpringsFollowTheirParticlesThroughDeletionAndJoins) {
    const int32_t a = Group(PARTICLE_FLAG_SPRING, b2Vec2(0, 0), 0.3f, 0.3f);
    const int32_t b = Group(PARTICLE_FLAG_SPRING, b2Vec2(3, 0), 0.3f, 0.3f);
    const int32_t c = Group(PARTICLE_FLAG_SPRING, b2Vec2(0.6f + particles_.Stride(), 0), 0.3f, 0.3f);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_GE(c, 0);
    const size_t within = particles_.m_pairs.size();
    for (int32_t i = 3; i < particles_.Count(); i += 7) particles_.DestroyParticle(i);
    particles_.JoinGroups(c, a);  // a's run moves after c's
    EXPECT_GT(particles_.m_pairs.size(), within) << "no springs across the join";
    Steps(1);
    ASSERT_FALSE(particles_.m_pairs.empty());
    for (const PhysicsParticlePair& p : particles_.m_pairs) {
        ASSERT_LT(p.a, p.b);
        ASSERT_LT(p.b, particles_.Count());
        EXPECT_NEAR(b2Distance(particles_.m_position[static_cast<size_t>(p.a)],
                               particles_.m_position[static_cast<size_t>(p.b)]),
                    p.rest, 0.2f * p.rest);
    }
}

}  // namespace
