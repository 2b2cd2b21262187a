// The elevator boss's fight played from its checkpoint (bottom_hellevator, a grave checkpoint: the
// player is the vampire there, with its two jumps) to the reward and back to a checkpoint, by the
// player's-eye bot (PlayerEye/Bot.h) and the fight's play (PlayerEye/Fight_helevator.cpp), which
// see only what the screen shows: the boss where it is drawn and how it moves, the icons' frames,
// the cabins, bombs, bullets, gas and bursts as they move. The bot runs in along the entry ledge,
// off its end through the lair and onto the arena's floor. It first loses (it stands in the middle
// lane, down which the boss falls in) and is put back at the checkpoint, then runs in again and
// wins: it charges the columns from their outer buttons and launches a cabin up a lane whenever
// the boss is seen diving down it with the column full, keeping clear of every attack, nine hits
// over the boss's three lives; the wreck bursts and a jump takes the reflector. It then walks back
// up past the shop-keeper's stand to the arena's checkpoint, where the reward is saved. The runner
// records every step's input; a second turn plays that recording back (nothing pressed by the
// test) and must reach the same end. The test reads the game's state only to check the end and to
// count the hits. Both turns start from the random seed a program starts with.
//
// Not yet run: the play still loses its life to the homing bullets or the boss's gas before the
// ninth hit (over the seeds 0-2, seven hits at most in one life, two or three deaths in 9,000
// steps); the play that reads the boss's state (Elevator_FightPlay_test.cpp) stays until this one
// wins.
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

constexpr int kLimit = 16000;  // steps of the program before the bot gives up
constexpr int kAfter = 10;     // steps played on once the bot is done

struct Outcome {
    double playerX = 0, playerY = 0, die = 0, control = 0, reflector = 0, forceSave = 0;
    bool flag = false, boss = false, pickup = false, lair = false;
    int steps = 0, hits = 0, deaths = 0, presses = 0;
    bool operator==(const Outcome&) const = default;
};

class ElevatorScreenPlay : public CheckpointStartTest {
protected:
    // The save at bottom_hellevator as the vampire, then the game started again into the menu
    // with `arguments`.
    void StartAtTheArena(const std::vector<std::string>& arguments) {
        EnterWith({"vampire_defeat"});
        CInstance* checkpoint = NamedCheckpoint("bottom_hellevator");
        ASSERT_NE(checkpoint, nullptr);
        game::Script(twl_Script_save_progress, checkpoint, checkpoint, {checkpoint->m_id});
        End();
        Random_SetSeed(0);
        Start(arguments);
    }

    // The bot's turn from the program's start: Continue Journey, the fight lost, then won, and
    // the way back to the checkpoint; the steps run.
    int PlayBot() {
        using playereye::Goal;
        playereye::TapTexts();
        playereye::Bot bot({Goal::MenuEnter(), Goal::EnterGame(), Goal::BecomeVampire(), Goal::TwoJumps(),
                            Goal::BossFight("helevator", true), Goal::BossFight("helevator", false),
                            Goal::WaitSteps(60, "the reward's text"),
                            Goal::WalkOnto(3976, 5952 - 9, "under the rungs", 8),
                            Goal::WalkOnto(4040, 5792 - 9, "the entry ledge", 8),
                            Goal::TouchCheckpoint("o_checkpoint_grave", "the arena's checkpoint")});
        const std::pair<bool playereye::Keys::*, int> keys[] = {{&playereye::Keys::left, 37},
                                                                {&playereye::Keys::right, 39},
                                                                {&playereye::Keys::jump, 'Z'},
                                                                {&playereye::Keys::action, 'X'},
                                                                {&playereye::Keys::enter, 13}};
        playereye::Keys held;
        int steps = 0, after = 0;
        while (Running() && steps < kLimit && after < kAfter) {
            const playereye::Keys want = bot.Done() ? playereye::Keys{} : bot.Decide(playereye::LookAtScreen(steps));
            for (const auto& [key, code] : keys) {
                if (want.*key == held.*key) continue;
                if (want.*key) KeyDown(code);
                else KeyUp(code);
            }
            held = want;
            Frames(1);
            gametest::ForgetTheDrawing(Device());
            ++steps;
            if (bot.Done()) ++after;
            CountHits();
        }
        for (const auto& [key, code] : keys)
            if (held.*key) KeyUp(code);
        presses_ = bot.Presses();
        deaths_ = bot.Deaths();
        where_ = bot.Where();
        return steps;
    }

    // A hit: the boss's armour down, or its capture begun (the test's count, never the bot's).
    void CountHits() {
        CInstance* boss = First(o_hellevator);
        if (!boss) {
            armour_ = -1;
            return;
        }
        const double armour = Var(boss, VAR_armor), state = Var(boss, VAR_state);
        if (armour_ >= 0 && ((armour < armour_ && state < 10) || (state == 10 && state_ != 10))) ++hits_;
        armour_ = armour;
        state_ = state;
        if (CInstance* p = First(o_player); p && Var(p, VAR_die) > 0.5) hits_ = 0;  // a lost fight's
    }

    Outcome Read(int steps) const {
        Outcome o;
        o.steps = steps;
        o.hits = hits_;
        o.deaths = deaths_;
        o.presses = presses_;
        CInstance* player = First(o_player);
        EXPECT_NE(player, nullptr);
        if (!player) return o;
        o.playerX = player->m_x;
        o.playerY = player->m_y;
        o.die = Var(player, VAR_die);
        o.control = Var(player, VAR_control);
        o.reflector = GlobalReal(GLOBAL_IS_REFLECTOR);
        o.forceSave = GlobalReal(GLOBAL_FORCE_SAVE);
        o.flag = Quest("hellevator_defeat");
        o.boss = First(o_hellevator) != nullptr;
        o.pickup = First(o_reflector_grab) != nullptr;
        o.lair = First(o_hellevator_lair) != nullptr;
        return o;
    }

    Outcome PlayRecorded(const std::string& recording) {
        StartAtTheArena({"-record", recording});
        if (HasFatalFailure()) return {};
        return Read(PlayBot());
    }

    Outcome PlayBack(const std::string& recording, int steps) {
        hits_ = 0;
        armour_ = -1;
        StartAtTheArena({"-playback", recording});
        if (HasFatalFailure()) return {};
        for (int k = 0; k < steps && Running(); ++k) {
            Frames(1);
            gametest::ForgetTheDrawing(Device());
            CountHits();
        }
        return Read(steps);
    }

    int presses_ = 0, deaths_ = 0, hits_ = 0;
    double armour_ = -1, state_ = -1;
    std::string where_;
};

TEST_F(ElevatorScreenPlay, DISABLED_ALostFightThenNineCabinHitsTheReflectorAndBackToTheCheckpoint) {
    const std::string recording = (SaveArea() / "elevator_screen.rec").string();
    const Outcome end = PlayRecorded(recording);
    std::printf("[ fight    ] %d steps, %d hits, %d launches, %d deaths, %s, a recording of %ju bytes\n", end.steps,
                end.hits, end.presses, end.deaths, where_.c_str(),
                static_cast<uintmax_t>(std::filesystem::file_size(recording)));
    EXPECT_EQ(end.deaths, 1) << "the lost fight";
    EXPECT_EQ(end.hits, 9) << "three for each of the boss's lives";
    EXPECT_DOUBLE_EQ(end.die, 0) << "the player came through the second fight alive";
    EXPECT_FALSE(end.boss) << "the boss is gone";
    EXPECT_FALSE(end.pickup) << "the pickup was taken";
    EXPECT_FALSE(end.lair) << "the lair is gone with the reward";
    EXPECT_DOUBLE_EQ(end.control, 1) << "the control back with the player";
    EXPECT_DOUBLE_EQ(end.reflector, 1) << "IS_REFLECTOR";
    EXPECT_TRUE(end.flag) << "hellevator_defeat";
    EXPECT_LT(end.playerY, 5800) << "back up at the checkpoint";
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
    End();

    Outcome again = PlayBack(recording, end.steps);
    again.presses = end.presses;  // the bot's own counts: nothing is pressed on the playback
    again.deaths = end.deaths;
    EXPECT_TRUE(again == end) << "the same end on the recording";
    EXPECT_TRUE(again.flag);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

}  // namespace
