// The glutton, its marker and the red-reflection pickup: the break-out and the first attack's
// step, the volleys' angle bands, a marker that meets a wall sending the glutton to the nearest
// reflect zone's x and the dash that follows, the marker's taunt held while the ally is there,
// the chase and eating of the soul, the ally called at the first death (her arrival the first
// hit), slashes ignored while stunned and four spaced slashes ending the fight, the overlay's
// level, a slash with no boss only stunning, and what the pickup gives.
#include <cmath>

#include "GameCode/FakeReflectionFixture.h"

using namespace refaketest;

namespace {

class FakeReflectionGlutton : public FakeReflectionTest {
protected:
    static constexpr double kX = 9000, kY = 1000;  // a glutton's home in the quiet corner
    CInstance* Glutton(double x = kX, double y = kY) {
        CInstance* g = game::Make(o_refake_gluttony, x, y);
        if (g) game::Set(g, VAR_body_y, y);
        return g;
    }
    // One slash over the glutton, gone after the step that met it; the sounds of that step (the
    // beam's own, played as it is made, not counted).
    int Slash(CInstance* glutton) {
        CInstance* slash = game::Make(o_vix_refake_slash, glutton->m_x, glutton->m_y);
        const double mark = SoundMark();
        Frames(1);
        const int sounds = static_cast<int>(SoundMark() - mark - 1);
        game::Destroy(slash);
        return sounds;
    }
    static double State(CInstance* g) { return game::Real(g, VAR_state); }
};

// 27 steps of break-out with the screen shaking, then (no soul) waiting; the first attack comes
// 60 steps after the wake-up, counted from its own step: 86 after creation; with the turn set to
// the volley it is the volley.
TEST_F(FakeReflectionGlutton, TheBreakOutAndTheFirstAttack) {
    game::Set(player_, VAR_die, 1);
    CInstance* g = Glutton();
    EXPECT_EQ(State(g), 0);
    EXPECT_EQ(g->m_imageBlend, game::c_silver);
    EXPECT_EQ(MadeSince(o_reflector_std, 0).size(), 10u) << "two columns of five reflect zones";
    for (CInstance* z : MadeSince(o_reflector_std, 0)) {
        EXPECT_TRUE(z->m_x == kX - 96 || z->m_x == kX + 96);
        EXPECT_GE(z->m_y, kY - 32);
        EXPECT_LE(z->m_y, kY + 32);
    }
    game::Set(g, VAR_spike_turn, 0);
    EXPECT_EQ(Frames(26), 26);
    EXPECT_EQ(State(g), 0);
    EXPECT_EQ(Var(First(o_viewer), VAR_shake), 1);
    EXPECT_EQ(Var(g, VAR_eye_frame), 0) << "the eyes stay shut in the break-out";
    Frames(1);
    EXPECT_EQ(State(g), 100);
    EXPECT_EQ(g->m_spriteIndex, spr_refake_eater);
    // The attack's alarm, set by the wake-up's, counts its first step in that same step.
    EXPECT_EQ(Frames(58), 58);
    EXPECT_EQ(MadeSince(o_refake_apple_spike, 0).size(), 0u);
    Frames(1);
    EXPECT_EQ(MadeSince(o_refake_apple_spike, 0).size(), 4u) << "the first attack, 86 steps after creation";
    EXPECT_EQ(Alarm(g, 11), 90);
}

// Each volley fans four spike apples downwards, one in each band.
TEST_F(FakeReflectionGlutton, TheVolleysAngleBands) {
    CInstance* g = Glutton();
    game::Set(g, VAR_state, 100);
    for (int volley = 0; volley < 12; ++volley) {
        game::Set(g, VAR_spike_turn, 0);
        twl_Object_o_refake_gluttony_Alarm_11(g, g);
        auto apples = MadeSince(o_refake_apple_spike, 0);
        ASSERT_EQ(apples.size(), 4u);
        for (int k = 0; k < 4; ++k) {
            EXPECT_GE(apples[k]->m_direction, 205 + 40 * k);
            EXPECT_LE(apples[k]->m_direction, 215 + 40 * k);
            EXPECT_GE(apples[k]->m_speed, 3);
            EXPECT_LT(apples[k]->m_speed, 5);
            EXPECT_FLOAT_EQ(apples[k]->m_y, kY + 40);
            game::Destroy(apples[k]);
        }
        EXPECT_EQ(Var(g, VAR_spike_turn), 1);
    }
}

// The dash's turn sends a marker to the player's side; one that meets a wall before the player
// sends the glutton to the x of the reflect zone nearest to it, which it dashes to, brakes at and
// waits 30 steps; arriving, it removes the marker.
TEST_F(FakeReflectionGlutton, AMarkerAtAWallAimsAtTheNearestReflectZone) {
    StandInTheCorner(player_, kY + 9 + 100);  // the player at x 9200, its height the marker's
    game::Set(player_, VAR_die, 1);
    CInstance* g = Glutton(kX, player_->m_y);
    Wall(kX + 112, player_->m_y, 16, 48);  // between the glutton and the player
    Frames(28);                            // out of the break-out, waiting
    ASSERT_EQ(State(g), 100);
    game::Set(g, VAR_spike_turn, 1);
    twl_Object_o_refake_gluttony_Alarm_11(g, g);
    EXPECT_EQ(State(g), 101);
    auto markers = InstancesOf(o_refake_marker);
    ASSERT_EQ(markers.size(), 1u);
    CInstance* m = markers[0];
    const int32_t markerId = m->m_id;
    EXPECT_EQ(Var(m, VAR_face), 1);
    EXPECT_EQ(Var(m, VAR_owner), g->m_id);
    ASSERT_TRUE(FramesUntil([&] { return State(g) == 102; }, 40)) << "the marker did not mark";
    EXPECT_EQ(Var(m, VAR_state), 1);
    EXPECT_FLOAT_EQ(m->m_y, player_->m_y);
    EXPECT_EQ(Var(g, VAR_target_x), kX + 96) << "the nearest reflect zone's x, not the wall's";
    ASSERT_TRUE(FramesUntil([&] { return State(g) == 100; }, 120)) << "the dash did not end";
    EXPECT_LT(std::fabs(g->m_x - (kX + 96)), 32);
    EXPECT_EQ(Alarm(g, 11), 30);
    Frames(1);
    EXPECT_FALSE(game::Exists(markerId)) << "gone once the glutton waits again";
}

// A marker that meets the player taunts it, but not while the ally is in the fight.
TEST_F(FakeReflectionGlutton, TheMarkersTauntIsHeldWhileTheAllyIsThere) {
    game::Set(player_, VAR_die, 1);
    for (bool ally : {false, true}) {
        SCOPED_TRACE(ally ? "with the ally" : "alone");
        CInstance* vix = ally ? game::Make(o_vix_refake, kX - 300, kY - 200) : nullptr;
        CInstance* m = game::Make(o_refake_marker, kX, kY);
        twl_Object_o_refake_marker_Collision_0(m, player_);
        EXPECT_EQ(Var(m, VAR_state), 1) << "marked";
        int taunts = 0;
        for (CInstance* t : InstancesOf(o_checkpoint_text))
            if (Text(t, VAR_text) == "YOU#MUST#DIE!" && t->m_x == m->m_x && t->m_y == m->m_y - 24) {
                ++taunts;
                game::Destroy(t);
            }
        EXPECT_EQ(taunts, ally ? 0 : 1);
        game::Destroy(m);
        if (vix) game::Destroy(vix);
        Frames(1);
    }
    EXPECT_FALSE(g_ErrorOccurred);
}

// A dash to a spot less than 32 pixels away only brakes.
TEST_F(FakeReflectionGlutton, ANearDashOnlyBrakes) {
    CInstance* g = Glutton();
    game::Set(g, VAR_state, 102);
    game::Set(g, VAR_target_x, kX + 20);
    game::SetHspeed(g, 1);
    Frames(1);
    EXPECT_FLOAT_EQ(g->m_hspeed, 0.8f);
    ASSERT_TRUE(FramesUntil([&] { return State(g) == 100; }, 30));
    EXPECT_EQ(g->m_speed, 0);
}

// The player's death: the glutton goes idle, 5 steps later chases the soul and eats it (the
// soul's final death), and stays idle.
TEST_F(FakeReflectionGlutton, ItChasesAndEatsTheSoul) {
    game::Set(player_, VAR_die, 1);
    CInstance* g = Glutton();
    Frames(28);
    ASSERT_EQ(State(g), 100);
    CInstance* soul = game::Make(o_kill, kX + 40, kY);
    game::Set(soul, VAR_action, 10);
    Frames(1);
    EXPECT_EQ(State(g), 99);
    EXPECT_EQ(Alarm(g, 0), 5);
    Frames(5);
    EXPECT_EQ(State(g), 1);
    EXPECT_EQ(Var(g, VAR_prey), o_kill);
    ASSERT_TRUE(FramesUntil([&] { return State(g) == 99; }, 60)) << "the soul was not caught";
    EXPECT_EQ(Var(soul, VAR_action), 0) << "the soul's final death";
    EXPECT_EQ(Alarm(soul, 0), 20);
    EXPECT_EQ(g->m_gravity, 0);
    EXPECT_FLOAT_EQ(g->m_friction, 0.5f);
    game::Destroy(soul);
    Frames(10);
    EXPECT_EQ(State(g), 99) << "idle until its alarm wakes it";
}

// In the fight: the first death in the glutton stage calls the ally above the line at the
// glutton's x, and her arrival's beam there is the first hit; slashes during the stun do nothing;
// three more spaced slashes raise the overlay to its last picture and end the fight 150 steps
// after the last, leaving the pickup and the set dead.
TEST_F(FakeReflectionGlutton, FourSpacedSlashesEndTheFight) {
    StartFightUnharmed();
    UntilMirroring(400);
    CInstance* boss = Boss();
    BreakAllLinks();
    Frames(1);
    ASSERT_EQ(Stage(boss), 10);
    // The set's countdown (FakeReflection_Stage_test.cpp) brought forward to its break-out.
    game::Set(Tv(), VAR_state, 2);
    game::SetAlarm(Tv(), 0, 1);
    Frames(1);
    CInstance* g = First(o_refake_gluttony);
    ASSERT_NE(g, nullptr);
    EXPECT_FLOAT_EQ(g->m_x, kTvX);
    Frames(30);
    CInstance* soul = game::Make(o_kill, 9200, 100);
    Frames(2);
    game::Destroy(soul);  // before its own end brings the player back
    CInstance* screen = First(o_refake_screen);
    ASSERT_NE(screen, nullptr);
    const double mark = SoundMark();
    Frames(29);
    const int arrivalSounds = static_cast<int>(SoundMark() - mark - 1);
    auto allies = InstancesOf(o_vix_refake);
    ASSERT_EQ(allies.size(), 1u) << "the ally, 30 steps after the first death";
    CInstance* vix = allies[0];
    // Placed at the glutton's x, she has walked one step from there; her arrival's beam stands
    // where she was placed.
    EXPECT_FLOAT_EQ(vix->m_x, g->m_x + 6 * Var(vix, VAR_side));
    EXPECT_FLOAT_EQ(vix->m_y, kLine - 90);
    auto beams = InstancesOf(o_vix_refake_slash);
    ASSERT_EQ(beams.size(), 1u) << "her arrival is a slash";
    EXPECT_FLOAT_EQ(beams[0]->m_x, g->m_x);
    EXPECT_EQ(Stage(boss), 11);
    EXPECT_EQ(arrivalSounds, 2) << "the beam's and the glutton's hit";

    for (int hit = 1; hit <= 4; ++hit) {
        SCOPED_TRACE(hit);
        if (hit > 1) {
            if (hit == 4) {
                game::Make(o_refake_noise, 9200, 100);
                game::Make(o_refake_spike, 9200, 100);
                game::Make(o_refake_apple_top, 9200, 100);
            }
            EXPECT_EQ(Slash(g), 1) << "the hit's sound";
        }
        EXPECT_EQ(Var(boss, VAR_hp), 4 - hit);
        EXPECT_EQ(Var(screen, VAR_level), hit - 1);
        EXPECT_EQ(g->m_spriteIndex, spr_refake_damage);
        // A slash in the stun is ignored: no hit point, no sound, the overlay stays.
        EXPECT_EQ(Slash(g), hit == 4 ? 1 : 0) << "(after the last, the dying glutton's first flash)";
        EXPECT_EQ(Var(boss, VAR_hp), 4 - hit);
        EXPECT_EQ(Var(screen, VAR_level), hit - 1);
        if (hit < 4) {
            // Its recovery (75 steps, ASlashWithNoBossOnlyStuns) brought forward once her arrival's
            // beam (15 steps) has gone.
            EXPECT_EQ(State(g), 10);
            EXPECT_GT(Alarm(g, 2), 0);
            ASSERT_TRUE(FramesUntil([] { return !game::Exists(o_vix_refake_slash); }, 15));
            EXPECT_EQ(State(g), 10);
            game::SetAlarm(g, 2, -1);
            twl_Object_o_refake_gluttony_Alarm_2(g, g);
            EXPECT_EQ(State(g), 1);
        }
    }
    EXPECT_LT(vix->m_alarm[1], 0) << "the final blow stopped her charges";
    EXPECT_EQ(State(g), 11);
    EXPECT_EQ(Var(g, VAR_dead), 1);
    EXPECT_EQ(InstancesOf(o_refake_noise).size(), 0u);
    EXPECT_EQ(InstancesOf(o_refake_spike).size(), 0u);
    EXPECT_EQ(InstancesOf(o_refake_apple_top).size(), 0u);
    EXPECT_EQ(InstancesOf(o_apple_explosion).size(), 0u) << "the apples vanish without a burst";
    EXPECT_EQ(GlobalReal(GLOBAL_MUSIC), -1);
    ASSERT_TRUE(FramesUntil([&] { return !game::Exists(o_refake); }, 150));
    EXPECT_FALSE(game::Exists(o_refake_gluttony));
    ASSERT_EQ(InstancesOf(o_lumivor_grab).size(), 1u);
    EXPECT_FLOAT_EQ(First(o_lumivor_grab)->m_x, kTvX);
    EXPECT_EQ(Var(Tv(), VAR_dead), 1);
    EXPECT_FALSE(g_ErrorOccurred);
}

// With no boss a slash only stuns: the glutton recovers 75 steps later, and nothing ends.
TEST_F(FakeReflectionGlutton, ASlashWithNoBossOnlyStuns) {
    game::Set(player_, VAR_die, 1);
    CInstance* g = Glutton();
    Frames(28);
    Slash(g);
    EXPECT_EQ(State(g), 10);
    EXPECT_EQ(Var(g, VAR_dead), 0);
    EXPECT_EQ(Alarm(g, 2), 75);
    ASSERT_TRUE(FramesUntil([&] { return State(g) == 100; }, 80));
    EXPECT_EQ(g->m_imageBlend, game::c_white);
    EXPECT_TRUE(game::Exists(g->m_id));
    EXPECT_FALSE(g_ErrorOccurred);
}

// The pickup: music 2 when it appears; taken, the red reflection (the flag, the power), a forced
// save, the message 8 pixels above the player, music 8 and the player's flash.
TEST_F(FakeReflectionGlutton, WhatThePickupGives) {
    CInstance* grab = game::Make(o_lumivor_grab, player_->m_x + 200, player_->m_y);
    const int32_t grabId = grab->m_id;
    EXPECT_EQ(GlobalReal(GLOBAL_MUSIC), mfx_ability);
    EXPECT_EQ(grab->m_imageBlend, game::c_red);
    Frames(45);
    EXPECT_FLOAT_EQ(grab->m_y, std::floor(grab->m_ystart + std::sin(90 * M_PI / 180) * 4)) << "the bob's top";
    EXPECT_TRUE(game::Exists(grab->m_id));
    twl_Object_o_lumivor_grab_Collision_0(grab, player_);
    const double px = player_->m_x, py = player_->m_y;  // where the red reflection put the player
    EXPECT_EQ(GlobalReal(GLOBAL_FORCE_SAVE), 1) << "the save is asked for";
    EXPECT_EQ(GlobalReal(GLOBAL_IS_REFLEXOR), 1);
    EXPECT_EQ(GlobalReal(GLOBAL_MUSIC), mfx_graveyard);
    EXPECT_TRUE(game::Flag(game::Script(twl_Script_Q_check, player_, player_, {"refake_defeat"})));
    bool text = false;
    for (CInstance* t : InstancesOf(o_checkpoint_text))
        text = text || (Text(t, VAR_text) == "YOU'VE GOT RED REFLECTION!" && t->m_x == px && t->m_y == py - 8);
    EXPECT_TRUE(text);
    EXPECT_TRUE(game::Exists(Var(player_, VAR_effect)));
    Frames(1);
    EXPECT_FALSE(game::Exists(grabId));
    // Another one is taken at the first touch.
    CInstance* second = game::Make(o_lumivor_grab, player_->m_x, player_->m_y);
    const int32_t id = second->m_id;
    Frames(1);
    EXPECT_FALSE(game::Exists(id)) << "taken at the first touch";
}

}  // namespace
