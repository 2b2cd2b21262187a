// Checkpoints in the real room_game as its manifest builds it: each one the layout gives a way to
// revives the player onto a floor, out of every hazard's reach, for as long as the player stands
// there (a checkpoint in a hazard revives into it again and again, and a save naming it loops
// Continue Journey the same way); and the castle entrance's checkpoint is met by a human walking
// in along the mirror line, the last save before the castle boss's arena.
#include <fstream>
#include <sstream>

#include "GameCode/CheckpointStart.h"

using namespace checkpointtest;

namespace {

class WorldCheckpointWays : public CheckpointStartTest {
protected:
    std::string SavedCheckpoint() const {
        std::ifstream in(SaveFolder() + "save.data");
        std::string line, last;
        for (int i = 0; i < 5 && std::getline(in, line); ++i) last = line;  // the fifth line names it
        if (!last.empty() && last.back() == '\r') last.pop_back();
        return last;
    }
    static std::string SavingAt() {
        const game::Val name(*Code_GlobalSlot(GLOBAL_CHECKPOINT));
        return name.IsString() ? name.Text() : "";
    }
    std::string Where() const {
        std::ostringstream out;
        out << "the player at " << player_->m_x << ", " << player_->m_y;
        return out.str();
    }
};

// Continue Journey from the save the checkpoint writes: the player is placed, lands, and stands
// there alive with control for 300 steps (ten revive loops' worth), in the form that saves there.
TEST_F(WorldCheckpointWays, EachCheckpointRevivesThePlayerOntoAFloorOutOfEveryHazard) {
    struct Case {
        const char* name;
        std::vector<std::string> flags;
        double x, y, vampire;
    };
    const Case cases[] = {
        // Beside the castle boss's arena, below the line: the candles' mirrored glows kept off its
        // revive and off the block it stands on.
        {"n_castle_vampire", {"vampire_defeat"}, 5216, 3175, 1},
        // The lower castle's link checkpoint, hung under a row below the line: a platform under it.
        {"r_castle_link", {"vampire_defeat"}, 4912, 3439, 1},
        // The castle's entrance, over the line: a platform under it.
        {"n_castle_entrance", {}, 4736, 3007, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartAtCheckpoint(c.name, nullptr, c.flags));
        int dying = 0;  // steps with a death under way
        for (int step = 0; step < 300; ++step) {
            Frames(1);
            if (game::Count(o_kill) > 0 && dying++ == 0) ADD_FAILURE() << "a death at step " << step << "; " << Where();
            player_ = First(o_player);
            ASSERT_NE(player_, nullptr);
        }
        EXPECT_EQ(dying, 0);
        EXPECT_DOUBLE_EQ(player_->m_x, c.x) << Where();
        EXPECT_DOUBLE_EQ(player_->m_y, c.y) << Where();
        EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 1);
        EXPECT_DOUBLE_EQ(Var(player_, VAR_is_vampire), c.vampire);
        EXPECT_EQ(SavedCheckpoint(), c.name);
        End();
    }
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

// The vampire revived beside the castle boss's arena steps off the block it stands on either way,
// right onto the lower hall's floor and left down the way to the underworld, out of the candles'
// mirrored glows over the block's ends (a block a glow reached made every revive there die).
TEST_F(WorldCheckpointWays, TheVampireRevivedBesideTheArenaWalksOffItsBlockEitherWayAlive) {
    struct Case {
        const char* script;
        int steps;
        double minX, maxX, minY, maxY;  // where the player ends
    };
    const Case cases[] = {
        {"castle_vampire_right.input", 120, 5256, 5400, 3191, 3191},  // standing on the hall's floor
        {"castle_vampire_left.input", 150, 4900, 5152, 3300, 3900},   // come down below the hall
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ASSERT_NO_FATAL_FAILURE(StartAtCheckpoint("n_castle_vampire", c.script, {"vampire_defeat"}));
        bool died = false;
        for (int step = 0; step < c.steps; ++step) {
            Frames(1);
            died = died || game::Count(o_kill) > 0;
        }
        player_ = First(o_player);
        ASSERT_NE(player_, nullptr);
        EXPECT_FALSE(died) << Where();
        EXPECT_DOUBLE_EQ(Var(player_, VAR_is_vampire), 1);
        EXPECT_GE(player_->m_x, c.minX) << Where();
        EXPECT_LE(player_->m_x, c.maxX) << Where();
        EXPECT_GE(player_->m_y, c.minY) << Where();
        EXPECT_LE(player_->m_y, c.maxY) << Where();
        End();
    }
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

TEST_F(WorldCheckpointWays, AHumanWalkingInAlongTheLineSavesAtTheCastleEntrance) {
    ASSERT_NO_FATAL_FAILURE(StartAtCheckpoint("n_castle_exit", "castle_entrance_steps.input"));
    EXPECT_DOUBLE_EQ(player_->m_x, 4592);
    ASSERT_TRUE(FramesUntil([] { return SavingAt() == "n_castle_entrance"; }, 120)) << Where();
    Frames(30);
    EXPECT_EQ(SavedCheckpoint(), "n_castle_entrance");
    EXPECT_DOUBLE_EQ(player_->m_y, 3007) << "on the platform under it; " << Where();
    EXPECT_DOUBLE_EQ(Var(player_, VAR_is_vampire), 0);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

// The train pass the beaten shop-keeper leaves is the fight's reward: taken, it asks for the
// progress to be saved, and the save is written at once under the last checkpoint, so that
// quitting before the next checkpoint and continuing keeps the pass.
TEST_F(WorldCheckpointWays, TheTrainPassTakenIsKeptThroughAQuitAndContinue) {
    ASSERT_NO_FATAL_FAILURE(
        StartAtCheckpoint("bottom_seller", "seller_pass_walk.input", {"vampire_defeat", "seller_defeat"}));
    ASSERT_EQ(InstancesOf(o_ticket).size(), 1u) << "the pass at the station";
    ASSERT_TRUE(FramesUntil([] { return GlobalReal(GLOBAL_HAVE_TICKET) == 2; }, 320)) << Where();
    Frames(2);
    EXPECT_TRUE(Quest("train_pass"));
    End();

    Start({});
    ASSERT_TRUE(ContinueJourney());
    Frames(5);
    player_ = First(o_player);
    ASSERT_NE(player_, nullptr);
    EXPECT_TRUE(Quest("train_pass")) << "the pass was saved";
    EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_HAVE_TICKET), 2) << "and is held again";
    EXPECT_TRUE(InstancesOf(o_ticket).empty()) << "not left at the station again";
    EXPECT_EQ(SavedCheckpoint(), "bottom_seller") << "under the checkpoint saved at last";
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

// From the underworld's entrance up its ladder into the graveyard and on left along the way in,
// over the graveyard arena's noise panels, to the ghost greeter's talk, and with a jump from the
// floor under the talk's zone into the coffin, which takes the player down: alive all the way
// (1,800 steps of room_game: the walk is the point).
TEST_F(WorldCheckpointWays, FromTheGraveyardsEntranceLeftToTheGhostAndTheCoffin) {
    ASSERT_NO_FATAL_FAILURE(StartAtCheckpoint("underground_entrance", "graveyard_coffin_walk.input"));
    bool died = false;
    auto until = [&](auto done, int limit) {
        return FramesUntil(
            [&] {
                died = died || game::Count(o_kill) > 0;
                return done();
            },
            limit);
    };
    ASSERT_TRUE(until([] { return !InstancesOf(o_dialogue).empty(); }, 1500)) << "the ghost's talk; " << Where();
    ASSERT_TRUE(until([] { return Quest("ghost_graveyard"); }, 200)) << "the talk's end";
    EXPECT_DOUBLE_EQ(player_->m_y, 3911) << "standing under the talk's zone; " << Where();
    ASSERT_TRUE(until([this] { return player_->m_x == 544 && Var(player_, VAR_control) == 0; }, 150))
        << "in the coffin; " << Where();
    ASSERT_TRUE(until([this] { return player_->m_y > 4600; }, 250)) << "the coffin's drop; " << Where();
    EXPECT_FALSE(died);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

}  // namespace
