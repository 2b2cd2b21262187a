// The death sequence: the normal death's timeline to the respawn, the immortal revive's lifetime
// and steering, and what turns a revive into a normal death.
#include "GameCode/PlayerFixture.h"

using namespace playertest;

namespace {

// Every test starts with the player at (8900, 3183) and a wall placed 17 pixels lower.
class DeathSequence : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        EnterCourse(8900, 3183);
        Wall(8900, 3200, 300, 16);
    }
    CInstance* Kill() { return First(o_kill); }
    // Runs the player's contact handler directly, so no frame passes and the caller can inspect
    // the death at its first step. The enemy is made far from the player and destroyed at once,
    // leaving nothing to touch in later frames.
    void Touch() {
        CInstance* enemy = Block(o_enemy, mask_white16, 16, 16, 8700, 2000, 16, 16);
        twl_Object_o_player_Collision_346(Player(), enemy);
        Command_InstanceDestroy(enemy);
    }
};

TEST_F(DeathSequence, ANormalDeathIsDarkFadesAndRespawnsInTheThirtyFirstStep) {
    Touch();
    ASSERT_EQ(InstancesOf(o_kill).size(), 1u);
    EXPECT_EQ(game::Real(Kill(), VAR_action), 0);
    // The id is kept because the room restart removes the instance, after which a held pointer
    // could not be used.
    const int32_t killId = Kill()->m_id;
    // Steps counted from the contact's own step, in which the cover is drawn at 0 already.
    std::vector<double> alphas = {game::Real(Kill(), VAR_alpha)};
    int respawnStep = 0;
    // Counting starts at 2 because the contact's own step is already in alphas. The limit of 40
    // makes a sequence that never ends fail instead of hanging.
    for (int step = 2; step <= 40 && !respawnStep; ++step) {
        Frames(1);
        CInstance* kill = Command_InstanceFind(killId, 0);
        if (!kill) {
            respawnStep = step;
            break;
        }
        alphas.push_back(game::Real(kill, VAR_alpha));
    }
    // Steps 1 to 20 dark (the cover at 0), then ten steps of fading, and in the 31st the player's
    // respawn restarts the room, which takes the sequence with it.
    ASSERT_EQ(respawnStep, 31);
    // One value from the contact's step and one for each of steps 2 to 30.
    ASSERT_EQ(alphas.size(), 30u);
    for (int k = 0; k < 20; ++k) EXPECT_EQ(alphas[k], 0) << "step " << k + 1;
    // Index 20 is step 21 with 0.1, and index 29 is step 30 with a full 1.0.
    for (int k = 20; k < 30; ++k) EXPECT_NEAR(alphas[k], 0.1 * (k - 19), 1e-9) << "step " << k + 1;
    CInstance* player = First(o_player);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(game::Real(player, VAR_die), 0);
    EXPECT_TRUE(player->m_visible);
}

TEST_F(DeathSequence, ARevivedSoulLastsOneStepPerMeterUnitAndCanBeSteered) {
    SetGlobalReal(GLOBAL_IS_IMMORTAL, 1);
    SetGlobalReal(GLOBAL_SOUL_CONTROL, 1);
    Touch();
    CInstance* soul = Kill();
    ASSERT_NE(soul, nullptr);
    EXPECT_EQ(game::Real(soul, VAR_action), 10);
    const int32_t soulId = soul->m_id;
    const float startX = soul->m_x;
    KeyDown(kRight);
    int steps = 0;
    // The step in which the soul disappears is counted too, which gives 61 and not 60.
    while (Command_InstanceFind(soulId, 0) && steps < 100) {
        Frames(1);
        ++steps;
    }
    KeyUp(kRight);
    EXPECT_EQ(steps, 61) << "60 steps of a full meter, then the return";
    EXPECT_EQ(GlobalReal(GLOBAL_IMMORTAL), 0);
    EXPECT_EQ(Var(VAR_die), 0);
    EXPECT_TRUE(Player()->m_visible);
    EXPECT_EQ(Var(VAR_control), 1);
    // The soul moves 4 pixels a step, so 60 steps carry it 240 pixels; the 61st adds no movement.
    EXPECT_EQ(Player()->m_x, startX + 4 * 60) << "the player comes back where the soul went";
}

TEST_F(DeathSequence, ASoulSlidesAlongAWall) {
    SetGlobalReal(GLOBAL_IS_IMMORTAL, 1);
    SetGlobalReal(GLOBAL_SOUL_CONTROL, 1);
    Touch();
    CInstance* soul = Kill();
    ASSERT_NE(soul, nullptr);
    Wall(soul->m_x, soul->m_y + 14, 200, 16);  // a floor just under the soul
    const float y = soul->m_y;
    KeyDown(kRight);
    KeyDown(40);  // down
    Frames(3);
    EXPECT_EQ(soul->m_y, y) << "pushed diagonally into the floor it moves along it";
    // The soul must end more than 7 pixels right of the player, so staying stuck at the floor
    // fails even though y is unchanged.
    EXPECT_GT(soul->m_x, Player()->m_x - 1 + 8);
}

TEST_F(DeathSequence, WhatMakesADeathNormalDespiteAFullMeter) {
    struct Case {
        const char* what;
        double immortal, meter;
        int nearObject;  // -1 none
        // Added to the death's x, so it is measured between positions and not between edges: 14
        // still counts as within 8 pixels.
        double distance;
        double expectAction;
    };
    const Case cases[] = {
        {"without the ability", 0, 60, -1, 0, 0},
        {"with the meter below full", 1, 59, -1, 0, 0},
        {"full meter", 1, 60, -1, 0, 10},
        {"a permadeath hazard within 8 pixels", 1, 60, o_permadeath, 14, 0},
        {"a killer-death object within 6 pixels", 1, 60, o_killer_death, 12, 0},
        {"a permadeath hazard farther away", 1, 60, o_permadeath, 30, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh course for each case removes the hazard and the death of the case before.
        End();
        EnterCourse(8900, 3183);
        SetGlobalReal(GLOBAL_IS_IMMORTAL, c.immortal);
        SetGlobalReal(GLOBAL_IMMORTAL, c.meter);
        // The hazard and both globals must be in place before o_kill is created, because the
        // action is read straight after creation with no frame in between.
        if (c.nearObject >= 0) Block(c.nearObject, mask_white16, 16, 16, 8900 + c.distance, 3183, 16, 16);
        CInstance* kill = Command_InstanceCreate(o_kill, 8900, 3183);
        EXPECT_EQ(game::Real(kill, VAR_action), c.expectAction);
    }
}

TEST_F(DeathSequence, ARevivalDeepDownLeftWaitsBesideAGluttony) {
    SetGlobalReal(GLOBAL_IS_IMMORTAL, 1);
    CInstance* kill = Command_InstanceCreate(o_kill, 1000, 5300);
    EXPECT_EQ(game::Real(kill, VAR_action), 11);
    const auto gluttons = InstancesOf(o_gluttony);
    ASSERT_FALSE(gluttons.empty());
    // The last gluttony in the list is the one checked, and it must hold the id of this death.
    EXPECT_EQ(game::Real(gluttons.back(), VAR_kill), kill->m_id);
}

TEST_F(DeathSequence, APermadeathContactTurnsTheSoulIntoANormalDeath) {
    SetGlobalReal(GLOBAL_IS_IMMORTAL, 1);
    CInstance* kill = Command_InstanceCreate(o_kill, 8900, 3100);
    ASSERT_EQ(game::Real(kill, VAR_action), 10);
    // The handler is called directly, with the death standing in for the other instance, so no
    // hazard has to be placed.
    twl_Object_o_kill_Collision_351(kill, kill);
    EXPECT_EQ(game::Real(kill, VAR_action), 0);
    EXPECT_EQ(GlobalReal(GLOBAL_IMMORTAL), 0);
    // The same 20 as the dark steps of a normal death.
    EXPECT_EQ(kill->GetAlarm(0), 20);
}

}  // namespace
