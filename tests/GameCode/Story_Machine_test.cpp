// The underground machine in room_game: the terminal's beam fades only while the player stands;
// the lost soul wakes, its four beams appear in the step it is awake, its heartbeat races and it
// opens on the seventh beat-on at the fastest rate, in 16 steps; 30 steps later the jelly activator
// is armed; a game loaded after the scene finds the machine open and silent at once. The scene
// played from recorded input, from the walk into the beam to control coming back at the end of
// Vix's entrance, is in Story_ClosingScenePlay_test.cpp.
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Files/Graphics_API/Graphics_RecordingDevice.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "GameCode/CheckpointStart.h"

using namespace checkpointtest;

namespace {

constexpr double kLostSoulX = 5264, kLostSoulY = 4496;
constexpr double kBeamX = 5232, kBeamY = 4552;

class StoryMachine : public CheckpointStartTest {
protected:
    CInstance* Soul() { return PlacedAt(o_lost_soul, kLostSoulX, kLostSoulY); }
    CInstance* Beam() { return First(o_death_terminal_activate); }
    static void UserEvent(CInstance* i, int n) { game::Call(i, i, FUNC_event_user, {n}); }
    static double CameraTarget() {
        CInstance* viewer = First(o_viewer);
        return viewer ? Var(viewer, VAR_obj) : -1;
    }
    static double Act(CInstance* i) { return Var(i, VAR_act); }
    static double Id(CInstance* i) { return i->m_id; }
    static bool Alive(double id) { return Instance_Exists(nullptr, nullptr, static_cast<int32_t>(id)); }
};

TEST_F(StoryMachine, TheBeamFadesOnlyWhileThePlayerStands) {
    EnterWith();
    CInstance* beam = Beam();
    ASSERT_NE(beam, nullptr);
    EXPECT_DOUBLE_EQ(beam->m_imageXscale, 20) << "320 pixels long";
    // Dropped from above into the beam: it is touched in the air and keeps its alpha until landing.
    player_->SetPosition(5260, 4500);
    ASSERT_TRUE(FramesUntil([&] { return Act(beam) == 1; }, 30)) << "the falling player meets the beam";
    EXPECT_FLOAT_EQ(beam->m_imageAlpha, 0.3f);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0);
    EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_SOUL_CONTROL), 0);
    EXPECT_DOUBLE_EQ(CameraTarget(), o_lost_soul);
    EXPECT_DOUBLE_EQ(Music(), mfx_ability);
    int inAir = 0, standing = 0;
    double alpha = beam->m_imageAlpha;
    const double beamId = Id(beam);
    while (Alive(beamId) && standing < 20) {
        Frames(1);
        if (!Alive(beamId)) break;
        const bool air = Var(player_, VAR_air) > 0;
        if (air) {
            ++inAir;
            EXPECT_FLOAT_EQ(beam->m_imageAlpha, alpha) << "no fade while the player is in the air";
        } else {
            ++standing;
            EXPECT_NEAR(beam->m_imageAlpha, alpha - 0.05, 1e-5) << "a fade of 0.05 a standing step";
        }
        alpha = beam->m_imageAlpha;
    }
    EXPECT_GT(inAir, 0) << "the player was in the air after the touch";
    EXPECT_FALSE(Alive(beamId)) << "faded out";
    // 0.3 falls to nothing in six standing steps (a seventh, at the alpha's float rounding, may pass
    // before the comparison finds it gone).
    EXPECT_GE(standing, 6);
    EXPECT_LE(standing, 7);
    EXPECT_TRUE(Quest("cross_terminal"));
    EXPECT_DOUBLE_EQ(Act(Soul()), 1) << "its destruction wakes the soul";
    EXPECT_TRUE(Exactly(o_death_wall).empty()) << "the barrier beside the graveyard's figure is gone";
}

TEST_F(StoryMachine, TheSoulWakesRacesAndOpensOnTheSeventhFastBeat) {
    EnterWith();
    CInstance* soul = Soul();
    ASSERT_NE(soul, nullptr);
    EXPECT_EQ(Exactly(o_comp_screen).size(), 5u);
    UserEvent(soul, 0);
    EXPECT_DOUBLE_EQ(Act(soul), 1);
    UserEvent(soul, 0);
    EXPECT_DOUBLE_EQ(Act(soul), 1) << "a second wake-up does nothing";

    // The four beams appear in the step in which the soul is awake, 56 pixels from its home.
    ASSERT_TRUE(FramesUntil([&] { return Act(soul) != 1 || !InstancesOf(o_power_core_light).empty(); }, 200));
    EXPECT_DOUBLE_EQ(Act(soul), 2);
    const auto lights = Exactly(o_power_core_light);
    ASSERT_EQ(lights.size(), 4u);
    const double places[4][3] = {{kLostSoulX + 56, kLostSoulY, 180},
                                 {kLostSoulX, kLostSoulY - 56, 270},
                                 {kLostSoulX - 56, kLostSoulY, 0},
                                 {kLostSoulX, kLostSoulY + 56, 90}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(lights[k]->m_x, places[k][0], 1e-3) << k;
        EXPECT_NEAR(lights[k]->m_y, places[k][1], 1e-3) << k;
        EXPECT_NEAR(std::fmod(lights[k]->m_imageAngle, 360.0), places[k][2], 1e-3) << "points at the soul " << k;
    }

    // Beat-ons at the fastest period, counted from the one that brings the period to 4: the
    // seventh opens the soul.
    int fast = 0, openedOn = -1;
    for (int step = 0; step < 400 && openedOn < 0; ++step) {
        const bool wasOn = Var(soul, VAR_ii) > 0.5;
        Frames(1);
        if (wasOn || Var(soul, VAR_ii) < 0.5) continue;
        if (Var(soul, VAR_time) <= 4) ++fast;
        if (Act(soul) == 3) openedOn = fast;
    }
    EXPECT_EQ(openedOn, 7);
    EXPECT_EQ(Exactly(o_power_core).size(), 1u) << "the core appears as it opens";
    EXPECT_LT(soul->m_alarm[0], 0) << "the heartbeat stops";

    // The pieces fly apart (dx × 1.5 a step from 0.1) until past 48: 16 steps, the first in the
    // step it opened.
    int steps = Var(soul, VAR_dx) > 0.1 + 1e-9 ? 1 : 0;
    while (Act(soul) == 3 && steps < 40) {
        Frames(1);
        ++steps;
    }
    EXPECT_EQ(steps, 16);
    EXPECT_DOUBLE_EQ(Act(soul), 4);
    EXPECT_DOUBLE_EQ(Var(soul, VAR_dx), 48);

    // The screens switch on within 20 steps; 30 steps after opening the activator is armed.
    CInstance* activator = First(o_jelly_activator);
    ASSERT_NE(activator, nullptr);
    Frames(20);
    for (CInstance* screen : Exactly(o_comp_screen)) EXPECT_TRUE(screen->m_visible) << screen->m_x;
    Frames(8);
    EXPECT_DOUBLE_EQ(Act(activator), 0) << "not yet armed 28 steps after opening";
    Frames(2);
    EXPECT_DOUBLE_EQ(Act(activator), 1) << "armed by the soul's alarm 30 steps after opening";
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

TEST_F(StoryMachine, TheActivatorWakesTheJellyOnlyOnceArmed) {
    EnterWith();
    CInstance* activator = First(o_jelly_activator);
    ASSERT_NE(activator, nullptr);
    const double id = Id(activator);
    StandAt(4936, 4570);
    Frames(5);
    EXPECT_FALSE(Quest("medusa_free")) << "inert before the machine is open";
    ASSERT_TRUE(Alive(id));
    game::SetV(activator, VAR_act, 1);
    Frames(2);
    EXPECT_TRUE(Quest("medusa_free"));
    EXPECT_FALSE(Alive(id));
}

// With no graveyard figure left to take the story over, the opened soul gives the player back
// itself when it hands the story on.
TEST_F(StoryMachine, WithoutTheFigureTheOpenedSoulGivesControlBack) {
    EnterWith();
    for (CInstance* figure : Exactly(o_death_fin)) Command_InstanceDestroy(figure);
    CInstance* soul = Soul();
    ASSERT_NE(soul, nullptr);
    game::SetGlobal(GLOBAL_SOUL_CONTROL, 0);
    game::SetPlayersControl(player_, 0);
    UserEvent(soul, 0);
    ASSERT_TRUE(FramesUntil([&] { return Act(soul) == 4; }, 600));
    Frames(29);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 1);
    EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_SOUL_CONTROL), 1);
    EXPECT_DOUBLE_EQ(CameraTarget(), o_player);
    EXPECT_DOUBLE_EQ(Act(First(o_jelly_activator)), 1);
}

// A game loaded after the terminal scene: the machine stands open and silent from the start.
TEST_F(StoryMachine, ALoadedGameFindsTheMachineOpenAndSilent) {
    EnterWith({"cross_terminal"});
    CInstance* soul = Soul();
    ASSERT_NE(soul, nullptr);
    EXPECT_DOUBLE_EQ(Act(soul), 4);
    EXPECT_DOUBLE_EQ(Var(soul, VAR_dx), 48);
    EXPECT_LT(soul->m_alarm[0], 0) << "no heartbeat";
    EXPECT_EQ(Exactly(o_power_core_light).size(), 4u);
    EXPECT_TRUE(Exactly(o_power_core).empty());
    EXPECT_TRUE(Exactly(o_death_wall).empty());
    EXPECT_TRUE(Exactly(o_death_fin).empty());
    EXPECT_EQ(Beam(), nullptr);
    ASSERT_NE(First(o_jelly_activator), nullptr);
    EXPECT_DOUBLE_EQ(Act(First(o_jelly_activator)), 1) << "armed from the first step";
    for (CInstance* screen : Exactly(o_comp_screen)) {
        EXPECT_TRUE(screen->m_visible);
        EXPECT_GE(Act(screen), 2);
    }
    for (int step = 0; step < 90; ++step) {
        Frames(1);
        ASSERT_TRUE(InstancesOf(o_power_wave).empty()) << "the pending wave alarm sends none, step " << step;
    }
    EXPECT_TRUE(Exactly(o_power_core).empty());
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 1);
}

TEST_F(StoryMachine, CoreFlickersLightsFadeInAndWavesFadeOut) {
    EnterWith();
    CInstance* core = game::Make(o_power_core, kCornerX, 1000);
    CInstance* light = game::Make(o_power_core_light, kCornerX, 1100);
    CInstance* wave = game::Make(o_power_wave, kCornerX, 1200);
    EXPECT_FLOAT_EQ(light->m_imageAlpha, 0.0f) << "invisible as it is made";
    const double waveId = Id(wave);
    int waveSteps = 0;
    for (int step = 1; step <= 20; ++step) {
        Frames(1);
        EXPECT_DOUBLE_EQ(core->m_imageIndex, step % 2 ? 8 : 9) << step;
        EXPECT_NEAR(light->m_imageAlpha, std::min(0.025 * step, 0.2), 1e-5) << step;
        if (Alive(waveId)) waveSteps = step;
    }
    EXPECT_GE(waveSteps, 11);
    EXPECT_LE(waveSteps, 12) << "a ring of light lives about 12 steps";
}

// The corners of a band drawn as a triangle fan found among the recorded draws: their count.
struct Corner {
    float x, y;
    uint32_t rgb;
    double alpha;
};
int CornersDrawn(const RecordingDevice& device, std::initializer_list<Corner> corners) {
    int found = 0;
    std::vector<VertexTexColour> v;
    for (const RecordingDevice::Draw& d : device.draws) {
        if (d.type != PR_TRIANGLEFAN || d.stride != sizeof(VertexTexColour)) continue;
        v.resize(d.bytes.size() / sizeof(VertexTexColour));
        if (!v.empty()) std::memcpy(v.data(), d.bytes.data(), v.size() * sizeof(VertexTexColour));
        for (const Corner& c : corners)
            for (const VertexTexColour& p : v)
                if (std::fabs(p.x - c.x) < 0.01f && std::fabs(p.y - c.y) < 0.01f && (p.colour & 0xFFFFFFu) == c.rgb &&
                    std::fabs((p.colour >> 24) - c.alpha * 255) <= 1.5) {
                    ++found;
                    break;
                }
    }
    return found;
}

// A core light pointing left (image_angle 180) is a band from its place 32 pixels to the left,
// 16 wide, violet at its root; the terminal's beam reaches 320 pixels right, fading to orange.
TEST_F(StoryMachine, TheBeamsAreBandsFadingFromVioletAtTheirRoot) {
    EnterWith();
    CInstance* light = game::Make(o_power_core_light, kCornerX, 1000);
    game::Set(light, VAR_image_angle, 180);
    Frames(8);
    Device()->draws.clear();
    Frames(1);
    EXPECT_FLOAT_EQ(light->m_imageAlpha, 0.2f);
    EXPECT_EQ(CornersDrawn(*Device(), {{kCornerX, 1008, 0x9628FF, 0.2},
                                       {kCornerX, 992, 0x9628FF, 0.2},
                                       {kCornerX - 32, 992, 0xF800FF, 0.02},
                                       {kCornerX - 32, 1008, 0xF800FF, 0.02}}),
              4);
    CInstance* beam = Beam();
    ASSERT_NE(beam, nullptr);
    Device()->draws.clear();
    Frames(1);
    const double a = beam->m_imageAlpha;
    EXPECT_EQ(CornersDrawn(*Device(), {{kBeamX, kBeamY - 8, 0x9628FF, a},
                                       {kBeamX, kBeamY + 8, 0x9628FF, a},
                                       {kBeamX + 320, kBeamY + 8, 0xFFA040, a * 0.1},
                                       {kBeamX + 320, kBeamY - 8, 0xFFA040, a * 0.1}}),
              4);
}

}  // namespace
