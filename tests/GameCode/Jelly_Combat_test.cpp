// The giant jelly's combat: its room start restores the stage from the quest flags; its alarms
// keep their rhythms and the hazards they make change with the hit points; a light costs one hit
// point per hit and a pusher kicks it away within its range; its engines circle it, its shield
// bursts into 20 shards and the medusa wires wake 15 steps later, overload and die hit by hit; a
// strike passes through platforms for its first 32 pixels; the countdown shows the seconds to the
// next charge, rounded and clamped; an electric wire is drawn in 32-pixel tiles.
#include <algorithm>
#include <string>
#include <vector>

#include "GameCode/JellyFixture.h"

using namespace jellytest;

namespace {

class JellyCombat : public JellyTest {};

TEST_F(JellyCombat, RoomStartPutsTheFightBackWhereTheFlagsLeftIt) {
    struct Case {
        std::vector<std::string> flags;
        bool boss;
        double y, hp, state;
        size_t wires, shields, rewards;
        double superjump;
    };
    const std::vector<std::string> down = {"medusa_free"}, one = {"medusa_free", "medusa_2hp"},
                                   two = {"medusa_free", "medusa_2hp", "medusa_1hp"},
                                   beaten = {"medusa_free", "vix_jelly",  "medusa_activate",
                                             "medusa_2hp",  "medusa_1hp", "medusa_defeat"};
    std::vector<std::string> taken = beaten;
    taken.push_back("superjump");
    const Case cases[] = {
        {{}, true, kHomeY, 3, 0, 3, 1, 0, 0},
        {down, true, kFightY, 3, 2, 3, 1, 0, 0},
        {one, true, kFightY, 2, 2, 2, 1, 0, 0},
        {two, true, kFightY, 1, 2, 1, 1, 0, 0},
        {beaten, false, 0, 0, 0, 0, 0, 1, 0},
        {taken, false, 0, 0, 0, 0, 0, 0, 1},
        // A fight already started: no shield, and the boss fights on (its start scene's room start
        // runs before its own).
        {{"medusa_free", "vix_jelly", "medusa_activate"}, true, kFightY, 3, 3, 3, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags.size());
        EnterWith(c.flags);
        CInstance* boss = Boss();
        ASSERT_EQ(boss != nullptr, c.boss);
        if (boss) {
            EXPECT_DOUBLE_EQ(boss->m_y, c.y);
            EXPECT_DOUBLE_EQ(Var(boss, VAR_hp), c.hp);
            EXPECT_DOUBLE_EQ(State(boss), c.state);
            EXPECT_EQ(Count(o_jelly_engine), 6u);
        } else {
            EXPECT_EQ(Count(o_jelly_engine), 0u) << "the boss's going takes its engines";
            EXPECT_EQ(Count(o_jelly_charger), 0u) << "and the chargers";
            EXPECT_EQ(Count(o_vix_underground_1), 0u);
        }
        EXPECT_EQ(Count(o_wire_medusa), c.wires);
        EXPECT_EQ(Count(o_jelly_shield), c.shields);
        EXPECT_EQ(Count(o_jelly_activator), c.y == kFightY || !c.boss ? 0u : 1u);
        const auto rewards = Exactly(o_superjump_grab);
        EXPECT_EQ(rewards.size(), c.rewards);
        for (CInstance* r : rewards) {
            EXPECT_DOUBLE_EQ(r->m_xstart, kHomeX);
            EXPECT_DOUBLE_EQ(r->m_ystart, kFightY + 24) << "24 pixels below the boss's place";
        }
        EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_IS_SUPERJUMP), c.superjump);
        EXPECT_FALSE(g_ErrorOccurred) << "a wire that never woke goes quietly";
        End();
    }
}

TEST_F(JellyCombat, AlarmsStartAndReArmOnTheirRhythms) {
    EnterWith();
    CInstance* boss = CornerBoss();
    ASSERT_NE(boss, nullptr);
    const struct {
        int alarm;
        double low, high;
    } first[] = {{0, 90, 90}, {1, 30, 30},  {2, 300, 300}, {3, 10, 10}, {4, 60, 90},
                 {5, 60, 90}, {6, 90, 120}, {7, -1, -1},   {8, 30, 30}, {11, -1, -1}};
    for (const auto& f : first) {
        EXPECT_GE(Alarm(boss, f.alarm), f.low) << "alarm " << f.alarm;
        EXPECT_LE(Alarm(boss, f.alarm), f.high) << "alarm " << f.alarm;
    }
    EXPECT_DOUBLE_EQ(Var(boss, VAR_hp), 3);
    EXPECT_DOUBLE_EQ(Var(boss, VAR_strike_delay), 90);
    EXPECT_FLOAT_EQ(boss->m_friction, 0.5f);
    int engines = 0;
    for (CInstance* e : Exactly(o_jelly_engine))
        if (Var(e, VAR_host) == boss->m_id) {
            EXPECT_DOUBLE_EQ(Var(e, VAR_rad), 48);
            EXPECT_DOUBLE_EQ(std::fmod(Var(e, VAR_dir), 60), 0);
            ++engines;
        }
    EXPECT_EQ(engines, 6);

    // Waiting at the top: every alarm only re-arms itself; no hazard is made.
    twl_Object_o_jiant_jelly_Alarm_0(boss, boss);
    EXPECT_DOUBLE_EQ(Alarm(boss, 0), 90);
    twl_Object_o_jiant_jelly_Alarm_1(boss, boss);
    EXPECT_DOUBLE_EQ(Alarm(boss, 1), 3);
    twl_Object_o_jiant_jelly_Alarm_2(boss, boss);
    EXPECT_DOUBLE_EQ(Alarm(boss, 2), 30) << "the charge waits for the fight";
    EXPECT_DOUBLE_EQ(Alarm(boss, 7), -1);
    twl_Object_o_jiant_jelly_Alarm_6(boss, boss);
    EXPECT_GE(Alarm(boss, 6), 150);
    EXPECT_LE(Alarm(boss, 6), 210);
    twl_Object_o_jiant_jelly_Alarm_8(boss, boss);
    EXPECT_DOUBLE_EQ(Alarm(boss, 8), 30);
    EXPECT_EQ(Count(o_jelly_strike) + Count(o_jelly_bomb) + Count(o_jelly_damager), 0u);

    // Down (stage 2): strikes fall from 48 pixels below it; fighting: the charge and discharge.
    game::SetV(boss, VAR_state, 2);
    twl_Object_o_jiant_jelly_Alarm_0(boss, boss);
    const auto strikes = Exactly(o_jelly_strike);
    ASSERT_EQ(strikes.size(), 1u);
    EXPECT_DOUBLE_EQ(strikes[0]->m_y, boss->m_y + 48);
    EXPECT_FLOAT_EQ(strikes[0]->m_vspeed, 8);
    game::SetV(boss, VAR_state, 3);
    twl_Object_o_jiant_jelly_Alarm_2(boss, boss);
    EXPECT_DOUBLE_EQ(Alarm(boss, 7), 60);
    for (CInstance* c : Exactly(o_jelly_charger)) EXPECT_DOUBLE_EQ(Alarm(c, 0), 60);
    twl_Object_o_jiant_jelly_Alarm_7(boss, boss);
    EXPECT_DOUBLE_EQ(Alarm(boss, 2), 300);
    EXPECT_EQ(Count(o_medusa_electrohazzard), 16u) << "a cube at every charger";
    EXPECT_EQ(Count(o_medusa_electrowire), 10u) << "a wire along every plain wire";
    for (CInstance* w : Exactly(o_medusa_electrowire)) EXPECT_DOUBLE_EQ(Alarm(w, 0), 90);
    Command_InstanceDestroy(boss);
}

TEST_F(JellyCombat, TheHazardMixFollowsTheHitPoints) {
    EnterWith();
    CInstance* boss = CornerBoss();
    ASSERT_NE(boss, nullptr);
    CInstance* platform = game::Make(o_platfrom_medusa, kCornerX, 3200);
    ASSERT_NE(platform, nullptr);
    game::SetV(boss, VAR_state, 3);
    struct Case {
        double hp;
        size_t mines, bombs;
        double low, high;  // the small jellies' bob
    };
    for (const Case& c : {Case{3, 2, 0, 32, 64}, Case{2, 0, 12, 64, 96}, Case{1, 2, 12, 96, 128}}) {
        SCOPED_TRACE(c.hp);
        game::SetV(boss, VAR_hp, c.hp);
        game::SetV(boss, VAR_platform, platform->m_id);
        for (int k = 0; k < 20; ++k) twl_Object_o_jiant_jelly_Alarm_4(boss, boss);
        const auto jellies = Exactly(o_jelly_small);
        EXPECT_EQ(jellies.size(), 40u);
        for (CInstance* j : jellies) {
            EXPECT_DOUBLE_EQ(j->m_y, 3200) << "on the platform's height";
            EXPECT_DOUBLE_EQ(std::fabs(j->m_x - boss->m_x), 32);
            EXPECT_FLOAT_EQ(std::fabs(j->m_hspeed), 2);
            EXPECT_GE(Var(j, VAR_radius), c.low);
            EXPECT_LE(Var(j, VAR_radius), c.high);
            EXPECT_GE(Var(j, VAR_anglespeed), 2);
            EXPECT_LT(Var(j, VAR_anglespeed), 5);
        }
        twl_Object_o_jiant_jelly_Alarm_5(boss, boss);
        EXPECT_EQ(Count(o_jellly_mine), c.mines) << "sliding mines";
        for (CInstance* m : Exactly(o_jellly_mine)) EXPECT_FLOAT_EQ(std::fabs(m->m_hspeed), 6);
        const double mark = SoundMark();
        twl_Object_o_jiant_jelly_Alarm_6(boss, boss);
        EXPECT_EQ(Count(o_jelly_bomb), c.bombs);
        EXPECT_EQ(SoundsSince(mark), 0) << "out of view: no shield sound";
        twl_Object_o_jiant_jelly_Alarm_8(boss, boss);
        const auto pushers = Exactly(o_jelly_damager);
        ASSERT_EQ(pushers.size(), 2u);
        EXPECT_FLOAT_EQ(pushers[0]->m_hspeed + pushers[1]->m_hspeed, 0);
        EXPECT_FLOAT_EQ(std::fabs(pushers[0]->m_hspeed), 10);
        EXPECT_DOUBLE_EQ(pushers[0]->m_x, player_->m_x) << "at the player's x";
        EXPECT_DOUBLE_EQ(pushers[0]->m_y, 3200) << "on the platform's height";
        for (int object : {o_jelly_small, o_jellly_mine, o_jelly_bomb, o_jelly_damager}) DestroyAll(object);
    }
    // The platform is kept while the player stands on one (the player records it), and held 90
    // steps more once the player has left.
    CInstance* stand = StandAt(kCornerX, 2500);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_ground_id), stand->m_id);
    game::SetV(boss, VAR_platform, platform->m_id);
    Frames(3);
    EXPECT_DOUBLE_EQ(Var(boss, VAR_platform), platform->m_id);
    EXPECT_DOUBLE_EQ(Var(boss, VAR_track_time), 90);
    Command_InstanceDestroy(stand);
    player_->SetPosition(static_cast<float>(kCornerX), 2200);  // in the air
    Frames(2);
    EXPECT_DOUBLE_EQ(Var(boss, VAR_platform), game::noone);
    EXPECT_LT(Var(boss, VAR_track_time), 90);
    // No platform (never landed on, or gone): no jellies, sliding mines or pushers.
    game::SetV(boss, VAR_hp, 1);
    game::SetV(boss, VAR_platform, game::noone);
    twl_Object_o_jiant_jelly_Alarm_4(boss, boss);
    twl_Object_o_jiant_jelly_Alarm_5(boss, boss);
    twl_Object_o_jiant_jelly_Alarm_8(boss, boss);
    EXPECT_EQ(Count(o_jelly_small) + Count(o_jellly_mine) + Count(o_jelly_damager), 0u);
    // A beaten boss strikes no more.
    game::SetV(boss, VAR_hp, 0);
    twl_Object_o_jiant_jelly_Alarm_0(boss, boss);
    EXPECT_EQ(Count(o_jelly_strike), 0u);
    Command_InstanceDestroy(boss);
}

TEST_F(JellyCombat, ALightCostsOneHitPointPerHitAndAPushKicksItAway) {
    EnterWith({"medusa_free"});
    CInstance* boss = Boss();
    ASSERT_NE(boss, nullptr);
    UserEvent(boss, 3);
    EXPECT_DOUBLE_EQ(State(boss), 3);
    for (CInstance* c : Exactly(o_jelly_countdown)) EXPECT_TRUE(c->m_visible) << "the countdowns show";

    // A pusher outside the fight goes without moving the boss.
    game::SetV(boss, VAR_state, 2);
    CInstance* pusher = game::Make(o_jelly_damager, boss->m_x + 60, boss->m_y);
    game::SetHspeed(pusher, -10);
    ASSERT_TRUE(FramesUntil([&] { return Count(o_jelly_damager) == 0; }, 10));
    EXPECT_FLOAT_EQ(boss->m_hspeed, 0);
    EXPECT_GE(Count(o_helelvator_shoot_effect), 1u) << "a gone pusher leaves its flash";

    // Fighting: pushed from the right it is kicked at 4 pixels a step to the left, which friction
    // takes down by 0.5 a step (the runner applies friction before each move: 3.5 + 3 + ... + 0.5).
    game::SetV(boss, VAR_state, 3);
    game::SetV(boss, VAR_track_time, 1000);  // it holds its place
    pusher = game::Make(o_jelly_damager, boss->m_x + 60, boss->m_y);
    game::SetHspeed(pusher, -10);
    ASSERT_TRUE(FramesUntil([&] { return Count(o_jelly_damager) == 0; }, 10));
    EXPECT_FLOAT_EQ(boss->m_hspeed, -4);
    Frames(12);
    EXPECT_NEAR(boss->m_x, kHomeX - 14, 1e-3);
    // Carried past 176 pixels from home it is cut back there, and stopped.
    boss->SetPosition(static_cast<float>(kHomeX + 190), boss->m_y);
    game::SetHspeed(boss, 3);
    Frames(1);
    EXPECT_NEAR(boss->m_x, kHomeX + 176, 1e-3);
    EXPECT_FLOAT_EQ(boss->m_hspeed, 0);
    boss->SetPosition(static_cast<float>(kHomeX), boss->m_y);

    // A light on it: one hit point, the hit stage, strikes twice as often; none more while hit.
    CInstance* light = LightOn(boss);
    game::SetV(boss, VAR_track_time, 0);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(boss, VAR_hp), 2);
    EXPECT_DOUBLE_EQ(State(boss), 4);
    EXPECT_DOUBLE_EQ(Var(boss, VAR_strike_delay), 45);
    // Moved off home during the hit: the light keeps touching but costs nothing until it is back.
    boss->SetPosition(static_cast<float>(kHomeX + 40), boss->m_y);
    ASSERT_TRUE(FramesUntil([&] { return Count(o_jellly_mine) >= 2; }, 30)) << "rage mines on the way home";
    EXPECT_DOUBLE_EQ(Var(boss, VAR_hp), 2);
    EXPECT_DOUBLE_EQ(State(boss), 4);
    for (CInstance* m : Exactly(o_jellly_mine)) {
        EXPECT_DOUBLE_EQ(Var(m, VAR_mode), 1) << "thrown";
        EXPECT_FLOAT_EQ(m->m_friction, 0.1f);
    }
    // Home again the hit ends (its flag, the wire below gone), and the light still on it is the
    // next contact at once.
    ASSERT_TRUE(FramesUntil([&] { return Var(boss, VAR_hp) < 2; }, 60));
    EXPECT_DOUBLE_EQ(Var(boss, VAR_hp), 1);
    EXPECT_DOUBLE_EQ(boss->m_x, kHomeX);
    EXPECT_TRUE(Quest("medusa_2hp"));
    EXPECT_FALSE(Quest("medusa_1hp"));
    EXPECT_EQ(Count(o_wire_medusa), 2u) << "the wire below goes at the end of the hit";
    Command_InstanceDestroy(light);
    ASSERT_TRUE(FramesUntil([&] { return State(boss) == 3; }, 5));
    EXPECT_TRUE(Quest("medusa_1hp"));
    EXPECT_EQ(Count(o_wire_medusa), 1u);
    Frames(5);
    EXPECT_DOUBLE_EQ(Var(boss, VAR_hp), 1) << "no light, no loss";
}

TEST_F(JellyCombat, EnginesCircleTheBossBrighterBehindThanInFront) {
    EnterWith();
    CInstance* boss = Boss();
    ASSERT_NE(boss, nullptr);
    const auto engines = Exactly(o_jelly_engine);
    ASSERT_EQ(engines.size(), 6u);
    Frames(100);
    for (size_t a = 0; a < engines.size(); ++a)
        for (size_t b = a + 1; b < engines.size(); ++b) {
            const double gap = std::fmod(std::fabs(Var(engines[a], VAR_dir) - Var(engines[b], VAR_dir)), 60);
            EXPECT_TRUE(gap < 1e-6 || gap > 60 - 1e-6) << "60 degrees apart";
        }
    CInstance* e = engines[0];
    struct Case {
        double dir, alpha, depth, next;
    };
    for (const Case& c : {Case{0, 1, 5, 5}, Case{180, 0.5, -5, 185},
                          Case{355, 0.75 + 0.25 * std::cos(5 * M_PI / 180), 4, 360}, Case{360, 1, 5, 5}}) {
        game::SetV(e, VAR_dir, c.dir);
        twl_Object_o_jelly_engine_Step_2(e, e);
        EXPECT_NEAR(e->m_imageAlpha, c.alpha, 1e-6) << c.dir;
        EXPECT_DOUBLE_EQ(Var(e, VAR_depth), c.depth) << c.dir;
        EXPECT_DOUBLE_EQ(Var(e, VAR_dir), c.next) << "wrapped only past 360";
        EXPECT_NEAR(e->m_x, boss->m_x + 48 * std::sin(c.next * M_PI / 180), 1e-3);
        EXPECT_NEAR(e->m_y, boss->m_y + 32 + Var(e, VAR_wobble), 1e-3);
    }
}

TEST_F(JellyCombat, TheShieldBurstsAndTheWiresWakeOverloadAndDie) {
    EnterWith({"medusa_free"});
    CInstance* boss = Boss();
    ASSERT_NE(boss, nullptr);
    Frames(1);  // the shield follows the lowered boss
    const auto shields = Exactly(o_jelly_shield);
    ASSERT_EQ(shields.size(), 1u);
    const double sx = shields[0]->m_x, sy = shields[0]->m_y;
    EXPECT_DOUBLE_EQ(sy, boss->m_y - 24);
    // Dormant wires neither hurt nor carry.
    EXPECT_EQ(Count(o_medusa_electrowire) + Count(o_platfrom_medusa), 0u);
    UserEvent(boss, 2);
    EXPECT_EQ(Count(o_jelly_shield), 0u);
    const auto shards = Exactly(o_jelly_shield_break);
    ASSERT_EQ(shards.size(), 20u);
    EXPECT_NEAR(shards[0]->m_x, sx + 64, 1e-3);
    EXPECT_NEAR(shards[0]->m_y, sy, 1e-3);
    EXPECT_NEAR(shards[0]->m_direction, 0, 1e-3) << "the first points right";
    for (CInstance* s : shards) EXPECT_NEAR(std::hypot(s->m_x - sx, s->m_y - sy), 64, 1e-3);
    EXPECT_DOUBLE_EQ(Alarm(boss, 11), 15);
    Frames(14);
    EXPECT_EQ(Count(o_medusa_electrowire), 0u);
    Frames(1);
    ASSERT_EQ(Count(o_medusa_electrowire), 3u) << "15 steps after the shield broke";
    ASSERT_EQ(Count(o_platfrom_medusa), 3u);
    for (CInstance* w : Exactly(o_wire_medusa)) {
        CInstance* elec = game::Find(Var(w, VAR_elec));
        CInstance* plat = game::Find(Var(w, VAR_plat));
        ASSERT_NE(elec, nullptr);
        ASSERT_NE(plat, nullptr);
        EXPECT_FLOAT_EQ(elec->m_imageXscale, w->m_imageXscale);
        EXPECT_FLOAT_EQ(plat->m_imageXscale, w->m_imageXscale);
        EXPECT_DOUBLE_EQ(plat->m_y, w->m_y);
        EXPECT_LT(Alarm(elec, 0), 0) << "a lasting wire";
    }
    // A hit overloads only the wire nearest below home; the others keep their aqua.
    UserEvent(boss, 3);
    CInstance* light = LightOn(boss);
    Frames(1);
    Command_InstanceDestroy(light);
    CInstance* hit = game::Find(
        game::Call(boss, boss, FUNC_instance_nearest, {boss->m_xstart, boss->m_y + 128, o_wire_medusa}).Real());
    ASSERT_NE(hit, nullptr);
    const double hitElec = Var(hit, VAR_elec), hitPlat = Var(hit, VAR_plat);
    for (CInstance* w : Exactly(o_wire_medusa))
        EXPECT_DOUBLE_EQ(Var(game::Find(Var(w, VAR_elec)), VAR_overload), w == hit ? 1 : 0);
    Frames(1);
    for (CInstance* w : Exactly(o_wire_medusa)) {
        const uint32_t blend = game::Find(Var(w, VAR_elec))->m_imageBlend;
        if (w != hit) {
            EXPECT_EQ(blend, static_cast<uint32_t>(game::c_aqua));
        }
    }
    // Back home the hit ends: the wire goes, its platform at once, its electric wire after 30 steps.
    ASSERT_TRUE(FramesUntil([&] { return !Alive(hitPlat); }, 10));
    EXPECT_TRUE(Alive(hitElec));
    EXPECT_DOUBLE_EQ(Alarm(game::Find(hitElec), 0), 30);
    Frames(29);
    EXPECT_TRUE(Alive(hitElec));
    Frames(1);
    EXPECT_FALSE(Alive(hitElec));
    // A wire that never woke goes without touching anything else.
    CInstance* dormant = game::Make(o_wire_medusa, kCornerX, 3000);
    const size_t electric = Count(o_medusa_electrowire), platforms = Count(o_platfrom_medusa);
    Command_InstanceDestroy(dormant);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
    EXPECT_EQ(Count(o_medusa_electrowire), electric);
    EXPECT_EQ(Count(o_platfrom_medusa), platforms);
}

TEST_F(JellyCombat, AStrikePassesPlatformsForItsFirst32PixelsThenSplits) {
    EnterWith();
    // A thin platform across the strike's body at its start (it leaves it within 32 pixels), a
    // floor 96 pixels below (clear of the mirror band at the line).
    game::Make(o_platform_1, kCornerX, 2004);
    CInstance* floor = game::Make(o_wall_1, kCornerX, 2104);
    game::SetXscale(floor, 10);
    game::SetV(floor, VAR_width, 160);
    game::SetV(floor, VAR_height, 16);
    CInstance* strike = game::Make(o_jelly_strike, kCornerX, 2000);
    game::SetVspeed(strike, 8);
    const double id = strike->m_id;
    ASSERT_TRUE(FramesUntil([&] { return !Alive(id); }, 30));
    const auto sparks = Exactly(o_jellly_strike_spark);
    ASSERT_EQ(sparks.size(), 2u) << "it split on the floor, not on the platform";
    EXPECT_DOUBLE_EQ(sparks[0]->m_ystart, 2104 - 8 - 6) << "sitting on the floor's top";
    EXPECT_FLOAT_EQ(sparks[0]->m_hspeed + sparks[1]->m_hspeed, 0);
    EXPECT_FLOAT_EQ(std::fabs(sparks[0]->m_hspeed), 8);
    // The runners die at the floor's end, 80 pixels each way.
    ASSERT_TRUE(FramesUntil([&] { return Count(o_jellly_strike_spark) == 0; }, 20));

    // On a platform that is no wall the runners burst on their first step.
    game::Make(o_platfrom_medusa, kCornerX + 200, 2100);
    strike = game::Make(o_jelly_strike, kCornerX + 200, 2000);
    game::SetVspeed(strike, 8);
    ASSERT_TRUE(FramesUntil([&] { return Count(o_jellly_strike_spark) > 0 || Count(o_jelly_strike) == 0; }, 30));
    Frames(1);
    EXPECT_EQ(Count(o_jellly_strike_spark), 0u);
}

TEST_F(JellyCombat, TheCountdownShowsTheSecondsToTheNextChargeRoundedAndClamped) {
    EnterWith();
    CInstance* boss = Boss();
    ASSERT_NE(boss, nullptr);
    CInstance* countdown = game::Make(o_jelly_countdown, kCornerX, 3000);
    ASSERT_NE(countdown, nullptr);
    struct Case {
        int alarm;
        double secs;
    };
    for (const Case& c :
         {Case{300, 9}, Case{270, 9}, Case{100, 3}, Case{50, 2}, Case{40, 1}, Case{10, 0}, Case{-1, 0}}) {
        boss->SetAlarm(2, c.alarm);
        twl_Object_o_jelly_countdown_Step_0(countdown, countdown);
        EXPECT_DOUBLE_EQ(Var(countdown, VAR_secs), c.secs) << c.alarm;
    }
    EXPECT_LE(std::fabs(countdown->m_y - 3000), 2) << "it bobs by up to 2 pixels";
    // With the boss gone it shows 0, blinks for 30 steps and goes.
    Command_InstanceDestroy(boss);
    const double id = countdown->m_id;
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(countdown, VAR_secs), 0);
    EXPECT_GT(Alarm(countdown, 0), 0);
    ASSERT_TRUE(FramesUntil([&] { return !Alive(id); }, 35));
}

TEST_F(JellyCombat, AnElectricWireIsDrawnIn32PixelTiles) {
    EnterWith();
    const auto [x, y] = ViewCentre();
    struct Case {
        double scale;
        std::vector<std::pair<float, float>> quads;  // centre x from the wire's, width
    };
    const Case cases[] = {{4, {{-16, 32}, {16, 32}}}, {5, {{-24, 32}, {8, 32}, {32, 16}}}};
    for (const Case& c : cases) {
        CInstance* wire = game::Make(o_medusa_electrowire, x, y - 60);  // above the player
        ASSERT_NE(wire, nullptr);
        game::SetXscale(wire, c.scale);
        std::vector<Quad> drawn;
        for (const Quad& q : QuadsNear(x, y - 60, 8 * c.scale + 16, 6))
            if (q.width > 0.5f) drawn.push_back(q);
        ASSERT_EQ(drawn.size(), c.quads.size()) << c.scale;
        for (size_t k = 0; k < drawn.size(); ++k) {
            EXPECT_NEAR(drawn[k].x - x, c.quads[k].first, 0.01) << c.scale << " " << k;
            EXPECT_NEAR(drawn[k].width, c.quads[k].second, 0.01) << c.scale << " " << k;
        }
        Command_InstanceDestroy(wire);
    }
}

}  // namespace
