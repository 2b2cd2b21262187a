// Collision tests of instances and rooms: bounding boxes, the point, shape
// and instance tests, the room queries and their built-ins, the geometric
// built-ins, and the collision index against a plain walk (differential).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <utility>

#include "Files/Object/Collision_Grid.h"
#include "Files/Object/Collision_Main.h"
#include "Files/Run/Run_Collision.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_Step.h"
#include "Files/Value/Code_Function.h"
#include "WorldFixture.h"

using namespace world;

namespace {

std::vector<uint8_t> LeftHalf(int w, int h) {
    std::vector<uint8_t> m(size_t(w * h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x) m[size_t(y * w + x)] = 1;
    return m;
}

// Sprites: 0 32x32 origin (16,16); 1 32x32 origin (0,0); 2 like 1, precise,
// solid on its left half only.
void AddSprites(fw::Form& form) {
    form.addSprite({.name = "s_centred", .width = 32, .height = 32, .bboxRight = 31, .bboxBottom = 31, .xOrigin = 16,
                    .yOrigin = 16, .frames = {-1}});
    form.addSprite({.name = "s_block", .width = 32, .height = 32, .bboxRight = 31, .bboxBottom = 31, .frames = {-1}});
    form.addSprite({.name = "s_half", .width = 32, .height = 32, .bboxRight = 31, .bboxBottom = 31, .precise = true,
                    .frames = {-1}, .masks = {LeftHalf(32, 32)}});
}

class CollisionTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Code_Function_Free();
        InitTWLFunctions();
        Collision_SetIndexEnabled(true);
    }
    void TearDown() override {
        Room_End(false);
        Room_FreeLiveRooms();
        Instance_FreePersistentCopies();
        Collision_SetIndexEnabled(true);
        WorldTest::TearDown();
    }
    static double Builtin(const char* name, CInstance* self, std::vector<double> args) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        if (id < 0) return NAN;
        std::vector<Value> values(args.size());
        for (size_t i = 0; i < args.size(); ++i) Value_SetReal(&values[i], args[i]);
        Value result;
        Value_SetReal(&result, 0);
        g_BuiltinFunctions[id].routine(&result, self, self, static_cast<int>(values.size()), values.data());
        return result.real;
    }
    // The room's instances of an object, in list order.
    static std::vector<CInstance*> Of(int32_t object) {
        std::vector<CInstance*> out;
        for (CInstance* i = Run_Room ? Run_Room->m_Active.m_pFirst : nullptr; i; i = i->m_pNext)
            if (i->m_objectIndex == object) out.push_back(i);
        return out;
    }
};

struct Box {
    int l, t, r, b;
    bool operator==(const Box&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Box& b) { return os << b.l << ".." << b.r << " x " << b.t << ".." << b.b; }
Box BoxOf(CInstance& i) {
    Compute_BoundingBox(&i);
    return {i.m_bboxLeft, i.m_bboxTop, i.m_bboxRight, i.m_bboxBottom};
}

TEST_F(CollisionTest, BoundingBoxesRotatedAndMirrored) {
    AddSprites(form_);
    Load();
    struct Case {
        const char* name;
        int32_t sprite;
        float x, y, xscale, yscale, angle;
        Box box;
    } cases[] = {
        {"centred", 0, 100, 50, 1, 1, 0, {84, 34, 115, 65}},
        {"centred at 90 degrees", 0, 100, 50, 1, 1, 90, {84, 34, 115, 65}},
        {"corner origin", 1, 100, 50, 1, 1, 0, {100, 50, 131, 81}},
        {"mirrored", 1, 100, 50, -1, 1, 0, {68, 50, 99, 81}},
        {"flipped", 1, 100, 50, 1, -1, 0, {100, 18, 131, 49}},
        {"doubled", 0, 100, 50, 2, 0.5f, 0, {68, 42, 131, 57}},
        {"corner origin at 90 degrees", 1, 100, 50, 1, 1, 90, {100, 18, 131, 49}},
        {"no sprite: one pixel", 7, 10.7f, -3.5f, 1, 1, 0, {10, -3, 10, -3}},
        // Halves round to the even neighbour, on either side of zero; 32 x 17/64 is 8.5.
        {"half to even, down", 1, 2.5f, -2.5f, 1, 1, 0, {2, -2, 33, 29}},
        {"half to even, up", 1, 3.5f, -3.5f, 1, 1, 0, {4, -4, 35, 27}},
        {"half to zero", 1, 0.5f, -0.5f, 1, 1, 0, {0, 0, 31, 31}},
        {"scaled width of a half", 1, 1, 0, 0.265625f, 0.265625f, 0, {1, 0, 9, 7}},
        {"past 2^52: kept to the room limit", 1, 1.0e16f, -1.0e16f, 1, 1, 0, {1073741824, -1073741824, 1073741823, -1073741793}},
    };
    for (const Case& c : cases) {
        CInstance i;
        i.m_spriteIndex = c.sprite;
        i.m_x = c.x;
        i.m_y = c.y;
        i.m_imageXscale = c.xscale;
        i.m_imageYscale = c.yscale;
        i.m_imageAngle = c.angle;
        EXPECT_EQ(BoxOf(i), c.box) << c.name;
        EXPECT_FALSE(i.m_bboxDirty);
    }
    CInstance masked;  // the mask sprite decides, and a mask that names no sprite means none
    masked.m_spriteIndex = 1;
    masked.m_maskIndex = 0;
    EXPECT_EQ(BoxOf(masked), (Box{-16, -16, 15, 15}));
    masked.m_maskIndex = 9;
    EXPECT_EQ(BoxOf(masked), (Box{0, 0, 0, 0}));
}

TEST_F(CollisionTest, PointAndShapeTestsOfOneInstance) {
    AddSprites(form_);
    Load();
    CInstance i;
    i.m_spriteIndex = 1;
    i.m_x = 100;
    i.m_y = 50;
    EXPECT_TRUE(i.CollisionPoint(131, 60, true));  // on right
    EXPECT_TRUE(i.CollisionPoint(131.9f, 60, true));
    EXPECT_FALSE(i.CollisionPoint(132, 60, true));  // right + 1
    EXPECT_FALSE(i.CollisionPoint(99.9f, 60, true));
    EXPECT_TRUE(i.CollisionLine(0, 0, 200, 120, false));
    EXPECT_EQ(i.CollisionLine(0, 0, 200, 120, false), i.CollisionLine(200, 120, 0, 0, false));
    EXPECT_FALSE(i.CollisionLine(0, 0, 200, 20, false));
    EXPECT_EQ(i.CollisionEllipse(90, 60, 140, 60, false), i.CollisionRectangle(90, 60, 140, 60, false));
    EXPECT_TRUE(i.CollisionEllipse(90, 60, 140, 60, false));
    // The ellipse in 60..100 x 0..40 does not reach the corner (100, 50).
    EXPECT_TRUE(i.CollisionRectangle(60, 0, 100, 50, false));
    EXPECT_FALSE(i.CollisionEllipse(60, 10, 100, 50, false));
    EXPECT_TRUE(i.CollisionEllipse(60, 40, 140, 60, false));
    i.m_marked = true;
    EXPECT_FALSE(i.CollisionPoint(110, 60, false));

    CInstance bare;  // no sprite: a one-pixel box
    bare.m_x = 5;
    bare.m_y = 5;
    EXPECT_FALSE(bare.CollisionPoint(5, 5, false));
    EXPECT_TRUE(bare.CollisionRectangle(5, 5, 5, 5, false));
}

TEST_F(CollisionTest, PreciseMasksAgainstBoxes) {
    AddSprites(form_);
    Load();
    CInstance half;
    half.SetSprite(2);
    half.SetPosition(100, 50);
    EXPECT_TRUE(half.CollisionPoint(110, 60, true));
    EXPECT_FALSE(half.CollisionPoint(120, 60, true));  // in the box, on an empty pixel
    EXPECT_TRUE(half.CollisionPoint(120, 60, false));
    EXPECT_FALSE(half.CollisionRectangle(120, 40, 140, 90, true));
    EXPECT_TRUE(half.CollisionRectangle(120, 40, 140, 90, false));
    EXPECT_FALSE(half.CollisionLine(125, 0, 125, 200, true));
    EXPECT_TRUE(half.CollisionLine(110, 0, 110, 200, true));
    EXPECT_FALSE(half.CollisionEllipse(118, 40, 150, 90, true));
    CInstance block;
    block.SetSprite(1);
    block.SetPosition(120, 50);  // meets half's box on its empty right half only
    EXPECT_FALSE(Collision_Instance(&half, &block, true));
    EXPECT_TRUE(Collision_Instance(&half, &block, false));
    block.SetPosition(114, 50);
    EXPECT_TRUE(Collision_Instance(&block, &half, true));
    EXPECT_FALSE(Collision_Instance(&half, &half, false));
}

TEST_F(CollisionTest, RoomQueries) {
    AddSprites(form_);
    int wall = form_.addObject({.name = "o_wall", .sprite = 1, .solid = true});
    int thing = form_.addObject({.name = "o_thing", .sprite = 1});
    int player = form_.addObject({.name = "o_player", .sprite = 1});
    form_.addRoom({.name = "room", .instances = {{.x = 200, .y = 0, .object = wall},
                                                 {.x = 0, .y = 200, .object = thing},
                                                 {.x = 0, .y = 0, .object = player}}});
    Load();
    StartGame();
    CInstance* w = Of(wall).at(0);
    CInstance* t = Of(thing).at(0);
    CInstance* p = Of(player).at(0);
    EXPECT_TRUE(Command_PlaceFree(p, 0, 0));  // the caller is not in its own way
    EXPECT_FALSE(Command_PlaceFree(p, 180, 0));
    EXPECT_TRUE(Command_PlaceFree(p, 0, 180));  // not solid
    EXPECT_FALSE(Command_PlaceEmpty(p, 0, 180));
    EXPECT_EQ(p->m_x, 0);  // moved back
    EXPECT_EQ(Command_InstancePlace(p, 180, 0, wall), w);
    EXPECT_EQ(Command_InstancePlace(p, 180, 0, -3), w);
    EXPECT_EQ(Command_InstancePlace(p, 180, 0, thing), nullptr);
    EXPECT_EQ(Command_InstancePlace(p, 180, 0, w->m_id), w);
    EXPECT_EQ(Command_InstancePlace(p, 0, 0, p->m_id), nullptr);  // its own id
    EXPECT_EQ(Command_InstancePlace(p, 180, 0, 77), nullptr);     // no such object
    EXPECT_EQ(Command_InstancePosition(210, 10, -3), w);
    EXPECT_EQ(Command_CollisionPoint(w, 210, 10, -3, true, true), nullptr);
    EXPECT_EQ(Command_CollisionPoint(w, 210, 10, -3, true, false), w);
    EXPECT_EQ(Command_CollisionRectangle(p, -10, -10, 300, 300, -3, false, true), w);  // first in list order
    EXPECT_EQ(Command_CollisionLine(p, 0, 210, 300, 210, thing, false, false), t);
    EXPECT_EQ(Command_CollisionEllipse(p, 195, -5, 240, 40, -3, false, false), w);

    // Just deactivated, still in the active list: place_free sees it, instance_place does not.
    w->m_deactivated = true;
    EXPECT_FALSE(Command_PlaceFree(p, 180, 0));
    EXPECT_EQ(Command_InstancePlace(p, 180, 0, wall), nullptr);
    EXPECT_EQ(Command_InstancePosition(210, 10, -3), nullptr);
    w->m_deactivated = false;

    // The built-ins.
    EXPECT_EQ(Builtin("place_free", p, {180, 0}), 0);
    EXPECT_EQ(Builtin("place_empty", p, {0, 0}), 1);
    EXPECT_EQ(Builtin("place_meeting", p, {180, 0, double(wall)}), 1);
    EXPECT_EQ(Builtin("place_meeting", p, {0, 0, -1}), 0);  // self never meets itself
    EXPECT_EQ(Builtin("instance_place", p, {180, 0, -3}), w->m_id);
    EXPECT_EQ(Builtin("instance_place", p, {0, 0, -3}), -4);
    EXPECT_EQ(Builtin("instance_position", p, {5, 205, -3}), t->m_id);
    EXPECT_EQ(Builtin("position_meeting", p, {5, 5, -1}), 1);
    EXPECT_EQ(Builtin("position_empty", p, {100, 100}), 1);
    EXPECT_EQ(Builtin("collision_point", p, {5, 5, -3, 1, 1}), -4);
    EXPECT_EQ(Builtin("collision_circle", p, {16, 16, 10, -3, 0, 0}), p->m_id);
    EXPECT_EQ(Builtin("collision_circle", p, {16, 16, 10, -3, 0, 1}), -4);
    EXPECT_EQ(Builtin("collision_rectangle", p, {190, -5, 205, 5, double(wall), 0, 0}), w->m_id);
    EXPECT_EQ(Builtin("collision_ellipse", p, {195, 100, 240, 100, -3, 0, 0}), -4);
    EXPECT_EQ(Builtin("collision_line", p, {300, 220, -10, 220, -3, 0, 0}), t->m_id);
}

TEST_F(CollisionTest, GeometricBuiltins) {
    Load();
    struct Case {
        const char* name;
        std::vector<double> args;
        double result;
    } cases[] = {
        {"point_in_rectangle", {5, 5, 0, 0, 5, 5}, 1},
        {"point_in_rectangle", {5, 5, 10, 10, 0, 0}, 0},
        {"point_in_rectangle", {5.5, 5, 0, 0, 5, 5}, 0},
        {"point_in_circle", {3, 4, 0, 0, 5}, 1},
        {"point_in_circle", {3, 4.01, 0, 0, 5}, 0},
        {"point_in_triangle", {0, 0, 0, 0, 10, 0, 0, 10}, 1},  // vertex A
        {"point_in_triangle", {10, 0, 0, 0, 10, 0, 0, 10}, 0},  // vertex B
        {"point_in_triangle", {0, 10, 0, 0, 10, 0, 0, 10}, 0},  // vertex C
        {"point_in_triangle", {5, 5, 0, 0, 10, 0, 0, 10}, 0},   // edge B-C
        {"point_in_triangle", {5, 0, 0, 0, 10, 0, 0, 10}, 1},   // edge A-B
        {"point_in_triangle", {2, 2, 0, 0, 10, 0, 0, 10}, 1},
        {"point_in_triangle", {8, 8, 0, 0, 10, 0, 0, 10}, 0},
        {"rectangle_in_rectangle", {0, 0, 10, 10, 0, 0, 10, 10}, 1},
        {"rectangle_in_rectangle", {2, 2, 4, 4, 10, 10, 0, 0}, 1},
        {"rectangle_in_rectangle", {0, 4, 10, 6, 4, 0, 6, 10}, 2},  // a cross
        {"rectangle_in_rectangle", {0, 0, 10, 10, 5, 5, 15, 15}, 2},
        {"rectangle_in_rectangle", {0, 0, 20, 20, 5, 5, 10, 10}, 2},
        {"rectangle_in_rectangle", {0, 0, 1, 1, 5, 5, 10, 10}, 0},
        {"rectangle_in_triangle", {1, 1, 2, 2, 0, 0, 10, 0, 0, 10}, 1},
        {"rectangle_in_triangle", {1, 1, 8, 8, 0, 0, 10, 0, 0, 10}, 2},
        {"rectangle_in_triangle", {-10, -10, 20, 20, 0, 0, 5, 0, 0, 5}, 0},  // the triangle inside
        {"rectangle_in_circle", {-1, -1, 1, 1, 0, 0, 5}, 1},
        {"rectangle_in_circle", {5, -1, 8, 1, 0, 0, 5}, 2},  // touches at one edge point
        {"rectangle_in_circle", {6, 6, 8, 8, 0, 0, 5}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Builtin(c.name, nullptr, c.args), c.result) << c.name << " " << c.args[0];
}

// ---- The index against a plain walk --------------------------------------------------

// A randomised room: walls, movers (solid and not) and children of the movers
// (so object targets take descendants), with rotated, mirrored and precise
// shapes. Collision events record who met whom and sometimes move, destroy,
// deactivate or rotate an instance or make a new one, so the pass meets stale
// boxes and changed lists too.
class CollisionIndexTest : public CollisionTest {
protected:
    struct Game {
        int wall, mover, child;
    };
    Game Build(uint32_t seed) {
        AddSprites(form_);
        Game g;
        g.wall = form_.addObject({.name = "o_wall", .sprite = 1, .solid = true});
        g.mover = form_.addObject({.name = "o_mover", .sprite = 0,
                                   .events = {{fw::ev_collision, 0, {1}}, {fw::ev_collision, 1, {2}}}});
        g.child = form_.addObject({.name = "o_child", .sprite = 2, .parent = 1, .events = {{fw::ev_collision, 1, {3}}}});
        std::mt19937 random(seed);
        fw::Room room{.name = "room_mixed", .width = 1600, .height = 1600};
        for (int n = 0; n < 400; ++n)
            room.instances.push_back({.x = int32_t(random() % 1600), .y = int32_t(random() % 1600),
                                      .object = n % 5 == 0 ? g.child : (n % 3 == 0 ? g.wall : g.mover)});
        form_.addRoom(room);
        for (int h = 1; h <= 3; ++h)
            On(h, [h](CInstance* self, CInstance* other) {
                Log() << "h" << h << ":" << self->m_id << "," << other->m_id << ";";
                const uint32_t k = uint32_t(self->m_id * 31 + other->m_id * 17 + static_cast<int>(Log().tellp()));
                if (k % 7 == 0) self->SetPosition(self->m_x + 40, self->m_y - 25);
                if (k % 53 == 0) self->m_marked = true;
                if (k % 61 == 0) other->m_deactivated = true;
                if (k % 29 == 0) self->SetImageAngle(self->m_imageAngle + 45);
                if (k % 37 == 0) Run_Room->AddInstance(other->m_x + 5, other->m_y, other->m_objectIndex);
            });
        Load();
        StartGame();
        std::mt19937 shapes(seed + 1);
        for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext) {
            const int kind = int(shapes() % 6);
            if (kind == 1) i->SetImageAngle(float(shapes() % 360));
            if (kind == 2) i->SetImageXscale(-1.5f);
            if (kind == 3) i->SetImageYscale(0.5f);
            if (i->m_objectIndex != g.wall) {
                i->m_hspeed = float(int(shapes() % 9) - 4);
                i->m_vspeed = float(int(shapes() % 9) - 4);
                i->m_solid = shapes() % 4 == 0;
            }
        }
        return g;
    }
    static std::ostringstream& Log() {
        static std::ostringstream log;
        return log;
    }
    static std::string Id(const CInstance* i) { return i ? std::to_string(i->m_id) : "none"; }
    // Every query kind at random places, answered into one text.
    static std::string Queries(const Game& g, uint32_t seed) {
        std::mt19937 random(seed);
        std::ostringstream out;
        std::vector<CInstance*> all;
        for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext) all.push_back(i);
        const int32_t targets[] = {-3, g.wall, g.mover, g.child, 55};
        for (int q = 0; q < 600; ++q) {
            auto f = [&] { return float(int(random() % 1800) - 100) + float(random() % 4) * 0.25f; };
            CInstance* self = all[random() % all.size()];
            const int32_t target = targets[random() % 5];
            const bool precise = random() % 2, notMe = random() % 2;
            const float x1 = f(), y1 = f(), x2 = x1 + f() / 8, y2 = y1 + f() / 8;
            out << Command_PlaceFree(self, x1, y1) << Command_PlaceEmpty(self, x1, y1) << ' '
                << Id(Command_InstancePlace(self, x1, y1, target)) << ' ' << Id(Command_InstancePosition(x1, y1, target))
                << ' ' << Id(Command_CollisionPoint(self, x1, y1, target, precise, notMe)) << ' '
                << Id(Command_CollisionRectangle(self, x1, y1, x2, y2, target, precise, notMe)) << ' '
                << Id(Command_CollisionEllipse(self, x1, y1, x2, y2, target, precise, notMe)) << ' '
                << Id(Command_CollisionLine(self, x1, y1, x2, y2, target, precise, notMe)) << '\n';
        }
        return out.str();
    }
    // Steps, the event log, the final places and the queries.
    std::string Run(bool index, uint32_t seed) {
        Collision_SetIndexEnabled(index);
        Log().str("");
        Game g = Build(seed);
        std::string before = Queries(g, seed + 7);
        for (int step = 0; step < 6; ++step) DoAStep();
        std::ostringstream places;
        for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext)
            places << i->m_id << "@" << i->m_x << "," << i->m_y << (i->m_marked ? "x" : "") << (i->m_deactivated ? "d" : "")
                   << ";";
        return before + "\n" + Log().str() + "\n" + places.str() + "\n" + Queries(g, seed + 9);
    }
    void Restart() {
        CollisionTest::TearDown();
        form_ = fw::Form();
        CollisionTest::SetUp();
    }
    void ExpectListsAnswerAsAPlainWalk(std::initializer_list<uint32_t> seeds, int askEvery);
};

TEST_F(CollisionIndexTest, SameAnswersAndFirstHitsAsAPlainWalk) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        const std::string walked = Run(false, seed);
        Restart();
        const std::string indexed = Run(true, seed);
        Restart();
        EXPECT_NE(walked.find("h2:"), std::string::npos);  // the pass met instances
        ASSERT_NE(walked.find("h1:"), std::string::npos);
        EXPECT_EQ(indexed, walked) << "seed " << seed;
    }
}

// Walls moved one at a time between questions, in bursts, by x then y with
// a question between, turned, and one far larger than the rest; a probe asks
// at its own place and elsewhere, over one cell and over many. The index must
// answer every question as the plain walk does.
std::string MovingWallsScript(uint32_t seed, bool* indexed) {
    auto Id = [](const CInstance* i) { return i ? std::to_string(i->m_id) : std::string("none"); };
    std::mt19937 random(seed);
    std::ostringstream out;
    const int32_t wall = 1;
    std::vector<CInstance*> walls;
    CInstance* probe = nullptr;
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext)
        (i->m_objectIndex == wall ? walls.push_back(i) : void(probe = i));
    auto place = [&] { return float(int(random() % 2100) - 50) + float(random() % 4) * 0.25f; };
    auto ask = [&](float x, float y) {
        out << Id(Command_InstancePlace(probe, x, y, wall)) << ',' << Command_PlaceMeeting(probe, wall, x, y) << ','
            << Id(Command_CollisionRectangle(probe, x, y, x + float(random() % 400), y + float(random() % 300), wall,
                                             false, true))
            << ';';
        *indexed |= Collision_GridForObjectList(&Object_Lookup(wall)->m_InstancesRecursive) != nullptr;
    };
    for (int op = 0; op < 3000; ++op) {
        CInstance* w = walls[random() % walls.size()];
        switch (random() % 8) {
            case 0: w->SetPosition(w->m_x + float(int(random() % 9) - 4), w->m_y + float(int(random() % 9) - 4)); break;
            case 1: w->SetPosition(place(), place()); break;
            case 2: {  // x, a question where the probe stands (nothing else moves), then y of the same wall
                auto near = [&] { return float(int(random() % 41) - 20); };
                w->SetPosition(probe->m_x + near(), w->m_y);
                ask(probe->m_x, probe->m_y);
                w->SetPosition(w->m_x, probe->m_y + near());
                ask(probe->m_x, probe->m_y);
                break;
            }
            case 3: w->SetImageAngle(float(random() % 4) * 30); break;
            case 4:  // a burst: most walls move before the next question
                if (random() % 20 == 0)
                    for (CInstance* v : walls) v->SetPosition(v->m_x + 3, v->m_y - 2);
                break;
            case 5: probe->SetPosition(place(), place()); break;
        }
        ask(probe->m_x, probe->m_y);
        ask(place(), place());
        if (op % 500 == 0) out << '\n';
    }
    return out.str();
}

TEST_F(CollisionIndexTest, WallsMovedBetweenQuestionsAnswerAsAPlainWalk) {
    for (uint32_t seed : {5u, 6u}) {
        std::string answers[2];
        for (int index = 0; index < 2; ++index) {
            Restart();
            Collision_SetIndexEnabled(index == 1);
            AddSprites(form_);
            form_.addObject({.name = "o_probe", .sprite = 0});
            form_.addObject({.name = "o_wall", .sprite = 1});
            std::mt19937 random(seed);
            fw::Room room{.name = "room_walls", .width = 2000, .height = 2000};
            room.instances.push_back({.x = 500, .y = 500, .object = 0});
            for (int n = 0; n < 300; ++n)
                room.instances.push_back({.x = int32_t(random() % 2000), .y = int32_t(random() % 2000), .object = 1});
            form_.addRoom(room);
            Load();
            StartGame();
            // One wall far larger than the cells.
            for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext)
                if (i->m_objectIndex == 1) {
                    i->SetImageXscale(40);
                    i->SetImageYscale(30);
                    break;
                }
            bool indexed = false;
            answers[index] = MovingWallsScript(seed, &indexed);
            EXPECT_EQ(indexed, index == 1);
        }
        EXPECT_NE(answers[0].find(",1,"), std::string::npos);  // some questions met a wall
        EXPECT_EQ(answers[1], answers[0]) << "seed " << seed;
    }
}

// A wall that just moved asks about other places among its own kind (its
// grid reads its box at the place asked while the question runs), turned
// or scaled now and then; then a probe asks where the wall stands, and the
// wall's own box is read. Every answer must be the plain walk's, and the
// wall's box where it stands afterwards.
std::string QuestionsAwayScript(uint32_t seed, bool* indexed) {
    auto Id = [](const CInstance* i) { return i ? std::to_string(i->m_id) : std::string("none"); };
    std::mt19937 random(seed);
    std::ostringstream out;
    const int32_t wall = 1;
    std::vector<CInstance*> walls;
    CInstance* probe = nullptr;
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext)
        (i->m_objectIndex == wall ? walls.push_back(i) : void(probe = i));
    auto place = [&] { return float(int(random() % 1100) - 50) + float(random() % 4) * 0.25f; };
    for (int op = 0; op < 2000; ++op) {
        CInstance* w = walls[random() % walls.size()];
        if (random() % 3) w->SetPosition(w->m_x + float(int(random() % 9) - 4), w->m_y + float(int(random() % 9) - 4));
        if (random() % 10 == 0) w->SetImageAngle(float(random() % 4) * 30);
        if (random() % 10 == 0) w->SetImageXscale(random() % 2 ? 1.0f : -2.0f);
        const float x = random() % 2 ? place() : w->m_x + float(int(random() % 41) - 20), y = place();
        out << Command_PlaceMeeting(w, wall, x, y) << ',' << Id(Command_InstancePlace(w, x, y, -3)) << ','
            << Command_PlaceFree(w, x, y) << ',';
        out << Id(Command_InstancePlace(probe, w->m_x, w->m_y, wall)) << ','
            << Id(Command_CollisionPoint(probe, w->m_x, w->m_y, wall, false, false)) << ',';
        CollisionBox at, made;
        bool precise = false;
        Instance_CurrentBox(w, &at);
        Compute_BoundingBoxInto(w, &made, &precise);
        EXPECT_TRUE(at.left == made.left && at.top == made.top && at.right == made.right && at.bottom == made.bottom)
            << "op " << op;
        out << at.left << ',' << at.top << ',' << at.right << ',' << at.bottom << ';';
        *indexed |= Collision_GridForObjectList(&Object_Lookup(wall)->m_InstancesRecursive) != nullptr;
        if (op % 400 == 0) out << '\n';
    }
    return out.str();
}

TEST_F(CollisionIndexTest, QuestionsAwayFromAMovedInstanceLeaveItsGridExact) {
    for (uint32_t seed : {8u, 9u}) {
        std::string answers[2];
        for (int index = 0; index < 2; ++index) {
            Restart();
            Collision_SetIndexEnabled(index == 1);
            AddSprites(form_);
            form_.addObject({.name = "o_probe", .sprite = 0});
            form_.addObject({.name = "o_wall", .sprite = 1});
            std::mt19937 random(seed);
            fw::Room room{.name = "room_walls", .width = 1000, .height = 1000};
            room.instances.push_back({.x = 500, .y = 500, .object = 0});
            for (int n = 0; n < 200; ++n)
                room.instances.push_back({.x = int32_t(random() % 1000), .y = int32_t(random() % 1000), .object = 1});
            form_.addRoom(room);
            Load();
            StartGame();
            bool indexed = false;
            answers[index] = QuestionsAwayScript(seed, &indexed);
            EXPECT_EQ(indexed, index == 1);
        }
        EXPECT_NE(answers[0].find("1,"), std::string::npos);  // some questions met a wall
        EXPECT_EQ(answers[1], answers[0]) << "seed " << seed;
    }
}

// Instances made, destroyed, changed to another object and moved in depth
// between questions, of the asked object, of its child and of objects no one
// asks about; walls and movers moved too. A grid reads its list again only
// when that list changed: each must still answer as the plain walk does,
// whatever the other lists did, and an instance deleted (its memory maybe
// taken by the next one made) must never be answered.
// askEvery > 1: many instances move after each change, and the questions come
// only after every askEvery-th, so that grids asked seldom follow the changes.
std::string ChangingListsScript(uint32_t seed, bool* indexed, int askEvery = 1) {
    auto Id = [](const CInstance* i) { return i ? std::to_string(i->m_id) : std::string("none"); };
    constexpr int32_t kProbe = 0, kWall = 1, kMover = 2, kChild = 3;
    std::mt19937 random(seed);
    std::ostringstream out;
    auto of = [](int32_t object) {
        std::vector<CInstance*> found;
        for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext)
            if (i->m_objectIndex == object) found.push_back(i);
        return found;
    };
    CInstance* probe = of(kProbe).front();
    auto place = [&] { return float(int(random() % 1300) - 50); };
    auto any = [&](int32_t object) {
        std::vector<CInstance*> found = of(object);
        return found.empty() ? nullptr : found[random() % found.size()];
    };
    auto ask = [&](float x, float y) {
        for (int32_t target : {kWall, kMover, kChild, -3})
            out << Id(Command_InstancePlace(probe, x, y, target)) << ','
                << Id(Command_CollisionRectangle(probe, x, y, x + float(random() % 200), y + float(random() % 150),
                                                 target, false, true))
                << ',';
        out << Command_PlaceEmpty(probe, x, y) << ';';
        *indexed |= Collision_GridForObjectList(&Object_Lookup(kWall)->m_InstancesRecursive) != nullptr;
    };
    for (int op = 0; op < 1500; ++op) {
        const int32_t object = int32_t(1 + random() % 3);
        switch (random() % 7) {
            case 0: Run_Room->AddInstance(place(), place(), object); break;
            case 1:
                if (CInstance* i = any(object)) {
                    Command_InstanceDestroy(i);
                    Run_Room->RemoveMarked();
                }
                break;
            case 2:
                if (CInstance* i = any(object)) {
                    Command_InstanceChange(i, int32_t(1 + random() % 3), false);
                    UpdateActiveLists();
                }
                break;
            case 3:
                if (CInstance* i = any(object)) {
                    i->m_depth = float(int(random() % 5) - 2);
                    InstanceList_AddUnique(&PendingDepthChanges, i);
                    UpdateActiveLists();
                }
                break;
            case 4:
                if (CInstance* i = any(object)) i->SetPosition(place(), place());
                break;
            case 5: probe->SetPosition(place(), place()); break;
            default: break;  // questions only
        }
        if (askEvery > 1) {
            for (int m = 0; m < 8; ++m)
                if (CInstance* i = any(int32_t(1 + random() % 3))) i->SetPosition(place(), place());
            if (op % askEvery != 0) continue;
        }
        ask(probe->m_x, probe->m_y);
        ask(place(), place());
        if (op % 300 == 0) out << '\n';
    }
    return out.str();
}

// The script run with the index off and on for each seed: the answers must be the same.
void CollisionIndexTest::ExpectListsAnswerAsAPlainWalk(std::initializer_list<uint32_t> seeds, int askEvery) {
    for (uint32_t seed : seeds) {
        std::string answers[2];
        for (int index = 0; index < 2; ++index) {
            Restart();
            Collision_SetIndexEnabled(index == 1);
            AddSprites(form_);
            form_.addObject({.name = "o_probe", .sprite = 0});
            form_.addObject({.name = "o_wall", .sprite = 1});
            form_.addObject({.name = "o_mover", .sprite = 0});
            form_.addObject({.name = "o_child", .sprite = 1, .parent = 1});
            std::mt19937 random(seed);
            fw::Room room{.name = "room_lists", .width = 1200, .height = 1200};
            room.instances.push_back({.x = 500, .y = 500, .object = 0});
            for (int n = 0; n < 240; ++n)
                room.instances.push_back(
                    {.x = int32_t(random() % 1200), .y = int32_t(random() % 1200), .object = int32_t(1 + n % 3)});
            form_.addRoom(room);
            Load();
            StartGame();
            bool indexed = false;
            answers[index] = ChangingListsScript(seed, &indexed, askEvery);
            EXPECT_EQ(indexed, index == 1);
        }
        EXPECT_NE(answers[0].find("1000"), std::string::npos);  // some questions met an instance
        EXPECT_EQ(answers[1], answers[0]) << "seed " << seed;
    }
}

TEST_F(CollisionIndexTest, ListsChangedBetweenQuestionsAnswerAsAPlainWalk) {
    ExpectListsAnswerAsAPlainWalk({8u, 9u}, 1);
}

TEST_F(CollisionIndexTest, ListsChangedBetweenFewQuestionsAnswerAsAPlainWalk) {
    ExpectListsAnswerAsAPlainWalk({10u, 11u}, 5);
}

// The collision pass against a plain walk worked out beside it: for each pair
// of objects in turn, each instance of the first in list order, against each
// of the second's in list order, meets it when their boxes overlap as they
// stand at its turn. The
// events record who met whom and, by the case, move self or other a long way
// or destroy other, so what the pass read of the lists and boxes goes out of
// date under it.
class CollisionPassTest : public CollisionTest {
protected:
    enum class Does { kRecord, kMoveSelf, kMoveOther, kDestroyOther };
    void Restart() {
        CollisionTest::TearDown();
        form_ = fw::Form();
        CollisionTest::SetUp();
    }
    static bool Meet(const Box& p, const Box& q) { return q.l <= p.r && p.l <= q.r && q.t <= p.b && p.t <= q.b; }
    // Where the n-th event's move takes its instance: every other one into the
    // third object's corner, the rest anywhere in the room.
    static std::pair<int, int> Place(int n) {
        if (n % 2 == 0) return {(n * 37) % 96, (n * 53) % 96};
        return {(n * 173) % 448, (n * 97 + 31) % 448};
    }
};

TEST_F(CollisionPassTest, EventsComeInTheOrderOfAPlainWalk) {
    const Does doings[] = {Does::kRecord, Does::kMoveSelf, Does::kMoveOther, Does::kDestroyOther};
    bool gridSeen = false;
    size_t busiest = 0;
    for (uint32_t seed = 0; seed < 4; ++seed)
        for (int na : {1, 3, 8, 20, 200})
            for (int nb : {0, 1, 5, 40})  // 40: long enough for a grid
                for (Does does : doings) {
                    Restart();
                    SCOPED_TRACE(testing::Message()
                                 << na << " against " << nb << ", events doing " << int(does) << ", seed " << seed);
                    AddSprites(form_);
                    // The first object meets two others, one pair after the other.
                    const int a = form_.addObject({.name = "o_first",
                                                   .sprite = 1,
                                                   .events = {{fw::ev_collision, 1, {1}}, {fw::ev_collision, 2, {1}}}});
                    const int b = form_.addObject({.name = "o_second", .sprite = 1});
                    const int c = form_.addObject({.name = "o_third", .sprite = 1});
                    std::mt19937 random(seed * 1000003u + uint32_t(na * 1000 + nb * 10 + int(does)));
                    fw::Room room{.name = "room_pass", .width = 480, .height = 480};
                    for (int n = 0; n < std::max(na, nb); ++n)
                        for (int object : {a, b, c})
                            if (n < (object == a ? na : nb)) {
                                // The third object's in one corner (the box around them all is
                                // small), and the first object's first instance with them.
                                const uint32_t span = object == c || (object == a && n == 0) ? 96 : 448;
                                room.instances.push_back(
                                    {.x = int32_t(random() % span), .y = int32_t(random() % span), .object = object});
                            }
                    form_.addRoom(room);
                    std::vector<std::pair<int, int>> got;
                    int events = 0;
                    On(1, [&](CInstance* self, CInstance* other) {
                        got.emplace_back(self->m_id, other->m_id);
                        const auto [x, y] = Place(events++);
                        if (does == Does::kMoveSelf) self->SetPosition(float(x), float(y));
                        if (does == Does::kMoveOther) other->SetPosition(float(x), float(y));
                        if (does == Does::kDestroyOther) Command_InstanceDestroy(other);
                    });
                    Load();
                    StartGame();
                    got.clear();
                    events = 0;

                    // The plain walk's world: each instance's id, place, box and whether it is gone.
                    struct Thing {
                        CInstance* instance;
                        int id, x, y;
                        Box box;
                        bool gone;
                    };
                    std::vector<Thing> things;
                    std::vector<size_t> orders[3];
                    for (int side = 0; side < 3; ++side)
                        for (auto* node = Object_Lookup(side == 0   ? a
                                                        : side == 1 ? b
                                                                    : c)
                                              ->m_Instances.m_pFirst;
                             node; node = node->m_pNext) {
                            CInstance* i = node->m_pItem;
                            orders[side].push_back(things.size());
                            things.push_back({i, i->m_id, int(i->m_x), int(i->m_y), BoxOf(*i), false});
                        }
                    ASSERT_EQ(orders[0].size(), size_t(na));
                    ASSERT_EQ(orders[1].size(), size_t(nb));
                    const bool grid = Collision_GridForObjectList(&Object_Lookup(b)->m_Instances) != nullptr;
                    EXPECT_EQ(grid, nb == 40);
                    gridSeen |= grid;

                    std::vector<std::pair<int, int>> want;
                    int planned = 0;
                    for (int pass = 0; pass < 8; ++pass) {
                        HandleCollision();
                        for (int side = 1; side < 3; ++side)
                            for (size_t i : orders[0]) {
                                if (things[i].gone) continue;
                                for (size_t j : orders[side]) {
                                    if (things[j].gone || !Meet(things[i].box, things[j].box)) continue;
                                    want.emplace_back(things[i].id, things[j].id);
                                    const auto [x, y] = Place(planned++);
                                    Thing* moved = does == Does::kMoveSelf    ? &things[i]
                                                   : does == Does::kMoveOther ? &things[j]
                                                                              : nullptr;
                                    if (moved) {
                                        const int dx = x - moved->x, dy = y - moved->y;
                                        const Box& o = moved->box;
                                        moved->box = {o.l + dx, o.t + dy, o.r + dx, o.b + dy};
                                        moved->x = x;
                                        moved->y = y;
                                    }
                                    if (does == Does::kDestroyOther) things[j].gone = true;
                                }
                            }
                        ASSERT_EQ(got, want) << "pass " << pass;
                    }
                    for (const Thing& t : things) {
                        EXPECT_EQ(t.instance->m_marked, t.gone) << t.id;
                        if (!t.gone) {
                            EXPECT_EQ(BoxOf(*t.instance), t.box) << t.id;
                        }
                    }
                    busiest = std::max(busiest, want.size());
                }
    EXPECT_TRUE(gridSeen);
    EXPECT_GT(busiest, size_t(100));  // the crowded cases met often
}

}  // namespace
