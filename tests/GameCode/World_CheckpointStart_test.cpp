// The test-only start at a named checkpoint (CheckpointStart.h): one checkpoint of each area that
// has one, saved by the game's own save and loaded by the menu's Continue Journey, places the
// player where the checkpoint places it and names the checkpoint's area; a name no checkpoint
// carries is refused with that name.
#include <string>

#include "GameCode/CheckpointStart.h"

using namespace checkpointtest;

namespace {

struct Case {
    const char* name;
    double x, y;  // the checkpoint's place
    double yscale;
    int location;  // its area's index
};

const Case kCases[] = {
    {"n_surface_intro", 760, 3072, 1, 0},       {"n_castle_boss", 5504, 3072, 1, 1},
    {"underground_entrance", 3376, 4736, 1, 2}, {"bottom_hall", 2272, 5616, 1, 4},
    {"autumn_entrance", 7200, 5776, 1, 6},      {"rrr_entrance", 6272, 2016, 1, 7},
    {"heaven_left", 1296, 1728, -1, 8},         {"r_castle_top", 4936, 3824, -1, 1},
};

class WorldCheckpointStart : public CheckpointStartTest, public testing::WithParamInterface<Case> {};

TEST_P(WorldCheckpointStart, PlacesThePlayerAtTheNamedCheckpoint) {
    const Case& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartAtCheckpoint(c.name));
    Frames(1);
    // 2 pixels above the checkpoint, below one drawn upside down; the first step's fall at most.
    EXPECT_DOUBLE_EQ(player_->m_xstart, 680) << "the player placed in the room";
    EXPECT_NEAR(player_->m_x, c.x, 4.5);
    EXPECT_NEAR(player_->m_y, c.y - 2 * c.yscale, 1.5);
    ASSERT_TRUE(FramesUntil([] { return Location() >= 0; }, 5)) << "no area zone met";
    EXPECT_DOUBLE_EQ(Location(), c.location);
    EXPECT_EQ(Text(NamedCheckpoint(c.name), VAR_name), c.name);
    EXPECT_DOUBLE_EQ(Var(NamedCheckpoint(c.name), VAR_active), 1) << "the loaded checkpoint is the active one";
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

INSTANTIATE_TEST_SUITE_P(OnePerArea, WorldCheckpointStart, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

class WorldCheckpointStartName : public CheckpointStartTest {};

TEST_F(WorldCheckpointStartName, NoCheckpointCarriesAnUnknownName) {
    EnterWith();
    EXPECT_EQ(NamedCheckpoint("no_such_checkpoint"), nullptr);
    EXPECT_NE(NamedCheckpoint("bottom_seller"), nullptr);
    EXPECT_EQ(NamedCheckpoint(""), nullptr) << "an unnamed checkpoint is not the empty name's";
}

}  // namespace
