// The giant jelly's arena devices and its end: a power lever charges in 28 steps while someone
// stands under it and drains in 28, its sounds once each; a giant light measures its beam down to
// the floor, and to the room's bottom when there is none; a lamp button lights the nearest idle big
// lamp; the gates close in 54 steps and leave their wall; the boss's death leaves its shards, the
// shock wave, the charm, the armoured walls' second frame and the defeat flag; the charm gives the
// electro jump; the boss draws one hit-point light per hit point left.
#include <algorithm>
#include <string>
#include <vector>

#include "GameCode/JellyFixture.h"

using namespace jellytest;

namespace {

// Exercises the arena's devices and the boss's end by stepping the room and reading instance
// variables back. Devices are made in the quiet corner when the test must control what surrounds
// them, and taken from their placed spots when their neighbours matter. A raw instance pointer is
// read only while its instance lives; where one may die, its id is copied first and looked up
// instead.
class JellyArena : public JellyTest {};

TEST_F(JellyArena, ALeverChargesIn28StepsAndDrainsIn28WithItsSoundsOnce) {
    EnterWith();
    constexpr double kX = kCornerX, kY = 2000;
    CInstance* lever = game::Make(o_jelly_power_control, kX, kY);
    ASSERT_NE(lever, nullptr);
    CInstance* screen = nullptr;
    // Making a lever returns only the lever, so its screen is found through the host id it stores.
    // A screen belonging to another lever in the room would carry a different host.
    for (CInstance* s : Exactly(o_jelly_power_interface))
        if (Var(s, VAR_host) == lever->m_id) screen = s;
    ASSERT_NE(screen, nullptr) << "each lever makes its screen";
    // StandAt hands back the ground it puts under the player, kept here so that it can be taken
    // away later.
    CInstance* floor = StandAt(kX, kY + 39);  // the player under the lever
    double mark = SoundMark();
    // Filling 14 images in 28 steps means half an image a step. The cap of 40 makes a lever that
    // never fills fail the count below instead of looping forever.
    int steps = 0;
    while (lever->m_imageIndex < 14 && steps < 40) steps += Frames(1);
    EXPECT_EQ(steps, 28);
    // Sound handles count upwards: with a mark of 100, two sounds take 101 and 102, the closing
    // mark takes 103, and 103 - 100 - 1 gives 2.
    EXPECT_EQ(SoundsSince(mark), 2) << "the start and the ready sound, once each";
    EXPECT_NEAR(screen->m_imageIndex, lever->m_imageIndex, 0.5) << "the screen trails by a step at most";
    // A fresh mark is needed because SoundsSince starts a sound of its own, which would otherwise
    // be counted in the next reading.
    mark = SoundMark();
    Frames(10);
    EXPECT_FLOAT_EQ(lever->m_imageIndex, 14) << "full while someone stays";
    EXPECT_EQ(SoundsSince(mark), 0);
    // Either tint passes, so the check does not depend on which of the two the lever shows at this
    // step.
    EXPECT_TRUE(lever->m_imageBlend == static_cast<uint32_t>(game::c_aqua) ||
                lever->m_imageBlend == static_cast<uint32_t>(game::c_white));

    // Stepping away: the cancel sound once, and empty in 28 steps.
    Command_InstanceDestroy(floor);
    StandAt(kX + 200, kY + 39);
    mark = SoundMark();
    steps = 0;
    while (lever->m_imageIndex > 0 && steps < 40) steps += Frames(1);
    EXPECT_EQ(steps, 28);
    EXPECT_EQ(SoundsSince(mark), 1);

    // Switched off: frame 0 in grey even with the player under it; the screen drifts back.
    StandAt(kX, kY + 39);
    // Ten steps bring the lever to about image 5, so the 0 expected after switching off can only
    // be a jump, not the half-image drain.
    Frames(10);
    game::SetV(lever, VAR_state, 1);
    Frames(1);
    EXPECT_FLOAT_EQ(lever->m_imageIndex, 0);
    EXPECT_EQ(lever->m_imageBlend, static_cast<uint32_t>(game::c_gray));
    // The screen does not jump with the lever: it loses half an image a step from wherever it
    // stood.
    const float before = screen->m_imageIndex;
    Frames(1);
    EXPECT_NEAR(screen->m_imageIndex, before - 0.5, 1e-6);
}

TEST_F(JellyArena, AGiantLightsBeamReachesTheFloorOrTheRoomsBottom) {
    EnterWith();
    CInstance* wall = game::Make(o_wall_1, kCornerX, 2200);  // its top at 2192
    ASSERT_NE(wall, nullptr);
    CInstance* lamp = game::Make(o_giant_light, kCornerX, 2000);
    CInstance* open = game::Make(o_giant_light, kCornerX + 200, 5000);  // nothing below it
    Frames(5);
    // Beam length is in units of 16 pixels, measured from 32 above the lamp's origin: (2192 -
    // 1968) / 16 = 14, the same 14 the beam's x scale must show below.
    EXPECT_DOUBLE_EQ(Var(lamp, VAR_beam_len), (2192 - (2000 - 32)) / 16.0);
    // Here the figures are (6400 - 4968) / 16 = 89.5, so the length is not rounded to whole units.
    EXPECT_DOUBLE_EQ(Var(open, VAR_beam_len), (6400 - (5000 - 32)) / 16.0) << "the scan ends at the room's bottom";
    UserEvent(lamp, 0);
    CInstance* beam = game::Find(Var(lamp, VAR_beam));
    ASSERT_NE(beam, nullptr);
    EXPECT_EQ(beam->m_objectIndex, o_light_permanent);
    EXPECT_DOUBLE_EQ(beam->m_y, 2000 - 32);
    EXPECT_FLOAT_EQ(beam->m_imageXscale, 14);
    EXPECT_FLOAT_EQ(beam->m_imageYscale, 7);
    EXPECT_FLOAT_EQ(beam->m_imageAngle, 270);
    // The id is copied because the beam's pointer must not be read once the toggle has destroyed
    // it.
    const double beamId = beam->m_id;
    UserEvent(lamp, 0);
    Frames(1);
    EXPECT_FALSE(game::Exists(beamId)) << "a second toggle puts it out";
    UserEvent(lamp, 0);
    CInstance* again = game::Find(Var(lamp, VAR_beam));
    ASSERT_NE(again, nullptr);
    EXPECT_FLOAT_EQ(again->m_imageXscale, 14);
}

TEST_F(JellyArena, AButtonLightsTheNearestIdleBigLamp) {
    EnterWith();
    CInstance* button = PlacedAt(o_jelly_button, 4328, 4088);
    // This lamp hangs 360 pixels straight above the button; the other, 144 pixels to the side, is
    // about 388 away, so the nearest one is unambiguous.
    CInstance* lamp = PlacedAt(o_big_lamp, 4328, 3728);
    ASSERT_NE(button, nullptr);
    ASSERT_NE(lamp, nullptr);
    EXPECT_LT(Alarm(lamp, 1), 0) << "idle";
    UserEvent(button, 0);
    EXPECT_FLOAT_EQ(button->m_imageIndex, 0) << "no player on it: nothing";
    EXPECT_LT(Alarm(lamp, 1), 0);
    player_->SetPosition(4328, 4087);  // standing on the floor, on the button
    const double mark = SoundMark();
    UserEvent(button, 0);
    EXPECT_FLOAT_EQ(button->m_imageIndex, 1);
    EXPECT_EQ(SoundsSince(mark), 1);
    // An alarm of 1 runs out on the next step, which is why one frame is enough for the light to
    // appear.
    EXPECT_DOUBLE_EQ(Alarm(lamp, 1), 1);
    Frames(1);
    EXPECT_TRUE(game::Exists(Var(lamp, VAR_mylight))) << "lit on the next step";
    // Read after the frame and compared with no further step between, so the lamp's own countdown
    // cannot account for a difference.
    const double running = Alarm(lamp, 1);
    UserEvent(button, 0);
    EXPECT_DOUBLE_EQ(Alarm(lamp, 1), running) << "a lamp already running is left alone";
    EXPECT_LT(Alarm(PlacedAt(o_big_lamp, 4472, 3728), 1), 0) << "the other lamp stays idle";
    player_->SetPosition(4200, 4087);
    Frames(1);
    EXPECT_FLOAT_EQ(button->m_imageIndex, 0) << "it pops up when the player leaves";
}

TEST_F(JellyArena, TheGatesCloseIn54StepsAndLeaveTheirWall) {
    EnterWith();
    CInstance* gates = PlacedAt(o_jelly_gates, kHomeX, 3840);
    ASSERT_NE(gates, nullptr);
    // Only the state is set by hand; the gates then run to state 2 by themselves, and the cap of
    // 80 stops the loop if they do not.
    game::SetV(gates, VAR_state, 1);
    int steps = 0;
    while (State(gates) != 2 && steps < 80) steps += Frames(1);
    EXPECT_EQ(steps, 54);
    EXPECT_FLOAT_EQ(gates->m_imageIndex, 40);
    CInstance* wall = game::Find(Var(gates, VAR_gate_wall));
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->m_objectIndex, o_wall_1);
    EXPECT_DOUBLE_EQ(wall->m_x, kHomeX);
    EXPECT_DOUBLE_EQ(wall->m_y, 3840);
    EXPECT_DOUBLE_EQ(Var(wall, VAR_width), 112);
    EXPECT_DOUBLE_EQ(Var(wall, VAR_height), 32);
    EXPECT_TRUE(Playing(snd_medusa_door_closed));
    Frames(10);
    EXPECT_DOUBLE_EQ(State(gates), 2) << "they never reopen";
}

TEST_F(JellyArena, TheLastHitEndsInTheFallTheBurstTheCharmAndTheFlag) {
    // These flags bring the boss back with one hit point, so a single light is the last hit.
    EnterWith({"medusa_free", "medusa_2hp", "medusa_1hp"});
    CInstance* boss = Boss();
    ASSERT_NE(boss, nullptr);
    // This event puts the boss in its fighting stage, state 3, where a light costs a hit point.
    UserEvent(boss, 3);
    const double x = boss->m_x, id = boss->m_id;
    CInstance* light = LightOn(boss);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(boss, VAR_hp), 0);
    Command_InstanceDestroy(light);
    double fastest = 0;
    int shards = 0;
    // The loop also stops if the speed passes 16, leaving the boss alive for the assertion after
    // it to report. The shard count is overwritten on each pass, so the value kept comes from the
    // step in which the boss died.
    while (Alive(id) && fastest <= 16) {
        Frames(1);
        // The boss's pointer is valid only while its id still exists, so the speed is not read
        // after the step that kills it.
        if (Alive(id)) fastest = std::max(fastest, static_cast<double>(boss->m_vspeed));
        shards = static_cast<int>(Count(o_jelly_shield_break));
    }
    ASSERT_FALSE(Alive(id)) << "it died on the floor";
    EXPECT_LE(fastest, 16);
    EXPECT_EQ(shards, 60);
    EXPECT_EQ(Count(o_jelly_big_explosion), 1u);
    const auto charms = Exactly(o_superjump_grab);
    ASSERT_EQ(charms.size(), 1u);
    EXPECT_DOUBLE_EQ(charms[0]->m_xstart, x);
    EXPECT_GE(Count(o_seller_destroyer), 1u) << "the screen flash";
    for (CInstance* w : Exactly(o_wall_armored)) EXPECT_FLOAT_EQ(w->m_imageIndex, 1);
    EXPECT_EQ(Count(o_wire_std) + Count(o_jelly_charger) + Count(o_jelly_engine), 0u);
    EXPECT_TRUE(Quest("medusa_defeat"));
    EXPECT_DOUBLE_EQ(Music(), mfx_ability) << "the charm's theme";

    // The fall's speed is cut to 16 in every step however long it is; the runner adds the step's
    // gravity after that, so a long fall moves 16.5 pixels a step.
    CInstance* faller = CornerBoss(100);
    game::SetV(faller, VAR_state, 5);
    game::SetV(faller, VAR_hp, 0);
    // At half a pixel of gravity a step, 16 is reached in about 32 steps, so 60 leave the faller
    // well into its steady speed.
    Frames(60);
    const float y = faller->m_y;
    Frames(1);
    EXPECT_FLOAT_EQ(faller->m_y - y, 16.5f);
    EXPECT_FLOAT_EQ(faller->m_vspeed, 16.5f);
}

TEST_F(JellyArena, TheCharmGivesTheElectroJumpOnce) {
    EnterWith();
    CInstance* charm = game::Make(o_superjump_grab, kCornerX, 2000);
    ASSERT_NE(charm, nullptr);
    EXPECT_DOUBLE_EQ(Music(), mfx_ability);
    Frames(3);
    EXPECT_GE(charm->m_imageAlpha, 0.4f);
    EXPECT_LT(charm->m_imageAlpha, 0.7f);
    EXPECT_LE(std::fabs(charm->m_y - 2000), 4);
    // Checked beforehand, so that finding none after the pickup proves they were removed.
    ASSERT_FALSE(Exactly(o_jelly_player).empty());
    StandAt(kCornerX, 2009);
    // The player's place is noted before the pickup step, and compared with the text's start
    // position, which stays put if the text moves.
    const double px = player_->m_x, py = player_->m_y;
    Frames(1);
    EXPECT_TRUE(Exactly(o_superjump_grab).empty());
    EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_IS_SUPERJUMP), 1);
    EXPECT_TRUE(Quest("superjump"));
    EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_FORCE_SAVE), 1);
    EXPECT_DOUBLE_EQ(Music(), mfx_underground);
    EXPECT_TRUE(Exactly(o_jelly_player).empty()) << "the arena's music zones go";
    bool text = false;
    for (CInstance* t : Exactly(o_checkpoint_text))
        if (Text(t, VAR_text) == "YOU'VE GOT ELECTRO JUMP!") {
            text = true;
            EXPECT_DOUBLE_EQ(t->m_xstart, px);
            EXPECT_DOUBLE_EQ(t->m_ystart, py - 8) << "8 pixels above the player";
        }
    EXPECT_TRUE(text);
}

TEST_F(JellyArena, TheBossDrawsOneHitPointLightPerHitPointLeft) {
    EnterWith();
    const auto [cx, cy] = ViewCentre();
    CInstance* boss = game::Make(o_jiant_jelly, cx, cy - 40);
    ASSERT_NE(boss, nullptr);
    const double lights[3][2] = {{36, -11}, {32, -36}, {14, -59}};
    for (double hp : {3.0, 2.0, 1.0, 0.0}) {
        game::SetV(boss, VAR_hp, hp);
        // The box spans 5 pixels left to 55 right of the boss and from 75 above to 5 below, enough
        // for the three light offsets with their bob.
        const auto quads = QuadsNear(boss->m_x + 25, boss->m_y - 35, 30, 40);
        // The angle is read after the frame, so it matches what was drawn. At 90 degrees the bob
        // is -2, two pixels up.
        const double bob = std::round(std::sin(Var(boss, VAR_dir) * M_PI / 180) * -2);
        int lit = 0, glass = 0;
        for (int k = 0; k < 3; ++k) {
            int here = 0;
            for (const Quad& q : quads)
                if (std::fabs(q.width - 21) < 0.5 && std::fabs(q.x - (boss->m_x + lights[k][0] + 0.5)) < 2 &&
                    std::fabs(q.y - (boss->m_y + bob + lights[k][1] + 0.5)) < 2)
                    ++here;
            // One matching quad at a place is the glass alone; a second on top is the lit light.
            // With 2 hit points the places hold 2, 2 and 1 quads, giving 3 glasses and 2 lit.
            glass += here > 0;
            lit += here > 1;
        }
        EXPECT_EQ(glass, 3) << "the glass of all three, hp " << hp;
        EXPECT_EQ(lit, static_cast<int>(hp)) << "hp " << hp;
    }
}

TEST_F(JellyArena, TheGaugeJittersOnlyIdleAndTheGeneratorSpraysEightSparks) {
    EnterWith();
    CInstance* gauge = game::Make(o_jelly_power_indicator, kCornerX, 2000);
    ASSERT_NE(gauge, nullptr);
    for (int k = 0; k < 60; ++k) {
        Frames(1);
        const double level = Var(gauge, VAR_frame);
        EXPECT_TRUE(level == 1 || level == 2 || level == 3) << level;
    }
    game::SetV(gauge, VAR_state, 1);
    // Level 7 lies outside the idle range of 1 to 3, so any jitter still running would show.
    game::SetV(gauge, VAR_frame, 7);
    Frames(20);
    EXPECT_DOUBLE_EQ(Var(gauge, VAR_frame), 7) << "draining: the level is the scene's";
    EXPECT_DOUBLE_EQ(Var(gauge, VAR_glow_color), game::c_maroon);

    CInstance* source = game::Make(o_jelly_power_source, kCornerX + 100, 2000);
    ASSERT_NE(source, nullptr);
    EXPECT_DOUBLE_EQ(Alarm(source, 0), 10);
    const size_t before = Count(o_spark);
    // Calling the alarm directly lets no step pass, so no spark can expire before the count. The
    // difference leaves out sparks already in the room.
    twl_Object_o_jelly_power_source_Alarm_0(source, source);
    EXPECT_EQ(Count(o_spark) - before, 8u);
    EXPECT_GE(Alarm(source, 0), 30);
    EXPECT_LE(Alarm(source, 0), 120);
}

TEST_F(JellyArena, TheBeatenBossFlashesWhiteAfterEveryTenStepsOfAqua) {
    EnterWith();
    CInstance* boss = CornerBoss(2000);
    ASSERT_NE(boss, nullptr);
    twl_Object_o_jiant_jelly_Alarm_3(boss, boss);
    EXPECT_EQ(boss->m_imageBlend, static_cast<uint32_t>(game::c_aqua)) << "alive: nothing";
    EXPECT_DOUBLE_EQ(Alarm(boss, 3), 10);
    game::SetV(boss, VAR_hp, 0);
    twl_Object_o_jiant_jelly_Alarm_3(boss, boss);
    EXPECT_EQ(boss->m_imageBlend, static_cast<uint32_t>(game::c_white));
    // White is held for 3 steps and aqua for 10, so the alarm's next delay depends on the colour
    // just set.
    EXPECT_DOUBLE_EQ(Alarm(boss, 3), 3);
    twl_Object_o_jiant_jelly_Alarm_3(boss, boss);
    EXPECT_EQ(boss->m_imageBlend, static_cast<uint32_t>(game::c_aqua));
    EXPECT_DOUBLE_EQ(Alarm(boss, 3), 10);
    // Beaten and on its way home it blinks every 3 steps instead of throwing mines.
    game::SetV(boss, VAR_state, 4);
    const bool shown = boss->m_visible;
    twl_Object_o_jiant_jelly_Alarm_1(boss, boss);
    EXPECT_NE(boss->m_visible, shown);
    EXPECT_EQ(Count(o_jellly_mine), 0u);
    Command_InstanceDestroy(boss);
}

}  // namespace
