// The elevator boss in room_game's shaft, measured from the placed centre marker: its lanes never
// repeat over many seeded dives, its attacks follow their table and never repeat, the first
// series waits for the name banner and later ones do not, its falling speed is cut to 8 except
// in the bounce run, its scream fades with the distance from the centre's height, a bounce run
// ends exactly on the opposite side lane both ways, the gas leak gives 30 clouds from its second
// life and none on its first, the fan of bug bullets comes once a rise on its last life, the
// side run fires three bullets and the bomb dive four bombs, and a room without the marker
// plays on without an error.
#include <cmath>
#include <set>
#include <string>

#include "Files/Sound/Audio_Voice.h"
#include "GameCode/WalkerFixture.h"

using namespace walkertest;

namespace {

class ElevatorBoss : public WalkerTest {
protected:
    void SetUp() override {
        WalkerTest::SetUp();
        marker_ = First(o_hellevator_camera_control);
        ASSERT_NE(marker_, nullptr);
        cx_ = marker_->m_x;
        cy_ = marker_->m_y;
        Builtin("random_set_seed", {78});
    }

    // A boss made at rest at (x, y) in `state`, with no motion of its own.
    CInstance* Boss(double state, double x, double y) {
        CInstance* b = game::Make(o_hellevator, x, y);
        if (!b) return nullptr;
        Rest(b, state, x, y);
        return b;
    }
    static void Rest(CInstance* b, double state, double x, double y) {
        game::Set(b, VAR_state, state);
        game::MoveTo(b, x, y);
        game::SetSpeed(b, 0);
        game::SetGravity(b, 0);
        for (int n : {0, 2}) game::SetAlarm(b, n, -1);
    }
    static void Step(CInstance* b) { twl_Object_o_hellevator_Step_0(b, b); }

    // The live instances of exactly `object` made since `mark`, anywhere.
    static std::vector<CInstance*> Since(int32_t object, int32_t mark) {
        std::vector<CInstance*> out;
        for (CInstance* i : Exactly(object))
            if (i->m_id > mark) out.push_back(i);
        return out;
    }

    CInstance* marker_ = nullptr;
    double cx_ = 0, cy_ = 0;
};

// Over 2,000 seeded dives: from the middle to a side, from a side to the middle or the other
// side, never the same lane twice; each dive restarts at the top after 30 steps.
TEST_F(ElevatorBoss, TheLanesNeverRepeatOverManyDives) {
    CInstance* b = Boss(0, cx_, cy_);
    ASSERT_NE(b, nullptr);
    game::Set(b, VAR_count, 1e6);
    game::Set(b, VAR_lane_x, cx_);
    std::set<std::pair<int, int>> seen;
    for (int i = 0; i < 2000; ++i) {
        const double lane = Var(b, VAR_lane_x);
        game::MoveTo(b, lane, cy_ + 161);
        Step(b);
        const double x = b->m_x;
        ASSERT_NE(x, lane) << "dive " << i;
        ASSERT_TRUE(x == cx_ - 80 || x == cx_ || x == cx_ + 80) << x;
        ASSERT_EQ(Var(b, VAR_lane_x), x);
        ASSERT_EQ(b->m_y, cy_ - 160);
        ASSERT_EQ(Alarm(b, 0), 30);
        seen.insert({static_cast<int>(lane - cx_), static_cast<int>(x - cx_)});
    }
    EXPECT_EQ(seen.size(), 6u) << "every change of lane comes up";
    // A lane off the three leaves the boss where it is.
    game::Set(b, VAR_lane_x, cx_ + 40);
    game::MoveTo(b, cx_ + 40, cy_ + 161);
    Step(b);
    EXPECT_EQ(b->m_x, cx_ + 40);
    // The last dive of a series starts the attack instead.
    game::Set(b, VAR_count, 0);
    game::MoveTo(b, cx_, cy_ + 161);
    Step(b);
    EXPECT_LT(Var(b, VAR_state), 0) << "an attack is waiting";
}

struct AttackRow {
    const char* from;
    std::set<std::string> to;
};

// The attack table over many seeds, and each attack's wait: state, alarm 2, place and count.
TEST_F(ElevatorBoss, TheAttacksFollowTheirTableAndNeverRepeat) {
    const AttackRow rows[] = {{"intro", {"bombs", "side"}},
                              {"quake", {"bombs", "side"}},
                              {"bombs", {"quake", "side"}},
                              {"side", {"bombs", "quake"}}};
    CInstance* b = Boss(0, cx_, cy_);
    ASSERT_NE(b, nullptr);
    for (const AttackRow& row : rows) {
        std::set<std::string> got;
        for (int i = 0; i < 60; ++i) {
            const double lane = cx_ + 80 * (i % 3 - 1);
            game::Set(b, VAR_lane_x, lane);
            game::Set(b, VAR_attack, row.from);
            game::SetVspeed(b, 8);
            twl_Object_o_hellevator_Other_11(b, b);
            const std::string now = Text(b, VAR_attack);
            ASSERT_TRUE(row.to.count(now)) << row.from << " -> " << now;
            got.insert(now);
            EXPECT_EQ(b->m_y, cy_ - 160);
            EXPECT_EQ(b->m_vspeed, 0);
            EXPECT_EQ(Var(b, VAR_count), 0);
            if (now == "quake") {
                EXPECT_EQ(Var(b, VAR_state), -3);
                EXPECT_EQ(Alarm(b, 2), 45);
                EXPECT_EQ(b->m_x, cx_ + 80 * Var(b, VAR_face));
            } else if (now == "bombs") {
                EXPECT_EQ(Var(b, VAR_state), -2);
                EXPECT_EQ(Alarm(b, 2), 30);
                EXPECT_EQ(b->m_x, cx_);
            } else {
                EXPECT_EQ(Var(b, VAR_state), -1);
                EXPECT_EQ(Alarm(b, 2), 30);
                if (lane != cx_) {
                    EXPECT_EQ(b->m_x, 2 * cx_ - lane) << "the side opposite the last dive";
                } else {
                    EXPECT_NE(b->m_x, cx_);
                }
            }
        }
        EXPECT_EQ(got, row.to) << "both follow " << row.from;
    }
    game::Set(b, VAR_attack, "other");
    twl_Object_o_hellevator_Other_11(b, b);
    EXPECT_EQ(Text(b, VAR_attack), "other");
}

// Alarm 2 turns whatever state is waiting over.
TEST_F(ElevatorBoss, AlarmTwoTurnsTheStateOver) {
    CInstance* b = Boss(0, cx_, cy_);
    for (double s : {-3.0, -2.0, -1.0, 10.0}) {
        game::Set(b, VAR_state, s);
        twl_Object_o_hellevator_Alarm_2(b, b);
        EXPECT_EQ(Var(b, VAR_state), -s);
        EXPECT_EQ(b->m_vspeed, 8);
    }
}

// The first rise ends with the name banner and 190 steps to the first dive; a later one, with
// the banner shown, waits 30; so does one that ends while the player is dying.
TEST_F(ElevatorBoss, TheFirstSeriesWaitsForTheBanner) {
    CInstance* b = game::Make(o_hellevator, cx_, cy_ - 336);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(FramesUntil([&] { return Var(b, VAR_state) == 0; }, 200)) << "the rise never ended";
    EXPECT_EQ(Alarm(b, 0), 190);
    EXPECT_EQ(Var(b, VAR_count), 1);
    EXPECT_EQ(b->m_y, cy_ - 320);
    EXPECT_TRUE(b->m_x == cx_ - 80 || b->m_x == cx_ + 80);
    EXPECT_FALSE(InstancesOf(o_bossname).empty()) << "the banner shows";
    for (bool dying : {false, true}) {
        CInstance* soul = dying ? game::Make(o_kill, player_->m_x, player_->m_y) : nullptr;
        Rest(b, -1, cx_, cy_ - 161);
        game::SetVspeed(b, -1);
        Step(b);
        EXPECT_EQ(Var(b, VAR_state), 0);
        EXPECT_EQ(Alarm(b, 0), 30) << (dying ? "while the player is dying" : "a later rise");
        if (soul) game::Destroy(soul);
    }
}

struct ClipRow {
    double state, dy, vspeed, expected;
};

// The speed limit of 8 holds in every state but the bounce run, in the step it is exceeded.
TEST_F(ElevatorBoss, FallingSpeedIsCutOutsideTheBounceRun) {
    const ClipRow rows[] = {{-1, -100, -9, -8}, {0, 0, 12, 8}, {0, 0, -9, -8},    {1, -100, 12, 8},
                            {3, -100, 12, 8},   {5, 0, 12, 8}, {4, -100, 12, 12}, {4, -100, -9, -9}};
    CInstance* b = Boss(0, cx_, cy_);
    for (const ClipRow& r : rows) {
        Rest(b, r.state, cx_ - 80, cy_ + r.dy);
        game::Set(b, VAR_count, 3);
        game::Set(b, VAR_face, -1);
        game::SetVspeed(b, r.vspeed);
        Step(b);
        EXPECT_FLOAT_EQ(b->m_vspeed, r.expected) << "state " << r.state << ", vspeed " << r.vspeed;
    }
}

// The scream is loud at the centre's height and silent 128 pixels above or below it.
TEST_F(ElevatorBoss, TheScreamFadesWithTheDistanceFromTheCentre) {
    CInstance* b = Boss(0, cx_, cy_);
    const double rows[][2] = {{0, 1}, {64, 0.5}, {-64, 0.5}, {128, 0}, {-150, 0}, {32, 0.75}};
    for (const auto& r : rows) {
        const double scream = game::Script(twl_Script_play_snd, b, b, {snd_hellevator_scream}).Real();
        game::Set(b, VAR_scream, scream);
        game::MoveTo(b, cx_, cy_ + r[0]);
        Step(b);
        EXPECT_NEAR(Audio_GetGain(static_cast<int32_t>(scream)), r[1], 1e-6) << "at " << r[0];
    }
}

// A bounce run crosses 160 pixels and ends exactly on the other side lane, both ways; the first
// landing only smashes, the bursts along the floor come from the second on, on the floor's top.
TEST_F(ElevatorBoss, ABounceRunEndsExactlyOnTheOtherSideLane) {
    for (double face : {-1.0, 1.0}) {
        CInstance* b = Boss(3, cx_ + face * 80, cy_ - 160);
        ASSERT_NE(b, nullptr);
        game::Set(b, VAR_face, face);
        game::Set(b, VAR_count, 0);
        game::SetVspeed(b, 8);
        const int32_t mark = IdMark();
        bool burstsBeforeSecond = false;
        std::set<double> burstTops;
        int steps = 0;
        while (Var(b, VAR_state) != 5 && steps++ < 200) {
            Frames(1);
            if (Var(b, VAR_count) < 2 && !Since(o_hellevator_quake_effect, mark).empty()) burstsBeforeSecond = true;
            for (CInstance* q : Since(o_hellevator_quake_effect, mark)) burstTops.insert(q->m_y);
        }
        ASSERT_EQ(Var(b, VAR_state), 5) << "face " << face;
        EXPECT_EQ(b->m_x, cx_ - face * 80);
        EXPECT_NEAR(b->m_hspeed, 0, 1e-6);
        EXPECT_GE(Var(b, VAR_count), 2) << "it bounced more than once";
        EXPECT_FALSE(burstsBeforeSecond);
        EXPECT_EQ(burstTops, std::set<double>{5976 - 8}) << "the bursts sit on the switches' row";
        game::Destroy(b);
    }
}

// The leak: none on the first life even with gas_time set, exactly 30 acid clouds from 90 steps
// on the later ones, none while captured.
TEST_F(ElevatorBoss, TheGasLeakComesFromTheSecondLife) {
    const double rows[][3] = {{2, 0, 0}, {1, 0, 30}, {0, 0, 30}, {1, 10, 0}};
    for (const auto& r : rows) {
        CInstance* b = Boss(r[1], cx_, cy_);
        game::Set(b, VAR_hp, r[0]);
        game::Set(b, VAR_gas_time, 90);
        const int32_t mark = IdMark();
        for (int i = 0; i < 40; ++i) twl_Object_o_hellevator_Alarm_3(b, b);
        const auto clouds = Since(o_gas, mark);
        EXPECT_EQ(clouds.size(), static_cast<size_t>(r[2])) << "hp " << r[0] << ", state " << r[1];
        for (CInstance* c : clouds) {
            EXPECT_EQ(Var(c, VAR_acid), 1);
            EXPECT_EQ(Alarm(c, 0), 60);
            EXPECT_FLOAT_EQ(c->m_friction, 0.2f);
        }
        EXPECT_EQ(Alarm(b, 3), 3);
        if (r[0] == 2) {
            EXPECT_EQ(Var(b, VAR_gas_time), 0);
        }
        game::Destroy(b);
    }
}

// The fan: 18 bug bullets on the first climbing step of a rise on the last life, once a rise.
TEST_F(ElevatorBoss, TheFanComesOnceARiseOnTheLastLife) {
    for (double hp : {0.0, 1.0}) {
        CInstance* b = Boss(-1, cx_, cy_ - 100);
        game::Set(b, VAR_hp, hp);
        game::SetVspeed(b, -1);
        const int32_t mark = IdMark();
        Step(b);
        Step(b);
        const auto fan = Since(o_bug_bullet, mark);
        ASSERT_EQ(fan.size(), hp == 0 ? 18u : 0u) << "hp " << hp;
        for (size_t i = 0; i < fan.size(); ++i) {
            EXPECT_NEAR(fan[i]->m_direction, 10.0 * i, 5.0);
            EXPECT_GE(fan[i]->m_speed, 5);
            EXPECT_LT(fan[i]->m_speed, 7);
        }
        if (hp == 0) {
            game::MoveTo(b, cx_, cy_ - 161);
            Step(b);
            EXPECT_EQ(Var(b, VAR_fan_done), 0) << "the end of the rise clears it";
        }
        game::Destroy(b);
    }
}

// The side run: three bullets, arming after 10, 40 and 70 steps, the last below the centre; then
// the boss rests at the top of the middle lane for 90 steps.
TEST_F(ElevatorBoss, TheSideRunFiresThreeBullets) {
    CInstance* b = Boss(1, cx_ - 80, cy_ - 160);
    game::Set(b, VAR_count, 0);
    game::SetVspeed(b, 8);
    const int32_t mark = IdMark();
    std::vector<std::pair<double, double>> made;  // (y, arming alarm) of each bullet when made
    std::set<int32_t> known;
    ASSERT_TRUE(FramesUntil(
        [&] {
            for (CInstance* i : Since(o_hellevator_bullet, mark))
                if (Var(i, VAR_mode) == 0 && known.insert(i->m_id).second) made.push_back({i->m_y, Alarm(i, 2)});
            return Var(b, VAR_state) == -1;
        },
        60));
    ASSERT_EQ(made.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_GT(made[k].first, cy_ - 64 + 48 * k);
        EXPECT_LE(made[k].first, cy_ - 64 + 48 * k + 8);
        EXPECT_EQ(made[k].second, 30 * k + 10) << "armed after its delay";
    }
    EXPECT_EQ(b->m_x, cx_);
    EXPECT_EQ(b->m_y, cy_ - 160);
    EXPECT_EQ(Alarm(b, 0), 90);
}

// The bomb dive: four bombs at -9, -3, 3 and 9 on the first step the boss climbs, none later.
TEST_F(ElevatorBoss, TheBombDiveThrowsFourBombsAsItTurns) {
    CInstance* b = Boss(2, cx_, cy_ - 160);
    game::Set(b, VAR_count, 0);
    game::SetVspeed(b, 8);
    const int32_t mark = IdMark();
    ASSERT_TRUE(FramesUntil([&] { return Var(b, VAR_count) == 1; }, 60));
    std::multiset<double> h;
    for (CInstance* bomb : Since(o_hellevator_bomb, mark)) h.insert(bomb->m_hspeed);
    EXPECT_EQ(h, (std::multiset<double>{-9, -3, 3, 9}));
    EXPECT_EQ(Since(o_helelvator_shoot_effect, mark).size(), 4u);
    Frames(5);
    EXPECT_LE(Since(o_hellevator_bomb, mark).size(), 4u);
    ASSERT_TRUE(FramesUntil([&] { return Var(b, VAR_state) == 0; }, 60));
    EXPECT_EQ(Alarm(b, 0), 30);
    EXPECT_EQ(b->m_y, cy_ - 320);
}

// Without the centre marker the boss reads the centre as a missing instance's place and plays on.
TEST_F(ElevatorBoss, ARoomWithoutTheMarkerPlaysOn) {
    game::Destroy(marker_);
    Frames(1);
    CInstance* b = game::Make(o_hellevator, 4552, 5576);
    ASSERT_NE(b, nullptr);
    Frames(150);  // its fall, rise and first series
    EXPECT_TRUE(NoError()) << (g_ErrorLast ? g_ErrorLast : "");
    EXPECT_TRUE(Running());
}

}  // namespace
