// Vix's scenes after her entrance, in room_game as its manifest builds it. The first sighting in
// the digital dimension: hanging until the zone's call, a fall capped at 8, the landing, 60 steps
// standing, a run of 460 pixels from the landing, 20 shades, the camera held still, and 30 steps
// later control and the camera back. The first conversation: 16 lines, a run of 56 pixels, the
// jump and landing, the run off the view and 30 steps later control back. The door: a slash every
// 45 steps with its wave only near the view, 4 lines, and its end showing her in the underworld.
// The underworld: 5 lines, the jump at a wall 32 pixels ahead, the teleport to the furthest power
// control with one shade per 16 pixels, control back 60 steps later and the door meeting removed;
// with no power control she stays and control still comes back. A fall or a run that meets no
// wall ends where she leaves the room, with control back.
#include <cmath>

#include "GameCode/AllyFixture.h"

using namespace allytest;

namespace {

class VixScenes : public AllyTest {
protected:
    // The wall she stands on: an o_wall_1 in the 8-pixel strip one pixel below her feet.
    static CInstance* WallUnder(CInstance* vix) {
        const double x = vix->m_x, y = vix->m_y;
        const double id =
            Builtin("collision_rectangle", {x - 4, y + 9, x + 4, y + 10, static_cast<double>(o_wall_1), 0, 0}).Real();
        return game::Find(id);
    }
    static double Top(CInstance* wall) { return wall->m_y - Var(wall, VAR_height) / 2; }
};

// ---- The first sighting ------------------------------------------------------------------------

TEST_F(VixScenes, TheFirstSightingDropsLandsRunsAndTeleports) {
    EnterWith();
    StandInTheCorner(player_, 2000);
    CInstance* vix = PlacedAt(o_vix_RRR_1, 5992, 1872);
    ASSERT_NE(vix, nullptr);
    EXPECT_EQ(vix->m_imageBlend, static_cast<uint32_t>(game::c_lime));
    EXPECT_EQ(vix->m_spriteIndex, spr_vix_jump_r);
    Frames(10);
    EXPECT_DOUBLE_EQ(vix->m_y, 1872) << "hangs until the zone calls";
    game::SetPlayersControl(player_, 0);
    UserEvent(vix, 0);
    EXPECT_DOUBLE_EQ(vix->m_gravity, 0.5);
    EXPECT_DOUBLE_EQ(CameraTarget(), vix->m_id) << "the camera follows her";
    double fastest = 0;
    const int fell = StepsUntil(
        [&] {
            fastest = std::max(fastest, static_cast<double>(vix->m_vspeed));
            return Act(vix) == 1;
        },
        400);
    ASSERT_GT(fell, 0) << "she lands";
    EXPECT_LE(fastest, 8 + 0.5 + 1e-6) << "capped at 8 before each step's pull";
    CInstance* wall = WallUnder(vix);
    ASSERT_NE(wall, nullptr);
    EXPECT_DOUBLE_EQ(vix->m_y, Top(wall) - 9) << "standing on the wall's top";
    EXPECT_EQ(vix->m_spriteIndex, spr_vix_stand_r);
    EXPECT_DOUBLE_EQ(vix->m_vspeed, 0);
    const double xx = Var(vix, VAR_xx);
    EXPECT_DOUBLE_EQ(xx, vix->m_x);
    EXPECT_EQ(StepsUntil([&] { return Act(vix) == 2; }, 100), 60);
    EXPECT_EQ(vix->m_spriteIndex, spr_vix_run_r);
    EXPECT_DOUBLE_EQ(vix->m_x, xx + 6) << "running at 6 pixels a step";
    // More than 460 from where she landed on the 77th step of the run (462).
    EXPECT_EQ(StepsUntil([&] { return Act(vix) == 3; }, 100), 76);
    EXPECT_DOUBLE_EQ(vix->m_x, xx + 462 + 320);
    auto shades = Exactly(o_vix_shade);
    ASSERT_EQ(shades.size(), 20u);
    for (size_t i = 0; i < shades.size(); ++i) {
        EXPECT_DOUBLE_EQ(shades[i]->m_x, xx + 462 + 16.0 * i) << i;
        EXPECT_EQ(shades[i]->m_spriteIndex, spr_vix_run_r) << "her own sprite";
    }
    EXPECT_DOUBLE_EQ(CameraTarget(), game::noone) << "the camera holds still";
    const double id = vix->m_id;
    const double x = vix->m_x;
    Frames(29);
    EXPECT_DOUBLE_EQ(vix->m_x, x) << "she stays at the teleport's end";
    EXPECT_DOUBLE_EQ(Control(player_), 0);
    Frames(1);
    EXPECT_FALSE(Alive(id));
    EXPECT_DOUBLE_EQ(Control(player_), 1);
    EXPECT_DOUBLE_EQ(CameraTarget(), player_->m_id);
    NoError();
}

// With no wall under her she would fall for ever with the player held: she leaves the scene where
// she leaves the room. Without a player she still goes, and nothing is given back.
TEST_F(VixScenes, AFallThatMeetsNoWallEndsTheSightingWithControlBack) {
    EnterWith();
    StandInTheCorner(player_, 2000);
    for (bool withPlayer : {true, false}) {
        SCOPED_TRACE(withPlayer ? "with a player" : "without a player");
        CInstance* vix = game::Make(o_vix_RRR_1, 9500, 5600);
        const double id = vix->m_id;
        if (!withPlayer) Command_InstanceDestroy(player_);
        if (withPlayer) game::SetPlayersControl(player_, 0);
        UserEvent(vix, 0);
        EXPECT_GT(StepsUntil([&] { return !Alive(id); }, 1000), 0);
        if (withPlayer) {
            EXPECT_DOUBLE_EQ(Control(player_), 1);
            EXPECT_DOUBLE_EQ(CameraTarget(), player_->m_id);
        } else {
            EXPECT_DOUBLE_EQ(CameraTarget(), id) << "the camera left as it was";
        }
    }
    NoError();
}

// ---- The first conversation --------------------------------------------------------------------

TEST_F(VixScenes, TheConversationThenSheRunsOffTheViewAndControlComesBack) {
    EnterWith();
    CInstance* vix = PlacedAt(o_vix_RRR_2, 7784, 912);
    ASSERT_NE(vix, nullptr);
    player_->SetPosition(7680, 940);  // on the screen-face room's floor, left of her
    Frames(20);
    ASSERT_DOUBLE_EQ(player_->m_y, 960 - 9);
    game::SetPlayersControl(player_, 0);
    UserEvent(vix, 1);
    EXPECT_EQ(vix->m_spriteIndex, spr_vix_stand_l) << "facing the player on her left";
    CInstance* box = Box();
    ASSERT_NE(box, nullptr);
    const std::vector<std::string> texts = Texts(box);
    ASSERT_EQ(texts.size(), 16u);
    EXPECT_EQ(texts[0], "Who are you?");
    EXPECT_EQ(texts[9], "At any case, you should activate#energy supply system.");
    EXPECT_EQ(texts[15], "By the way, I'll try break#these damn doors.");
    EXPECT_DOUBLE_EQ(Var(box, VAR_curobj), player_->m_id);
    const double p = o_player, v = 183;
    EXPECT_EQ(Speakers(box), (std::vector<double>{v, v, v, p, v, v, p, v, v, v, v, p, v, v, v}));
    EndDialogues();
    EXPECT_DOUBLE_EQ(CameraTarget(), player_->m_id);
    EXPECT_DOUBLE_EQ(Control(player_), 0) << "held until she has gone";
    EXPECT_EQ(StepsUntil([&] { return Act(vix) == 1; }, 100), 45);
    EXPECT_EQ(vix->m_spriteIndex, spr_vix_run_r);
    const double id = vix->m_id;
    double offAt = 0;
    int offSteps = -1, steps = 0;
    game::ViewArea view{};
    for (; steps < 600 && Alive(id); ++steps) {
        Frames(1);
        if (Alive(id) && offSteps < 0 && Act(vix) == 4) {
            offSteps = steps;
            offAt = vix->m_x;
            view = game::View0(vix);
        }
        if (Alive(id)) {
            ASSERT_DOUBLE_EQ(Control(player_), 0) << steps;
        }
    }
    ASSERT_GE(offSteps, 0) << "she ran off the view";
    EXPECT_GT(offAt, view.x + view.w + 64);
    EXPECT_LE(offAt, view.x + view.w + 64 + 6);
    EXPECT_EQ(steps - 1 - offSteps, 30) << "gone 30 steps later";
    EXPECT_DOUBLE_EQ(Control(player_), 1);
    EXPECT_DOUBLE_EQ(CameraTarget(), player_->m_id);
    NoError();
}

// The run, the jump and the landing on a course of their own in the room's quiet corner.
TEST_F(VixScenes, TheConversationsRunJumpAndLanding) {
    EnterWith();
    StandInTheCorner(player_, 2000);
    constexpr double kX = 9000, kY = 1000;
    CInstance* vix = game::Make(o_vix_RRR_2, kX, kY);
    CInstance* wall = WallAt(kX + 200, kY + 40, 30);
    UserEvent(vix, 0);
    EXPECT_EQ(StepsUntil([&] { return Act(vix) == 1; }, 100), 45);
    // 6 pixels a step: past 56 from her place on the 10th, and she jumps in that step.
    EXPECT_EQ(StepsUntil([&] { return Act(vix) == 2; }, 100), 9);
    EXPECT_DOUBLE_EQ(vix->m_x, kX + 60 + 2);
    EXPECT_EQ(vix->m_spriteIndex, spr_vix_jump_r);
    EXPECT_DOUBLE_EQ(vix->m_vspeed, -6 + 0.5) << "one step of the pull";
    const int flight = StepsUntil([&] { return Act(vix) != 2; }, 200);
    ASSERT_GT(flight, 0);
    EXPECT_DOUBLE_EQ(Act(vix), 3);
    // The landing step drifts 2 and then runs 6.
    EXPECT_DOUBLE_EQ(vix->m_x, kX + 62 + 2.0 * flight + 6);
    EXPECT_DOUBLE_EQ(vix->m_y, kY + 40 - 9) << "on the wall's top";
    EXPECT_EQ(vix->m_spriteIndex, spr_vix_run_r);
    EXPECT_DOUBLE_EQ(wall->m_y - 8, kY + 40);
    const double x = vix->m_x;
    Frames(1);
    EXPECT_DOUBLE_EQ(vix->m_x, x + 6);
    NoError();
}

// The talk is played even with no player, only the turn to face one skipped.
TEST_F(VixScenes, TheConversationPlaysWithoutAPlayer) {
    EnterWith();
    CInstance* vix = PlacedAt(o_vix_RRR_2, 7784, 912);
    ASSERT_NE(vix, nullptr);
    Command_InstanceDestroy(player_);
    UserEvent(vix, 1);
    EXPECT_EQ(vix->m_spriteIndex, spr_vix_stand_l);
    ASSERT_NE(Box(), nullptr);
    EXPECT_EQ(Texts(Box()).size(), 16u);
    NoError();
}

// ---- At the door -------------------------------------------------------------------------------

TEST_F(VixScenes, AtTheDoorASlashEvery45StepsWithItsWaveOnlyNearTheView) {
    for (bool near : {true, false}) {
        SCOPED_TRACE(near ? "in view" : "far from the view");
        EnterWith();
        CInstance* vix = PlacedAt(o_vix_RRR_3, 8152, 848);
        ASSERT_NE(vix, nullptr);
        if (near) {
            player_->SetPosition(8100, 800);
        } else {
            StandInTheCorner(player_, 5000);
        }
        std::vector<int> slashes, waves;
        bool stood = false;
        for (int step = 1; step <= 200; ++step) {
            const bool wasSlashing = vix->m_spriteIndex == spr_vix_slash_r;
            const size_t wavesBefore = InstancesOf(o_vix_slash_wave).size();
            Frames(1);
            if (!wasSlashing && vix->m_spriteIndex == spr_vix_slash_r) slashes.push_back(step);
            if (wasSlashing && vix->m_spriteIndex == spr_vix_stand_r) stood = true;
            if (InstancesOf(o_vix_slash_wave).size() > wavesBefore) waves.push_back(step);
        }
        ASSERT_GE(slashes.size(), 3u);
        EXPECT_EQ(slashes[1] - slashes[0], 45);
        EXPECT_EQ(slashes[2] - slashes[1], 45);
        EXPECT_TRUE(stood) << "standing again when the slash has played";
        if (near) {
            ASSERT_EQ(waves.size(), slashes.size());
            // The wave's alarm, set by the slash's lower-numbered alarm in the same pass, is counted
            // down once in that pass: its 5 steps show as 4.
            for (size_t k = 0; k < waves.size(); ++k) EXPECT_EQ(waves[k], slashes[k] + 4) << k;
        } else {
            EXPECT_TRUE(waves.empty()) << "no wave out of view";
        }
        NoError();
        End();
        GameTest::SetUp();
    }
}

TEST_F(VixScenes, TheDoorTalkEndsWithControlBackAndHerWaitingInTheUnderworld) {
    EnterWith();
    CInstance* vix = PlacedAt(o_vix_RRR_3, 8152, 848);
    CInstance* below = PlacedAt(o_vix_underground_1, 4312, 4080);
    ASSERT_NE(vix, nullptr);
    ASSERT_NE(below, nullptr);
    EXPECT_FALSE(below->m_visible) << "not there before the door";
    game::SetPlayersControl(player_, 0);
    UserEvent(vix, 1);
    ASSERT_NE(Box(), nullptr);
    EXPECT_EQ(Texts(Box()),
              (std::vector<std::string>{"Damn door!", "Can't break it for now.", "Try to help me somehow.",
                                        "I think, medusa#at the Underworld can help."}));
    EXPECT_EQ(Speakers(Box()), (std::vector<double>{184, 184, 184}));
    Frames(60);
    EndDialogues();
    EXPECT_DOUBLE_EQ(Control(player_), 1);
    EXPECT_DOUBLE_EQ(CameraTarget(), player_->m_id);
    EXPECT_TRUE(below->m_visible);
    EXPECT_FALSE(Exactly(o_vix_RRR_3).empty()) << "she stays at the door";

    // Without a player the end changes nothing.
    below->m_visible = false;
    Command_InstanceDestroy(player_);
    UserEvent(vix, 0);
    EXPECT_FALSE(below->m_visible);
    NoError();
}

// ---- In the underworld -------------------------------------------------------------------------

TEST_F(VixScenes, InTheUnderworldSheJumpsAtTheWallAndTeleportsToTheFurthestControl) {
    EnterWith({"vix_door"});
    CInstance* vix = PlacedAt(o_vix_underground_1, 4312, 4080);
    ASSERT_NE(vix, nullptr);
    EXPECT_TRUE(vix->m_visible);
    // Into the jelly zone left of her: it holds the player and sets her talking.
    player_->SetPosition(4288, 4060);
    ASSERT_TRUE(FramesUntil([] { return !InstancesOf(o_dialogue).empty(); }, 30));
    EXPECT_DOUBLE_EQ(Control(player_), 0);
    EXPECT_EQ(vix->m_spriteIndex, spr_vix_stand_l) << "facing the player on her left";
    ASSERT_NE(Box(), nullptr);
    const std::vector<std::string> texts = Texts(Box());
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0], "Yeah. Here you are.");
    EXPECT_EQ(texts[4], "We have to activate both interfaces");
    EXPECT_EQ(Speakers(Box()), (std::vector<double>{o_player, 185, 185, 185}));
    EndDialogues();
    EXPECT_DOUBLE_EQ(CameraTarget(), vix->m_id) << "the camera follows her";
    EXPECT_EQ(StepsUntil([&] { return Act(vix) == 1; }, 100), 30);
    const int ran = StepsUntil([&] { return Act(vix) == 2; }, 400);
    ASSERT_GT(ran, 0) << "a wall ahead";
    const double hit = Builtin("collision_line", {vix->m_x - 2, vix->m_y, vix->m_x - 2 + 32, vix->m_y,
                                                  static_cast<double>(o_wall_1), 0, 0})
                           .Real();
    EXPECT_GT(hit, 0) << "within 32 pixels ahead at her height";
    const double before = Builtin("collision_line", {vix->m_x - 8, vix->m_y, vix->m_x - 8 + 32, vix->m_y,
                                                     static_cast<double>(o_wall_1), 0, 0})
                              .Real();
    EXPECT_LT(before, 0) << "and not one step earlier";
    EXPECT_EQ(vix->m_spriteIndex, spr_vix_jump_r);
    ASSERT_GT(StepsUntil([&] { return Act(vix) == 3; }, 200), 0) << "she lands";
    CInstance* wall = WallUnder(vix);
    ASSERT_NE(wall, nullptr);
    EXPECT_DOUBLE_EQ(vix->m_y, Top(wall) - 9);
    const double landedX = vix->m_x;
    CInstance* furthest = nullptr;
    for (CInstance* c : Exactly(o_jelly_power_control))
        if (!furthest || std::hypot(c->m_x - vix->m_x, c->m_y - vix->m_y) >
                             std::hypot(furthest->m_x - vix->m_x, furthest->m_y - vix->m_y))
            furthest = c;
    ASSERT_NE(furthest, nullptr);
    const double d = std::fabs(furthest->m_x - landedX);
    EXPECT_EQ(StepsUntil([&] { return vix->m_x != landedX; }, 100), 15);
    EXPECT_DOUBLE_EQ(vix->m_x, landedX + d);
    EXPECT_EQ(Exactly(o_vix_shade).size(), static_cast<size_t>(d / 16));
    EXPECT_EQ(vix->m_spriteIndex, spr_vix_stand_l);
    EXPECT_DOUBLE_EQ(Control(player_), 0);
    // The hand-back's alarm is set in the pass of the teleport's lower-numbered one: 60 shows as 59.
    EXPECT_EQ(StepsUntil([&] { return Control(player_) == 1; }, 100), 59);
    EXPECT_DOUBLE_EQ(CameraTarget(), player_->m_id);
    EXPECT_TRUE(Exactly(o_vix_RRR_3).empty()) << "the door meeting is over";
    EXPECT_EQ(Exactly(o_vix_underground_1).size(), 1u) << "she stays";
    NoError();
}

struct TeleportCase {
    double dx;  // the control's x from hers
    size_t shades;
};
constexpr TeleportCase kTeleports[] = {{15, 0}, {16, 1}, {100, 6}, {-40, 2}};

// The teleport on its own: one shade per whole 16 pixels, always rightwards by the distance; with
// no power control she stays and control still comes back 60 steps later.
TEST_F(VixScenes, TheTeleportTable) {
    EnterWith();
    StandInTheCorner(player_, 3000);
    for (CInstance* c : Exactly(o_jelly_power_control)) Command_InstanceDestroy(c);
    for (const TeleportCase& c : kTeleports) {
        SCOPED_TRACE(c.dx);
        CInstance* vix = game::Make(o_vix_underground_1, 9000, 1000);
        CInstance* control = game::Make(o_jelly_power_control, 9000 + c.dx, 1000);
        game::Call(vix, vix, FUNC_event_user, {0});
        vix->SetAlarm(0, -1);
        vix->SetAlarm(1, 1);
        Frames(1);
        EXPECT_DOUBLE_EQ(vix->m_x, 9000 + std::fabs(c.dx));
        EXPECT_EQ(Exactly(o_vix_shade).size(), c.shades);
        for (CInstance* s : Exactly(o_vix_shade)) Command_InstanceDestroy(s);
        Command_InstanceDestroy(vix);
        Command_InstanceDestroy(control);
    }
    CInstance* vix = game::Make(o_vix_underground_1, 9000, 1000);
    game::SetPlayersControl(player_, 0);
    vix->SetAlarm(1, 1);
    Frames(1);
    EXPECT_DOUBLE_EQ(vix->m_x, 9000) << "nowhere to go";
    EXPECT_TRUE(Exactly(o_vix_shade).empty());
    EXPECT_EQ(StepsUntil([&] { return Control(player_) == 1; }, 100), 59);
    NoError();
}

// A run that meets no wall ahead, or a jump with no wall under it, ends where she leaves the
// room, with control back.
TEST_F(VixScenes, InTheUnderworldARunOrFallThatMeetsNoWallEnds) {
    EnterWith();
    StandInTheCorner(player_, 3000);
    for (int jumping = 0; jumping < 2; ++jumping) {
        SCOPED_TRACE(jumping ? "jumping" : "running");
        CInstance* vix = game::Make(o_vix_underground_1, 9300, 1000);
        game::SetPlayersControl(player_, 0);
        game::Set(vix, VAR_act, jumping ? 2 : 1);
        if (jumping) vix->m_gravity = 0.5;
        EXPECT_GT(StepsUntil([&] { return Control(player_) == 1; }, 1000), 0);
        EXPECT_DOUBLE_EQ(Act(vix), 3);
        Command_InstanceDestroy(vix);
    }
    NoError();
}

// ---- The first sighting played from recorded input ---------------------------------------------

struct Sighting {
    int touch = -1, landed = -1, teleport = -1, back = -1;
    double landX = 0, landY = 0, x = 0, y = 0;
};

class VixFirstSightingPlay : public VixScenes {
protected:
    Sighting Play() {
        Sighting s;
        StartAtCheckpoint("rrr_entrance", "vix_first_sighting.input");
        if (HasFatalFailure()) return s;
        CInstance* vix = PlacedAt(o_vix_RRR_1, 5992, 1872);
        EXPECT_NE(vix, nullptr);
        if (!vix) return s;
        const double id = vix->m_id;
        for (int step = 0; step < 300 && s.back < 0; ++step) {
            Frames(1);
            const bool there = Alive(id);
            if (s.touch < 0 && Control(player_) == 0) {
                s.touch = step;
                EXPECT_TRUE(Quest("vix_rrr"));
                EXPECT_TRUE(Exactly(o_RRR_vix_meet_1).empty());
                EXPECT_DOUBLE_EQ(CameraTarget(), id) << "the camera on her from the touch";
            }
            if (there && s.landed < 0 && Act(vix) == 1) {
                s.landed = step;
                s.landX = vix->m_x;
                s.landY = vix->m_y;
            }
            if (there && s.teleport < 0 && Act(vix) == 3) {
                s.teleport = step;
                EXPECT_DOUBLE_EQ(CameraTarget(), game::noone);
                EXPECT_DOUBLE_EQ(vix->m_x, s.landX + 462 + 320);
            }
            if (s.touch >= 0 && s.back < 0 && Control(player_) == 1) s.back = step;
        }
        s.x = player_->m_x;
        s.y = player_->m_y;
        return s;
    }
};

TEST_F(VixFirstSightingPlay, FromTheZonesTouchToControlComingBack) {
    const Sighting first = Play();
    ASSERT_GE(first.touch, 0) << "the walk meets the zone";
    ASSERT_GT(first.landed, first.touch);
    EXPECT_EQ(first.teleport, first.landed + 60 + 76) << "60 steps standing, 77 running";
    ASSERT_GT(first.back, first.teleport);
    EXPECT_EQ(first.back, first.teleport + 30);
    EXPECT_DOUBLE_EQ(CameraTarget(), player_->m_id);
    EXPECT_TRUE(Exactly(o_vix_RRR_1).empty());
    EXPECT_DOUBLE_EQ(Var(player_, VAR_die), 0);
    NoError();

    End();
    GameTest::SetUp();
    const Sighting second = Play();
    EXPECT_EQ(second.touch, first.touch);
    EXPECT_EQ(second.landed, first.landed);
    EXPECT_EQ(second.teleport, first.teleport);
    EXPECT_EQ(second.back, first.back);
    EXPECT_DOUBLE_EQ(second.landY, first.landY);
    EXPECT_DOUBLE_EQ(second.x, first.x);
    EXPECT_DOUBLE_EQ(second.y, first.y);
}

}  // namespace
