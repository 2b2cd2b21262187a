// A recorded walk in the real room_game: Continue Journey at the checkpoint by the castle's gate
// (saved there by the game's own checkpoint save), the surface's banner and music on arrival,
// right along the mirror line's floor into the blood castle (its banner, music and area), and back
// onto the surface (its banner again, the castle's pushed out).
#include <string>

#include "GameCode/HubFixture.h"

using namespace hubtest;

namespace {

class WorldAreaWalk : public HubTest {
protected:
    // The progress saved at the checkpoint at (x, y), as touching it saves it.
    void SaveAt(double x, double y) {
        EnterWith();
        CInstance* checkpoint = PlacedAt(o_checkpoint_grave, x, y);
        ASSERT_NE(checkpoint, nullptr);
        game::Script(twl_Script_save_progress, checkpoint, checkpoint, {checkpoint->m_id});
        End();
    }
    static std::string NewestBanner() {
        auto banners = InstancesOf(o_location_text);
        return banners.empty() ? "" : Text(banners.back(), VAR_text);
    }
};

TEST_F(WorldAreaWalk, FromTheSurfaceIntoTheCastleAndBack) {
    SaveAt(4592, 3072);
    StartRecorded("castle_walk.input", "castle_walk.rec");
    ASSERT_TRUE(FramesUntil([] { return RoomIndex() == room_game; }, 400)) << "Continue Journey";
    player_ = First(o_player);
    ASSERT_NE(player_, nullptr);
    EXPECT_DOUBLE_EQ(player_->m_x, 4592);

    ASSERT_TRUE(FramesUntil([] { return Location() == 0; }, 30)) << "the checkpoint's zone";
    EXPECT_EQ(NewestBanner(), "SURFACE");
    EXPECT_DOUBLE_EQ(Music(), mfx_surface);

    ASSERT_TRUE(FramesUntil([] { return Location() == 1; }, 250))
        << "the castle is entered; the player is at " << player_->m_x << ", " << player_->m_y;
    EXPECT_GT(player_->m_x, 4752) << "inside the castle";
    EXPECT_DOUBLE_EQ(player_->m_y, 3087) << "on the mirror line's floor";
    EXPECT_EQ(NewestBanner(), "BLOOD CASTLE");
    EXPECT_DOUBLE_EQ(Music(), mfx_castle);
    Frames(1);
    EXPECT_DOUBLE_EQ(Music(), mfx_castle);

    ASSERT_TRUE(FramesUntil([] { return Location() == 0; }, 250))
        << "back on the surface; the player is at " << player_->m_x << ", " << player_->m_y;
    EXPECT_LT(player_->m_x, 4640);
    EXPECT_EQ(NewestBanner(), "SURFACE");
    EXPECT_DOUBLE_EQ(Music(), mfx_surface);
    auto banners = InstancesOf(o_location_text);
    if (banners.size() > 1) {
        EXPECT_DOUBLE_EQ(Var(banners.front(), VAR_act), 3) << "the castle's banner closes";
    }
    Frames(20);
    EXPECT_EQ(InstancesOf(o_location_text).size(), 1u);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

}  // namespace
