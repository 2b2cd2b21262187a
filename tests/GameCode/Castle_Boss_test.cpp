// The castle's vampire in room_game's arena: the lair opening the grave (the lid, the dormant boss,
// the walls, the fade, the banner's wait on a first and a later encounter), the rise into the
// mirror, the walk and the drill only under a player standing right above within reach, the bat
// made at the arena's ceiling or the drill sent home without one, a lit glow's burn against a
// spent one, the flight that ends at home, the third burn leaving the boss beaten with the lair
// armed under it, the talk, the bites and the fade, the clean-up of the boss's leaving, and the
// failures the fight survives (no player, a glow gone before its candle is put out).
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "GameCode/CastleFixture.h"

using namespace castletest;

namespace {

constexpr double kHomeX = 5360, kGraveY = 3136;
constexpr double kInMirror = kMirror + 16;  // where the boss stands in the reflection
constexpr double kLairX = 5240, kLairY = 3024;
constexpr double kLeftCandle = 5280, kRightCandle = 5424, kCandleY = 3088;
constexpr double kAway = 4900;  // a place on the line far from the boss and its candles

class CastleBoss : public CastleTest {
protected:
    void Enter() {
        EnterRoom();
        grave_ = PlacedAt(o_vampire_grave, kHomeX, kGraveY);
        lair_ = PlacedAt(o_vampier_lair, kLairX, kLairY);
        ASSERT_NE(grave_, nullptr);
        ASSERT_NE(lair_, nullptr);
    }
    // A boss made at the grave and put into `action` at (x, y) as that state has it.
    CInstance* Boss(double action, double x = kHomeX, double y = kInMirror) {
        CInstance* boss = game::Make(o_vampire, kHomeX, kGraveY);
        game::MoveTo(boss, x, y);
        game::SetV(boss, VAR_action, action);
        if (action >= 6 && action <= 7) {
            game::SetSprite(boss, spr_vampire_bat);
            game::SetYscale(boss, 1);
            game::SetV(boss, VAR_height, 16);
            game::SetAlarm(boss, 2, 150);
        } else {
            game::SetSprite(boss, spr_vampire_stand);
        }
        return boss;
    }
    static double Action(CInstance* boss) { return Var(boss, VAR_action); }
    static double Music() { return game::GlobalReal(GLOBAL_MUSIC); }
    static CInstance* Glow(double candleX) {
        CInstance* candle = PlacedAt(o_candle, candleX, kCandleY);
        return candle ? game::Find(Var(candle, VAR_light)) : nullptr;
    }
    static bool WallIn(double x1, double y1, double x2, double y2) {
        return Builtin("collision_rectangle", {x1, y1, x2, y2, o_wall_1, 0, 0}).Real() > 0;
    }
    // Back at home in the mirror; `focus` 1 as the teleport set it, less one step's decay when the
    // teleport came from an alarm (run before the step).
    static void ExpectHome(CInstance* boss, double focus) {
        EXPECT_DOUBLE_EQ(Action(boss), 1);
        EXPECT_DOUBLE_EQ(boss->m_x, kHomeX);
        EXPECT_DOUBLE_EQ(boss->m_y, kInMirror);
        EXPECT_EQ(boss->m_spriteIndex, spr_vampire_stand);
        EXPECT_DOUBLE_EQ(Var(boss, VAR_focus), focus);
        EXPECT_EQ(boss->m_alarm[1], 45);
        EXPECT_DOUBLE_EQ(boss->m_speed, 0);
        EXPECT_DOUBLE_EQ(boss->m_gravity, 0);
    }
    CInstance* grave_ = nullptr;
    CInstance* lair_ = nullptr;
};

TEST_F(CastleBoss, TheLairOpensTheGraveAndTheBossRisesIntoTheMirror) {
    Enter();
    Stand(kLairX);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0);
    EXPECT_DOUBLE_EQ(Var(lair_, VAR_act), 1);
    EXPECT_DOUBLE_EQ(Music(), -1);
    EXPECT_DOUBLE_EQ(Var(First(o_viewer), VAR_shake), 5);
    EXPECT_DOUBLE_EQ(Var(grave_, VAR_open), 1);
    EXPECT_DOUBLE_EQ(grave_->m_imageIndex, 1);
    ASSERT_EQ(InstancesOf(o_vampire_grave_door).size(), 1u);
    CInstance* lid = First(o_vampire_grave_door);
    EXPECT_DOUBLE_EQ(lid->m_hspeed, -1);
    EXPECT_DOUBLE_EQ(lid->m_vspeed, -2);
    EXPECT_FLOAT_EQ(lid->m_gravity, 0.2f);
    CInstance* lidImage = game::Find(Var(lid, VAR__reflection));
    ASSERT_NE(lidImage, nullptr) << "the lid has its mirror image";
    EXPECT_EQ(lidImage->m_objectIndex, o_visuals);
    const int32_t lidImageId = lidImage->m_id;
    ASSERT_EQ(InstancesOf(o_vampire).size(), 1u);
    CInstance* boss = First(o_vampire);
    EXPECT_DOUBLE_EQ(boss->m_x, kHomeX);
    EXPECT_DOUBLE_EQ(boss->m_y, kGraveY);
    EXPECT_DOUBLE_EQ(Action(boss), -1);
    EXPECT_DOUBLE_EQ(Var(boss, VAR_hp), 3);
    EXPECT_DOUBLE_EQ(boss->m_imageYscale, -1);
    EXPECT_DOUBLE_EQ(boss->m_imageIndex, 7) << "the drill's last frame";
    EXPECT_EQ(boss->m_imageBlend, static_cast<uint32_t>(game::c_red));
    std::set<std::pair<double, double>> walls;
    for (CInstance* w : Exactly(o_vampire_wall)) walls.insert({w->m_x, w->m_y});
    EXPECT_EQ(walls, (std::set<std::pair<double, double>>{{5456, 3056}, {5456, 3072}}));
    EXPECT_TRUE(IsChildOf(o_vampire_wall, o_wall_1));

    // The fade ends at the first alpha no longer above 0.3 (the stored alpha is single precision:
    // after 70 steps of 0.01 it is still a millionth above, so it takes a 71st); the banner is
    // shown, so the rise waits 150 steps.
    int fades = 0, steps = 0;
    double before = 1;
    while (Var(grave_, VAR_open) == 1 && steps < 100) {
        const double alpha = grave_->m_imageAlpha;
        Frames(1);
        ++steps;
        if (grave_->m_imageAlpha < alpha) {
            ++fades;
            before = alpha;
            EXPECT_NEAR(alpha - grave_->m_imageAlpha, 0.01, 1e-6);
        }
    }
    EXPECT_EQ(fades, 71);
    EXPECT_EQ(steps, fades + 1) << "the step after the last fade ends it";
    EXPECT_GT(before, 0.3);
    EXPECT_LE(grave_->m_imageAlpha, 0.3);
    EXPECT_GT(grave_->m_imageAlpha, 0.28);
    EXPECT_EQ(grave_->m_alarm[0], 150);
    EXPECT_EQ(InstancesOf(o_bossname).size(), 1u);

    // The lid flew for 45 steps and blinked for 60; its mirror image went with it.
    EXPECT_TRUE(FramesUntil([] { return InstancesOf(o_vampire_grave_door).empty(); }, 40));
    EXPECT_FALSE(game::Exists(lidImageId));

    ASSERT_TRUE(FramesUntil([boss] { return boss->m_alarm[0] > 0; }, 160));
    EXPECT_EQ(boss->m_alarm[0], 25);
    ASSERT_TRUE(FramesUntil([boss] { return Action(boss) == 0; }, 30));
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 1);
    EXPECT_DOUBLE_EQ(Var(First(o_viewer), VAR_obj), o_player);
    EXPECT_DOUBLE_EQ(Music(), mfx_battle_vamp);

    // Half a pixel a step up to 16 pixels under the line, then the drill unfolds backwards.
    int rise = 0;
    while (Action(boss) == 0 && rise < 100) {
        const double y = boss->m_y;
        Frames(1);
        ++rise;
        if (Action(boss) == 0) {
            ASSERT_DOUBLE_EQ(boss->m_y, y - 0.5);
        }
    }
    EXPECT_EQ(rise, 48);
    EXPECT_DOUBLE_EQ(boss->m_y, kInMirror);
    EXPECT_DOUBLE_EQ(Action(boss), 9);
    int unfold = 0;
    while (Action(boss) == 9 && unfold < 30) {
        Frames(1);
        ++unfold;
    }
    EXPECT_EQ(unfold, 14);
    EXPECT_DOUBLE_EQ(Action(boss), 1);
    EXPECT_EQ(boss->m_spriteIndex, spr_vampire_stand);
    EXPECT_FLOAT_EQ(boss->m_imageSpeed, 0.2f);
    EXPECT_EQ(boss->m_alarm[1], 45);
    Frames(45);
    EXPECT_DOUBLE_EQ(Action(boss), 2);
    EXPECT_FLOAT_EQ(boss->m_imageSpeed, 0.2f) << "the player at the lair is away from home: it stands";
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

TEST_F(CastleBoss, ALaterEncounterRisesFiveStepsAfterTheFade) {
    Enter();
    // The banner has been shown earlier in this game: its title is no longer waiting.
    Builtin("ds_map_delete", {game::GlobalReal(GLOBAL_BOSS_NAMES), "vampire"});
    Stand(kLairX);
    Frames(1);
    ASSERT_TRUE(FramesUntil([this] { return Var(grave_, VAR_open) == 2; }, 100));
    EXPECT_EQ(grave_->m_alarm[0], 5);
    EXPECT_TRUE(InstancesOf(o_bossname).empty());
    // The lair stays spent for the whole fight, and the grave is opened once.
    Stand(kLairX);
    Frames(10);
    EXPECT_EQ(InstancesOf(o_vampire).size(), 1u);
    EXPECT_EQ(InstancesOf(o_vampire_grave_door).size(), 1u);
}

TEST_F(CastleBoss, TheBossFollowsOnlyAPlayerNearItsHomeAndDrillsOnlyRightUnderThem) {
    Enter();
    struct Case {
        double bossX, bossY, playerX, x, action, imageSpeed;
    } const cases[] = {
        {kHomeX, kInMirror, kHomeX + 101, kHomeX, 2, 0.2},           // the player away: standing at home
        {kHomeX + 10, kInMirror, kHomeX + 150, kHomeX + 9, 2, 0.5},  // walking home
        {kHomeX + 1, kInMirror, kHomeX - 150, kHomeX, 2, 0.2},       // home within a pixel
        {kHomeX, kInMirror, kHomeX + 100, kHomeX + 1, 2, 0.5},       // near enough: towards the player
        {kHomeX, kInMirror, kHomeX - 40, kHomeX - 1, 2, 0.5},
        {kHomeX, kInMirror, kHomeX, kHomeX, 3, 0},  // right above: the drill
        {kHomeX, 3184, kHomeX, kHomeX, 3, 0},       // 96 pixels reach the player's feet
        {kHomeX, 3200, kHomeX, kHomeX, 2, 0.5},     // too deep to reach them
    };
    for (const Case& c : cases) {
        CInstance* boss = Boss(2, c.bossX, c.bossY);
        Stand(c.playerX);
        Frames(1);
        EXPECT_DOUBLE_EQ(boss->m_x, c.x) << c.bossX << " " << c.bossY << " " << c.playerX;
        EXPECT_DOUBLE_EQ(Action(boss), c.action) << c.bossX << " " << c.bossY << " " << c.playerX;
        EXPECT_FLOAT_EQ(boss->m_imageSpeed, static_cast<float>(c.imageSpeed)) << c.bossX << " " << c.playerX;
        if (c.action == 3) {
            EXPECT_EQ(boss->m_spriteIndex, spr_vampire_morph_drill);
        }
        game::Destroy(boss);
        Frames(1);
    }
}

TEST_F(CastleBoss, TheDrillBecomesABatUnderTheCeilingOrGoesHomeWithoutOne) {
    Enter();
    CInstance* boss = Boss(2);
    Stand(kHomeX);
    Frames(1);
    ASSERT_DOUBLE_EQ(Action(boss), 3);
    Stand(kHomeX + 40);  // out of the drill's way
    ASSERT_TRUE(FramesUntil([boss] { return Action(boss) == 4; }, 20));
    EXPECT_FLOAT_EQ(boss->m_vspeed, 5 - 0.8f) << "launched downwards, pulled up";
    EXPECT_EQ(boss->m_spriteIndex, spr_vampire_drill);
    ASSERT_TRUE(FramesUntil([boss] { return Action(boss) != 4; }, 60));
    EXPECT_DOUBLE_EQ(Action(boss), 5);
    EXPECT_DOUBLE_EQ(boss->m_vspeed, 0);
    EXPECT_DOUBLE_EQ(boss->m_gravity, 0);
    EXPECT_DOUBLE_EQ(boss->m_imageYscale, 1);
    EXPECT_EQ(boss->m_spriteIndex, spr_vampire_morph_bat);
    EXPECT_GE(boss->m_y - 12, 3048) << "clinging under the ceiling, not in it";
    EXPECT_LT(boss->m_y - 12, 3048 + 8);
    ASSERT_TRUE(FramesUntil([boss] { return Action(boss) == 6; }, 20));
    EXPECT_DOUBLE_EQ(Var(boss, VAR_height), 16);
    EXPECT_EQ(boss->m_spriteIndex, spr_vampire_bat);
    EXPECT_EQ(boss->m_alarm[2], 150);
    game::Destroy(boss);

    // A drill where no ceiling is within its reach stops rising above the line and goes home.
    constexpr double kOpenX = 2600;
    ASSERT_FALSE(WallIn(kOpenX - 8, kMirror - 120, kOpenX + 8, kMirror)) << "the column is open";
    CInstance* open = game::Make(o_vampire, kOpenX, kInMirror);
    game::SetV(open, VAR_action, 2);
    Stand(kOpenX);
    Frames(1);
    ASSERT_DOUBLE_EQ(Action(open), 3);
    Stand(kOpenX + 40);
    ASSERT_TRUE(FramesUntil([open] { return Action(open) == 4; }, 20));
    const size_t flashes = InstancesOf(o_vampire_flash).size();
    double top = kInMirror;
    while (Action(open) == 4 && open->m_y < 4000) {
        top = std::min<double>(top, open->m_y);
        Frames(1);
    }
    EXPECT_LT(top, kMirror - 50) << "it rose well above the line";
    EXPECT_EQ(InstancesOf(o_vampire_flash).size(), flashes + 1);
    EXPECT_DOUBLE_EQ(Action(open), 1);
    EXPECT_DOUBLE_EQ(open->m_x, kOpenX);
    EXPECT_DOUBLE_EQ(open->m_y, kInMirror);
    EXPECT_DOUBLE_EQ(Var(open, VAR_focus), 1) << "set after this step's decay";
    EXPECT_EQ(open->m_alarm[1], 45);
    EXPECT_DOUBLE_EQ(open->m_imageYscale, -1);
}

TEST_F(CastleBoss, ALitGlowBurnsTheBatOnceAndASpentGlowDoesNot) {
    Enter();
    Stand(kAway);
    CInstance* glow = Glow(kLeftCandle);
    ASSERT_NE(glow, nullptr);
    CInstance* boss = Boss(6, kLeftCandle, 3070);
    const size_t sparks = InstancesOf(o_light_damage).size();
    Frames(1);
    EXPECT_DOUBLE_EQ(Action(boss), 7);
    EXPECT_DOUBLE_EQ(Var(boss, VAR_hp), 2);
    EXPECT_DOUBLE_EQ(Var(boss, VAR_light), glow->m_id);
    EXPECT_EQ(boss->m_alarm[2], 60);
    EXPECT_EQ(boss->m_imageBlend, static_cast<uint32_t>(game::c_red));
    EXPECT_FLOAT_EQ(boss->m_imageSpeed, 0);
    EXPECT_EQ(InstancesOf(o_light_damage).size(), sparks + 3) << "the burn starts in the step of the hit";
    const double x = boss->m_x, y = boss->m_y;
    Frames(1);
    EXPECT_EQ(InstancesOf(o_light_damage).size(), sparks + 6);
    EXPECT_EQ(boss->m_imageBlend, static_cast<uint32_t>(game::c_white)) << "the flicker's first white";
    for (CInstance* s : InstancesOf(o_light_damage)) {
        EXPECT_EQ(s->m_imageBlend, static_cast<uint32_t>(game::c_yellow));
        EXPECT_FLOAT_EQ(s->m_imageAlpha, 0.3f);
        EXPECT_NEAR(std::fmod(s->m_direction + 360, 30), 0, 1e-3);
        EXPECT_GE(s->m_speed, 3);
        EXPECT_LT(s->m_speed, 10);
    }

    // Burning, it no longer tests the light: another lit glow does not burn it again.
    game::MoveTo(boss, kRightCandle, 3070);
    Frames(10);
    EXPECT_DOUBLE_EQ(Var(boss, VAR_hp), 2);
    game::MoveTo(boss, x, y);
    ASSERT_TRUE(FramesUntil([boss] { return Action(boss) != 7; }, 60));
    ExpectHome(boss, 0.98);
    EXPECT_DOUBLE_EQ(boss->m_imageYscale, -1);
    EXPECT_DOUBLE_EQ(Var(boss, VAR_height), 24);
    EXPECT_DOUBLE_EQ(Var(boss, VAR_light), game::noone);
    EXPECT_EQ(PlacedAt(o_candle, kLeftCandle, kCandleY)->m_spriteIndex, spr_candle_off);
    EXPECT_DOUBLE_EQ(Var(glow, VAR_die), 1);
    EXPECT_EQ(PlacedAt(o_candle, kRightCandle, kCandleY)->m_spriteIndex, spr_candle) << "the other stays lit";

    // The spent glow is harmless.
    game::Destroy(boss);
    CInstance* again = Boss(6, kLeftCandle, 3070);
    Frames(3);
    EXPECT_DOUBLE_EQ(Action(again), 6);
    EXPECT_DOUBLE_EQ(Var(again, VAR_hp), 3);
    EXPECT_DOUBLE_EQ(Var(again, VAR_light), glow->m_id) << "it meets the glow but is not hurt";
}

TEST_F(CastleBoss, TheThirdBurnLeavesTheBossBeatenAboveTheLineAndArmsTheLair) {
    Enter();
    Stand(kAway);
    CInstance* boss = Boss(6, kRightCandle, 3070);
    game::SetV(boss, VAR_hp, 1);
    Frames(1);
    ASSERT_DOUBLE_EQ(Action(boss), 7);
    ASSERT_TRUE(FramesUntil([boss] { return Action(boss) != 7; }, 61));
    EXPECT_DOUBLE_EQ(Action(boss), 100);
    EXPECT_DOUBLE_EQ(boss->m_x, kHomeX);
    EXPECT_DOUBLE_EQ(boss->m_y, kMirror - 96);
    EXPECT_DOUBLE_EQ(boss->m_imageYscale, 1);
    EXPECT_EQ(boss->m_spriteIndex, spr_vampire_stand);
    EXPECT_FLOAT_EQ(boss->m_imageSpeed, 0.2f);
    EXPECT_DOUBLE_EQ(Music(), -1);
    EXPECT_DOUBLE_EQ(lair_->m_x, kHomeX);
    EXPECT_DOUBLE_EQ(lair_->m_y, kMirror - 24);
    EXPECT_FLOAT_EQ(lair_->m_imageXscale, 0.2f);
    EXPECT_DOUBLE_EQ(Var(lair_, VAR_act), 0);
    EXPECT_EQ(PlacedAt(o_candle, kRightCandle, kCandleY)->m_spriteIndex, spr_candle_off);
    // It waits, beaten, for as long as the player stays away.
    Frames(90);
    EXPECT_DOUBLE_EQ(Action(boss), 100);
    EXPECT_TRUE(InstancesOf(o_dialogue).empty());
}

TEST_F(CastleBoss, TheTalkTheBitesAndTheFadeThenTheArenaOpensAndTheCandlesAreLit) {
    Enter();
    Stand(kAway);
    CInstance* boss = Boss(7, kRightCandle, 3070);
    game::SetV(boss, VAR_hp, 0);
    game::SetAlarm(boss, 2, 1);
    Frames(2);
    ASSERT_DOUBLE_EQ(Action(boss), 100);
    CInstance* spent = Glow(kRightCandle);
    game::SetV(spent, VAR_die, 1);
    game::SetSprite(PlacedAt(o_candle, kRightCandle, kCandleY), spr_candle_off);

    Stand(kHomeX);
    Frames(1);
    EXPECT_TRUE(InstancesOf(o_vampier_lair).empty()) << "the lair has done its work";
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0);
    ASSERT_EQ(InstancesOf(o_dialogue).size(), 1u);
    // The fourteen lines in their order, each said by the boss (V) or the player (P).
    const std::vector<std::string> talk = {
        "V What do you want, intruder?",
        "P Hay!#I want to become a vampire.",
        "V And why uou ran from me?",
        "P You are scare man!#Make me vampire!",
        "V Ahhh?#Are you sure?",
        "P Yes!",
        "V You'll lose your Reflection.",
        "V And won't be able#to walk on the Surface.",
        "P Yeah.",
        "V Light will kill you.",
        "P Yes, I know.",
        "V You're not going#to escape this Castle.",
        "P I can.",
        "V It'll be interesting to see.#You persuaded me.",
    };
    std::vector<std::string> heard;
    while (!InstancesOf(o_dialogue).empty() && heard.size() < 20) {
        CInstance* box = First(o_dialogue);
        const double speaker = Var(box, VAR_curobj);
        const char* who = speaker == boss->m_id ? "V " : speaker == player_->m_id ? "P " : "? ";
        heard.push_back(who + Text(box, VAR_curtext));
        Tap('X');
    }
    EXPECT_EQ(heard, talk);
    EXPECT_GT(boss->m_alarm[4], 25);
    EXPECT_LE(boss->m_alarm[4], 30);
    EXPECT_DOUBLE_EQ(Music(), mfx_ability);
    EXPECT_DOUBLE_EQ(boss->m_depth, -100);
    EXPECT_DOUBLE_EQ(Var(First(o_viewer), VAR_obj), o_player);

    ASSERT_TRUE(FramesUntil([boss] { return Action(boss) == 103; }, 80));
    EXPECT_EQ(boss->m_spriteIndex, spr_vampire_bat);
    EXPECT_DOUBLE_EQ(boss->m_speed, 1);
    ASSERT_TRUE(FramesUntil([boss] { return Action(boss) == 104; }, 120));
    EXPECT_LT(std::hypot(boss->m_x - player_->m_x, boss->m_y - (player_->m_y - 4)), 2);
    EXPECT_DOUBLE_EQ(Var(boss, VAR_count), 20);
    EXPECT_EQ(boss->m_alarm[5], 20);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_die), 0) << "harmless from the flight on";

    // Ten bites, each white for 3 steps with 10 new sparks at its start, 6 red steps between them.
    auto newest = [] {
        int32_t id = 0;
        for (CInstance* p : InstancesOf(o_vampire_flash_part)) id = std::max(id, p->m_id);
        return id;
    };
    int bites = 0, whiteSteps = 0, step = 0, firstBite = -1, end = -1;
    bool white = false;
    while (Action(boss) == 104 && step < 200) {
        const int32_t seen = newest();
        Frames(1);
        ++step;
        int made = 0;
        for (CInstance* p : InstancesOf(o_vampire_flash_part)) made += p->m_id > seen;
        const bool now = boss->m_imageBlend == static_cast<uint32_t>(game::c_white);
        if (now && !white) {
            ++bites;
            if (firstBite < 0) firstBite = step;
            EXPECT_EQ(made, 10) << "bite " << bites;
            EXPECT_NEAR(boss->m_x, player_->m_x, 4);
        } else {
            EXPECT_EQ(made, 0) << "step " << step;
        }
        if (now) ++whiteSteps;
        white = now;
        if (Action(boss) == 105) end = step;
    }
    EXPECT_EQ(bites, 10);
    EXPECT_EQ(whiteSteps, 30);
    EXPECT_EQ(firstBite, 20);
    EXPECT_EQ(end - firstBite, 84);
    EXPECT_DOUBLE_EQ(Action(boss), 105);
    EXPECT_DOUBLE_EQ(boss->m_speed, 1);
    EXPECT_TRUE(boss->m_direction <= 10 || boss->m_direction >= 350) << boss->m_direction;
    EXPECT_EQ(boss->m_imageBlend, static_cast<uint32_t>(game::c_red));

    // Flying off, the bitten player flickers red and white with bite marks on them; then the fade.
    std::set<uint32_t> tints;
    int marks = 0;
    while (Action(boss) == 105 && tints.size() < 100) {
        Frames(1);
        tints.insert(player_->m_imageBlend);
        marks = std::max<int>(marks, static_cast<int>(InstancesOf(o_vampire_effect).size()));
    }
    EXPECT_EQ(tints, (std::set<uint32_t>{static_cast<uint32_t>(game::c_red), static_cast<uint32_t>(game::c_white)}));
    EXPECT_GT(marks, 0);
    EXPECT_DOUBLE_EQ(Action(boss), 106);
    const int32_t id = boss->m_id;
    int fade = 0;
    while (game::Exists(id) && fade < 100) {
        Frames(1);
        ++fade;
    }
    EXPECT_GE(fade, 49);
    EXPECT_LE(fade, 52);
    EXPECT_TRUE(InstancesOf(o_vampire_wall).empty()) << "the arena opens";
    for (CInstance* candle : Exactly(o_candle)) {
        EXPECT_EQ(candle->m_spriteIndex, spr_candle);
        CInstance* glow = game::Find(Var(candle, VAR_light));
        ASSERT_NE(glow, nullptr);
        EXPECT_DOUBLE_EQ(Var(glow, VAR_die), 0);
    }
    EXPECT_EQ(InstancesOf(o_reflection_destruct).size(), 1u);
    EXPECT_DOUBLE_EQ(Music(), -1);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

TEST_F(CastleBoss, WithoutAPlayerTheBossOnlyStopsOrTestsTheLightAndAFlightEndsAtHome) {
    Enter();
    CInstance* walker = Boss(2, kHomeX + 30);
    walker->SetHspeed(3);
    CInstance* bat = Boss(6, kHomeX, 3062);
    game::Destroy(player_);
    Frames(1);
    EXPECT_DOUBLE_EQ(walker->m_x, kHomeX + 30) << "stopped where it stood";
    EXPECT_DOUBLE_EQ(walker->m_speed, 0);
    EXPECT_DOUBLE_EQ(bat->m_x, kHomeX);
    EXPECT_DOUBLE_EQ(bat->m_y, 3062);
    EXPECT_DOUBLE_EQ(Var(bat, VAR_light), game::noone) << "no glow over the home column";
    const size_t flashes = InstancesOf(o_vampire_flash).size();
    Frames(148);
    EXPECT_DOUBLE_EQ(Action(bat), 6);
    Frames(1);
    ExpectHome(bat, 0.98);
    EXPECT_EQ(InstancesOf(o_vampire_flash).size(), flashes + 1);
    EXPECT_DOUBLE_EQ(Var(bat, VAR_hp), 3);

    // Without a player the bat still burns in a glow it is in.
    CInstance* burning = Boss(6, kLeftCandle, 3070);
    Frames(1);
    EXPECT_DOUBLE_EQ(Action(burning), 7);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

TEST_F(CastleBoss, AGlowGoneBeforeTheBurnEndsLeavesTheCandlesAlone) {
    Enter();
    Stand(kAway);
    CInstance* glow = Glow(kLeftCandle);
    CInstance* boss = Boss(6, kLeftCandle, 3070);
    Frames(1);
    ASSERT_DOUBLE_EQ(Action(boss), 7);
    const double id = glow->m_id;
    game::Destroy(glow);
    ASSERT_TRUE(FramesUntil([boss] { return Action(boss) != 7; }, 61));
    ExpectHome(boss, 0.98);
    EXPECT_DOUBLE_EQ(Var(boss, VAR_light), id) << "kept until the next light test";
    for (CInstance* candle : Exactly(o_candle)) EXPECT_EQ(candle->m_spriteIndex, spr_candle);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

}  // namespace
