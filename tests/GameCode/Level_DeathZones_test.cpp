// Death zones in room_game: the laser barrier's 60-step presence and 90-step absence, for ever;
// the light switch turns off the burning lights of its row (fewer than 8 pixels away) and stops
// its stations, a loaded game finds the row off at once; burning lights and lasers kill; the kill
// screens glow while a soul is abroad; the blood acid's look.
#include "GameCode/HubFixture.h"

using namespace hubtest;

namespace {

// The row's height decides which placed lights and stations the switch governs; the tests offset
// their own hazards from it.
constexpr double kSwitchX = 8464, kRowY = 5336;

class LevelDeathZones : public HubTest {
protected:
    // Looked up afresh on each call, so a null result is how the tests see that the orb is gone.
    CInstance* Switch() { return PlacedAt(o_nowhere_light_off, kSwitchX, kRowY); }
    bool Dead() const { return Var(player_, VAR_die) > 0.5; }
};

TEST_F(LevelDeathZones, TheLaserIsPresentSixtyStepsAndAbsentNinety) {
    EnterWith();
    CInstance* laser = game::Make(o_nowhere_death_time, kCornerX, 2000);
    std::vector<int> runs;  // lengths of the present and absent spells, in order
    bool present = true;
    int run = 0;
    // A spell is recorded only when the next one starts. With spells of 59, 90, 60 and 90 the
    // fourth change shows at step index 299, so the loop must run at least 300 steps; it runs 301.
    for (int step = 0; step < 60 + 90 + 60 + 90 + 1; ++step) {
        Frames(1);
        const bool now = laser->m_y == 2000;
        if (!now) {
            EXPECT_DOUBLE_EQ(laser->m_y, -2000) << "out of the room above its top";
        }
        if (now != present) {
            runs.push_back(run);
            run = 0;
            present = now;
        }
        ++run;
    }
    ASSERT_GE(runs.size(), 4u);
    EXPECT_EQ(runs[0], 60 - 1) << "the first spell counts from creation, before the first frame";
    EXPECT_EQ(runs[1], 90);
    EXPECT_EQ(runs[2], 60);
    EXPECT_EQ(runs[3], 90);
}

TEST_F(LevelDeathZones, BurningLightsAndLasersKillTheLivingPlayer) {
    for (int object : {o_nowhere_death_light, o_nowhere_death_time, o_blood_acid}) {
        EnterWith();
        StandInTheCorner(player_, 1000);
        // Nine pixels above the platform's top is the height of a standing player's own position,
        // so the hazard is made right on the player.
        game::Make(object, kCornerX, 1000 - 9);
        Frames(2);
        EXPECT_TRUE(Dead()) << object;
        End();
        // Each hazard needs a living player, so every pass ends its game and sets up a new one by
        // hand. The last pass also leaves a game set up when the body returns.
        GameTest::SetUp();
    }
}

// The switch's row: a light or station fewer than 8 pixels above or below it.
TEST_F(LevelDeathZones, TheLightSwitchTurnsOffItsRowOnly) {
    EnterWith();
    ASSERT_NE(Switch(), nullptr);
    struct Case {
        double dy;
        bool off;
    };
    std::vector<std::pair<CInstance*, bool>> lights, stations;
    // 7.9 and 8 on both sides pin a strict limit. The case at 0 must stay last: the fading check
    // below takes its light with lights.back() and needs one that goes off.
    for (const Case& c : {Case{7.9, true}, Case{-7.9, true}, Case{8, false}, Case{-8, false}, Case{0, true}}) {
        lights.emplace_back(game::Make(o_nowhere_death_light, 9300, kRowY + c.dy), c.off);
        CInstance* s = game::Make(o_power_station, 9400, kRowY + c.dy);
        // The stations are set running first, or a speed of 0 afterwards would prove nothing.
        game::SetImageSpeed(s, 0.2);
        stations.emplace_back(s, c.off);
    }
    // Taken before the switch is touched. It holds the five lights made above as well as the
    // room's own, hence the later filter on the exact row.
    const auto placedLights = Exactly(o_nowhere_death_light);
    StandAt(kSwitchX, kRowY + 9);
    Frames(1);
    EXPECT_EQ(Switch(), nullptr) << "the orb is gone";
    EXPECT_TRUE(Quest("otumn_light"));
    EXPECT_TRUE(Playing(snd_lasers_turn_off));
    for (auto [light, off] : lights) {
        // A running alarm 0 marks a light that is on its way out; the lights outside the row must
        // not have one.
        EXPECT_EQ(light->m_alarm[0] > 0, off) << light->m_y;
    }
    for (auto [station, off] : stations) {
        EXPECT_EQ(station->m_imageSpeed == 0, off) << station->m_y;
    }
    for (CInstance* light : placedLights)
        if (light->m_y == kRowY) {
            EXPECT_GT(light->m_alarm[0], 0) << "the row's placed light at " << light->m_x;
        }
    // Pale for 30 steps, blinking in the last 10, then gone; the others burn on.
    CInstance* fading = lights.back().first;
    bool blinked = false;
    // These are steps 1 to 29 after the switch. The light must stay visible up to step 19, and the
    // single frame after the loop is the thirtieth.
    for (int step = 1; step < 30; ++step) {
        Frames(1);
        ASSERT_FALSE(InstancesOf(o_nowhere_death_light).empty());
        const double b = fading->m_imageBlend;
        EXPECT_TRUE(b == game::c_white || b == game::c_gray || b == game::c_red) << step;
        if (step < 20) {
            EXPECT_TRUE(fading->m_visible) << step;
        }
        blinked = blinked || !fading->m_visible;
    }
    EXPECT_TRUE(blinked);
    Frames(1);
    for (auto [light, off] : lights) {
        bool alive = false;
        for (CInstance* l : InstancesOf(o_nowhere_death_light)) alive = alive || l == light;
        EXPECT_EQ(alive, !off) << light->m_y;
    }
}

TEST_F(LevelDeathZones, ALoadedGameFindsTheRowOffAtOnce) {
    // The same quest name that touching the switch sets in the test above, given here before the
    // room is entered.
    EnterWith({"otumn_light"});
    EXPECT_EQ(Switch(), nullptr);
    for (CInstance* light : Exactly(o_nowhere_death_light)) {
        EXPECT_NE(light->m_y, kRowY) << light->m_x;
    }
    for (CInstance* station : Exactly(o_power_station))
        if (station->m_y == kRowY) {
            EXPECT_FLOAT_EQ(station->m_imageSpeed, 0) << station->m_x;
        }
}

TEST_F(LevelDeathZones, KillScreensGlowWhileASoulIsAbroad) {
    EnterWith();
    CInstance* screen = game::Make(o_kill_screen, kCornerX, 2000);
    EXPECT_DOUBLE_EQ(screen->m_imageBlend, MergeColour(game::c_aqua, game::c_lime, 0.5));
    Frames(3);
    EXPECT_DOUBLE_EQ(Var(screen, VAR_alpha), 0);
    // The field is a float, and 0.3f read as a double is about 0.300000012, so a bare comparison
    // with 0.3 could fail on rounding alone.
    EXPECT_LT(screen->m_imageAlpha, 0.3 + 1e-6);
    CInstance* soul = game::Make(o_kill, kCornerX, 400);
    for (int step = 0; step < 5; ++step) {
        Frames(1);
        EXPECT_GE(Var(screen, VAR_alpha), 0.3);
        EXPECT_LT(Var(screen, VAR_alpha), 0.5);
        EXPECT_GE(screen->m_imageAlpha, 0.3f);
    }
    Command_InstanceDestroy(soul);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(screen, VAR_alpha), 0) << "back to the faint flicker in the first step without a soul";
}

TEST_F(LevelDeathZones, BloodAcidLooksAlike) {
    EnterWith();
    const auto pools = Exactly(o_blood_acid);
    ASSERT_FALSE(pools.empty());
    for (CInstance* a : pools) {
        EXPECT_DOUBLE_EQ(a->m_imageBlend, game::c_red);
        EXPECT_FLOAT_EQ(a->m_imageSpeed, 0.2f);
        EXPECT_FLOAT_EQ(a->m_imageAlpha, 0.75f);
    }
}

}  // namespace
