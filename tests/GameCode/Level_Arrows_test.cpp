// Cannons and arrows in room_game: a cannon fires every 95 steps at 8 pixels a step; an arrow
// sticks 8 pixels outside the face of the wall it came from, showing frame 0 flying right and 1
// flying left, and becomes a platform (with a thin mirrored twin) that stands 45 steps, flickers
// 30 and is gone; the launch sound is heard once, from the arrow or else from its copy; an arrow
// that meets no wall is gone once it has left the room, leaving no platform.
#include "GameCode/WalkerFixture.h"

using namespace walkertest;

namespace {

class LevelArrows : public WalkerTest {};

struct SnapCase {
    double wallWidth;
    double start;  // the arrow's start, from the wall's centre
    double hspeed;
    double stuck;  // where it sticks, from the wall's centre
    double frame;
    const char* name;
};
class LevelArrowSnap : public LevelArrows, public testing::WithParamInterface<SnapCase> {};

TEST_P(LevelArrowSnap, StuckOutsideTheFaceItCameFrom) {
    const SnapCase c = GetParam();
    const double wx = 9300, y = 1000;
    ASSERT_NE(Wall(wx, y, c.wallWidth, 32), nullptr);
    const int32_t mark = IdMark();
    CInstance* arrow = game::Make(o_arrow, wx + c.start, y);
    ASSERT_NE(arrow, nullptr);
    game::SetHspeed(arrow, c.hspeed);
    ASSERT_TRUE(FramesUntil([&] { return !MadeSince(o_arrow_platform, mark).empty(); }, 40)) << "it never stuck";
    EXPECT_TRUE(MadeSince(o_arrow, mark).empty()) << "the arrow is gone";
    CInstance* platform = MadeSince(o_arrow_platform, mark).front();
    EXPECT_DOUBLE_EQ(platform->m_x, wx + c.stuck);
    EXPECT_DOUBLE_EQ(platform->m_y, y);
    EXPECT_FLOAT_EQ(platform->m_imageIndex, c.frame) << "the platform keeps its arrow's frame";
    EXPECT_DOUBLE_EQ(Var(platform, VAR_width), 16);
    EXPECT_DOUBLE_EQ(Var(platform, VAR_height), 5);
}

INSTANTIATE_TEST_SUITE_P(Cases, LevelArrowSnap,
                         testing::Values(SnapCase{16, -60, 8, -16, 0, "FromTheLeftOfACell"},
                                         SnapCase{16, 60, -8, 16, 1, "FromTheRightOfACell"},
                                         SnapCase{64, -90, 8, -40, 0, "FromTheLeftOfAStrip"},
                                         SnapCase{64, 90, -8, 40, 1, "FromTheRightOfAStrip"},
                                         SnapCase{32, 0, 0, 0, 0, "AtTheWallsCentre"}),
                         [](const testing::TestParamInfo<SnapCase>& info) { return info.param.name; });

TEST_F(LevelArrows, AnArrowShowsTheFrameOfItsFlightAndKeepsADeadlyCopy) {
    CInstance* right = game::Make(o_arrow, 9100, 1000);
    CInstance* left = game::Make(o_arrow, 9100, 1100);
    game::SetHspeed(right, 8);
    game::SetHspeed(left, -8);
    Frames(1);
    EXPECT_FLOAT_EQ(right->m_imageIndex, 0);
    EXPECT_FLOAT_EQ(left->m_imageIndex, 1);
    EXPECT_FLOAT_EQ(right->m_imageSpeed, 0);
    EXPECT_DOUBLE_EQ(right->m_imageBlend, game::c_gray);
    EXPECT_DOUBLE_EQ(right->m_x, 9108);
    EXPECT_DOUBLE_EQ(left->m_x, 9092);
    // The copy follows in the arrow's step, before the arrow moves: a step behind it, and with the
    // frame the arrow's step set the step before.
    CInstance* copy = game::Find(Var(left, VAR__reflection));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_objectIndex, o_enemy);
    Frames(1);
    EXPECT_DOUBLE_EQ(copy->m_x, left->m_x + 8);
    EXPECT_DOUBLE_EQ(copy->m_y, 2 * 3096 - 1100);
    EXPECT_FLOAT_EQ(copy->m_imageIndex, 1);
}

TEST_F(LevelArrows, ACannonFiresEveryNinetyFiveSteps) {
    Wall(9500, 1000, 32, 64);
    Wall(8800, 1100, 32, 64);
    const int32_t mark = IdMark();
    CInstance* right = game::Make(o_canon_right, 9100, 1000);
    CInstance* left = game::Make(o_canon_left, 9100, 1100);
    ASSERT_NE(right, nullptr);
    ASSERT_NE(left, nullptr);
    EXPECT_DOUBLE_EQ(Var(right, VAR_time), 95);
    EXPECT_DOUBLE_EQ(right->m_imageBlend, Rgb(150, 40, 255));
    CInstance* copy = game::Find(Var(right, VAR__reflection));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_objectIndex, o_visuals) << "a cannon's copy is harmless";
    Frames(94);
    EXPECT_TRUE(MadeSince(o_arrow, mark).empty());
    Frames(1);
    auto arrows = MadeSince(o_arrow, mark);
    ASSERT_EQ(arrows.size(), 2u);
    for (CInstance* a : arrows) EXPECT_DOUBLE_EQ(a->m_hspeed, a->m_y == 1000 ? 8 : -8);
    Frames(94);
    EXPECT_EQ(MadeSince(o_arrow, mark).size() + MadeSince(o_arrow_platform, mark).size(), 2u);
    Frames(1);
    EXPECT_EQ(MadeSince(o_arrow, mark).size() + MadeSince(o_arrow_platform, mark).size(), 4u);
}

// 45 steps steady, from the step it stuck in, then 30 of flicker; its thin twin goes with it.
TEST_F(LevelArrows, AStuckArrowStandsSeventyFiveSteps) {
    Wall(9300, 1000, 16, 32);
    const int32_t mark = IdMark();
    CInstance* arrow = game::Make(o_arrow, 9240, 1000);
    game::SetHspeed(arrow, 8);
    ASSERT_TRUE(FramesUntil([&] { return !MadeSince(o_arrow_platform, mark).empty(); }, 40));
    CInstance* platform = MadeSince(o_arrow_platform, mark).front();
    const int id = platform->m_id;
    CInstance* twin = game::Find(Var(platform, VAR__reflection));
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->m_objectIndex, o_platform_2);
    EXPECT_DOUBLE_EQ(Var(twin, VAR_height), 2);
    const int twinId = twin->m_id;
    EXPECT_DOUBLE_EQ(Var(platform, VAR_timer), 30);
    Frames(44);
    EXPECT_DOUBLE_EQ(Var(platform, VAR_action), 0);
    EXPECT_FLOAT_EQ(platform->m_imageAlpha, 1) << "steady";
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(platform, VAR_action), 1);
    double low = 1, high = 0;
    for (int k = 0; k < 28; ++k) {
        Frames(1);
        ASSERT_TRUE(game::Exists(id)) << k;
        low = std::min<double>(low, platform->m_imageAlpha);
        high = std::max<double>(high, platform->m_imageAlpha);
    }
    EXPECT_LT(low, 0.5);
    EXPECT_GT(high, 0.5);
    EXPECT_LT(high, 1);
    // Its 75th step, counting the one it stuck in, is its last.
    Frames(1);
    EXPECT_FALSE(game::Exists(id));
    EXPECT_FALSE(game::Exists(twinId));
}

// The player stands on a stuck arrow like on any platform.
TEST_F(LevelArrows, ThePlayerStandsOnAStuckArrow) {
    CInstance* platform = game::Make(o_arrow_platform, kCornerX, 1000);
    ASSERT_NE(platform, nullptr);
    player_->SetPosition(static_cast<float>(kCornerX), 960);
    player_->SetVspeed(0);
    game::Set(player_, VAR_air, 1);
    player_->m_gravity = 0.5;
    Frames(20);
    EXPECT_DOUBLE_EQ(player_->m_y, 1000 - 2.5 - 9);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_air), 0);
}

// Heard from the arrow when it is in view, else from its copy when that is, never twice.
TEST_F(LevelArrows, TheLaunchSoundIsHeardOnce) {
    struct Case {
        double x, y;  // from the view's corner
        int heard;
        const char* name;
    };
    for (const Case& c : {Case{50, 40, 1, "both in view"}, Case{50, 260, 1, "only the copy in view"},
                          Case{800, 40, 0, "neither in view"}}) {
        // The view is put below the line for the call: 2900 to 3080.
        game::SetVAt(player_, VAR_view_yview, 0, 2900);
        const game::ViewArea view = game::View0(player_);
        const double before = SoundMark();
        CInstance* arrow = game::Make(o_arrow, view.x + c.x, view.y + c.y);
        ASSERT_NE(arrow, nullptr);
        EXPECT_EQ(SoundMark() - before - 1, c.heard) << c.name;
        game::Destroy(arrow);
    }
}

// An arrow that misses every wall is removed once it is wholly outside the room, with its copy
// and without a platform, on either side.
TEST_F(LevelArrows, AnArrowThatMeetsNoWallIsGoneOnceOutOfTheRoom) {
    CInstance* right = game::Make(o_arrow, 9560, 20);
    CInstance* left = game::Make(o_arrow, 40, 20);
    game::SetHspeed(right, 8);
    game::SetHspeed(left, -8);
    const int copies[] = {game::Target(Var(right, VAR__reflection)), game::Target(Var(left, VAR__reflection))};
    const int arrows[] = {right->m_id, left->m_id};
    Frames(7);
    for (int arrow : arrows) EXPECT_TRUE(game::Exists(arrow)) << "still partly in the room";
    Frames(1);
    for (int arrow : arrows) EXPECT_FALSE(game::Exists(arrow));
    for (int copy : copies) EXPECT_FALSE(game::Exists(copy));
    Frames(1);
    for (CInstance* p : Exactly(o_arrow_platform))
        EXPECT_TRUE(p->m_x > 100 && p->m_x < 9500) << "a platform at " << p->m_x;
    EXPECT_TRUE(NoError());
}

}  // namespace
