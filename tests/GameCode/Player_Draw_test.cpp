// The player's drawing order per state, read back from the recording graphics device: each
// sprite drawn near the player is one quad of six vertices, named here by its blend colour.
#include <cstring>

#include "GameCode/DrawnQuads.h"
#include "GameCode/PlayerFixture.h"

using namespace playertest;

namespace {

struct Quad {
    uint32_t rgb;  // 0xRRGGBB
    float x, y;    // centre
    float u, v;    // the first vertex's texture position (tells which picture was drawn)
};

class PlayerDraw : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        EnterCourse(8900, 3183);
        Wall(8900, 3200, 200, 16);
        SetVar(VAR_control, 0);  // the step keeps its hands off the powers' state
        // The view over the course and the player's reflection (drawing outside it is culled).
        RoomView* view = Run_Room->m_pViews[0];
        ASSERT_NE(view, nullptr);
        view->xview = 8720;
        view->yview = 2900;
        view->wview = 360;
        view->hview = 400;
        SetGlobalReal(GLOBAL_MIRROR_EDGE, 3096);  // as the game's loader sets it
        Frames(2);
        for (CInstance* flash : InstancesOf(o_eff_void)) Command_InstanceDestroy(flash);  // the meter's flash
    }
    // The quads drawn in one frame whose centre lies within 80 pixels of the player's x.
    std::vector<Quad> DrawnFrame() {
        Device()->draws.clear();
        Frames(1);
        std::vector<Quad> out;
        for (const gametest::DrawnQuad& q : gametest::DrawnQuads(*Device()))
            if (q.x >= Player()->m_x - 80 && q.x <= Player()->m_x + 80)
                out.push_back({q.argb & 0xFFFFFFu, q.x, q.y, q.u, q.v});
        return out;
    }
    static std::vector<uint32_t> Colours(const std::vector<Quad>& quads) {
        std::vector<uint32_t> out;
        for (const Quad& q : quads) out.push_back(q.rgb);
        return out;
    }
};

constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kOrange = 0xFFA040, kGrey = 0x808080, kWings = 0x404040;

TEST_F(PlayerDraw, AFullMeterDrawsTheCharacterThenItsReflection) {
    const auto quads = DrawnFrame();
    EXPECT_EQ(Colours(quads), (std::vector<uint32_t>{kWhite, kWhite}));
    ASSERT_EQ(quads.size(), 2u);
    const double edge = GlobalReal(GLOBAL_MIRROR_EDGE);
    EXPECT_NEAR(quads[1].y, 2 * edge - quads[0].y, 1.0) << "reflected about the mirror line";
}

TEST_F(PlayerDraw, ARefillingMeterDrawsTheSoulAndNoPowerVisuals) {
    SetGlobalReal(GLOBAL_IS_REFLEXOR, 1);
    SetVar(VAR_reflexor, 3100);
    SetGlobalReal(GLOBAL_IMMORTAL, 30);
    const double index = Var(VAR_index);
    EXPECT_EQ(Colours(DrawnFrame()), (std::vector<uint32_t>{kRed, kWhite, kWhite}));
    EXPECT_EQ(Var(VAR_index), index + 1);
}

TEST_F(PlayerDraw, TheMirrorLineDrawsItsBeamAndTheUpsideDownImageFirst) {
    SetGlobalReal(GLOBAL_IS_REFLEXOR, 1);
    SetVar(VAR_reflexor, 3150);
    const auto quads = DrawnFrame();
    EXPECT_EQ(Colours(quads), (std::vector<uint32_t>{kRed, kRed, kWhite, kWhite}));
    ASSERT_EQ(quads.size(), 4u);
    EXPECT_NEAR(quads[1].y, 2 * 3150 - quads[2].y, 1.0);
}

TEST_F(PlayerDraw, AirJumpWingsComeFirst) {
    SetVar(VAR_air, 2);
    Player()->SetVspeed(-3);
    Player()->m_gravity = 0;
    const auto colours = Colours(DrawnFrame());
    ASSERT_FALSE(colours.empty());
    EXPECT_EQ(colours.front(), kWings);
}

TEST_F(PlayerDraw, TheVampireHasNoReflectionAndItsGlowUsesTheHeroPicture) {
    SetVar(VAR_charge, 1);
    SetVar(VAR_stand_ispeed, 0);  // one picture of the animation in both frames
    Frames(1);
    Player()->m_imageIndex = 0;
    const auto human = DrawnFrame();
    ASSERT_EQ(Colours(human), (std::vector<uint32_t>{kWhite, kWhite, kOrange}));
    EXPECT_EQ(human[2].u, human[0].u) << "the human glow is its own picture";
    twl_Object_o_player_Other_12(Player(), Player());  // the vampire form
    SetVar(VAR_control, 0);
    SetVar(VAR_stand_ispeed, 0);
    Frames(1);
    Player()->m_imageIndex = 0;
    const auto vampire = DrawnFrame();
    ASSERT_EQ(Colours(vampire), (std::vector<uint32_t>{kGrey, kOrange}));
    EXPECT_NE(vampire[0].u, human[0].u);
    EXPECT_EQ(vampire[1].u, human[0].u) << "the glow shows the hero's silhouette";
}

}  // namespace
