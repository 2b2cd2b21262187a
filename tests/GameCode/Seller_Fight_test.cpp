// The shop-keeper fight to the train pass in room_game: the knock-up and the hit through the boss's
// reflector, the ring of death sparks caught back, the short way to a defeat and the way through
// the rage phase and the final charge, each ending with the pass and what touching it gives; the
// ray charge's aim, pulse and loop, the final rings, the drawing's bob and ghosts, the shop's death
// eater, and the sparks, eaters, flash and crawler on their own.
#include <algorithm>
#include <map>
#include <set>

#include "Files/Sound/Linux/Audio_Device.h"
#include "GameCode/DrawnQuads.h"
#include "GameCode/SellerFixture.h"

using namespace sellertest;

namespace {

class SellerFight : public SellerTest {
protected:
    void SetUp() override {
        SellerTest::SetUp();
        AudioDevice_SetMode(AudioDeviceMode::Loopback);
    }
    void TearDown() override {
        SellerTest::TearDown();
        AudioDevice_SetMode(AudioDeviceMode::Default);
    }
    // A ground blast under the boss knocks it up; the player then swaps with its reflector.
    void KnockUpAndHit() {
        CInstance* blast = game::Make(o_hellevator_quake_effect, boss_->m_x, boss_->m_y);
        Frames(1);
        Command_InstanceDestroy(blast);
        ASSERT_DOUBLE_EQ(Var(boss_, VAR_state), 5);
        HitThroughReflector();
    }
    void HitThroughReflector() {
        CInstance* reflector = First(o_reflector_seller);
        ASSERT_NE(reflector, nullptr);
        ASSERT_DOUBLE_EQ(Var(reflector, VAR_owner), boss_->m_id);
        UserEvent(reflector, 0);
    }
    // Catches `n` death sparks as each one stops bursting out (all of them with n < 0); the
    // number caught.
    int CatchSparks(int n, int limit = 200) {
        int caught = 0;
        for (int step = 0; step < limit && (n < 0 || caught < n); ++step) {
            Frames(1);
            for (CInstance* s : Exactly(o_death_seller_spark)) {
                if ((n >= 0 && caught >= n) || Var(s, VAR_state) == 0) continue;
                Catch(s);
                ++caught;
            }
            if (n < 0 && Exactly(o_death_seller_spark).empty()) break;
        }
        return caught;
    }
    // Runs until the boss is gone; the states it went through.
    std::set<double> UntilDefeated(int limit = 400) {
        std::set<double> states;
        const double id = boss_->m_id;
        for (int step = 0; step < limit && Alive(id); ++step) {
            states.insert(Var(boss_, VAR_state));
            Frames(1);
        }
        return states;
    }
    // The pass lies on a floor, still; the player touches it.
    void TakeThePass() {
        const auto passes = Exactly(o_ticket);
        ASSERT_EQ(passes.size(), 1u);
        CInstance* pass = passes[0];
        EXPECT_DOUBLE_EQ(Var(pass, VAR_type), 2);
        EXPECT_EQ(Text(pass, VAR_text), "YOU'VE GOT TRAIN PASS!");
        EXPECT_EQ(pass->m_spriteIndex, spr_pass);
        EXPECT_DOUBLE_EQ(pass->m_speed, 0);
        EXPECT_NE(Builtin("collision_point", {pass->m_x, pass->m_y + 24, o_wall, 0, 0}, pass).Real(), game::noone)
            << "the boss ended on a wall";
        EXPECT_TRUE(Quest("seller_defeat"));
        EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_FORCE_SAVE), 1);
        EXPECT_DOUBLE_EQ(Music(), mfx_bottom);
        for (int object : {o_seller_battle, o_seller_wall, o_seller_wall_maker, o_seller_eater, o_death_seller_spark})
            EXPECT_EQ(Count(object), 0) << object;
        EXPECT_EQ(Count(o_seller_spark), 36);
        game::SetGlobal(GLOBAL_FORCE_SAVE, 0);
        player_->SetPosition(pass->m_x, pass->m_y);
        Frames(1);
        EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_HAVE_TICKET), 2);
        EXPECT_TRUE(Quest("train_pass"));
        EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_FORCE_SAVE), 1);
        EXPECT_EQ(Count(o_ticket), 0);
    }
};

// A hit releases 50 sparks; catching 25 takes the boss's hit points to 0, and the next hit
// (through the reflector of a second knock-up) beats it at once.
TEST_F(SellerFight, TheShortWayEndsWithThePass) {
    EnterFight();
    StandBossOn(0, 1);
    const double sparks = GlobalReal(GLOBAL_DEATH_SPARK);
    KnockUpAndHit();
    EXPECT_DOUBLE_EQ(Var(boss_, VAR_state), 10);
    EXPECT_EQ(Count(o_death_seller_spark), 50);
    ASSERT_EQ(Count(o_seller_eater), 1);
    EXPECT_DOUBLE_EQ(First(o_seller_eater)->m_x, kStationX);
    EXPECT_DOUBLE_EQ(First(o_seller_eater)->m_y, kStationY);
    EXPECT_EQ(CatchSparks(25), 25);
    EXPECT_DOUBLE_EQ(Var(boss_, VAR_hp), 0);
    EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_DEATH_SPARK), sparks + 25);
    EXPECT_DOUBLE_EQ(Var(boss_, VAR_rage), 0);
    KnockUpAndHit();
    EXPECT_DOUBLE_EQ(Var(boss_, VAR_state), 20) << "no hit points left: beaten";
    EXPECT_EQ(boss_->GetAlarm(5), 90);
    const std::set<double> states = UntilDefeated();
    EXPECT_TRUE(states.count(20));  // alarm 5's fall ends on the floor in its own step here
    TakeThePass();
    NoError();
}

// Catching 15 of the first ring leaves 20 hit points, so the second hit starts the rage phase with
// 20 circling sparks; once all are caught the boss charges above the station, and the hit
// through that charge's reflector beats it.
TEST_F(SellerFight, TheRageWayEndsWithThePass) {
    EnterFight();
    StandBossOn(0, 1);
    KnockUpAndHit();
    EXPECT_EQ(CatchSparks(15), 15);
    EXPECT_DOUBLE_EQ(Var(boss_, VAR_hp), 20);
    for (int step = 0; step < 120 && Count(o_death_seller_spark) > 0; ++step) Frames(1);  // the rest fly in
    EXPECT_EQ(Count(o_death_seller_spark), 0);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(boss_, VAR_state), 11) << "the sparks are gone";
    EXPECT_EQ(Count(o_seller_eater), 0);

    KnockUpAndHit();
    EXPECT_DOUBLE_EQ(Var(boss_, VAR_rage), 1);
    EXPECT_DOUBLE_EQ(Var(boss_, VAR_state), 11);
    EXPECT_EQ(boss_->GetAlarm(2), 60);
    EXPECT_EQ(Count(o_death_seller_spark), 20);
    ASSERT_EQ(Count(o_seller_eater), 1);
    EXPECT_DOUBLE_EQ(Var(First(o_seller_eater), VAR_mode), 1);
    Frames(60);
    int circling = 0;
    for (CInstance* s : Exactly(o_death_seller_spark)) circling += Var(s, VAR_state) == 2;
    EXPECT_EQ(circling, 20) << "in the rage phase they circle the eater";
    EXPECT_EQ(CatchSparks(-1), 20);
    EXPECT_DOUBLE_EQ(Var(boss_, VAR_hp), -20);

    // Immune to knock-ups now; its next move is the final charge.
    CInstance* blast = game::Make(o_hellevator_quake_effect, boss_->m_x, boss_->m_y);
    Frames(1);
    Command_InstanceDestroy(blast);
    EXPECT_NE(Var(boss_, VAR_state), 5);
    for (int step = 0; step < 700 && Var(boss_, VAR_state) != 15; ++step) Frames(1);
    ASSERT_DOUBLE_EQ(Var(boss_, VAR_state), 15);
    EXPECT_DOUBLE_EQ(boss_->m_x, kStationX);
    EXPECT_DOUBLE_EQ(boss_->m_y, 5856 - 48);
    Frames(20);
    HitThroughReflector();
    EXPECT_DOUBLE_EQ(Var(boss_, VAR_state), 20);
    Frames(2);  // a stopped voice fades out over a few milliseconds
    EXPECT_FALSE(Playing(snd_seller_charge)) << "the charge is silenced";
    const std::set<double> states = UntilDefeated();
    EXPECT_TRUE(states.count(21));
    TakeThePass();
    NoError();
}

// A boss beaten where no wall lies below it falls out of the room and ends at the link station,
// where the pass then lies.
TEST_F(SellerFight, ABossFallingOutOfTheRoomLeavesThePassAtTheStation) {
    EnterFight();
    boss_->SetPosition(9300, 5800);
    game::Set(boss_, VAR_hp, 0);
    const double id = boss_->m_id;
    UserEvent(boss_, 3);
    UntilDefeated(300);
    EXPECT_FALSE(Alive(id));
    const auto passes = Exactly(o_ticket);
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_DOUBLE_EQ(passes[0]->m_x, kStationX);
    EXPECT_DOUBLE_EQ(passes[0]->m_y, kStationY);
    EXPECT_TRUE(Quest("seller_defeat"));
}

// From 96 pixels away the boss slides 63 times by 1.5 and is aligned 1.5 short at the 64th step;
// then 60 counted steps of charge, the charge's sound pulsing in a loop, and the ray.
TEST_F(SellerFight, TheRayChargeAimsPulsesAndFires) {
    EnterFight();
    StandBossOn(1, 0);
    UserEvent(boss_, 2);
    ASSERT_DOUBLE_EQ(Var(boss_, VAR_state), 1);
    EXPECT_TRUE(Playing(snd_seller_charge));
    EXPECT_DOUBLE_EQ(Builtin("audio_sound_get_gain", {snd_seller_charge}).Real(), 0) << "silent at first";
    while (boss_->m_vspeed != 0) Frames(1);
    int aimed = 0;
    for (; aimed < 100 && Var(boss_, VAR_aligned) == 0; ++aimed) Frames(1);
    EXPECT_EQ(aimed, 64);
    EXPECT_DOUBLE_EQ(boss_->m_x, 3624 + 1.5);
    EXPECT_NEAR(Builtin("audio_sound_get_gain", {snd_seller_charge}).Real(), 0.1, 1e-6) << "the first glow";
    Frames(3);
    const double fading = Builtin("audio_sound_get_gain", {snd_seller_charge}).Real();
    EXPECT_LT(fading, 0.1) << "it fades while the glow lasts";
    EXPECT_GT(fading, 0);
    EXPECT_DOUBLE_EQ(Var(boss_, VAR_charge), 4);
    Frames(56);
    EXPECT_DOUBLE_EQ(Var(boss_, VAR_charge), 60);
    EXPECT_TRUE(Playing(snd_seller_charge)) << "looped through the charge";
    const double y = boss_->m_y;
    Frames(1);
    ASSERT_EQ(Count(o_seller_ray), 1);
    EXPECT_DOUBLE_EQ(First(o_seller_ray)->m_ystart, y + 176);
    EXPECT_DOUBLE_EQ(Var(boss_, VAR_state), 2);
    EXPECT_EQ(boss_->GetAlarm(2), 30);
    Frames(2);  // a stopped voice fades out over a few milliseconds
    EXPECT_FALSE(Playing(snd_seller_charge));
    NoError();
}

TEST_F(SellerFight, TheFinalRingsHaveSixNExplosionsNinetySixNOut) {
    EnterFight();
    StandBossOn(0, 1);
    game::Set(boss_, VAR_hp, 0);
    game::Set(boss_, VAR_rage, 1);
    UserEvent(boss_, 2);
    ASSERT_DOUBLE_EQ(Var(boss_, VAR_state), 15);
    int steps = 0;
    for (; steps < 200 && Var(boss_, VAR_state) == 15; ++steps) Frames(1);
    EXPECT_EQ(steps, 151) << "150 counted steps, then the rings";
    std::set<double> seen;
    for (CInstance* e : Exactly(o_seller_explosion)) seen.insert(e->m_id);
    std::map<int, std::vector<double>> rings;  // step -> radii of the new explosions
    for (int step = 1; step <= 60; ++step) {
        Frames(1);
        for (CInstance* e : Exactly(o_seller_explosion))
            if (seen.insert(e->m_id).second)
                rings[step].push_back(std::hypot(e->m_x - boss_->m_x, e->m_y - boss_->m_y));
    }
    ASSERT_EQ(rings.size(), 5u);
    int n = 1, last = 0;
    for (const auto& [step, radii] : rings) {
        EXPECT_EQ(radii.size(), 6u * n) << "ring " << n;
        for (double r : radii) EXPECT_NEAR(r, 96.0 * n, 0.01) << "ring " << n;
        if (n > 1) {
            EXPECT_EQ(step - last, 10);
        }
        last = step, ++n;
    }
    EXPECT_DOUBLE_EQ(boss_->m_x, kStationX) << "the boss stays, unharmed";
    EXPECT_DOUBLE_EQ(Var(boss_, VAR_state), 16);
}

// The body bobs by round(sin(dir)) * 2 on its cannon base; after a hit ten faint ghosts.
TEST_F(SellerFight, TheBodyBobsWithTheTwistAndAHitBossIsDrawnAsGhosts) {
    EnterFight();
    StandBossOn(0, 1);
    CInstance* camera = First(o_viewer);
    game::Set(camera, VAR_obj, boss_->m_id);
    UserEvent(camera, 0);
    game::Set(boss_, VAR_state, 2);
    game::SetSprite(boss_, spr_seller_fly);
    const uint32_t blend = boss_->m_imageBlend;
    const uint32_t argb = ((blend & 0xFF) << 16) | (blend & 0xFF00) | ((blend >> 16) & 0xFF);
    for (auto [dir, bob] : {std::pair{0.0, 0.0}, {90.0, 2.0}, {180.0, 0.0}, {270.0, -2.0}}) {
        game::Set(boss_, VAR_dir, dir - 5);  // the step's twist turns it 5 before the drawing
        Device()->draws.clear();
        Frames(1);
        std::vector<float> ys;
        for (const gametest::DrawnQuad& q : gametest::DrawnQuads(*Device()))
            if (std::fabs(q.x - boss_->m_x) < 0.5 && (q.argb & 0xFFFFFF) == argb) ys.push_back(q.y);
        ASSERT_EQ(ys.size(), 2u) << dir;
        EXPECT_NEAR(ys[0], boss_->m_y + bob, 0.01) << "the base, dir " << dir;
        EXPECT_NEAR(ys[1], boss_->m_y - 12 + bob, 0.01) << "the body, dir " << dir;
    }
    game::Set(boss_, VAR_state, 10);
    Device()->draws.clear();
    Frames(1);
    int ghosts = 0;
    for (const gametest::DrawnQuad& q : gametest::DrawnQuads(*Device()))
        if (std::fabs(q.x - boss_->m_x) <= 16 && std::fabs(q.y - boss_->m_y) <= 32 && (q.argb >> 24) == 51) ++ghosts;
    EXPECT_EQ(ghosts, 10);
}

TEST_F(SellerFight, TheShopsDeathEaterTakesTenSparksOneEveryFiveSteps) {
    EnterWith();
    StandInTheCorner(player_, kCornerTop);
    CInstance* eater = PlacedAt(o_seller_death_eater, 3072, 5872);
    ASSERT_NE(eater, nullptr);
    game::SetGlobal(GLOBAL_DEATH_SPARK, 12);
    game::Set(eater, VAR_count, 10);
    std::vector<int> taken;
    double held = 12;
    for (int step = 1; step <= 60; ++step) {
        Frames(1);
        if (GlobalReal(GLOBAL_DEATH_SPARK) != held) taken.push_back(step), held = GlobalReal(GLOBAL_DEATH_SPARK);
    }
    ASSERT_EQ(taken.size(), 10u);
    for (size_t k = 1; k < taken.size(); ++k) EXPECT_EQ(taken[k] - taken[k - 1], 5);
    EXPECT_DOUBLE_EQ(held, 2);
    EXPECT_DOUBLE_EQ(Var(eater, VAR_count), 0);
}

using SellerSparks = SellerFight;

TEST_F(SellerSparks, ASparkIsCaughtOnlyOnceItHasStopped) {
    EnterFight();
    CInstance* spark = game::Make(o_death_seller_spark, 9200, 300);
    spark->SetSpeed(6);
    const double hp = Var(boss_, VAR_hp);
    Catch(spark);
    EXPECT_TRUE(Alive(spark->m_id)) << "still bursting out";
    EXPECT_DOUBLE_EQ(Var(boss_, VAR_hp), hp);
    // With no eater anywhere it comes to rest and stays loose.
    Frames(60);
    EXPECT_DOUBLE_EQ(Var(spark, VAR_state), 0);
    EXPECT_TRUE(Alive(spark->m_id));
    NoError();
}

TEST_F(SellerSparks, AnEaterBlastsEveryTenStepsOnlyBeforeTheRage) {
    EnterFight();
    for (double mode : {0.0, 1.0}) {
        CInstance* eater = game::Make(o_seller_eater, 9200, 300);
        game::Set(eater, VAR_mode, mode);
        std::vector<int> blasts;
        std::set<double> seen;
        for (CInstance* e : Exactly(o_seller_explosion)) seen.insert(e->m_id);
        for (int step = 1; step <= 30; ++step) {
            Frames(1);
            for (CInstance* e : Exactly(o_seller_explosion))
                if (seen.insert(e->m_id).second) blasts.push_back(step);
        }
        const std::vector<int> expected = mode == 0 ? std::vector<int>{10, 20, 30} : std::vector<int>{};
        EXPECT_EQ(blasts, expected) << mode;
        const int flashes = Count(o_seller_destroyer);
        game::Set(eater, VAR_explode, mode);  // smashed by the boss only in the second case
        Command_InstanceDestroy(eater);
        EXPECT_EQ(Count(o_seller_destroyer), flashes + (mode > 0.5 ? 1 : 0));
    }
}

TEST_F(SellerSparks, TheFlashFadesInFortySteps) {
    EnterFight();
    CInstance* flash = game::Make(o_seller_destroyer, 9200, 300);
    const double id = flash->m_id;
    int steps = 0;
    for (; steps < 60 && Alive(id); ++steps) Frames(1);
    EXPECT_EQ(steps, 41);
}

TEST_F(SellerSparks, ACrawlerSplitsOnLandingAndRaisesSpikesUnderThePlayer) {
    EnterFight();
    CInstance* floor = StandInTheCorner(player_, kCornerTop);
    game::Set(floor, VAR_width, 16);
    // A floor of walls to run on, the player standing 24 pixels right of the landing place.
    for (int k = -6; k <= 6; ++k) {
        CInstance* w = game::Make(o_wall_1, 9000 + 16 * k, 1008);
        game::Set(w, VAR_width, 16);
        game::Set(w, VAR_height, 16);
    }
    player_->SetPosition(9024, 900);
    player_->m_gravity = 0;
    CInstance* spawner = game::Make(o_seller_crawler, 9000, 990);
    spawner->SetVspeed(2);
    for (int step = 0; step < 10 && Count(o_seller_crawler) < 2; ++step) Frames(1);
    ASSERT_EQ(Count(o_seller_crawler), 2);
    std::vector<double> spikes;
    for (int step = 0; step < 60; ++step) {
        Frames(1);
        for (CInstance* s : Exactly(o_hellevator_explosion))
            if (std::find(spikes.begin(), spikes.end(), s->m_x) == spikes.end()) spikes.push_back(s->m_x);
    }
    EXPECT_EQ(spikes, (std::vector<double>{9024})) << "only the check under the player raises one";
    NoError();
}

}  // namespace
