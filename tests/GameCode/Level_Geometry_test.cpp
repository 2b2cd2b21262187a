// The solid geometry of room_game as the game builds it: walls take their box from their scale at
// room start (and keep one cell when made later), thin platforms stay 2 pixels thick and move one
// pixel against the mirror line, the mirror band spans the room under the line, a jelly wall takes
// its tile with it, and reflector blocks shimmer. The player stands on the real floor.
#include "Files/Object/Instance_Class.h"
#include "Files/Room/Room_Class.h"
#include "GameCode/LevelFixture.h"

using namespace leveltest;

namespace {

class LevelGeometry : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        EnterGame();
    }
};

TEST_F(LevelGeometry, PlacedWallsTakeTheirBoxFromTheirScale) {
    int scaled = 0;
    bool fourByTwo = false;
    for (int object : {o_wall_1, o_wall_medusa}) {
        const auto walls = Exactly(object);
        ASSERT_FALSE(walls.empty());
        for (CInstance* w : walls) {
            SCOPED_TRACE(std::to_string(w->m_x) + ", " + std::to_string(w->m_y));
            EXPECT_DOUBLE_EQ(Var(w, VAR_width), 16 * w->m_imageXscale);
            EXPECT_DOUBLE_EQ(Var(w, VAR_height), 16 * w->m_imageYscale);
            if (w->m_imageXscale != 1 || w->m_imageYscale != 1) ++scaled;
            fourByTwo = fourByTwo || (w->m_imageXscale == 4 && w->m_imageYscale == 2);
        }
    }
    EXPECT_GT(scaled, 0);
    EXPECT_TRUE(fourByTwo) << "the surface's block four cells wide and two high";
    // A wall made during play keeps the cell its creation gives, whatever its scale.
    CInstance* late = game::Make(o_wall_1, 9200, 1000);
    late->SetImageXscale(4);
    late->SetImageYscale(2);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(late, VAR_width), 16);
    EXPECT_DOUBLE_EQ(Var(late, VAR_height), 16);
    // Armoured walls have no room start: one cell.
    for (CInstance* w : Exactly(o_wall_armored)) {
        EXPECT_DOUBLE_EQ(Var(w, VAR_width), 16);
        EXPECT_DOUBLE_EQ(Var(w, VAR_height), 16);
        EXPECT_DOUBLE_EQ(w->m_imageBlend, game::c_gray);
        EXPECT_DOUBLE_EQ(w->m_imageSpeed, 0);
    }
    EXPECT_EQ(Exactly(o_wall_armored).size(), 5u);
}

TEST_F(LevelGeometry, ThinPlatformsAlignOnePixelAgainstTheMirrorLine) {
    struct Case {
        int object;
        double placed, expected;
    };
    const Case cases[] = {
        {o_platform_2, 3000, 3001}, {o_platform_2, 3200, 3199}, {o_platform_2, 3096, 3095},
        {o_platform_3, 3000, 2999}, {o_platform_3, 3200, 3201}, {o_platform_3, 3096, 3095},
        {o_platform_1, 3000, 3001}, {o_platform_1, 3200, 3201}, {o_platform_1, 3096, 3097},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.object) + " placed at " + std::to_string(c.placed));
        // Made during play: the creation event moves it, with a 16 x 2 box.
        CInstance* late = game::Make(c.object, 9200, c.placed);
        EXPECT_DOUBLE_EQ(late->m_y, c.expected);
        EXPECT_DOUBLE_EQ(Var(late, VAR_width), 16);
        EXPECT_DOUBLE_EQ(Var(late, VAR_height), 2);
    }
    // The placed ones beside the line in room_game, every placed thin platform with it.
    int beside = 0;
    for (int object : {o_platform_1, o_platform_2, o_platform_3}) {
        const auto placed = Exactly(object);
        ASSERT_FALSE(placed.empty());
        for (CInstance* p : placed) {
            if (p->m_x == 9200) continue;  // made above
            const double y0 = p->m_ystart;
            double expected = y0 + 1;
            if (object == o_platform_2) expected = y0 < 3096 ? y0 + 1 : y0 - 1;
            if (object == o_platform_3) expected = y0 > 3096 ? y0 + 1 : y0 - 1;
            SCOPED_TRACE(std::to_string(object) + " placed at " + std::to_string(p->m_xstart) + ", " +
                         std::to_string(y0));
            EXPECT_DOUBLE_EQ(p->m_y, expected);
            EXPECT_DOUBLE_EQ(Var(p, VAR_width), 16 * p->m_imageXscale);
            EXPECT_DOUBLE_EQ(Var(p, VAR_height), 2) << "stretched, still 2 pixels thick";
            for (double y : {3000.0, 3096.0, 3200.0})
                if (object != o_platform_1 && y0 == y) ++beside;
        }
    }
    EXPECT_GE(beside, 6) << "both kinds at 3000, 3096 and 3200";
    // A long platform: 10 cells, 160 pixels wide, when the room starts with it.
    CInstance* first = Exactly(o_platform_1).front();
    first->SetImageXscale(10);
    Builtin("event_perform", {game::ev_other, game::ev_room_start}, first);
    EXPECT_DOUBLE_EQ(Var(first, VAR_width), 160);
    EXPECT_DOUBLE_EQ(Var(first, VAR_height), 2);
}

TEST_F(LevelGeometry, TheMirrorBandSpansTheRoomUnderTheLine) {
    const auto bands = Exactly(o_mirror_wall);
    ASSERT_EQ(bands.size(), 1u);
    CInstance* band = bands.front();
    EXPECT_DOUBLE_EQ(band->m_x, 4800);
    EXPECT_DOUBLE_EQ(band->m_y, 3104);
    EXPECT_DOUBLE_EQ(band->m_imageXscale, 600);
    EXPECT_DOUBLE_EQ(Var(band, VAR_width), 9600);
    EXPECT_DOUBLE_EQ(Var(band, VAR_height), 16);
    // Its box: x 0 to 9600, y 3096 to 3112.
    for (double x : {1.0, 4800.0, 9598.0}) {
        EXPECT_EQ(Builtin("collision_point", {x, 3097, o_mirror_wall, 0, 0}).Real(), band->m_id) << x;
        EXPECT_EQ(Builtin("collision_point", {x, 3111, o_mirror_wall, 0, 0}).Real(), band->m_id) << x;
        EXPECT_LT(Builtin("collision_point", {x, 3095, o_mirror_wall, 0, 0}).Real(), 0) << x;
        EXPECT_LT(Builtin("collision_point", {x, 3113, o_mirror_wall, 0, 0}).Real(), 0) << x;
    }
}

TEST_F(LevelGeometry, ThePlayerStandsStillOnTheFloorAtItsStart) {
    CInstance* player = First(o_player);
    ASSERT_NE(player, nullptr);
    for (int step = 0; step < 90; ++step) {
        Frames(1);
        ASSERT_DOUBLE_EQ(player->m_x, 680) << "step " << step;
        ASSERT_DOUBLE_EQ(player->m_y, 3087) << "step " << step;
    }
    EXPECT_DOUBLE_EQ(Var(player, VAR_air), 0);
}

TEST_F(LevelGeometry, AJellyWallTakesItsTileWhenItBreaks) {
    const auto walls = Exactly(o_wall_medusa);
    ASSERT_EQ(walls.size(), 2u);
    for (CInstance* wall : walls) {
        const double x = wall->m_x, y = wall->m_y;
        const double tile = Builtin("tile_layer_find", {-50, x, y}).Real();
        ASSERT_GT(Builtin("tile_exists", {tile}).Real(), 0.5) << "its tile at depth -50";
        const size_t flashes = Exactly(o_helelvator_shoot_effect).size();
        Command_InstanceDestroy(wall);
        EXPECT_LT(Builtin("tile_exists", {tile}).Real(), 0.5) << "the tile went with the wall";
        EXPECT_LT(Builtin("tile_layer_find", {-50, x, y}).Real(), 0);
        const auto now = Exactly(o_helelvator_shoot_effect);
        ASSERT_EQ(now.size(), flashes + 1);
        EXPECT_DOUBLE_EQ(now.back()->m_x, x);
        EXPECT_DOUBLE_EQ(now.back()->m_y, y);
        EXPECT_DOUBLE_EQ(now.back()->m_imageBlend, game::c_aqua);
    }
    // A jelly wall with no tile under it still breaks with its flash.
    CInstance* bare = game::Make(o_wall_medusa, 9200, 1000);
    const size_t flashes = Exactly(o_helelvator_shoot_effect).size();
    Command_InstanceDestroy(bare);
    EXPECT_EQ(Exactly(o_helelvator_shoot_effect).size(), flashes + 1);
    Frames(2);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

TEST_F(LevelGeometry, ReflectorBlocksShimmer) {
    const double tint = MergeColour(game::c_aqua, game::c_blue, 0.6);
    for (int object : {o_reflector_std, o_reflector_3}) {
        const auto blocks = Exactly(object);
        EXPECT_EQ(blocks.size(), object == o_reflector_std ? 21u : 18u);
        for (CInstance* r : blocks) {
            EXPECT_DOUBLE_EQ(r->m_imageBlend, tint);
            EXPECT_FLOAT_EQ(r->m_imageSpeed, 0.5f);
        }
    }
    // The purple light wall, never placed, made during play.
    CInstance* light = game::Make(o_wall_2, 9200, 1000);
    EXPECT_DOUBLE_EQ(light->m_imageBlend, Rgb(150, 40, 255));
    EXPECT_FLOAT_EQ(light->m_imageSpeed, 0.2f);
    EXPECT_DOUBLE_EQ(Var(light, VAR_width), 16);
    EXPECT_DOUBLE_EQ(Var(light, VAR_height), 16);
}

}  // namespace
