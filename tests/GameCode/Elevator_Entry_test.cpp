// The way into the elevator arena, played from its checkpoint with recorded input as the game
// runs it: along the entry ledge, off its end through the lair, which summons the boss, and down
// onto the arena's floor, without meeting the quake's zone; the boss falls in and rises to its
// first series. The same recording gives the same end twice.
#include <cmath>

#include "Files/Base/Random.h"
#include "GameCode/CheckpointStart.h"

using namespace checkpointtest;

namespace {

class ElevatorEntry : public CheckpointStartTest {
protected:
    struct Outcome {
        double px, py, bx, by, state;
    };
    Outcome Play(const char* recording = "elevator_entry.input") {
        Outcome e{};
        Random_SetSeed(0);  // as a fresh program starts: earlier games of this process drew from it
        StartAtCheckpoint("bottom_hellevator", recording);
        if (HasFatalFailure()) return e;
        Frames(260);
        CInstance* boss = First(o_hellevator);
        EXPECT_NE(boss, nullptr) << "the lair summoned the boss";
        if (!boss) return e;
        player_ = First(o_player);
        e = {player_->m_x, player_->m_y, boss->m_x, boss->m_y, Var(boss, VAR_state)};
        return e;
    }
};

TEST_F(ElevatorEntry, FromTheCheckpointThroughTheLairOntoTheArenasFloor) {
    const Outcome first = Play();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NEAR(first.py, 5976 - 9, 0.01) << "standing on the arena's floor";
    EXPECT_GT(first.px, 4408);
    EXPECT_LT(first.px, 4696);
    EXPECT_FALSE(Quest("earthquake")) << "the quake's zone is left alone";
    EXPECT_EQ(game::Count(o_cabine_swap), 11) << "no cabin dropped";
    EXPECT_EQ(first.state, 0) << "the boss rose to its first series";
    EXPECT_EQ(Var(player_, VAR_die), 0);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
    End();
    const Outcome second = Play();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(second.px, first.px);
    EXPECT_EQ(second.py, first.py);
    EXPECT_EQ(second.bx, first.bx);
    EXPECT_EQ(second.by, first.by);
    EXPECT_EQ(second.state, first.state);
}

// Let go over the middle lane, the player lands in it, under the boss's fall in; the lane's
// platform is level with the floor, so a walk to the left takes the player out onto the left push
// before the boss comes down.
TEST_F(ElevatorEntry, LandedInTheMiddleLaneThePlayerWalksOutBeforeTheBossFallsIn) {
    const Outcome end = Play("elevator_middle_lane.input");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Var(player_, VAR_die), 0) << "the boss's fall in met the player";
    EXPECT_NEAR(end.py, 5976 - 9, 0.01) << "standing on the arena's floor";
    EXPECT_LT(end.px, 4536 - 5) << "out of the middle lane";
    EXPECT_GT(end.px, 4488);
    EXPECT_EQ(end.state, 0) << "the boss rose to its first series";
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

// A player running right along the entry ledge from the checkpoint, off its end and through the
// lair, who lets go of the key as it lands: it stands out of the middle lane, down which the boss
// falls in, by four steps' walk at least (a player letting go a step or two early lands clear
// too), and lives through the fall in.
TEST_F(ElevatorEntry, RunningOffTheLedgeThePlayerLandsOutOfTheBossesFallIn) {
    EnterWith({});
    CInstance* checkpoint = NamedCheckpoint("bottom_hellevator");
    ASSERT_NE(checkpoint, nullptr);
    game::Script(twl_Script_save_progress, checkpoint, checkpoint, {checkpoint->m_id});
    End();
    Random_SetSeed(0);
    Start();
    ASSERT_TRUE(ContinueJourney());
    KeyDown(39);
    // Held until the player is seen standing on the arena's floor.
    ASSERT_TRUE(FramesUntil(
        [] {
            CInstance* p = First(o_player);
            return p && p->m_y == 5976 - 9 && p->m_yprevious == p->m_y;
        },
        200));
    KeyUp(39);
    player_ = First(o_player);
    const double landed = player_->m_x;
    Frames(150);
    ASSERT_NE(First(o_hellevator), nullptr) << "the lair summoned the boss";
    player_ = First(o_player);
    EXPECT_EQ(Var(player_, VAR_die), 0) << "the boss's fall in met the player landed at x " << landed;
    EXPECT_GE(landed - 5, 4552 + 16 + 16) << "landed four steps right of the middle lane";
    EXPECT_EQ(player_->m_x, landed) << "standing where it landed";
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

}  // namespace
