// Spikes and acid in room_game: spikes take their tint from their side of the mirror line and keep
// one frame; acid kills only through its stated rows; castle spikes keep a deadly mirrored copy;
// two hazards touched in one step start one death.
#include <set>

#include "GameCode/LevelFixture.h"

using namespace leveltest;

namespace {

class LevelHazards : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        EnterGame();
        player_ = First(o_player);
        ASSERT_NE(player_, nullptr);
    }
    bool Dead() const { return Var(player_, VAR_die) > 0.5; }
    CInstance* player_ = nullptr;
};

TEST_F(LevelHazards, SpikesAreTintedBySideOfTheLine) {
    const double sky = MergeColour(game::c_aqua, game::c_blue, 0.3);
    const double mirror = Rgb(150, 40, 255);
    struct Case {
        double y, tint;
    };
    for (const Case& c : {Case{3080, sky}, Case{3096, sky}, Case{3112, mirror}, Case{3097, mirror}}) {
        for (int object : {o_spikes_bottom, o_spikes_top}) {
            CInstance* s = game::Make(object, 9200, c.y);
            EXPECT_DOUBLE_EQ(s->m_imageBlend, c.tint) << c.y;
        }
    }
    // Every placed one, by its side; one frame each, chosen once.
    for (CInstance* made : InstancesOf(o_enemy))
        if (made->m_x == kCornerX) Command_InstanceDestroy(made);
    Frames(1);
    std::set<float> frames;
    for (int object : {o_spikes_bottom, o_spikes_top}) {
        const auto spikes = Exactly(object);
        // Two fewer floor spikes than the game's 233: none stands between the seller arena's walls.
        EXPECT_EQ(spikes.size(), object == o_spikes_bottom ? 231u : 248u);
        for (CInstance* s : spikes) {
            EXPECT_DOUBLE_EQ(s->m_imageBlend, s->m_y > 3096 ? mirror : sky) << s->m_x << ", " << s->m_y;
            EXPECT_FLOAT_EQ(s->m_imageSpeed, 0);
            EXPECT_EQ(s->m_imageIndex, std::floor(s->m_imageIndex));
            EXPECT_GE(s->m_imageIndex, 0);
            EXPECT_LE(s->m_imageIndex, 4);
            frames.insert(s->m_imageIndex);
        }
    }
    EXPECT_GE(frames.size(), 4u) << "the frames differ from spike to spike";
    const auto before = Exactly(o_spikes_bottom).front()->m_imageIndex;
    Frames(10);
    EXPECT_EQ(Exactly(o_spikes_bottom).front()->m_imageIndex, before);
}

TEST_F(LevelHazards, AcidLooksAlike) {
    for (int object : {o_acid_bottom, o_acid_top}) {
        const auto pools = Exactly(object);
        EXPECT_FALSE(pools.empty());
        for (CInstance* a : pools) {
            EXPECT_DOUBLE_EQ(a->m_imageBlend, game::c_lime);
            EXPECT_FLOAT_EQ(a->m_imageSpeed, 0.15f);
            EXPECT_FLOAT_EQ(a->m_imageAlpha, 0.75f);
        }
    }
}

// The player's mask reaches `row` of an acid cell (counted from the cell's top) with its feet, or
// with its head from below: only rows 4 to 12 of o_acid_bottom and 3 to 11 of o_acid_top kill.
struct AcidCase {
    int object;
    bool fromAbove;  // the player's feet in the cell's upper rows, else its head in the lower rows
    int row;         // the last row of the cell the player's mask covers
    bool kills;
};
class LevelAcidRows : public LevelHazards, public testing::WithParamInterface<AcidCase> {};

TEST_P(LevelAcidRows, OnlyTheStatedRowsKill) {
    const AcidCase c = GetParam();
    const double top = 1000;  // the platform the player stands on
    StandInTheCorner(player_, top);
    // The mask's rows are top - 18 .. top - 1.
    const double cellTop = c.fromAbove ? top - 1 - c.row : top - 18 - c.row;
    game::Make(c.object, kCornerX, cellTop + 8);
    Frames(3);
    EXPECT_EQ(Dead(), c.kills) << "row " << c.row;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LevelAcidRows,
    testing::Values(AcidCase{o_acid_bottom, true, 3, false}, AcidCase{o_acid_bottom, true, 4, true},
                    AcidCase{o_acid_bottom, false, 12, true}, AcidCase{o_acid_bottom, false, 13, false},
                    AcidCase{o_acid_top, true, 2, false}, AcidCase{o_acid_top, true, 3, true},
                    AcidCase{o_acid_top, false, 11, true}, AcidCase{o_acid_top, false, 12, false}));

TEST_F(LevelHazards, TwoHazardsInOneStepStartOneDeath) {
    StandInTheCorner(player_, 1000);
    game::Make(o_spikes_bottom, kCornerX - 4, 1000 - 8);
    game::Make(o_acid_bottom, kCornerX + 4, 1000 - 8);
    Frames(1);
    ASSERT_TRUE(Dead());
    Frames(2);
    EXPECT_EQ(Exactly(o_kill).size(), 1u);
    EXPECT_EQ(Exactly(o_player_die).size(), 1u);
}

TEST_F(LevelHazards, CastleSpikesKeepADeadlyCopyAcrossTheLine) {
    const auto spikes = InstancesOf(o_castle_spikes_bottom);
    const auto hanging = InstancesOf(o_castle_spikes_top);
    EXPECT_EQ(spikes.size(), 24u);
    EXPECT_EQ(hanging.size(), 41u);
    Frames(1);
    CInstance* first = nullptr;
    for (auto* list : {&spikes, &hanging})
        for (CInstance* s : *list) {
            EXPECT_DOUBLE_EQ(s->m_imageBlend, game::c_red);
            CInstance* copy = game::Find(Var(s, VAR__reflection));
            ASSERT_NE(copy, nullptr) << s->m_x << ", " << s->m_y;
            EXPECT_EQ(copy->m_objectIndex, o_enemy);
            EXPECT_DOUBLE_EQ(copy->m_x, s->m_x);
            EXPECT_DOUBLE_EQ(copy->m_y, 2 * 3096 - s->m_y);
            EXPECT_DOUBLE_EQ(copy->m_imageYscale, -s->m_imageYscale);
            EXPECT_EQ(copy->m_spriteIndex, s->m_spriteIndex);
            if (!first) first = s;
        }
    ASSERT_NE(first, nullptr);
    // The copy kills: the player stands in it, away from the spike itself.
    CInstance* copy = game::Find(Var(first, VAR__reflection));
    ASSERT_NE(copy, nullptr);
    const double top = copy->m_y + 4;
    CInstance* floor = game::Make(o_platform_1, copy->m_x, top);
    ASSERT_NE(floor, nullptr);
    player_->SetPosition(copy->m_x, static_cast<float>(top - 9));
    player_->SetVspeed(0);
    game::Set(player_, VAR_air, 0);
    Frames(2);
    EXPECT_TRUE(Dead());
    // A spike whose copy is gone goes on without it.
    Command_InstanceDestroy(copy);
    Frames(2);
    EXPECT_EQ(game::Find(Var(first, VAR__reflection)), nullptr);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

}  // namespace
