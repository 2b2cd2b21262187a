// A recorded ride in room_game as the program plays it. A first turn saves the game at the
// autumn entrance checkpoint, as touching it does; the second is the program's start with that
// save: Continue Journey brings the player back on the right station's platform, where it waits
// for the train, walks into its door, rides hidden to the left station and is let out there at
// the front door car, visible and in control, in the clocktower station's area (its name and
// music). The ticket is handed over when room_game is entered, as the ticket seller would sell it
// (the seller is not part of the world yet); the ride spends it.
#include "GameCode/LevelFixture.h"

using namespace leveltest;

namespace {

class DevicesTrainRide : public LevelTest {};

TEST_F(DevicesTrainRide, FromTheRightStationToTheLeftOne) {
    // The save at the autumn entrance.
    EnterGame();
    CInstance* checkpoint = PlacedAt(o_checkpoint_grave, 7200, 5776);
    ASSERT_NE(checkpoint, nullptr);
    ASSERT_EQ(Text(checkpoint, VAR_name), "autumn_entrance");
    CInstance* player = First(o_player);
    game::Script(twl_Script_save_progress, player, player, {checkpoint->m_id});
    End();

    StartRecorded("train_ride.input", "ride.rec");
    ASSERT_TRUE(FramesUntil([] { return RoomIndex() == room_game; }, 400)) << "Continue Journey";
    game::SetGlobal(GLOBAL_HAVE_TICKET, 1);
    player = First(o_player);
    CInstance* train = First(o_train);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(train, nullptr);
    EXPECT_DOUBLE_EQ(player->m_x, 7200);
    // Back on the right station's platform, waiting for the train.
    Frames(60);
    EXPECT_DOUBLE_EQ(player->m_y, 5968 - 9);
    bool boarded = false;
    double boardedAt = 0;
    for (int steps = 0; steps < 1100; ++steps) {
        Frames(1);
        const double passenger = Var(train, VAR_pick_player);
        if (!boarded && passenger == 1) {
            boarded = true;
            boardedAt = train->m_x;
        }
        if (boarded && passenger == 1) {
            ASSERT_FALSE(player->m_visible) << "aboard, at x " << train->m_x;
            ASSERT_DOUBLE_EQ(Var(player, VAR_control), 0);
        }
        if (boarded && passenger == 2) break;
    }
    ASSERT_TRUE(boarded);
    EXPECT_DOUBLE_EQ(boardedAt, 7280) << "boarded at the right station";
    EXPECT_DOUBLE_EQ(train->m_x, 5304);
    EXPECT_DOUBLE_EQ(player->m_x, 5304 - 48);
    EXPECT_DOUBLE_EQ(player->m_y, 5944);
    EXPECT_TRUE(player->m_visible);
    EXPECT_DOUBLE_EQ(Var(player, VAR_control), 1);
    EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_HAVE_TICKET), 0);
    // The ride crossed into the clocktower station's area: its name and its music.
    EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_CURRENT_LOCATION), 5) << "the clocktower station";
    EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_MUSIC), mfx_clocktower);
    // The player stands on the left station's platform afterwards.
    Frames(30);
    EXPECT_DOUBLE_EQ(player->m_y, 5968 - 9);
    EXPECT_LT(Var(player, VAR_die), 0.5);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

}  // namespace
