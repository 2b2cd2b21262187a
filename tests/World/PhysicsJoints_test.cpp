// Physics joints through their built-ins: the joint table's ids, values read
// and written by number in their units, the nine kinds over the library's
// joints, joints that go with their bodies, and hostile values that must
// become run-time errors, never an abort.
#include <box2d/b2_prismatic_joint.h>
#include <box2d/b2_revolute_joint.h>
#include <box2d/b2_wheel_joint.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Files/Physics/Physics_Joint.h"
#include "Files/Run/Run_Command.h"
#include "PhysicsFixture.h"

using namespace world;

namespace {

constexpr double PI = 3.14159265358979;

// Two dynamic boxes (32x32 from their top-left corners) at (100, 100) and
// (200, 100), and the static floor at (0, 300).
class PhysicsJointTest : public PhysicsWorldTest {
protected:
    void StartJoints() {
        StartWith({{.x = 100, .y = 100, .object = BOX},
                   {.x = 200, .y = 100, .object = BOX},
                   {.x = 0, .y = 300, .object = FLOOR}});
    }
    double A() const { return Of(BOX, 0)->m_id; }
    double B() const { return Of(BOX, 1)->m_id; }
    double Floor() const { return Of(FLOOR)->m_id; }
    double Read(double joint, int value) {
        return CallReal("physics_joint_get_value", nullptr, {joint, double(value)});
    }
    double Revolute(double a, double b, double x, double y, double lower = -30, double upper = 60) {
        return CallReal("physics_joint_revolute_create", Of(BOX), {a, b, x, y, lower, upper, 1, 0, 0, 0, 0});
    }
    double Distance(double a, double b) {
        return CallReal("physics_joint_distance_create", Of(BOX), {a, b, 116, 116, 216, 116, 0});
    }
};

TEST_F(PhysicsJointTest, IdsRunOnFromOneAndAreNeverReused) {
    StartJoints();
    const int32_t before = Physics_JointCounter();  // 0 in a fresh process: the first joint is 1
    const double first = Distance(A(), B());
    EXPECT_EQ(first, before + 1);
    CallReal("physics_joint_delete", nullptr, {first});
    EXPECT_EQ(Physics_GetJoint(static_cast<int32_t>(first)), nullptr);
    EXPECT_EQ(Distance(A(), B()), before + 2);
    ClearError();
    CallReal("physics_joint_get_value", nullptr, {first, 0});
    EXPECT_TRUE(Reported("A joint does not exist")) << LastError();
    CallReal("physics_joint_delete", nullptr, {first});  // an id not in the table is ignored
}

TEST_F(PhysicsJointTest, AnchorsReadInWorldMetres) {
    StartJoints();
    const double j = Revolute(A(), B(), 100, 50);
    ASSERT_GT(j, 0);
    EXPECT_NEAR(Read(j, 0), 10, 1e-5);  // room x 100 at scale 0.1
    EXPECT_NEAR(Read(j, 1), 5, 1e-5);
    EXPECT_NEAR(Read(j, 2), 10, 1e-5);
    const double d = Distance(A(), B());
    EXPECT_NEAR(Read(d, 2), 21.6, 1e-5);
    EXPECT_NEAR(Read(d, 15), 10, 1e-4);  // the rest length, metres
}

TEST_F(PhysicsJointTest, WritingOneLimitKeepsTheOtherEvenAboveIt) {
    StartJoints();
    const double j = Revolute(A(), B(), 150, 116);
    CallReal("physics_joint_set_value", nullptr, {j, 19, 45});
    EXPECT_NEAR(Read(j, 19), 45, 1e-4);
    EXPECT_NEAR(Read(j, 20), 60, 1e-4);
    CallReal("physics_joint_set_value", nullptr, {j, 20, 50});
    EXPECT_NEAR(Read(j, 19), 45, 1e-4);
    EXPECT_NEAR(Read(j, 20), 50, 1e-4);
    // A lower limit above the upper one is kept as written; the library holds them in order.
    ClearError();
    CallReal("physics_joint_set_value", nullptr, {j, 19, 90});
    EXPECT_EQ(LastError(), "");
    EXPECT_NEAR(Read(j, 19), 90, 1e-4);
    EXPECT_NEAR(Read(j, 20), 50, 1e-4);
    const auto* revolute = static_cast<const b2RevoluteJoint*>(Physics_GetJoint(static_cast<int32_t>(j))->m_pJoint);
    EXPECT_NEAR(revolute->GetLowerLimit(), 50 * PI / 180, 1e-5);
    EXPECT_NEAR(revolute->GetUpperLimit(), 90 * PI / 180, 1e-5);
    EXPECT_EQ(Read(j, 21), 1);
    CallReal("physics_joint_set_value", nullptr, {j, 21, 0.4});
    EXPECT_EQ(Read(j, 21), 0);
    // A joint made with the limits (0, 0): the lower one written above the upper one.
    const double closed = Revolute(A(), B(), 150, 116, 0, 0);
    CallReal("physics_joint_set_value", nullptr, {closed, 19, 45});
    EXPECT_EQ(LastError(), "");
    EXPECT_NEAR(Read(closed, 19), 45, 1e-4);
    EXPECT_NEAR(Read(closed, 20), 0, 1e-4);
    Steps(3);
}

// The reaction torque and the motor readings are the library's over the step 1 / update speed.
TEST_F(PhysicsJointTest, ReactionAndMotorReadingsTakeTheStepAsTheirArgument) {
    StartJoints();
    const double j =
        CallReal("physics_joint_revolute_create", Of(BOX), {Floor(), A(), 116, 116, 0, 0, 0, 1000, 1, 1, 0});
    ASSERT_GT(j, 0);
    Steps(30);
    const b2Joint* library = Physics_GetJoint(static_cast<int32_t>(j))->m_pJoint;
    const double step = 1.0 / World()->m_updateSpeed;
    EXPECT_NEAR(Read(j, 5), library->GetReactionForce(float(step)).y, 1e-6);
    EXPECT_NEAR(Read(j, 4), library->GetReactionForce(float(step)).x, 1e-6);
    EXPECT_NEAR(Read(j, 6), library->GetReactionTorque(float(step)), 1e-6);
    EXPECT_NEAR(Read(j, 9), static_cast<const b2RevoluteJoint*>(library)->GetMotorTorque(float(step)), 1e-6);
    const double p =
        CallReal("physics_joint_prismatic_create", Of(BOX), {Floor(), B(), 216, 116, 0, 1, 0, 0, 0, 1000, 1, 1, 0});
    ASSERT_GT(p, 0);
    Steps(5);
    const auto* prismatic = static_cast<const b2PrismaticJoint*>(Physics_GetJoint(static_cast<int32_t>(p))->m_pJoint);
    EXPECT_NEAR(Read(p, 13), prismatic->GetMotorForce(float(step)), 1e-6);
    EXPECT_NE(Read(p, 13), 0);
}

TEST_F(PhysicsJointTest, TheJointAngleIsInRadiansAndTheLimitsInDegrees) {
    StartJoints();
    CallReal("physics_world_gravity", nullptr, {0, 0});
    const double j = Revolute(A(), B(), 150, 116, -180, 180);
    Set(Of(BOX, 1), "phy_rotation", 90);
    EXPECT_NEAR(Read(j, 8), PI / 2, 1e-4);
    EXPECT_NEAR(Read(j, 20), 180, 1e-3);
    // Values the kind does not have read 0; writes to them change nothing.
    EXPECT_EQ(Read(j, 11), 0);
    EXPECT_EQ(Read(j, 25), 0);
    EXPECT_EQ(Read(j, -1), 0);
    CallReal("physics_joint_set_value", nullptr, {j, 22, 5});
    EXPECT_EQ(Read(j, 22), 0);
}

TEST_F(PhysicsJointTest, AGearOverADistanceJointIsRefused) {
    StartJoints();
    const double r1 = Revolute(Floor(), A(), 116, 116);
    const double r2 = Revolute(Floor(), B(), 216, 116);
    const double d = Distance(A(), B());
    ClearError();
    EXPECT_EQ(CallReal("physics_joint_gear_create", Of(BOX), {A(), B(), r1, d, 1}), -1);
    EXPECT_EQ(CallReal("physics_joint_gear_create", Of(BOX), {A(), B(), d, r2, 1}), -1);
    EXPECT_EQ(LastError(), "");
    const double gear = CallReal("physics_joint_gear_create", Of(BOX), {A(), B(), r1, r2, 2});
    EXPECT_GT(gear, d);
    EXPECT_EQ(CallReal("physics_joint_gear_create", Of(BOX), {A(), B(), r1, 99999, 1}), -1);
    EXPECT_TRUE(Reported("A joint does not exist")) << LastError();
    // Deleting a joint takes the gears made over it first (a gear keeps its
    // joints' bodies).
    CallReal("physics_joint_delete", nullptr, {r1});
    EXPECT_EQ(Physics_GetJoint(static_cast<int32_t>(gear)), nullptr);
    EXPECT_NE(Physics_GetJoint(static_cast<int32_t>(r2)), nullptr);
    Steps(5);
}

TEST_F(PhysicsJointTest, SpringSettingsReplaceTheDefaultsAndReadBackAsGiven) {
    StartJoints();
    const double wheel =
        CallReal("physics_joint_wheel_create", Of(BOX), {A(), B(), 216, 116, 0, 1, 0, 10, 0, 5, 0.3, 0});
    EXPECT_FLOAT_EQ(Read(wheel, 18), 5);
    EXPECT_FLOAT_EQ(Read(wheel, 17), 0.3f);
    EXPECT_GT(static_cast<b2WheelJoint*>(Physics_GetJoint(static_cast<int32_t>(wheel))->m_pJoint)->GetStiffness(), 0);
    const double weld = CallReal("physics_joint_weld_create", Of(BOX), {A(), B(), 150, 116, 30, 0, 0, 0});
    EXPECT_NEAR(Read(weld, 8), -30 * PI / 180, 1e-5);  // the reference angle, negated
    EXPECT_EQ(Read(weld, 18), 0);
    CallReal("physics_joint_set_value", nullptr, {weld, 18, 4});
    EXPECT_FLOAT_EQ(Read(weld, 18), 4);
    const double d = Distance(A(), B());
    CallReal("physics_joint_set_value", nullptr, {d, 15, 20});
    EXPECT_NEAR(Read(d, 15), 20, 1e-4);
}

TEST_F(PhysicsJointTest, ARopeHoldsItsBodiesWithinItsLength) {
    StartWith({{.x = 100, .y = 250, .object = BOX}, {.x = 0, .y = 300, .object = FLOOR}});
    // The box, 34 pixels from a point on the floor's top, on a rope of 80 pixels.
    CInstance* box = Of(BOX, 0);
    const double rope = CallReal("physics_joint_rope_create", box, {Floor(), A(), 116, 300, 116, 266, 80, 0});
    ASSERT_GT(rope, 0);
    EXPECT_NEAR(Read(rope, 22), 8, 1e-5);
    CallReal("physics_world_gravity", nullptr, {0, -10});  // pulls it away from the anchor
    double farthest = 0;
    for (int s = 0; s < 180; ++s) {
        DoAStep();
        farthest = std::fmax(farthest, std::hypot(box->m_x + 16 - 116, box->m_y + 16 - 300));
    }
    EXPECT_LT(farthest, 80.5);
    EXPECT_GT(farthest, 79);  // taut: it hangs at the rope's length
}

// The reaction force is read over the step 1 / update speed: a hanging body's weight times the
// step squared (the library's impulse of a step times the step).
TEST_F(PhysicsJointTest, AHangingBodysReactionForceCarriesItsWeightOverTheStepSquared) {
    StartJoints();
    CInstance* box = Of(BOX, 0);
    const double j = CallReal("physics_joint_distance_create", box, {Floor(), A(), 116, 300, 116, 116, 0});
    CallReal("physics_world_gravity", nullptr, {0, -10});  // the box hangs below its anchor
    Steps(240);
    const double step = 1.0 / World()->m_updateSpeed;
    const double weight = Get(box, "phy_mass") * 10 * step * step;
    EXPECT_NEAR(std::fabs(Read(j, 5)), weight, weight * 0.05);
    EXPECT_NEAR(Read(j, 4), 0, weight * 0.05);
}

TEST_F(PhysicsJointTest, MotorsTurnTheirJoints) {
    StartJoints();
    CallReal("physics_world_gravity", nullptr, {0, 0});
    const double j =
        CallReal("physics_joint_revolute_create", Of(BOX), {Floor(), A(), 116, 116, 0, 0, 0, 1000, 2, 0, 0});
    CallReal("physics_joint_enable_motor", nullptr, {j, 1});
    Steps(30);
    EXPECT_NEAR(Read(j, 7), 2, 1e-6);
    EXPECT_GT(Read(j, 8), 0.5);  // half a second at 2 radians a second
    CallReal("physics_joint_set_value", nullptr, {j, 7, -1});
    EXPECT_EQ(Read(j, 7), -1);
}

TEST_F(PhysicsJointTest, MissingInstancesAndBodiesGetTheirMessages) {
    StartJoints();
    ClearError();
    EXPECT_EQ(CallReal("physics_joint_distance_create", Of(BOX), {GHOST, A(), 0, 0, 1, 1, 0}), -1);
    EXPECT_TRUE(Reported("Unable to find instance: 2")) << LastError();
    EXPECT_EQ(CallReal("physics_joint_distance_create", Of(BOX), {A(), 123456, 0, 0, 1, 1, 0}), -1);
    EXPECT_TRUE(Reported("Unable to find instance: 123456")) << LastError();
    // A joint of an instance with itself is refused (the library would abort).
    EXPECT_EQ(Distance(A(), A()), -1);
    EXPECT_NE(LastError().find("two different instances"), std::string::npos) << LastError();
}

TEST_F(PhysicsJointTest, AnInstanceWithoutABodyIsNamedByTheBuiltIn) {
    form_.addObject({.name = "o_plain", .sprite = 0});
    StartWith({{.x = 100, .y = 100, .object = BOX}, {.x = 10, .y = 10, .object = 4}});
    ClearError();
    EXPECT_EQ(CallReal("physics_joint_rope_create", Of(BOX), {-1, 4, 0, 0, 1, 1, 10, 0}), -1);
    EXPECT_TRUE(Reported("physics_joint_rope_create: An instance does not have an associated physics representation"))
        << LastError();
}

TEST_F(PhysicsJointTest, DestroyingAnInstanceTakesItsJointsWithIt) {
    StartJoints();
    const double r1 = Revolute(Floor(), A(), 116, 116);
    const double r2 = Revolute(Floor(), B(), 216, 116);
    const double gear = CallReal("physics_joint_gear_create", Of(BOX), {A(), B(), r1, r2, 1});
    const double d = Distance(A(), B());
    const int32_t count = Physics_JointCount();
    Command_InstanceDestroy(Of(BOX, 0));
    Steps(3);
    for (double j : {r1, gear, d}) EXPECT_EQ(Physics_GetJoint(static_cast<int32_t>(j)), nullptr) << j;
    EXPECT_NE(Physics_GetJoint(static_cast<int32_t>(r2)), nullptr);
    EXPECT_EQ(Physics_JointCount(), count - 3);
}

TEST_F(PhysicsJointTest, TheWorldsJointsLeaveTheTableWithIt) {
    StartJoints();
    const double j = Distance(A(), B());
    const int32_t count = Physics_JointCount();
    Room_End(false);
    Room_FreeLiveRooms();
    EXPECT_EQ(Physics_GetJoint(static_cast<int32_t>(j)), nullptr);
    EXPECT_EQ(Physics_JointCount(), count - 1);
}

// Every joint built-in with values the library would assert on: each call
// either works or is a run-time error; the process never aborts.
TEST_F(PhysicsJointTest, JointBuiltinsFuzz) {
    StartJoints();
    const char* names[] = {"physics_joint_distance_create", "physics_joint_rope_create",
                           "physics_joint_revolute_create", "physics_joint_prismatic_create",
                           "physics_joint_pulley_create",   "physics_joint_wheel_create",
                           "physics_joint_gear_create",     "physics_joint_weld_create",
                           "physics_joint_friction_create", "physics_joint_enable_motor",
                           "physics_joint_get_value",       "physics_joint_set_value",
                           "physics_joint_delete"};
    const double inf = INFINITY;
    std::vector<double> hostile = {NAN, inf, -inf, 1e38, -1e38, 1e30, -1, 0, 1e-30, 0.5, 1, 2, 3, 16, -3, -2, 45, 90};
    std::mt19937 random(89);
    std::vector<double> joints = {1, 2, 3};
    for (int round = 0; round < 3000; ++round) {
        const double ids[] = {A(), B(), Floor(), -1, -2, BOX, FLOOR};
        auto pick = [&](size_t a) {
            if (a < 2 && random() % 4) return ids[random() % std::size(ids)];
            if (random() % 3 == 0) return joints[random() % joints.size()];
            return hostile[random() % hostile.size()];
        };
        const char* name = names[random() % std::size(names)];
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(name, &id)) << name;
        std::vector<::Value> args(static_cast<size_t>(Code_Function_GetArgCount(id)));
        for (size_t a = 0; a < args.size(); ++a) Value_SetReal(&args[a], pick(a));
        ::Value result;
        CInstance* self = Of(BOX, static_cast<int>(random() % 2));
        g_BuiltinFunctions[id].routine(&result, self, self, static_cast<int>(args.size()), args.data());
        if (std::string(name).find("_create") != std::string::npos && result.real > 0) joints.push_back(result.real);
        Value_Free(&result);
        if (round % 20 == 0) DoAStep();
    }
    Steps(10);
    for (CInstance* i = First(); i; i = i->m_pNext) {
        EXPECT_TRUE(std::isfinite(i->m_x) && std::isfinite(i->m_y)) << i->m_id;
    }
}

}  // namespace
