// The fake reflection's first stage played by recorded input, from the checkpoint before the
// fight with its first talk held and the reflector power won: the second talk's end starts the
// fight, and the player breaks the four TV links with the bursts of its landings and of its
// standing still, dodging the apples, until the boss hides and the set counts down to the
// glutton (its release is FakeReflection_Stage_test.cpp's); the same recording gives the same end
// on a second run.
#include <cmath>

#include "GameCode/CheckpointStart.h"

using namespace checkpointtest;

namespace {

constexpr int kSteps = 650;  // the recording's length

class FakeReflectionPlay : public CheckpointStartTest {
protected:
    struct Outcome {
        size_t links = 99, souls = 0, noise = 0;
        double px = 0, py = 0, stage = -99, countdown = -99, tvState = -99;
        int lastLinkStep = -1;
    };
    // The fight from the checkpoint, started as the second talk's end starts it (the zone's own
    // end-of-talk event, with the talk it holds from its state 3 on), played to the recording's end.
    Outcome Play() {
        Outcome o;
        StartAtCheckpoint("underground_ability", "refake_links.input", {"refake_talk", "hellevator_defeat"});
        CInstance* zone = First(o_final_text);
        EXPECT_NE(zone, nullptr);
        if (!zone) return o;
        game::Set(zone, VAR_act, 3);
        Builtin("event_user", {0}, zone);
        for (int step = 0; Running() && step < kSteps; ++step) {
            Frames(1);
            if (o.lastLinkStep < 0 && game::Count(o_tv_link) == 0) o.lastLinkStep = step;
            o.souls += static_cast<size_t>(game::Count(o_kill));
        }
        o.links = InstancesOf(o_tv_link).size();
        o.noise = InstancesOf(o_refake_noise).size();
        o.px = player_->m_x;
        o.py = player_->m_y;
        if (CInstance* boss = First(o_refake)) o.stage = Var(boss, VAR_stage);
        if (CInstance* tv = First(o_refake_tv)) {
            o.countdown = game::VAt(tv, VAR_alarm, 0);
            o.tvState = Var(tv, VAR_state);
        }
        EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
        return o;
    }
};

TEST_F(FakeReflectionPlay, TheLinksBrokenByLandingsAndStandingStartTheSetsCountdown) {
    const Outcome first = Play();
    EXPECT_EQ(first.souls, 0u) << "the player never died";
    EXPECT_EQ(first.links, 0u);
    EXPECT_GT(first.lastLinkStep, 0);
    EXPECT_EQ(first.stage, 10) << "the boss hid for good";
    EXPECT_EQ(first.tvState, -1);
    EXPECT_EQ(first.countdown, 90 - (kSteps - 1 - first.lastLinkStep)) << "the set counts down to the glutton";
    EXPECT_FLOAT_EQ(first.px, 440);
    EXPECT_FLOAT_EQ(first.py, 231);
    End();

    const Outcome second = Play();
    EXPECT_EQ(second.lastLinkStep, first.lastLinkStep);
    EXPECT_EQ(second.links, first.links);
    EXPECT_EQ(second.souls, first.souls);
    EXPECT_EQ(second.px, first.px);
    EXPECT_EQ(second.py, first.py);
    EXPECT_EQ(second.stage, first.stage);
    EXPECT_EQ(second.countdown, first.countdown);
    EXPECT_EQ(second.noise, first.noise) << "the same noise left over";
}

}  // namespace
