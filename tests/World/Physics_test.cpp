// Physics worlds over the physics library: bodies made from objects' physics
// settings, stepping and copy-back, contacts raised as collision events, the
// collision categories, fixtures and their built-ins, and hostile values that
// must become run-time errors, never an abort.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Files/Run/Run_Command.h"
#include "PhysicsFixture.h"

using namespace world;

namespace {

TEST_F(PhysicsWorldTest, TheRoomsWorldHasItsSettingsAndObjectsGetBodies) {
    StartWith({{.x = 100, .y = 100, .object = BOX}, {.x = 0, .y = 300, .object = FLOOR}});
    ASSERT_NE(World(), nullptr);
    EXPECT_FLOAT_EQ(World()->m_scale, 0.1f);
    EXPECT_EQ(World()->m_updateSpeed, 60);
    EXPECT_FLOAT_EQ(World()->GetGravity().y, 10);
    ASSERT_NE(Of(BOX)->m_pPhysicsBody, nullptr);
    EXPECT_EQ(Get(Of(BOX), "phy_dynamic"), 1);
    // Both reads being 0 leaves the floor a static body: it is neither moved by forces nor driven
    // by a velocity.
    EXPECT_EQ(Get(Of(FLOOR), "phy_dynamic"), 0);
    EXPECT_EQ(Get(Of(FLOOR), "phy_kinematic"), 0);
    // The mass is density times area in library units, not pixels. At scale 0.1 the 32 pixel sides
    // become 3.2, so 0.5 * 3.2 * 3.2 = 5.12.
    EXPECT_NEAR(Get(Of(BOX), "phy_mass"), 0.5 * 3.2 * 3.2, 1e-4);
    EXPECT_EQ(LastError(), "");
}

TEST_F(PhysicsWorldTest, ABoxComesToRestOnTheFloorWithOneRecordAndTwoEventsPerStep) {
    StartWith({{.x = 100, .y = 100, .object = BOX}, {.x = 0, .y = 300, .object = FLOOR}});
    std::vector<double> points;
    // The handler runs inside the box's own collision event, the one logged as h0. It has to read
    // the contact count there, because outside an event the same variable reads 0, as the end of
    // this test checks.
    On(0, [&](CInstance* self, CInstance* other) {
        EXPECT_EQ(other->m_objectIndex, FLOOR);
        points.push_back(Get(self, "phy_collision_points"));
    });
    Steps(240);
    CInstance* box = Of(BOX);
    // m_y is the top edge of the box, so a box 32 pixels high resting on 300 has m_y = 300 - 32 =
    // 268. The pixel of tolerance leaves room for the solver's slop.
    EXPECT_NEAR(box->m_y, 268, 1.0);  // resting on the floor's top at 300
    EXPECT_NEAR(box->m_x, 100, 0.5);
    EXPECT_NEAR(Get(box, "phy_speed"), 0, 0.01);
    // Resting: each further step holds one record of the pair (one manifold
    // of two points) and raises the event of each instance once.
    Calls().clear();
    // Drops the counts gathered while the box was landing, when a contact may have had one point
    // or none. What follows must add exactly ten values, one for each step of the loop.
    points.clear();
    EXPECT_EQ(Get(box, "phy_sleeping"), 1);  // at rest long enough to sleep
    for (int s = 0; s < 10; ++s) {
        Set(box, "phy_linear_velocity_x", 0);  // wakes it: a sleeping pair is not solved
        // Cleared inside the loop so that the counts below belong to a single step; one surplus
        // event would otherwise be hidden by a step that raised none.
        Calls().clear();
        DoAStep();
        EXPECT_EQ(CountCalls("h0"), 1) << s;
        EXPECT_EQ(CountCalls("h1"), 1) << s;
    }
    ASSERT_EQ(points.size(), 10u);
    for (double p : points) EXPECT_EQ(p, 2);
    // Outside a collision event there is no contact.
    EXPECT_EQ(Get(box, "phy_collision_points"), 0);
    EXPECT_EQ(CountLog("WARNING: Too many manifolds in collision\n"), 0);
}

TEST_F(PhysicsWorldTest, TenSubStepsOfARestingPairWarnTwicePerStep) {
    // The box starts with its bottom at 236 + 32 = 268, a fall of 32 pixels. At gravity 10 and
    // scale 0.1 that takes about 0.8 seconds, or 48 steps, so 120 steps leave it time to settle
    // before the sub-steps are raised.
    StartWith({{.x = 100, .y = 236, .object = BOX}, {.x = 0, .y = 300, .object = FLOOR}});
    Steps(120);
    // The room runs at 60 steps per second, so 600 updates give 600 / 60 = 10 sub-steps. Each
    // sub-step adds a manifold to the pair's one record: eight fit, and the ninth and tenth each
    // log a warning. The record is still dispatched once, hence the single h0 below.
    World()->m_updateSpeed = 600;  // ten library steps per game step: two pushes past the eighth manifold
    for (int s = 0; s < 5; ++s) {
        Set(Of(BOX), "phy_linear_velocity_x", 0);
        LogLines().clear();
        Calls().clear();
        DoAStep();
        EXPECT_EQ(CountLog("WARNING: Too many manifolds in collision\n"), 2) << s;
        EXPECT_EQ(CountCalls("h0"), 1) << s;
    }
}

TEST_F(PhysicsWorldTest, ACircleWithoutCollisionEventsPassesThroughEverything) {
    StartWith({{.x = 300, .y = 200, .object = GHOST}, {.x = 0, .y = 300, .object = FLOOR}});
    // A category of -1 means that the body holds none of the collision slots, so nothing is set up
    // to stop it.
    EXPECT_EQ(Of(GHOST)->m_pPhysicsBody->m_category, -1);
    Steps(120);
    // Held up by the floor, the 32 pixel circle would stop near 300 - 32 = 268. A value above 340
    // puts even its top edge well below the floor's top.
    EXPECT_GT(Of(GHOST)->m_y, 340);  // fell through the floor
}

TEST_F(PhysicsWorldTest, ASensorRaisesItsEventOnceOnEntry) {
    StartWith({{.x = 100, .y = 100, .object = BOX},
               {.x = 80, .y = 200, .object = SENSOR},
               {.x = 0, .y = 300, .object = FLOOR}});
    Steps(240);
    // The count covers the whole fall, and the box overlaps the sensor for many steps on its way
    // down. One event therefore shows that a sensor reports the start of an overlap and not each
    // step of it.
    EXPECT_EQ(CountCalls("h2"), 1);
    EXPECT_NEAR(Of(BOX)->m_y, 268, 1.0);  // a sensor holds nothing up
}

TEST_F(PhysicsWorldTest, CopyBackTurnsTheOffsetAndNegatesTheAngle) {
    StartWith({{.x = 300, .y = 100, .object = GHOST}});
    CInstance* ghost = Of(GHOST);
    // The circle's centre (16, 16) is the body's origin: the binding offset is (-16, -16).
    EXPECT_FLOAT_EQ(ghost->m_pPhysicsBody->m_offsetX, -16);
    // The body's origin lies 16 pixels inside the instance's corner, so an instance at x = 300 has
    // its body at 316.
    EXPECT_NEAR(Get(ghost, "phy_position_x"), 316, 1e-3);
    Set(ghost, "phy_rotation", 90);
    // Stops any spin so that the step does not carry the body away from 90 degrees before the
    // angle is compared.
    Set(ghost, "phy_angular_velocity", 0);
    DoAStep();
    const double a = Get(ghost, "phy_rotation");
    EXPECT_NEAR(a, 90, 1e-3);
    EXPECT_NEAR(ghost->m_imageAngle, -a, 1e-3);
    const double r = a * 3.14159265358979 / 180;
    // The corner is the body's position plus the binding offset turned by the body's angle: (ox
    // cos r - oy sin r, ox sin r + oy cos r) with ox = oy = -16. At 90 degrees that adds about
    // (16, -16), where the unturned offset would add (-16, -16). An instance drawn with the plain
    // offset would therefore be 32 pixels out in x.
    EXPECT_NEAR(ghost->m_x, Get(ghost, "phy_position_x") + (-16 * std::cos(r) + 16 * std::sin(r)), 1e-2);
    EXPECT_NEAR(ghost->m_y, Get(ghost, "phy_position_y") + (-16 * std::cos(r) - 16 * std::sin(r)), 1e-2);
}

TEST_F(PhysicsWorldTest, AMirroredInstanceGetsItsPointsReversed) {
    // A negative scale on one axis flips the winding of the shape, and a polygon with the wrong
    // winding is refused. The points have to be put back in order before the fixture is made, and
    // each axis is tried separately because either one flips it.
    StartWith({{.x = 100, .y = 100, .object = BOX, .xscale = -1}, {.x = 300, .y = 100, .object = BOX, .yscale = -1}});
    for (int n = 0; n < 2; ++n) {
        ASSERT_NE(Of(BOX, n)->m_pPhysicsBody, nullptr) << n;
        // Mirroring leaves the area alone, so the mass must equal that of the unmirrored box,
        // 5.12, and must not turn negative or zero with the scale.
        EXPECT_NEAR(Get(Of(BOX, n), "phy_mass"), 0.5 * 3.2 * 3.2, 1e-4) << n;
    }
    EXPECT_EQ(LastError(), "");
}

TEST_F(PhysicsWorldTest, AFixtureRemovedDuringTheDispatchRaisesNoPendingEvents) {
    StartWith({{.x = 100, .y = 236, .object = BOX},
               {.x = 300, .y = 236, .object = BOX},
               {.x = 0, .y = 300, .object = FLOOR}});
    Steps(60);
    // Sleeping pairs give no records, so both boxes must be woken before each step that is meant
    // to dispatch events. Writing a velocity of 0 does that without moving them.
    auto wake = [&] {
        for (int n = 0; n < 2; ++n) Set(Of(BOX, n), "phy_linear_velocity_x", 0);
    };
    wake();
    Calls().clear();
    DoAStep();
    // This sets the baseline: without a removal the step raises four events, so the single event
    // counted at the end is due to the removal and not to a missing contact.
    ASSERT_EQ(CountCalls("h0") + CountCalls("h1"), 4);  // two records, two events each
    int events = 0;
    // Only the first event removes anything, but the counter goes up on every call, so a later
    // event that slipped through would show. The target is the object BOX rather than self, which
    // takes fixture 0 from both boxes whichever instance gets the first event. That is why the
    // second box's record must fall silent too.
    auto remove = [&](CInstance* self, CInstance*) {
        if (events++ == 0) {
            EXPECT_EQ(CallReal("physics_remove_fixture", self, {BOX, 0}), 1);
        }
    };
    // The same handler goes on both events, so the test does not depend on whether the box or the
    // floor is served first within a record.
    On(0, remove);
    On(1, remove);
    wake();
    DoAStep();
    EXPECT_EQ(events, 1);
}

TEST_F(PhysicsWorldTest, APausedWorldNeitherStepsNorRaisesEvents) {
    StartWith({{.x = 100, .y = 236, .object = BOX}, {.x = 0, .y = 300, .object = FLOOR}});
    Steps(30);
    CallReal("physics_pause_enable", First(), {1});
    // After 30 steps, half a second, the box has fallen about 12.5 of the 32 pixels to the floor.
    // It is still moving when the pause comes, so even one step taken by mistake would change y,
    // and the comparison can be exact.
    const float y = Of(BOX)->m_y;
    Calls().clear();
    Steps(10);
    EXPECT_EQ(Of(BOX)->m_y, y);
    EXPECT_EQ(CountCalls("h0"), 0);
}

TEST_F(PhysicsWorldTest, PhyVariablesReadAndWriteTheBody) {
    StartWith({{.x = 100, .y = 100, .object = BOX}, {.x = 0, .y = 300, .object = FLOOR}});
    CInstance* floor = Of(FLOOR);
    // A velocity on a static body makes it kinematic.
    Set(floor, "phy_linear_velocity_x", 5);
    EXPECT_EQ(Get(floor, "phy_kinematic"), 1);
    EXPECT_NEAR(Get(floor, "phy_linear_velocity_x"), 5, 1e-4);
    CInstance* box = Of(BOX);
    Set(box, "phy_speed_x", 1);  // a pixel per step at room speed 60
    // phy_speed counts pixels per step and phy_linear_velocity pixels per second, so 1 * 60 = 60.
    // Both are views of the same body velocity.
    EXPECT_NEAR(Get(box, "phy_linear_velocity_x"), 60, 1e-3);
    Set(box, "phy_position_x", 200);
    EXPECT_NEAR(Get(box, "phy_position_x"), 200, 1e-3);
    DoAStep();
    // The step saves the position it started from and then moves the body by 60 / 60 = 1 pixel:
    // 200 becomes the previous position and 201 is copied back to the instance.
    EXPECT_NEAR(Get(box, "phy_position_xprevious"), 200, 1e-3);
    EXPECT_NEAR(box->m_x, 201, 1e-2);
    Set(box, "phy_bullet", 1);
    EXPECT_EQ(Get(box, "phy_bullet"), 1);
    Set(box, "phy_linear_damping", 0.5);
    EXPECT_FLOAT_EQ(Get(box, "phy_linear_damping"), 0.5);
    // Values the library cannot take are refused with an error.
    Set(box, "phy_linear_damping", -1);
    EXPECT_NE(LastError().find("damping"), std::string::npos);
    // The refused write must leave the old value in place, not clamp it to 0 or store it half-way.
    EXPECT_FLOAT_EQ(Get(box, "phy_linear_damping"), 0.5);
}

// ---- Fixtures and categories ---------------------------------------------------------------

class PhysicsFixtureTest : public PhysicsWorldTest {};

TEST_F(PhysicsFixtureTest, IdsRunOnAndAreNeverReused) {
    StartWith({});
    const double a = CallReal("physics_fixture_create", nullptr);
    CallReal("physics_fixture_delete", nullptr, {a});
    const double b = CallReal("physics_fixture_create", nullptr);
    // The new id is a + 1 although a has just been deleted. A script that kept the old id
    // therefore gets an error and cannot reach a newer fixture by accident.
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(Physics_GetFixture(static_cast<int32_t>(a)), nullptr);
    CallReal("physics_fixture_set_density", nullptr, {a, 1});
    EXPECT_TRUE(Reported("The physics fixture does not exist")) << LastError();
}

TEST_F(PhysicsFixtureTest, APolygonMustRunClockwiseOnTheScreen) {
    StartWith({});
    struct Case {
        std::vector<fw::Point> points;
        bool ok;
    } cases[] = {{{{0, 0}, {10, 0}, {10, 10}}, true}, {{{0, 0}, {10, 10}, {10, 0}}, false}};
    for (const Case& c : cases) {
        // The last error outlives a case, so it is freed and set to null before the next one.
        // Otherwise a case could pass or fail on its predecessor's message, and without the null
        // the pointer would dangle.
        MemoryManager_Free(g_ErrorLast);
        g_ErrorLast = nullptr;
        const double f = CallReal("physics_fixture_create", nullptr);
        CallReal("physics_fixture_set_polygon_shape", nullptr, {f});
        std::string first;
        for (const fw::Point& p : c.points) {
            CallReal("physics_fixture_add_point", nullptr, {f, p.x, p.y});
            if (first.empty()) first = LastError();
        }
        CPhysicsFixture* fixture = Physics_GetFixture(static_cast<int32_t>(f));
        EXPECT_EQ(fixture->m_points.size(), 3u);  // a refused point stays
        if (c.ok) {
            EXPECT_EQ(LastError(), "");
        }
        if (!c.ok) {
            EXPECT_EQ(fixture->CheckConvex(), false);
            EXPECT_TRUE(Reported("ERROR: The polygon shape for fixture " + std::to_string(static_cast<int>(f)) +
                                 " is concave or ordered anti-clockwise"))
                << LastError();
        }
    }
}

TEST_F(PhysicsFixtureTest, BindingMakesOneBodyAndNumbersItsFixtures) {
    StartWith({{.x = 50, .y = 50, .object = GHOST}});
    CInstance* ghost = Of(GHOST);
    const double f = CallReal("physics_fixture_create", nullptr);
    CallReal("physics_fixture_set_box_shape", nullptr, {f, 4, 4});
    CallReal("physics_fixture_set_density", nullptr, {f, 0});
    EXPECT_EQ(CallReal("physics_fixture_bind", ghost, {f, -1}), 1);   // the object's own fixture is 0
    EXPECT_EQ(Get(ghost, "phy_dynamic"), 1);                          // the body keeps its type
    EXPECT_EQ(CallReal("physics_fixture_bind", ghost, {f, -2}), -1);  // other binds nothing
    EXPECT_EQ(CallReal("physics_fixture_bind", ghost, {f, 999999}), -1);
    EXPECT_TRUE(Reported("  is not valid.")) << LastError();
    EXPECT_FLOAT_EQ(CallReal("physics_get_friction", ghost, {1}), 0.2f);
    // An index with no fixture behind it reads as 0, unlike an instance without a body, for which
    // the getters return -1.
    EXPECT_EQ(CallReal("physics_get_friction", ghost, {7}), 0);
    EXPECT_EQ(CallReal("physics_remove_fixture", ghost, {-1, 1}), 1);
    // The first call has already taken fixture 1 away, so the second finds nothing and returns 0.
    EXPECT_EQ(CallReal("physics_remove_fixture", ghost, {-1, 1}), 0);
    // This fixture never gets a shape. It comes last in the test because binding it raises the
    // fatal error checked below.
    const double none = CallReal("physics_fixture_create", nullptr);
    EXPECT_EQ(CallReal("physics_fixture_bind", ghost, {none, -1}), -1);
    // A fatal error of the running event, ending the game.
    EXPECT_NE(LastError().find("FATAL ERROR in"), std::string::npos) << LastError();
    EXPECT_NE(LastError().find("No fixture shape data present for o_ghost"), std::string::npos) << LastError();
}

TEST_F(PhysicsFixtureTest, ObjectsWithoutAWorldOrBindingGetTheMessages) {
    // The flag must be cleared before StartWith, which enters the room: the world and the bodies
    // are made then, and the ghost's object would otherwise get its body.
    room_.physics = false;
    StartWith({{.x = 50, .y = 50, .object = GHOST}});
    CInstance* ghost = Of(GHOST);
    EXPECT_EQ(ghost->m_pPhysicsBody, nullptr);
    const double f = CallReal("physics_fixture_create", nullptr);
    CallReal("physics_fixture_set_circle_shape", nullptr, {f, 4});
    EXPECT_TRUE(Reported("The current room does not have a physics world representation")) << LastError();
    EXPECT_EQ(CallReal("physics_fixture_bind", ghost, {f, -1}), -1);
    EXPECT_TRUE(Reported("Cannot bind a fixture if no physics world exists for the current room")) << LastError();
    EXPECT_EQ(CallReal("physics_get_density", ghost, {0}), -1);
    EXPECT_TRUE(Reported("The instance does not have an associated physics representation")) << LastError();
    // A world can still be made by hand in a room without one, here with its own scale and the
    // default gravity. It comes after the message checks, since those need the world to be absent.
    CallReal("physics_world_create", ghost, {0.5});
    ASSERT_NE(World(), nullptr);
    EXPECT_FLOAT_EQ(World()->GetGravity().y, 10);
    // A scale of 0 would collapse every pixel length to nothing. The call is refused, and the
    // world made above keeps its scale of 0.5.
    CallReal("physics_world_create", ghost, {0});
    EXPECT_NE(LastError().find("scale"), std::string::npos);
    EXPECT_FLOAT_EQ(World()->m_scale, 0.5f);
}

TEST_F(PhysicsFixtureTest, TheThirtyThirdObjectGetsNoCategory) {
    // o_c0 .. o_c32 each with a collision event with o_box: 34 objects that need their own slots.
    for (int n = 0; n <= 32; ++n)
        form_.addObject({.name = "o_c" + std::to_string(n), .sprite = 0, .events = {{ev_collision, BOX, {3}}}});
    StartWith({});
    const double f = CallReal("physics_fixture_create", nullptr);
    CallReal("physics_fixture_set_circle_shape", nullptr, {f, 4});
    std::vector<CInstance*> made;
    // The added objects follow the fixture's own four, so o_c0 has index 4 and o_cN has index 4 +
    // N. They do not use physics themselves, so creating them gives no body and takes no slot; the
    // binding below does both.
    for (int n = 0; n <= 32; ++n) made.push_back(Command_InstanceCreate(4 + n, 10.0f * n, 0));
    // Binding o_c0 to o_c30 takes slots 0 to 30 and leaves just one of the 32 free. Objects that
    // have no body yet do not count.
    for (int n = 0; n < 31; ++n)
        EXPECT_GE(CallReal("physics_fixture_bind", nullptr, {f, static_cast<double>(made[n]->m_id)}), 0) << n;
    EXPECT_EQ(LastError(), "");
    CInstance* box = Command_InstanceCreate(BOX, 0, 0);  // o_box takes the 32nd slot
    EXPECT_EQ(box->m_pPhysicsBody->m_category, 31);
    CallReal("physics_fixture_bind", nullptr, {f, static_cast<double>(made[31]->m_id)});
    EXPECT_TRUE(Reported(
        "Unable to assign a collision category for object o_c31.\nConsider using parenting to reduce collision "
        "overheads where possible."))
        << LastError();
    EXPECT_EQ(made[31]->m_pPhysicsBody->m_category, -1);
    // o_box's mask holds every partner that has a slot.
    EXPECT_EQ(World()->m_categories[31].maskBits, 0x7FFFFFFFu);
}

TEST_F(PhysicsFixtureTest, AChildWithOnlyItsParentsCollisionsSharesItsCategory) {
    form_.addObject({.name = "o_child",
                     .sprite = 0,
                     .parent = BOX,
                     .usesPhysics = true,
                     .shape = 1,
                     .density = 0.5f,
                     .shapePoints = Box(32, 32)});
    StartWith({{.x = 0, .y = 0, .object = BOX}, {.x = 100, .y = 0, .object = 4}});
    // The child declares no collision event of its own, so it needs nothing that its parent's slot
    // does not already give. Sharing is what keeps large object families within the 32 slots.
    EXPECT_EQ(Of(4)->m_pPhysicsBody->m_category, Of(BOX)->m_pPhysicsBody->m_category);
}

// Physics settings of a data file that the library would assert on: the
// instance gets no body and the game an error.
TEST_F(PhysicsFixtureTest, HostileObjectSettingsGiveAnErrorAndNoBody) {
    struct Case {
        fw::Object object;
        const char* message;
    } cases[] = {
        {{.name = "o_nan", .shape = 1, .density = NAN},
         "physics_fixture_bind: the density must be a finite number from 0 to 1e+06"},
        {{.name = "o_damp", .shape = 1, .linearDamping = -1},
         "physics_fixture_bind: the linear damping must be a finite number from 0 to 1e+06"},
        {{.name = "o_flat", .shape = 1, .shapePoints = {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
         "physics_fixture_bind: the polygon of fixture"},
        {{.name = "o_round", .shape = 0, .shapePoints = {{0, 0}, {NAN, 0}}},
         "o_round: the radius must be a finite number above 0"},
        {{.name = "o_two", .shape = 1, .shapePoints = {{0, 0}, {10, 0}}},  // last: an aborting error
         "Too few vertices in polygon shape fixture for o_two"},
    };
    for (Case& c : cases) {
        c.object.sprite = 0;
        c.object.usesPhysics = true;
        // Cases that do not test the shape get a valid one, so that the setting named in the case
        // is the only bad one. For example, o_nan has a sound box and fails on its density alone.
        if (c.object.shapePoints.empty()) c.object.shapePoints = Box(8, 8);
        form_.addObject(c.object);
    }
    StartWith({});
    for (size_t n = 0; n < std::size(cases); ++n) {
        MemoryManager_Free(g_ErrorLast);
        g_ErrorLast = nullptr;
        testing::internal::CaptureStdout();
        CInstance* i = Command_InstanceCreate(4 + static_cast<int32_t>(n), 10, 10);
        const std::string shown = testing::internal::GetCapturedStdout();  // a fatal error keeps no last error
        EXPECT_EQ(i->m_pPhysicsBody, nullptr) << n;
        // The message may arrive by either route, as the last error or on standard output for the
        // fatal case, so the two texts are joined before the search.
        EXPECT_NE((shown + LastError()).find(cases[n].message), std::string::npos) << n << shown << LastError();
    }
    // The world must still step while it holds instances whose bodies were refused.
    Steps(3);
}

// ---- Hostile values ------------------------------------------------------------------------

// Every physics built-in and phy_ variable with values the library would
// assert on: each call either works or is a run-time error; the process never
// aborts and the bodies stay finite.
TEST_F(PhysicsWorldTest, HostileValuesNeverAbort) {
    StartWith({{.x = 100, .y = 100, .object = BOX},
               {.x = 300, .y = 100, .object = GHOST},
               {.x = 0, .y = 300, .object = FLOOR},
               {.x = 80, .y = 200, .object = SENSOR}});
    const char* names[] = {"physics_world_create",
                           "physics_world_gravity",
                           "physics_world_update_speed",
                           "physics_world_update_iterations",
                           "physics_pause_enable",
                           "physics_fixture_create",
                           "physics_fixture_set_kinematic",
                           "physics_fixture_set_awake",
                           "physics_fixture_set_density",
                           "physics_fixture_set_restitution",
                           "physics_fixture_set_friction",
                           "physics_fixture_set_collision_group",
                           "physics_fixture_set_sensor",
                           "physics_fixture_set_linear_damping",
                           "physics_fixture_set_angular_damping",
                           "physics_fixture_set_circle_shape",
                           "physics_fixture_set_box_shape",
                           "physics_fixture_set_edge_shape",
                           "physics_fixture_set_polygon_shape",
                           "physics_fixture_set_chain_shape",
                           "physics_fixture_add_point",
                           "physics_fixture_bind",
                           "physics_fixture_bind_ext",
                           "physics_fixture_delete",
                           "physics_apply_force",
                           "physics_apply_impulse",
                           "physics_apply_angular_impulse",
                           "physics_apply_local_force",
                           "physics_apply_local_impulse",
                           "physics_apply_torque",
                           "physics_mass_properties",
                           "physics_test_overlap",
                           "physics_remove_fixture",
                           "physics_get_friction",
                           "physics_get_density",
                           "physics_get_restitution",
                           "physics_set_friction",
                           "physics_set_density",
                           "physics_set_restitution"};
    const char* variables[] = {"phy_rotation",
                               "phy_position_x",
                               "phy_position_y",
                               "phy_angular_velocity",
                               "phy_linear_velocity_x",
                               "phy_linear_velocity_y",
                               "phy_speed_x",
                               "phy_speed_y",
                               "phy_angular_damping",
                               "phy_linear_damping",
                               "phy_bullet",
                               "phy_fixed_rotation",
                               "phy_active"};
    const double inf = INFINITY;
    // The list mixes non-finite and huge values with small whole numbers that can pass as indices,
    // flags or the self and other targets, so calls also get beyond the first argument check.
    // 2147483648 is one more than a signed 32-bit integer can hold.
    const double hostile[] = {NAN,  inf, -inf, 1e38, -1e38, 1e30, -1e12, 1e7, -1,     0,           1e-30,
                              1e-7, 0.5, 1,    2,    3,     16,   -3,    -2,  100000, 2147483648.0};
    // The fixed seed makes each run draw the same sequence, so a failure can be repeated. Adding a
    // name, a value or an extra draw changes everything after it.
    std::mt19937 random(88);
    auto pick = [&] { return hostile[random() % std::size(hostile)]; };
    std::vector<double> fixtures;
    for (int round = 0; round < 4000; ++round) {
        CInstance* self = Nth(static_cast<int>(random() % 4));
        if (random() % 5 == 0) {
            Value v;
            Value_SetReal(&v, pick());
            Variable_SetValue(self, Variable_FindBuiltIn(variables[random() % std::size(variables)]), ARRAY_INDEX_NONE,
                              &v);
        } else {
            const char* name = names[random() % std::size(names)];
            int32_t id = -1;
            ASSERT_TRUE(Code_Function_Find(name, &id)) << name;
            // The count goes through size_t, so each listed built-in needs a count of zero or
            // more; a negative one would ask for an enormous vector.
            std::vector<Value> args(static_cast<size_t>(Code_Function_GetArgCount(id)));
            // Once fixtures exist, about half of the first arguments are ids that were really
            // handed out; with random values alone few calls would get past the fixture lookup.
            // The empty test comes first because it guards the modulo by fixtures.size().
            for (size_t a = 0; a < args.size(); ++a)
                Value_SetReal(&args[a], a == 0 && !fixtures.empty() && random() % 2
                                            ? fixtures[random() % fixtures.size()]
                                            : pick());
            Value result;
            g_BuiltinFunctions[id].routine(&result, self, self, static_cast<int>(args.size()), args.data());
            // Ids stay in the list after physics_fixture_delete has been called on them, so later
            // rounds try deleted fixtures as well as live ones.
            if (std::string(name) == "physics_fixture_create") fixtures.push_back(result.real);
            Value_Free(&result);
        }
        // Stepping every tenth round, 400 times in all, makes the library solve with whatever the
        // calls left behind. A bad value that was accepted without complaint would show up here.
        if (round % 10 == 0) DoAStep();
        ASSERT_NE(Run_Room, nullptr);
    }
    // The position and angle are the values copied back from the bodies, so a NaN or infinity that
    // got into the solver would surface in them.
    for (CInstance* i = First(); i; i = i->m_pNext) {
        EXPECT_TRUE(std::isfinite(i->m_x) && std::isfinite(i->m_y) && std::isfinite(i->m_imageAngle)) << i->m_id;
    }
}

}  // namespace
