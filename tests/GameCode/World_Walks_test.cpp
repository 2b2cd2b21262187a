// Recorded walks through room_game as its manifest builds it, each from the test-only start at a
// named checkpoint (CheckpointStart.h), checking the area each reaches: from the surface up the
// ladder into the soulyard, heaven and the starfields; up the underworld's ladder into the
// graveyard; down the underworld's drop into the bottom; from the hub into the clocktower station;
// up the rungs of the hub to the watcher's hall and through the pad's portal into the underworld,
// and on up to the watcher through its portal into RRR. With the castle walk of
// World_AreaWalk_test.cpp they reach all 11 areas.
#include <string>

#include "GameCode/CheckpointStart.h"

using namespace checkpointtest;

namespace {

constexpr int kSurface = 0, kUnderworld = 2, kGraveyard = 3, kBottom = 4, kClocktower = 5, kAutumn = 6, kRrr = 7,
              kHeaven = 8, kSoulyard = 9, kStarfields = 10;

class WorldWalks : public CheckpointStartTest {
protected:
    std::string Where() const {
        return "the player is at " + std::to_string(player_->m_x) + ", " + std::to_string(player_->m_y);
    }
};

TEST_F(WorldWalks, FromTheSurfaceUpTheLadderIntoTheSoulyardHeavenAndTheStarfields) {
    ASSERT_NO_FATAL_FAILURE(StartAtCheckpoint("n_surface_intro", "ladder_walk.input"));
    ASSERT_TRUE(FramesUntil([] { return Location() == kSurface; }, 30)) << "the checkpoint's area";
    ASSERT_TRUE(FramesUntil([] { return Location() == kSoulyard; }, 950)) << "the soulyard; " << Where();
    EXPECT_NEAR(player_->m_y, 2231, 0.01) << "on the soulyard's floor";
    ASSERT_TRUE(FramesUntil([] { return Location() == kHeaven; }, 400)) << "heaven; " << Where();
    ASSERT_TRUE(FramesUntil([] { return Location() == kStarfields; }, 1150)) << "the starfields; " << Where();
    Frames(30);
    EXPECT_NEAR(player_->m_y, 583, 0.01) << "on the starfields' floor; " << Where();
    EXPECT_DOUBLE_EQ(Var(player_, VAR_die), 0);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

TEST_F(WorldWalks, UpTheUnderworldsLadderIntoTheGraveyard) {
    ASSERT_NO_FATAL_FAILURE(StartAtCheckpoint("underground_entrance", "graveyard_walk.input"));
    ASSERT_TRUE(FramesUntil([] { return Location() == kUnderworld; }, 30)) << "the checkpoint's area";
    ASSERT_TRUE(FramesUntil([] { return Location() == kGraveyard; }, 1100)) << "the graveyard; " << Where();
    Frames(30);
    EXPECT_NEAR(player_->m_y, 3895, 0.01) << "on the way into the graveyard; " << Where();
    EXPECT_DOUBLE_EQ(Var(player_, VAR_die), 0);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

TEST_F(WorldWalks, DownTheUnderworldsDropIntoTheBottom) {
    ASSERT_NO_FATAL_FAILURE(StartAtCheckpoint("underground_edge", "bottom_walk.input"));
    ASSERT_TRUE(FramesUntil([] { return Location() == kUnderworld; }, 30)) << "the checkpoint's area";
    ASSERT_TRUE(FramesUntil([] { return Location() == kBottom; }, 150)) << "the bottom; " << Where();
    Frames(60);
    EXPECT_NEAR(player_->m_y, 5303, 0.01) << "on a ledge of the bottom; " << Where();
    EXPECT_DOUBLE_EQ(Var(player_, VAR_die), 0);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

TEST_F(WorldWalks, FromTheHubIntoTheClocktowerStation) {
    ASSERT_NO_FATAL_FAILURE(StartAtCheckpoint("autumn_entrance", "clocktower_walk.input"));
    ASSERT_TRUE(FramesUntil([] { return Location() == kAutumn; }, 30)) << "the checkpoint's area";
    ASSERT_TRUE(FramesUntil([] { return Location() == kClocktower; }, 200)) << "the clocktower; " << Where();
    EXPECT_LT(player_->m_x, 6608) << "past the hub's west end";
    EXPECT_NEAR(player_->m_y, 6007, 0.01) << "on the floor";
    EXPECT_DOUBLE_EQ(Var(player_, VAR_die), 0);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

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
