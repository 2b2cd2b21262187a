// The collectibles: the keys of shards and dust, a shard collected after the save back after a
// death (and one collected before it gone), the death spark's first 15 steps, attack objects.
#include <algorithm>

#include "GameCode/PlayerFixture.h"

using namespace playertest;

namespace {

class Collect : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        EnterCourse(8900, 3183);
        Wall(8900, 3200, 300, 16);
    }
};

TEST_F(Collect, KeysAreTheCreationPositionWithAnUnderscore) {
    CInstance* a = Command_InstanceCreate(o_mirror_shard, 12, 345);
    CInstance* b = Command_InstanceCreate(o_mirror_shard, 123, 45);
    CInstance* d = Command_InstanceCreate(o_mirror_dust, 8, 9);
    EXPECT_EQ(std::string(game::Get(a, VAR_name).Text()), "12_345");
    EXPECT_EQ(std::string(game::Get(b, VAR_name).Text()), "123_45");
    EXPECT_EQ(std::string(game::Get(d, VAR_name).Text()), "8_9");
    EXPECT_EQ(a->m_imageYscale, 1);
    CInstance* below = Command_InstanceCreate(o_mirror_shard, 100, 3200);  // under the mirror line
    EXPECT_EQ(below->m_imageYscale, -1);
    EXPECT_EQ(game::Real(below, VAR_dir), 180);
}

TEST_F(Collect, PickingUpAShardCountsItInTheText) {
    SetGlobalReal(GLOBAL_MIRROR_SHARD_TOTAL, 57);
    Command_InstanceCreate(o_mirror_shard, 8900, 3183);
    Frames(1);
    EXPECT_EQ(ListTexts(Player(), GLOBAL_MIRROR_SHARD_DS), std::vector<std::string>{"8900_3183"});
    EXPECT_TRUE(InstancesOf(o_mirror_shard).empty());
    bool labelled = false;
    for (CInstance* label : InstancesOf(o_checkpoint_text))
        labelled |= std::string(game::Get(label, VAR_text).Text()) == "MIRROR'S SHARD ( 1/57 )";
    EXPECT_TRUE(labelled);
}

TEST_F(Collect, ADeathSparkCannotBeCollectedInItsFirstFifteenSteps) {
    CInstance* spark = Command_InstanceCreate(o_death_spark, 8900, 3183);
    const int32_t id = spark->m_id;
    // Steps counted from the one it is made in (as when a death drops it): 15 steps it lies on
    // the player uncollected, and its alarm makes it collectable before the 16th step's collisions.
    int collectedIn = 0;
    for (int step = 2; step <= 20 && !collectedIn; ++step) {
        Frames(1);
        if (!Command_InstanceFind(id, 0)) collectedIn = step;
    }
    EXPECT_EQ(collectedIn, 16);
    EXPECT_EQ(GlobalReal(GLOBAL_DEATH_SPARK), 1);
}

TEST_F(Collect, AnUncollectedSparkBlinksAndGoesAfter165Steps) {
    CInstance* spark = Command_InstanceCreate(o_death_spark, 8700, 2000);
    const int32_t id = spark->m_id;
    Frames(164);
    ASSERT_NE(Command_InstanceFind(id, 0), nullptr);
    Frames(1);
    EXPECT_EQ(Command_InstanceFind(id, 0), nullptr);
}

// A shard of the room collected after the last save is back after a death; one collected before
// the save stays collected.
TEST_F(Collect, AShardCollectedAfterTheSaveIsBackAfterADeath) {
    const auto shards = InstancesOf(o_mirror_shard);
    ASSERT_GE(shards.size(), 2u) << "room_game places its shards";
    const std::string before = game::Get(shards[0], VAR_name).Text();
    const std::string after = game::Get(shards[1], VAR_name).Text();
    CInstance* checkpoint = Command_InstanceCreate(o_checkpoint_h, 8800, 3183);
    game::Set(checkpoint, VAR_name, "cp");
    ListAdd(Player(), GLOBAL_MIRROR_SHARD_DS, before.c_str());
    game::Script(twl_Script_save_progress, Player(), Player(), {checkpoint->m_id});
    ListAdd(Player(), GLOBAL_MIRROR_SHARD_DS, after.c_str());
    twl_Object_o_player_Other_10(Player(), Player());  // the respawn: load and restart
    Frames(1);
    std::vector<std::string> names;
    for (CInstance* shard : InstancesOf(o_mirror_shard)) names.push_back(game::Get(shard, VAR_name).Text());
    EXPECT_EQ(std::count(names.begin(), names.end(), after), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), before), 0);
    EXPECT_EQ(ListTexts(Player(), GLOBAL_MIRROR_SHARD_DS), std::vector<std::string>{before});
}

TEST_F(Collect, ATicketSlidesOutAndItsSpentCopyRisesAndGoes) {
    CInstance* ticket = Command_InstanceCreate(o_ticket, 8700, 2000);
    EXPECT_EQ(ticket->m_hspeed, 4.2f);
    EXPECT_EQ(std::string(game::Get(ticket, VAR_text).Text()), "YOU'VE GOT TRAIN TICKET!");
    EXPECT_EQ(game::Real(ticket, VAR_type), 1);
    CInstance* spent = Command_InstanceCreate(o_ticket_use, 8700, 2000);
    const int32_t id = spent->m_id;
    Frames(59);
    ASSERT_NE(Command_InstanceFind(id, 0), nullptr);
    Frames(1);
    EXPECT_EQ(Command_InstanceFind(id, 0), nullptr);
}

TEST_F(Collect, ADownwardShotEndsAtTheFirstPlatformBelow) {
    CInstance* shot = Command_InstanceCreate(o_hero_down_shoot, 8900, 3100);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->m_vspeed, 8);
    const int32_t id = shot->m_id;
    // The floor's top is at 3192: the line one step ahead meets it when the shot is within 8 pixels.
    ASSERT_TRUE(FramesUntil([&] { return Command_InstanceFind(id, 0) == nullptr; }, 30));
    EXPECT_FALSE(InstancesOf(o_death_void).empty());
}

TEST_F(Collect, AnAttackCrossLiesBlinksAndVanishes) {
    CInstance* cross = Command_InstanceCreate(o_attack_cross, 8700, 2000);
    const int32_t id = cross->m_id;
    Frames(150);
    EXPECT_EQ(game::Real(cross, VAR_act), 2);
    Frames(44);
    ASSERT_NE(Command_InstanceFind(id, 0), nullptr);
    Frames(1);
    EXPECT_EQ(Command_InstanceFind(id, 0), nullptr);
}

}  // namespace
