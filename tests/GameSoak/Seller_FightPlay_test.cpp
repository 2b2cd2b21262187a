// The shop-keeper's fight played from the checkpoint beside the ticket seller's stand
// (bottom_seller), in a game where the shop-keeper has taken fright, the blue reflection is held
// and the castle's vampire is beaten (its reward, the double jump, is needed for the boss's final
// charge above the station), by the player's-eye bot (PlayerEye/Bot.h) with the fight's own play
// (PlayerEye/Fight_seller.cpp), which sees only what the screen shows: the boss where it is drawn
// and its sprite, the jumpers under its stand points, the tickets, balls, blasts and sparks as they
// move. The bot enters through the menu's Continue Journey and walks into the arena, which closes.
// It first loses (it goes under the boss and jumps into it) and is put back at the checkpoint,
// then walks in again and wins: it knocks the boss up by swapping with the jumper under the outer
// left stand point when the boss stands there, hits it through its reflector from a double jump,
// catches what it can of each ring of death sparks, waits out the rage phase where the circling
// sparks pass, beats the final charge from under the ledge beside the station with a double jump,
// and takes the train pass. A fight it loses on the way is played again from the checkpoint, as a
// player would. The runner records every step's input; a second turn plays that
// recording back (nothing pressed by the test) and must reach the same end. Both turns start from
// the random seed a program starts with. With two starts through the menu, a lost fight and a
// long won one it is several thousand frames, so it lives with the long plays.
#include <cmath>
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

constexpr int kLimit = 40000;  // steps of the program before the bot gives up
constexpr int kAfter = 10;     // steps played on once the bot is done

struct Outcome {
    double playerX = 0, playerY = 0, die = 0, ticket = 0, caught = 0;
    int bosses = 0, walls = 0, passes = 0, steps = 0, deaths = 0;
    bool trainPass = false, sellerDefeat = false;
    bool operator==(const Outcome&) const = default;
};

// What the test (never the bot) notes of the first hit of the won fight.
struct FirstHit {
    bool seen = false;
    double hp = 0, bossY = 0;
    int sparks = 0, eaters = 0;
    double eaterX = 0, eaterY = 0;
};

class SellerFightPlay : public CheckpointStartTest {
protected:
    // The save at bottom_seller with the fight's flags, then the game started again into the menu
    // with `arguments`, from the program's random seed.
    void StartAtStand(const std::vector<std::string>& arguments) {
        EnterWith({"seller_fear", "hellevator_defeat", "vampire_defeat"});
        CInstance* stand = NamedCheckpoint("bottom_seller");
        ASSERT_NE(stand, nullptr);
        game::Script(twl_Script_save_progress, stand, stand, {stand->m_id});
        End();
        Random_SetSeed(0);
        Start(arguments);
    }

    // The bot's turn from the program's start: the menu's Continue Journey, the fight lost, then
    // won; the steps run.
    int PlayBot() {
        playereye::TapTexts();
        std::vector<playereye::Goal> goals = {playereye::Goal::MenuEnter(), playereye::Goal::EnterGame(),
                                              playereye::Goal::TwoJumps(), playereye::Goal::BossFight("seller", true),
                                              playereye::Goal::BossFight("seller", false)};
        playereye::Bot bot(goals);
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
            NoteHits(bot.Deaths());
        }
        for (const auto& [key, code] : keys)
            if (held.*key) KeyUp(code);
        deaths_ = bot.Deaths();
        where_ = bot.Where();
        return steps;
    }

    // The hits of the won fight as the boss takes them (a hit shows as its state 10 or the rage
    // phase's rest with sparks out).
    void NoteHits(int deaths) {
        CInstance* boss = First(o_seller);
        const bool hit = boss && deaths > 0 && !Exactly(o_death_seller_spark).empty();
        if (hit && !hitNow_) {
            ++hits_;
            if (!first_.seen) {
                first_.seen = true;
                first_.hp = Var(boss, VAR_hp);
                first_.bossY = boss->m_y;
                first_.sparks = static_cast<int>(Exactly(o_death_seller_spark).size());
                const std::vector<CInstance*> eaters = Exactly(o_seller_eater);
                first_.eaters = static_cast<int>(eaters.size());
                if (!eaters.empty()) first_.eaterX = eaters[0]->m_x, first_.eaterY = eaters[0]->m_y;
            }
        }
        hitNow_ = hit;
    }

    Outcome Read(int steps) const {
        Outcome o;
        o.steps = steps;
        o.deaths = deaths_;
        CInstance* player = First(o_player);
        EXPECT_NE(player, nullptr);
        if (!player) return o;
        o.playerX = player->m_x;
        o.playerY = player->m_y;
        o.die = Var(player, VAR_die);
        o.ticket = GlobalReal(GLOBAL_HAVE_TICKET);
        o.caught = GlobalReal(GLOBAL_DEATH_SPARK);
        o.trainPass = Quest("train_pass");
        o.sellerDefeat = Quest("seller_defeat");
        o.passes = static_cast<int>(Exactly(o_ticket).size());
        o.walls = static_cast<int>(Exactly(o_seller_wall).size());
        o.bosses = static_cast<int>(Exactly(o_seller).size());
        return o;
    }

    // The bot's turn, recorded into `recording`.
    Outcome PlayRecorded(const std::string& recording) {
        StartAtStand({"-record", recording});
        if (HasFatalFailure()) return {};
        return Read(PlayBot());
    }

    // The recording played back for `steps` steps of the program.
    Outcome PlayBack(const std::string& recording, int steps) {
        StartAtStand({"-playback", recording});
        if (HasFatalFailure()) return {};
        Frames(steps);
        return Read(steps);
    }

    int deaths_ = 0, hits_ = 0;
    bool hitNow_ = false;
    FirstHit first_;
    std::string where_;
};

// Off until the play wins on every stream of the fight: it won 3 of 4 seeds measured, with
// deaths and retries on the way (run it with --gtest_also_run_disabled_tests).
TEST_F(SellerFightPlay, DISABLED_TheFightToThePassTaken) {
    const std::string recording = (SaveArea() / "seller_pass.rec").string();
    const Outcome end = PlayRecorded(recording);
    std::printf("[ fight    ] %d steps, %d hits, %g death sparks caught, %d deaths, %s, a recording of %ju bytes\n",
                end.steps, hits_, end.caught, end.deaths, where_.c_str(),
                static_cast<uintmax_t>(std::filesystem::file_size(recording)));
    // The lost fight, and any fight the bot loses on its way to the win: each is a retry from the
    // checkpoint, with the boss whole again.
    EXPECT_GE(end.deaths, 1) << "the lost fight";
    // The first hit of the won fight: through the knocked-up boss's reflector, with its full hit
    // points, which it drops as a ring of 50 sparks while an eater stands at the link station.
    EXPECT_TRUE(first_.seen);
    EXPECT_DOUBLE_EQ(first_.hp, 50);
    EXPECT_EQ(first_.sparks, 50);
    EXPECT_EQ(first_.eaters, 1);
    EXPECT_DOUBLE_EQ(first_.eaterX, 3776);
    EXPECT_DOUBLE_EQ(first_.eaterY, 5952);
    EXPECT_LT(first_.bossY, 5856) << "knocked up above its start line";
    EXPECT_GE(hits_, 2) << "a ring before the rage phase and the rage phase's";
    EXPECT_DOUBLE_EQ(end.die, 0) << "the player came through the second fight alive";
    EXPECT_EQ(end.bosses, 0) << "beaten";
    EXPECT_DOUBLE_EQ(end.ticket, 2) << "the train pass";
    EXPECT_TRUE(end.trainPass);
    EXPECT_TRUE(end.sellerDefeat);
    EXPECT_EQ(end.passes, 0) << "taken";
    EXPECT_EQ(end.walls, 0) << "the arena is open";
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
    End();

    Outcome again = PlayBack(recording, end.steps);
    again.deaths = end.deaths;  // the bot's own count: nothing is pressed on the playback
    EXPECT_TRUE(again == end) << "the same end on the recording";
    EXPECT_DOUBLE_EQ(again.ticket, 2);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

}  // namespace
