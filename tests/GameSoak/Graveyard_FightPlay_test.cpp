// The graveyard fight played from its checkpoint (underground_boss, a grave checkpoint, so the
// player is the vampire there: "vampire_defeat") to the boss's defeat, by the player's-eye bot
// (PlayerEye/Bot.h), which sees only what the screen shows (PlayerEye/Sight.h): the boss where it
// is drawn, the button's plate, the spikes and bullets as they move. The bot walks in from the
// checkpoint over the arena's right ledge, past the lair, which summons the boss, and down onto the
// arena's floor. It first loses (it stands under the boss, where the attack's pillar rises) and is
// put back at the checkpoint, then walks in again and wins: whenever the boss rests at its start
// point with the beam dark it steps on the beam's button, so that the beam is lit as the next
// attack starts and the boss rises through it, and it waits on the floor between the pillars'
// columns, out of the falling spikes' columns; a bullet along the floor is jumped while the beam is
// dark. Three lit attacks (pillars, spikes, pillars) take the boss's eight hit points; it finishes
// its attack, flies off, and the arena opens with "death_defeat" set and the control back. The
// runner records every step's input; a second turn plays that recording back (nothing pressed by
// the test) and must reach the same end. Both turns start from the random seed a program starts
// with. With two starts through the menu and a lost fight it is several thousand frames, so it
// lives with the long plays.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Files/Base/Random.h"
#include "GameCode/CheckpointStart.h"
#include "GameSoak/BotTurn.h"

using namespace checkpointtest;

namespace {

constexpr double kFloorY = 4279;  // a player standing on the arena's floor (top 4288)
constexpr int kLimit = 9000;      // steps of the program before the bot gives up
constexpr int kAfter = 10;        // steps played on once the bot is done

struct Outcome {
    double playerX = 0, playerY = 0, die = 0, control = 0;
    int bosses = 0, lairs = 0, blocks = 0, panels = 0, steps = 0, presses = 0, deaths = 0;
    bool defeated = false;
    bool operator==(const Outcome&) const = default;
};

class GraveyardFightPlay : public BotTurn<CheckpointStartTest> {
protected:
    // The save at underground_boss as the vampire, then the game started again into the menu
    // with `arguments`, from the program's random seed.
    void StartAtTheArena(const std::vector<std::string>& arguments) {
        EnterWith({"vampire_defeat"});
        CInstance* checkpoint = NamedCheckpoint("underground_boss");
        ASSERT_NE(checkpoint, nullptr);
        game::Script(twl_Script_save_progress, checkpoint, checkpoint, {checkpoint->m_id});
        End();
        Random_SetSeed(0);
        Start(arguments);
    }

    // The bot's turn from the program's start: the menu's Continue Journey, the fight lost, then
    // won; the steps run. The test (never the bot) notes the attacks as the boss starts them.
    int PlayBot() {
        playereye::TapTexts();
        playereye::Bot bot({playereye::Goal::MenuEnter(), playereye::Goal::EnterGame(),
                            playereye::Goal::Graveyard(true), playereye::Goal::Graveyard(false)});
        const int steps = DriveBot(bot, kLimit, kAfter, [this] { NoteAttacks(); });
        presses_ = bot.Presses();
        deaths_ = bot.Deaths();
        where_ = bot.Where();
        return steps;
    }

    void NoteAttacks() {
        CInstance* boss = First(o_deather);
        if (!boss) {
            resting_ = true;
            return;
        }
        const double action = Var(boss, VAR_action);
        if (action != 0 && action != 17 && resting_)
            attacks_ += (attacks_.empty() ? "" : " ") + Text(boss, VAR_last_attack);
        resting_ = action == 0;
        if (CInstance* p = First(o_player); p && Var(p, VAR_die) > 0.5) attacks_.clear();  // a lost fight's
    }

    Outcome Read(int steps) const {
        Outcome o;
        o.steps = steps;
        o.presses = presses_;
        o.deaths = deaths_;
        CInstance* player = First(o_player);
        EXPECT_NE(player, nullptr);
        if (!player) return o;
        o.playerX = player->m_x;
        o.playerY = player->m_y;
        o.die = Var(player, VAR_die);
        o.control = Var(player, VAR_control);
        o.bosses = static_cast<int>(Exactly(o_deather).size());
        o.lairs = static_cast<int>(Exactly(o_death_lair).size());
        o.blocks = static_cast<int>(Exactly(o_noise_death).size());
        o.panels = static_cast<int>(Exactly(o_death_static_decor).size());
        o.defeated = Quest("death_defeat");
        return o;
    }

    // The bot's turn, recorded into `recording`.
    Outcome PlayRecorded(const std::string& recording) {
        StartAtTheArena({"-record", recording});
        if (HasFatalFailure()) return {};
        return Read(PlayBot());
    }

    // The recording played back for `steps` steps of the program.
    Outcome PlayBack(const std::string& recording, int steps) {
        StartAtTheArena({"-playback", recording});
        if (HasFatalFailure()) return {};
        Frames(steps);
        return Read(steps);
    }

    int presses_ = 0, deaths_ = 0;
    bool resting_ = true;
    std::string attacks_, where_;  // the attacks as they started
};

TEST_F(GraveyardFightPlay, ALostFightThenThreeLitAttacksBeatTheBossAndTheRecordingEndsTheSameWay) {
    const std::string recording = (SaveArea() / "graveyard.rec").string();
    const Outcome end = PlayRecorded(recording);
    std::printf(
        "[ fight    ] %d steps, attacks of the won fight: %s; the button pressed %d times, %d deaths, %s, a "
        "recording of %ju bytes\n",
        end.steps, attacks_.c_str(), end.presses, end.deaths, where_.c_str(),
        static_cast<uintmax_t>(std::filesystem::file_size(recording)));
    EXPECT_EQ(end.deaths, 1) << "the lost fight";
    EXPECT_DOUBLE_EQ(end.die, 0) << "the player came through the second fight alive";
    EXPECT_TRUE(end.defeated) << "no \"death_defeat\" after " << end.steps << " steps";
    EXPECT_EQ(end.bosses, 0);
    EXPECT_EQ(end.lairs, 0);
    EXPECT_EQ(end.blocks, 0) << "the noise bounds are down";
    EXPECT_EQ(end.panels, 0);
    EXPECT_DOUBLE_EQ(end.control, 1) << "the control back with the player";
    EXPECT_EQ(attacks_, "pillar spikes pillar") << "one lit attack for every three hit points";
    EXPECT_DOUBLE_EQ(end.playerY, kFloorY) << "on the arena's floor";
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
    End();

    Outcome again = PlayBack(recording, end.steps);
    again.presses = end.presses;  // the bot's own counts: nothing is pressed on the playback
    again.deaths = end.deaths;
    EXPECT_TRUE(again == end) << "the same end on the recording";
    EXPECT_TRUE(again.defeated);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

}  // namespace
