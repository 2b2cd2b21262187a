// The physics world's particle solver: 10,000 particles settling in a tank
// (a static floor and two walls) of a library world, one library step of
// 1/60 s per iteration with the solver's step after it, as the world's game
// step runs them. Before timing, the solver's grid neighbours of 1,000 random
// particles are checked against a test of every pair; a difference stops the
// benchmark with an error.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "Files/Physics/Physics_Particles.h"

namespace {

constexpr float DT = 1.0f / 60.0f;

b2Body* StaticBox(b2World& world, float x, float y, float hw, float hh) {
    b2BodyDef def;
    def.position.Set(x, y);
    b2Body* body = world.CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(hw, hh);
    body->CreateFixture(&box, 0);
    return body;
}

// The grid's pairs against every pair of 1,000 particles scattered over a
// square 40 particle radii wide.
bool GridMatchesEveryPair() {
    CPhysicsParticleSystem s(nullptr);
    s.m_radius = 0.5f;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> at(-20, 20);
    for (int i = 0; i < 1000; ++i) s.CreateParticle(0, b2Vec2(at(random), at(random)), b2Vec2(0, 0), 0, 0);
    std::vector<PhysicsParticleContact> contacts;
    s.FindContacts(&contacts);
    std::set<std::pair<int32_t, int32_t>> grid, all;
    for (const auto& c : contacts) grid.emplace(c.a, c.b);
    for (int32_t a = 0; a < s.Count(); ++a)
        for (int32_t b = a + 1; b < s.Count(); ++b)
            if (b2DistanceSquared(s.m_position[static_cast<size_t>(a)], s.m_position[static_cast<size_t>(b)]) < 1.0f)
                all.emplace(a, b);
    return grid == all && grid.size() == contacts.size();
}

// 30 steps to settle, then the timed steps: one library step of the world and
// the solver's step after it.
void WarmThenTime(benchmark::State& state, b2World& world, CPhysicsParticleSystem& particles) {
    for (int warm = 0; warm < 30; ++warm) {
        world.Step(DT, 8, 3);
        particles.Step(DT);
    }
    for (auto _ : state) {
        world.Step(DT, 8, 3);
        particles.Step(DT);
    }
    state.counters["particles"] = particles.Count();
}

void BM_ParticleStep10000InATank(benchmark::State& state) {
    if (!GridMatchesEveryPair()) {
        state.SkipWithError("the grid's neighbours differ from every pair's");
        return;
    }
    b2World world(b2Vec2(0, 10));
    StaticBox(world, 0, 10, 30, 1);   // floor, top at y 9
    StaticBox(world, -21, 0, 1, 10);  // walls, inner faces at x -20 and 20
    StaticBox(world, 21, 0, 1, 10);
    CPhysicsParticleSystem particles(&world);
    particles.m_radius = 0.1f;
    const float stride = particles.Stride();
    // A block of 100 x 100 particles resting at the lattice's spacing.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            particles.CreateParticle(0, b2Vec2(-7.5f + x * stride, 8.8f - y * stride), b2Vec2(0, 0), 0, 0);
    WarmThenTime(state, world, particles);
}
BENCHMARK(BM_ParticleStep10000InATank)->Unit(benchmark::kMillisecond);

// One behaviour at a time (the flag word is the first argument: 0 plain fluid,
// then spring, elastic, viscous, powder, tensile and colour mixing) over a
// group of about 2,000 or 10,000 particles (the second argument) settling in a
// tank as wide as the group: the cost a particle should be the same at both
// counts (the counter time_per_particle).
void BM_ParticleBehaviour(benchmark::State& state) {
    const uint32_t flags = static_cast<uint32_t>(state.range(0));
    const int64_t wanted = state.range(1);
    b2World world(b2Vec2(0, 10));
    CPhysicsParticleSystem particles(&world);
    particles.m_radius = 0.1f;
    // A square group of the count at the lattice's spacing, resting on the floor.
    const float side = std::sqrt(static_cast<float>(wanted)) * particles.Stride();
    StaticBox(world, 0, 10, side + 2, 1);  // floor, top at y 9
    StaticBox(world, -side / 2 - 1.5f, 0, 1, 10);
    StaticBox(world, side / 2 + 1.5f, 0, 1, 10);
    b2PolygonShape shape;
    shape.SetAsBox(side / 2, side / 2);
    PhysicsParticleGroupDef def;
    def.flags = flags;
    def.position.Set(0, 8.9f - side / 2);
    def.shape = &shape;
    def.colour = 0xFF204080u;
    if (particles.CreateGroup(def) < 0) {
        state.SkipWithError("the group was not made");
        return;
    }
    WarmThenTime(state, world, particles);
    state.counters["time_per_particle"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(particles.Count()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParticleBehaviour)
    ->ArgsProduct({{0, PARTICLE_FLAG_SPRING, PARTICLE_FLAG_ELASTIC, PARTICLE_FLAG_VISCOUS, PARTICLE_FLAG_POWDER,
                    PARTICLE_FLAG_TENSILE, PARTICLE_FLAG_COLOUR_MIXING},
                   {2000, 10000}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
