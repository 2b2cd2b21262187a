// The graveyard arena's light as room_game places it: the player's touch of the button on the
// arena's floor lights the side lamp at the left ledge's inner end, whose beam crosses the arena
// just above the boss's resting place (the boss at rest is out of it, and rising into the next
// attack it loses three hit points, once however long the beam stays lit) and runs above the head
// of a vampire standing anywhere on the floor (the light would kill it there); spikes dropped between the
// ledges fall through it and land as crosses, those dropped outside it land as spikes; a cross
// charges the vampire's downward shot, which an air jump over the boss fires into it.
#include <vector>

#include "GameCode/LevelFixture.h"

using namespace leveltest;

namespace {

constexpr double kBossStartX = 1600, kBossStartY = 4216;  // the boss's start point
constexpr double kBeamY = 4200;                           // the beam's middle, just above the boss at rest
constexpr double kArenaFloorTop = 4288;                   // the arena's floor (and the thin platform's top)
constexpr double kButtonX = 1512;

class GraveyardLight : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        EnterGame();
        player_ = First(o_player);
        ASSERT_NE(player_, nullptr);
        twl_Object_o_player_Other_12(player_, player_);  // the vampire, as the graveyard's player is
    }
    // The player standing on the arena's floor at x.
    void PlayerOn(double x) {
        game::MoveTo(player_, x, kArenaFloorTop - 9);
        player_->SetVspeed(0);
        game::Set(player_, VAR_air, 0);
    }
    // The arena's lamp lit as a player lights it: a step onto its button, and off again.
    CInstance* LightFromTheButton() {
        PlayerOn(kButtonX);
        Frames(1);
        PlayerOn(kButtonX + 48);
        for (CInstance* beam : Exactly(o_light_permanent))
            if (beam->m_x > 1384 && beam->m_x < 1816 && beam->m_y > 4056 && beam->m_y < 4408) return beam;
        return nullptr;  // the arena's beam, wherever it runs
    }
    // The beam whose box holds (x, y), or null.
    static CInstance* First(int object, double x, double y) {
        for (CInstance* i : Exactly(object))
            if (i->CollisionPoint(static_cast<float>(x), static_cast<float>(y), false)) return i;
        return nullptr;
    }
    using LevelTest::First;
    // Something deadly besides light (a spike of the floor) where a player standing at x would be.
    static bool Deadly(double x) {
        for (CInstance* e : InstancesOf(o_enemy))
            if (e->CollisionRectangle(static_cast<float>(x - 5), static_cast<float>(kArenaFloorTop - 18),
                                      static_cast<float>(x + 4), static_cast<float>(kArenaFloorTop - 1), false))
                return true;
        return false;
    }
    static void NoError() { EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : ""); }
    CInstance* player_ = nullptr;
};

// Lit while the boss rests, the beam is still lit as the next attack starts (the attack's start
// lets the light hurt again): the boss at rest is out of it, and takes one hurt as it rises.
TEST_F(GraveyardLight, TheButtonLightsABeamOverTheBossesRestThatHurtsItOnceAnAttack) {
    ASSERT_EQ(First(o_light_permanent, kBossStartX, kBeamY), nullptr) << "dark until the button is pressed";
    CInstance* boss = game::Make(o_deather, kBossStartX, kBossStartY);
    ASSERT_NE(boss, nullptr);
    for (int i = 0; i < 12; ++i) game::SetAlarm(boss, i, -1);  // at rest: no banner, no attack
    CInstance* beam = LightFromTheButton();
    ASSERT_NE(beam, nullptr) << "no beam over the boss's start point";
    // From the left ledge's inner end to the right ledge's, just above the boss's height.
    EXPECT_DOUBLE_EQ(beam->m_x, 1544);
    EXPECT_DOUBLE_EQ(beam->m_y, kBeamY);
    EXPECT_DOUBLE_EQ(beam->m_imageXscale, 7.5);
    Frames(10);
    EXPECT_DOUBLE_EQ(Var(boss, VAR_hp_cur), 8) << "out of the beam at rest";
    game::SetAlarm(boss, 1, 1);  // the next attack starts, the beam still lit
    Frames(40);
    EXPECT_DOUBLE_EQ(Var(boss, VAR_hp_cur), 5) << "once an attack";
    EXPECT_DOUBLE_EQ(Var(player_, VAR_die), 0);
    NoError();
}

TEST_F(GraveyardLight, AVampireStandingOnTheFloorIsOutOfTheBeam) {
    CInstance* beam = LightFromTheButton();
    ASSERT_NE(beam, nullptr);
    // Across the arena's floor, between its noise bounds, the thin platform included.
    int spots = 0;
    for (double x = 1432; x <= 1768; x += 8) {
        if (Deadly(x)) continue;  // the floor's own spikes
        ++spots;
        PlayerOn(x);
        Frames(1);
        ASSERT_DOUBLE_EQ(Var(player_, VAR_die), 0) << "the light met the player at x " << x;
    }
    EXPECT_GE(spots, 30);  // most of the floor between its spikes
    ASSERT_FALSE(Exactly(o_light_permanent).empty()) << "still lit";
    // A jump into it is the vampire's end.
    game::MoveTo(player_, 1560, kBeamY);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_die), 1);
    NoError();
}

TEST_F(GraveyardLight, SpikesDroppedBetweenTheLedgesLandLitAsCrosses) {
    struct Case {
        double x;
        bool cross;  // lands as a cross; else as a spike
    };
    const Case cases[] = {{1600, true}, {1611, true}, {1456, false}, {1748, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        for (CInstance* i : Exactly(o_attack_cross)) Command_InstanceDestroy(i);
        for (CInstance* i : Exactly(o_death_spike)) Command_InstanceDestroy(i);
        ASSERT_NE(LightFromTheButton(), nullptr);
        game::MoveTo(player_, 1432, kArenaFloorTop - 9);                      // clear of every landing
        CInstance* spike = game::Make(o_death_spike, c.x, kBossStartY - 32);  // as the swaying boss drops it
        ASSERT_NE(spike, nullptr);
        game::SetV(spike, VAR_shoot, 0);
        Frames(20);
        EXPECT_EQ(Exactly(o_attack_cross).size(), c.cross ? 1u : 0u);
        EXPECT_EQ(Exactly(o_death_spike).size(), c.cross ? 0u : 1u);
        Frames(120);  // the lamp dark and its button free again
    }
    NoError();
}

// The cross a lit spike leaves charges the vampire's downward shot: picked up on the floor, then
// an air jump over the boss at rest fires it down onto the boss, one hit point.
TEST_F(GraveyardLight, ALitSpikesCrossChargesTheShotOfAnAirJumpOverTheBoss) {
    CInstance* boss = game::Make(o_deather, kBossStartX, kBossStartY);
    ASSERT_NE(boss, nullptr);
    for (int i = 0; i < 12; ++i) game::SetAlarm(boss, i, -1);
    game::Set(boss, VAR_blind, 1);  // the light has had its hit this attack
    ASSERT_NE(LightFromTheButton(), nullptr);
    game::Make(o_death_spike, 1611, kBossStartY - 32);
    Frames(20);
    ASSERT_EQ(Exactly(o_attack_cross).size(), 1u);
    CInstance* cross = Exactly(o_attack_cross).front();
    Frames(60);  // the beam out before the vampire goes near it
    PlayerOn(cross->m_x);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_charge), 1) << "picked up";
    // In the air over the boss, the second jump.
    game::MoveTo(player_, kBossStartX, kBossStartY - 48);
    player_->SetVspeed(0);
    game::Set(player_, VAR_air, 1);
    Tap('Z');
    EXPECT_DOUBLE_EQ(Var(player_, VAR_charge), 0) << "spent on the shot";
    Frames(8);
    EXPECT_DOUBLE_EQ(Var(boss, VAR_hp_cur), 7);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_die), 0);
    NoError();
}

// The noise attack's screen rests with its top at 4240 over the whole arena, the floor included:
// from the floor under the thin platform beside each ledge a vampire climbs, keys only, with a jump
// up through the platform and one on across to the ledge, above the screen's rest, before the
// screen (rising from under the floor, 8 pixels every 20 steps) reaches the floor.
TEST_F(GraveyardLight, FromTheFloorAJumpAndAJumpStandOnALedgeAboveTheNoiseScreensRest) {
    constexpr int kLeft = 37, kRight = 39;
    constexpr double kScreenTop = kBossStartY + 24, kStepTop = 4248, kLedgeTop = 4208;
    struct Case {
        double from;            // where the player stands on the floor, under the step
        int in;                 // the key towards the ledge
        double ledge0, ledge1;  // the ledge's ends
    };
    const Case cases[] = {{1448, kRight, 1472, 1536}, {1752, kLeft, 1664, 1728}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        PlayerOn(c.from);
        Frames(2);
        int steps = 0;
        auto jump = [&](int key, int before, int across, int after) {
            KeyDown('Z');
            Frames(before);
            if (key) KeyDown(key);
            Frames(across);
            if (key) KeyUp(key);
            Frames(after);
            KeyUp('Z');
            steps += before + across + after;
        };
        jump(0, 30, 0, 0);
        EXPECT_DOUBLE_EQ(player_->m_y, kStepTop - 9) << "on the step";
        jump(c.in, 10, 8, 12);
        EXPECT_DOUBLE_EQ(player_->m_y, kLedgeTop - 9) << "on the ledge";
        EXPECT_GT(player_->m_x, c.ledge0);
        EXPECT_LT(player_->m_x, c.ledge1);
        EXPECT_LE(player_->m_y + 9, kScreenTop) << "above the screen's rest";
        EXPECT_LT(steps, 9 * 20) << "before the screen reaches the floor";
        EXPECT_DOUBLE_EQ(Var(player_, VAR_die), 0);
    }
    NoError();
}

}  // namespace
