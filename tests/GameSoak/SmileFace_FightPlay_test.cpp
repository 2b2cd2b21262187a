// The screen-face fight played from the checkpoint above its room (rrr_roof), where the game's own
// save script saved the progress a player holds there (the story's flags up to the power's
// return, "RRR_powerup", with the vampire's two jumps, the immortality and the super jump), to the
// boss's defeat, by the player's-eye bot (PlayerEye/Bot.h) and the fight's own play
// (PlayerEye/Fight_smileface.cpp), which see only what the screen shows (PlayerEye/Sight.h): the
// panel's screens and weak points, the face's charge frames, the player and its soul. The bot
// first loses (it times its jump into a screen, where the soul is born and lost) and is put back
// at the roof, the fight to begin again; then it wins: each round it is at a weak point's height
// when the blast comes, and its soul bursts it. Past the defeat it takes the jump pad the boss
// leaves up to the roof and touches the checkpoint there, which saves the reward. The runner
// records every step's input; a second turn plays that recording back (nothing pressed by the
// test) and must reach the same end. Both turns start from the random seed a program starts with.
// Continue Journey on the save then has the fight over. A lost round and thirteen or fourteen won
// ones of about 310 steps each make some 5,000 steps, so it lives with the long plays.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Files/Base/Random.h"
#include "GameCode/CheckpointStart.h"
#include "GameSoak/BotTurn.h"

using namespace checkpointtest;

namespace {

constexpr int kLimit = 16000;  // steps of the program before the bot gives up
constexpr int kAfter = 10;     // steps played on once the bot is done

// The story's flags a player holds at the screen face's room, before its fight.
const std::vector<std::string> kStory = {
    "intro",         "vampire_defeat", "death_defeat", "immortal_got", "hellevator_defeat", "seller_defeat",
    "refake_defeat", "medusa_defeat",  "superjump",    "vix_terminal", "RRR_powerup"};

struct Outcome {
    PlayerEnd player;
    int bosses = 0, steps = 0, fights = 0, doorsShut = 0;
    double music = -1;
    bool defeated = false, padVisible = false;
    std::string save;
    bool operator==(const Outcome&) const = default;
};

class SmileFaceFightPlay : public BotTurn<CheckpointStartTest> {
protected:
    // The save at rrr_roof with the story's flags, then the game started again into the menu with
    // `arguments`, from the program's random seed.
    void StartAtTheRoof(const std::vector<std::string>& arguments) {
        EnterWith(kStory);
        CInstance* checkpoint = NamedCheckpoint("rrr_roof");
        ASSERT_NE(checkpoint, nullptr);
        game::Script(twl_Script_save_progress, checkpoint, checkpoint, {checkpoint->m_id});
        folder_ = SaveFolder();
        End();
        Random_SetSeed(0);
        Start(arguments);
    }

    // The bot's turn from the program's start: the menu's Continue Journey, the fight lost, then
    // won, and the roof's checkpoint touched; the steps run. The test (never the bot) notes each
    // boss made and the hit points its fights took.
    int PlayBot() {
        playereye::TapTexts();
        playereye::Bot bot({playereye::Goal::MenuEnter(), playereye::Goal::EnterGame(), playereye::Goal::TwoJumps(),
                            playereye::Goal::BossFight("smileface", true),
                            playereye::Goal::BossFight("smileface", false),
                            playereye::Goal::TouchCheckpoint("o_checkpoint_grave", "the roof's checkpoint")});
        const int steps = DriveBot(bot, kLimit, kAfter, [this] { NoteTheBoss(); });
        where_ = bot.Where();
        return steps;
    }

    void NoteTheBoss() {
        CInstance* boss = First(o_smilescreen);
        if (!boss) return;
        if (boss->m_id != bossId_) {
            bossId_ = boss->m_id;
            ++fights_;
            hps_ += (hps_.empty() ? "" : " ") + std::to_string(static_cast<int>(Var(boss, VAR_hp)));
        }
    }

    Outcome Read(int steps) {
        Outcome o;
        o.steps = steps;
        o.fights = fights_;
        if (!ReadPlayer(&o.player)) return o;
        o.bosses = static_cast<int>(InstancesOf(o_smilescreen).size());
        for (CInstance* p : Exactly(o_jump_amplify))
            if (p->m_x == 7784 && p->m_y == 872) o.padVisible = p->m_visible;
        for (CInstance* d : Exactly(o_RRR_closing_door))
            if (Var(d, VAR_act) == 1 || Var(d, VAR_act) == 2) ++o.doorsShut;
        o.defeated = Quest("smileface_defeat");
        o.music = Music();
        std::ifstream in(folder_ + "save.data");
        std::stringstream text;
        text << in.rdbuf();
        o.save = text.str();
        return o;
    }

    Outcome PlayRecorded(const std::string& recording) {
        StartAtTheRoof({"-record", recording});
        if (HasFatalFailure()) return {};
        return Read(PlayBot());
    }

    Outcome PlayBack(const std::string& recording, int steps) {
        fights_ = 0;
        bossId_ = -1;
        StartAtTheRoof({"-playback", recording});
        if (HasFatalFailure()) return {};
        for (int i = 0; i < steps; ++i) {
            Frames(1);
            NoteTheBoss();
        }
        return Read(steps);
    }

    std::string folder_, where_, hps_;
    double bossId_ = -1;
    int fights_ = 0;
};

TEST_F(SmileFaceFightPlay, ALostFightThenTheBossBeatenAndItsRewardSavedAndTheRecordingEndsTheSameWay) {
    const std::string recording = (SaveArea() / "smileface.rec").string();
    const Outcome end = PlayRecorded(recording);
    std::printf("[ fight    ] %d steps, %d fights (hit points at each start: %s), %s, a recording of %ju bytes\n",
                end.steps, end.fights, hps_.c_str(), where_.c_str(),
                static_cast<uintmax_t>(std::filesystem::file_size(recording)));
    EXPECT_EQ(end.fights, 2) << "the lost fight, then the won one";
    EXPECT_TRUE(end.defeated) << "no \"smileface_defeat\" after " << end.steps << " steps";
    EXPECT_EQ(end.bosses, 0);
    EXPECT_TRUE(end.padVisible) << "a visible jump pad at the boss's place";
    EXPECT_EQ(end.doorsShut, 0) << "the shutters open";
    EXPECT_DOUBLE_EQ(end.music, mfx_RRR) << "the area's music back";
    EXPECT_DOUBLE_EQ(end.player.die, 0);
    EXPECT_DOUBLE_EQ(end.player.control, 1) << "the control back with the player";
    EXPECT_LT(end.player.y, 768) << "back up on the roof";
    EXPECT_NE(end.save.find("rrr_roof"), std::string::npos) << "the save names the roof's checkpoint";
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
    End();

    // The reward kept: Continue Journey on the save the checkpoint wrote has the fight over.
    Random_SetSeed(0);
    Start();
    ASSERT_TRUE(ContinueJourney()) << "Continue Journey did not enter room_game";
    Frames(5);
    EXPECT_TRUE(Quest("smileface_defeat")) << "the reward in the save";
    EXPECT_TRUE(InstancesOf(o_RRR_vix_meet_2).empty()) << "the fight is not offered again";
    End();

    Outcome again = PlayBack(recording, end.steps);
    again.save = end.save;  // the save area is the test's own each turn
    EXPECT_TRUE(again == end) << "the same end on the recording: at (" << again.player.x << ", " << again.player.y
                              << "), defeated " << again.defeated << ", " << again.fights << " fights";
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

}  // namespace
