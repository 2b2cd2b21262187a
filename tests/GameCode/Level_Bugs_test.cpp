// Ground bugs and their spit in room_game: a spit leaves seven drops at counts 18 to 0, three
// steps apart, and the bug walks again in the step after; a bug out of view retries every 60
// steps; a marker or a wall ahead turns it in place; a drop landing on a platform bounces up at
// half its speed 3 pixels above the top and fades out in 15 steps, a fade that nothing restarts
// or shortens; a drop that touches nothing is gone 105 steps after it was spat.
#include "GameCode/WalkerFixture.h"

using namespace walkertest;

namespace {

class LevelBugs : public WalkerTest {
protected:
    // A bug in the corner, walking right or spitting as its alarm starts it.
    CInstance* Bug(double x, double y, double side) {
        CInstance* bug = game::Make(o_bug, x, y);
        game::Set(bug, VAR_side, side);
        game::SetAlarm(bug, 0, -1);
        return bug;
    }
};

TEST_F(LevelBugs, ASpitIsSevenDropsThreeStepsApart) {
    CInstance* bug = Bug(kCornerX, 1000, 1);
    EXPECT_DOUBLE_EQ(bug->m_imageBlend, game::c_orange);
    EXPECT_FLOAT_EQ(bug->m_imageSpeed, 0.5f);
    EXPECT_DOUBLE_EQ(Var(bug, VAR_hsp), 2);
    // As its alarm starts a spit when the bug is in view.
    game::Set(bug, VAR_act, 1);
    game::Set(bug, VAR_count, 20);
    const int32_t mark = IdMark();
    std::vector<double> countsAtDrops;
    size_t drops = 0;
    for (int step = 1; step <= 21; ++step) {
        Frames(1);
        const auto made = MadeSince(o_bug_bullet, mark);
        if (made.size() > drops) countsAtDrops.push_back(Var(bug, VAR_count));
        drops = made.size();
        EXPECT_DOUBLE_EQ(bug->m_x, kCornerX) << "still while spitting, step " << step;
    }
    EXPECT_EQ(countsAtDrops, (std::vector<double>{18, 15, 12, 9, 6, 3, 0}));
    for (CInstance* d : MadeSince(o_bug_bullet, mark)) {
        EXPECT_DOUBLE_EQ(d->m_gravity, 0.5);
        EXPECT_DOUBLE_EQ(d->m_imageBlend, MergeColour(game::c_orange, game::c_black, 0.1));
    }
    EXPECT_DOUBLE_EQ(Var(bug, VAR_act), 0) << "walking again in the step after the last drop";
    EXPECT_GE(Alarm(bug, 0), 90);
    EXPECT_LE(Alarm(bug, 0), 120);
    Frames(1);
    EXPECT_DOUBLE_EQ(bug->m_x, kCornerX + 2);
}

TEST_F(LevelBugs, ABugOutOfViewRetriesEverySixtySteps) {
    CInstance* bug = Bug(kCornerX, 1000, 1);
    game::SetAlarm(bug, 0, 1);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(bug, VAR_act), 0);
    EXPECT_DOUBLE_EQ(Alarm(bug, 0), 60);
    // In view (within 64 pixels of it) it spits.
    const game::ViewArea view = game::View0(player_);
    bug->SetPosition(static_cast<float>(view.x + view.w + 60), static_cast<float>(view.y + 10));
    game::SetAlarm(bug, 0, 1);
    game::Set(bug, VAR_side, 1);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(bug, VAR_act), 1);
}

// Turned in place by a marker or a wall that its front edge would reach this step.
TEST_F(LevelBugs, AMarkerOrAWallAheadTurnsItInPlace) {
    CInstance* marked = Bug(kCornerX, 1000, 1);
    game::Make(o_marker, kCornerX + 13, 1000);  // its box begins 1 pixel past the bug's front edge
    CInstance* walled = Bug(kCornerX, 1200, -1);
    Wall(kCornerX - 17, 1200, 16, 16);  // its face 2 pixels before the bug's front edge
    CInstance* free = Bug(kCornerX, 1400, 1);
    Frames(1);
    EXPECT_DOUBLE_EQ(marked->m_x, kCornerX);
    EXPECT_DOUBLE_EQ(Var(marked, VAR_side), -1);
    EXPECT_DOUBLE_EQ(walled->m_x, kCornerX);
    EXPECT_DOUBLE_EQ(Var(walled, VAR_side), 1);
    EXPECT_DOUBLE_EQ(free->m_x, kCornerX + 2);
    Frames(1);
    EXPECT_DOUBLE_EQ(marked->m_x, kCornerX - 2);
    EXPECT_DOUBLE_EQ(walled->m_x, kCornerX + 2);
}

TEST_F(LevelBugs, ADropBouncesOffAPlatformAndFadesInFifteenSteps) {
    CInstance* floor = Wall(kCornerX, 1000, 64, 16);  // its top at 992
    CInstance* drop = game::Make(o_bug_bullet, kCornerX, 970);
    ASSERT_NE(drop, nullptr);
    const int id = drop->m_id;
    game::SetVspeed(drop, 4);
    double falling = 0;
    int step = 0;
    for (; step < 20 && drop->m_vspeed >= 0; ++step) {
        falling = drop->m_vspeed;
        Frames(1);
    }
    ASSERT_LT(drop->m_vspeed, 0) << "it never bounced";
    EXPECT_NEAR(drop->m_vspeed, -0.5 * (falling + 0.5), 1e-6) << "half its falling speed, upwards";
    EXPECT_DOUBLE_EQ(drop->m_y, floor->m_y - 8 - 3) << "3 pixels above the top";
    EXPECT_DOUBLE_EQ(Alarm(drop, 0), 15);
    // Touching the platform and an acid explosion again changes nothing of the fade.
    Frames(2);
    game::Make(o_acid_explosion, drop->m_x, drop->m_y);
    drop->SetPosition(drop->m_x, static_cast<float>(floor->m_y - 8));
    Frames(1);
    EXPECT_DOUBLE_EQ(Alarm(drop, 0), 12);
    EXPECT_EQ(Toggles(drop, 11), 11) << "it blinks while it fades";
    ASSERT_TRUE(game::Exists(id));
    Frames(1);
    EXPECT_FALSE(game::Exists(id));
}

// Rising into the underside of a wall block it stops under it; through a thin platform it goes on.
TEST_F(LevelBugs, ADropRisingStopsUnderAWallAndPassesAThinPlatform) {
    CInstance* block = Wall(kCornerX, 1000, 64, 16);  // bottom at 1008
    CInstance* under = game::Make(o_bug_bullet, kCornerX, 1020);
    game::SetGravity(under, 0);
    game::SetVspeed(under, -6);
    CInstance* thin = game::Make(o_platform_1, kCornerX + 200, 1000);
    CInstance* through = game::Make(o_bug_bullet, kCornerX + 200, 1012);
    game::SetGravity(through, 0);
    game::SetVspeed(through, -6);
    Frames(3);
    EXPECT_DOUBLE_EQ(under->m_vspeed, 0);
    EXPECT_DOUBLE_EQ(under->m_y, block->m_y + 8 + 3);
    EXPECT_DOUBLE_EQ(through->m_vspeed, -6);
    EXPECT_LT(through->m_y, thin->m_y);
    EXPECT_GT(Alarm(through, 0), 0) << "the touch started its fade";
}

// A drop an acid explosion reaches first fades in 5 steps.
TEST_F(LevelBugs, AnAcidExplosionFadesADropInFiveSteps) {
    CInstance* drop = game::Make(o_bug_bullet, kCornerX, 1000);
    game::SetGravity(drop, 0);
    const int id = drop->m_id;
    game::Make(o_acid_explosion, kCornerX, 1000);
    Frames(1);
    EXPECT_DOUBLE_EQ(Alarm(drop, 0), 5);
    Frames(4);
    EXPECT_TRUE(game::Exists(id));
    Frames(1);
    EXPECT_FALSE(game::Exists(id));
}

// Spat into the open, touching nothing, a drop is gone 90 + 15 steps later.
TEST_F(LevelBugs, ADropThatTouchesNothingIsGoneAfterOneHundredAndFiveSteps) {
    CInstance* drop = game::Make(o_bug_bullet, kCornerX, 20);
    game::SetGravity(drop, 0);
    game::SetVspeed(drop, -1);  // up and out of the room
    const int id = drop->m_id;
    Frames(90);
    EXPECT_DOUBLE_EQ(Alarm(drop, 0), 15);
    Frames(14);
    EXPECT_TRUE(game::Exists(id));
    Frames(1);
    EXPECT_FALSE(game::Exists(id));
}

}  // namespace
