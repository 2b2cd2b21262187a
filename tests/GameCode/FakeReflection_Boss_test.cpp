// The fake reflection and its controller in room_game's arena: the start puts the player on the
// line and makes one boss (a second start makes no second one), the introduction's timings with
// and without the banner, the mirror copy, the lunge after 60 still steps and its bottom apple, the
// top apple of a landing, the hiding and the ring of strike apples at a death, the switch to the
// glutton stage when no link is left, the ally called once (a death before the glutton is out
// leaves the call to the next death), and the defeat.
#include <cmath>

#include "GameCode/FakeReflectionFixture.h"

using namespace refaketest;

namespace {

using FakeReflectionBoss = FakeReflectionTest;

TEST_F(FakeReflectionBoss, TheStartPutsThePlayerOnTheLineAndASecondMakesNoSecondBoss) {
    StartFight();
    EXPECT_FLOAT_EQ(player_->m_x, kTvX);
    EXPECT_FLOAT_EQ(player_->m_y, kLine - 32);
    EXPECT_EQ(Var(player_, VAR_control), 1);
    ASSERT_EQ(InstancesOf(o_refake).size(), 1u);
    EXPECT_EQ(Var(Boss(), VAR_mirror_y), kLine);
    EXPECT_EQ(Var(Boss(), VAR_hp), 4);
    EXPECT_EQ(InstancesOf(o_refake_screen).size(), 1u);
    EXPECT_EQ(InstancesOf(o_portal_flash).size(), 1u);
    EXPECT_EQ(GlobalReal(GLOBAL_MUSIC), -1);
    EXPECT_EQ(Var(First(o_viewer), VAR_obj), Controller()->m_id);
    EXPECT_EQ(InstancesOf(o_location_text).size(), 0u);
    ASSERT_TRUE(FramesUntil([&] { return player_->m_y == kStandY; }, 30)) << "no floor on the line";

    // A second start with the player elsewhere: it is put back on the line of the fight that is
    // on, and no second boss or overlay is made.
    player_->SetPosition(680, 3087);
    StartFight();
    EXPECT_FLOAT_EQ(player_->m_x, kTvX);
    EXPECT_FLOAT_EQ(player_->m_y, kLine - 32);
    EXPECT_EQ(InstancesOf(o_refake).size(), 1u);
    EXPECT_EQ(InstancesOf(o_refake_screen).size(), 1u);
    Frames(1);
    EXPECT_EQ(Var(First(o_viewer), VAR_obj), Controller()->m_id) << "the controller holds the camera";
    EXPECT_FALSE(g_ErrorOccurred);
}

// The first fight of a game shows the banner: the boss shows 180 steps after the introduction
// (30 after creation) and the first mouth comes 480 after it; a later fight 1 and 300. A mouth
// opens on the nearest set every 300 steps, and not while the boss hides.
TEST_F(FakeReflectionBoss, TheIntroductionsTimingsWithAndWithoutTheBanner) {
    struct Case {
        const char* name;
        int appear, mouth;
    } cases[] = {{"with the banner", 30 + 180, 30 + 480}, {"without it", 30 + 1, 30 + 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (CInstance* b : InstancesOf(o_refake)) game::Destroy(b);
        Frames(1);
        StartFight();
        game::Set(player_, VAR_die, 1);
        CInstance* boss = Boss();
        ASSERT_NE(boss, nullptr);
        EXPECT_FALSE(boss->m_visible);
        EXPECT_EQ(Stage(boss), -1);
        Frames(1);
        EXPECT_EQ(Stage(boss), -2) << "the first step finds no soul";
        EXPECT_EQ(Frames(c.appear - 2), c.appear - 2);
        EXPECT_NE(Stage(boss), 0);
        Frames(1);
        EXPECT_EQ(Stage(boss), 0);
        EXPECT_TRUE(boss->m_visible);
        EXPECT_EQ(GlobalReal(GLOBAL_MUSIC), mfx_battle);
        // The first mouth: its alarm runs on from the introduction.
        EXPECT_EQ(Alarm(boss, 0), c.mouth - c.appear);
        // The mouth on the nearest set, and again 300 steps later; none while the boss hides.
        twl_Object_o_refake_Alarm_0(boss, boss);
        ASSERT_EQ(InstancesOf(o_refake_mouth).size(), 1u);
        EXPECT_FLOAT_EQ(First(o_refake_mouth)->m_x, kTvX);
        EXPECT_FLOAT_EQ(First(o_refake_mouth)->m_y, kTvY);
        EXPECT_EQ(Alarm(boss, 0), 300);
        game::Set(boss, VAR_stage, -1);
        twl_Object_o_refake_Alarm_0(boss, boss);
        EXPECT_EQ(InstancesOf(o_refake_mouth).size(), 1u);
        EXPECT_EQ(Alarm(boss, 0), 300);
        for (CInstance* m : InstancesOf(o_refake_mouth)) game::Destroy(m);
    }
}

// The boss copies the player's pose upside down, mirrored in the line, flickering.
TEST_F(FakeReflectionBoss, MirrorsThePlayerBelowTheLine) {
    StartFightUnharmed();
    UntilMirroring(400);
    CInstance* boss = Boss();
    ASSERT_EQ(Stage(boss), 0);
    player_->SetPosition(300, kStandY);
    Frames(1);
    EXPECT_FLOAT_EQ(boss->m_x, 300);
    EXPECT_FLOAT_EQ(boss->m_y, 2 * kLine - kStandY);
    EXPECT_EQ(boss->m_imageYscale, -1);
    EXPECT_EQ(boss->m_imageXscale, player_->m_imageXscale);
    EXPECT_EQ(boss->m_spriteIndex, player_->m_spriteIndex);
    EXPECT_LT(boss->m_imageAlpha, 0.75);
}

// 60 steps without a change of x start the lunge (drawn 80 pixels nearer the line from its
// first step), and 30 steps later the bottom apple falls from it onto the line; moving during
// the lunge does not cancel it. A landing during the lunge throws nothing but is recorded.
TEST_F(FakeReflectionBoss, StandingStillBringsTheLungeAndItsBottomApple) {
    StartFightUnharmed();
    UntilMirroring(400);
    CInstance* boss = Boss();
    player_->SetPosition(kTvX + 4, kStandY);  // a move: the count starts again
    Frames(1);
    EXPECT_EQ(Var(boss, VAR_track_time), 0);
    EXPECT_EQ(Frames(59), 59);
    EXPECT_EQ(Stage(boss), 0);
    EXPECT_EQ(Var(boss, VAR_track_time), 59);
    Frames(1);
    EXPECT_EQ(Stage(boss), 1) << "the 60th still step";
    EXPECT_FLOAT_EQ(boss->m_y, 2 * kLine - 80 - kStandY);
    // Moving and jumping during the lunge.
    KeyDown('Z');
    for (int k = 0; k < 28; ++k) {
        if (k == 3) KeyUp('Z');
        player_->SetPosition(player_->m_x + 1, player_->m_y);
        Frames(1);
        if (Var(player_, VAR_air) == 0 && k > 3) break;
    }
    KeyUp('Z');
    EXPECT_EQ(InstancesOf(o_refake_apple_top).size(), 0u) << "no top apple from a landing in the lunge";
    EXPECT_EQ(Var(boss, VAR_jumps), Var(player_, VAR_air));
    ASSERT_TRUE(FramesUntil([] { return !InstancesOf(o_refake_apple_bottom).empty(); }, 30));
    CInstance* apple = First(o_refake_apple_bottom);
    EXPECT_EQ(Var(apple, VAR_limit_y), kLine);
    EXPECT_EQ(Stage(boss), 0);
    // It bursts 8 pixels above the line.
    ASSERT_TRUE(FramesUntil([] { return !InstancesOf(o_apple_explosion).empty(); }, 30));
    EXPECT_FLOAT_EQ(First(o_apple_explosion)->m_y, kLine - 8);
}

// A landing in the mirror stage throws a top apple whose burst height is 80 above the line.
TEST_F(FakeReflectionBoss, ALandingThrowsATopApple) {
    StartFightUnharmed();
    UntilMirroring(400);
    ASSERT_TRUE(FramesUntil([&] { return Var(player_, VAR_control) == 1; }, 200)) << "the banner hands control back";
    CInstance* boss = Boss();
    KeyDown('Z');
    Frames(3);
    KeyUp('Z');
    ASSERT_TRUE(FramesUntil([&] { return Var(player_, VAR_air) > 0; }, 5));
    EXPECT_EQ(InstancesOf(o_refake_apple_top).size(), 0u);
    ASSERT_TRUE(FramesUntil([&] { return Var(player_, VAR_air) == 0; }, 60));
    ASSERT_EQ(InstancesOf(o_refake_apple_top).size(), 1u);
    CInstance* apple = First(o_refake_apple_top);
    EXPECT_EQ(Var(apple, VAR_limit_y), kLine - 80);
    EXPECT_FLOAT_EQ(apple->m_x, boss->m_x);
    EXPECT_EQ(Var(boss, VAR_jumps), 0);
}

// A death in the mirror stages hides the boss and bursts eight strike apples 45 degrees apart
// out of the set; 30 steps after the soul is gone it is back.
TEST_F(FakeReflectionBoss, ADeathHidesTheBossAndBurstsStrikeApples) {
    StartFightUnharmed();
    UntilMirroring(400);
    CInstance* boss = Boss();
    CInstance* soul = game::Make(o_kill, 9200, 100);
    ASSERT_NE(soul, nullptr);
    Frames(1);
    EXPECT_EQ(Stage(boss), -1);
    EXPECT_FALSE(boss->m_visible);
    const auto apples = InstancesOf(o_refake_apple_strike);
    ASSERT_EQ(apples.size(), 8u);
    const double r = apples[0]->m_direction;
    for (size_t k = 0; k < apples.size(); ++k) {
        EXPECT_NEAR(std::fmod(apples[k]->m_direction - r + 720, 360), 45.0 * k, 1e-3);
        EXPECT_FLOAT_EQ(apples[k]->m_speed, 6);
    }
    EXPECT_GE(r, 0);
    EXPECT_LT(r, 30);
    for (CInstance* s : InstancesOf(o_kill)) game::Destroy(s);
    Frames(1);
    EXPECT_EQ(Stage(boss), -2);
    Frames(29);
    EXPECT_EQ(Stage(boss), -2);
    Frames(1);
    EXPECT_EQ(Stage(boss), 0);
}

// No link left: the boss hides for good, the sets count down, and the first death in that stage
// calls the ally once, 30 steps later; a second death calls no second ally.
TEST_F(FakeReflectionBoss, NoLinkLeftHandsTheFightToTheGlutton) {
    StartFightUnharmed();
    UntilMirroring(400);
    CInstance* boss = Boss();
    game::Make(o_refake_mouth, kTvX, kTvY);
    BreakAllLinks();
    Frames(1);
    EXPECT_EQ(Stage(boss), 10);
    EXPECT_FALSE(boss->m_visible);
    EXPECT_FLOAT_EQ(boss->m_y, kLine + 32);
    EXPECT_EQ(InstancesOf(o_refake_mouth).size(), 0u);
    EXPECT_EQ(GlobalReal(GLOBAL_MUSIC), -1);
    EXPECT_EQ(Alarm(Tv(), 0), 90);
    for (int n = 0; n < 4; ++n) EXPECT_LT(Alarm(boss, n), 0) << "alarm " << n;
    // A death in the set's countdown: the ally's alarm finds no glutton to come to, and the call
    // waits for a death with the glutton out (else nothing could ever hurt it).
    game::Make(o_kill, 9200, 100);
    Frames(1);
    EXPECT_EQ(Stage(boss), 11);
    EXPECT_EQ(Alarm(boss, 2), 30);
    for (CInstance* k : InstancesOf(o_kill)) game::Destroy(k);
    Frames(30);
    EXPECT_EQ(InstancesOf(o_vix_refake).size(), 0u) << "no glutton for her to come to";
    EXPECT_EQ(Stage(boss), 10) << "the call waits";
    Frames(5);
    EXPECT_EQ(Stage(boss), 10) << "no death, no call";
    CInstance* glutton = game::Make(o_refake_gluttony, kTvX, kTvY);
    ASSERT_NE(glutton, nullptr);
    game::Make(o_kill, 9200, 100);
    Frames(1);
    EXPECT_EQ(Stage(boss), 11);
    EXPECT_EQ(Alarm(boss, 2), 30);
    for (CInstance* k : InstancesOf(o_kill)) game::Destroy(k);
    Frames(30);
    ASSERT_EQ(InstancesOf(o_vix_refake).size(), 1u) << "she comes to the glutton";
    EXPECT_NEAR(First(o_vix_refake)->m_x, glutton->m_x, 6) << "made at its x, one walking step since";
    game::Make(o_kill, 9200, 100);
    Frames(2);
    EXPECT_LE(Alarm(boss, 2), 0) << "a second death calls no second ally";
    EXPECT_EQ(Stage(boss), 11) << "stage 11 is final";
    EXPECT_FALSE(g_ErrorOccurred);
}

// The links broken while the player is dead: the switch waits for the boss's return.
TEST_F(FakeReflectionBoss, LinksBrokenWhileThePlayerIsDeadWaitForTheReturn) {
    StartFightUnharmed();
    UntilMirroring(400);
    CInstance* boss = Boss();
    game::Make(o_kill, 9200, 100);
    Frames(1);
    BreakAllLinks();
    Frames(5);
    EXPECT_EQ(Stage(boss), -1);
    for (CInstance* s : InstancesOf(o_kill)) game::Destroy(s);
    Frames(1);
    EXPECT_EQ(Stage(boss), -2);
    ASSERT_TRUE(FramesUntil([&] { return Stage(boss) == 10; }, 32));
    EXPECT_EQ(Alarm(Tv(), 0), 90);
}

// Hits lower the hit points only; the defeat leaves the pickup above the line, a flash, the
// sets shattered, and takes the overlay, the marker and the boss away.
TEST_F(FakeReflectionBoss, HitsAndTheDefeat) {
    StartFightUnharmed();
    CInstance* boss = Boss();
    for (int k = 0; k < 5; ++k) Builtin("event_user", {2}, boss);
    EXPECT_EQ(Var(boss, VAR_hp), -1);
    EXPECT_TRUE(game::Exists(boss->m_id)) << "a hit alone does not end the fight";
    game::Make(o_refake_marker, 200, 200);
    Builtin("event_user", {3}, boss);
    EXPECT_FALSE(game::Exists(o_refake));
    EXPECT_EQ(InstancesOf(o_refake_screen).size(), 0u);
    EXPECT_EQ(InstancesOf(o_refake_marker).size(), 0u);
    ASSERT_EQ(InstancesOf(o_lumivor_grab).size(), 1u);
    EXPECT_FLOAT_EQ(First(o_lumivor_grab)->m_x, kTvX);
    EXPECT_FLOAT_EQ(First(o_lumivor_grab)->m_y, kLine - 40);
    ASSERT_EQ(InstancesOf(o_refake_flash).size(), 1u);
    EXPECT_FLOAT_EQ(First(o_refake_flash)->m_y, kLine + 32);
    EXPECT_EQ(Var(Tv(), VAR_dead), 1);
}

}  // namespace

namespace {

// Without a set in the room the mouth and the death's ring of strike apples have nowhere to come
// from: they are left out, the boss still hides, and nothing fails.
TEST_F(FakeReflectionBoss, WithoutASetTheMouthAndTheStrikeApplesAreLeftOut) {
    StartFightUnharmed();
    UntilMirroring(400);
    CInstance* boss = Boss();
    for (CInstance* tv : InstancesOf(o_refake_tv)) game::Destroy(tv);
    Frames(1);
    twl_Object_o_refake_Alarm_0(boss, boss);
    EXPECT_EQ(InstancesOf(o_refake_mouth).size(), 0u);
    EXPECT_EQ(Alarm(boss, 0), 300);
    game::Make(o_kill, 9200, 100);
    Frames(1);
    EXPECT_EQ(Stage(boss), -1);
    EXPECT_EQ(InstancesOf(o_refake_apple_strike).size(), 0u);
    for (CInstance* s : InstancesOf(o_kill)) game::Destroy(s);
    EXPECT_FALSE(g_ErrorOccurred);
}

}  // namespace
