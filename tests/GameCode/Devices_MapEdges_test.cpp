// The mirror edge's 600 tiles along the line, the deadly map-end barriers (three flickering layers
// drawn afresh each step, frame 0 never), the hint sign's 11-step cycle of layer frames, and the
// bottom beam: dark and without motes until switched on, its first mote at the alarm's next
// firing, its strength full 20 steps after switching on, and motes that stay faint and vanish.
#include <algorithm>
#include <map>

#include "GameCode/DrawnQuads.h"
#include "GameCode/LevelFixture.h"

using namespace leveltest;

namespace {

class DevicesMapEdges : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        EnterGame();
    }
    // The camera snapped onto an instance made at (x, y).
    void Look(double x, double y) {
        CInstance* target = game::Make(o_underworld_portal_point, x, y);
        game::SetVisible(target, false);  // only a point to look at
        CInstance* camera = First(o_viewer);
        game::Set(camera, VAR_obj, target->m_id);
        game::Call(camera, camera, FUNC_event_user, {0});
    }
    // The quads of one frame whose centre lies within the box.
    std::vector<gametest::DrawnQuad> DrawnNear(double x0, double y0, double x1, double y1) {
        Device()->draws.clear();
        Frames(1);
        std::vector<gametest::DrawnQuad> out;
        for (const gametest::DrawnQuad& q : gametest::DrawnQuads(*Device()))
            if (q.x >= x0 && q.x <= x1 && q.y >= y0 && q.y <= y1) out.push_back(q);
        return out;
    }
};

TEST_F(DevicesMapEdges, TheMirrorEdgeCoversTheRoomsWidth) {
    const auto tiles = Exactly(o_mirror_edge);
    ASSERT_EQ(tiles.size(), 600u);
    double first = 1e9, last = 0;
    std::map<int, int> starts;
    for (CInstance* t : tiles) {
        first = std::min<double>(first, t->m_xstart);
        last = std::max<double>(last, t->m_xstart);
        EXPECT_DOUBLE_EQ(t->m_y, 3096);
        EXPECT_FLOAT_EQ(t->m_imageSpeed, 0.5f);
    }
    EXPECT_DOUBLE_EQ(first, 8);
    EXPECT_DOUBLE_EQ(last, 9592);
    // Each from its own start: not all tiles show one frame.
    std::map<float, int> frames;
    for (CInstance* t : tiles) ++frames[t->m_imageIndex];
    EXPECT_GE(frames.size(), 4u);
}

TEST_F(DevicesMapEdges, TheBarriersStandWhereTheyAreAndKill) {
    CInstance* shaft = PlacedAt(o_end_map, 824, 4472);
    CInstance* clock = PlacedAt(o_end_map, 5304, 4696);
    ASSERT_NE(shaft, nullptr);
    ASSERT_NE(clock, nullptr);
    EXPECT_FLOAT_EQ(shaft->m_imageXscale, 30);
    EXPECT_FLOAT_EQ(shaft->m_imageAngle, 180);
    EXPECT_FLOAT_EQ(clock->m_imageSpeed, 0);
    EXPECT_TRUE(IsChildOf(o_end_map, o_permadeath));
    // The band runs 960 pixels right of the unturned one's position.
    CInstance* player = First(o_player);
    ASSERT_NE(player, nullptr);
    game::MoveTo(player, 5304 + 900, 4696);
    player->SetVspeed(0);
    Frames(1);
    EXPECT_GT(Var(player, VAR_die), 0.5);
}

// Three layers a step, frames 1 to 3, each with a colour of the five and an alpha of at least 0.5,
// drawn afresh every step.
TEST_F(DevicesMapEdges, TheBarrierFlickersInThreeLayers) {
    Look(5304 + 480, 4696);
    std::vector<uint32_t> seen;
    const std::vector<uint32_t> palette = {0xFFFFFF, 0xFFA040, 0x00FFFF, 0x00FF00, 0xFFFF00};  // as RGB
    for (int k = 0; k < 20; ++k) {
        const auto quads = DrawnNear(5304, 4696 - 1, 5304 + 960, 4696 + 1);  // centred on the band
        ASSERT_EQ(quads.size(), 3u) << k;
        for (const gametest::DrawnQuad& q : quads) {
            const uint32_t rgb = q.argb & 0xFFFFFFu;
            const double alpha = (q.argb >> 24) / 255.0;
            EXPECT_NE(std::find(palette.begin(), palette.end(), rgb), palette.end()) << std::hex << rgb;
            EXPECT_GE(alpha, 0.5 - 1.0 / 255);
            seen.push_back(q.argb);
        }
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_GT(std::unique(seen.begin(), seen.end()) - seen.begin(), 10) << "fresh colours and alphas";
}

// 5 steps on the first frame of each layer, 5 on the second, 1 on the third.
TEST_F(DevicesMapEdges, TheHintSignCyclesItsLayersInElevenSteps) {
    CInstance* sign = PlacedAt(o_bottom_hint, 3960, 5520);
    ASSERT_NE(sign, nullptr);
    EXPECT_DOUBLE_EQ(sign->m_imageBlend, MergeColour(game::c_green, game::c_black, 0.5));
    EXPECT_DOUBLE_EQ(Var(sign, VAR_blend1), MergeColour(Rgb(150, 40, 255), 0, 0.5));
    EXPECT_DOUBLE_EQ(Var(sign, VAR_blend2), MergeColour(game::c_orange, 0, 0.75));
    EXPECT_DOUBLE_EQ(Var(sign, VAR_blend3), MergeColour(game::c_yellow, 0, 0.75));
    // Find the step where the phase is set back to 0.
    ASSERT_TRUE(FramesUntil([&] { return Var(sign, VAR_index) == 0; }, 20));
    std::vector<int> layer;
    for (int k = 0; k < 22; ++k) {
        layer.push_back(static_cast<int>(Var(sign, VAR_index) + 1));
        Frames(1);
    }
    const std::vector<int> cycle = {1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3};
    std::vector<int> twice(cycle);
    twice.insert(twice.end(), cycle.begin(), cycle.end());
    EXPECT_EQ(layer, twice);
}

TEST_F(DevicesMapEdges, TheBottomBeamIsDarkUntilSwitchedOnThenSendsMotes) {
    CInstance* beam = PlacedAt(o_bottom_light, 544, 5720);
    ASSERT_NE(beam, nullptr);
    EXPECT_FALSE(beam->m_visible);
    Frames(100);
    EXPECT_TRUE(Exactly(o_bottom_light_ground).empty()) << "no motes while dark";
    EXPECT_FLOAT_EQ(beam->m_imageAlpha, 0);
    // Switched on between two firings of the alarm: the first mote waits for the next one.
    Frames(5);
    const double alarmLeft = game::VAt(beam, VAR_alarm, 0);
    ASSERT_GT(alarmLeft, 0);
    ASSERT_LE(alarmLeft, 20);
    game::Call(beam, beam, FUNC_event_user, {0});
    EXPECT_TRUE(beam->m_visible);
    int firstMote = 0, full = 0;
    for (int k = 1; k <= 40 && (!firstMote || !full); ++k) {
        Frames(1);
        if (!firstMote && !Exactly(o_bottom_light_ground).empty()) firstMote = k;
        if (!full && beam->m_imageAlpha >= 1 - 1e-6) full = k;
    }
    EXPECT_EQ(firstMote, alarmLeft);
    EXPECT_EQ(full, 20);
    // Motes rise, stay faint and fade away within their lives (at most 105 + 100 steps).
    CInstance* mote = Exactly(o_bottom_light_ground).front();
    const int id = mote->m_id;
    EXPECT_GE(mote->m_xstart, 544 - 20);
    EXPECT_LT(mote->m_xstart, 544 + 20);
    EXPECT_LE(mote->m_ystart, 5720);
    EXPECT_GT(mote->m_ystart, 5720 - 8);
    EXPECT_LT(mote->m_vspeed, -0.5f + 1e-6f);
    double brightest = 0;
    for (int k = 0; k < 210 && game::Exists(id); ++k) {
        brightest = std::max<double>(brightest, mote->m_imageAlpha);
        Frames(1);
    }
    EXPECT_FALSE(game::Exists(id));
    EXPECT_LE(brightest, 0.3 + 1e-6);
    EXPECT_GT(brightest, 0.25);
}

}  // namespace
