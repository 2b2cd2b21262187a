// The opening played from a new journey chosen in the menu, with recorded input, in room_game as
// the game builds it: the player walks left into the zone, the theft plays out, sixteen presses of
// the action control go through the friend's talk, and the player has control and the camera again.
#include "../../game/GameApi.h"
#include "Files/Code/Code_VM.h"
#include "Files/IO/IO_Main.h"
#include "Files/Run/Run_Command.h"
#include "Files/Value/Code_Function.h"
#include "GameCode/GameFixture.h"
#include "GameCode/InputScript.h"
#include "GameCode/PlayerFixture.h"

using namespace gametest;

namespace {

class OpeningPlay : public GameTest {};

TEST_F(OpeningPlay, ANewGameWalksIntoTheTheftAndTalksItThrough) {
    const std::string file = (SaveArea() / "opening.rec").string();
    std::string error;
    ASSERT_TRUE(WritePlayback(ReadInputScript("opening_new_journey.input"), file, &error)) << error;
    Start({"-playback", file});
    ASSERT_TRUE(FramesUntil([] { return RoomIndex() == room_game; }, 400)) << "the new journey";
    CInstance* player = First(o_player);
    ASSERT_NE(player, nullptr);
    EXPECT_DOUBLE_EQ(game::Script(twl_Script_Q_check, player, player, {"intro"}).Real(), 0);

    // Into the zone: the player turns left and waits.
    ASSERT_TRUE(FramesUntil([] { return InstancesOf(o_first_dialogue).empty(); }, 100)) << player->m_x;
    EXPECT_DOUBLE_EQ(game::Real(player, VAR_control), 0);
    EXPECT_DOUBLE_EQ(game::Real(player, VAR_side), -1);
    EXPECT_DOUBLE_EQ(game::Script(twl_Script_Q_check, player, player, {"intro"}).Real(), 1);

    // The theft, then the talk.
    ASSERT_TRUE(FramesUntil([] { return !InstancesOf(o_dialogue).empty(); }, 240));
    EXPECT_TRUE(InstancesOf(o_death_start).empty());
    EXPECT_DOUBLE_EQ(game::Real(player, VAR_control), 0);
    ASSERT_TRUE(FramesUntil([] { return InstancesOf(o_dialogue).empty(); }, 120));
    EXPECT_DOUBLE_EQ(game::Real(player, VAR_control), 1);
    EXPECT_DOUBLE_EQ(player->m_y, 3087) << "on the floor all along";
    for (CInstance* camera : InstancesOf(o_viewer)) EXPECT_DOUBLE_EQ(game::Real(camera, VAR_obj), o_player);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

}  // namespace
