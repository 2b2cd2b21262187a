// The graveyard arena's pieces, each run on its own in a quiet corner of room_game (as the boss
// would drive them): the arena's markers, walls and camera target as placed; the falling cross
// landing on a wall piece whatever its height; the orbiting crosses' alpha, depth and bursts;
// bullets; spikes landing, shooting or lit; pillars, the noise screen, the life orbs and the flash;
// souls and apples; the dark bursts and debris.
#include <cmath>
#include <set>
#include <vector>

#include "Files/Run/Run_Room.h"
#include "GameCode/DrawnQuads.h"
#include "GameCode/LevelFixture.h"

using namespace leveltest;

namespace {

constexpr double kX = 9200;      // the quiet corner
// Standing on this platform puts the player's y at kFloor - 9 = 991 and its top at kFloor - 18 =
// 982; the expected numbers below build on both.
constexpr double kFloor = 1000;  // the player's platform there, and the wall pieces' tops below it

// The tests advance the game in two ways. Frames runs whole steps of the room, with collisions,
// alarms and drawing; a direct call of a twl_Object_..._Step_0 function runs that one handler
// once, so a table of exact values is not disturbed by the rest of the frame.
class GraveyardArena : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        EnterGame();
        // The pointer is borrowed from the room, not owned. A failed assertion here keeps the test
        // body from running, so tests use player_ without a check; one that destroys the player
        // must not use it afterwards.
        player_ = First(o_player);
        ASSERT_NE(player_, nullptr);
    }
    // A wall piece whose top is `top`, at x.
    static CInstance* Piece(double x, double top) { return game::Make(o_wall_1, x, top + 8); }
    static int Count(int object) { return static_cast<int>(Exactly(object).size()); }
    // The player somewhere no piece of a test reaches.
    void PlayerAway() {
        StandInTheCorner(player_, kFloor);
        // Moves on from the corner to (9500, 991). The pieces under test mostly stand at kX or up
        // to 200 pixels left of it, and the aimed bullet test relies on this exact x to have the
        // player straight below its cross.
        game::MoveTo(player_, kX + 300, kFloor - 9);
    }
    // The quads drawn in one frame with their centre at (x, y) (within a pixel).
    int QuadsAt(double x, double y) {
        int n = 0;
        // Reads whatever the recording device has gathered since its list was last cleared, so
        // call DrawOneFrame first; otherwise quads of earlier frames are counted too.
        for (const gametest::DrawnQuad& q : gametest::DrawnQuads(*Device()))
            if (std::fabs(q.x - x) < 1 && std::fabs(q.y - y) < 1) ++n;
        return n;
    }
    void DrawOneFrame() {
        // Clearing before the frame leaves only that frame's draws in the list. The frame is also
        // a full game step, so it counts towards the lifetimes the tests measure.
        Device()->draws.clear();
        Frames(1);
    }
    // View 0 fixed over the box round (x, y) (drawing outside the view is culled), with no camera
    // to move it.
    static void LookAt(double x, double y, double w, double h) {
        // A camera left alive could move the view again in the next frame, undoing the box set
        // below.
        for (CInstance* camera : Exactly(o_viewer)) Command_InstanceDestroy(camera);
        RoomView* view = Run_Room->m_pViews[0];
        // The view is stored by its top left corner, so half the size comes off the centre:
        // LookAt(9140, 780, 480, 480) gives the corner (8900, 540) and shows y from 540 to 1020.
        view->xview = static_cast<float>(x - w / 2);
        view->yview = static_cast<float>(y - h / 2);
        view->wview = static_cast<float>(w);
        view->hview = static_cast<float>(h);
    }
    static void NoError() { EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : ""); }
    // The instances of one object made from now on, each seen in the step that made it: effects
    // such as the flash end on their own a few steps later, so a count of those standing misses them.
    class Made {
    public:
        // Values are copied out because the instance may be gone by the time a test asks about it.
        struct Seen {
            int sprite;
            uint32_t blend;
        };
        // This first Look runs with primed_ still false, so the instances already standing have
        // their ids recorded but are not reported as new. Construct the object just before the
        // step that should make something.
        explicit Made(int object) : object_(object) { Look(); }
        // Notes the new ones; call after every step.
        void Look() {
            // The insert must come first in the condition: it records the id even on the priming
            // pass, and its result tells whether the id is new. Ids are compared rather than
            // pointers, and are never dropped from the set, so an instance counts once however
            // long it stands.
            for (CInstance* i : Exactly(object_))
                if (ids_.insert(i->m_id).second && primed_) seen_.push_back({i->m_spriteIndex, i->m_imageBlend});
            primed_ = true;
        }
        int Count() const { return static_cast<int>(seen_.size()); }
        // Needs at least one noted instance, as back() of an empty vector is undefined; the tests
        // check Count() first.
        const Seen& Last() const { return seen_.back(); }

    private:
        int object_;
        bool primed_ = false;
        std::set<int> ids_;
        std::vector<Seen> seen_;
    };
    // Runs the frames singly, with a Look after each, because a short effect could come and go
    // within a longer run. This overload would hide the inherited Frames(int), hence the using
    // declaration below it.
    void Frames(int n, Made& made) {
        for (int k = 0; k < n; ++k) {
            Frames(1);
            made.Look();
        }
    }
    using LevelTest::Frames;
    CInstance* player_ = nullptr;
};

TEST_F(GraveyardArena, TheArenaStandsAsPlacedAndItsMarkersRaiseOneBlockEach) {
    const auto markers = Exactly(o_death_bounds_handle);
    EXPECT_EQ(markers.size(), 216u);
    for (CInstance* m : markers) {
        EXPECT_FALSE(m->m_visible);
        EXPECT_GE(m->m_x, 1360);
        EXPECT_LE(m->m_x, 1840);
        EXPECT_GE(m->m_y, 4000);
        EXPECT_LE(m->m_y, 4448);
        EXPECT_DOUBLE_EQ(Var(m, VAR_mywall), game::noone);
    }
    EXPECT_NE(PlacedAt(o_death_bounds_handle, 1448, 4072), nullptr);
    EXPECT_EQ(Count(o_death_static_decor), 14);
    for (CInstance* d : Exactly(o_death_static_decor)) {
        EXPECT_FALSE(d->m_visible) << "hidden until the fight";
        EXPECT_FLOAT_EQ(d->m_imageSpeed, 0.5f);
    }
    ASSERT_EQ(Count(o_death_wall), 4);
    for (CInstance* w : Exactly(o_death_wall)) {
        EXPECT_DOUBLE_EQ(w->m_imageBlend, Rgb(150, 40, 255));
        EXPECT_FLOAT_EQ(w->m_imageSpeed, 0.3f);
        EXPECT_DOUBLE_EQ(Var(w, VAR_width), 16);
        EXPECT_DOUBLE_EQ(Var(w, VAR_height), 16);
    }
    EXPECT_NE(PlacedAt(o_death_camera_control, 1600, 4232), nullptr);

    // User event 0 twice on one marker: one block; once its block is gone, a new one.
    CInstance* marker = markers.front();
    // The second call finds the marker's block still alive and must leave it alone, which is why
    // the count below is 1 and not 2.
    for (int i = 0; i < 2; ++i) game::Call(marker, marker, FUNC_event_user, {0});
    ASSERT_EQ(Count(o_noise_death), 1);
    CInstance* block = Exactly(o_noise_death).front();
    EXPECT_DOUBLE_EQ(Var(marker, VAR_mywall), block->m_id);
    EXPECT_FLOAT_EQ(block->m_x, marker->m_x);
    EXPECT_FLOAT_EQ(block->m_imageSpeed, 0.5f);
    EXPECT_TRUE(IsChildOf(o_noise_death, o_enemy));
    Command_InstanceDestroy(block);
    game::Call(marker, marker, FUNC_event_user, {0});
    EXPECT_EQ(Count(o_noise_death), 1);
    // The count alone would not show that the marker now refers to the new block; its stored id
    // has to differ from the destroyed one's as well.
    EXPECT_NE(Var(marker, VAR_mywall), block->m_id);
    NoError();
}

TEST_F(GraveyardArena, TheWallsGlowWrapsOnlyPastAFullTurn) {
    CInstance* wall = Exactly(o_death_wall).front();
    struct Case {
        double before, after;
    };
    // Each step adds 10, and 360 comes off only when the sum is above 360. So 350 gives 360 and
    // stays there, 360 gives 370 and becomes 10, and 355 gives 365 and becomes 5.
    for (const Case& c : {Case{0, 10}, Case{340, 350}, Case{350, 360}, Case{360, 10}, Case{355, 5}}) {
        game::Set(wall, VAR_dr, c.before);
        twl_Object_o_death_wall_Step_0(wall, wall);
        EXPECT_DOUBLE_EQ(Var(wall, VAR_dr), c.after) << c.before;
    }
}

TEST_F(GraveyardArena, TheCameraTargetLeansEightPixelsAStepWithin32OfItsStart) {
    CInstance* control = PlacedAt(o_death_camera_control, 1600, 4232);
    ASSERT_NE(control, nullptr);
    StandInTheCorner(player_, kFloor);
    struct Case {
        double playerY;
        std::vector<double> path;  // the target's y after each step
    };
    // The side is judged against the start, 4232, not against where the target is now. With the
    // player at 4233 the target reaches 4240 after one step, already below the player, yet goes on
    // down to 4264 = 4232 + 32. The player at 4232 likewise sends it up to 4200.
    const Case cases[] = {
        {4233, {4240, 4248, 4256, 4264, 4264}},  // below the start: down to 32 below
        {4232, {4224, 4216, 4208, 4200, 4200}},  // at the start counts as above
        {4000, {4224, 4216, 4208, 4200, 4200}},
    };
    for (const Case& c : cases) {
        game::MoveTo(control, 1600, 4232);
        for (size_t k = 0; k < c.path.size(); ++k) {
            // No frame runs in this loop; setting the player again before each call keeps the
            // compared y exactly the one of the case.
            game::MoveTo(player_, kX, c.playerY);
            twl_Object_o_death_camera_control_Step_0(control, control);
            EXPECT_DOUBLE_EQ(control->m_y, c.path[k]) << c.playerY << " step " << k;
            EXPECT_DOUBLE_EQ(control->m_x, 1600);
        }
    }
    // From its lowest the player going above takes it up again; with no player it stays.
    game::MoveTo(control, 1600, 4264);
    game::MoveTo(player_, kX, 4100);
    twl_Object_o_death_camera_control_Step_0(control, control);
    EXPECT_DOUBLE_EQ(control->m_y, 4256);
    // With the player gone the handler has nothing to lean towards, so the second call must leave
    // y at 4256 rather than carry on or return to the start.
    Command_InstanceDestroy(player_);
    twl_Object_o_death_camera_control_Step_0(control, control);
    EXPECT_DOUBLE_EQ(control->m_y, 4256);
}

// However high above the piece it starts, the cross stops at the piece (at its y less half its
// height less 8) and never enters it.
TEST_F(GraveyardArena, AFallingCrossLandsOnAWallPieceWithoutPassingIt) {
    PlayerAway();
    const double top = kFloor + 200;
    // The heights are mostly not multiples of 8, so a cross that only tested for the piece at the
    // end of each fall step would be caught inside it for some of them.
    for (double above : {80.0, 81.0, 83.0, 85.0, 87.0, 96.0, 100.0}) {
        CInstance* piece = Piece(kX, top);
        // Debris of the previous round may still be flying; it is removed so that the 6 expected
        // at landing all come from this cross.
        for (CInstance* d : Exactly(o_death_ground)) Command_InstanceDestroy(d);
        // Destroying the previous round's cross made a burst, and no frame has run since, so that
        // burst still stands. The expected count is therefore relative.
        const int voids = Count(o_death_void);
        CInstance* cross = game::Make(o_death_cross, kX, top - above);
        ASSERT_NE(cross, nullptr);
        EXPECT_DOUBLE_EQ(cross->m_imageBlend, 255);
        EXPECT_FALSE(cross->m_visible);
        EXPECT_DOUBLE_EQ(Var(cross, VAR_act), -20);
        EXPECT_EQ(Count(o_death_void), voids + 1) << "a red burst as it appears";
        Frames(1);
        EXPECT_FALSE(cross->m_visible);
        Frames(1);
        EXPECT_TRUE(cross->m_visible) << "two steps after it appears";
        // With the two frames above this makes 19 steps, the last ones in which the cross must
        // still hang at its starting height.
        Frames(17);
        EXPECT_DOUBLE_EQ(cross->m_y, top - above) << "it waits 20 steps";
        int steps = 0;
        // The landing shows as act reaching 1. The limit of 40 steps makes a cross that never
        // lands fail the checks below instead of hanging the test.
        while (!game::Eq(Var(cross, VAR_act), 1) && steps < 40) {
            Frames(1);
            ++steps;
            EXPECT_LT(cross->m_y, top) << above;
        }
        // The piece's y is its top plus 8, so with top 1200 this is 1208 - 16 = 1192, the same
        // height for every start.
        EXPECT_DOUBLE_EQ(cross->m_y, piece->m_y - 8 - 8) << above;
        EXPECT_FLOAT_EQ(cross->m_imageAlpha, 1);
        EXPECT_EQ(Count(o_death_ground), 6);
        Frames(3);
        EXPECT_DOUBLE_EQ(cross->m_y, top - 8) << "it stays where it landed";
        const int before = Count(o_death_void);
        Command_InstanceDestroy(cross);
        EXPECT_EQ(Count(o_death_void), before + 1) << "a red burst as it goes";
        Command_InstanceDestroy(piece);
    }
    EXPECT_TRUE(IsChildOf(o_death_cross, o_enemy));
    NoError();
}

TEST_F(GraveyardArena, AnOrbitingCrossTakesAlphaAndDepthFromItsAngle) {
    PlayerAway();
    CInstance* owner = game::Make(o_death_void, kX, kFloor - 100);
    game::SetImageSpeed(owner, 0);  // a still point to circle
    CInstance* cross = game::Make(o_cross, kX, kFloor - 100);
    ASSERT_NE(cross, nullptr);
    EXPECT_DOUBLE_EQ(Var(cross, VAR_par), game::noone);
    EXPECT_DOUBLE_EQ(cross->m_imageBlend, 0xFFFFFF);
    game::Set(cross, VAR_par, owner->m_id);
    game::Set(cross, VAR_dist, 40);
    game::Set(cross, VAR_offset, 6);
    struct Case {
        double dir, alpha, depth, dx;
    };
    // The expected values follow the cosine and sine of the angle: alpha is 0.75 + 0.25 cos, depth
    // is 5 cos rounded, dx is 40 sin. At 60 degrees that is 0.875, 2.5 rounded to 2, and 34.641.
    // The y stays at the owner's 900 plus the offset of 6, which is 906.
    for (const Case& c : {Case{0, 1, 5, 0}, Case{90, 0.75, 0, 40}, Case{180, 0.5, -5, 0}, Case{60, 0.875, 2, 34.641}}) {
        game::Set(cross, VAR_dir, c.dir);
        twl_Object_o_cross_Step_0(cross, cross);
        EXPECT_NEAR(cross->m_imageAlpha, c.alpha, 1e-6) << c.dir;
        EXPECT_DOUBLE_EQ(Var(cross, VAR_depth), c.depth) << c.dir;
        EXPECT_NEAR(cross->m_x, kX + c.dx, 1e-3) << c.dir;
        EXPECT_NEAR(cross->m_y, kFloor - 94, 1e-3) << c.dir;
    }
    game::Set(cross, VAR_dir, 270);
    twl_Object_o_cross_Step_0(cross, cross);
    EXPECT_NEAR(cross->m_x, kX - 40, 1e-3) << "270 is to the owner's left";
    // The owner gone: the cross stays, its alpha and depth still follow the angle.
    Command_InstanceDestroy(owner);
    // With an owner, 180 degrees would put the cross back at kX. It stays at kX - 40 from the 270
    // case, while the alpha of 0.5 proves that the step did run.
    game::Set(cross, VAR_dir, 180);
    twl_Object_o_cross_Step_0(cross, cross);
    EXPECT_NEAR(cross->m_x, kX - 40, 1e-3);
    EXPECT_NEAR(cross->m_imageAlpha, 0.5, 1e-6);
    NoError();
}

// A bullet on bursts 1, 5, 9 with ff 0 and on bursts 3, 7 with ff 2, a burst every 20 steps.
TEST_F(GraveyardArena, CrossesBurstEvery20StepsAndShootOnEveryFourth) {
    PlayerAway();
    for (double ff : {0.0, 2.0}) {
        CInstance* cross = game::Make(o_cross, kX, kFloor - 150);
        game::Set(cross, VAR_ff, ff);
        // An alarm of 1 goes off in the very next step, so the first burst falls on step 0 of the
        // loop and the others on 20, 40 and so on.
        game::SetAlarm(cross, 0, 1);
        std::vector<int> shots;
        int burst = 0;
        // The 181 steps take in the tenth burst, at step 180. As it falls on the last step, its
        // void is still standing for the checks after the loop.
        for (int step = 0; step < 20 * 9 + 1; ++step) {
            const int voids = Count(o_death_void), bullets = Count(o_death_bullet);
            Frames(1);
            if (Count(o_death_void) > voids) {
                ++burst;
                EXPECT_EQ((step - 0) % 20, 0) << "bursts 20 steps apart";
                if (Count(o_death_bullet) > bullets) shots.push_back(burst);
            }
            // Bullets are cleared every step, so the next count starts from none and no bullet
            // flies on to reach the player.
            for (CInstance* b : Exactly(o_death_bullet)) Command_InstanceDestroy(b);
        }
        EXPECT_EQ(burst, 10);
        // Counting on by one from ff at each burst, a shot falls on the multiples of 4: from 0 the
        // bursts 1, 5 and 9 meet 0, 4 and 8, and from 2 the bursts 3 and 7 meet 4 and 8.
        EXPECT_EQ(shots, ff == 0 ? std::vector<int>({1, 5, 9}) : std::vector<int>({3, 7})) << ff;
        for (CInstance* v : Exactly(o_death_void)) {
            EXPECT_FLOAT_EQ(v->m_imageSpeed, 1);
            EXPECT_FLOAT_EQ(v->m_imageAlpha, 0.75f);
        }
        Command_InstanceDestroy(cross);
    }
    // An aimed bullet flies towards the player at 3 pixels a step.
    CInstance* cross = game::Make(o_cross, kX + 300, kFloor - 109);
    game::Call(cross, cross, FUNC_event_user, {0});
    ASSERT_EQ(Count(o_death_bullet), 1);
    CInstance* bullet = Exactly(o_death_bullet).front();
    EXPECT_NEAR(bullet->m_speed, 3, 1e-6);
    EXPECT_NEAR(bullet->m_direction, 270, 1e-3) << "the player straight below";
    // With no player the burst comes without a bullet and the count goes on.
    Command_InstanceDestroy(bullet);
    Command_InstanceDestroy(player_);
    // 4 is a count on which a shot is due, so the missing bullet below comes from the missing
    // player and not from the count.
    game::Set(cross, VAR_ff, 4);
    game::Call(cross, cross, FUNC_event_user, {0});
    EXPECT_EQ(Count(o_death_bullet), 0);
    EXPECT_DOUBLE_EQ(Var(cross, VAR_ff), 5);
    NoError();
}

TEST_F(GraveyardArena, BulletsDieOnWallsOrAfter150StepsLeavingAFlash) {
    PlayerAway();
    CInstance* free = game::Make(o_death_bullet, kX - 200, kFloor - 300);
    EXPECT_DOUBLE_EQ(free->m_imageBlend, 255);
    EXPECT_FLOAT_EQ(free->m_imageSpeed, 0.25f);
    CInstance* piece = Piece(kX - 100, kFloor - 300);
    // The piece has its top at 700 and its y at 708; a bullet at 704 therefore starts inside it.
    CInstance* walled = game::Make(o_death_bullet, kX - 100, kFloor - 296);
    // Made after both bullets, so that any flash standing before the first step is left out of the
    // count.
    Made flashes(o_helelvator_shoot_effect);
    Frames(1, flashes);
    EXPECT_TRUE(Exactly(o_death_bullet).size() == 1 && Exactly(o_death_bullet).front() == free)
        << "one made inside a wall dies in the next collision pass";
    // The first pass checks the flash of step 1, then runs 148 steps and one more, 149 in all,
    // which brings the free bullet to step 150. The second pass only checks its flash and leaves.
    for (int at : {1, 150}) {
        ASSERT_EQ(flashes.Count(), at == 1 ? 1 : 2) << "a flash where a bullet died, at step " << at;
        EXPECT_EQ(flashes.Last().sprite, spr_death_spike_void);
        EXPECT_EQ(flashes.Last().blend, 255u);
        if (at == 150) break;
        Frames(148, flashes);
        EXPECT_EQ(Count(o_death_bullet), 1);
        EXPECT_EQ(flashes.Count(), 1) << "no flash while it flies";
        Frames(1, flashes);
        EXPECT_EQ(Count(o_death_bullet), 0) << "150 steps of life";
    }
    Command_InstanceDestroy(piece);
    (void)walled;
}

TEST_F(GraveyardArena, SpikesLandOnPlatformsAndShootOrTurnIntoTheCrossWeapon) {
    PlayerAway();
    struct Case {
        double shoot;
        bool litFalling, litLanded;
        int bullets, crosses, voids;
    };
    const double top = kFloor + 200;
    // In order: a shooting spike fires two bullets and ends in a burst; one with shoot 0 only
    // bursts; one lit while falling becomes a weapon on landing, with no bullets and no burst; one
    // lit after landing has already fired, but ends without the burst.
    for (const Case& c : {Case{1, false, false, 2, 0, 1}, Case{0, false, false, 0, 0, 1}, Case{1, true, false, 0, 1, 0},
                          Case{1, false, true, 2, 0, 0}}) {
        CInstance* platform = game::Make(o_platform_1, kX - 100, top);
        // The number of bursts at the end of the case is checked as it stands, not against an
        // earlier count, so those of the previous case must be gone.
        for (CInstance* v : Exactly(o_death_void)) Command_InstanceDestroy(v);
        CInstance* spike = game::Make(o_death_spike, kX - 100, top - 61);
        ASSERT_NE(spike, nullptr);
        EXPECT_DOUBLE_EQ(spike->m_imageBlend, 0xFFFFFF);
        EXPECT_DOUBLE_EQ(Var(spike, VAR_shoot), 1);
        game::Set(spike, VAR_shoot, c.shoot);
        for (CInstance* d : Exactly(o_death_ground)) Command_InstanceDestroy(d);
        const int debris = 0, crosses = Count(o_attack_cross);
        // The collision handler is called by hand, so no attack has to be aimed at the falling
        // spike. The spike still has to land before it turns, which is why the step count below is
        // the same for every case.
        if (c.litFalling) twl_Object_o_death_spike_Collision_352(spike, spike);
        int steps = 0;
        // The test for an empty list comes first, so that the variable is not read from a spike
        // that has already turned into the weapon and gone.
        while (!Exactly(o_death_spike).empty() && game::Eq(Var(spike, VAR_act), 0) && steps < 30) {
            Frames(1);
            ++steps;
        }
        EXPECT_EQ(steps, 8) << "61 pixels at 8 a step";
        EXPECT_EQ(Count(o_death_ground), debris + 6);
        EXPECT_EQ(Count(o_death_bullet), c.bullets);
        for (CInstance* b : Exactly(o_death_bullet)) EXPECT_NEAR(std::fabs(b->m_hspeed), 6, 1e-6);
        EXPECT_EQ(Count(o_attack_cross), crosses + c.crosses);
        // Only in these cases is the spike still there to be read; in the other one it ended in
        // its landing step.
        if (c.crosses == 0) {
            EXPECT_DOUBLE_EQ(spike->m_y, platform->m_y - Var(platform, VAR_height) * 0.5 - 8);
            if (c.litLanded) {
                twl_Object_o_death_spike_Collision_352(spike, spike);
                EXPECT_DOUBLE_EQ(spike->m_imageBlend, 0x40A0FF);
            }
            Frames(44);
            EXPECT_EQ(Exactly(o_death_spike).size(), 1u);
            Frames(1);
            EXPECT_TRUE(Exactly(o_death_spike).empty()) << "45 steps on the platform";
        } else {
            EXPECT_TRUE(Exactly(o_death_spike).empty()) << "gone at once, turned into the weapon";
        }
        EXPECT_EQ(Count(o_death_void), c.voids) << "a burst unless it was lit";
        for (CInstance* b : Exactly(o_death_bullet)) Command_InstanceDestroy(b);
        for (CInstance* a : Exactly(o_attack_cross)) Command_InstanceDestroy(a);
        Command_InstanceDestroy(platform);
    }
    NoError();
}

TEST_F(GraveyardArena, APillarStandsTenStepsFadesAndDrawsEightTiles) {
    PlayerAway();
    CInstance* pillar = game::Make(o_noise_pillar, kX - 60, kFloor - 20);
    ASSERT_NE(pillar, nullptr);
    EXPECT_DOUBLE_EQ(Var(pillar, VAR_height), 400);
    EXPECT_FLOAT_EQ(pillar->m_imageYscale, 25);
    EXPECT_TRUE(IsChildOf(o_noise_pillar, o_enemy));
    // Its deadly area: 48 pixels wide, 400 high, up from its root.
    auto deadly = [pillar](double dx, double dy) {
        return Builtin("collision_point", {pillar->m_x + dx, pillar->m_y + dy, o_noise_pillar, 0, 0}).Real() > 0;
    };
    // The points lie a pixel either side of the edges: half the width is 24, so 23 hits and 25
    // misses; the height is 400, so 399 above the root hits and 401 misses.
    EXPECT_TRUE(deadly(0, -1) && deadly(-23, -399) && deadly(23, -200));
    EXPECT_FALSE(deadly(0, -401) || deadly(0, 1) || deadly(-25, -100) || deadly(25, -100));
    // The view shows y from 540 to 1020 round a pillar whose root is at 980. The place of a ninth
    // tile, 980 - 24 - 384 = 572, is inside it, so finding nothing there is not an effect of
    // culling.
    LookAt(pillar->m_x, pillar->m_y - 200, 480, 480);
    int tiles = 0;
    for (int k = 0; k < 8; ++k) {
        DrawOneFrame();
        int n = 0;
        // The comparison is added, not the number of quads, so a place drawn several times counts
        // once. The best of the eight frames is kept, so a frame that draws fewer tiles does not
        // fail the test.
        for (int t = 0; t < 8; ++t) n += QuadsAt(pillar->m_x, pillar->m_y - 24 - 48 * t) > 0;
        tiles = std::max(tiles, n);
        EXPECT_EQ(QuadsAt(pillar->m_x, pillar->m_y - 24 - 48 * 8), 0) << "none above 400 pixels";
    }
    EXPECT_EQ(tiles, 8);
    // The eight drawn frames were steps too; these two complete the ten, and the life counted
    // below starts from there.
    Frames(2);
    EXPECT_DOUBLE_EQ(Var(pillar, VAR_die), 1) << "after ten steps";
    int life = 10;
    while (!Exactly(o_noise_pillar).empty() && life < 40) {
        Frames(1);
        ++life;
    }
    EXPECT_EQ(life, 20) << "ten standing, ten fading";
    NoError();
}

TEST_F(GraveyardArena, TheNoiseScreenRisesFifteenTimesToItsLimitAndFades) {
    PlayerAway();
    const double start = kFloor - 600;  // a boss's start point
    struct Case {
        double y, limit;
        int steps, rises;
    };
    // A screen rises only while its y less 80 is still greater than the limit, here 424. From 624,
    // fifteen rises of 8 end at 504, and 504 - 80 = 424 stops it. The second case starts right
    // there and never moves; the last starts at 512 and rises once. Their 25 steps take in both
    // chances to rise, steps 1 and 21.
    for (const Case& c : {Case{start + 224, start + 24, 290, 15}, Case{start + 104, start + 24, 25, 0},
                          Case{start + 100, start + 24, 25, 0}, Case{start + 112, start + 24, 25, 1}}) {
        CInstance* screen = game::Make(o_noise_screen, kX, c.y);
        EXPECT_FLOAT_EQ(screen->m_imageXscale, 3);
        const double deadly =
            Builtin("collision_rectangle", {kX - 239, c.y - 79, kX + 239, c.y + 79, o_noise_screen, 0, 0}).Real();
        EXPECT_DOUBLE_EQ(deadly, screen->m_id);
        game::Set(screen, VAR_y_limit, c.limit);
        int rises = 0, last = 0;
        for (int step = 1; step <= c.steps; ++step) {
            const double before = screen->m_y;
            Frames(1);
            if (screen->m_y < before) {
                EXPECT_DOUBLE_EQ(before - screen->m_y, 8);
                EXPECT_EQ(step, rises == 0 ? 1 : last + 20) << "the first a step after creation, then every 20";
                ++rises;
                last = step;
            }
        }
        EXPECT_EQ(rises, c.rises) << c.y;
        if (c.rises == 15) {
            // The fifteenth rise comes at 1 + 14 * 20 = 281.
            EXPECT_EQ(last, 281);
            EXPECT_DOUBLE_EQ(screen->m_y, start + 104);
        }
        Command_InstanceDestroy(screen);
    }
    // Left at limit 0 it keeps rising; told to die it blinks and fades while it still rises.
    CInstance* screen = game::Make(o_noise_screen, kX, start + 224);
    // 21 steps hold two rises, at steps 1 and 21, which take the screen from start + 224 to start
    // + 208.
    Frames(21);
    EXPECT_DOUBLE_EQ(screen->m_y, start + 208);
    LookAt(kX, screen->m_y, 480, 180);
    DrawOneFrame();
    // The screen is drawn as three quads side by side, 160 pixels apart.
    EXPECT_EQ(QuadsAt(kX, screen->m_y) + QuadsAt(kX - 160, screen->m_y) + QuadsAt(kX + 160, screen->m_y), 3);
    game::Set(screen, VAR_die, 1);
    bool shown = screen->m_visible;
    int fade = 0;
    while (!Exactly(o_noise_screen).empty() && fade < 60) {
        Frames(1);
        ++fade;
        // Checked again after the frame, as the screen may have ended in it and must not be read
        // then.
        if (!Exactly(o_noise_screen).empty()) {
            EXPECT_NE(screen->m_visible, shown) << "it blinks every step";
            shown = screen->m_visible;
        }
    }
    EXPECT_EQ(fade, 21);
    NoError();
}

TEST_F(GraveyardArena, LifeOrbsGlowWhileWholeAndTheFlashCoversTheView) {
    PlayerAway();
    CInstance* orb = game::Make(o_death_life, player_->m_x, player_->m_y - 40);
    LookAt(player_->m_x, player_->m_y, 360, 180);
    EXPECT_FLOAT_EQ(orb->m_imageSpeed, 0);
    EXPECT_FLOAT_EQ(orb->m_imageIndex, 1);
    EXPECT_DOUBLE_EQ(orb->m_imageBlend, MergeColour(0xFF00FF, 0, 0.4));
    int glowing = 0;
    for (int k = 0; k < 6; ++k) {
        DrawOneFrame();
        // The highest count of the six frames is kept, so the glow need not be drawn in every one
        // of them.
        glowing = std::max(glowing, QuadsAt(orb->m_x, orb->m_y));
    }
    EXPECT_EQ(glowing, 2) << "the orb and its glow";
    game::SetImageSpeed(orb, 0.5);
    DrawOneFrame();
    EXPECT_EQ(QuadsAt(orb->m_x, orb->m_y), 1) << "a breaking orb has no glow";
    // Starts at 1 because the frame drawn above already ran one step at half speed. Seven
    // animation frames at two steps each make the 14.
    int life = 1;
    while (!Exactly(o_death_life).empty() && life < 40) {
        Frames(1);
        ++life;
    }
    EXPECT_EQ(life, 14) << "frames 1 to 7 at half speed";

    CInstance* flash = game::Make(o_death_intro_screen, 0, 0);
    ASSERT_NE(flash, nullptr);
    DrawOneFrame();
    const game::ViewArea v = game::View0(player_);
    int tiles = 0;
    // The flash is made at (0, 0) but must follow the view: nine places, 160 pixels apart round
    // the view's centre, span 480 by 480, more than the 360 by 180 set above.
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j) tiles += QuadsAt(v.x + v.w / 2 + 160 * i, v.y + v.h / 2 + 160 * j) > 0;
    EXPECT_EQ(tiles, 9);
    Frames(8);
    EXPECT_EQ(Exactly(o_death_intro_screen).size(), 1u);
    Frames(1);
    EXPECT_TRUE(Exactly(o_death_intro_screen).empty()) << "ten steps";
    NoError();
}

// A soul bounces between a floor and its turning height, firing once a half-bounce while the
// player is on its line.
TEST_F(GraveyardArena, SoulsTurnOnWallsAndAtTheirHeightAndShootOnThePlayersLine) {
    StandInTheCorner(player_, kFloor);
    const double floorTop = kFloor + 8;  // a piece under the player's platform, in the soul's column
    for (double x = kX - 120; x <= kX - 40; x += 16) Piece(x, floorTop);
    struct Case {
        double x;
        bool onLine;
    };
    for (const Case& c : {Case{kX - 80, true}, Case{kX - 80, false}}) {
        if (!c.onLine) game::MoveTo(player_, kX, kFloor - 400);
        CInstance* soul = game::Make(o_death_soul, c.x, kFloor - 60);
        EXPECT_DOUBLE_EQ(soul->m_imageBlend, 255);
        EXPECT_NEAR(soul->m_vspeed, 6, 1e-6);
        game::Set(soul, VAR_type, 1);
        game::Set(soul, VAR_yy, kFloor - 60);
        game::SetVspeed(soul, 4);
        int pairs = 0, turns = 0;
        double lowest = soul->m_y, highest = soul->m_y, vs = soul->m_vspeed;
        for (int step = 0; step < 120; ++step) {
            // The player is put at the soul's own height before each step, so it is on the line at
            // every moment; more than one pair in a half-bounce would then show up as too many
            // pairs.
            game::MoveTo(player_, kX, c.onLine ? soul->m_y : kFloor - 400);
            const int bullets = Count(o_death_bullet);
            Frames(1);
            if (Count(o_death_bullet) == bullets + 2) ++pairs;
            for (CInstance* b : Exactly(o_death_bullet)) Command_InstanceDestroy(b);
            // A change of the sign of the vertical speed is a turn, at the floor or at the top
            // alike.
            if ((soul->m_vspeed > 0) != (vs > 0)) ++turns;
            vs = soul->m_vspeed;
            // y grows downwards, so the lowest point is the largest y. The limit for the highest,
            // kFloor - 64, is the turning height plus one step of 4 pixels.
            lowest = std::max<double>(lowest, soul->m_y);
            highest = std::min<double>(highest, soul->m_y);
        }
        EXPECT_LE(lowest, floorTop) << "it never enters the floor";
        EXPECT_GE(highest, kFloor - 64) << "nor rises far past its height";
        EXPECT_GE(turns, 4);
        if (c.onLine) {
            // The 120 steps can begin or stop in the middle of a half-bounce, hence the allowance
            // of one either way.
            EXPECT_GE(pairs, turns - 1);
            EXPECT_LE(pairs, turns + 1) << "one pair a half-bounce";
        } else {
            EXPECT_EQ(pairs, 0) << "never with the player off its line";
        }
        Command_InstanceDestroy(soul);
    }
    // Of type 0 it ends the first time it rises above its height, with a red flash.
    game::MoveTo(player_, kX, kFloor - 400);
    CInstance* soul = game::Make(o_death_soul, kX - 80, kFloor - 30);
    Made flashes(o_helelvator_shoot_effect);
    ASSERT_TRUE(FramesUntil(
        [&flashes] {
            // Look comes before the test for the end, so a flash made in the very step the soul
            // ended is noted before FramesUntil returns.
            flashes.Look();
            return Exactly(o_death_soul).empty();
        },
        60));
    ASSERT_EQ(flashes.Count(), 1);
    EXPECT_EQ(flashes.Last().sprite, spr_vampire_flash);
    EXPECT_EQ(flashes.Last().blend, 255u);
    (void)soul;
    NoError();
}

TEST_F(GraveyardArena, ApplesBurstIntoARingOfNoiseOnAPlatformOrOnThePlayer) {
    StandInTheCorner(player_, kFloor);
    struct Case {
        double x;  // over the player, or over a platform of its own
        bool onPlayer;
    };
    CInstance* platform = game::Make(o_platform_1, kX - 100, kFloor);
    for (const Case& c : {Case{kX, true}, Case{kX - 100, false}}) {
        CInstance* apple = game::Make(o_death_apple, c.x, kFloor - 100);
        EXPECT_DOUBLE_EQ(apple->m_imageBlend, 255);
        EXPECT_FLOAT_EQ(apple->m_gravity, 0.5f);
        EXPECT_LE(apple->m_vspeed, 0);
        EXPECT_GT(apple->m_vspeed, -2);
        const int noise = Count(o_refake_noise);
        Made flashes(o_helelvator_shoot_effect);
        double at = 0;
        for (int step = 0; step < 60 && !Exactly(o_death_apple).empty(); ++step) {
            at = apple->m_y;
            Frames(1, flashes);
            if (!Exactly(o_death_apple).empty()) {
                EXPECT_LE(apple->m_vspeed, 8.5 + 1e-6) << "held to 8 in its step, gravity added after";
            }
        }
        ASSERT_TRUE(Exactly(o_death_apple).empty());
        EXPECT_EQ(Count(o_refake_noise), noise + 13) << "twelve round, one at the centre";
        ASSERT_EQ(flashes.Count(), 1);
        EXPECT_EQ(flashes.Last().blend, 255u);
        // The burst is centred where the apple met the player's top (982) or the platform's (1001).
        int still = 0;
        // Noise of the first case was destroyed at the end of its round, so every piece seen here
        // belongs to this apple.
        for (CInstance* n : Exactly(o_refake_noise)) {
            EXPECT_NEAR(n->m_x, c.x, 40);
            EXPECT_GE(game::VAt(n, VAR_alarm, 0), 80);
            if (n->m_speed != 0) continue;
            ++still;
            EXPECT_NEAR(n->m_x, c.x, 1e-3);
            // The margin is wide because the apple falls up to 8.5 pixels in a step, so it can be
            // that far from the surface when the contact is found.
            EXPECT_NEAR(n->m_y, c.onPlayer ? kFloor - 18 : kFloor + 1, 9.5);
        }
        EXPECT_EQ(still, 1);
        (void)at;
        for (CInstance* n : Exactly(o_refake_noise)) Command_InstanceDestroy(n);
    }
    Command_InstanceDestroy(platform);
}

TEST_F(GraveyardArena, DarkBurstsPlayOnceAndTheOrangeOneFollows) {
    PlayerAway();
    struct Case {
        int object;
        int life;
        double blend;
    };
    for (const Case& c : {Case{o_death_void, 14, Rgb(150, 40, 255)}, Case{o_death_spike_void, 10, 255},
                          Case{o_eff_void, 7, 0x40A0FF}}) {
        CInstance* burst = game::Make(c.object, kX, kFloor - 50);
        EXPECT_DOUBLE_EQ(burst->m_imageBlend, c.blend);
        int life = 0;
        while (!Exactly(c.object).empty() && life < 40) {
            Frames(1);
            ++life;
        }
        EXPECT_EQ(life, c.life) << c.object;
    }
    // This burst lives only 7 steps, so the three frames used for following must stay within that
    // life.
    CInstance* burst = game::Make(o_eff_void, kX, kFloor - 50);
    EXPECT_DOUBLE_EQ(Var(burst, VAR_parent), game::noone);
    CInstance* followed = game::Make(o_death_life, kX + 50, kFloor - 70);
    game::Set(burst, VAR_parent, followed->m_id);
    Frames(1);
    EXPECT_FLOAT_EQ(burst->m_x, kX + 50);
    game::MoveTo(followed, kX + 60, kFloor - 80);
    Frames(1);
    EXPECT_FLOAT_EQ(burst->m_y, kFloor - 80);
    Command_InstanceDestroy(followed);
    // With the followed instance gone the burst must keep its last place, kX + 60, instead of
    // jumping or failing on the dead id.
    Frames(1);
    EXPECT_FLOAT_EQ(burst->m_x, kX + 60) << "where it last was";

    // Debris: 30 to 50 steps, its frame kept, blinking in its last 20.
    for (int k = 0; k < 6; ++k) {
        CInstance* piece = game::Make(o_death_ground, kX, kFloor - 300);
        const double alarm = game::VAt(piece, VAR_alarm, 0);
        EXPECT_GE(alarm, 30);
        EXPECT_LE(alarm, 50) << "30 + random(20), rounded as alarms are";
        EXPECT_LT(piece->m_vspeed, 0) << "thrown up";
        EXPECT_DOUBLE_EQ(piece->m_imageBlend, MergeColour(0xFF00FF, 0, 0.3));
        const float frame = piece->m_imageIndex;
        bool blinked = false, early = false;
        int life = 0;
        while (!Exactly(o_death_ground).empty() && life < 60) {
            // The visibility before the step is compared with that after it, so a change is caught
            // in the step that made it.
            const bool shown = piece->m_visible;
            Frames(1);
            ++life;
            if (Exactly(o_death_ground).empty()) break;
            EXPECT_FLOAT_EQ(piece->m_imageIndex, frame);
            // The conditional picks which flag to set: a change with fewer than 20 steps left on
            // the alarm is the expected blinking, any other is too early.
            if (piece->m_visible != shown) (game::VAt(piece, VAR_alarm, 0) < 20 ? blinked : early) = true;
        }
        EXPECT_TRUE(blinked);
        EXPECT_FALSE(early);
        // An alarm set to n goes off on the nth step, so the life in steps equals the alarm read
        // just after creation.
        EXPECT_EQ(life, static_cast<int>(std::round(alarm)));
    }
    NoError();
}

}  // namespace
