// The graveyard fight as a player meets it, from the test-only start at the underground_boss
// checkpoint (CheckpointStart.h) with a recording: the walk into the arena, the touch of the lair
// that summons the boss, the arena closing round the player (every marker's noise block raised, the
// panels shown, the camera on the arena's target), the banner; and the same recording ending the
// same way twice.
#include <string>

#include "GameCode/CheckpointStart.h"

using namespace checkpointtest;

namespace {

class GraveyardFight : public CheckpointStartTest {
protected:
    struct Outcome {
        double x, y, bossAction, blocks;
        bool operator==(const Outcome&) const = default;
    };
    double summoned_ = 0;
    Outcome Walk() {
        StartAtCheckpoint("underground_boss", "graveyard_arena_walk.input");
        if (HasFatalFailure()) return {};
        // The boss comes as the player passes the lair, about 80 steps in.
        if (!FramesUntil([] { return !InstancesOf(o_deather).empty(); }, 120)) return {};
        summoned_ = player_->m_x;
        Frames(100);
        CInstance* boss = First(o_deather);
        return {player_->m_x, player_->m_y, boss ? Var(boss, VAR_action) : -1,
                static_cast<double>(InstancesOf(o_noise_death).size())};
    }
};

TEST_F(GraveyardFight, TheWalkInSummonsTheBossAndTheArenaClosesTheSameWayTwice) {
    const Outcome first = Walk();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(InstancesOf(o_deather).size(), 1u);
    EXPECT_NEAR(summoned_, 1680, 8) << "at the lair";
    EXPECT_DOUBLE_EQ(first.y, 4279) << "standing on the arena's floor";
    EXPECT_LT(first.x, 1776) << "inside the noise bounds";
    EXPECT_GT(first.x, 1432);
    EXPECT_DOUBLE_EQ(first.blocks, 216);
    EXPECT_DOUBLE_EQ(first.bossAction, 0) << "the banner first";
    for (CInstance* panel : InstancesOf(o_death_static_decor)) EXPECT_TRUE(panel->m_visible);
    EXPECT_DOUBLE_EQ(Var(First(o_viewer), VAR_obj), o_death_camera_control);
    EXPECT_EQ(InstancesOf(o_bossname).size(), 1u);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_die), 0);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
    End();
    const Outcome second = Walk();
    EXPECT_TRUE(first == second);
}

}  // namespace
