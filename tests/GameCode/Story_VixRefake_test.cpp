// Vix in the fake reflection's fight, started as the talk before it starts it (the boss made on
// the mirror line, the camera held on the arena): her arrival
// with a slash; four charge pulses 30 steps apart and the slash 30 steps after the fourth, its
// beam 5 steps into the slash animation, living 15 steps, widening and flashing the view green on
// every other step; the walk resumed after the animation; the turn towards the glutton; the turn
// points at the view's edges; the final blow's user event turning every alarm off; and her
// leaving to the left once the grab exists or the boss is gone, out of the room.
#include <cmath>
#include <cstring>

#include "Files/Graphics_API/Graphics_RecordingDevice.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "GameCode/AllyFixture.h"

using namespace allytest;

namespace {

constexpr double kY = 1000;

class VixRefake : public AllyTest {
protected:
    void SetUp() override {
        AllyTest::SetUp();
        EnterWith();
        StandInTheCorner(player_, 3000);
        if (CInstance* camera = First(o_viewer)) UserEvent(camera, 0);  // the view snapped onto the player
        Frames(1);
        const game::ViewArea view = game::View0(player_);
        x_ = view.x + view.w / 2;
        ASSERT_NE(First(o_refake_controller), nullptr) << "the fight's controller on its mirror line";
    }
    // The fight started by the talk's end (the controller's user event 0: the boss on the mirror
    // line, the camera snapped onto the arena), and Vix made where the boss calls her, above the
    // line, here in the middle of the view. The player is kept alive (`die` set) so that her
    // beams, deadly to the player, do not end the test.
    CInstance* Vix() {
        UserEvent(First(o_refake_controller), 0);
        game::SetV(player_, VAR_die, 1);
        Frames(1);
        boss_ = First(o_refake);
        const game::ViewArea view = game::View0(player_);
        x_ = view.x + view.w / 2;
        y_ = Var(boss_, VAR_mirror_y) - 90;
        return game::Make(o_vix_refake, x_, y_);
    }
    static int Slashes() { return static_cast<int>(Exactly(o_vix_refake_slash).size()); }
    static int Pulses() { return static_cast<int>(Exactly(o_vix_xharge).size()); }
    static double Side(CInstance* vix) { return Var(vix, VAR_side); }

    double x_ = 0;
    double y_ = kY;
    CInstance* boss_ = nullptr;
};

TEST_F(VixRefake, SheArrivesWithASlashWalkingGreen) {
    CInstance* vix = Vix();
    EXPECT_DOUBLE_EQ(Var(vix, VAR_action), 0);
    EXPECT_DOUBLE_EQ(Var(vix, VAR_count), 5);
    EXPECT_DOUBLE_EQ(Var(vix, VAR_hsp), 6);
    EXPECT_TRUE(Side(vix) == 1 || Side(vix) == -1);
    EXPECT_GE(vix->m_alarm[1], 120);
    EXPECT_LE(vix->m_alarm[1], 150);
    EXPECT_GE(vix->m_alarm[0], 10);
    EXPECT_LE(vix->m_alarm[0], 30);
    EXPECT_EQ(vix->m_spriteIndex, Side(vix) > 0 ? spr_vix_run_r : spr_vix_run_l);
    EXPECT_EQ(vix->m_imageBlend, static_cast<uint32_t>(game::c_lime));
    auto slashes = Exactly(o_vix_refake_slash);
    ASSERT_EQ(slashes.size(), 1u) << "her arrival is a slash";
    CInstance* slash = slashes[0];
    EXPECT_DOUBLE_EQ(slash->m_x, x_);
    EXPECT_EQ(slash->m_imageBlend, static_cast<uint32_t>(game::c_green));
    EXPECT_DOUBLE_EQ(slash->m_imageXscale, 2);
    EXPECT_DOUBLE_EQ(slash->m_imageYscale, 30);
    EXPECT_DOUBLE_EQ(Var(slash, VAR_vis), 1);
    const double id = slash->m_id;
    for (int step = 1; step <= 14; ++step) {
        Frames(1);
        ASSERT_TRUE(Alive(id)) << step;
        EXPECT_DOUBLE_EQ(Var(slash, VAR_vis), step % 2 ? 0 : 1) << "toggled every step, " << step;
        EXPECT_NEAR(slash->m_imageXscale, 2 + 0.1 * step, 1e-5);
        EXPECT_TRUE(slash->m_imageBlend == game::c_lime || slash->m_imageBlend == game::c_green);
    }
    Frames(1);
    EXPECT_FALSE(Alive(id)) << "gone after 15 steps";
    NoError();
}

// Four pulses 30 steps apart while she stands, the slash 30 steps after the fourth, its beam 5
// steps in, and the walk again when the slash animation has played.
TEST_F(VixRefake, FourPulsesThenTheSlash) {
    CInstance* vix = Vix();
    Frames(20);
    for (CInstance* s : Exactly(o_vix_refake_slash)) Command_InstanceDestroy(s);
    vix->SetAlarm(0, -1);
    vix->SetAlarm(1, 1);
    std::vector<int> pulses;
    int slashSprite = -1, beam = -1, walking = -1;
    double x = -1;
    for (int step = 1; step <= 200 && walking < 0; ++step) {
        const int before = Pulses();
        Frames(1);
        if (Pulses() > before) pulses.push_back(step);
        if (slashSprite < 0 && Var(vix, VAR_action) == 2) {
            slashSprite = step;
            EXPECT_TRUE(vix->m_spriteIndex == spr_vix_slash_l || vix->m_spriteIndex == spr_vix_slash_r);
            EXPECT_DOUBLE_EQ(Var(vix, VAR_count), 5) << "counted back up for the next charge";
        }
        if (beam < 0 && Slashes() > 0) beam = step;
        if (!pulses.empty() && slashSprite < 0 && Var(vix, VAR_action) == 1) {
            if (x < 0) x = vix->m_x;
            EXPECT_DOUBLE_EQ(vix->m_x, x) << "she stands while charging, step " << step;
            EXPECT_TRUE(vix->m_spriteIndex == spr_vix_charge_l || vix->m_spriteIndex == spr_vix_charge_r);
        }
        if (slashSprite >= 0 && walking < 0 && Var(vix, VAR_action) == 0) walking = step;
    }
    ASSERT_EQ(pulses.size(), 4u);
    for (size_t k = 1; k < pulses.size(); ++k) EXPECT_EQ(pulses[k] - pulses[k - 1], 30) << k;
    EXPECT_EQ(slashSprite, pulses.back() + 30);
    // The beam's alarm is set in the pass of the lower-numbered charge alarm: its 5 steps show as 4.
    EXPECT_EQ(beam, slashSprite + 4);
    ASSERT_GT(walking, slashSprite) << "walking again after the slash animation";
    EXPECT_GE(vix->m_alarm[1], 119);
    EXPECT_LE(vix->m_alarm[1], 150);
    EXPECT_EQ(vix->m_spriteIndex, Side(vix) > 0 ? spr_vix_run_r : spr_vix_run_l);
    NoError();
}

// The pulse: its sprite's last frame backwards at half a frame a step, then gone.
TEST_F(VixRefake, APulsePlaysBackwardsAndVanishes) {
    CInstance* pulse = game::Make(o_vix_xharge, x_, kY);
    const double last = Var(pulse, VAR_image_number) - 1;
    EXPECT_DOUBLE_EQ(pulse->m_imageIndex, last);
    EXPECT_DOUBLE_EQ(pulse->m_imageSpeed, 0);
    EXPECT_EQ(pulse->m_imageBlend, static_cast<uint32_t>(game::c_green));
    const double id = pulse->m_id;
    const int steps = StepsUntil([&] { return !Alive(id); }, 100);
    EXPECT_EQ(steps, static_cast<int>(last * 2) + 1) << "two steps a frame, gone on the step after frame 0";
    NoError();
}

struct TurnCase {
    double gluttonDx;  // the glutton's x from hers
    double side;       // her side before
    double action;
    double after;
};
constexpr TurnCase kTurns[] = {
    {-150, 1, 0, -1}, {150, -1, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, -1}, {150, -1, 1, -1},
};

TEST_F(VixRefake, TheTurnTowardsTheGlutton) {
    CInstance* vix = Vix();
    for (CInstance* beam : Exactly(o_vix_refake_slash)) Command_InstanceDestroy(beam);
    for (const TurnCase& c : kTurns) {
        SCOPED_TRACE(c.gluttonDx);
        CInstance* glutton = game::Make(o_refake_gluttony, vix->m_x + c.gluttonDx, y_);
        game::SetV(vix, VAR_side, c.side);
        game::SetV(vix, VAR_action, c.action);
        twl_Object_o_vix_refake_Alarm_0(vix, vix);
        EXPECT_DOUBLE_EQ(Side(vix), c.after);
        EXPECT_GE(vix->m_alarm[0], 60);
        EXPECT_LE(vix->m_alarm[0], 120);
        Command_InstanceDestroy(glutton);
    }
    NoError();
}

// Walking at 6 a step: back right once 16 pixels inside the view's left edge, back left once 16
// pixels beyond its right edge.
TEST_F(VixRefake, TheTurnPointsAtTheViewsEdges) {
    CInstance* vix = Vix();
    vix->SetAlarm(0, -1);
    vix->SetAlarm(1, -1);
    // The arrival's beam and its shake gone, the view stands still over the player.
    for (CInstance* beam : Exactly(o_vix_refake_slash)) Command_InstanceDestroy(beam);
    if (CInstance* camera = First(o_viewer)) game::SetV(camera, VAR_shake, 0);
    Frames(1);
    const game::ViewArea view = game::View0(vix);
    struct Edge {
        double x, side, after;
    };
    const Edge edges[] = {{view.x + 16 + 6, -1, -1},
                          {view.x + 16 + 5, -1, 1},
                          {view.x + view.w + 16 - 6, 1, 1},
                          {view.x + view.w + 16 - 5, 1, -1}};
    for (const Edge& e : edges) {
        SCOPED_TRACE(e.x - view.x);
        game::MoveTo(vix, e.x, y_);
        game::SetV(vix, VAR_side, e.side);
        Frames(1);
        EXPECT_DOUBLE_EQ(vix->m_x, e.x + 6 * e.side);
        EXPECT_DOUBLE_EQ(Side(vix), e.after);
        EXPECT_EQ(vix->m_spriteIndex, e.after > 0 ? spr_vix_run_r : spr_vix_run_l);
    }
    NoError();
}

// The final blow: every alarm off, standing; she walks on while the fight lasts, and no pulse,
// slash or turn follows.
TEST_F(VixRefake, TheFinalBlowTurnsHerAlarmsOff) {
    CInstance* vix = Vix();
    vix->SetAlarm(1, 1);
    Frames(1);
    ASSERT_EQ(Pulses(), 1);
    UserEvent(vix, 1);
    for (int a = 0; a < 3; ++a) EXPECT_LT(vix->m_alarm[a], 0) << a;
    EXPECT_DOUBLE_EQ(Var(vix, VAR_action), 0);
    EXPECT_EQ(vix->m_spriteIndex, spr_vix_stand_l);
    const int slashes = Slashes();
    Frames(1);
    EXPECT_EQ(vix->m_spriteIndex, Side(vix) > 0 ? spr_vix_run_r : spr_vix_run_l) << "walking again";
    for (CInstance* p : Exactly(o_vix_xharge)) Command_InstanceDestroy(p);
    Frames(200);
    EXPECT_EQ(Pulses(), 0);
    EXPECT_LE(Slashes(), slashes);
    NoError();
}

// The grab (or the boss gone) ends the fight: mid-charge every alarm goes off at once, a beam
// already made lives on, and she runs left out of the room.
TEST_F(VixRefake, OnceTheFightIsOverSheLeavesToTheLeft) {
    for (bool grab : {true, false}) {
        SCOPED_TRACE(grab ? "the grab" : "the boss gone");
        CInstance* vix = Vix();
        vix->SetAlarm(1, 1);
        Frames(1);
        ASSERT_DOUBLE_EQ(Var(vix, VAR_action), 1);
        CInstance* beam = game::Make(o_vix_refake_slash, vix->m_x, y_);
        const double beamId = beam->m_id;
        CInstance* grabbed = grab ? game::Make(o_lumivor_grab, 9500, 100) : nullptr;
        if (!grab) Command_InstanceDestroy(boss_);
        const double x = vix->m_x;
        Frames(1);
        for (int a = 0; a < 3; ++a) EXPECT_LT(vix->m_alarm[a], 0) << a;
        EXPECT_DOUBLE_EQ(Var(vix, VAR_action), 0);
        EXPECT_DOUBLE_EQ(vix->m_x, x - 6);
        EXPECT_EQ(vix->m_spriteIndex, spr_vix_run_l);
        Frames(10);
        EXPECT_TRUE(Alive(beamId)) << "the beam lives out its 15 steps";
        Frames(5);
        EXPECT_FALSE(Alive(beamId));
        const double id = vix->m_id;
        game::MoveTo(vix, 11, y_);
        Frames(1);
        EXPECT_TRUE(Alive(id)) << "at x 5";
        Frames(1);
        EXPECT_FALSE(Alive(id)) << "gone once left of the room";
        for (CInstance* s : Exactly(o_vix_refake_slash)) Command_InstanceDestroy(s);
        for (CInstance* p : Exactly(o_vix_xharge)) Command_InstanceDestroy(p);
        if (grabbed) Command_InstanceDestroy(grabbed);
        for (CInstance* b : Exactly(o_refake)) Command_InstanceDestroy(b);
        for (CInstance* o : Exactly(o_refake_screen)) Command_InstanceDestroy(o);
        Frames(1);
    }
    NoError();
}

// The green flash over the whole view (10 pixels past each edge) is drawn on the beam's steps
// with `vis` set and not on the others.
bool FlashDrawn(const RecordingDevice& device, const game::ViewArea& v) {
    auto at = [&](float x, float y, uint32_t colour) {
        return std::fabs(x - static_cast<float>(v.x - 10)) < 1.5f &&
               std::fabs(y - static_cast<float>(v.y - 10)) < 1.5f && (colour & 0xFFFFFFu) == 0x00FF00u;
    };
    for (const RecordingDevice::Draw& d : device.draws) {
        if (d.stride == sizeof(VertexTexColour)) {
            const size_t n = d.bytes.size() / sizeof(VertexTexColour);
            for (size_t k = 0; k < n; ++k) {
                VertexTexColour p;
                std::memcpy(&p, d.bytes.data() + k * sizeof p, sizeof p);
                if (at(p.x, p.y, p.colour)) return true;
            }
        } else if (d.stride == sizeof(VertexColour)) {
            const size_t n = d.bytes.size() / sizeof(VertexColour);
            for (size_t k = 0; k < n; ++k) {
                VertexColour p;
                std::memcpy(&p, d.bytes.data() + k * sizeof p, sizeof p);
                if (at(p.x, p.y, p.colour)) return true;
            }
        }
    }
    return false;
}

TEST_F(VixRefake, TheBeamFlashesTheViewOnEveryOtherStep) {
    CInstance* beam = game::Make(o_vix_refake_slash, x_, kY);
    for (int step = 1; step <= 6; ++step) {
        SCOPED_TRACE(step);
        Device()->draws.clear();
        Frames(1);
        EXPECT_EQ(FlashDrawn(*Device(), game::View0(beam)), Var(beam, VAR_vis) > 0.5);
    }
    NoError();
}

}  // namespace
