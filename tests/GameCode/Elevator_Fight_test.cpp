// The elevator fight's parts in room_game's arena, as placed: the launch columns (a charge only
// with the boss about, 48 steps to ready, a launch only when ready with the line clear, the icon
// blinking while the cabin is in its column), the battle cabin's burst on the boss (pieces, gas
// clouds and the gas leak, or bug bullets), the boss's armour, capture, pull and comeback, a
// capture during an attack's wait, the ninth hit's gluttony, the wreck's explosions and the
// reward taken once with control back; the shaft's cabins landing by kind, the spark reflector's
// rate and the wires.
#include <cmath>
#include <set>

#include "GameCode/DrawnQuads.h"
#include "GameCode/WalkerFixture.h"

using namespace walkertest;

namespace {

class ElevatorFight : public WalkerTest {
protected:
    void SetUp() override {
        WalkerTest::SetUp();
        CInstance* marker = First(o_hellevator_camera_control);
        ASSERT_NE(marker, nullptr);
        cx_ = marker->m_x;
        cy_ = marker->m_y;
        Builtin("random_set_seed", {79});
        game::Set(player_, VAR_die, 1);  // the fight's hazards do not end the tests
    }

    // A boss parked high above the arena with its alarms off, out of every column's way.
    CInstance* ParkedBoss() {
        CInstance* b = game::Make(o_hellevator, cx_, cy_ - 600);
        if (!b) return nullptr;
        Park(b);
        return b;
    }
    void Park(CInstance* b) {
        game::Set(b, VAR_state, 0);
        game::MoveTo(b, cx_, cy_ - 600);
        game::SetSpeed(b, 0);
        game::SetGravity(b, 0);
        for (int n : {0, 2}) game::SetAlarm(b, n, -1);
    }
    // The player standing on the block under the button at x (the block's top is 5976).
    void StandOnButton(double x) {
        player_->SetPosition(static_cast<float>(x), 5976 - 9);
        player_->SetVspeed(0);
        player_->m_gravity = 0;
    }
    static CInstance* Button(double x) { return PlacedAt(o_hellevator_button, x, 5968); }
    static CInstance* Icon(double x) { return PlacedAt(o_hellevator_icon, x, 5936); }
    static CInstance* Block(int32_t object, double x) { return PlacedAt(object, x, 5984); }
    static void Land(CInstance* block) { twl_Object_o_hellevator_wall_switch_Other_10(block, block); }
    static void LandOnPush(CInstance* block) { twl_Object_o_hellevator_wall_push_Other_10(block, block); }
    static std::vector<CInstance*> Since(int32_t object, int32_t mark) {
        std::vector<CInstance*> out;
        for (CInstance* i : Exactly(object))
            if (i->m_id > mark) out.push_back(i);
        return out;
    }
    static void Hit(CInstance* boss) { twl_Object_o_hellevator_Other_13(boss, boss); }

    double cx_ = 0, cy_ = 0;
};

// The left column: its buttons find their icon and spawner; without the boss the charge button
// only clicks; with it, 48 steps to ready; a second landing while charging restarts nothing; the
// launch makes a gas cabin at the spawner; the icon blinks while it flies and is idle after.
TEST_F(ElevatorFight, AColumnChargesAndLaunchesOnlyWhenReady) {
    CInstance* charge = Button(4432);
    CInstance* launch = Button(4512);
    CInstance* icon = Icon(4472);
    ASSERT_TRUE(charge && launch && icon);
    EXPECT_EQ(Var(charge, VAR_icon), icon->m_id);
    EXPECT_EQ(Var(launch, VAR_icon), icon->m_id);
    EXPECT_EQ(Var(launch, VAR_spawner), PlacedAt(o_hellevator_cabine_spawner, 4472, 6080)->m_id);
    EXPECT_EQ(Var(PlacedAt(o_hellevator_button, 4592, 5968), VAR_icon), Icon(4632)->m_id);

    StandOnButton(4432);
    Land(Block(o_hellevator_wall_switch, 4432));
    EXPECT_EQ(charge->m_imageIndex, 1) << "pressed";
    EXPECT_EQ(Var(icon, VAR_icon_state), 0) << "no boss, no charge";
    StandOnButton(4512);
    Frames(1);
    EXPECT_EQ(charge->m_imageIndex, 0) << "it pops up once the player is off it";
    const int32_t mark = IdMark();
    LandOnPush(Block(o_hellevator_wall_push, 4512));
    EXPECT_EQ(launch->m_imageIndex, 1);
    EXPECT_TRUE(Since(o_cabine_battle, mark).empty()) << "no boss, no launch";

    CInstance* boss = ParkedBoss();
    ASSERT_NE(boss, nullptr);
    LandOnPush(Block(o_hellevator_wall_push, 4512));
    EXPECT_TRUE(Since(o_cabine_battle, mark).empty()) << "not ready, no launch";
    StandOnButton(4432);
    Land(Block(o_hellevator_wall_switch, 4432));
    EXPECT_EQ(Var(icon, VAR_icon_state), 1);
    Frames(20);
    Land(Block(o_hellevator_wall_switch, 4432));
    EXPECT_EQ(Var(icon, VAR_icon_state), 1);
    EXPECT_EQ(icon->m_imageIndex, 5) << "the charge goes on";
    Frames(27);
    EXPECT_EQ(Var(icon, VAR_icon_state), 1);
    Frames(2);
    EXPECT_EQ(Var(icon, VAR_icon_state), 2) << "ready after 48 steps";
    EXPECT_EQ(icon->m_imageIndex, 12);
    Park(boss);
    StandOnButton(4512);
    CInstance* blocking = game::Make(o_cabine_battle, 4512, 5700);  // on the button's own line
    LandOnPush(Block(o_hellevator_wall_push, 4512));
    EXPECT_EQ(Since(o_cabine_battle, mark).size(), 1u) << "the line is not clear";
    game::Destroy(blocking);
    Frames(1);
    EXPECT_EQ(Var(icon, VAR_icon_state), 2) << "still ready";
    LandOnPush(Block(o_hellevator_wall_push, 4512));
    auto cabins = Since(o_cabine_battle, mark);
    ASSERT_EQ(cabins.size(), 1u);
    EXPECT_EQ(cabins[0]->m_x, 4472);
    EXPECT_EQ(cabins[0]->m_y, 6080);
    EXPECT_EQ(Var(cabins[0], VAR_mode), 0);
    Frames(1);
    EXPECT_EQ(Var(icon, VAR_icon_state), 3) << "the cabin is in the column";
    LandOnPush(Block(o_hellevator_wall_push, 4512));
    EXPECT_EQ(Since(o_cabine_battle, mark).size(), 1u) << "a new launch needs a new charge";
    Frames(44);
    EXPECT_TRUE(Since(o_cabine_battle, mark).empty()) << "gone 45 steps after its launch";
    Frames(1);
    EXPECT_EQ(Var(icon, VAR_icon_state), 0);
    Park(boss);
}

// A button whose icon is gone ignores both events; one without its spawner only the launch.
TEST_F(ElevatorFight, AButtonWithoutItsPartnersIgnoresItsEvents) {
    CInstance* launch = Button(4512);
    game::Set(launch, VAR_spawner, game::noone);
    ParkedBoss();
    StandOnButton(4512);
    LandOnPush(Block(o_hellevator_wall_push, 4512));
    EXPECT_EQ(launch->m_imageIndex, 0);
    game::Set(launch, VAR_icon, game::noone);
    twl_Object_o_hellevator_button_Other_10(launch, launch);
    EXPECT_EQ(launch->m_imageIndex, 0);
    EXPECT_TRUE(NoError());
}

// A gas cabin's burst on the boss: four pieces with frames 1 to 4, twelve acid clouds 30 degrees
// apart from about -10, a hit and the boss's gas leak at 90; a bomb cabin: eight bug bullets and
// the leak left alone.
TEST_F(ElevatorFight, ACabinBurstsOnTheBoss) {
    for (double mode : {0.0, 1.0}) {
        CInstance* boss = ParkedBoss();
        ASSERT_NE(boss, nullptr);
        game::Set(boss, VAR_hp, 1);   // the first life clears any leak
        game::SetAlarm(boss, 3, -1);  // and no leak of its own meanwhile
        game::Set(boss, VAR_gas_time, 7);
        game::MoveTo(boss, kCornerX, 800);
        const int32_t mark = IdMark();
        CInstance* cabin = game::Make(o_cabine_battle, kCornerX, 900);
        game::Set(cabin, VAR_mode, mode);
        ASSERT_TRUE(FramesUntil([&] { return !Since(o_cabine_crash, mark).empty(); }, 20)) << "no burst";
        const auto pieces = Since(o_cabine_crash, mark);
        ASSERT_EQ(pieces.size(), 4u);
        std::set<int> frames;
        for (CInstance* p : pieces) frames.insert(static_cast<int>(p->m_imageIndex));
        EXPECT_EQ(frames, (std::set<int>{1, 2, 3, 4}));
        EXPECT_TRUE(Since(o_cabine_battle, mark).empty());
        EXPECT_EQ(Var(boss, VAR_armor), 1) << "the hit was taken";
        if (mode == 0) {
            std::vector<CInstance*> clouds;  // the cargo's, not the leak's (which lasts 60 steps)
            for (CInstance* c : Since(o_gas, mark))
                if (Alarm(c, 0) > 100) clouds.push_back(c);
            ASSERT_EQ(clouds.size(), 12u);
            std::set<int> sectors;
            for (CInstance* c : clouds) {
                const double d = std::fmod(c->m_direction + 10 + 360, 360);
                sectors.insert(static_cast<int>(d / 30));
                EXPECT_LT(std::fmod(d, 30), 20.01);
                EXPECT_EQ(Var(c, VAR_acid), 1);
            }
            EXPECT_EQ(sectors.size(), 12u);
            EXPECT_EQ(Var(boss, VAR_gas_time), 90);
        } else {
            EXPECT_EQ(Since(o_bug_bullet, mark).size(), 8u);
            EXPECT_TRUE(Since(o_gas, mark).empty());
            EXPECT_EQ(Var(boss, VAR_gas_time), 7);
        }
        game::Destroy(boss);
        Frames(1);
    }
}

// Debris blinks after 10 steps and is gone after 25.
TEST_F(ElevatorFight, DebrisBlinksAndGoes) {
    CInstance* piece = game::Make(o_cabine_crash, kCornerX, 300);
    EXPECT_EQ(piece->m_gravity, 0.5f);
    EXPECT_EQ(Toggles(piece, 9), 0);
    EXPECT_EQ(Toggles(piece, 15), 15);
    Frames(1);
    for (CInstance* p : InstancesOf(o_cabine_crash)) EXPECT_NE(p->m_id, piece->m_id);
}

// Two hits absorbed, each with 30 steps of blink; the third captures: 90 steps of pull to the
// centre, 50 of fade, then the boss is back at its start with a life less and "intro" again.
// Hits while captured change nothing.
TEST_F(ElevatorFight, ArmourCaptureAndComeback) {
    CInstance* boss = ParkedBoss();
    const double xs = boss->m_xstart, ys = boss->m_ystart;
    game::MoveTo(boss, cx_ - 80, cy_ - 100);
    Hit(boss);
    EXPECT_EQ(Var(boss, VAR_armor), 1);
    EXPECT_EQ(Var(boss, VAR_blink), 1);
    Frames(10);
    Hit(boss);
    EXPECT_EQ(Var(boss, VAR_armor), 0);
    Frames(29);
    EXPECT_EQ(Var(boss, VAR_blink), 1) << "the second hit restarted the blink";
    Frames(1);
    EXPECT_EQ(Var(boss, VAR_blink), 0);
    game::Set(boss, VAR_gas_time, 60);
    const int32_t mark = IdMark();
    Hit(boss);
    EXPECT_EQ(Var(boss, VAR_state), 10);
    EXPECT_EQ(Var(boss, VAR_armor), 2);
    EXPECT_EQ(Since(o_cabine_crash, mark).size(), 4u);
    Hit(boss);
    EXPECT_EQ(Var(boss, VAR_armor), 2) << "ignored while captured";
    Frames(90);
    EXPECT_EQ(Var(boss, VAR_fade), 0) << "still pulled";
    Frames(1);
    EXPECT_NEAR(boss->m_x, cx_, 0.01);
    EXPECT_NEAR(boss->m_y, cy_, 0.01);
    EXPECT_NEAR(Var(boss, VAR_fade), 0.02, 1e-9) << "the fade starts at the centre";
    Frames(49);
    EXPECT_EQ(Var(boss, VAR_state), 10);
    ASSERT_TRUE(FramesUntil([&] { return Var(boss, VAR_state) == -1; }, 3));
    EXPECT_EQ(Var(boss, VAR_hp), 1);
    EXPECT_EQ(Text(boss, VAR_attack), "intro");
    EXPECT_EQ(Var(boss, VAR_gas_time), 0);
    EXPECT_EQ(boss->m_x, xs);
    EXPECT_EQ(boss->m_y, ys + 8) << "back at its start, falling";
}

// A capture while an attack waits stops its alarm too, so the boss is not left in a state
// nothing handles and comes back as after any capture.
TEST_F(ElevatorFight, ACaptureDuringAnAttacksWaitComesBack) {
    CInstance* boss = ParkedBoss();
    game::Set(boss, VAR_attack, "intro");
    twl_Object_o_hellevator_Other_11(boss, boss);
    ASSERT_LT(Var(boss, VAR_state), 0);
    game::Set(boss, VAR_armor, 0);
    Frames(5);
    Hit(boss);
    EXPECT_LT(Alarm(boss, 2), 0);
    Frames(60);
    EXPECT_EQ(Var(boss, VAR_state), 10);
    ASSERT_TRUE(FramesUntil([&] { return Var(boss, VAR_state) == -1; }, 120));
    ASSERT_TRUE(FramesUntil([&] { return Var(boss, VAR_state) == 0; }, 200)) << "the cycle goes on";
}

// The ninth hit: the gluttony 64 to 96 pixels below the boss, set on it, the music off; it eats
// the boss, whose wreck explodes 30, 55, 75, 90 ... 165 steps after it is made, gives the reward
// once on the last, and hands control back 60 steps later. The reward taken gives the blue
// reflection, the flag and a forced save, once.
TEST_F(ElevatorFight, TheNinthHitLeadsToTheReward) {
    CInstance* boss = ParkedBoss();
    game::MoveTo(boss, cx_, cy_);
    game::Set(boss, VAR_hp, 0);
    game::Set(boss, VAR_armor, 0);
    Hit(boss);
    ASSERT_TRUE(FramesUntil([&] { return Var(boss, VAR_state) == 11; }, 150));
    CInstance* eater = First(o_gluttony);
    ASSERT_NE(eater, nullptr);
    const double d = std::hypot(eater->m_x - boss->m_x, eater->m_y - boss->m_y);
    EXPECT_GE(d, 64 - 0.01);
    EXPECT_LE(d, 96 + 0.01);
    const double a = std::atan2(-(eater->m_y - boss->m_y), eater->m_x - boss->m_x) * 180 / M_PI + 360;
    EXPECT_GE(a, 260 - 0.01);
    EXPECT_LE(a, 280 + 0.01);
    EXPECT_EQ(Var(eater, VAR_kill), boss->m_id);
    EXPECT_EQ(Var(eater, VAR_aspeed), 3);
    EXPECT_EQ(GlobalReal(GLOBAL_MUSIC), -1);
    game::Set(player_, VAR_control, 0);
    CInstance* bullet = game::Make(o_hellevator_bullet, kCornerX, 300);  // one that never meets a wall
    ASSERT_NE(bullet, nullptr);
    ASSERT_TRUE(FramesUntil([] { return First(o_hellevator_destroyer) != nullptr; }, 200)) << "not eaten";
    EXPECT_TRUE(InstancesOf(o_hellevator).empty());
    EXPECT_TRUE(InstancesOf(o_hellevator_bullet).empty()) << "the boss's bullets go with it";
    CInstance* wreck = First(o_hellevator_destroyer);
    std::vector<int> explosions;
    int step = 0;
    while (First(o_hellevator_destroyer) && step < 300) {
        const float before = wreck->m_imageIndex;
        Frames(1);
        ++step;
        if (First(o_hellevator_destroyer) && wreck->m_imageIndex > before) explosions.push_back(step);
        if (First(o_reflector_grab)) {
            EXPECT_EQ(explosions.size(), 9u);
        }
        if (step < 224) {
            EXPECT_EQ(Var(player_, VAR_control), 0) << step;
        }
    }
    EXPECT_EQ(explosions, (std::vector<int>{30, 55, 75, 90, 105, 120, 135, 150, 165}));
    // Alarm 2 is set from alarm 0's event and counted down in that same step: 59 steps after.
    EXPECT_EQ(step, 224);
    EXPECT_EQ(Var(player_, VAR_control), 1) << "control back";
    ASSERT_EQ(InstancesOf(o_reflector_grab).size(), 1u);
    CInstance* grab = First(o_reflector_grab);
    EXPECT_EQ(GlobalReal(GLOBAL_MUSIC), mfx_ability);
    twl_Object_o_reflector_grab_Collision_0(grab, player_);
    twl_Object_o_reflector_grab_Collision_0(grab, player_);
    EXPECT_EQ(GlobalReal(GLOBAL_IS_REFLECTOR), 1);
    EXPECT_EQ(GlobalReal(GLOBAL_FORCE_SAVE), 1);
    EXPECT_EQ(GlobalReal(GLOBAL_MUSIC), mfx_bottom);
    EXPECT_TRUE(Builtin("ds_list_find_index", {GlobalReal(GLOBAL_QUEST), "hellevator_defeat"}).Real() >= 0);
    Frames(1);
    EXPECT_TRUE(InstancesOf(o_reflector_grab).empty());
}

// A plain cabin lands on any wall (a swap cabin included), a swap cabin only on swap cabins.
TEST_F(ElevatorFight, CabinsLandByKind) {
    CInstance* wall = Wall(kCornerX, 1000, 64, 16);
    CInstance* plain = game::Make(o_cabine_nothing, kCornerX, 900);
    twl_Object_o_cabine_nothing_Other_11(plain, plain);
    ASSERT_TRUE(FramesUntil([&] { return Var(plain, VAR_act) == 2; }, 40));
    EXPECT_EQ(plain->m_y, 992 - 24);
    EXPECT_EQ(plain->m_vspeed, 0);
    CInstance* swap = game::Make(o_cabine_swap, kCornerX + 200, 700);
    CInstance* through = game::Make(o_cabine_swap, kCornerX + 200, 300);
    Wall(kCornerX + 200, 500, 64, 16);
    twl_Object_o_cabine_swap_Other_11(through, through);
    ASSERT_TRUE(FramesUntil([&] { return Var(through, VAR_act) == 2; }, 60)) << "it passes the wall";
    EXPECT_EQ(through->m_y, swap->m_y - 48);
    CInstance* onSwap = game::Make(o_cabine_nothing, kCornerX + 200, 500);
    twl_Object_o_cabine_nothing_Other_11(onSwap, onSwap);
    ASSERT_TRUE(FramesUntil([&] { return Var(onSwap, VAR_act) == 2; }, 60));
    EXPECT_EQ(onSwap->m_y, through->m_y - 48);
    EXPECT_LE(std::fabs(plain->m_vspeed), 10);
    (void)wall;
}

// A swap cabin with nothing to land on falls out of the room and is gone there.
TEST_F(ElevatorFight, ASwapCabinWithNothingBelowIsGoneBelowTheRoom) {
    CInstance* cabin = game::Make(o_cabine_swap, kCornerX, 6300);
    const double id = cabin->m_id;
    twl_Object_o_cabine_swap_Other_11(cabin, cabin);
    ASSERT_TRUE(FramesUntil([id] { return !game::Exists(id); }, 60));
    EXPECT_TRUE(NoError());
}

// The spark reflector rides on its cabin and gives one death spark per 60 steps.
TEST_F(ElevatorFight, TheSparkReflectorGivesOneSparkASixtySteps) {
    CInstance* cabin = game::Make(o_cabine_swap, kCornerX, 400);
    twl_Object_o_cabine_swap_Other_13(cabin, cabin);
    CInstance* r = First(o_reflector_spark);
    for (CInstance* i : InstancesOf(o_reflector_spark))
        if (Var(i, VAR_owner) == cabin->m_id) r = i;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Var(cabin, VAR_type), 1);
    game::MoveTo(cabin, kCornerX + 5, 410);
    Frames(1);
    EXPECT_EQ(r->m_x, kCornerX + 5) << "it rides on its cabin";
    const int32_t mark = IdMark();
    twl_Object_o_reflector_spark_Other_10(r, player_);
    twl_Object_o_reflector_spark_Other_10(r, player_);
    EXPECT_EQ(Since(o_death_spark, mark).size(), 1u);
    Frames(59);
    twl_Object_o_reflector_spark_Other_10(r, player_);
    EXPECT_EQ(Since(o_death_spark, mark).size(), 1u);
    Frames(1);
    twl_Object_o_reflector_spark_Other_10(r, player_);
    EXPECT_EQ(Since(o_death_spark, mark).size(), 2u);
}

// A wire animates while the boss or a cabin is on it; only the boss lights its lamp fully.
TEST_F(ElevatorFight, AWireShowsWhatIsOnIt) {
    CInstance* wire = PlacedAt(o_elevator_wire, 4472, 5904);
    ASSERT_NE(wire, nullptr);
    Frames(1);
    EXPECT_EQ(wire->m_imageSpeed, 0);
    CInstance* cabin = game::Make(o_cabine_battle, 4472, 6000);
    Frames(1);
    EXPECT_EQ(wire->m_imageSpeed, 1);
    EXPECT_LT(Var(wire, VAR_rider), 0);
    game::Destroy(cabin);
    CInstance* boss = ParkedBoss();
    game::MoveTo(boss, 4472, 5800);
    Frames(1);
    EXPECT_EQ(Var(wire, VAR_rider), boss->m_id);
    EXPECT_EQ(wire->m_imageSpeed, 1);
}

}  // namespace

namespace {

// The boss drawn on the recording device, in the quiet corner with the view on it: the body
// flickers between its grey and orange while hurt, between grey and green in a falling bomb dive;
// once fading, three ghost images at (1 - fade) x 0.3 alpha and no body.
class ElevatorDraw : public ElevatorFight {
protected:
    CInstance* BossInView() {
        CInstance* b = ParkedBoss();
        game::MoveTo(b, kCornerX, 1000);
        const double id = b->m_id;
        With(o_viewer, [id](CInstance* camera) {
            game::Set(camera, VAR_obj, id);
            game::Call(camera, camera, FUNC_event_user, {0});
        });
        Frames(1);
        return b;
    }
    template <typename Body>
    static void With(int32_t object, Body body) {
        for (CInstance* i : InstancesOf(object)) body(i);
    }
    // The colours (0xRRGGBB) and alphas of the quads drawn within `reach` pixels of the boss in
    // one frame, its sparks left out.
    std::vector<std::pair<uint32_t, int>> Drawn(CInstance* b, double reach) {
        for (CInstance* s : InstancesOf(o_spark)) game::Destroy(s);
        Device()->draws.clear();
        Frames(1);
        std::vector<std::pair<uint32_t, int>> out;
        for (const gametest::DrawnQuad& q : gametest::DrawnQuads(*Device()))
            if (std::fabs(q.x - b->m_x) <= reach && std::fabs(q.y - b->m_y) <= reach)
                out.push_back({q.argb & 0xFFFFFFu, static_cast<int>(q.argb >> 24)});
        return out;
    }
};

constexpr uint32_t kGrey = 0x404040, kOrange = 0xFFA040, kGreen = 0x008000;

TEST_F(ElevatorDraw, TheBodyFlickersInItsColours) {
    CInstance* b = BossInView();
    const struct {
        double state, vspeed, blink;
        std::set<uint32_t> colours;
    } rows[] = {
        {0, 0, 1, {kGrey, kOrange}}, {2, 0.01, 0, {kGrey, kGreen}}, {2, 0.01, 1, {kGrey, kOrange}}, {0, 0, 0, {kGrey}}};
    for (const auto& r : rows) {
        std::set<uint32_t> bodies;
        for (int k = 0; k < 30; ++k) {
            game::Set(b, VAR_state, r.state);
            game::MoveTo(b, kCornerX, 1000);
            game::SetVspeed(b, r.vspeed);
            game::SetGravity(b, 0);
            game::Set(b, VAR_blink, r.blink);
            game::SetAlarm(b, 5, -1);
            const auto quads = Drawn(b, 0.5);
            ASSERT_EQ(quads.size(), 2u) << "the body and the face";
            bodies.insert(quads[0].first);
            EXPECT_EQ(quads[1].first & 0xFF0000u, 0xFF0000u) << "the face in reds";
        }
        EXPECT_EQ(bodies, r.colours) << "state " << r.state << ", blink " << r.blink;
    }
}

TEST_F(ElevatorDraw, AFadingBossIsThreeGhosts) {
    CInstance* b = BossInView();
    game::Set(b, VAR_state, 11);
    game::Set(b, VAR_fade, 0.5);
    int ghosts = 0;
    for (const auto& q : Drawn(b, 40)) ghosts += std::abs(q.second - 38) <= 1;  // (1 - 0.5) x 0.3 of 255
    EXPECT_EQ(ghosts, 3);
    EXPECT_TRUE(Drawn(b, 0.5).size() <= 1u) << "no body, and the face only as a ghost";
}

}  // namespace
