// The player's ability meter, inventory key, reflector swap and mirror line.
#include <cmath>

#include "GameCode/PlayerFixture.h"

using namespace playertest;

namespace {

constexpr double kPowersFloorTop = 3192;
// The player is 18 pixels high with its position at the middle, so 9 above the floor puts the feet
// on it.
constexpr double kPowersStandY = kPowersFloorTop - 9;

class PlayerPowers : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        EnterFresh();
    }
    // A new turn of the game on the course (for the cases of a table).
    void EnterFresh() {
        // End comes first because a course may still be open; the table tests also call it at the
        // end of a row, so it must bear two calls in succession.
        End();
        EnterCourse(8900, kPowersStandY);
        Wall(8900, kPowersFloorTop + 8, 400, 16);
    }
    CInstance* Reflector(double x, double y) { return Block(o_reflector, spr_reflect_zone_std, 8, 16, x, y, 8, 16); }
};

TEST_F(PlayerPowers, TheMeterFlashesInTheFirstStepAndRefillsOneAStep) {
    Frames(1);
    EXPECT_EQ(Var(VAR_im_ready), 1);
    const auto flashes = InstancesOf(o_eff_void);
    ASSERT_EQ(flashes.size(), 1u);
    EXPECT_EQ(game::Real(flashes[0], VAR_parent), Player()->m_id);
    // The blend colour keeps red in the low byte: red 150, green 40, blue 255.
    EXPECT_EQ(flashes[0]->m_imageBlend, 150u | (40u << 8) | (255u << 16));
    // Two frames take 57 to 59; two more would give 61 but stop at the maximum of 60.
    SetGlobalReal(GLOBAL_IMMORTAL, 57);
    Frames(2);
    EXPECT_EQ(GlobalReal(GLOBAL_IMMORTAL), 59);
    Frames(2);
    EXPECT_EQ(GlobalReal(GLOBAL_IMMORTAL), 60);
    // The flash has played its animation out by now; no second one comes while the flag is set.
    EXPECT_LE(InstancesOf(o_eff_void).size(), 1u) << "one flash until the flag is cleared";
    // Only the pointers are compared, because the first flash may be gone by now and must not be
    // read.
    for (CInstance* flash : InstancesOf(o_eff_void)) EXPECT_EQ(flash, flashes[0]);
}

TEST_F(PlayerPowers, TheInventoryKeyOpensItOnceAndHoldsThePlayer) {
    Tap(32);
    EXPECT_EQ(InstancesOf(o_inventory).size(), 1u);
    KeyDown(kRight);
    Frames(2);
    EXPECT_EQ(Player()->m_x, 8900) << "no running while the inventory is open";
    Tap(32);
    EXPECT_EQ(InstancesOf(o_inventory).size(), 1u);
}

TEST_F(PlayerPowers, TheSwapMirrorsThePlayerAboutTheReflectorUnlessAWallIsThere) {
    struct Case {
        const char* what;
        bool wallThere;
        double expectX, expectSide;
    };
    // Mirrored about x 8920 the player goes from 8900 to 2 * 8920 - 8900 = 8940 and turns round.
    // The wall stands at that very spot, so in the second row position and side both stay.
    for (const Case& c : {Case{"free", false, 8940, -1}, Case{"into a wall", true, 8900, 1}}) {
        SCOPED_TRACE(c.what);
        EnterFresh();
        SetGlobalReal(GLOBAL_IS_REFLECTOR, 1);
        CInstance* reflector = Reflector(8920, kPowersStandY);  // 20 pixels ahead
        if (c.wallThere) Wall(8940, kPowersStandY, 16, 16);
        Player()->SetPosition(8900, kPowersStandY);
        SetVar(VAR_side, 1);
        Frames(1);
        EXPECT_EQ(Var(VAR_reflector), reflector->m_id) << "found ahead within 48 pixels";
        KeyDown(kAction);
        Frames(1);
        KeyUp(kAction);
        EXPECT_EQ(Player()->m_x, c.expectX);
        EXPECT_EQ(Var(VAR_side), c.expectSide);
        End();
    }
}

TEST_F(PlayerPowers, AReflectorBehindOrTooFarIsNotUsed) {
    SetGlobalReal(GLOBAL_IS_REFLECTOR, 1);
    // 20 pixels away, so near enough; only its side rules it out. The other one lies ahead but
    // beyond the reach of 48 pixels.
    Reflector(8880, kPowersStandY);  // behind a player facing right
    Reflector(8960, kPowersStandY);  // 60 pixels ahead
    SetVar(VAR_side, 1);
    Frames(1);
    EXPECT_EQ(Var(VAR_reflector), -4);
    Tap(kAction);
    EXPECT_EQ(Player()->m_x, 8900);
}

TEST_F(PlayerPowers, TheMirrorLineStartsOnlyInTheAir) {
    SetGlobalReal(GLOBAL_IS_REFLEXOR, 1);
    Tap(kAction);
    EXPECT_EQ(Var(VAR_reflexor), -1) << "not on the ground";
    Tap(kJump);
    KeyDown(kAction);
    Frames(1);
    const double line = Var(VAR_reflexor);
    EXPECT_GT(line, 0);
    // The step sets the line before the runner moves the player, so taking the last move off the y
    // gives the height at the press.
    EXPECT_NEAR(line, Player()->m_y - Player()->m_vspeed, 1e-3) << "the y of the press";
}

TEST_F(PlayerPowers, TheMirrorLineEndsOnReleaseOrPast64Pixels) {
    struct Case {
        const char* what;
        bool release;
    };
    for (const Case& c : {Case{"release", true}, Case{"distance", false}}) {
        SCOPED_TRACE(c.what);
        EnterFresh();
        SetGlobalReal(GLOBAL_IS_REFLEXOR, 1);
        // In the air high over the floor, falling: the line is set at the press.
        Player()->SetPosition(8900, 2800);
        // The floor is 392 pixels below the start, which leaves room to pass 64 pixels before
        // landing.
        Frames(2);
        KeyDown(kAction);
        Frames(1);
        const double line = Var(VAR_reflexor);
        ASSERT_GT(line, 0);
        if (c.release) {
            KeyUp(kAction);
            Frames(1);
            EXPECT_EQ(Var(VAR_reflexor), -1);
        } else {
            ASSERT_TRUE(FramesUntil([&] { return Var(VAR_reflexor) < 0; }, 60));
            // The end is seen in the step after the player passed 64 pixels (the runner moved it).
            EXPECT_GT(std::fabs(Player()->m_y - Player()->m_vspeed - line), 64);
        }
        // Either way the jumps count as spent: air equals max_jump, so no air jump is left after
        // the line.
        EXPECT_EQ(Var(VAR_air), Var(VAR_max_jump));
        EXPECT_EQ(Player()->m_gravity, 0.5);
        KeyUp(kAction);
        End();
    }
}

TEST_F(PlayerPowers, TheMirroredLandingNeedsAFallBelowTheLine) {
    // A thin platform 40 pixels above the line; its underside reflected is a floor 39 pixels below.
    constexpr double kLine = 2900;
    struct Case {
        const char* what;
        double y, vspeed;
        bool lands;
    };
    // In each row the start plus one step of speed gives y 2930, the resting place on the
    // reflected platform, so only the direction of movement differs.
    const Case cases[] = {
        {"falling onto the reflection", kLine + 29, 1, true},
        {"at rest on it", kLine + 30, 0, false},
        {"rising through it", kLine + 31, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnterFresh();
        SetGlobalReal(GLOBAL_IS_REFLEXOR, 1);
        Platform(8700, kLine - 40, 64);
        Player()->SetPosition(8700, static_cast<float>(c.y));
        Player()->SetVspeed(static_cast<float>(c.vspeed));
        Player()->m_gravity = 0;
        SetVar(VAR_air, 1);
        SetVar(VAR_reflexor, kLine);
        // The line is set by hand, so the key must be held: without it the line would end.
        KeyDown(kAction);
        Frames(1);
        EXPECT_EQ(Var(VAR_air) == 0, c.lands);
        if (c.lands) {
            // With its head at the platform's underside the player's y is 2860 + 1 + 9 = 2870;
            // reflected about 2900 that is 5800 - 2870 = 2930.
            EXPECT_EQ(Player()->m_y, 2 * kLine - (kLine - 40 + 1 + 9));
            EXPECT_EQ(Var(VAR_reflexor), kLine) << "the line stays";
        }
        KeyUp(kAction);
        End();
    }
}

}  // namespace
