// Recorded walks through room_game as its manifest builds it, each from the test-only start at a
// named checkpoint (CheckpointStart.h) where the story locks the way there, checking the area each
// reaches: up the rungs of the hub to the watcher's hall and through the pad's portal into the
// underworld, and on up to the watcher through its portal into RRR.
#include <string>

#include "GameCode/CheckpointStart.h"

using namespace checkpointtest;

namespace {

constexpr int kUnderworld = 2, kAutumn = 6, kRrr = 7;

class WorldWalks : public CheckpointStartTest {
protected:
    std::string Where() const {
        return "the player is at " + std::to_string(player_->m_x) + ", " + std::to_string(player_->m_y);
    }
};

TEST_F(WorldWalks, UpToTheWatchersHallAndThroughThePadsPortalIntoTheUnderworld) {
    // The watcher has opened the way to the underworld: its light opens the pad's portal again.
    ASSERT_NO_FATAL_FAILURE(StartAtCheckpoint("autumn_exit", "hub_portal.input", {"otumn_portal"}));
    ASSERT_TRUE(FramesUntil([] { return Location() == kAutumn; }, 30)) << "the checkpoint's area";
    ASSERT_TRUE(FramesUntil([this] { return player_->m_y < 5230 && Var(player_, VAR_air) == 0; }, 220))
        << "up the rungs; " << Where();
    EXPECT_DOUBLE_EQ(player_->m_y, 5223) << "standing on the hall's floor";
    ASSERT_TRUE(FramesUntil([] { return First(o_portal) != nullptr; }, 60)) << "the pad's portal opens";
    ASSERT_TRUE(FramesUntil([] { return Location() == kUnderworld; }, 150)) << "through the portal; " << Where();
    EXPECT_NEAR(player_->m_x, 3200, 0.01) << "at the underworld's portal point";
    EXPECT_GT(player_->m_y, 4800);
    Frames(30);
    EXPECT_DOUBLE_EQ(player_->m_y, 4855) << "standing on the underworld's floor; " << Where();
    EXPECT_DOUBLE_EQ(Var(player_, VAR_die), 0);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

TEST_F(WorldWalks, UpToTheWatcherAndThroughItsPortalIntoRrr) {
    // The seal is broken: the watcher's portal leads to RRR's entrance.
    ASSERT_NO_FATAL_FAILURE(StartAtCheckpoint("autumn_exit", "watcher_portal.input", {"otumn_portal", "rrr_portal"}));
    ASSERT_TRUE(FramesUntil([] { return Location() == kAutumn; }, 30)) << "the checkpoint's area";
    ASSERT_TRUE(FramesUntil([] { return Location() == kRrr; }, 380)) << "through the watcher's portal; " << Where();
    EXPECT_NEAR(player_->m_x, 6224, 0.01) << "at RRR's entrance";
    Frames(30);
    EXPECT_DOUBLE_EQ(player_->m_y, 2039) << "standing on the entrance's ledge; " << Where();
    EXPECT_DOUBLE_EQ(Var(player_, VAR_die), 0);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

}  // namespace
