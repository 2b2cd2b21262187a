// A recorded play in room_game: the player walks to a checkpoint (the save file appears), dies on
// a hazard and respawns at the checkpoint with the saved progress.
#include <filesystem>

#include "GameCode/PlayerFixture.h"

using namespace playertest;

namespace {

class PlayerPlay : public PlayerTest {};

TEST_F(PlayerPlay, WalkToACheckpointDieOnAHazardRespawnThere) {
    const std::string file = (SaveArea() / "checkpoint.rec").string();
    std::string error;
    ASSERT_TRUE(gametest::WritePlayback(gametest::ReadInputScript("player_checkpoint.input"), file, &error)) << error;
    EnterCourse(8800, 3183, {"-playback", file});
    const std::string save = SaveFolder() + "save.data";
    std::filesystem::remove(save);
    Wall(8900, 3200, 400, 16);
    // The checkpoint outlives the room's restart (the course does not), so that it can place the
    // player when the room starts again.
    CInstance* checkpoint = Command_InstanceCreate(o_checkpoint_holy, 8860, 3180);
    ASSERT_NE(checkpoint, nullptr);
    checkpoint->m_persistent = true;
    game::Set(checkpoint, VAR_name, "cp_course");
    Block(o_enemy, mask_white16, 16, 16, 8940, 3183, 16, 16);
    ListAdd(Player(), GLOBAL_QUEST, "before_the_save");

    ASSERT_TRUE(FramesUntil([&] { return std::filesystem::exists(save); }, 40)) << "the checkpoint saved";
    EXPECT_EQ(std::string(GlobalValue(GLOBAL_CHECKPOINT).Text()), "cp_course");
    ASSERT_TRUE(FramesUntil([&] { return !InstancesOf(o_kill).empty(); }, 40)) << "the hazard killed the player";
    ListAdd(Player(), GLOBAL_QUEST, "after_the_save");  // progress since the save, lost by the death
    ASSERT_TRUE(FramesUntil([&] { return InstancesOf(o_kill).empty(); }, 40)) << "the respawn came";

    CInstance* player = First(o_player);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(game::Real(player, VAR_die), 0);
    EXPECT_EQ(player->m_x, 8860);
    EXPECT_NEAR(player->m_y, 3180 - 2, 1.0) << "placed at the saved checkpoint";
    EXPECT_EQ(ListTexts(player, GLOBAL_QUEST), std::vector<std::string>{"before_the_save"});
}

}  // namespace
