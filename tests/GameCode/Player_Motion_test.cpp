// The player's creation, ground motion and jumping on a small course placed in room_game.
#include "GameCode/PlayerFixture.h"

using namespace playertest;

namespace {

// A floor whose top is at y 3192 from x 8800 to 9000; the player stands on it at y 3183.
constexpr double kFloorTop = 3192;
constexpr double kStandY = kFloorTop - 9;

class PlayerMotion : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        EnterCourse(8900, kStandY);
        Wall(8900, kFloorTop + 8, 200, 16);
    }
};

TEST_F(PlayerMotion, CreationSetsTheStateAndFillsTheMeter) {
    EXPECT_EQ(Var(VAR_width), 10);
    EXPECT_EQ(Var(VAR_height), 18);
    EXPECT_EQ(Var(VAR_reflector), -4);
    EXPECT_EQ(Var(VAR_side), -1);
    EXPECT_EQ(Var(VAR_max_jump), 1);
    EXPECT_EQ(Var(VAR_control), 1);
    EXPECT_EQ(game::Get(Player(), VAR_spr_run, 1).Real(), spr_hero_run_r);
    EXPECT_EQ(Var(VAR_ground_id), -4);
    EXPECT_EQ(GlobalReal(GLOBAL_IMMORTAL), GlobalReal(GLOBAL_MAX_IMMORTAL));
}

TEST_F(PlayerMotion, StandsStillOnAFloorWithNoInput) {
    Frames(5);
    EXPECT_EQ(Var(VAR_air), 0);
    EXPECT_EQ(Player()->m_vspeed, 0);
    EXPECT_EQ(Player()->m_gravity, 0);
    EXPECT_EQ(Player()->m_y, kStandY);
    EXPECT_EQ(Player()->m_spriteIndex, spr_hero_stand_l);
}

TEST_F(PlayerMotion, WalkingOffAnEdgeFallsInThatSameStep) {
    Player()->SetPosition(8990, kStandY);
    KeyDown(kRight);
    int step = 0;
    double airBefore = 0;
    for (; step < 10 && Var(VAR_air) == 0; ++step) {
        airBefore = Var(VAR_air);
        Frames(1);
    }
    ASSERT_EQ(Var(VAR_air), 1) << "the player never left the floor";
    EXPECT_EQ(airBefore, 0);
    EXPECT_EQ(Player()->m_gravity, 0.5);
    EXPECT_EQ(Player()->m_vspeed, 0.5) << "the runner adds the gravity in the step the player leaves";
    EXPECT_EQ(Player()->m_spriteIndex, spr_hero_jump_r);
    EXPECT_GT(Player()->m_x, 9000 + 4 - 4) << "left at the floor's edge";
    // No grace jump after the edge: a press in the air does nothing with one jump allowed.
    KeyDown(kJump);
    Frames(1);
    EXPECT_EQ(Var(VAR_air), 1);
    EXPECT_GT(Player()->m_vspeed, 0);
}

TEST_F(PlayerMotion, RunningStopsFlushAgainstAWallAndStands) {
    Wall(8950, kFloorTop - 16, 16, 32);  // its near side at x 8942
    KeyDown(kRight);
    Frames(20);
    EXPECT_EQ(Player()->m_x, 8942 - 5);
    EXPECT_EQ(Player()->m_spriteIndex, spr_hero_stand_r);
    Frames(3);
    EXPECT_EQ(Player()->m_x, 8942 - 5) << "no jitter while the direction stays held";
    KeyDown(kLeft);  // both held: no movement, facing left
    Frames(1);
    EXPECT_EQ(Player()->m_x, 8942 - 5);
    EXPECT_EQ(Var(VAR_side), -1);
}

TEST_F(PlayerMotion, ATappedJumpGivesMinusFourFromTheStep) {
    Tap(kJump);
    // The first frame: the jump's -2 and the first boost; the runner then added 0.5 of gravity.
    // The second frame ran with the key up: one more gravity, no boost.
    EXPECT_EQ(Var(VAR_air), 1);
    EXPECT_EQ(Var(VAR_jump_time), 0) << "the release ends the boost window";
    EXPECT_EQ(Player()->m_vspeed, -4 + 0.5 + 0.5);
}

TEST_F(PlayerMotion, AHeldJumpBoostsInTheSpecifiedSequence) {
    KeyDown(kJump);
    std::vector<double> own;
    double before = Player()->m_vspeed;
    for (int s = 0; s < 8; ++s) {
        Frames(1);
        own.push_back(Player()->m_vspeed - before - 0.5);  // the step's own change
        before = Player()->m_vspeed;
    }
    EXPECT_EQ(own, (std::vector<double>{-4, 0, -2, 0, -2, 0, 0, 0}));
}

TEST_F(PlayerMotion, LandingSnapsTheFeetAndMakesOneDust) {
    Player()->SetPosition(8900, kStandY - 40);
    const size_t dustBefore = InstancesOf(o_dust).size();
    ASSERT_TRUE(FramesUntil([&] { return Var(VAR_air) == 0 && Player()->m_vspeed == 0 && Player()->m_y == kStandY; }, 40));
    EXPECT_EQ(InstancesOf(o_dust).size(), dustBefore + 1);
    EXPECT_EQ(Player()->m_gravity, 0);
    EXPECT_EQ(Var(VAR_reflexor), -1);
}

TEST_F(PlayerMotion, AFallIsCappedAtTwelve) {
    Player()->SetPosition(8900, 2000);
    Frames(40);
    EXPECT_EQ(Player()->m_vspeed, 12 + 0.5) << "capped at the step's start, then the runner's gravity";
}

TEST_F(PlayerMotion, AWallOverheadStopsTheRise) {
    Wall(8900, kStandY - 9 - 20 - 8, 64, 16);  // its underside 20 pixels over the head
    KeyDown(kJump);
    Frames(1);
    ASSERT_TRUE(FramesUntil([&] { return Player()->m_vspeed >= 0 || Player()->m_y < kStandY - 30; }, 20));
    // The head was put against the wall's underside; the runner's gravity then moved it half a pixel.
    EXPECT_EQ(Player()->m_y - 9, kStandY - 9 - 20 + 0.5);
}

TEST_F(PlayerMotion, AThinPlatformIsJumpedThroughFromBelow) {
    Platform(8900, kStandY - 20, 64);
    KeyDown(kJump);
    Frames(8);
    EXPECT_LT(Player()->m_y, kStandY - 30) << "the rise passed the platform";
    KeyUp(kJump);
    ASSERT_TRUE(FramesUntil([&] { return Var(VAR_air) == 0; }, 40));
    EXPECT_EQ(Player()->m_y, kStandY - 20 - 1 - 9) << "it lands on the platform on the way down";
}

TEST_F(PlayerMotion, WithoutControlThePlayerStillFallsButDoesNotRunOrJump) {
    SetVar(VAR_control, 0);
    KeyDown(kRight);
    KeyDown(kJump);
    Frames(3);
    EXPECT_EQ(Player()->m_x, 8900);
    EXPECT_EQ(Var(VAR_air), 0);
    Player()->SetPosition(8900, kStandY - 30);
    ASSERT_TRUE(FramesUntil([&] { return Var(VAR_air) == 0 && Player()->m_y == kStandY; }, 30));
}

TEST_F(PlayerMotion, AnAirJumpNeedsASecondJumpAndSpendsACharge) {
    SetVar(VAR_max_jump, 2);
    SetVar(VAR_charge, 1);
    Tap(kJump);
    Frames(2);
    const size_t shots = InstancesOf(o_hero_down_shoot).size();
    Tap(kJump);
    EXPECT_EQ(Var(VAR_air), 2);
    EXPECT_EQ(Var(VAR_charge), 0);
    EXPECT_EQ(InstancesOf(o_hero_down_shoot).size(), shots + 1);
    EXPECT_EQ(Var(VAR_wings_index), 2) << "reset by the jump, then counted in both steps";
    Tap(kJump);  // a third press does nothing
    EXPECT_EQ(Var(VAR_air), 2);
}

TEST_F(PlayerMotion, ASuperJumpNeedsThePowerAndAnAmplifier) {
    struct Case {
        double power;
        double expectVspeed;  // after the first frame
    };
    for (const Case& c : {Case{0, -4 + 0.5}, Case{1, -16 + 0.5}}) {
        SCOPED_TRACE(c.power);
        Player()->SetPosition(8900, kStandY);
        Player()->SetVspeed(0);
        Player()->m_gravity = 0;
        SetVar(VAR_air, 0);
        Block(o_jump_amplify, spr_jump_amplify, 24, 24, 8900, kStandY, 24, 24);
        SetGlobalReal(GLOBAL_IS_SUPERJUMP, c.power);
        KeyDown(kJump);
        Frames(1);
        EXPECT_EQ(Player()->m_vspeed, c.expectVspeed);
        EXPECT_EQ(Var(VAR_superjump), c.power);
        KeyUp(kJump);
        ASSERT_TRUE(FramesUntil([&] { return Var(VAR_air) == 0; }, 200));
    }
}

}  // namespace
