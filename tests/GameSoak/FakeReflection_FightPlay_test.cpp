// The fake reflection's fight played as a player plays it, by the player's-eye bot
// (PlayerEye/Bot.h with the fight's play, PlayerEye/Fight_refake.cpp), which sees only what the
// screen shows (PlayerEye/Sight.h). The game saved at the checkpoint before the fight
// (underground_ability, by the game's own save script) with the first talk held, the blue
// reflection won and the immortality of that grave had ("refake_talk", "hellevator_defeat",
// "immortal_got"; without the immortality a death ends before the ally can come, and she comes
// only at a death); the program started, the menu's Continue Journey. The bot walks from the
// checkpoint up into the talk zone, talks through the second talk, whose end starts the fight,
// and loses it: it walks into the glutton and steers the soul into its mouth, and the game puts
// it back at the checkpoint. It walks in and talks again and wins: the four TV links broken by
// the copy's apples, one death that calls the ally, and four of her slashes, each while the
// glutton is not stunned; it takes the red-reflection pickup and walks on to a checkpoint, where
// the reward is saved. The runner records every step's input; a second turn plays that recording
// back (nothing pressed by the test) and must reach the same end, and a third start's Continue
// Journey finds the reward kept. Each turn starts from the random seed a program starts with. The
// test reads the game's state only to check what happened. It is thousands of steps, so it lives
// with the long plays.
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Files/Base/Random.h"
#include "GameCode/CheckpointStart.h"
#include "GameCode/DrawnQuads.h"
#include "PlayerEye/Bot.h"
#include "PlayerEye/Eye.h"

using namespace checkpointtest;

namespace {

constexpr double kZoneX = 856;  // the talk zone (o_final_text) on the meeting's floor
constexpr int kLimit = 40000;   // steps of the program before the bot gives up
constexpr int kAfter = 10;      // steps played on once the bot is done

struct Outcome {
    bool flag = false, tvDead = false;
    double reflexor = 0, forceSave = 0, px = 0, py = 0, die = 0, control = 0;
    int grabs = 0, bosses = 0, gluttons = 0, steps = 0;
    bool operator==(const Outcome&) const = default;
};

class FakeReflectionFightPlay : public CheckpointStartTest {
protected:
    // The save at underground_ability with the fight's flags, then the game started again into the
    // menu with `arguments`, from the program's random seed.
    void StartAtGrave(const std::vector<std::string>& arguments) {
        EnterWith({"refake_talk", "hellevator_defeat", "immortal_got"});
        CInstance* grave = NamedCheckpoint("underground_ability");
        ASSERT_NE(grave, nullptr);
        game::Script(twl_Script_save_progress, grave, grave, {grave->m_id});
        End();
        Random_SetSeed(0);
        Start(arguments);
    }

    // The bot's turn from the program's start: Continue Journey, the walk and talk, the fight
    // lost, the walk and talk again, the fight won, the walk to a checkpoint; the steps run.
    int PlayBot() {
        using playereye::Goal;
        playereye::TapTexts();
        std::vector<Goal> goals = {Goal::MenuEnter(), Goal::EnterGame()};
        for (int fight = 0; fight < 2; ++fight) {
            // Off the friend soul's rung onto the ledge below, onto the lowest rung in the hole of the
            // meeting's floor, up the rungs, onto the floor and left into the talk zone.
            goals.push_back(Goal::WalkOnto(1120, 4599, "the ledge below the hole"));
            for (double top = 4568; top >= 4376; top -= 32) goals.push_back(Goal::WalkOnto(1024, top - 9, "a rung"));
            goals.push_back(Goal::WalkOnto(976, 4335, "the meeting's floor"));
            goals.push_back(Goal::WalkToTalk(kZoneX, "the talk zone"));
            goals.push_back(Goal::TalkThrough("the second talk"));
            goals.push_back(Goal::BossFight("refake", fight == 0));
        }
        // From the television the reward leaves the player at: right into the hole onto its top rung,
        // left off it onto the ledge below, onto the lowest rung and right onto the ledge's other
        // side, then up the friend soul's rungs onto the checkpoint (the reward's progress is saved at
        // once under it, so that touching it shows nothing new).
        goals.push_back(Goal::WalkOnto(1024, 4367, "the hole's top rung"));
        goals.push_back(Goal::WalkOnto(990, 4599, "the ledge below the hole"));
        goals.push_back(Goal::WalkOnto(1024, 4559, "the lowest rung"));
        goals.push_back(Goal::WalkOnto(1190, 4599, "the ledge's other side"));
        for (double top = 4576; top >= 4480; top -= 32)
            goals.push_back(Goal::WalkOnto(1296, top - 9, "the friend soul's rungs up to the checkpoint"));
        playereye::Bot bot(goals);
        playereye::Keys held;
        auto press = [this](int code, bool down) { down ? KeyDown(code) : KeyUp(code); };
        int steps = 0, after = 0;
        while (Running() && steps < kLimit && after < kAfter) {
            const playereye::Keys want = bot.Done() ? playereye::Keys{} : bot.Decide(playereye::LookAtScreen(steps));
            playereye::HoldKeys(want, &held, press);
            Frames(1);
            gametest::ForgetTheDrawing(Device());
            ++steps;
            if (bot.Done()) ++after;
            NoteTheFight(steps);
        }
        playereye::HoldKeys({}, &held, press);
        done_ = bot.Done();
        deaths_ = bot.Deaths();
        where_ = bot.Where();
        return steps;
    }

    // The test's own notes (never the bot's): each fight begun, each of its hit points lost, a
    // fight ended with no defeat, and the reward's music when it is taken.
    void NoteTheFight(int step) {
        CInstance* boss = First(o_refake);
        const bool defeated = Quest("refake_defeat");
        const double id = boss ? boss->m_id : -1;
        if (boss && id != bossId_) {
            ++fights_;
            hitSteps_.clear();
            hp_ = Var(boss, VAR_hp);
        }
        if (boss && Var(boss, VAR_hp) < hp_) {
            hitSteps_.push_back(step);
            hp_ = Var(boss, VAR_hp);
        }
        if (bossId_ >= 0 && !boss && !defeated && Exactly(o_lumivor_grab).empty()) ++lost_;
        if (defeated && !rewarded_) {
            rewarded_ = true;
            rewardMusic_ = Music();
        }
        bossId_ = id;
    }

    Outcome Read(int steps) const {
        Outcome o;
        o.steps = steps;
        o.flag = Quest("refake_defeat");
        o.reflexor = GlobalReal(GLOBAL_IS_REFLEXOR);
        o.forceSave = GlobalReal(GLOBAL_FORCE_SAVE);
        o.grabs = static_cast<int>(Exactly(o_lumivor_grab).size());
        o.bosses = static_cast<int>(Exactly(o_refake).size());
        o.gluttons = static_cast<int>(Exactly(o_refake_gluttony).size());
        for (CInstance* tv : Exactly(o_refake_tv)) o.tvDead = Var(tv, VAR_dead) == 1;
        if (CInstance* p = First(o_player)) {
            o.px = p->m_x;
            o.py = p->m_y;
            o.die = Var(p, VAR_die);
            o.control = Var(p, VAR_control);
        }
        return o;
    }

    // The bot's turn, recorded into `recording`.
    Outcome PlayRecorded(const std::string& recording) {
        StartAtGrave({"-record", recording});
        if (HasFatalFailure()) return {};
        return Read(PlayBot());
    }

    // The recording played back for `steps` steps of the program.
    Outcome PlayBack(const std::string& recording, int steps) {
        StartAtGrave({"-playback", recording});
        if (HasFatalFailure()) return {};
        Frames(steps);
        return Read(steps);
    }

    bool done_ = false, rewarded_ = false;
    int deaths_ = 0, fights_ = 0, lost_ = 0;
    double hp_ = 0, rewardMusic_ = -1;
    double bossId_ = -1;
    std::vector<int> hitSteps_;  // the steps at which the last fight's boss lost a hit point
    std::string where_;
};

TEST_F(FakeReflectionFightPlay, ALostFightThenTheAllysSlashesBeatTheGluttonAndTheRewardIsKept) {
    const std::string recording = (SaveArea() / "refake.rec").string();
    const Outcome end = PlayRecorded(recording);
    std::string hits;
    for (int step : hitSteps_) hits += " " + std::to_string(step);
    std::printf(
        "[ fight    ] %d steps, %d fights (%d lost), %d deaths, hits at steps%s, %s, the player at "
        "(%g, %g), a recording of %ju bytes\n",
        end.steps, fights_, lost_, deaths_, hits.c_str(), where_.c_str(), end.px, end.py,
        static_cast<uintmax_t>(std::filesystem::file_size(recording)));
    ASSERT_TRUE(done_) << where_;
    EXPECT_EQ(fights_, 2) << "a lost fight and a won one";
    EXPECT_EQ(lost_, 1);
    EXPECT_TRUE(end.flag) << "refake_defeat";
    EXPECT_DOUBLE_EQ(end.reflexor, 1);
    EXPECT_DOUBLE_EQ(end.forceSave, 1) << "the reward asked for its progress to be kept";
    EXPECT_TRUE(end.tvDead) << "the sets shattered";
    EXPECT_DOUBLE_EQ(rewardMusic_, mfx_graveyard) << "the music after the fight";
    EXPECT_EQ(end.grabs, 0) << "the pickup taken";
    EXPECT_EQ(end.bosses, 0);
    EXPECT_EQ(end.gluttons, 0);
    ASSERT_EQ(hitSteps_.size(), 4u);
    for (size_t n = 1; n < hitSteps_.size(); ++n)
        EXPECT_GT(hitSteps_[n] - hitSteps_[n - 1], 75) << "a stunned glutton takes no hit";
    EXPECT_GE(deaths_, 2) << "the lost fight's and the one that calls the ally";
    EXPECT_DOUBLE_EQ(end.die, 0);
    EXPECT_DOUBLE_EQ(end.control, 1);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
    End();

    const Outcome again = PlayBack(recording, end.steps);
    EXPECT_TRUE(again == end) << "the same end on the recording";
    EXPECT_TRUE(again.flag);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
    End();

    // The reward kept: the save the game wrote on the way finds it after a restart.
    Start({});
    ASSERT_TRUE(ContinueJourney());
    EXPECT_TRUE(Quest("refake_defeat")) << "the reward's flag in the save";
    EXPECT_TRUE(Exactly(o_refake).empty());
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

}  // namespace
