// The elevator fight's shots and effects made alone, in the quiet corner of room_game: an unarmed
// bullet stays where it was made whatever speed it was given, an armed one homes and leaves
// afterimages that never move, a bullet that meets a wall dissolves in six steps; bombs raise
// their pillars on the platform's top, and two pillars in one step sound once; the flash, the
// bursts and the sparks end by themselves.
#include <cmath>

#include "GameCode/WalkerFixture.h"

using namespace walkertest;

namespace {

class ElevatorShots : public WalkerTest {
protected:
    void SetUp() override {
        WalkerTest::SetUp();
        Builtin("random_set_seed", {114});
    }
};

TEST_F(ElevatorShots, AnUnarmedBulletStaysPutAndAnArmedOneHomes) {
    const double x = kCornerX, y = 400;
    CInstance* bullet = game::Make(o_hellevator_bullet, x, y);
    ASSERT_NE(bullet, nullptr);
    const int32_t mark = IdMark();
    game::SetSpeed(bullet, 6);
    game::SetDirection(bullet, 0);
    game::SetAlarm(bullet, 2, 20);
    Frames(15);
    EXPECT_EQ(bullet->m_x, x);
    EXPECT_EQ(bullet->m_y, y);
    EXPECT_TRUE(MadeSince(o_hellevator_bullet, mark).empty()) << "no trail before it is armed";
    Frames(20);
    const double before = std::hypot(player_->m_x - x, player_->m_y - y);
    EXPECT_LT(std::hypot(player_->m_x - bullet->m_x, player_->m_y - bullet->m_y), before) << "it homes";
    EXPECT_LE(bullet->m_speed, 8.5f);
    const auto trail = MadeSince(o_hellevator_bullet, mark);
    ASSERT_FALSE(trail.empty());
    for (CInstance* image : trail) {
        EXPECT_EQ(Var(image, VAR_mode), 1);
        EXPECT_FLOAT_EQ(image->m_imageAlpha, 0.3f);
        EXPECT_EQ(image->m_speed, 0);
        EXPECT_LT(Alarm(image, 2), 0) << "an afterimage never arms";
    }
}

TEST_F(ElevatorShots, ABulletThatMeetsAWallDissolvesInSixSteps) {
    Wall(kCornerX, 600, 64, 16);
    CInstance* bullet = game::Make(o_hellevator_bullet, kCornerX, 590);
    Frames(1);
    EXPECT_EQ(Var(bullet, VAR_dead), 1);
    EXPECT_EQ(bullet->m_speed, 0);
    const int32_t id = bullet->m_id;
    Frames(5);
    EXPECT_NE(First(o_hellevator_bullet), nullptr);
    Frames(1);
    for (CInstance* b : InstancesOf(o_hellevator_bullet)) EXPECT_NE(b->m_id, id) << "gone in the sixth step";
}

// Two bombs over one platform in one step: two pillars on its top and one explosion sound.
TEST_F(ElevatorShots, TwoPillarsInOneStepSoundOnce) {
    CInstance* wall = Wall(kCornerX, 1000, 64, 16);
    ASSERT_NE(wall, nullptr);
    const int32_t mark = IdMark();
    CInstance* a = game::Make(o_hellevator_bomb, kCornerX - 10, 988);
    CInstance* b = game::Make(o_hellevator_bomb, kCornerX + 10, 988);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->m_gravity, 0.5f);
    const double before = SoundMark();
    Frames(1);
    const double after = SoundMark();
    const auto pillars = MadeSince(o_hellevator_explosion, mark);
    ASSERT_EQ(pillars.size(), 2u);
    for (CInstance* p : pillars) EXPECT_EQ(p->m_y, 992) << "on the platform's top";
    EXPECT_EQ(after - before - 1, 1) << "one explosion sound";
    EXPECT_TRUE(MadeSince(o_hellevator_bomb, mark).empty());
}

// A falling bomb's probe reaches as far as it falls: a fast one goes off above the platform.
TEST_F(ElevatorShots, AFastBombGoesOffEarlierButItsPillarStandsOnTheTop) {
    Wall(kCornerX, 1000, 64, 16);
    const int32_t mark = IdMark();
    CInstance* bomb = game::Make(o_hellevator_bomb, kCornerX, 975);  // 17 above the top: only a fast one reaches it
    game::SetVspeed(bomb, 12);
    Frames(1);
    const auto pillars = MadeSince(o_hellevator_explosion, mark);
    ASSERT_EQ(pillars.size(), 1u);
    EXPECT_EQ(pillars[0]->m_y, 992);
}

// The effects end by themselves: the flash and the pillar at their animation's end, a spark on
// its alarm, 5 to 15 steps after it was made, flickering meanwhile.
TEST_F(ElevatorShots, TheEffectsEndByThemselves) {
    const struct {
        int32_t object;
        int steps;
    } rows[] = {{o_helelvator_shoot_effect, 14}, {o_hellevator_quake_effect, 12}, {o_hellevator_explosion, 18}};
    for (const auto& r : rows) {
        CInstance* e = game::Make(r.object, kCornerX, 200);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->m_imageBlend, static_cast<uint32_t>(game::c_lime));
        const int32_t id = e->m_id;
        auto alive = [id, object = r.object] {
            for (CInstance* i : InstancesOf(object))
                if (i->m_id == id) return true;
            return false;
        };
        Frames(r.steps - 2);
        EXPECT_TRUE(alive()) << r.object;
        Frames(3);
        EXPECT_FALSE(alive()) << r.object;
    }
    CInstance* spark = game::Make(o_spark, kCornerX, 200);
    ASSERT_NE(spark, nullptr);
    const int32_t sparkId = spark->m_id;  // the spark itself may be gone (freed) by the end
    EXPECT_GE(Alarm(spark, 0), 5);
    EXPECT_LT(Alarm(spark, 0), 15);
    EXPECT_EQ(spark->m_gravity, 0.5f);
    EXPECT_EQ(Toggles(spark, 4), 4);
    Frames(12);
    EXPECT_TRUE(InstancesOf(o_spark).empty() || InstancesOf(o_spark).front()->m_id != sparkId);
}

}  // namespace
