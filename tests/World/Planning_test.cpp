// Motion planning: the linear and potential planners against walls, and the
// motion-planning grids with their breadth-first paths.
#include <cmath>
#include <random>

#include "Files/Motion/Motion_Planner.h"
#include "Files/Support/Support_Data_Structures.h"
#include "MotionFixture.h"

using namespace world;

namespace {

// Directions are degrees counted counterclockwise on a screen whose y axis points down, so (10,
// 10), right and below, gives 315 and (0, 5) gives 270. Two equal points have no direction and
// give 0.
TEST(PlanningGeometry, PointDirectionAndAngleDistance) {
    struct {
        float x, y, direction;
    } directions[] = {{10, 10, 315}, {10, -10, 45}, {0, 5, 270}, {0, -5, 90}, {0, 0, 0}, {-10, 0, 180}, {5, 0, 0}};
    for (auto c : directions) EXPECT_FLOAT_EQ(MP_PointDirection(0, 0, c.x, c.y), c.direction) << c.x << "," << c.y;
    // The distance is taken the short way round after wrapping, so it stays within 0 to 180: -10
    // wraps to 350 and 370 to 10, which are 20 apart, and 720 counts as 0.
    struct {
        float a, b, distance;
    } angles[] = {{350, 10, 20}, {-10, 370, 20}, {0, 180, 180}, {90, 270, 180}, {720, 30, 30}, {100, 10, 90}};
    for (auto c : angles) EXPECT_FLOAT_EQ(MP_AngleDistance(c.a, c.b), c.distance) << c.a << " " << c.b;
}

// Sprite 0 is 1 x 1 (the mover), sprite 1 is 16 x 16 (walls), sprite 2 a tall
// 16 x 43 wall. Objects: 0 mover, 1 solid wall, 2 non-solid block, 3 tall solid wall.
class Planning : public MotionWorld {
protected:
    // Objects get their index from the order in which they are added, and the tests use those
    // numbers directly in room instances and as built-in arguments, so a new object belongs at the
    // end.
    void SetUp() override {
        MotionWorld::SetUp();
        DefineSprite(0, 1, 1);
        DefineSprite(1, 16, 16);
        DefineSprite(2, 16, 43);
        form_.addObject({.name = "o_mover", .sprite = 0});
        form_.addObject({.name = "o_wall", .sprite = 1, .solid = true});
        form_.addObject({.name = "o_block", .sprite = 1});
        form_.addObject({.name = "o_tall", .sprite = 2, .solid = true});
        // Path 0 is the one that the path tests write to. It starts with two points, so a test can
        // tell a replaced path from an untouched one.
        form_.addPath({.name = "p_out", .points = {{1, 1, 100}, {2, 2, 100}}});
        // The arguments are the largest turn, the rotation step, the look-ahead and whether
        // turning on the spot is allowed.
        MP_PotentialSettings(30, 10, 3, true);
    }
    // The potential settings live outside the fixture and several tests change them, so they are
    // put back here or they would leak into the next test.
    void TearDown() override {
        MP_PotentialSettings(30, 10, 3, true);
        MotionWorld::TearDown();
    }
    // A room with the mover first at (x, y) and then the given obstacles.
    CInstance* Room(float x, float y, std::vector<fw::RoomInstance> obstacles = {}) {
        // The mover has to be the first instance because First() is returned as the mover. The
        // obstacles follow in the given order, which Nth(2) and m_pNext rely on further down.
        fw::Room room{.name = "room"};
        room.instances.push_back({.x = static_cast<int32_t>(x), .y = static_cast<int32_t>(y), .object = 0});
        for (const auto& o : obstacles) room.instances.push_back(o);
        form_.addRoom(room);
        Start();
        return First();
    }
    // Returns copies of the points, so a result can still be compared after a later call rewrites
    // the path. A missing path gives an empty list.
    std::vector<PathPoint> Points(int32_t path) {
        std::vector<PathPoint> out;
        CPath* p = Path_Get(path);
        for (int32_t i = 0; p && i < p->GetCount(); ++i) out.push_back(p->GetPoint(i));
        return out;
    }
};

// ---- Linear ---------------------------------------------------------------------------

TEST_F(Planning, LinearStepMovesOneStepOrOntoTheGoal) {
    CInstance* m = Room(0, 0, {{.x = 100, .y = 0, .object = 1}});
    // The arguments are goal x, goal y, step and the flag that makes non-solid instances count.
    // The result is 1 when the goal counts as reached, otherwise 0.
    EXPECT_EQ(CallReal("mp_linear_step", m, {50, 0, 10, 0}), 0);
    EXPECT_EQ(m->m_x, 10);
    EXPECT_EQ(m->m_direction, 0);
    EXPECT_EQ(CallReal("mp_linear_step", m, {10, 40, 10, 0}), 0);  // straight down
    EXPECT_EQ(m->m_y, 10);
    EXPECT_EQ(m->m_direction, 270);
    // From (10, 10) the goal is about 3.6 away, less than the step of 10, so the mover lands
    // exactly on the goal instead of overshooting.
    EXPECT_EQ(CallReal("mp_linear_step", m, {12, 13, 10, 0}), 1);  // within a step: onto it
    EXPECT_EQ(m->m_x, 12);
    EXPECT_EQ(m->m_y, 13);
    EXPECT_EQ(CallReal("mp_linear_step", m, {12, 13, 10, 0}), 1);  // standing on it
    // The wall covers x 100 to 115. The goal at 101 is 6 away, within the step of 10, but
    // occupied.
    m->SetPosition(95, 0);
    EXPECT_EQ(CallReal("mp_linear_step", m, {101, 0, 10, 0}), 1);  // occupied goal within a step: reached
    EXPECT_EQ(m->m_x, 95);                                           // and not moved
    // With step 30 the next position is 110, inside the wall, and the goal at 150 is too far to
    // count as reached.
    m->SetPosition(80, 0);
    EXPECT_EQ(CallReal("mp_linear_step", m, {150, 0, 30, 0}), 0);  // blocked on the way
    EXPECT_EQ(m->m_x, 80);
}

TEST_F(Planning, CheckAllAndObjectForms) {
    CInstance* m = Room(0, 0, {{.x = 20, .y = 0, .object = 2}});  // not solid
    EXPECT_EQ(CallReal("mp_linear_step", m, {100, 0, 20, 0}), 0);
    EXPECT_EQ(m->m_x, 20);  // only solid instances count
    m->SetPosition(0, 0);
    EXPECT_EQ(CallReal("mp_linear_step", m, {100, 0, 20, 1}), 0);
    EXPECT_EQ(m->m_x, 0);  // every instance counts
    // The last argument of the object form is an object index or instance id, not a flag. Here 1
    // means o_wall, and the room has none, so the block at x 20 does not stop the mover.
    EXPECT_EQ(CallReal("mp_linear_step_object", m, {100, 0, 20, 1}), 0);  // against walls only
    EXPECT_EQ(m->m_x, 20);
    m->SetPosition(0, 0);
    EXPECT_EQ(CallReal("mp_linear_step_object", m, {100, 0, 20, 2}), 0);
    EXPECT_EQ(m->m_x, 0);
    // The instance after the mover is the block, so its id must block just as object index 2 did.
    EXPECT_EQ(CallReal("mp_linear_step_object", m, {100, 0, 20, double(First()->m_pNext->m_id)}), 0);  // by id
    EXPECT_EQ(m->m_x, 0);
}

TEST_F(Planning, LinearPathRecordsTheWalkAndPutsTheInstanceBack) {
    CInstance* m = Room(0, 0, {{.x = 35, .y = 0, .object = 1}});
    // An unusual direction makes it visible whether the walk restores the direction as well as the
    // position.
    m->SetDirection(123);
    // The wall covers x 35 to 50. The walk records 0, 10, 20 and 30, and the next position, 40, is
    // blocked. The partial path is kept even though the result is 0.
    EXPECT_EQ(CallReal("mp_linear_path", m, {0, 100, 0, 10, 0}), 0);  // the wall is in the way
    EXPECT_EQ(m->m_x, 0);
    EXPECT_EQ(m->m_direction, 123);
    auto points = Points(0);
    ASSERT_EQ(points.size(), 4u);  // the points before the wall
    for (size_t k = 0; k < points.size(); ++k) EXPECT_EQ(points[k].x, 10.0f * k);
    EXPECT_FALSE(Path_Get(0)->GetClosed());
    EXPECT_EQ(Path_Get(0)->GetKind(), PATH_STRAIGHT);

    // Positions 0, 10 up to 90 make ten points, and the shorter last step onto 95 makes the
    // eleventh. The new walk replaces the four points of the earlier one.
    EXPECT_EQ(CallReal("mp_linear_path", m, {0, 0, 95, 10, 0}), 1);
    points = Points(0);
    ASSERT_EQ(points.size(), 11u);
    EXPECT_EQ(points.back().y, 95);
    EXPECT_EQ(points.back().speed, 100);
    EXPECT_EQ(m->m_y, 0);
    // A walk with step 0 would make no progress towards the goal, so it has to end with 0 rather
    // than loop.
    EXPECT_EQ(CallReal("mp_linear_path", m, {0, 0, 95, 0, 0}), 0);  // step 0
}

TEST_F(Planning, PathBuiltinsNeedAnExistingPath) {
    CInstance* m = Room(0, 0);
    Value r = Call("mp_linear_path", m, {7, 10, 0, 1, 0});
    EXPECT_NE(LastError().find("Trying to assign to a non-existing path."), std::string::npos);
    EXPECT_EQ(r.kind, static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(r.real, 0);  // no result set
    // The old message is freed and cleared so that the second check can pass only on a message
    // from mp_grid_path itself.
    MemoryManager_Free(g_ErrorLast);
    g_ErrorLast = nullptr;
    // Grid 0 does not exist here either, yet the message is about the path, which is the second
    // argument.
    Call("mp_grid_path", m, {0, -1, 0, 0, 0, 0, 0});
    EXPECT_NE(LastError().find("Trying to assign to a non-existing path."), std::string::npos);
}

// ---- Potential ------------------------------------------------------------------------

TEST_F(Planning, PotentialSettingsAreAtLeastOne) {
    Call("mp_potential_settings", nullptr, {0, 0, 0, 0});
    // This is a reference to the live settings, so the later checks see each new call without
    // fetching it again.
    const PotentialSettings& s = MP_GetPotentialSettings();
    EXPECT_EQ(s.maxRotation, 1);
    EXPECT_EQ(s.rotationStep, 1);
    EXPECT_EQ(s.ahead, 1);
    EXPECT_FALSE(s.onSpot);
    Call("mp_potential_settings", nullptr, {45, 5, 2, 1});
    EXPECT_EQ(s.maxRotation, 45);
    EXPECT_EQ(s.rotationStep, 5);
    EXPECT_EQ(s.ahead, 2);
    EXPECT_TRUE(s.onSpot);
    Call("mp_potential_settings", nullptr, {NAN, NAN, NAN, 1});  // a NaN step would never end the search
    EXPECT_EQ(s.rotationStep, 1);
    EXPECT_EQ(s.maxRotation, 1);
}

TEST_F(Planning, PotentialTriesRightThenLeftOfTheGoal) {
    // Step 40 with look-ahead 1: the tried points lie 40 pixels away.
    MP_PotentialSettings(30, 10, 1, true);
    // The goal lies straight right, so the directions tried are 0, then 350, then 10. At 350 the
    // point is (39.4, 6.9), which the one-pixel wall at (39, 7) covers. Turning right means going
    // down on the screen.
    struct Case {
        const char* name;
        std::vector<fw::RoomInstance> walls;
        float direction;
    } cases[] = {
        {"free", {}, 0},
        {"0 blocked: -10 before +10", {{.x = 40, .y = 0, .object = 1}}, 350},
        {"0 and -10 blocked", {{.x = 40, .y = 0, .object = 1}, {.x = 39, .y = 7, .object = 1}}, 10},
    };
    for (const Case& c : cases) {
        // Each case needs a world of its own, with one-pixel walls in place of the 16 x 16 ones
        // from SetUp, which would cover more than one tried point. The new form is empty, so the
        // handlers and objects must be added again before Room().
        ResetWorld();
        form_ = fw::Form();
        for (int i = 0; i < kHandlers; ++i) form_.addNativeCode("handler" + std::to_string(i));
        form_.addObject({.name = "o_mover", .sprite = 0});
        form_.addObject({.name = "o_wall", .sprite = 0, .solid = true});  // one pixel
        DefineSprite(0, 1, 1);
        CInstance* m = Room(0, 0, c.walls);
        EXPECT_EQ(CallReal("mp_potential_step", m, {400, 0, 40, 0}), 0) << c.name;
        EXPECT_FLOAT_EQ(m->m_direction, c.direction) << c.name;
        // The x position is about 39.39 for both 350 and 10, so the side that was chosen shows in
        // the direction check above, not here.
        EXPECT_NEAR(m->m_x, 40 * std::cos(c.direction * M_PI / 180), 1e-3) << c.name;
        // The live room is ended and freed before the next case resets the world.
        Room_End(false);
        Room_FreeLiveRooms();
    }
}

TEST_F(Planning, PotentialTurnsOnTheSpotWhenNothingWithinReachIsFree) {
    // The tall wall covers the points of 0, -10 .. -30 and +10 .. +30 at distance
    // 40; the points at 40 degrees are free but too far from the direction.
    CInstance* m = Room(0, 0, {{.x = 30, .y = -21, .object = 3}});
    EXPECT_EQ(CallReal("mp_potential_step", m, {400, 0, 40, 0}), 0);
    EXPECT_EQ(m->m_x, 0);
    // The mover has turned by the largest allowed rotation, 30, without moving. That brings new
    // directions within reach for the next step.
    EXPECT_EQ(m->m_direction, 30);
    // The direction 320 would be tried before 40, but it is 70 away from the current 30 and so
    // beyond the largest turn. The first usable direction is 40.
    EXPECT_EQ(CallReal("mp_potential_step", m, {400, 0, 40, 0}), 0);  // from 30: 40 and 50 are in reach
    EXPECT_EQ(m->m_direction, 40);
    EXPECT_GT(m->m_x, 0);
    m->SetPosition(0, 0);
    m->SetDirection(0);
    // Position and direction are reset first, so the only difference from the first step is that
    // turning on the spot is off.
    MP_PotentialSettings(30, 10, 1, false);
    EXPECT_EQ(CallReal("mp_potential_step", m, {400, 0, 40, 0}), 0);
    EXPECT_EQ(m->m_direction, 0);  // no turning on the spot
    EXPECT_EQ(m->m_x, 0);
}

TEST_F(Planning, PotentialGoalWithinOneStep) {
    CInstance* m = Room(0, 0, {{.x = 100, .y = 0, .object = 1}});
    // The goal is about 7.1 away, within the step of 10, so the mover goes straight onto it and
    // faces right and down, 315.
    EXPECT_EQ(CallReal("mp_potential_step", m, {5, 5, 10, 0}), 1);
    EXPECT_EQ(m->m_x, 5);
    EXPECT_EQ(m->m_direction, 315);
    m->SetPosition(95, 5);
    EXPECT_EQ(CallReal("mp_potential_step", m, {100, 5, 10, 0}), 1);  // occupied: reached, not moved
    EXPECT_EQ(m->m_x, 95);
}

TEST_F(Planning, PotentialPathAroundAWall) {
    // The wall covers x 40 to 55 and y -8 to 7, squarely across the straight line to the goal.
    CInstance* m = Room(0, 0, {{.x = 40, .y = -8, .object = 1}});
    // A single point that no search here would produce shows whether the refused call touched the
    // path.
    Path_Get(0)->SetPoints({{7, 7, 100}});
    EXPECT_EQ(CallReal("mp_potential_path", m, {0, 100, 0, 5, 0.5, 0}), 0);  // factor below 1
    ASSERT_EQ(Points(0).size(), 1u);  // untouched
    EXPECT_EQ(Points(0)[0].x, 7);
    EXPECT_EQ(CallReal("mp_potential_path", m, {0, 100, 0, 5, 4, 0}), 1);
    auto points = Points(0);
    // A straight walk of 100 with step 5 already needs 21 points including the start, so a path
    // with a detour cannot have fewer.
    ASSERT_GT(points.size(), 20u);
    EXPECT_EQ(points.front().x, 0);
    EXPECT_EQ(points.back().x, 100);
    bool detour = false;
    // The start and goal both have y 0, so a point with another y proves that the path left the
    // straight line.
    for (const PathPoint& p : points) detour |= p.y != 0;
    EXPECT_TRUE(detour);
    EXPECT_EQ(m->m_x, 0);
    EXPECT_EQ(m->m_y, 0);
    // A goal walled in: the search gives up (too long, or stuck) and puts the instance back.
    EXPECT_EQ(CallReal("mp_potential_path", m, {0, 47, 0, 5, 2, 0}), 0);
    EXPECT_EQ(m->m_x, 0);
    EXPECT_EQ(m->m_y, 0);
}

// ---- Grids ----------------------------------------------------------------------------

class PlanningGrid : public Planning {
protected:
    // The arguments are left, top, columns, rows, cell width and cell height. The result is the
    // grid's index, or -1 when the size is refused.
    int32_t Grid(std::vector<double> args) { return static_cast<int32_t>(CallReal("mp_grid_create", nullptr, args)); }
    // A result of -1 is ambiguous: the cell may be forbidden, outside the grid, or in a grid that
    // does not exist.
    int32_t Cell(int32_t g, int32_t i, int32_t j) {
        return static_cast<int32_t>(CallReal("mp_grid_get_cell", nullptr, {double(g), double(i), double(j)}));
    }
    // Used after path searches and random calls to check that no other value is left behind in the
    // cells.
    bool OnlyFreeOrForbidden(int32_t g, int32_t columns, int32_t rows) {
        for (int32_t i = 0; i < columns; ++i)
            for (int32_t j = 0; j < rows; ++j)
                if (int32_t v = Cell(g, i, j); v != 0 && v != -1) return false;
        return true;
    }
    // The points are start x, start y, goal x and goal y, in pixels. The result always goes to
    // path 0, so tests read it back with Points(0).
    double PathTo(int32_t g, std::vector<double> points, bool diagonal) {
        std::vector<double> args = {double(g), 0};
        args.insert(args.end(), points.begin(), points.end());
        args.push_back(diagonal ? 1 : 0);
        return CallReal("mp_grid_path", nullptr, args);
    }
};

TEST_F(PlanningGrid, RectanglesTruncateTowardZero) {
    Room(0, 0);
    int32_t g = Grid({0, 0, 10, 10, 16, 16});
    EXPECT_EQ(g, 0);
    Call("mp_grid_add_rectangle", nullptr, {double(g), -100, 0, -5, 10});
    EXPECT_EQ(Cell(g, 0, 0), -1);  // -5 / 16 is 0
    EXPECT_EQ(Cell(g, 1, 0), 0);
    EXPECT_EQ(Cell(g, 0, 1), 0);
    // The pixels x 20 to 200 give columns 1 to 12, cut off at the last column, 9. The pixels y 20
    // to 40 give rows 1 and 2, so row 3 stays free.
    Call("mp_grid_add_rectangle", nullptr, {double(g), 200, 40, 20, 20});  // corners in any order
    EXPECT_EQ(Cell(g, 1, 1), -1);
    EXPECT_EQ(Cell(g, 9, 2), -1);
    EXPECT_EQ(Cell(g, 9, 3), 0);
    Call("mp_grid_clear_rectangle", nullptr, {double(g), 16, 16, 1000, 1000});
    EXPECT_EQ(Cell(g, 9, 2), 0);
    // The cell calls take column and row, unlike the rectangle calls, which take pixels.
    Call("mp_grid_add_cell", nullptr, {double(g), 4, 4});
    Call("mp_grid_add_cell", nullptr, {double(g), 10, 4});  // outside: nothing
    EXPECT_EQ(Cell(g, 4, 4), -1);
    EXPECT_EQ(Cell(g, 10, 4), -1);  // outside reads -1
    Call("mp_grid_clear_cell", nullptr, {double(g), 4, 4});
    EXPECT_EQ(Cell(g, 4, 4), 0);
    Call("mp_grid_clear_all", nullptr, {double(g)});
    EXPECT_EQ(Cell(g, 0, 0), 0);
    EXPECT_EQ(Cell(5, 0, 0), -1);  // no such grid
}

TEST_F(PlanningGrid, StraightPathPrefersTheOrderOfNeighbours) {
    Room(0, 0);
    int32_t g = Grid({0, 0, 3, 3, 16, 16});
    EXPECT_EQ(PathTo(g, {2, 3, 40, 41}, false), 1);
    auto points = Points(0);
    std::vector<std::pair<float, float>> xy;
    for (const PathPoint& p : points) xy.push_back({p.x, p.y});
    // The first and last points are the exact start and goal, and those between are cell centres.
    // Six routes of four steps are equally short, so this list pins the order in which neighbours
    // are visited: down is preferred to right.
    EXPECT_EQ(xy, (std::vector<std::pair<float, float>>{{2, 3}, {8, 24}, {8, 40}, {24, 40}, {40, 41}}));
    EXPECT_TRUE(OnlyFreeOrForbidden(g, 3, 3));
    EXPECT_FALSE(Path_Get(0)->GetClosed());
}

TEST_F(PlanningGrid, DiagonalsNeverCutACorner) {
    Room(0, 0);
    int32_t g = Grid({0, 0, 3, 3, 16, 16});
    EXPECT_EQ(PathTo(g, {4, 4, 20, 20}, true), 1);
    EXPECT_EQ(Points(0).size(), 2u);  // a free diagonal neighbour: start and goal only
    // Cell (1, 0) touches the diagonal from (0, 0) to (1, 1), so that move is no longer allowed
    // and the route takes one more step.
    Call("mp_grid_add_cell", nullptr, {double(g), 1, 0});
    EXPECT_EQ(PathTo(g, {4, 4, 20, 20}, true), 1);
    auto points = Points(0);
    ASSERT_EQ(points.size(), 3u);  // the straight detour through (0, 1)
    EXPECT_EQ(points[1].x, 8);
    EXPECT_EQ(points[1].y, 24);
    // Walled in but for the corner: no path.
    Call("mp_grid_add_cell", nullptr, {double(g), 0, 1});
    EXPECT_EQ(PathTo(g, {4, 4, 20, 20}, true), 0);
    EXPECT_EQ(Points(0).size(), 3u);  // unchanged
    EXPECT_TRUE(OnlyFreeOrForbidden(g, 3, 3));
}

TEST_F(PlanningGrid, StartsAndGoalsThatGiveNoPath) {
    Room(0, 0);
    // The grid covers 10 up to but not including 42 on both axes, with cells of 8 pixels.
    int32_t g = Grid({10, 10, 4, 4, 8, 8});
    Call("mp_grid_add_cell", nullptr, {double(g), 3, 3});
    Path_Get(0)->SetPoints({{1, 1, 100}, {2, 2, 100}, {3, 3, 100}});
    struct Case {
        const char* name;
        std::vector<double> points;
    } cases[] = {{"goal forbidden", {12, 12, 36, 36}}, {"start outside", {9, 12, 20, 20}},
                 {"goal at the right edge", {12, 12, 42, 12}}, {"start below", {12, 42, 12, 12}}};
    for (const Case& c : cases) {
        EXPECT_EQ(PathTo(g, c.points, true), 0) << c.name;
        EXPECT_EQ(Points(0).size(), 3u) << c.name;
    }
    // Both points fall in cell (0, 0), so the path holds just the start and the goal, with no cell
    // centre between them.
    EXPECT_EQ(PathTo(g, {12, 12, 15, 17}, false), 1);  // the same cell
    auto points = Points(0);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].x, 12);
    EXPECT_EQ(points[1].y, 17);
    EXPECT_EQ(PathTo(7, {12, 12, 15, 17}, false), 0);  // no such grid
}

TEST_F(PlanningGrid, SlotsAreReusedAndBadSizesRefused) {
    Room(0, 0);
    EXPECT_EQ(Grid({0, 0, 2, 2, 8, 8}), 0);
    EXPECT_EQ(Grid({0, 0, 2, 2, 8, 8}), 1);
    // Destroying grid 0 frees its slot. The next grid takes that lowest free slot, and the one
    // after it goes to 2 because 1 is still in use.
    Call("mp_grid_destroy", nullptr, {0});
    EXPECT_EQ(Cell(0, 0, 0), -1);
    EXPECT_EQ(Grid({0, 0, 2, 2, 8, 8}), 0);
    EXPECT_EQ(Grid({0, 0, 2, 2, 8, 8}), 2);
    // Negative counts, cell sizes of zero or less, and cell counts too large to hold are refused.
    // For example, 100000 x 100000 is 10^10, more than 32 bits can count.
    struct {
        std::vector<double> args;
    } refused[] = {{{0, 0, -1, 5, 8, 8}}, {{0, 0, 5, -1, 8, 8}}, {{0, 0, 100000, 100000, 8, 8}},
                   {{0, 0, 5, 5, 0, 8}}, {{0, 0, 5, 5, 8, -8}}, {{0, 0, 2147483647, 2147483647, 1, 1}}};
    for (auto& c : refused) EXPECT_EQ(Grid(c.args), -1);
    EXPECT_NE(LastError().find("mp_grid_create"), std::string::npos);
    // The refused calls used up no slot, so the next index is 3.
    EXPECT_EQ(Grid({0, 0, 2, 2, 8, 8}), 3);
}

TEST_F(PlanningGrid, InstancesForbidTheCellsTheyCover) {
    CInstance* m = Room(0, 0, {{.x = 8, .y = 8, .object = 1}, {.x = 60, .y = 0, .object = 2}});
    int32_t g = Grid({0, 0, 6, 6, 16, 16});
    Call("mp_grid_add_instances", m, {double(g), 1, 0});  // the walls
    // The wall covers pixels 8 to 23 on both axes, which reach into columns and rows 0 and 1.
    for (auto [i, j] : std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}) EXPECT_EQ(Cell(g, i, j), -1);
    EXPECT_EQ(Cell(g, 2, 1), 0);
    EXPECT_EQ(Cell(g, 3, 0), 0);
    CInstance* block = Nth(2);
    // The block covers x 60 to 75, across the border at 64 between columns 3 and 4, and y 0 to 15,
    // which is row 0 alone.
    Call("mp_grid_add_instances", m, {double(g), double(block->m_id), 1});  // by id, precise
    EXPECT_EQ(Cell(g, 3, 0), -1);
    EXPECT_EQ(Cell(g, 4, 0), -1);
    EXPECT_EQ(Cell(g, 4, 1), 0);
    Call("mp_grid_clear_all", nullptr, {double(g)});
    Call("mp_grid_add_instances", m, {double(g), -1, 0});  // self: one pixel at (0, 0)
    EXPECT_EQ(Cell(g, 0, 0), -1);
    EXPECT_EQ(Cell(g, 1, 0), 0);
    // Here -3 stands for all instances, so the block's cell is forbidden again after the clear.
    Call("mp_grid_add_instances", m, {double(g), -3, 0});
    EXPECT_EQ(Cell(g, 3, 0), -1);
}

// The cells go to the ds_grid at (column, row) as numbers; a missing grid on
// either side or another size shows its message and copies nothing.
TEST_F(PlanningGrid, CellsCopyIntoADsGridOfTheSameSize) {
    Room(0, 0);
    const int32_t g = Grid({0, 0, 3, 2, 16, 16});
    Call("mp_grid_add_cell", nullptr, {double(g), 2, 0});
    Call("mp_grid_add_cell", nullptr, {double(g), 0, 1});
    // The second grid also has six cells but swaps width and height, so comparing the number of
    // cells would not be enough to refuse it.
    const int32_t same = DS_CreateGrid(3, 2), other = DS_CreateGrid(2, 3);
    Value seven;
    // Neither 0 nor -1, so the fill shows both that a copy overwrites free cells too and that a
    // refused copy leaves the target alone.
    Value_SetReal(&seven, 7);
    g_DSGrids.Get(other)->Clear(&seven);
    g_DSGrids.Get(same)->Clear(&seven);
    auto cell = [](int32_t ds, int32_t x, int32_t y) {
        // Starts at a value that no check expects, so a read that leaves it alone cannot pass as a
        // free cell.
        double d = -999;
        Value_GetNumber(g_DSGrids.Get(ds)->Cell(x, y), &d);
        return d;
    };
    Call("mp_grid_to_ds_grid", nullptr, {double(g), double(same)});
    EXPECT_EQ(LastError(), "");
    // Indexed by row and then column, the reverse of the (x, y) order that cell() takes.
    const double expected[2][3] = {{0, 0, -1}, {-1, 0, 0}};
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(cell(same, x, y), expected[y][x]) << x << "," << y;

    struct {
        double grid, ds;
        const char* message;
    } refused[] = {{double(g), double(other), "Error, grid sizes do not match (mp_grid_to_ds_grid) "},
                   {5, double(same), "Invalid source or destination grid"},
                   {double(g), 99, "Invalid source or destination grid"},
                   {double(g), -1, "Invalid source or destination grid"}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.message);
        // Two of the messages are equal to the one before, so each case starts without a message
        // or it could pass on an old one.
        MemoryManager_Free(g_ErrorLast);
        g_ErrorLast = nullptr;
        Call("mp_grid_to_ds_grid", nullptr, {c.grid, c.ds});
        EXPECT_NE(LastError().find(c.message), std::string::npos) << LastError();
    }
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 2; ++x) EXPECT_EQ(cell(other, x, y), 7);
    DS_FreeAll();
}

// Game code can hand the grid built-ins anything: random and extreme
// arguments never crash, and cells stay 0 or -1.
TEST_F(PlanningGrid, RandomArgumentsNeverCrash) {
    CInstance* m = Room(0, 0, {{.x = 8, .y = 8, .object = 1}});
    // The fixed seed gives the same sequence of calls on each run, so a failure can be repeated.
    std::mt19937 random(1919);
    const double extremes[] = {0, -1, 1, 3, -3, 1e300, -1e300, NAN, INFINITY, 2147483647.0, -2147483648.0, 100000, 16};
    auto pick = [&]() -> double {
        if (random() % 3 == 0) return extremes[random() % (sizeof extremes / sizeof extremes[0])];
        // The remainder is made an int before 50 is taken away, because in unsigned arithmetic
        // small values would wrap round to huge ones. The range is -50 to 149.
        return static_cast<double>(static_cast<int>(random() % 200) - 50);
    };
    const char* names[] = {"mp_grid_clear_cell", "mp_grid_add_cell", "mp_grid_get_cell", "mp_grid_clear_rectangle",
                           "mp_grid_add_rectangle", "mp_grid_add_instances", "mp_grid_path", "mp_grid_clear_all",
                           "mp_grid_destroy", "mp_grid_create", "mp_grid_to_ds_grid"};
    for (int round = 0; round < 3000; ++round) {
        const char* name = names[random() % (sizeof names / sizeof names[0])];
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(name, &id));
        std::vector<double> args(static_cast<size_t>(Code_Function_GetArgCount(id)));
        for (double& a : args) a = pick();
        // In about half the rounds the first argument is a slot from 0 to 2, so that many calls
        // reach an existing grid instead of stopping at a bad index.
        if (!args.empty() && random() % 2) args[0] = random() % 3;
        if (std::string(name) == "mp_grid_create") {
            args[2] = random() % 40;  // keep the grids small enough to scan
            args[3] = random() % 40;
        }
        // Path 0 exists, so the call gets past the path check and on to the search.
        if (std::string(name) == "mp_grid_path") args[1] = 0;
        Call(name, m, args);
    }
    // Random calls may have destroyed any of these slots, so each is checked for existence before
    // its size is read.
    for (int32_t g = 0; g < 3; ++g) {
        if (!Grid_Exists(g)) continue;
        EXPECT_TRUE(OnlyFreeOrForbidden(g, Grid_Get(g)->GetColumns(), Grid_Get(g)->GetRows()));
    }
}

}  // namespace
