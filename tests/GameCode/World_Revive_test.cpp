// An immortal revive deep down in room_game as its manifest builds it, from the test-only start at
// a named checkpoint (CheckpointStart.h): the player walks from the bottom's hall into the spikes
// of its floor, its soul is caught by the gluttony it makes there, held and eaten, the death runs
// on to the respawn, and the player is back at the checkpoint with control.
#include "GameCode/CheckpointStart.h"

using namespace checkpointtest;

namespace {

class WorldRevive : public CheckpointStartTest {};

TEST_F(WorldRevive, AGluttonyEatsTheSoulDeepDownAndControlComesBack) {
    ASSERT_NO_FATAL_FAILURE(StartAtCheckpoint("bottom_hall", "bottom_revive.input", {"immortal_got"}));
    // Immortality as the player's grant gives it on a later visit (the flag set: the meter full).
    twl_Object_o_player_Other_13(player_, player_);
    ASSERT_DOUBLE_EQ(GlobalReal(GLOBAL_IS_IMMORTAL), 1);
    const double homeX = player_->m_x, homeY = player_->m_y;  // where the checkpoint puts it

    ASSERT_TRUE(FramesUntil([] { return game::Count(o_kill) > 0; }, 200))
        << "no death on the spikes; the player is at " << player_->m_x << ", " << player_->m_y << " from " << homeX
        << ", " << homeY;
    CInstance* soul = First(o_kill);
    EXPECT_GT(soul->m_y, 5200);
    EXPECT_DOUBLE_EQ(Var(soul, VAR_action), 11) << "held from the start";
    ASSERT_EQ(InstancesOf(o_gluttony).size(), 1u);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0);
    EXPECT_FALSE(player_->m_visible);

    ASSERT_TRUE(FramesUntil([] { return game::Count(o_gluttony) == 0; }, 80)) << "the gluttony stays";
    // The eaten soul's death runs to the respawn, which loads the save and restarts the room.
    ASSERT_TRUE(FramesUntil([] { return game::Count(o_kill) == 0; }, 120)) << "the soul stays";
    Frames(5);
    CInstance* player = First(o_player);
    ASSERT_NE(player, nullptr);
    EXPECT_DOUBLE_EQ(Var(player, VAR_control), 1);
    EXPECT_TRUE(player->m_visible);
    EXPECT_DOUBLE_EQ(Var(player, VAR_die), 0);
    EXPECT_NEAR(player->m_x, homeX, 0.01) << "back at the checkpoint";
    Frames(30);
    EXPECT_NEAR(player->m_y, 5623, 0.01) << "standing on the hall's ledge (its top at 5632)";
    EXPECT_DOUBLE_EQ(Var(player, VAR_control), 1);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

}  // namespace
