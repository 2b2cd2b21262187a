// The graveyard boss in its arena of room_game, its phases driven one at a time: the first attack
// and when it comes (sooner once the banner was seen), the attack-order tables by hit points, the
// spike counts and shooters by hit points, light's cost once an attack and the shots' cost, shown
// hit points catching up one orb at a time, the cross phase only over a wall piece the player
// stands on, the sword's aim, its struggle on low ground and its vanishing on a platform or high
// ground, and the defeat with its flag, clean-up, music and hand-back.
#include <set>
#include <vector>

#include "GameCode/LevelFixture.h"

using namespace leveltest;

namespace {

constexpr double kStartX = 1600, kStartY = 4216;
constexpr double kFloorTop = 4288;   // the arena's floor: low pieces
constexpr double kLedgeTop = 4208;   // its two ledges: high pieces
constexpr double kPlatformX = 1640;  // the thin platform across the floor's gap

class GraveyardBoss : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        EnterGame();
        player_ = First(o_player);
        ASSERT_NE(player_, nullptr);
        StandInTheCorner(player_, 1000);
    }
    CInstance* MakeBoss() {
        boss_ = game::Make(o_deather, kStartX, kStartY);
        return boss_;
    }
    double Action() const { return Var(boss_, VAR_action); }
    static int Count(int object) { return static_cast<int>(Exactly(object).size()); }
    // The crosses that circle `owner` (the closing scene's figure waits in the room with its own).
    static int CrossesOf(const CInstance* owner) {
        int n = 0;
        for (CInstance* c : Exactly(o_cross))
            if (game::Eq(Var(c, VAR_par), owner->m_id)) ++n;
        return n;
    }
    static void NoError() { EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : ""); }
    void Phase(double action) { game::Set(boss_, VAR_action, action); }
    // The boss's alarms and its timers left alone: none fires while a phase is driven.
    void StopAlarms() {
        for (int i = 0; i < 12; ++i) game::SetAlarm(boss_, i, -1);
    }
    // The player standing on the arena's floor (or a ledge) at x.
    void PlayerOn(double x, double top) {
        game::MoveTo(player_, x, top - 9);
        player_->SetVspeed(0);
        player_->m_gravity = 0;
        game::Set(player_, VAR_air, 0);
    }
    CInstance* player_ = nullptr;
    CInstance* boss_ = nullptr;
};

TEST_F(GraveyardBoss, TheLairsBossSetsTheArenaUpAndFirstAttacksWithPillars) {
    struct Case {
        bool bannerSeen;
        int steps;
    };
    // 30 steps to the banner, 180 (30 once seen) to the choice, 15 to the attack; the alarm the
    // banner's alarm sets is counted down in the same pass, a step sooner.
    for (const Case& c : {Case{false, 224}, Case{true, 74}}) {
        if (c.bannerSeen) {
            Builtin("ds_map_delete", {game::GlobalReal(GLOBAL_BOSS_NAMES), "death"});
            for (CInstance* b : Exactly(o_deather)) Command_InstanceDestroy(b);
            Frames(1);
        }
        ASSERT_NE(MakeBoss(), nullptr);
        if (!c.bannerSeen) {
            EXPECT_DOUBLE_EQ(Var(boss_, VAR_hp), 8);
            EXPECT_DOUBLE_EQ(Var(boss_, VAR_hp_cur), 8);
            EXPECT_EQ(Text(boss_, VAR_last_attack), "fall");
            EXPECT_EQ(CrossesOf(boss_), 2);
            EXPECT_DOUBLE_EQ(Var(game::Find(Var(boss_, VAR_right)), VAR_ff), 2);
            EXPECT_DOUBLE_EQ(Var(game::Find(Var(boss_, VAR_left)), VAR_par), boss_->m_id);
            ASSERT_EQ(Count(o_death_life), 8);
            for (CInstance* orb : Exactly(o_death_life))
                EXPECT_NEAR(std::hypot(orb->m_x - kStartX, orb->m_y - kStartY - 8), 32, 0.01);
            EXPECT_EQ(Count(o_noise_death), 216) << "every marker raised its block";
            for (CInstance* d : Exactly(o_death_static_decor)) EXPECT_TRUE(d->m_visible);
            EXPECT_DOUBLE_EQ(Var(First(o_viewer), VAR_obj), o_death_camera_control);
            EXPECT_EQ(Count(o_death_intro_screen), 1);
        }
        int steps = 0;
        while (game::Eq(Action(), 0) && steps < 400) {
            Frames(1);
            ++steps;
        }
        EXPECT_EQ(steps, c.steps) << (c.bannerSeen ? "banner seen" : "first banner");
        EXPECT_DOUBLE_EQ(Action(), 1);
        EXPECT_EQ(Text(boss_, VAR_last_attack), "pillar");
    }
    NoError();
}

TEST_F(GraveyardBoss, AttacksFollowOneOrderAboveFourHitPointsAndAnotherBelow) {
    MakeBoss();
    StopAlarms();
    struct Case {
        double hp;
        const char* last;
        const char* next;
    };
    const Case cases[] = {
        {8, "pillar", "spikes"}, {8, "spikes", "fall"},  {8, "fall", "pillar"},   {5, "fall", "pillar"},
        {5, "noise", "noise"},   {4, "pillar", "noise"}, {4, "spikes", "pillar"}, {4, "fall", "spikes"},
        {1, "pillar", "noise"},  {1, "noise", "noise"},
    };
    for (const Case& c : cases) {
        game::Set(player_, VAR_control, 0);
        game::Set(boss_, VAR_hp, c.hp);
        game::Set(boss_, VAR_last_attack, c.last);
        game::SetAlarm(boss_, 1, -1);
        twl_Object_o_deather_Other_12(boss_, boss_);
        EXPECT_EQ(Text(boss_, VAR_last_attack), c.next) << c.hp << " " << c.last;
        EXPECT_DOUBLE_EQ(game::VAt(boss_, VAR_alarm, 1), 15);
        EXPECT_DOUBLE_EQ(Action(), 0);
        EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 1) << "each choice gives control";
    }
    // None left: the flight off, and no next attack.
    game::Set(boss_, VAR_hp, 0);
    game::SetAlarm(boss_, 1, -1);
    twl_Object_o_deather_Other_12(boss_, boss_);
    EXPECT_DOUBLE_EQ(Action(), 17);
    EXPECT_DOUBLE_EQ(game::VAt(boss_, VAR_alarm, 1), -1);
}

// The spike attack from its rise to its flight up, its steps run one after another (the spikes
// made hang where they are made): the spikes made and which of them shoot.
TEST_F(GraveyardBoss, SpikeCountsAndShootersFollowTheShownHitPoints) {
    struct Case {
        double hp;
        int spikes, shooting;
    };
    for (const Case& c :
         {Case{8, 6, 6}, Case{7, 6, 6}, Case{6, 10, 0}, Case{3, 10, 0}, Case{2, 10, 5}, Case{1, 10, 5}}) {
        MakeBoss();
        StopAlarms();
        game::Set(boss_, VAR_hp, c.hp);
        game::Set(boss_, VAR_hp_cur, c.hp);
        Phase(3);
        int steps = 0;
        while (Action() < 5 - 1e-9 && steps < 400) {
            twl_Object_o_deather_Step_0(boss_, boss_);
            ++steps;
        }
        EXPECT_DOUBLE_EQ(Action(), 5) << c.hp;
        int shooting = 0;
        for (CInstance* s : Exactly(o_death_spike)) shooting += Var(s, VAR_shoot) > 0.5;
        EXPECT_EQ(Count(o_death_spike), c.spikes) << c.hp;
        EXPECT_EQ(shooting, c.shooting) << c.hp;
        EXPECT_DOUBLE_EQ(boss_->m_x, kStartX);
        game::Call(boss_, boss_, FUNC_event_user, {4});
        Frames(1);
    }
    // Up out of sight no faster than 8 pixels a step, then back to idle.
    MakeBoss();
    StopAlarms();
    Phase(5);
    for (int k = 0; k < 80 && Action() > 0.5; ++k) {
        Frames(1);
        EXPECT_GE(boss_->m_vspeed, -8 - 1e-6);
    }
    EXPECT_DOUBLE_EQ(Action(), 0);
    EXPECT_DOUBLE_EQ(game::VAt(boss_, VAR_alarm, 11), 10);
    NoError();
}

TEST_F(GraveyardBoss, PillarsFallInPairsAtEachSweepsMiddleAndOneEndsTheAttack) {
    MakeBoss();
    StopAlarms();
    Phase(1);
    game::Set(boss_, VAR_c_dir, 90);
    std::vector<double> xs;
    std::set<int> seen;
    for (int k = 0; k < 200 && (k == 0 || Action() > 0.5); ++k) {
        Frames(1);
        for (CInstance* p : Exactly(o_noise_pillar))
            if (seen.insert(p->m_id).second) xs.push_back(p->m_x - kStartX);
    }
    EXPECT_EQ(xs, (std::vector<double>{-80, 80, -144, 144, -80, 80, 0}));
    EXPECT_DOUBLE_EQ(boss_->m_y, kStartY - 256) << "out of sight above the arena";
    EXPECT_DOUBLE_EQ(game::VAt(boss_, VAR_alarm, 11), 45);
}

TEST_F(GraveyardBoss, LightCostsThreeOnceAnAttackAndEachShotOne) {
    MakeBoss();
    StopAlarms();
    twl_Object_o_deather_Collision_352(boss_, boss_);
    twl_Object_o_deather_Collision_352(boss_, boss_);
    EXPECT_DOUBLE_EQ(Var(boss_, VAR_hp_cur), 5) << "two lights in one attack cost 3";
    game::Set(boss_, VAR_last_attack, "none");
    twl_Object_o_deather_Alarm_1(boss_, boss_);  // the next attack starts: the light hurts again
    EXPECT_DOUBLE_EQ(Var(boss_, VAR_blind), 0);
    twl_Object_o_deather_Collision_352(boss_, boss_);
    EXPECT_DOUBLE_EQ(Var(boss_, VAR_hp_cur), 2);
    game::Set(boss_, VAR_blind, 0);
    twl_Object_o_deather_Collision_352(boss_, boss_);
    EXPECT_DOUBLE_EQ(Var(boss_, VAR_hp_cur), 0) << "never below 0";

    // A real shot on the boss: one point, and the shot is spent.
    game::Set(boss_, VAR_hp_cur, 4);
    CInstance* shot = game::Make(o_hero_down_shoot, boss_->m_x, boss_->m_y);
    ASSERT_NE(shot, nullptr);
    shot->SetVspeed(0);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(boss_, VAR_hp_cur), 3);
    EXPECT_TRUE(Exactly(o_hero_down_shoot).empty());
    Frames(2);
    EXPECT_DOUBLE_EQ(Var(boss_, VAR_hp_cur), 3) << "one shot never counts twice";
    NoError();
}

// Shown hit points come down one a step of 30 (the first after 15), breaking the nearest orb.
TEST_F(GraveyardBoss, ShownHitPointsCatchUpBreakingTheNearestOrb) {
    MakeBoss();
    game::SetAlarm(boss_, 5, -1);  // no banner, no attack: only the damage timers
    game::Set(boss_, VAR_hp_cur, 6);
    std::vector<int> at;
    double hp = 8;
    for (int step = 1; step <= 120; ++step) {
        Frames(1);
        if (Var(boss_, VAR_hp) < hp) {
            at.push_back(step);
            hp = Var(boss_, VAR_hp);
            int breaking = 0;
            for (CInstance* orb : Exactly(o_death_life)) breaking += orb->m_imageSpeed > 0.25;
            EXPECT_EQ(breaking, 1);
            EXPECT_EQ(Count(o_death_ground), 5);
        }
        for (CInstance* d : Exactly(o_death_ground)) Command_InstanceDestroy(d);
    }
    EXPECT_EQ(at, (std::vector<int>{15, 45}));
    EXPECT_DOUBLE_EQ(Var(boss_, VAR_hp), 6);
    EXPECT_EQ(Count(o_death_life), 6);
    // With every orb gone and hits still pending, the shown count still catches up.
    game::Set(boss_, VAR_hp_cur, 4);
    for (CInstance* orb : Exactly(o_death_life)) Command_InstanceDestroy(orb);
    Frames(61);
    EXPECT_DOUBLE_EQ(Var(boss_, VAR_hp), 4);
    NoError();
}

// Three crosses, 30 steps apart, each over the wall piece under the player; none while the player
// is on the platform or in the air.
TEST_F(GraveyardBoss, TheCrossPhasePlacesCrossesOnlyOverTheWallPieceThePlayerStandsOn) {
    MakeBoss();
    StopAlarms();
    // Arriving from the fall attack the crosses are left alone.
    Phase(16);
    for (int row : {VAR_left, VAR_right}) game::SetAlarm(game::Find(Var(boss_, row)), 0, 7);
    twl_Object_o_deather_Other_13(boss_, boss_);
    EXPECT_DOUBLE_EQ(game::VAt(game::Find(Var(boss_, VAR_left)), VAR_alarm, 0), 7);
    // From the noise attack they stop and come back, each firing once.
    Phase(8);
    const int voids = Count(o_death_void);
    twl_Object_o_deather_Other_13(boss_, boss_);
    EXPECT_EQ(Count(o_death_void), voids + 2);
    for (int row : {VAR_left, VAR_right}) {
        EXPECT_DOUBLE_EQ(game::VAt(game::Find(Var(boss_, row)), VAR_alarm, 0), -1);
        EXPECT_DOUBLE_EQ(Var(game::Find(Var(boss_, row)), VAR_offset), 0);
    }
    EXPECT_DOUBLE_EQ(Action(), 9);
    EXPECT_DOUBLE_EQ(Var(boss_, VAR_count), 3);
    EXPECT_EQ(Text(boss_, VAR_last_attack), "fall");
    EXPECT_DOUBLE_EQ(boss_->m_y, kStartY - 256);

    PlayerOn(kPlatformX, kFloorTop);  // on the platform: the phase waits
    Frames(40);
    EXPECT_DOUBLE_EQ(Action(), 10);
    EXPECT_EQ(Count(o_death_cross), 0);
    std::vector<double> crossX;
    for (double x : {1448.0, 1560.0, 1720.0}) {
        PlayerOn(x, kFloorTop);
        const int before = Count(o_death_cross);
        ASSERT_TRUE(FramesUntil([before] { return Count(o_death_cross) > before; }, 40)) << x;
        CInstance* cross = nullptr;
        for (CInstance* c : Exactly(o_death_cross))
            if (!c->m_visible) cross = c;
        ASSERT_NE(cross, nullptr);
        crossX.push_back(cross->m_x);
        EXPECT_DOUBLE_EQ(cross->m_y, kFloorTop + 8 - 80);
        EXPECT_DOUBLE_EQ(game::VAt(boss_, VAR_alarm, 9), 30);
        PlayerOn(kPlatformX, kFloorTop);  // out from under it
        game::SetAlarm(cross, 0, -1);
        game::SetVisible(cross, true);
    }
    EXPECT_EQ(crossX, (std::vector<double>{1448, 1560, 1720})) << "over the single pieces";
    // After the third, the sword's aim from over the arena's middle; the crosses are taken away.
    ASSERT_TRUE(FramesUntil([this] { return game::Eq(Action(), 11); }, 40));
    EXPECT_DOUBLE_EQ(Var(boss_, VAR_count), 90);
    EXPECT_EQ(Count(o_death_cross), 0);
    CInstance* burst = game::Find(Var(boss_, VAR_void));
    ASSERT_NE(burst, nullptr);
    EXPECT_FLOAT_EQ(burst->m_x, kStartX);
    EXPECT_FLOAT_EQ(burst->m_y, kStartY - 80);
    NoError();
}

// The aim: a fifth of the gap to the player's column a step, 90 steps, then the drop.
TEST_F(GraveyardBoss, TheSwordAimsAtThePlayerAndStraightDownWithNone) {
    MakeBoss();
    StopAlarms();
    game::MoveTo(boss_, kStartX, kStartY - 80);
    game::Set(boss_, VAR_count, 90);
    Phase(11);
    PlayerOn(1440, kFloorTop);
    Frames(1);
    EXPECT_NEAR(boss_->m_x, kStartX + (1440 - kStartX) * 0.2, 1e-3);
    EXPECT_DOUBLE_EQ(Var(boss_, VAR_ycross), kStartY - boss_->m_y + 104) << "no wall piece right under it yet";
    Frames(30);
    EXPECT_NEAR(boss_->m_x, 1440, 0.5);
    EXPECT_DOUBLE_EQ(Var(boss_, VAR_ycross), 4296 - boss_->m_y - 16) << "the ray ends on the floor piece";
    Frames(58);
    EXPECT_DOUBLE_EQ(Action(), 11);
    Frames(1);
    EXPECT_DOUBLE_EQ(Action(), 12) << "90 steps of aim";
    EXPECT_DOUBLE_EQ(Var(boss_, VAR_ycross), -1);

    // With no player it aims straight down, without moving.
    Command_InstanceDestroy(player_);
    game::MoveTo(boss_, kStartX, kStartY - 80);
    game::Set(boss_, VAR_count, 90);
    Phase(11);
    Frames(10);
    EXPECT_DOUBLE_EQ(boss_->m_x, kStartX);
    EXPECT_DOUBLE_EQ(Var(boss_, VAR_ycross), kStartY - boss_->m_y + 104);
    NoError();
}

TEST_F(GraveyardBoss, TheSwordStrugglesOnLowGroundAndVanishesOnAPlatformOrHighGround) {
    struct Case {
        double x;
        bool stuck;
    };
    for (const Case& c : {Case{1560, true}, Case{kPlatformX, false}, Case{1496, false}}) {
        MakeBoss();
        StopAlarms();
        const bool high = c.x == 1496;
        game::MoveTo(boss_, c.x, high ? kLedgeTop - 120 : kStartY - 80);
        Phase(12);
        ASSERT_TRUE(FramesUntil([this] { return Action() > 12.5; }, 40)) << c.x;
        EXPECT_DOUBLE_EQ(Action(), c.stuck ? 14 : 13) << c.x;
        int apples = 0;
        std::set<int> seen;
        int steps = 0;
        if (c.stuck) {
            EXPECT_DOUBLE_EQ(Var(boss_, VAR_yy), kFloorTop + 8 - 8 - 10);
            while (game::Eq(Action(), 14) && steps < 400) {
                Frames(1);
                ++steps;
                for (CInstance* a : Exactly(o_death_apple)) apples += seen.insert(a->m_id).second;
            }
            EXPECT_EQ(steps, 180) << "freed after three struggles";
            EXPECT_EQ(apples, 6);
        }
        ASSERT_TRUE(FramesUntil([this] { return game::Eq(Action(), 0); }, 60));
        EXPECT_DOUBLE_EQ(game::VAt(boss_, VAR_alarm, 11), 60);
        for (CInstance* a : Exactly(o_death_apple)) apples += seen.insert(a->m_id).second;
        if (!c.stuck) {
            EXPECT_EQ(apples, 0) << "no struggle, no apples";
        }
        game::Call(boss_, boss_, FUNC_event_user, {4});
        for (int object : {o_death_apple, o_refake_noise}) {
            for (CInstance* i : Exactly(object)) Command_InstanceDestroy(i);
        }
        Frames(1);
    }
    NoError();
}

// A drop that meets nothing ends below the room in a vanishing, so that the fight goes on.
TEST_F(GraveyardBoss, ADropOverNothingVanishesBelowTheRoom) {
    MakeBoss();
    StopAlarms();
    game::MoveTo(boss_, 9500, 6300);  // nothing under it to the room's bottom (6400)
    Phase(12);
    int steps = 0;
    while (game::Eq(Action(), 12) && steps < 100) {
        twl_Object_o_deather_Step_0(boss_, boss_);
        ++steps;
    }
    EXPECT_DOUBLE_EQ(Action(), 13);
    EXPECT_GT(boss_->m_y, 6400);
    EXPECT_LE(boss_->m_y, 6408);
    for (int k = 0; k < 9; ++k) twl_Object_o_deather_Step_0(boss_, boss_);
    EXPECT_DOUBLE_EQ(Action(), 0) << "back to its cycle";
    EXPECT_DOUBLE_EQ(game::VAt(boss_, VAR_alarm, 11), 60);
    NoError();
}

TEST_F(GraveyardBoss, DefeatedItFliesOffClearsTheArenaRecordsTheFlagAndGivesThePlayerBack) {
    MakeBoss();
    StopAlarms();
    const int otherCrosses = Count(o_cross) - CrossesOf(boss_);
    const double left = Var(boss_, VAR_left), right = Var(boss_, VAR_right);
    game::Make(o_noise_pillar, 1500, 4328);
    CInstance* soul = game::Make(o_death_soul, 1560, 4200);
    game::Set(soul, VAR_type, 1);
    game::Set(soul, VAR_yy, 4100);
    CInstance* apple = game::Make(o_death_apple, 1500, 4100);
    game::SetGravity(apple, 0);
    game::SetVspeed(apple, 0);
    game::Set(player_, VAR_control, 0);
    game::Set(boss_, VAR_hp, 0);
    game::Set(boss_, VAR_hp_cur, 0);
    game::SetGlobal(GLOBAL_FORCE_SAVE, 0);
    twl_Object_o_deather_Other_12(boss_, boss_);
    ASSERT_DOUBLE_EQ(Action(), 17);
    ASSERT_TRUE(FramesUntil([] { return Exactly(o_deather).empty(); }, 200));
    EXPECT_TRUE(game::Flag(game::Script(twl_Script_Q_check, player_, player_, {"death_defeat"})));
    EXPECT_DOUBLE_EQ(game::GlobalReal(GLOBAL_FORCE_SAVE), 1) << "the defeat kept at once";
    for (int object : {o_noise_death, o_noise_pillar, o_death_static_decor, o_death_life, o_death_lair})
        EXPECT_EQ(Count(object), 0) << object;
    EXPECT_EQ(game::Find(left), nullptr);
    EXPECT_EQ(game::Find(right), nullptr);
    EXPECT_EQ(Count(o_cross), otherCrosses) << "only its own two crosses go";
    EXPECT_EQ(Count(o_death_soul), 1) << "souls are not the defeat's to remove";
    EXPECT_EQ(Count(o_death_apple), 1);
    EXPECT_EQ(Count(o_death_bounds_handle), 216) << "the markers stay until the next room start";
    EXPECT_EQ(Count(o_death_intro_screen), 1);
    EXPECT_DOUBLE_EQ(game::GlobalReal(GLOBAL_MUSIC), mfx_underground);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 1);
    const double seen = Var(First(o_viewer), VAR_obj);
    EXPECT_TRUE(seen == o_player || seen == player_->m_id) << "the camera on the player again";
    NoError();
}

TEST_F(GraveyardBoss, RemovedWithHitPointsLeftItClearsTheArenaButRecordsNothing) {
    MakeBoss();
    StopAlarms();
    game::Set(player_, VAR_control, 0);
    game::Call(boss_, boss_, FUNC_event_user, {4});
    Frames(1);
    EXPECT_TRUE(Exactly(o_deather).empty());
    EXPECT_EQ(Count(o_noise_death), 0);
    EXPECT_EQ(Count(o_death_lair), 1);
    EXPECT_FALSE(game::Flag(game::Script(twl_Script_Q_check, player_, player_, {"death_defeat"})));
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0);
}

}  // namespace
