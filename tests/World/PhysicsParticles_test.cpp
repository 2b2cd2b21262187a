// Physics particles through their built-ins: single particles and groups,
// deletion by index, region and group, flags, data written to buffers, the
// solver (gravity, resting on fixtures, the grid's neighbours against every
// pair), the messages, and hostile values that must never abort.
#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Support/Support_Data_Structures.h"
#include "PhysicsFixture.h"

using namespace world;

namespace {

class PhysicsParticleTest : public PhysicsWorldTest {
protected:
    void TearDown() override {
        Buffer_FreeAll();
        PhysicsWorldTest::TearDown();
    }
    CPhysicsParticleSystem& Particles() { return World()->Particles(); }
    double Make(double x, double y, double flags = 0, double category = 0) {
        return CallReal("physics_particle_create", nullptr, {flags, x, y, 0, 0, 0xFF8040, 0.5, category});
    }
    // A group of the current shape: flags, group flags, position (x, y), no
    // angle or velocity, white, strength 1, category 0.
    void Begin(double x, double y, double groupFlags = 0) {
        CallReal("physics_particle_group_begin", nullptr, {0, groupFlags, x, y, 0, 0, 0, 0, 0xFFFFFF, 1, 1, 0});
    }
    double End() { return CallReal("physics_particle_group_end", nullptr); }
    double Circle(double x, double y, double r) {
        Begin(x, y);
        CallReal("physics_particle_group_circle", nullptr, {r, 0});
        return End();
    }
};

TEST_F(PhysicsParticleTest, GetDataWritesTheSelectedFieldsAndLeavesThePosition) {
    StartWith({});
    for (int i = 0; i < 3; ++i) Make(10 * i, 20);
    const int32_t b = Buffer_Create(64, BUFFER_GROW, 1);
    IBuffer* buffer = Buffer_Get(b);
    buffer->Seek(0, 4);
    EXPECT_EQ(CallReal("physics_particle_get_data", nullptr, {double(b), 2}), -1);
    EXPECT_EQ(buffer->Seek(1, 0), 4);  // unchanged
    ::Value v;
    buffer->Peek(4 + 24, BUFFER_F32, &v);
    EXPECT_EQ(v.real, 0);  // nothing past the 24 bytes of three positions
    buffer->Peek(4 + 16, BUFFER_F32, &v);
    EXPECT_NEAR(v.real, 20, 1e-4);  // the third particle's x, in pixels
    buffer->Peek(4 + 20, BUFFER_F32, &v);
    EXPECT_NEAR(v.real, 20, 1e-4);
    // Every field of one particle: flags, position, velocity, colour, category.
    CallReal("physics_particle_create", nullptr, {0x11, 1, 2, 30, 40, 0x0000FF, 1, 7});
    CallReal("physics_particle_get_data_particle", nullptr, {3, double(b), 31});
    const struct {
        int offset;
        BufferDataType type;
        double value;
    } fields[] = {{0, BUFFER_U32, 0x11}, {4, BUFFER_F32, 1},   {8, BUFFER_F32, 2},
                  {12, BUFFER_F32, 30},  {16, BUFFER_F32, 40}, {20, BUFFER_U32, double(0xFFFF0000u)},
                  {24, BUFFER_S32, 7},   {28, BUFFER_S32, 0}};
    for (const auto& f : fields) {
        buffer->Peek(4 + f.offset, f.type, &v);
        EXPECT_NEAR(v.real, f.value, 1e-3) << f.offset;
    }
    EXPECT_EQ(CallReal("physics_particle_get_data", nullptr, {999, 2}), -1);
    EXPECT_TRUE(Reported("Illegal Buffer Index")) << LastError();
}

TEST_F(PhysicsParticleTest, CategoryFlagsOfZeroReachEveryParticle) {
    StartWith({});
    Make(0, 0, 0, 1);
    Make(0, 0, 0, 2);
    Make(0, 0, 0, 2);
    CallReal("physics_particle_set_category_flags", nullptr, {2, 64});
    EXPECT_EQ(Particles().m_flags, (std::vector<uint32_t>{0, 64, 64}));
    CallReal("physics_particle_set_category_flags", nullptr, {0, 32});
    EXPECT_EQ(Particles().m_flags, (std::vector<uint32_t>{32, 32, 32}));
    CallReal("physics_particle_set_flags", nullptr, {1, 4});
    CallReal("physics_particle_set_flags", nullptr, {3, 4});  // out of range: nothing
    EXPECT_EQ(Particles().m_flags, (std::vector<uint32_t>{32, 4, 32}));
}

TEST_F(PhysicsParticleTest, AGroupBoxOfZeroHalfWidthIsOnePixelWide) {
    StartWith({});
    CallReal("physics_particle_set_radius", nullptr, {0.25});
    Begin(100, 100);
    CallReal("physics_particle_group_box", nullptr, {0, 10, 0});
    const double g = End();
    ASSERT_GE(g, 0);
    const int32_t n = static_cast<int32_t>(CallReal("physics_particle_group_count", nullptr, {g}));
    ASSERT_GT(n, 10);
    float xmin = 1e9f, xmax = -1e9f, ymin = 1e9f, ymax = -1e9f;
    for (int32_t i = 0; i < n; ++i) {
        const b2Vec2 p = 10.0f * Particles().m_position[static_cast<size_t>(i)];
        xmin = std::fmin(xmin, p.x), xmax = std::fmax(xmax, p.x), ymin = std::fmin(ymin, p.y),
        ymax = std::fmax(ymax, p.y);
    }
    EXPECT_GE(xmin, 99);
    EXPECT_LE(xmax, 101);
    EXPECT_GE(ymin, 90);
    EXPECT_LE(ymax, 110);
    EXPECT_GT(ymax - ymin, 18);  // ten pixels each way
    EXPECT_NEAR(CallReal("physics_particle_group_get_x", nullptr, {g}), 100, 1e-4);
    EXPECT_NEAR(CallReal("physics_particle_group_get_centre_y", nullptr, {g}), 100, 0.5);
}

TEST_F(PhysicsParticleTest, AGroupPolygonTakesEightPointsAndIgnoresTheNinth) {
    StartWith({});
    CallReal("physics_particle_set_radius", nullptr, {1});
    Begin(0, 0);
    CallReal("physics_particle_group_polygon", nullptr, {0});
    for (int k = 0; k < 8; ++k) {
        const double a = -k * 3.14159265358979 / 4;
        CallReal("physics_particle_group_add_point", nullptr, {20 * std::cos(a), 20 * std::sin(a), 0});
    }
    CallReal("physics_particle_group_add_point", nullptr, {500, 500, 0});  // would stretch the hull
    const double g = End();
    ASSERT_GE(g, 0);
    ASSERT_GT(Particles().Count(), 0);
    for (const b2Vec2& p : Particles().m_position) EXPECT_LE((10.0f * p).Length(), 20.5f);
    // Fewer than three points make no group.
    Begin(0, 0);
    CallReal("physics_particle_group_polygon", nullptr, {0});
    CallReal("physics_particle_group_add_point", nullptr, {0, 0, 0});
    CallReal("physics_particle_group_add_point", nullptr, {10, 0, 0});
    EXPECT_EQ(End(), -1);
}

TEST_F(PhysicsParticleTest, JoiningEmptiesTheSecondSlotAndSlotsAreReusedLowestFirst) {
    StartWith({});
    CallReal("physics_particle_set_radius", nullptr, {2});
    const double a = Circle(0, 0, 10), b = Circle(100, 0, 10), c = Circle(200, 0, 10);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 2);
    const double na = CallReal("physics_particle_group_count", nullptr, {a});
    const double nc = CallReal("physics_particle_group_count", nullptr, {c});
    CallReal("physics_particle_group_join", nullptr, {a, c});
    EXPECT_EQ(CallReal("physics_particle_group_count", nullptr, {c}), 0);
    EXPECT_EQ(CallReal("physics_particle_group_count", nullptr, {a}), na + nc);
    // The joined run is contiguous: every particle of a lies in its range.
    const PhysicsParticleGroup* ga = Particles().Group(0);
    for (int32_t i = ga->first; i < ga->first + ga->count; ++i)
        EXPECT_EQ(Particles().m_group[static_cast<size_t>(i)], 0);
    EXPECT_EQ(Particles().Group(1)->first, ga->first + ga->count);
    EXPECT_EQ(Circle(0, 0, 5), 2);  // the freed slot
    CallReal("physics_particle_group_delete", nullptr, {b});
    EXPECT_EQ(CallReal("physics_particle_group_count", nullptr, {b}), 0);
    const int32_t before = Particles().Count();
    DoAStep();  // destroyed particles leave at the step
    EXPECT_EQ(Particles().Count(), before - static_cast<int32_t>(nc));
    EXPECT_EQ(Particles().Group(0)->first, 0);
}

TEST_F(PhysicsParticleTest, RegionsDeleteTheParticlesInside) {
    StartWith({});
    CallReal("physics_particle_set_radius", nullptr, {1});  // no two touch
    for (int x = 0; x < 10; ++x) Make(x * 10, 0);
    CallReal("physics_particle_delete_region_circle", nullptr, {0, 0, 15});  // 0 and 10
    CallReal("physics_particle_delete_region_box", nullptr, {50, 0, 6, 6});  // 50
    const double list = CallReal("ds_list_create", nullptr);
    for (double v : {75.0, -5.0, 95.0, -5.0, 95.0, 5.0, 75.0, 5.0}) {
        ::Value item;
        Value_SetReal(&item, v);
        DS_GetList(static_cast<int32_t>(list))->Add(&item);
    }
    CallReal("physics_particle_delete_region_poly", nullptr, {list});  // 80 and 90
    CallReal("physics_particle_delete", nullptr, {3});
    CallReal("physics_particle_delete", nullptr, {12345});  // out of range: nothing
    DoAStep();
    std::vector<int> left;
    for (const b2Vec2& p : Particles().m_position) left.push_back(static_cast<int>(std::lround(p.x * 10)));
    EXPECT_EQ(left, (std::vector<int>{20, 40, 60, 70}));
    ClearError();
    CallReal("physics_particle_delete_region_poly", nullptr, {list + 100});
    EXPECT_TRUE(Reported("Data structure with index does not exist.")) << LastError();
    CallReal("ds_list_destroy", nullptr, {list});
}

TEST_F(PhysicsParticleTest, ParticlesFallAndComeToRestOnAStaticBox) {
    // The floor with two static walls on it: a tank 200 pixels wide.
    form_.addObject(
        {.name = "o_wall", .sprite = 0, .usesPhysics = true, .shape = 1, .density = 0, .shapePoints = Box(32, 200)});
    StartWith(
        {{.x = 0, .y = 300, .object = FLOOR}, {.x = 188, .y = 100, .object = 4}, {.x = 420, .y = 100, .object = 4}});
    CallReal("physics_particle_set_radius", nullptr, {3});
    Begin(320, 150);
    CallReal("physics_particle_group_box", nullptr, {20, 20, 0});
    ASSERT_GE(End(), 0);
    const int32_t n = Particles().Count();
    ASSERT_GT(n, 20);
    Steps(60);
    float mean = 0;
    for (const b2Vec2& p : Particles().m_position) mean += p.y * 10 / static_cast<float>(n);
    EXPECT_GT(mean, 180);  // falling
    Steps(540);
    ASSERT_EQ(Particles().Count(), n);
    float lowest = 0, highest = 1e9f, fastest = 0;
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
        lowest = std::fmax(lowest, Particles().m_position[i].y * 10);
        highest = std::fmin(highest, Particles().m_position[i].y * 10);
        fastest = std::fmax(fastest, Particles().m_velocity[i].Length() * 10);
    }
    EXPECT_LE(lowest, 300);   // on the floor's top, not through it
    EXPECT_GT(lowest, 290);   // fell to it
    EXPECT_GT(highest, 250);  // all of them down in the tank
    EXPECT_LT(fastest, 30);   // at rest but for a jitter
}

TEST_F(PhysicsParticleTest, WallParticlesAndAZeroGravityScaleStayPut) {
    StartWith({});
    Make(0, 0, 4);  // a wall particle
    Make(100, 0);
    CallReal("physics_particle_set_gravity_scale", nullptr, {0});
    Steps(10);
    EXPECT_EQ(Particles().m_position[0].y, 0);
    EXPECT_EQ(Particles().m_position[1].y, 0);
    CallReal("physics_particle_set_gravity_scale", nullptr, {1});
    Steps(10);
    EXPECT_EQ(Particles().m_position[0].y, 0);
    EXPECT_GT(Particles().m_position[1].y, 0);
    EXPECT_EQ(CallReal("physics_particle_get_gravity_scale", nullptr), 1);
    CallReal("physics_particle_set_radius", nullptr, {5});
    EXPECT_NEAR(CallReal("physics_particle_get_radius", nullptr), 5, 1e-5);
    CallReal("physics_particle_set_radius", nullptr, {-1});
    EXPECT_NEAR(CallReal("physics_particle_get_radius", nullptr), 5, 1e-5);
    CallReal("physics_particle_set_max_count", nullptr, {2});
    EXPECT_EQ(Make(0, 0), -1);  // full
    EXPECT_EQ(CallReal("physics_particle_get_max_count", nullptr), 2);
}

// The solver's neighbours come from its grid; they must be exactly the pairs
// that a test of every pair finds.
// The grid's contacts are every pair closer than a diameter, each once, with
// its normal from the lower index to the higher: for particles that fill their
// bounds (a grid of a bucket per cell) and for particles scattered far apart (a
// hashed grid), cells at negative coordinates included.
TEST_F(PhysicsParticleTest, TheGridFindsTheSameNeighboursAsEveryPair) {
    const struct {
        const char* layout;
        float offset;  // where the second half of the particles goes
    } cases[] = {{"one square", 0}, {"two squares far apart", 1.0e5f}, {"two squares, one far below", -3.0e4f}};
    for (const auto& c : cases) {
        CPhysicsParticleSystem s(nullptr);
        s.m_radius = 0.5f;
        std::mt19937 random(123);
        std::uniform_real_distribution<float> at(-20, 20);
        for (int i = 0; i < 1000; ++i) {
            const float shift = i % 2 ? c.offset : 0;
            s.CreateParticle(0, b2Vec2(at(random) + shift, at(random) + shift / 2), b2Vec2(0, 0), 0, 0);
        }
        std::vector<PhysicsParticleContact> contacts;
        s.FindContacts(&contacts);
        std::set<std::pair<int32_t, int32_t>> grid, all;
        for (const auto& k : contacts) {
            grid.emplace(k.a, k.b);
            const b2Vec2 d = s.m_position[static_cast<size_t>(k.b)] - s.m_position[static_cast<size_t>(k.a)];
            EXPECT_NEAR(b2Dot(d, k.normal), d.Length(), 1e-3f) << c.layout;
            EXPECT_NEAR(k.weight, 1 - d.Length(), 1e-4f) << c.layout;
        }
        for (int32_t a = 0; a < s.Count(); ++a)
            for (int32_t b = a + 1; b < s.Count(); ++b)
                if (b2DistanceSquared(s.m_position[static_cast<size_t>(a)], s.m_position[static_cast<size_t>(b)]) <
                    1.0f)
                    all.emplace(a, b);
        EXPECT_GT(all.size(), 50u) << c.layout;
        EXPECT_EQ(grid.size(), contacts.size()) << c.layout;  // no pair twice
        EXPECT_EQ(grid, all) << c.layout;
    }
}

TEST_F(PhysicsParticleTest, WithoutAWorldEachBuiltInNamesItself) {
    room_.physics = false;
    StartWith({});
    const struct {
        const char* name;
        std::vector<double> args;
        const char* shown;
    } cases[] = {
        {"physics_particle_create", {0, 0, 0, 0, 0, 0, 1, 0}, "physics_particle_create"},
        {"physics_particle_draw", {0, 0, 0, 0}, "physics_particles_draw"},
        {"physics_particle_draw_ext", {0, 0, 0, 0, 1, 1, 0, 0, 1}, "physics_particles_draw"},
        {"physics_particle_get_data", {0, 2}, "physics_particle_data"},
        {"physics_particle_get_max_count", {}, "physics_particle_max_count"},
        {"physics_particle_get_gravity_scale", {}, "physics_particle_gravity_scale"},
        {"physics_particle_group_end", {}, "physics_particle_group_end"},
    };
    for (const auto& c : cases) {
        ClearError();
        CallReal(c.name, nullptr, c.args);
        EXPECT_TRUE(Reported(std::string(c.shown) + "() The current room does not have a physics world representation"))
            << c.name << LastError();
    }
}

// Every particle built-in with hostile values: each call works or is a
// run-time error, the process never aborts and the particles stay finite.
TEST_F(PhysicsParticleTest, ParticleBuiltinsFuzz) {
    StartWith({{.x = 0, .y = 300, .object = FLOOR}, {.x = 100, .y = 100, .object = BOX}});
    std::vector<std::string> names;
    for (int32_t id = 0; id < g_BuiltinFunctionCount; ++id) {
        const std::string name = g_BuiltinFunctions[id].name;
        if (name.rfind("physics_particle_", 0) == 0) names.push_back(name);
    }
    ASSERT_EQ(names.size(), 44u);
    // A bounded system keeps the steps short; the bound itself is not fuzzed.
    CallReal("physics_particle_set_max_count", nullptr, {3000});
    std::erase(names, std::string("physics_particle_set_max_count"));
    const double inf = INFINITY;
    const double hostile[] = {NAN, inf, -inf, 1e38, -1e38, 1e30, 1e7, -1, 0, 1e-30, 0.5, 1, 2, 3, 8, 16, 31, -3, 100};
    std::mt19937 random(90);
    for (int round = 0; round < 4000; ++round) {
        const std::string& name = names[random() % names.size()];
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(name.c_str(), &id)) << name;
        std::vector<::Value> args(static_cast<size_t>(Code_Function_GetArgCount(id)));
        for (auto& a : args) Value_SetReal(&a, hostile[random() % std::size(hostile)]);
        ::Value result;
        g_BuiltinFunctions[id].routine(&result, First(), First(), static_cast<int>(args.size()), args.data());
        Value_Free(&result);
        if (round % 25 == 0) DoAStep();
        ASSERT_LE(Particles().Count(), PARTICLE_HARD_LIMIT);
    }
    Steps(5);
    for (const b2Vec2& p : Particles().m_position) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

}  // namespace
