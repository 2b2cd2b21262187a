// Instance motion: direction, speed, hspeed and vspeed kept consistent with
// their snapping, friction and gravity, and following a path through the game
// step with its end actions and the end-of-path event.
#include <cmath>

#include "Files/Buffer/IBuffer.h"
#include "MotionFixture.h"

using namespace world;

namespace {

using Calls_ = std::vector<std::string>;

TEST(MotionTest, SpeedAndDirectionFromTheComponents) {
    struct Case {
        float h, v, direction, speed;
    } cases[] = {
        {0, 3, 270, 3},   {0, -3, 90, 3},  {0, 0, 0, 0},        {-2, 0, 180, 2},
        {3, -3, 45, 4.2426405f}, {2, 0, 0, 2}, {-1, -1, 135, std::sqrt(2.0f)}, {1, 1, 315, std::sqrt(2.0f)},
    };
    for (const Case& c : cases) {
        CInstance i;
        i.m_hspeed = c.h;
        i.m_vspeed = c.v;
        i.m_bboxDirty = false;
        i.ComputeSpeedDirection();
        EXPECT_EQ(i.m_direction, c.direction) << c.h << ", " << c.v;
        EXPECT_FALSE(std::signbit(i.m_direction)) << c.h << ", " << c.v;
        EXPECT_EQ(i.m_speed, c.speed) << c.h << ", " << c.v;
        EXPECT_TRUE(i.m_bboxDirty);
    }
}

TEST(MotionTest, ComponentsFromDirectionAreSnapped) {
    struct Case {
        float direction, speed, h, v;
    } cases[] = {{90, 4, 0, -4}, {180, 2, -2, 0}, {270, 5, 0, 5}, {0, 3, 3, 0}, {45, 1, 0.70710677f, -0.70710677f}};
    for (const Case& c : cases) {
        CInstance i;
        i.SetDirection(c.direction);
        i.SetSpeed(c.speed);
        EXPECT_FLOAT_EQ(i.m_hspeed, c.h) << c.direction;  // cos(90) x 4 is snapped to exactly 0
        EXPECT_FLOAT_EQ(i.m_vspeed, c.v) << c.direction;
    }
}

TEST(MotionTest, SetDirectionBringsTheAngleIntoOneTurn) {
    struct Case {
        float set, stored;
    } cases[] = {{-90, 270}, {725, 5}, {360, 0}, {-720, 0}, {-360.5f, 359.5f}, {90, 90}};
    for (const Case& c : cases) {
        CInstance i;
        i.m_speed = 2;
        i.SetDirection(c.set);
        EXPECT_EQ(i.m_direction, c.stored) << c.set;
        EXPECT_FALSE(std::signbit(i.m_direction)) << c.set;
    }
    // Angles that whole turns one at a time would never bring down, and
    // infinities, end in range instead of looping for ever.
    for (float huge : {1e30f, -1e30f, INFINITY, -INFINITY, NAN}) {
        CInstance i;
        i.m_speed = 1;
        i.SetDirection(huge);
        EXPECT_TRUE(i.m_direction >= 0 && i.m_direction < 360) << huge;
        EXPECT_TRUE(std::isfinite(i.m_hspeed) && std::isfinite(i.m_vspeed)) << huge;
    }
}

TEST(MotionTest, SettersRecomputeOnlyOnChange) {
    CInstance i;
    i.m_hspeed = 2;
    i.m_direction = 33;  // not consistent on purpose
    i.SetHspeed(2);
    EXPECT_EQ(i.m_direction, 33);
    i.m_speed = 1;
    i.SetSpeed(1);
    EXPECT_EQ(i.m_hspeed, 2);
    i.SetVspeed(-2);  // a change: direction and speed follow both components
    EXPECT_EQ(i.m_direction, 45);
    EXPECT_FLOAT_EQ(i.m_speed, std::sqrt(8.0f));
    // The direction recomputes even when it does not change.
    i.m_hspeed = 7;
    i.SetDirection(45);
    EXPECT_FLOAT_EQ(i.m_hspeed, 2);
}

TEST(MotionTest, FrictionNeverReversesTheMotion) {
    struct Case {
        float speed, friction, after;
    } cases[] = {{1, 2, 0}, {-1, 0.25f, -0.75f}, {3, -1, 4}, {2, 0.5f, 1.5f}, {-1, 2, 0}, {0, 1, 0}};
    for (const Case& c : cases) {
        CInstance i;
        i.SetDirection(180);
        i.SetSpeed(c.speed);
        i.m_friction = c.friction;
        i.ApplyFrictionGravity();
        EXPECT_EQ(i.m_speed, c.after) << c.speed << " " << c.friction;
        EXPECT_FLOAT_EQ(i.m_hspeed, -c.after) << c.speed << " " << c.friction;
        EXPECT_EQ(i.m_direction, 180);
    }
}

TEST(MotionTest, GravityAddsMotionEveryStep) {
    CInstance i;
    i.m_gravity = 0.5f;
    i.m_gravityDirection = 270;
    for (int step = 1; step <= 3; ++step) {
        i.ApplyFrictionGravity();
        EXPECT_FLOAT_EQ(i.m_vspeed, 0.5f * step);
        EXPECT_EQ(i.m_direction, 270);
        EXPECT_FLOAT_EQ(i.m_speed, 0.5f * step);
        EXPECT_NEAR(i.m_hspeed, 0, 1e-6);
    }
    i.AddMotion(0, 2);  // motion_add to the right
    EXPECT_NEAR(i.m_hspeed, 2, 1e-6);
    EXPECT_FLOAT_EQ(i.m_speed, 2.5f);
    EXPECT_NEAR(i.m_direction, 360 - std::atan2(1.5, 2) * 180 / M_PI, 1e-4);
}

// ---- Through the game: variables and paths ------------------------------------------------

class MotionGame : public MotionWorld {
protected:
    // Object 0 records its end-of-path event (other 8) as "h0"; paths:
    // 0 along x from (0,0) to (100,0), 1 from (10,10) to (20,10), 2 of length 0,
    // 3 down from (0,0) to (0,100).
    void SetUp() override {
        MotionWorld::SetUp();
        int mover = form_.addObject({.name = "o_mover", .events = {{fw::ev_other, 8, {0}}}});
        form_.addPath({.name = "p_line", .points = {{0, 0, 100}, {100, 0, 100}}});
        form_.addPath({.name = "p_short", .points = {{10, 10, 100}, {20, 10, 100}}});
        form_.addPath({.name = "p_point", .points = {{5, 5, 100}}});
        form_.addPath({.name = "p_down", .points = {{0, 0, 100}, {0, 100, 100}}});
        form_.addRoom({.name = "room", .instances = {{.x = 100, .y = 100, .object = mover}}});
    }
    // Starts path `path` at `position` with path speed `speed` and end action `action`.
    CInstance* Follow(int path, double position, double speed, int action, bool absolute = false) {
        CInstance* i = First();
        Call("path_start", i, {double(path), speed, double(action), absolute ? 1.0 : 0.0});
        Set(i, "path_position", position);
        return i;
    }
};

TEST_F(MotionGame, VariablesGoThroughTheSetters) {
    Start();
    CInstance* i = First();
    Set(i, "hspeed", 3);
    Set(i, "vspeed", -3);
    EXPECT_EQ(Get(i, "direction"), 45);
    EXPECT_FLOAT_EQ(Get(i, "speed"), 4.2426405f);
    Set(i, "direction", -90);
    EXPECT_EQ(Get(i, "direction"), 270);
    EXPECT_FLOAT_EQ(Get(i, "vspeed"), 4.2426405f);
    EXPECT_EQ(Get(i, "hspeed"), 0);
    Set(i, "speed", 2);
    EXPECT_EQ(Get(i, "vspeed"), 2);
    Set(i, "direction", 725);
    EXPECT_EQ(Get(i, "direction"), 5);
    Set(i, "friction", 0.5);
    Set(i, "gravity", 0.25);
    Set(i, "gravity_direction", 90);
    EXPECT_EQ(Get(i, "speed"), 2);  // stored directly: nothing recomputed yet
    Set(i, "path_position", 1.5);
    EXPECT_EQ(Get(i, "path_position"), 1);
    EXPECT_FALSE(Variable_SetValue(i, Variable_FindBuiltIn("path_index"), ARRAY_INDEX_NONE, nullptr));
}

TEST_F(MotionGame, TheStepAppliesFrictionAndMoves) {
    Start();
    CInstance* i = First();
    i->SetDirection(0);
    i->SetSpeed(3);
    i->m_friction = 1;
    const float xs[] = {102, 103, 103, 103};
    for (float x : xs) {
        DoAStep();
        EXPECT_EQ(i->m_x, x);
    }
    EXPECT_EQ(i->m_speed, 0);
}

TEST_F(MotionGame, RelativePathPassesThroughTheOffsetPoint) {
    Start();
    CInstance* i = Follow(1, 0, 10, 0);  // length 10: one step to the end
    EXPECT_EQ(i->m_pathIndex, 1);
    DoAStep();
    EXPECT_EQ(i->m_x, 110);
    EXPECT_EQ(i->m_y, 100);
    EXPECT_EQ(i->m_pathIndex, -1);  // stopped at the end
    EXPECT_EQ(i->m_pathPosition, 1);
    EXPECT_EQ(Ran(), Calls_{"h0"});
}

TEST_F(MotionGame, AbsolutePathPutsTheInstanceOnThePath) {
    Start();
    CInstance* i = Follow(1, 0, 5, 1, true);
    EXPECT_EQ(i->m_x, 10);
    EXPECT_EQ(i->m_y, 10);
    DoAStep();
    EXPECT_FLOAT_EQ(i->m_x, 15);
    EXPECT_EQ(i->m_y, 10);
    // A negative speed starts at the far end.
    Call("path_start", i, {1, -5, 0, 1});
    EXPECT_EQ(i->m_pathPosition, 1);
    EXPECT_EQ(i->m_x, 20);
}

TEST_F(MotionGame, EndActions) {
    struct Case {
        const char* name;
        int action;
        double position, speed;
        float positionAfter, speedAfter, x;
        int32_t index;
    } cases[] = {
        {"restart", 1, 0.95, 10, 0.05f, 10, 105, 0},
        {"restart backwards", 1, 0.05, -10, 0.95f, -10, 195, 0},
        {"continue", 2, 0.95, 10, 0.05f, 10, 205, 0},
        {"continue backwards", 2, 0.05, -10, 0.95f, -10, 95, 0},
        {"reverse", 3, 0.95, 10, 0.95f, -10, 195, 0},
        {"reverse backwards", 3, 0.05, -10, 0.05f, 10, 105, 0},
        {"stop", 0, 0.95, 10, 1, 10, 200, -1},
        {"stop backwards", 0, 0.05, -10, 1, -10, 200, -1},
        {"unknown action", 7, 0.95, 10, 1, 10, 200, -1},
    };
    Start();
    for (const Case& c : cases) {
        CInstance* i = Follow(0, c.position, c.speed, c.action);  // origin (100, 100)
        Calls().clear();
        DoAStep();
        EXPECT_NEAR(i->m_pathPosition, c.positionAfter, 1e-6) << c.name;
        EXPECT_EQ(i->m_pathSpeed, c.speedAfter) << c.name;
        EXPECT_NEAR(i->m_x, c.x, 1e-4) << c.name;
        EXPECT_EQ(i->m_pathIndex, c.index) << c.name;
        EXPECT_EQ(Ran(), Calls_{"h0"}) << c.name;  // one end-of-path event
        i->SetPosition(100, 100);
    }
}

TEST_F(MotionGame, RestartLapsWithOneEventPerLap) {
    Start();
    CInstance* i = Follow(0, 0.95, 10, 1);
    std::vector<float> positions;
    for (int step = 0; step < 12; ++step) {
        DoAStep();
        positions.push_back(i->m_pathPosition);
    }
    EXPECT_NEAR(positions[0], 0.05, 1e-6);
    EXPECT_NEAR(positions[10], 0.05, 1e-5);
    EXPECT_EQ(Ran(), (Calls_{"h0", "h0"}));
}

TEST_F(MotionGame, FollowingAPathReadsSpeedZeroAndTheWayOfTravel) {
    Start();
    CInstance* i = Follow(3, 0, 10, 1);
    DoAStep();
    EXPECT_EQ(i->m_speed, 0);
    EXPECT_EQ(i->m_hspeed, 0);
    EXPECT_EQ(i->m_vspeed, 0);
    EXPECT_EQ(i->m_direction, 270);
    EXPECT_EQ(i->m_y, 110);
    EXPECT_EQ(i->m_pathPositionPrevious, 0);
    DoAStep();
    EXPECT_FLOAT_EQ(i->m_pathPositionPrevious, 0.1f);
}

// The step's first pass copies path_position to path_positionprevious only
// for an instance one of them was written to since the last copy: each way of
// writing them is followed by the copy on the next step.
TEST_F(MotionGame, EveryPathPositionWriteIsCopiedOnTheNextStep) {
    Start();
    CInstance* i = First();
    auto previous = [&](CInstance* of) { return Get(of, "path_positionprevious"); };
    auto position = [&](CInstance* of) { return Get(of, "path_position"); };
    DoAStep();
    ASSERT_EQ(previous(i), 0);

    Set(i, "path_position", 0.4);
    EXPECT_EQ(previous(i), 0);  // not before the step
    DoAStep();
    EXPECT_FLOAT_EQ(previous(i), 0.4f);
    DoAStep();
    EXPECT_FLOAT_EQ(previous(i), 0.4f);

    Set(i, "path_positionprevious", 0.7);
    EXPECT_FLOAT_EQ(previous(i), 0.7f);
    DoAStep();  // the copy puts the position back
    EXPECT_FLOAT_EQ(previous(i), 0.4f);

    Call("action_path_position", i, {0.6});
    DoAStep();
    EXPECT_FLOAT_EQ(previous(i), 0.6f);

    // On a path (0.1 a step along p_line): the position before each step's
    // advance, then the last one after the path is left.
    Call("path_start", i, {0, 10, 0, 0});
    EXPECT_EQ(position(i), 0);
    EXPECT_FLOAT_EQ(previous(i), 0);
    Set(i, "path_position", 0.3);
    DoAStep();
    EXPECT_FLOAT_EQ(previous(i), 0.3f);
    EXPECT_FLOAT_EQ(position(i), 0.4f);
    Call("path_end", i);
    DoAStep();
    EXPECT_FLOAT_EQ(previous(i), 0.4f);
    DoAStep();
    EXPECT_FLOAT_EQ(previous(i), 0.4f);
    // A path run to its end with the stop action leaves it at 1.
    Call("path_start", i, {0, 10, 0, 0});
    Set(i, "path_position", 0.95);
    DoAStep();
    EXPECT_EQ(position(i), 1);
    EXPECT_EQ(i->m_pathIndex, -1);
    EXPECT_FLOAT_EQ(previous(i), 0.95f);
    DoAStep();
    EXPECT_EQ(previous(i), 1);

    // A copy takes both values as they are, written or not.
    Set(i, "path_position", 0.2);
    CInstance* copy = Instance_Lookup(static_cast<int32_t>(CallReal("instance_copy", i, {0})));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(previous(copy), 1);
    DoAStep();
    EXPECT_FLOAT_EQ(previous(copy), 0.2f);
    EXPECT_FLOAT_EQ(previous(i), 0.2f);

    // A record read back: its two values differ until the next step.
    Set(i, "path_position", 0.9);
    Buffer_Standard saved(16, BUFFER_GROW, 1);
    i->Serialise(&saved);
    DoAStep();
    EXPECT_FLOAT_EQ(previous(i), 0.9f);
    saved.Seek(0, 0);
    ASSERT_TRUE(i->Deserialise(&saved, false));
    EXPECT_FLOAT_EQ(previous(i), 0.2f);
    DoAStep();
    EXPECT_FLOAT_EQ(previous(i), 0.9f);
}

TEST_F(MotionGame, PathsThatCannotBeFollowed) {
    Start();
    CInstance* i = First();
    struct Case {
        const char* name;
        std::vector<double> args;
        int32_t index;
    } cases[] = {{"length 0", {2, 5, 0, 0}, -1}, {"missing", {9, 5, 0, 0}, -1}, {"negative index", {-3, 5, 0, 0}, -3}};
    for (const Case& c : cases) {
        i->m_pathIndex = 0;
        Call("path_start", i, c.args);
        EXPECT_EQ(i->m_pathIndex, c.index) << c.name;
    }
    i->StartPath(0, 5, -1, 0, true, 0);  // negative scale
    EXPECT_EQ(i->m_pathIndex, -1);
    Call("path_start", i, {0, 5, 0, 0});
    EXPECT_EQ(i->m_pathIndex, 0);
    Call("path_end", i);
    EXPECT_EQ(i->m_pathIndex, -1);
    DoAStep();
    EXPECT_EQ(i->m_x, 100);
}

TEST_F(MotionGame, SpeedFactorsOfThePointsScaleTheAdvance) {
    form_.addPath({.name = "p_slow", .points = {{0, 0, 50}, {100, 0, 50}}});
    Start();
    CInstance* i = Follow(4, 0, 10, 0);
    DoAStep();
    EXPECT_FLOAT_EQ(i->m_pathPosition, 0.05f);
    i->m_pathScale = 2;  // a larger path: the same speed is a smaller fraction
    DoAStep();
    EXPECT_FLOAT_EQ(i->m_pathPosition, 0.075f);
}

// Mended: at path speed 0 an instance stands still. Otherwise, at position 0,
// every step counted as passing an end: "continue" moved the origin there and
// back each step and "restart" swung the position between 0 and -1.
TEST_F(MotionGame, PathSpeedZeroStandsStillAtAnEnd) {
    Start();
    for (int action : {1, 2, 3}) {
        CInstance* i = Follow(0, 0, 0, action);
        Calls().clear();
        for (int step = 0; step < 3; ++step) {
            DoAStep();
            EXPECT_EQ(i->m_x, 100) << action;
            EXPECT_EQ(i->m_pathPosition, 0) << action;
        }
        EXPECT_TRUE(Ran().empty()) << action;
    }
}

// Mended: a backwards walk that lands exactly on 0 has passed the start; it
// was taken for the far end, so "reverse" jumped to the end of the path.
TEST_F(MotionGame, ExactlyZeroBackwardsIsTheStart) {
    Start();
    CInstance* i = Follow(0, 0.5, -50, 3);
    DoAStep();
    EXPECT_EQ(i->m_pathPosition, 0);
    EXPECT_EQ(i->m_pathSpeed, 50);
    EXPECT_EQ(i->m_x, 100);
    i = Follow(0, 0.5, -50, 1);
    DoAStep();
    EXPECT_EQ(i->m_pathPosition, 1);
    EXPECT_EQ(i->m_x, 200);
}

// Mended: a path scale of 0 divided the advance by 0 and left the instance at
// a NaN position for good.
TEST_F(MotionGame, PathScaleZeroDoesNotAdvance) {
    Start();
    CInstance* i = Follow(0, 0.5, 10, 1);
    Set(i, "path_scale", 0);
    DoAStep();
    EXPECT_EQ(i->m_pathPosition, 0.5f);
    EXPECT_TRUE(std::isfinite(i->m_x));
    EXPECT_EQ(i->m_x, 100);  // the origin itself: scale 0 shrinks the path to it
}

TEST_F(MotionGame, OrientationTurnsThePath) {
    Start();
    CInstance* i = First();
    i->StartPath(0, 10, 1, 90, true, 0);
    DoAStep();
    EXPECT_NEAR(i->m_x, 100, 1e-4);
    EXPECT_NEAR(i->m_y, 90, 1e-4);  // 90 degrees counter-clockwise: up the screen
    EXPECT_NEAR(i->m_direction, 90, 1e-3);
}

}  // namespace

namespace world {
namespace {

// A solid instance on a path meets a post whose collision event moves the post
// away: the re-advance after the events takes the path step too, so the mover
// goes on along its path in that step instead of standing still.
class PathCollisionGame : public MotionWorld {
protected:
    void SetUp() override {
        MotionWorld::SetUp();
        DefineSprite(0, 10, 10);
        const int post = 1;
        mover_ = form_.addObject({.name = "o_mover", .sprite = 0, .solid = true, .events = {{fw::ev_collision, post, {0}}}});
        EXPECT_EQ(form_.addObject({.name = "o_post", .sprite = 0}), post);
        form_.addPath({.name = "p_line", .points = {{0, 0, 100}, {100, 0, 100}}});
        form_.addRoom({.name = "room", .instances = {{.x = 100, .y = 100, .object = mover_}, {.x = 108, .y = 100, .object = post}}});
        On(0, [](CInstance*, CInstance* other) { other->SetPosition(300, 100); });
    }
    int mover_ = 0;
};

TEST_F(PathCollisionGame, TheReAdvanceTakesThePathStep) {
    Start();
    CInstance* mover = First()->m_objectIndex == mover_ ? First() : Nth(1);
    ASSERT_EQ(mover->m_objectIndex, mover_);
    Call("path_start", mover, {0, 5, 0, 0});
    DoAStep();
    EXPECT_FLOAT_EQ(mover->m_x, 105);
    EXPECT_FLOAT_EQ(mover->m_y, 100);
    EXPECT_FLOAT_EQ(mover->m_pathPosition, 0.05f);
    // The next step goes on from there.
    DoAStep();
    EXPECT_FLOAT_EQ(mover->m_x, 110);
}

}  // namespace
}  // namespace world
