// Spiders and their threads in room_game: five steps after it is made a spider finds the walls on
// both sides of its row and stops 8 pixels inside them; the silk spider spins its first thread and
// moves in that same step, and its finished thread spans the gap; a landing breaks a thread 10
// steps later, signalled once, and the spider spins a new one and crosses back; the gas spider's
// trip thread spans exactly the gap, and between stopping points 216 pixels apart its crossing
// lasts 73 steps and leaves 24 clouds; a spider with no wall on a side within the room stays
// unplaced, and the probe that looked for it ends.
#include "GameCode/WalkerFixture.h"

using namespace walkertest;

namespace {

// A gap of 200 pixels between two walls 32 wide on the row y 1000: the faces at x 9032 and 9232,
// so the stopping points are 9024 and 9240, 216 pixels apart.
constexpr double kRow = 1000, kLeftFace = 9032, kRightFace = 9232;
constexpr double kLwx = kLeftFace - 8, kRwx = kRightFace + 8;

class LevelSpiders : public WalkerTest {
protected:
    CInstance* SpiderInTheGap(int object, double side) {
        Wall(kLeftFace - 16, kRow, 32, 32);
        Wall(kRightFace + 16, kRow, 32, 32);
        CInstance* spider = game::Make(object, (kLeftFace + kRightFace) / 2, kRow);
        game::Set(spider, VAR_side, side);
        game::SetXscale(spider, side);
        return spider;
    }
};

TEST_F(LevelSpiders, ASilkSpiderSpinsAsItIsPlacedAndItsThreadSpansTheGap) {
    CInstance* spider = SpiderInTheGap(o_silkspider, 1);
    EXPECT_DOUBLE_EQ(Var(spider, VAR_act), -1);
    EXPECT_DOUBLE_EQ(Var(spider, VAR_hsp), 2);
    EXPECT_DOUBLE_EQ(spider->m_imageBlend, game::c_yellow);
    Frames(4);
    EXPECT_DOUBLE_EQ(Var(spider, VAR_act), -1) << "nothing moves before the alarm";
    EXPECT_DOUBLE_EQ(spider->m_x, (kLeftFace + kRightFace) / 2);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(spider, VAR_lwx), kLwx);
    EXPECT_DOUBLE_EQ(Var(spider, VAR_rwx), kRwx);
    EXPECT_DOUBLE_EQ(Var(spider, VAR_act), 1);
    EXPECT_DOUBLE_EQ(spider->m_x, kLwx + 2) << "placed at the left wall and one step on";
    CInstance* thread = game::Find(Var(spider, VAR_silk));
    ASSERT_NE(thread, nullptr);
    EXPECT_DOUBLE_EQ(thread->m_x, (kLeftFace + kLwx + 2) / 2);
    EXPECT_FLOAT_EQ(thread->m_imageXscale, 6.0f / 16);
    // 216 pixels at 2 a step: the 109th step passes the stopping point and turns there.
    int steps = 1;
    while (Var(spider, VAR_act) == 1 && steps < 200) {
        Frames(1);
        ++steps;
    }
    EXPECT_EQ(steps, 109);
    EXPECT_DOUBLE_EQ(spider->m_x, kRwx);
    EXPECT_DOUBLE_EQ(Var(spider, VAR_side), -1);
    EXPECT_FLOAT_EQ(spider->m_imageXscale, -1);
    EXPECT_DOUBLE_EQ(thread->m_x, (kLeftFace + kRwx) / 2);
    EXPECT_FLOAT_EQ(thread->m_imageXscale, (kRwx - kLeftFace) / 16);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(thread, VAR_width), kRwx - kLeftFace);
    EXPECT_DOUBLE_EQ(Var(thread, VAR_height), 2);
    EXPECT_DOUBLE_EQ(Var(spider, VAR_act), 0) << "it waits while its thread stands";
    EXPECT_GE(thread->m_imageAlpha, 0.3f);
    EXPECT_LT(thread->m_imageAlpha, 0.6f);
}

// The first landing signals and gives the thread 10 steps; a second one changes nothing; then the
// spider spins a new thread and crosses back.
TEST_F(LevelSpiders, ALandingBreaksTheThreadTenStepsLater) {
    CInstance* spider = SpiderInTheGap(o_silkspider, 1);
    ASSERT_TRUE(FramesUntil([&] { return Var(spider, VAR_act) == 0 && spider->m_x == kRwx; }, 200));
    CInstance* thread = game::Find(Var(spider, VAR_silk));
    ASSERT_NE(thread, nullptr);
    const int id = thread->m_id;
    double before = SoundMark();
    game::Call(thread, player_, FUNC_event_user, {0});
    EXPECT_EQ(SoundMark() - before - 1, 1) << "the signal";
    EXPECT_DOUBLE_EQ(Var(thread, VAR_die), 1);
    EXPECT_DOUBLE_EQ(Alarm(thread, 0), 10);
    Frames(3);
    before = SoundMark();
    game::Call(thread, player_, FUNC_event_user, {0});
    EXPECT_EQ(SoundMark() - before - 1, 0) << "no second signal";
    EXPECT_DOUBLE_EQ(Alarm(thread, 0), 7) << "the countdown is not restarted";
    EXPECT_EQ(Toggles(thread, 6), 6) << "a breaking thread blinks";
    ASSERT_TRUE(game::Exists(id));
    Frames(1);
    EXPECT_FALSE(game::Exists(id));
    Frames(1);
    CInstance* next = game::Find(Var(spider, VAR_silk));
    ASSERT_NE(next, nullptr) << "a new thread";
    EXPECT_NE(next->m_id, id);
    EXPECT_DOUBLE_EQ(Var(spider, VAR_act), 1);
    EXPECT_LT(spider->m_x, kRwx);
}

// A thread broken mid-crossing is not followed any more: the spider goes on to the far wall and
// only there spins a new one.
TEST_F(LevelSpiders, ABrokenThreadDoesNotStopACrossing) {
    CInstance* spider = SpiderInTheGap(o_silkspider, -1);
    Frames(30);
    CInstance* thread = game::Find(Var(spider, VAR_silk));
    ASSERT_NE(thread, nullptr);
    game::Destroy(thread);
    const double x = spider->m_x;
    Frames(1);
    EXPECT_DOUBLE_EQ(spider->m_x, x - 2);
    EXPECT_FALSE(game::Exists(Var(spider, VAR_silk)));
    ASSERT_TRUE(FramesUntil([&] { return Var(spider, VAR_act) == 0; }, 200));
    EXPECT_DOUBLE_EQ(spider->m_x, kLwx);
    EXPECT_DOUBLE_EQ(Var(spider, VAR_side), 1);
    Frames(1);
    EXPECT_TRUE(game::Exists(Var(spider, VAR_silk))) << "a new thread at the far wall";
}

TEST_F(LevelSpiders, AGasSpiderCrossesInSeventyThreeStepsLeavingTwentyFourClouds) {
    CInstance* spider = SpiderInTheGap(o_gasspider, 1);
    EXPECT_DOUBLE_EQ(Var(spider, VAR_hsp), 3);
    EXPECT_DOUBLE_EQ(spider->m_imageBlend, Rgb(150, 40, 255));
    Frames(5);
    ASSERT_DOUBLE_EQ(Var(spider, VAR_act), 0);
    EXPECT_DOUBLE_EQ(spider->m_x, kLwx);
    CInstance* trap = game::Find(Var(spider, VAR_silk));
    ASSERT_NE(trap, nullptr);
    EXPECT_EQ(trap->m_objectIndex, o_silk_trap);
    EXPECT_DOUBLE_EQ(trap->m_x, (kLwx + kRwx) / 2);
    EXPECT_FLOAT_EQ(trap->m_imageXscale, 216.0f / 16 - 1) << "it spans the gap between the faces";
    EXPECT_DOUBLE_EQ(trap->m_imageBlend, Rgb(150, 40, 255));
    Frames(10);
    EXPECT_DOUBLE_EQ(spider->m_x, kLwx) << "it waits while its trap is untouched";
    // Touched, as the player's touch sets it.
    game::Set(trap, VAR_die, 1);
    const int32_t mark = IdMark();
    Frames(2);
    EXPECT_TRUE(MadeSince(o_gas, mark).empty());
    Frames(1);
    EXPECT_EQ(MadeSince(o_gas, mark).size(), 1u) << "the first cloud on the third step";
    int steps = 3;
    while (Var(spider, VAR_act) == 1 && steps < 200) {
        Frames(1);
        ++steps;
    }
    EXPECT_EQ(steps, 73);
    EXPECT_DOUBLE_EQ(spider->m_x, kRwx);
    EXPECT_DOUBLE_EQ(Var(spider, VAR_side), -1);
    EXPECT_EQ(MadeSince(o_gas, mark).size(), 24u);
    EXPECT_DOUBLE_EQ(Var(trap, VAR_die), 0) << "re-armed at the far wall";
    EXPECT_DOUBLE_EQ(trap->m_x, (kLwx + kRwx) / 2) << "the trap stays where it was strung";
    for (CInstance* cloud : MadeSince(o_gas, mark)) {
        EXPECT_FLOAT_EQ(cloud->m_friction, 0.2f);
        EXPECT_LE(Alarm(cloud, 0), 90);
    }
}

// The player's touch sets the trap and signals once; the trap blinks while it is set.
TEST_F(LevelSpiders, ThePlayersTouchSetsTheTrapOnce) {
    StandInTheCorner(player_, 1000);
    CInstance* trap = game::Make(o_silk_trap, kCornerX, 995);
    game::SetXscale(trap, 4);
    const double before = SoundMark();
    Frames(3);
    EXPECT_DOUBLE_EQ(Var(trap, VAR_die), 1);
    EXPECT_EQ(SoundMark() - before - 1, 1);
    const bool was = trap->m_visible;
    Frames(1);
    EXPECT_NE(trap->m_visible, was);
    player_->SetPosition(static_cast<float>(kCornerX + 200), player_->m_y);
    game::Set(trap, VAR_die, 0);
    Frames(1);
    EXPECT_TRUE(trap->m_visible);
    EXPECT_DOUBLE_EQ(Var(trap, VAR_die), 0);
}

// No wall on either side of its row, or none on its right: the probe ends at the room's edge and
// the spider stays where it was made, not placed, without a thread.
TEST_F(LevelSpiders, ASpiderWithNoWallStaysUnplaced) {
    struct Case {
        int object;
        double y;
    };
    std::vector<CInstance*> spiders;
    const int32_t mark = IdMark();
    for (const Case& c :
         {Case{o_silkspider, 20}, Case{o_gasspider, 20}, Case{o_silkspider, 1000}, Case{o_gasspider, 1000}})
        spiders.push_back(game::Make(c.object, kCornerX, c.y));
    Frames(100);
    for (CInstance* s : spiders) {
        EXPECT_DOUBLE_EQ(Var(s, VAR_act), -1) << s->m_y;
        EXPECT_DOUBLE_EQ(s->m_x, kCornerX);
        EXPECT_DOUBLE_EQ(Var(s, VAR_lwx), kCornerX);
        EXPECT_DOUBLE_EQ(Var(s, VAR_rwx), kCornerX);
        EXPECT_DOUBLE_EQ(Var(s, VAR_silk), game::noone);
    }
    EXPECT_TRUE(MadeSince(o_silk, mark).empty());
    EXPECT_TRUE(MadeSince(o_silk_trap, mark).empty());
    EXPECT_TRUE(NoError());
}

}  // namespace
