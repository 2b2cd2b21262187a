// Gas clouds and mushrooms in room_game: a mushroom bursts into nine clouds, one in each 20-degree
// sector centred on 0, 40, ..., 320, and rests 100 steps; a player within 48 pixels starts its
// charge at a five-step check; the idle sway goes back to exactly frame 0; a bug's drop explodes
// any cloud and goes with it; an explosion explodes acid clouds only, so they burn in chains; a
// cloud lives its creator's delay, blinks 30 steps and is gone, and one whose creator sets none
// is gone all the same.
#include <cmath>

#include "GameCode/WalkerFixture.h"

using namespace walkertest;

namespace {

class LevelGas : public WalkerTest {
protected:
    // A resting cloud that lives long enough for the test.
    static CInstance* Cloud(double x, double y, double acid) {
        CInstance* cloud = game::Make(o_gas, x, y);
        game::Set(cloud, VAR_acid, acid);
        game::SetAlarm(cloud, 0, 1000);
        return cloud;
    }
};

TEST_F(LevelGas, ABurstIsNineCloudsOneInEachSector) {
    CInstance* mushroom = game::Make(o_fugas, kCornerX, 1000);
    ASSERT_NE(mushroom, nullptr);
    EXPECT_DOUBLE_EQ(mushroom->m_imageBlend, Rgb(150, 40, 255));
    EXPECT_DOUBLE_EQ(Var(mushroom, VAR_canshoot), 1);
    // At its last frame while bursting.
    game::Set(mushroom, VAR_act, 2);
    game::SetFrame(mushroom, 7);
    const int32_t mark = IdMark();
    Frames(1);
    const auto clouds = MadeSince(o_gas, mark);
    ASSERT_EQ(clouds.size(), 9u);
    std::vector<int> sectors(9, 0);
    for (CInstance* c : clouds) {
        const double d = std::fmod(c->m_direction + 10 + 360, 360);  // sector i spans [40 i, 40 i + 20)
        const int i = static_cast<int>(d / 40);
        ASSERT_LT(i, 9);
        EXPECT_LT(std::fmod(d, 40), 20) << c->m_direction;
        ++sectors[i];
        EXPECT_FLOAT_EQ(c->m_friction, 0.2f);
        EXPECT_GE(Alarm(c, 0), 30);
        EXPECT_LE(Alarm(c, 0), 60);
        EXPECT_DOUBLE_EQ(c->m_imageBlend, Rgb(150, 40, 255));
    }
    EXPECT_EQ(sectors, std::vector<int>(9, 1));
    EXPECT_DOUBLE_EQ(Var(mushroom, VAR_act), 0);
    EXPECT_DOUBLE_EQ(Alarm(mushroom, 0), 100) << "it rests before it may charge again";
    EXPECT_DOUBLE_EQ(Var(mushroom, VAR_canshoot), 1) << "the burst came without a charge";
    Frames(1);
    EXPECT_FLOAT_EQ(mushroom->m_imageIndex, 0) << "the sway finds the frame past 2 and sets it back";
}

// The player near a mushroom: a charge at the next five-step check, the burst 10 to 20 steps
// later, then 100 steps of rest and a new charge within five steps after it.
TEST_F(LevelGas, APlayerNearbyStartsACharge) {
    StandInTheCorner(player_, 1000);
    game::Set(player_, VAR_die, 1);  // the burst's clouds do not end the test
    CInstance* mushroom = game::Make(o_fugas, kCornerX + 40, 1000 - 12);
    ASSERT_TRUE(FramesUntil([&] { return Var(mushroom, VAR_act) == 1; }, 5)) << "no charge at the first check";
    EXPECT_DOUBLE_EQ(Var(mushroom, VAR_canshoot), 0);
    const float held = mushroom->m_imageIndex;
    // The shortest charge is 10 steps, and its alarm, set from the check's alarm event,
    // counts down in that same step: the frame holds for at least 8 more, whatever
    // the random draw.
    Frames(8);
    EXPECT_FLOAT_EQ(mushroom->m_imageIndex, held) << "charging holds its frame";
    ASSERT_TRUE(FramesUntil([&] { return Alarm(mushroom, 0) > 0; }, 40)) << "no burst";
    EXPECT_GE(Alarm(mushroom, 0), 99);
    ASSERT_TRUE(FramesUntil([&] { return Var(mushroom, VAR_act) == 1; }, 106)) << "no second charge";
    EXPECT_LE(Alarm(mushroom, 0), 0) << "its rest is over";
}

TEST_F(LevelGas, TheIdleSwayReturnsToExactlyFrameZero) {
    CInstance* mushroom = game::Make(o_fugas, kCornerX, 1000);
    double top = 0;
    bool wrapped = false;
    for (int k = 0; k < 40; ++k) {
        const double before = mushroom->m_imageIndex;
        Frames(1);
        top = std::max<double>(top, mushroom->m_imageIndex);
        if (mushroom->m_imageIndex < before) {
            EXPECT_FLOAT_EQ(mushroom->m_imageIndex, 0);
            wrapped = true;
        }
    }
    EXPECT_TRUE(wrapped);
    EXPECT_LT(top, 2);
}

TEST_F(LevelGas, ADropExplodesAnyCloudAndGoesWithIt) {
    CInstance* cloud = Cloud(kCornerX, 1000, 0);
    CInstance* drop = game::Make(o_bug_bullet, kCornerX, 1000);
    game::SetGravity(drop, 0);
    const int cloudId = cloud->m_id, dropId = drop->m_id;
    const int32_t mark = IdMark();
    Frames(1);
    EXPECT_FALSE(game::Exists(cloudId));
    EXPECT_FALSE(game::Exists(dropId));
    EXPECT_EQ(MadeSince(o_acid_explosion, mark).size(), 1u);
}

// A row of clouds 32 pixels apart (an explosion reaches the next cloud, not the one after) and an explosion at its left end: acid clouds explode one after
// another along the row until a plain cloud, which the explosions leave alone.
TEST_F(LevelGas, AcidCloudsBurnInAChainThatStopsAtAPlainCloud) {
    std::vector<CInstance*> row;
    for (int i = 0; i < 5; ++i) row.push_back(Cloud(kCornerX - 100 + 32 * i, 1000, i < 3 ? 1 : 0));
    CInstance* beyond = Cloud(kCornerX - 100 + 32 * 5, 1000, 1);  // past the plain clouds
    std::vector<int> ids;
    for (CInstance* c : row) ids.push_back(c->m_id);
    game::Make(o_acid_explosion, kCornerX - 100 - 30, 1000);
    Frames(12);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(game::Exists(ids[i]), i >= 3) << "cloud " << i;
    EXPECT_TRUE(game::Exists(beyond->m_id)) << "the chain does not jump over plain clouds";
    EXPECT_TRUE(NoError());
}

struct LifeCase {
    double alarm;  // as its creator sets it; -1: the creator sets none
    int life;      // steps until it is gone
    const char* name;
};
class LevelGasLife : public LevelGas, public testing::WithParamInterface<LifeCase> {};

TEST_P(LevelGasLife, ACloudBlinksThirtyStepsAndIsGone) {
    const LifeCase c = GetParam();
    CInstance* cloud = game::Make(o_gas, kCornerX, 20);
    if (c.alarm >= 0) game::SetAlarm(cloud, 0, c.alarm);
    const int id = cloud->m_id;
    Frames(c.life - 31);
    EXPECT_DOUBLE_EQ(Var(cloud, VAR_die), 0);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(cloud, VAR_die), 1);
    Frames(29);
    EXPECT_TRUE(game::Exists(id));
    Frames(1);
    EXPECT_FALSE(game::Exists(id));
}

INSTANTIATE_TEST_SUITE_P(Lives, LevelGasLife,
                         testing::Values(LifeCase{45, 75, "AsItsCreatorSays"}, LifeCase{-1, 120, "WithNoneGiven"}),
                         [](const testing::TestParamInfo<LifeCase>& info) { return info.param.name; });

}  // namespace
