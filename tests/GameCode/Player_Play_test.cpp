// A recorded play in the real room_game from a new journey: the player runs right past the first
// checkpoint (the save file appears, under the checkpoint's name), over a platform and a step into
// the spikes, and respawns at the checkpoint with the progress the save holds.
#include <filesystem>

#include "GameCode/LevelFixture.h"
#include "GameCode/PlayerFixture.h"

using namespace playertest;

namespace {

class PlayerPlay : public leveltest::LevelTest {};

TEST_F(PlayerPlay, WalkToACheckpointDieOnAHazardRespawnThere) {
    StartRecorded("player_checkpoint.input", "checkpoint.rec");
    ASSERT_TRUE(FramesUntil([] { return RoomIndex() == room_game; }, 400)) << "the new journey";
    const std::string save = SaveFolder() + "save.data";
    EXPECT_FALSE(std::filesystem::exists(save)) << "a new journey starts without a save";
    CInstance* player = First(o_player);
    ASSERT_NE(player, nullptr);
    ListAdd(player, GLOBAL_QUEST, "before_the_save");

    ASSERT_TRUE(FramesUntil([&] { return std::filesystem::exists(save); }, 60)) << "the checkpoint saved";
    EXPECT_STREQ(GlobalValue(GLOBAL_CHECKPOINT).Text(), "n_surface_intro");
    EXPECT_NEAR(player->m_x, 760, 16);
    ASSERT_TRUE(FramesUntil([&] { return !InstancesOf(o_kill).empty(); }, 200)) << "the spikes killed the player";
    ListAdd(player, GLOBAL_QUEST, "after_the_save");  // progress since the save, lost by the death
    ASSERT_TRUE(FramesUntil([&] { return InstancesOf(o_kill).empty(); }, 120)) << "the respawn came";

    player = First(o_player);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(game::Real(player, VAR_die), 0);
    EXPECT_EQ(player->m_x, 760);
    EXPECT_NEAR(player->m_y, 3072 - 2, 1.0) << "placed at the saved checkpoint";
    EXPECT_EQ(ListTexts(player, GLOBAL_QUEST), std::vector<std::string>{"before_the_save"});
}

}  // namespace
