// Heaven's and the digital dimension's hazards in room_game, each made in the quiet corner: the
// distances at and just past each trigger (a cross's void, a homing turret's shot, a heaven bomb's
// burst, a resting bomb's blow-up and its leash); a ring turret's directions by its count and their
// turn between rings; the heaven bomb's star of bullets, hiding and return and its excursions; the
// digital bomb's hop and its retry when boxed in, the generator's free way and self-removal, the
// shards and what ends them; the patrol's shot only ahead with no wall between, its turn at a wall
// or a marker and the electric bullets that stand still or leave the room; the barrier's phases;
// the heaven mark's frame with and without a soul; the shades' fading; the soul eater's states.
#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "GameCode/WalkerFixture.h"

using namespace walkertest;

namespace {

constexpr double kTop = 1000;  // the top of the platform the player stands on in the corner

class HeavenRrrHazards : public WalkerTest {
protected:
    // The player standing still in the corner, the camera on it.
    void Stand() {
        StandInTheCorner(player_, kTop);
        // The position is read only after these frames, so that distances are measured from where
        // the player has come to rest and View() gives a settled camera.
        Frames(60);
        px_ = player_->m_x;
        py_ = player_->m_y;
    }
    // A missing instance is recorded as a failure and still returned, because a fatal gtest
    // assertion cannot be used in a function that returns a value.
    CInstance* Made(int object, double x, double y) {
        CInstance* i = game::Make(object, x, y);
        EXPECT_NE(i, nullptr);
        return i;
    }
    // fmod keeps the sign of its input, so 360 is added before a second fmod: -90 gives 270, and
    // 450 gives 90.
    static double Dir360(double d) { return std::fmod(std::fmod(d, 360) + 360, 360); }
    static std::multiset<long> Directions(const std::vector<CInstance*>& all) {
        std::multiset<long> out;
        // The remainder comes after the rounding because 359.7 rounds to 360, which must count as
        // 0. The multiset keeps duplicates, so a comparison checks the number of bullets as well
        // as their directions.
        for (CInstance* i : all) out.insert(std::lround(Dir360(i->m_direction)) % 360);
        return out;
    }
    // A 16-pixel wall cell on each side of (x, y) but the ones named free (0 right, 90 up, ...).
    static void BoxIn(double x, double y, std::set<int> open = {}) {
        // The offsets are in the order of the angles 0, 90, 180 and 270. Up is -16 because y grows
        // downward. Each cell is centred 16 pixels away, so its near face is 8 pixels from the
        // middle.
        const int dx[] = {16, 0, -16, 0}, dy[] = {0, -16, 0, 16};
        for (int i = 0; i < 4; ++i)
            if (!open.count(i * 90)) Wall(x + dx[i], y + dy[i], 16, 16);
    }
    game::ViewArea View() const { return game::View0(player_); }
    // Both stay 0 until Stand() has run, so a test that places things by them must call it first.
    double px_ = 0, py_ = 0;
};

// ---- Distances at and just past each trigger ---------------------------------------------------

enum class Trigger { CrossVoid, HomingShot, HeavenBurst, RestingBomb, HoppingBomb, Leash };
// The distance is measured to the right of the player, except for the leash, where it runs from
// the generator to its bomb. What counts as firing depends on the trigger: a void or a bullet
// made, a burst, or a bomb that is gone.
struct ThresholdCase {
    Trigger trigger;
    double distance;
    bool fires;
    const char* name;
};
class HeavenRrrThresholds : public HeavenRrrHazards, public testing::WithParamInterface<ThresholdCase> {};

TEST_P(HeavenRrrThresholds, FireAtTheirDistanceAndNotJustPast) {
    const ThresholdCase c = GetParam();
    Stand();
    // Taken before the hazard is made, so that MadeSince counts only what this case brings about.
    const int32_t mark = IdMark();
    const double x = px_ + c.distance;
    switch (c.trigger) {
        case Trigger::CrossVoid: {
            // At its check (the twentieth step) the cross's bob has it 3 pixels below its start.
            Made(o_float_cross, x, py_ - 3);
            // Starting 3 pixels higher puts the cross level with the player at the moment of the
            // check, so the distance tested is purely horizontal: exactly 96 or 96.5.
            Frames(19);
            EXPECT_TRUE(MadeSince(o_cross_void, mark).empty()) << "the first look comes at the 20th step";
            Frames(1);
            EXPECT_EQ(MadeSince(o_cross_void, mark).size(), c.fires ? 1u : 0u);
            break;
        }
        case Trigger::HomingShot:
            Made(o_heaven_shooter, x, py_);
            Frames(1);
            EXPECT_EQ(MadeSince(o_heaven_bullet, mark).size(), c.fires ? 1u : 0u);
            break;
        case Trigger::HeavenBurst: {
            CInstance* bomb = Made(o_heaven_bomb, x, py_);
            Frames(1);
            EXPECT_DOUBLE_EQ(Var(bomb, VAR_die), c.fires ? 1 : 0);
            break;
        }
        case Trigger::RestingBomb:
        case Trigger::HoppingBomb: {
            CInstance* bomb = Made(o_RRR_bomb, x, py_);
            // The two bomb cases differ only in this state. At 20 pixels a resting bomb would blow
            // up, being within 32, while one already in its hop must not.
            if (c.trigger == Trigger::HoppingBomb) {
                game::Set(bomb, VAR_act, 1);
                game::Set(bomb, VAR_dir, 90);
            }
            const int id = bomb->m_id;
            Frames(1);
            EXPECT_EQ(game::Exists(id), !c.fires);
            break;
        }
        case Trigger::Leash: {
            // The generator stands 300 pixels from the player, which puts the bomb at 396 or 397,
            // far beyond its 32-pixel trigger. Only the leash can then remove it.
            CInstance* generator = Made(o_RRR_bomb_generator, px_ + 300, py_);
            CInstance* bomb = Made(o_RRR_bomb, px_ + 300 + c.distance, py_);
            // A generator links the bombs it makes itself; this bomb is made by the test, so the
            // link is set by hand.
            game::Set(bomb, VAR_parent, generator->m_id);
            const int id = bomb->m_id;
            Frames(1);
            EXPECT_EQ(game::Exists(id), !c.fires);
            break;
        }
    }
    EXPECT_TRUE(NoError());
}

// The player triggers include their limit, so 96, 128, 64 and 32 fire and half a pixel more does
// not. The leash works the other way round: 96 still holds and 97 breaks it.
INSTANTIATE_TEST_SUITE_P(Cases, HeavenRrrThresholds,
                         testing::Values(ThresholdCase{Trigger::CrossVoid, 96, true, "CrossAt96"},
                                         ThresholdCase{Trigger::CrossVoid, 96.5, false, "CrossAt96_5"},
                                         ThresholdCase{Trigger::HomingShot, 128, true, "TurretAt128"},
                                         ThresholdCase{Trigger::HomingShot, 128.5, false, "TurretAt128_5"},
                                         ThresholdCase{Trigger::HeavenBurst, 64, true, "HeavenBombAt64"},
                                         ThresholdCase{Trigger::HeavenBurst, 64.5, false, "HeavenBombAt64_5"},
                                         ThresholdCase{Trigger::RestingBomb, 32, true, "RestingBombAt32"},
                                         ThresholdCase{Trigger::RestingBomb, 32.5, false, "RestingBombAt32_5"},
                                         ThresholdCase{Trigger::HoppingBomb, 20, false,
                                                       "HoppingBombIgnoresThePlayerAt20"},
                                         ThresholdCase{Trigger::Leash, 96, false, "LeashAt96"},
                                         ThresholdCase{Trigger::Leash, 97, true, "LeashAt97"}),
                         [](const testing::TestParamInfo<ThresholdCase>& info) { return info.param.name; });

// ---- Floating crosses --------------------------------------------------------------------------

TEST_F(HeavenRrrHazards, ACrossBobsInWholePixelsAndItsVoidLivesSevenSteps) {
    Stand();
    CInstance* cross = Made(o_float_cross, px_ + 400, py_ - 100);
    // The offsets expected below match 16 times the cosine of the phase at 2 degrees a step: after
    // 30 steps 60 degrees gives 8 down, after 60 steps 120 degrees gives 8 up.
    game::Set(cross, VAR_dist, 16);
    EXPECT_DOUBLE_EQ(cross->m_imageBlend, Rgb(150, 40, 255));
    Frames(30);
    EXPECT_DOUBLE_EQ(Var(cross, VAR_dir), 60);
    EXPECT_DOUBLE_EQ(cross->m_y, py_ - 100 + 8);
    Frames(30);
    EXPECT_DOUBLE_EQ(cross->m_y, py_ - 100 - 8);
    // The attack itself, performed: a void in the cross's colour at three-quarters alpha.
    const int32_t mark = IdMark();
    // The player is 400 pixels away, out of the cross's 96-pixel range, so the attack has to be
    // called directly.
    game::Call(cross, cross, FUNC_event_user, {0});
    auto voids = MadeSince(o_cross_void, mark);
    ASSERT_EQ(voids.size(), 1u);
    EXPECT_FLOAT_EQ(voids[0]->m_imageAlpha, 0.75f);
    EXPECT_FLOAT_EQ(voids[0]->m_imageSpeed, 1);
    EXPECT_EQ(voids[0]->m_imageBlend, cross->m_imageBlend);
    // The count stops at 20, so a void that never ended would fail the comparison instead of
    // hanging the test.
    int steps = 0;
    while (!MadeSince(o_cross_void, mark).empty() && steps < 20) steps += Frames(1);
    EXPECT_EQ(steps, 7);
}

// ---- Heaven's turrets and bullets --------------------------------------------------------------

struct RingCase {
    // The number of bullets in a ring, which are 360 / side degrees apart: 3 gives 10, 130 and
    // 250.
    double side;
    std::multiset<long> first, second;  // the two rings' directions, the first bullet's at 10
    const char* name;
};
class HeavenRrrRings : public HeavenRrrHazards, public testing::WithParamInterface<RingCase> {};

TEST_P(HeavenRrrRings, ARingSpacesItsBulletsEvenlyAndTurns150DegreesBetweenRings) {
    const RingCase c = GetParam();
    Stand();
    const game::ViewArea v = View();
    // The turret is placed inside the view because a ring turret far outside it fires nothing. It
    // becomes a ring turret by having homing set to 0 below.
    CInstance* turret = Made(o_heaven_shooter, v.x + v.w / 2 + 100, v.y + 20);
    game::Set(turret, VAR_homing, 0);
    game::Set(turret, VAR_side, c.side);
    game::Set(turret, VAR_direct, 10);
    int32_t mark = IdMark();
    Frames(1);
    EXPECT_EQ(Directions(MadeSince(o_heaven_bullet, mark)), c.first);
    EXPECT_DOUBLE_EQ(Var(turret, VAR_direct), 15) << "turned every step";
    EXPECT_DOUBLE_EQ(Var(turret, VAR_canshoot), 0);
    mark = IdMark();
    // The second ring comes 30 steps after the first. The angle turns 5 degrees in each of them,
    // 150 in all, so 10 becomes 160, and with three bullets the last goes from 250 to 400, which
    // is 40.
    Frames(29);
    EXPECT_TRUE(MadeSince(o_heaven_bullet, mark).empty()) << "reloading";
    Frames(1);
    EXPECT_EQ(Directions(MadeSince(o_heaven_bullet, mark)), c.second);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeavenRrrRings,
                         testing::Values(RingCase{1, {10}, {160}, "One"}, RingCase{2, {10, 190}, {160, 340}, "Two"},
                                         RingCase{3, {10, 130, 250}, {160, 280, 40}, "Three"},
                                         // a count of none or less would never end the ring: one bullet
                                         RingCase{0, {10}, {160}, "NoneFiresOne"},
                                         RingCase{-2, {10}, {160}, "LessThanNoneFiresOne"}),
                         [](const testing::TestParamInfo<RingCase>& info) { return info.param.name; });

TEST_F(HeavenRrrHazards, AFarRingTurretFiresNothingButReloadsAndAHomingOneKeepsItsAngle) {
    Stand();
    const game::ViewArea v = View();
    const int32_t mark = IdMark();
    CInstance* ring = Made(o_heaven_shooter, v.x + v.w + 320, v.y + 20);
    game::Set(ring, VAR_homing, 0);
    CInstance* homing = Made(o_heaven_shooter, px_ + 60, py_);
    // Kept for comparison at the end: a ring turret's angle turns every step, a homing one's must
    // not.
    const double direct = Var(homing, VAR_direct);
    EXPECT_DOUBLE_EQ(Var(homing, VAR_rad), 128);
    EXPECT_DOUBLE_EQ(Var(homing, VAR_time), 30);
    Frames(1);
    auto bullets = MadeSince(o_heaven_bullet, mark);
    ASSERT_EQ(bullets.size(), 1u) << "only the homing turret's";
    EXPECT_NEAR(Dir360(bullets[0]->m_direction), 180, 0.01) << "straight at the player";
    EXPECT_FLOAT_EQ(bullets[0]->m_speed, 6);
    EXPECT_DOUBLE_EQ(Var(ring, VAR_canshoot), 0) << "the far turret used up its shot";
    EXPECT_DOUBLE_EQ(Alarm(ring, 0), 30);
    // This makes 29 steps in all, one short of the first moment at which either turret could fire
    // again.
    Frames(28);
    EXPECT_EQ(MadeSince(o_heaven_bullet, mark).size(), 1u) << "nothing more from either";
    EXPECT_DOUBLE_EQ(Var(homing, VAR_canshoot), 0) << "no second shot within 30 steps";
    EXPECT_DOUBLE_EQ(Var(homing, VAR_direct), direct);
}

TEST_F(HeavenRrrHazards, AHeavenBulletBlinksOutAfterNinetyStepsAndStopsAtAnyPlatform) {
    Stand();
    const int32_t mark = IdMark();
    // It is given no speed, so it can meet nothing and only its age can remove it: 80 steps
    // steady, 9 blinking and one more make 90.
    CInstance* still = Made(o_heaven_bullet, px_ + 300, py_ - 200);
    const int id = still->m_id;
    EXPECT_DOUBLE_EQ(still->m_imageBlend, MergeColour(game::c_aqua, game::c_blue, 0.6));
    Frames(80);
    EXPECT_TRUE(still->m_visible);
    EXPECT_EQ(Toggles(still, 9), 9) << "it blinks through its last steps";
    Frames(1);
    EXPECT_FALSE(game::Exists(id));
    // Up through a one-way platform: stopped there.
    game::Make(o_platform_1, px_ + 400, py_ - 100);
    CInstance* rising = Made(o_heaven_bullet, px_ + 400, py_ - 60);
    game::SetDirection(rising, 90);
    game::SetSpeed(rising, 6);
    const int risingId = rising->m_id;
    double lastY = rising->m_y;
    ASSERT_TRUE(FramesUntil(
        [&] {
            CInstance* b = game::Find(risingId);
            // The height is noted while the bullet still exists, since a removed instance cannot
            // be asked where it ended.
            if (b) lastY = b->m_y;
            return b == nullptr;
        },
        30));
    // The platform is at py_ - 100. A bullet that had passed through at 6 pixels a step would have
    // been seen above py_ - 116 before it went.
    EXPECT_GT(lastY, py_ - 116) << "stopped at the platform";
    // The mark is from the start of the test, so this covers both bullets.
    EXPECT_TRUE(MadeSince(o_heaven_bullet, mark).empty());
}

// ---- Heaven bombs ------------------------------------------------------------------------------

TEST_F(HeavenRrrHazards, AHeavenBombBurstsIntoTwelveBulletsHidesAndComesBack) {
    Stand();
    const int32_t mark = IdMark();
    CInstance* bomb = Made(o_heaven_bomb, px_ + 60, py_);
    // The starting direction is read, not assumed; the turn checked after the return is relative
    // to it.
    const double dir = Var(bomb, VAR_dir);
    Frames(1);
    auto bullets = MadeSince(o_heaven_bullet, mark);
    std::multiset<long> star;
    for (long d = 0; d < 360; d += 30) star.insert(d);
    EXPECT_EQ(Directions(bullets), star);
    for (CInstance* b : bullets) EXPECT_FLOAT_EQ(b->m_speed, 6);
    auto voids = MadeSince(o_cross_void, mark);
    ASSERT_EQ(voids.size(), 1u);
    EXPECT_EQ(voids[0]->m_imageBlend, static_cast<uint32_t>(game::c_aqua));
    EXPECT_DOUBLE_EQ(bomb->m_y, -py_) << "hidden above the room";
    EXPECT_DOUBLE_EQ(Var(bomb, VAR_die), 1);
    // The excursion timer is stopped while the bomb is hidden, and only alarm 1, which brings it
    // back, is running.
    EXPECT_DOUBLE_EQ(Alarm(bomb, 0), -1);
    EXPECT_DOUBLE_EQ(Alarm(bomb, 1), 90);
    // The player steps away, out of the star's way, before anything reaches it.
    game::Make(o_platform_1, px_ - 500, kTop);
    // The distance matters for the return as well. The bomb waits while its spot is within 64
    // pixels of the view, and a player within 64 pixels would set it off again as soon as it was
    // back.
    player_->SetPosition(static_cast<float>(px_ - 500), static_cast<float>(py_));
    Frames(89);
    EXPECT_DOUBLE_EQ(bomb->m_y, -py_) << "still gone";
    Frames(1);
    EXPECT_DOUBLE_EQ(bomb->m_x, px_ + 60);
    EXPECT_DOUBLE_EQ(bomb->m_y, py_);
    EXPECT_DOUBLE_EQ(Var(bomb, VAR_die), 0);
    EXPECT_DOUBLE_EQ(Alarm(bomb, 0), 30);
    Frames(30);
    EXPECT_DOUBLE_EQ(Var(bomb, VAR_act), 1);
    EXPECT_DOUBLE_EQ(Var(bomb, VAR_dir), std::fmod(dir + 90, 360)) << "a quarter turn on";
    // Its spot within 64 pixels of the view: the return waits 30 steps more.
    game::Set(bomb, VAR_die, 1);
    const game::ViewArea v = View();
    game::MoveTo(bomb, v.x + 10, v.y + 10);
    // The alarm's event is called directly, with no frame in between, so the bomb is judged
    // against the very view it was just placed in.
    twl_Object_o_heaven_bomb_Alarm_1(bomb, bomb);
    EXPECT_DOUBLE_EQ(Alarm(bomb, 1), 30);
    EXPECT_DOUBLE_EQ(bomb->m_x, v.x + 10);
    EXPECT_DOUBLE_EQ(Var(bomb, VAR_die), 1);
}

TEST_F(HeavenRrrHazards, AHeavenBombsExcursionTurnsPast48AndSnapsHome) {
    Stand();
    CInstance* bomb = Made(o_heaven_bomb, px_ + 400, py_ - 200);
    // A quarter turn is added when the excursion starts, so 270 becomes 360, which is taken as 0.
    game::Set(bomb, VAR_dir, 270);  // the first excursion heads right
    Frames(30);
    ASSERT_DOUBLE_EQ(Var(bomb, VAR_act), 1);
    EXPECT_FLOAT_EQ(bomb->m_imageIndex, 1);
    double far = 0;
    int steps = 0;
    // The state goes from 1, outward, through 2, heading back, to 0 at rest. The limit of 60 steps
    // ends the loop even if the bomb never comes home.
    while (!game::Eq(Var(bomb, VAR_act), 0) && steps < 60) {
        steps += Frames(1);
        far = std::max(far, static_cast<double>(bomb->m_x - bomb->m_xstart));
        if (game::Eq(Var(bomb, VAR_act), 2)) {
            EXPECT_FLOAT_EQ(bomb->m_imageIndex, 3) << "heading back, left";
        }
    }
    // Twelve moves of 4 reach 48, which is not yet past it, so a thirteenth is made before the
    // turn.
    EXPECT_DOUBLE_EQ(far, 52) << "13 moves of 4 before it turns";
    EXPECT_DOUBLE_EQ(bomb->m_x, bomb->m_xstart);
    EXPECT_DOUBLE_EQ(bomb->m_y, bomb->m_ystart);
    EXPECT_FLOAT_EQ(bomb->m_speed, 0);
    EXPECT_FLOAT_EQ(bomb->m_imageIndex, 0);
    EXPECT_DOUBLE_EQ(Alarm(bomb, 0), 30);
    Frames(30);
    // The next excursion is another quarter turn on, from 0 to 90. The frame follows the
    // direction: 1 for right, 2 for up, 3 for left, and 0 at rest.
    EXPECT_DOUBLE_EQ(Var(bomb, VAR_dir), 90);
    EXPECT_FLOAT_EQ(bomb->m_imageIndex, 2);
}

// ---- The digital dimension's bombs, generators and shards -------------------------------------

TEST_F(HeavenRrrHazards, ABombsHopTakes27StepsAndMoves16Pixels) {
    Stand();
    CInstance* bomb = Made(o_RRR_bomb, px_ + 300, py_ - 200);
    EXPECT_DOUBLE_EQ(Var(bomb, VAR_color_lamp), game::c_aqua);
    game::Set(bomb, VAR_act, 1);
    game::Set(bomb, VAR_dir, 0);
    // The hop has three stretches of nine steps: the lamp comes up, the bomb moves, the lamp goes
    // down. In each the work is done by the eighth step and the state changes in the ninth, hence
    // the pairs of 8 and 1.
    Frames(8);
    EXPECT_DOUBLE_EQ(Var(bomb, VAR_dd), 4);
    EXPECT_DOUBLE_EQ(Var(bomb, VAR_act), 1);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(bomb, VAR_act), 2);
    Frames(8);
    EXPECT_DOUBLE_EQ(bomb->m_x, px_ + 316);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(bomb, VAR_act), 3);
    Frames(8);
    EXPECT_DOUBLE_EQ(Var(bomb, VAR_dd), 0);
    EXPECT_DOUBLE_EQ(Var(bomb, VAR_act), 3);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(bomb, VAR_act), 0) << "27 steps from the lamp's start";
    EXPECT_GE(Alarm(bomb, 0), 30);
    EXPECT_LT(Alarm(bomb, 0), 40);
}

TEST_F(HeavenRrrHazards, ABoxedInBombChoosesAgainEveryFiveSteps) {
    Stand();
    const double x = px_ + 300, y = py_ - 200;
    BoxIn(x, y);
    CInstance* bomb = Made(o_RRR_bomb, x, y);
    // Makes the first choice fall in the first frame, which fixes the count below.
    game::SetAlarm(bomb, 0, 1);
    int choices = 0;
    double last = 0;
    for (int k = 0; k < 30; ++k) {
        Frames(1);
        const double alarm = Alarm(bomb, 0);
        // An alarm otherwise only counts down, so a rise means that a choice was made in this
        // step. Choices fall in steps 1, 6, 11, 16, 21 and 26, six within the 30, and a direction
        // of -1 says that no side was free.
        if (alarm > last) {
            ++choices;
            EXPECT_DOUBLE_EQ(alarm, 5);
            EXPECT_DOUBLE_EQ(Var(bomb, VAR_dir), -1);
        }
        last = alarm;
        EXPECT_DOUBLE_EQ(Var(bomb, VAR_act), 0);
    }
    EXPECT_EQ(choices, 6);
    EXPECT_DOUBLE_EQ(bomb->m_x, x);
}

TEST_F(HeavenRrrHazards, AGeneratorBoxedInRemovesItselfAndOneFreeLeftHopsLeft) {
    Stand();
    const double x = px_ + 300, y = py_ - 200;
    BoxIn(x, y);
    CInstance* boxed = Made(o_RRR_bomb_generator, x, y);
    const int boxedId = boxed->m_id;
    EXPECT_DOUBLE_EQ(Var(boxed, VAR_bomb), game::noone);
    Frames(1);
    EXPECT_TRUE(game::Exists(boxedId));
    Frames(1);
    EXPECT_FALSE(game::Exists(boxedId)) << "gone two steps after it was made";

    const double x2 = px_ + 400;
    // Left is the only open side, so the generator's choice is certain and can be checked.
    BoxIn(x2, y, {180});
    CInstance* generator = Made(o_RRR_bomb_generator, x2, y);
    EXPECT_GE(Alarm(generator, 0), 150);
    EXPECT_LT(Alarm(generator, 0), 180);
    // The generator has looked round by its second step, the same one in which the boxed-in one
    // removes itself.
    Frames(2);
    EXPECT_DOUBLE_EQ(Var(generator, VAR_dir), 180);
    // Shortens the wait of 150 to 180 steps, so that the bomb is made in the next frame, after the
    // mark.
    game::SetAlarm(generator, 0, 1);
    const int32_t mark = IdMark();
    Frames(1);
    auto bombs = MadeSince(o_RRR_bomb, mark);
    ASSERT_EQ(bombs.size(), 1u);
    CInstance* bomb = bombs[0];
    EXPECT_DOUBLE_EQ(Var(generator, VAR_bomb), bomb->m_id);
    EXPECT_DOUBLE_EQ(Var(bomb, VAR_parent), generator->m_id);
    EXPECT_DOUBLE_EQ(Var(bomb, VAR_dir), 180);
    // One whole hop. The bomb was given its direction by the generator and starts at once, without
    // a rest of its own.
    Frames(27);
    EXPECT_DOUBLE_EQ(bomb->m_x, x2 - 16) << "its first hop, to the left";
    // The upkeep makes no second bomb while the first lives.
    game::SetAlarm(generator, 0, 1);
    Frames(1);
    EXPECT_EQ(MadeSince(o_RRR_bomb, mark).size(), 1u);
}

TEST_F(HeavenRrrHazards, ABlastNearTheViewThrowsFourShardsThatBurstAtWalls) {
    Stand();
    const game::ViewArea v = View();
    const double x = v.x + v.w / 2 + 60, y = v.y + 30;
    const int32_t mark = IdMark();
    // Destroying the bomb makes the blast and the shards at once. No frame passes before they are
    // checked, so the shards are still at their exact starting offsets.
    game::Destroy(Made(o_RRR_bomb, x, y));
    auto blasts = MadeSince(o_seller_explosion, mark);
    ASSERT_EQ(blasts.size(), 1u);
    EXPECT_DOUBLE_EQ(blasts[0]->m_imageBlend, MergeColour(game::c_aqua, game::c_blue, 0.6));
    auto shards = MadeSince(o_RRR_bomb_claster, mark);
    ASSERT_EQ(shards.size(), 4u);
    // The rows go by frame. With y growing downward the first two start above the middle; the two
    // lower shards start on the side opposite to their heading, as 225 degrees is down and to the
    // left.
    struct Want {
        double dx, dy, direction, frame;
    } want[] = {{4, -4, 45, 0}, {-4, -4, 135, 1}, {4, 4, 225, 2}, {-4, 4, 315, 3}};
    for (const Want& w : want) {
        // Each wanted shard is searched for among all four, so the order in which they are made
        // does not matter.
        bool found = false;
        for (CInstance* s : shards)
            found = found || (s->m_x == x + w.dx && s->m_y == y + w.dy && std::lround(s->m_direction) == w.direction &&
                              s->m_imageIndex == w.frame && s->m_speed == 8);
        EXPECT_TRUE(found) << "a shard at " << w.direction;
    }
    // One meets a wall and bursts there in the dark void; the blasts end with their animations.
    Wall(x + 40, y - 40, 16, 16);
    ASSERT_TRUE(FramesUntil([&] { return MadeSince(o_RRR_bomb_claster, mark).size() < 4; }, 10));
    auto voids = MadeSince(o_seller_explosion, mark);
    // The bomb's own blast is still running beside the shard's. Their order in the list is left
    // open, so either may be the one with the dark sprite.
    ASSERT_EQ(voids.size(), 2u);
    EXPECT_TRUE(voids[0]->m_spriteIndex == spr_dark_void || voids[1]->m_spriteIndex == spr_dark_void);
    EXPECT_TRUE(FramesUntil([&] { return MadeSince(o_seller_explosion, mark).empty(); }, 20));
    // Far outside the view: no shards.
    const int32_t far = IdMark();
    // The blast itself does not depend on the view; only the shards do.
    game::Destroy(Made(o_RRR_bomb, v.x + v.w + 600, y));
    EXPECT_TRUE(MadeSince(o_RRR_bomb_claster, far).empty());
    EXPECT_EQ(MadeSince(o_seller_explosion, far).size(), 1u);
}

// A shard that meets no wall is removed once it has left the room, without a blast.
TEST_F(HeavenRrrHazards, AShardThatLeavesTheRoomIsGoneWithoutABlast) {
    const int32_t mark = IdMark();
    // The room is 9600 wide. At 8 pixels a step on the diagonal the shard gains about 5.7 in x
    // each step, so it is past the edge after two.
    CInstance* shard = Made(o_RRR_bomb_claster, 9590, 20);
    game::SetDirection(shard, 45);
    game::SetSpeed(shard, 8);
    const int id = shard->m_id;
    ASSERT_TRUE(FramesUntil([&] { return !game::Exists(id); }, 10));
    EXPECT_TRUE(MadeSince(o_seller_explosion, mark).empty());
    EXPECT_TRUE(NoError());
}

// ---- Skeleton patrols and electric bullets -----------------------------------------------------

struct PatrolCase {
    // 1 walks right and -1 left. The player is in front when this has the same sign as the
    // distance below.
    double side;
    double ahead;  // the player's x less the patrol's
    bool wallBetween;
    bool shoots;
    const char* name;
};
class HeavenRrrPatrolShots : public HeavenRrrHazards, public testing::WithParamInterface<PatrolCase> {};

TEST_P(HeavenRrrPatrolShots, ShootsOnlyAheadWithNoWallBetween) {
    const PatrolCase c = GetParam();
    Stand();
    // Halfway between the two, 50 pixels from each in the case at 100, and tall enough to cut the
    // straight line between them.
    if (c.wallBetween) Wall(px_ - c.ahead / 2, py_, 16, 32);
    const int32_t mark = IdMark();
    CInstance* patrol = Made(o_RRR_sceleton_h, px_ - c.ahead, py_);
    game::Set(patrol, VAR_side, c.side);
    Frames(1);
    auto bullets = MadeSince(o_elec_bullet, mark);
    ASSERT_EQ(bullets.size(), c.shoots ? 1u : 0u);
    if (!c.shoots) {
        // A patrol that has not shot must still be walking, and there is no bullet to check
        // further.
        EXPECT_DOUBLE_EQ(Var(patrol, VAR_move), 1);
        return;
    }
    EXPECT_FLOAT_EQ(bullets[0]->m_hspeed, c.side * 12);
    EXPECT_DOUBLE_EQ(Var(patrol, VAR_move), 0);
    EXPECT_DOUBLE_EQ(Alarm(patrol, 0), 30);
    // It pauses exactly 30 steps, bobbing.
    const double x = patrol->m_x;
    std::set<double> ys;
    // With the step that fired, these 29 cover the 30 steps of the pause. The positions are
    // collected because the bob must go on while x stands still.
    for (int k = 0; k < 29; ++k) {
        Frames(1);
        ys.insert(patrol->m_y);
        EXPECT_DOUBLE_EQ(patrol->m_x, x);
    }
    EXPECT_GT(ys.size(), 1u) << "the bob runs on";
    // One step for the alarm to run out and one more in which the patrol must have moved.
    Frames(2);
    EXPECT_NE(patrol->m_x, x) << "walking again";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeavenRrrPatrolShots,
    testing::Values(PatrolCase{1, 100, false, true, "AheadRight"}, PatrolCase{-1, -100, false, true, "AheadLeft"},
                    PatrolCase{-1, 100, false, false, "Behind"}, PatrolCase{1, 100, true, false, "WallBetween"},
                    PatrolCase{1, 128, false, true, "AheadAt128"}, PatrolCase{1, 140, false, false, "OutOfRange"}),
    [](const testing::TestParamInfo<PatrolCase>& info) { return info.param.name; });

TEST_F(HeavenRrrHazards, APatrolTurnsWhereItsProbeMeetsAWallOrAMarker) {
    Stand();
    const double wx = px_ + 600, y = py_ - 300;
    Wall(wx, y, 16, 32);  // its left face at wx - 8
    // The wall's face is 10 pixels ahead of this patrol and 11 ahead of the next one. The probe
    // meets the first and misses the second, which walks 2 pixels, has the face 9 ahead and turns
    // in its second step. The rows are 100 pixels apart so that they do not meet each other's
    // walls.
    CInstance* turning = Made(o_RRR_sceleton_h, wx - 18, y);
    CInstance* walking = Made(o_RRR_sceleton_h, wx - 19, y + 100);
    Wall(wx, y + 100, 16, 32);
    CInstance* marked = Made(o_RRR_sceleton_h, wx - 200, y + 200);
    Made(o_marker, wx - 200 + 13, y + 200);  // its box from 9 ahead
    for (CInstance* p : {turning, walking, marked}) game::Set(p, VAR_side, 1);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(turning, VAR_side), -1);
    EXPECT_DOUBLE_EQ(turning->m_x, wx - 18) << "turned without moving";
    EXPECT_DOUBLE_EQ(Var(walking, VAR_side), 1);
    EXPECT_DOUBLE_EQ(walking->m_x, wx - 17);
    EXPECT_DOUBLE_EQ(Var(marked, VAR_side), -1);
    Frames(1);
    EXPECT_DOUBLE_EQ(turning->m_x, wx - 20);
    EXPECT_DOUBLE_EQ(Var(walking, VAR_side), -1);
    // The phase is 20 degrees after two steps: 2 * sin(20) is about 0.68, which rounds to 1 pixel
    // below the start row.
    EXPECT_DOUBLE_EQ(turning->m_y, y + std::round(2 * std::sin(20 * 3.14159265358979 / 180)))
        << "bobbing about its start row";
}

// Near the view a patrol leaves a spark every 3 steps that stays where it is made.
TEST_F(HeavenRrrHazards, APatrolNearTheViewLeavesStillSparks) {
    Stand();
    const int32_t mark = IdMark();
    Made(o_RRR_sceleton_h, px_ + 100, py_ - 100);
    Frames(1);
    auto sparks = MadeSince(o_kill_soul_spark, mark);
    ASSERT_EQ(sparks.size(), 1u);
    EXPECT_FLOAT_EQ(sparks[0]->m_gravity, 0);
    EXPECT_EQ(sparks[0]->m_imageBlend, static_cast<uint32_t>(game::c_aqua));
    const double x = sparks[0]->m_x, y = sparks[0]->m_y;
    // The first spark came in step 1, so the next is due in step 4.
    Frames(3);
    EXPECT_EQ(MadeSince(o_kill_soul_spark, mark).size(), 2u);
    EXPECT_DOUBLE_EQ(sparks[0]->m_x, x);
    EXPECT_DOUBLE_EQ(sparks[0]->m_y, y);
}

// A vertical patrol looks to the side its sway has carried it to: none while the sway is centred.
TEST_F(HeavenRrrHazards, AVerticalPatrolShootsToTheSideItSwaysTo) {
    Stand();
    const int32_t mark = IdMark();
    CInstance* patrol = Made(o_RRR_sceleton_v, px_ - 60, py_);
    game::Set(patrol, VAR_side, 1);
    Frames(2);
    EXPECT_DOUBLE_EQ(patrol->m_x, px_ - 60) << "centred while the phase is under 15 degrees";
    EXPECT_TRUE(MadeSince(o_elec_bullet, mark).empty());
    // The sway gained in this step is first seen by the look of the next one, which is why the
    // shot comes a step later.
    Frames(1);
    EXPECT_DOUBLE_EQ(patrol->m_x, px_ - 59) << "swayed right at the end of the step";
    EXPECT_TRUE(MadeSince(o_elec_bullet, mark).empty()) << "it looked before it swayed";
    Frames(1);
    auto bullets = MadeSince(o_elec_bullet, mark);
    ASSERT_EQ(bullets.size(), 1u);
    EXPECT_FLOAT_EQ(bullets[0]->m_hspeed, 12);
}

TEST_F(HeavenRrrHazards, ElectricBulletsBurstAtWallsAndNoneLastsForEver) {
    Stand();
    const double y = py_ - 300;
    int32_t mark = IdMark();
    Wall(px_ + 400, y, 16, 32);
    CInstance* flying = Made(o_elec_bullet, px_ + 300, y);
    game::SetHspeed(flying, 12);
    const int flyingId = flying->m_id;
    // The wall is some 8 steps away at 12 pixels a step, far short of the 90 steps a bullet lives,
    // so it is the wall that ends it.
    ASSERT_TRUE(FramesUntil([&] { return !game::Exists(flyingId); }, 20));
    auto blasts = MadeSince(o_jelly_explosion, mark);
    ASSERT_EQ(blasts.size(), 1u);
    EXPECT_FLOAT_EQ(blasts[0]->m_imageAlpha, 0.5f);
    EXPECT_TRUE(FramesUntil([&] { return MadeSince(o_jelly_explosion, mark).empty(); }, 20)) << "the blast ends";
    // Shot while its patrol's sway was centred: it stands, and goes after 90 steps without a blast.
    mark = IdMark();
    // No speed is set, which is how a bullet shot from a centred sway would be.
    CInstance* still = Made(o_elec_bullet, px_ + 200, y);
    const int stillId = still->m_id;
    Frames(89);
    EXPECT_TRUE(game::Exists(stillId));
    Frames(1);
    EXPECT_FALSE(game::Exists(stillId));
    // Out of the room: gone there, without a blast.
    CInstance* away = Made(o_elec_bullet, 9590, y - 100);
    game::SetHspeed(away, 12);
    const int awayId = away->m_id;
    ASSERT_TRUE(FramesUntil([&] { return !game::Exists(awayId); }, 5));
    EXPECT_TRUE(MadeSince(o_jelly_explosion, mark).empty());
}

// ---- Spikes and switching barriers -------------------------------------------------------------

TEST_F(HeavenRrrHazards, ABarrierSwitchesEvery60To70StepsOutOfTheRoomAndBack) {
    Stand();
    CInstance* barrier = Made(o_RRR_electro, px_ + 300, py_ - 200);
    const double y0 = barrier->m_y;
    EXPECT_DOUBLE_EQ(Var(barrier, VAR_time), 60);
    EXPECT_DOUBLE_EQ(barrier->m_imageBlend, Rgb(255, 160, 64));
    std::vector<int> phases;
    int length = 0;
    double last = y0;
    // At 70 steps at most, 500 steps hold at least seven full phases. The phase still running at
    // the end is not recorded.
    for (int k = 0; k < 500; ++k) {
        Frames(1);
        ++length;
        EXPECT_TRUE(barrier->m_y == y0 || barrier->m_y == -y0);
        EXPECT_GE(barrier->m_imageAlpha, 0.4f);
        if (barrier->m_y != last) {
            phases.push_back(length);
            length = 0;
            last = barrier->m_y;
        }
    }
    ASSERT_GE(phases.size(), 6u);
    for (int p : phases) {
        EXPECT_GE(p, 60);
        EXPECT_LE(p, 70);
    }
}

// Off, it stands above the room: the player where it stood lives, and dies the step it comes on.
TEST_F(HeavenRrrHazards, AnOffBarrierSparesThePlayerUntilItSwitchesOn) {
    Stand();
    CInstance* barrier = Made(o_RRR_electro, px_, py_);
    // The barrier is moved to its off position before any frame runs, so it never touches the
    // player where it was made.
    game::MoveTo(barrier, px_, -py_);
    // Well under the 60 steps of a phase, so the barrier cannot switch on by itself meanwhile.
    Frames(10);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_die), 0);
    game::SetAlarm(barrier, 0, 1);
    Frames(1);
    EXPECT_DOUBLE_EQ(barrier->m_y, py_);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_die), 1);
}

// ---- Heaven marks and shades -------------------------------------------------------------------

TEST_F(HeavenRrrHazards, AMarkShowsFrameOneWhileNoSoulIsAbroadAndFrameZeroWhileOneIs) {
    Stand();
    CInstance* mark = Made(o_heaven_mark, px_ + 400, py_ - 200);
    for (int k = 0; k < 10; ++k) {
        Frames(1);
        EXPECT_FLOAT_EQ(mark->m_imageIndex, 1);
        // The alpha flickers, so only its range can be checked. The faint range ends where the
        // bright one, 0.3 to 0.5, begins.
        EXPECT_LT(mark->m_imageAlpha, 0.3f);
    }
    CInstance* soul = Made(o_kill, px_ + 600, py_ - 300);
    for (int k = 0; k < 10; ++k) {
        Frames(1);
        EXPECT_FLOAT_EQ(mark->m_imageIndex, 0);
        EXPECT_GE(mark->m_imageAlpha, 0.3f);
        EXPECT_LT(mark->m_imageAlpha, 0.5f);
    }
    game::Destroy(soul);
    Frames(1);
    EXPECT_FLOAT_EQ(mark->m_imageIndex, 1);
}

TEST_F(HeavenRrrHazards, AShadeFadesOutByItself) {
    CInstance* shade = Made(o_shade, 9300, 500);
    game::SetAlpha(shade, 0.5);
    const int id = shade->m_id;
    // 0.5 fades to nothing in 10 steps, which is 0.05 a step. The float sums may leave a tiny
    // remainder, hence the tolerance, and the shade is removed in the step after.
    Frames(10);
    EXPECT_TRUE(game::Exists(id));
    EXPECT_NEAR(shade->m_imageAlpha, 0, 1e-5);
    Frames(1);
    EXPECT_FALSE(game::Exists(id));
    CInstance* faint = Made(o_shade, 9300, 500);
    game::SetAlpha(faint, 0);
    const int faintId = faint->m_id;
    Frames(1);
    EXPECT_FALSE(game::Exists(faintId));
}

// ---- The soul eater ----------------------------------------------------------------------------

// Its state each step from its user event 0 on, with a soul standing 100 pixels right of its post.
TEST_F(HeavenRrrHazards, TheSoulEaterRisesReachesSeizesHoldsAndSinks) {
    Stand();
    const double x0 = px_ + 300, y0 = py_ - 300;
    CInstance* soul = Made(o_kill, x0 + 100, y0);
    CInstance* eater = Made(o_soul_eater, x0, y0);
    EXPECT_DOUBLE_EQ(Var(eater, VAR_kill), game::noone);
    // The event runs between frames, so the first entry recorded below is the eater's first step
    // after it.
    game::Call(eater, eater, FUNC_event_user, {0});
    std::vector<int> states;
    std::vector<double> xs;
    for (int k = 0; k < 40; ++k) {
        Frames(1);
        states.push_back(static_cast<int>(Var(eater, VAR_act)));
        xs.push_back(eater->m_x);
        // Index 16 is the 17th step: after 6 steps rising and 10 reaching, the seizing falls here.
        if (k == 16) {
            EXPECT_DOUBLE_EQ(Var(soul, VAR_action), 0) << "seized: the soul's user event 0 ran";
            EXPECT_DOUBLE_EQ(Alarm(soul, 0), 20);
        }
    }
    // 6 steps rising, the 7th starts the reach; 10 reaching moves, the seize; 15 steps holding
    // (the seizing step counts one); the step that ends it sinks once, 4 more, then back at rest.
    std::vector<int> want;
    want.insert(want.end(), 6, 1);
    want.insert(want.end(), 10, 2);
    want.insert(want.end(), 15, 3);
    want.insert(want.end(), 5, 4);
    want.insert(want.end(), 4, 0);
    EXPECT_EQ(states, want);
    // Index 6 is the first reaching move, and index 15 the tenth and last. The position is a float
    // built up in steps, so it is compared with a tolerance.
    EXPECT_NEAR(xs[6], x0 + 10, 1e-3) << "a tenth of the way";
    EXPECT_NEAR(xs[15], x0 + 100, 1e-3) << "at the soul";
    EXPECT_DOUBLE_EQ(eater->m_x, x0) << "back at its post";
    EXPECT_DOUBLE_EQ(eater->m_y, y0);
    // The target ends as the object's index, not as the one soul's id, and is not set back to
    // noone. The test without a soul therefore needs an eater that has never seized one.
    EXPECT_DOUBLE_EQ(Var(eater, VAR_kill), o_kill);
    EXPECT_TRUE(NoError());
}

// With no soul abroad and none seized before, its target stays noone: it holds empty-handed for 10
// steps where it stands.
TEST_F(HeavenRrrHazards, TheSoulEaterWithNoSoulHoldsEmptyHandedWithoutMoving) {
    Stand();
    // A soul left in the room would be reached for, and the states below would then differ.
    ASSERT_EQ(First(o_kill), nullptr);
    const double x0 = px_ + 300, y0 = py_ - 300;
    CInstance* eater = Made(o_soul_eater, x0, y0);
    game::Call(eater, eater, FUNC_event_user, {0});
    std::vector<int> states;
    for (int k = 0; k < 24; ++k) {
        Frames(1);
        states.push_back(static_cast<int>(Var(eater, VAR_act)));
        EXPECT_DOUBLE_EQ(eater->m_x, x0);
    }
    // The reaching state 2 is absent and the hold is 10 steps where a seized soul makes it 15.
    // Sinking takes the same 5 steps.
    std::vector<int> want;
    want.insert(want.end(), 6, 1);
    want.insert(want.end(), 10, 3);
    want.insert(want.end(), 5, 4);
    want.insert(want.end(), 3, 0);
    EXPECT_EQ(states, want);
    EXPECT_DOUBLE_EQ(Var(eater, VAR_kill), game::noone);
    EXPECT_TRUE(NoError()) << (g_ErrorLast ? g_ErrorLast : "");
}

TEST_F(HeavenRrrHazards, AnIdleSoulEaterShowsFor15To35StepsAndHidesFor60To150) {
    CInstance* eater = Made(o_soul_eater, 9300, 500);
    EXPECT_GE(Alarm(eater, 0), 60);
    EXPECT_LT(Alarm(eater, 0), 150);
    std::vector<int> shown, hidden;
    int length = 0;
    double last = 0;
    // A full round takes at most 35 + 150 steps, so 3000 steps give far more than the five shown
    // spells asked for.
    for (int k = 0; k < 3000; ++k) {
        Frames(1);
        ++length;
        const double show = Var(eater, VAR_show);
        // The spell that has just ended is filed by the old value, not by the one it changed to.
        if (show != last) {
            (last > 0.5 ? shown : hidden).push_back(length);
            length = 0;
            last = show;
        }
    }
    ASSERT_GE(shown.size(), 5u);
    for (int s : shown) EXPECT_TRUE(s >= 15 && s <= 35) << s;
    // The first hidden spell runs from creation and is left out here; the bounds on its alarm are
    // checked at the top.
    for (size_t i = 1; i < hidden.size(); ++i) EXPECT_TRUE(hidden[i] >= 60 && hidden[i] <= 150) << hidden[i];
}

}  // namespace
