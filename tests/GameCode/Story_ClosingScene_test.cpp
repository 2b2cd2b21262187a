// The graveyard's figure in room_game after its defeat: it waits hidden 256 pixels above its
// place with its two crosses; called by the friend soul it bursts into its place, shows itself 8
// steps later and talks 15 lines at 15 steps; the talk's end gives the camera, control, the
// immortality and its text. Called for the second half without a power core nothing happens; with
// one it bursts onto the core, thanks the player at 30 steps and takes the core; the thanks' end
// sends it off up and to the right, and 50 steps later Vix comes in right of the core at the
// player's height. Vix's entrance: the shades' span and timing, the jump after the last shade,
// the landing, the stand, the run and what her end gives back; the player held in between; a
// fall that meets no wall ends at the room's floor with control back.
#include <cmath>

#include "GameCode/AllyFixture.h"

using namespace allytest;

namespace {

constexpr double kFigureX = 1296, kFigureY = 4304;
constexpr double kPurple = 150 | (40 << 8) | (255 << 16);

class ClosingScene : public AllyTest {
protected:
    CInstance* Figure() { return PlacedAt(o_death_fin, kFigureX, kFigureY); }
    // The player out of the way in the room's quiet corner.
    void PlayerAside() { StandInTheCorner(player_, 2000); }
};

TEST_F(ClosingScene, TheFigureWaitsHiddenAboveItsPlaceWithItsCrosses) {
    EnterWith();
    CInstance* figure = Figure();
    ASSERT_NE(figure, nullptr);
    EXPECT_DOUBLE_EQ(figure->m_y, kFigureY - 256);
    EXPECT_FALSE(figure->m_visible);
    EXPECT_DOUBLE_EQ(Act(figure), 0);
    EXPECT_DOUBLE_EQ(Var(figure, VAR_height), 24);
    EXPECT_DOUBLE_EQ(Var(figure, VAR_c_dist), 24);
    EXPECT_EQ(figure->m_imageBlend, static_cast<uint32_t>(kPurple));
    EXPECT_DOUBLE_EQ(Var(figure, VAR_sword_blend), kPurple);
    CInstance* left = game::Find(Var(figure, VAR_left));
    CInstance* right = game::Find(Var(figure, VAR_right));
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_NE(left, right);
    EXPECT_DOUBLE_EQ(Var(left, VAR_par), figure->m_id);
    EXPECT_DOUBLE_EQ(Var(right, VAR_par), figure->m_id);
    // Each step the ring turns 5 degrees; the crosses stand on its opposite sides, hidden with it.
    const double ring = Var(figure, VAR_c_dir);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(figure, VAR_c_dir), ring + 5);
    EXPECT_DOUBLE_EQ(Var(right, VAR_dir), ring + 5 + 90);
    EXPECT_DOUBLE_EQ(Var(left, VAR_dir), ring + 5 - 90);
    EXPECT_DOUBLE_EQ(Var(left, VAR_dist), 24);
    EXPECT_FALSE(left->m_visible);
    EXPECT_FALSE(right->m_visible);
    // The ring's angle stays within a turn.
    for (int k = 0; k < 80; ++k) {
        Frames(1);
        ASSERT_LE(Var(figure, VAR_c_dir), 365 + 1e-9);
    }
    NoError();
}

TEST_F(ClosingScene, CalledByTheSoulItBurstsShowsItselfAndTalks) {
    EnterWith();
    CInstance* figure = Figure();
    ASSERT_NE(figure, nullptr);
    game::SetPlayersControl(player_, 0);
    UserEvent(figure, 2);
    EXPECT_DOUBLE_EQ(figure->m_y, kFigureY) << "back in its place at once";
    bool burst = false;
    for (CInstance* v : InstancesOf(o_death_void)) burst |= v->m_x == kFigureX && v->m_y == kFigureY;
    EXPECT_TRUE(burst) << "a burst where it appears";
    Frames(7);
    EXPECT_FALSE(figure->m_visible);
    Frames(1);
    EXPECT_TRUE(figure->m_visible) << "8 steps after the burst";
    Frames(6);
    EXPECT_EQ(Box(), nullptr);
    Frames(1);
    CInstance* box = Box();
    ASSERT_NE(box, nullptr) << "the talk 15 steps after the burst";
    const std::vector<std::string> texts = Texts(box);
    ASSERT_EQ(texts.size(), 15u);
    EXPECT_EQ(texts[0], "You released something#that belongs to me.");
    EXPECT_EQ(texts[1], "...");
    EXPECT_EQ(texts[10], "Find and activate# Death Cross");
    EXPECT_EQ(texts[13], "You stole part of my immortal.#Do you forgot?");
    EXPECT_EQ(texts[14], "Now go.");
    EXPECT_DOUBLE_EQ(Var(box, VAR_curobj), figure->m_id) << "the figure speaks first";
    const std::vector<double> speakers = Speakers(box);
    const double f = o_death_fin, p = o_player;
    EXPECT_EQ(speakers, (std::vector<double>{p, f, p, f, f, p, f, f, p, f, f, p, f, f}));
    EXPECT_DOUBLE_EQ(Control(player_), 0);

    // The talk's end: camera and control back, the immortality and its text over the player.
    game::SetGlobal(GLOBAL_IMMORTAL, 7);
    EndDialogues();
    EXPECT_DOUBLE_EQ(CameraTarget(), o_player);
    EXPECT_DOUBLE_EQ(Control(player_), 1);
    EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_IS_IMMORTAL), 1);
    EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_IMMORTAL), 0) << "the meter starts empty the first time";
    EXPECT_TRUE(Quest("immortal_got"));
    auto labels = Exactly(o_checkpoint_text);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(Text(labels[0], VAR_text), "YOU'VE GOT IMMORTAL!");
    EXPECT_DOUBLE_EQ(labels[0]->m_x, player_->m_x);
    EXPECT_DOUBLE_EQ(labels[0]->m_y, player_->m_y - 8);
    EXPECT_DOUBLE_EQ(Act(figure), 0);
    EXPECT_TRUE(figure->m_visible) << "it stays in its place";

    // A second end with the first stage grants again: the text again, the meter left alone.
    game::SetGlobal(GLOBAL_IMMORTAL, 7);
    UserEvent(figure, 0);
    EXPECT_EQ(Exactly(o_checkpoint_text).size(), 2u);
    EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_IMMORTAL), 7);
    EXPECT_DOUBLE_EQ(Act(figure), 0);
    NoError();
}

TEST_F(ClosingScene, WithoutAPowerCoreTheSecondHalfDoesNothing) {
    EnterWith();
    CInstance* figure = Figure();
    ASSERT_NE(figure, nullptr);
    ASSERT_TRUE(InstancesOf(o_power_core).empty());
    const double x = figure->m_x, y = figure->m_y;
    UserEvent(figure, 1);
    EXPECT_DOUBLE_EQ(figure->m_x, x);
    EXPECT_DOUBLE_EQ(figure->m_y, y);
    EXPECT_EQ(Var(figure, VAR_my_x), 0) << "no core's x stored";
    EXPECT_LT(figure->m_alarm[1], 0);
    EXPECT_LT(figure->m_alarm[3], 0);
    EXPECT_TRUE(InstancesOf(o_death_void).empty());
    Frames(40);
    EXPECT_EQ(Box(), nullptr);
    EXPECT_DOUBLE_EQ(Act(figure), 0);
    NoError();
}

// The second half from a figure standing in its place (as a game loaded with the immortality has
// it): onto the core, the thanks, the flight and the hand-over to Vix.
TEST_F(ClosingScene, WithACoreItThanksTakesItFliesOffAndHandsOverToVix) {
    EnterWith({"immortal_got"});
    CInstance* figure = Figure();
    ASSERT_NE(figure, nullptr);
    ASSERT_TRUE(figure->m_visible);
    PlayerAside();
    constexpr double kCoreX = 4000, kCoreY = 1500;
    CInstance* core = game::Make(o_power_core, kCoreX, kCoreY);
    const double coreId = core->m_id;
    UserEvent(figure, 1);
    EXPECT_FALSE(figure->m_visible);
    EXPECT_DOUBLE_EQ(figure->m_x, kCoreX);
    EXPECT_DOUBLE_EQ(figure->m_y, kCoreY);
    EXPECT_DOUBLE_EQ(Var(figure, VAR_my_x), kCoreX);
    Frames(7);
    EXPECT_FALSE(figure->m_visible);
    Frames(1);
    EXPECT_TRUE(figure->m_visible);
    Frames(21);
    EXPECT_EQ(Box(), nullptr);
    EXPECT_TRUE(Alive(coreId));
    Frames(1);
    CInstance* box = Box();
    ASSERT_NE(box, nullptr) << "the thanks 30 steps after the burst";
    EXPECT_EQ(Texts(box), std::vector<std::string>{"Thank you#for your help!"});
    EXPECT_DOUBLE_EQ(Var(box, VAR_curobj), figure->m_id);
    EXPECT_FALSE(Alive(coreId)) << "the core is taken";
    EXPECT_DOUBLE_EQ(Act(figure), 1);

    EndDialogues();
    EXPECT_DOUBLE_EQ(CameraTarget(), o_player);
    EXPECT_DOUBLE_EQ(Act(figure), 2);
    EXPECT_DOUBLE_EQ(figure->m_gravity, 1);
    EXPECT_DOUBLE_EQ(figure->m_gravityDirection, 45);
    Frames(10);
    // Ten steps of a pull of 1 at 45 degrees: 10 pixels a step, up and to the right alike.
    EXPECT_NEAR(figure->m_hspeed, 10 * std::sqrt(0.5), 1e-4);
    EXPECT_NEAR(figure->m_vspeed, -10 * std::sqrt(0.5), 1e-4);
    EXPECT_NEAR(figure->m_x - kCoreX, -(figure->m_y - kCoreY), 1e-3);
    UserEvent(figure, 0);
    EXPECT_DOUBLE_EQ(Act(figure), 2) << "a further end does nothing";
    const double left = Var(figure, VAR_left), right = Var(figure, VAR_right);
    const double id = figure->m_id;
    Frames(39);
    EXPECT_TRUE(Alive(id));
    EXPECT_TRUE(InstancesOf(o_vix_intro).empty());
    Frames(1);
    EXPECT_FALSE(Alive(id)) << "gone 50 steps after the flight began";
    EXPECT_FALSE(Alive(left));
    EXPECT_FALSE(Alive(right));
    auto vix = Exactly(o_vix_intro);
    ASSERT_EQ(vix.size(), 1u);
    EXPECT_DOUBLE_EQ(vix[0]->m_x, kCoreX + 224);
    EXPECT_DOUBLE_EQ(vix[0]->m_y, player_->m_y);
    NoError();
}

TEST_F(ClosingScene, WithNoPlayerTheFlightEndsWithoutVix) {
    EnterWith({"immortal_got"});
    CInstance* figure = Figure();
    ASSERT_NE(figure, nullptr);
    game::Make(o_power_core, 4000, 1500);
    UserEvent(figure, 1);
    Frames(30);
    EndDialogues();
    Command_InstanceDestroy(player_);
    const double id = figure->m_id;
    Frames(50);
    EXPECT_FALSE(Alive(id));
    EXPECT_TRUE(InstancesOf(o_vix_intro).empty());
    NoError();
}

TEST_F(ClosingScene, DestroyingTheFigureTakesBothCrosses) {
    EnterWith();
    for (int stage = 0; stage < 3; ++stage) {
        SCOPED_TRACE(stage);
        CInstance* figure = game::Make(o_death_fin, kCornerX, 1000);
        if (stage >= 1) UserEvent(figure, 2);
        Frames(stage == 2 ? 20 : 1);
        const double left = Var(figure, VAR_left), right = Var(figure, VAR_right);
        ASSERT_TRUE(Alive(left));
        ASSERT_TRUE(Alive(right));
        Command_InstanceDestroy(figure);
        EXPECT_FALSE(Alive(left));
        EXPECT_FALSE(Alive(right));
        EndDialogues();
    }
    NoError();
}

// ---- Vix's entrance ------------------------------------------------------------------------------

class VixEntrance : public ClosingScene {
protected:
    static constexpr double kX = 9500, kY = 1000;  // right of every area, above the corner
    CInstance* Enter() {
        EnterWith();
        PlayerAside();
        game::SetGlobal(GLOBAL_SOUL_CONTROL, 0);
        return game::Make(o_vix_intro, kX, kY);
    }
};

TEST_F(VixEntrance, ShadesJumpLandingStandRunAndTheEnd) {
    CInstance* vix = Enter();
    // Her jump from kY - 320 comes down again 24 steps and 48 pixels further left.
    CInstance* wall = WallAt(kX - 320 - 48, kY + 9, 3);
    EXPECT_EQ(vix->m_imageBlend, static_cast<uint32_t>(game::c_lime));
    const double id = vix->m_id;
    Frames(9);
    EXPECT_DOUBLE_EQ(Act(vix), 0);
    EXPECT_DOUBLE_EQ(Control(player_), 0) << "held from her first step";
    Frames(1);
    EXPECT_DOUBLE_EQ(Act(vix), 1);
    EXPECT_DOUBLE_EQ(vix->m_x, kX - 320) << "teleported 10 steps after coming";
    auto shades = Exactly(o_vix_shade);
    ASSERT_EQ(shades.size(), 20u);
    for (size_t i = 0; i < shades.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(shades[i]->m_x, kX - 16.0 * i) << "from xstart to xstart - 304";
        EXPECT_DOUBLE_EQ(shades[i]->m_y, kY);
        EXPECT_EQ(shades[i]->m_spriteIndex, spr_vix_run_l);
        EXPECT_DOUBLE_EQ(shades[i]->m_imageIndex, static_cast<double>(i));
        EXPECT_DOUBLE_EQ(shades[i]->m_alarm[0], std::nearbyint(5 + 1.5 * i)) << "those nearer the start first";
        EXPECT_LE(shades[i]->m_imageAlpha, 0.5f);
    }
    // The last shade's alarm (33.5, run as 34) ends 34 steps on; it fades in that step and the nine
    // after it and goes on the eleventh; she jumps in the step she finds none left.
    const double lastShade = shades.back()->m_id;
    int jumpedAt = -1, lastGone = -1;
    for (int step = 1; step <= 60 && jumpedAt < 0; ++step) {
        Frames(1);
        if (lastGone < 0 && !Alive(lastShade)) lastGone = step;
        if (Act(vix) == 2) jumpedAt = step;
        if (jumpedAt < 0) {
            ASSERT_DOUBLE_EQ(vix->m_x, kX - 320) << "waits while a shade is left, step " << step;
        }
    }
    EXPECT_EQ(lastGone, 34 + 10);
    EXPECT_EQ(jumpedAt, lastGone + 1) << "the step after the last shade went";
    EXPECT_EQ(vix->m_spriteIndex, spr_vix_jump_l);
    EXPECT_DOUBLE_EQ(vix->m_x, kX - 320 - 2);

    const int landedIn = StepsUntil([&] { return Act(vix) == 3; }, 60);
    EXPECT_EQ(landedIn, 23);
    EXPECT_DOUBLE_EQ(vix->m_y, wall->m_y - 8 - 9) << "standing on the wall's top";
    EXPECT_DOUBLE_EQ(vix->m_vspeed, 0);
    EXPECT_DOUBLE_EQ(vix->m_gravity, 0);
    EXPECT_EQ(vix->m_spriteIndex, spr_vix_stand_l);
    const double xx = Var(vix, VAR_xx);
    EXPECT_DOUBLE_EQ(xx, vix->m_x);
    Frames(29);
    EXPECT_DOUBLE_EQ(Act(vix), 3);
    EXPECT_DOUBLE_EQ(vix->m_x, xx) << "the stand does not move her";
    Frames(1);
    EXPECT_DOUBLE_EQ(Act(vix), 4);
    EXPECT_EQ(vix->m_spriteIndex, spr_vix_run_l);
    EXPECT_DOUBLE_EQ(vix->m_x, xx - 6) << "running from the step the stand ends";
    // 6 pixels a step: more than 128 from where she landed on the 22nd.
    Frames(20);
    EXPECT_TRUE(Alive(id));
    EXPECT_DOUBLE_EQ(vix->m_x, xx - 126);
    EXPECT_DOUBLE_EQ(Control(player_), 0) << "held to her last step";
    EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_SOUL_CONTROL), 0);
    Frames(1);
    EXPECT_FALSE(Alive(id));
    EXPECT_DOUBLE_EQ(Control(player_), 1);
    EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_SOUL_CONTROL), 1);
    EXPECT_DOUBLE_EQ(Music(), mfx_underground);
    NoError();
}

// The player's control is taken on every one of her steps, whatever gives it back meanwhile.
TEST_F(VixEntrance, ThePlayerHasNoControlBetween) {
    CInstance* vix = Enter();
    WallAt(kX - 320 - 48, kY + 9, 3);
    const double id = vix->m_id;
    int held = 0;
    for (int step = 0; step < 300 && Alive(id); ++step) {
        game::SetPlayersControl(player_, 1);
        Frames(1);
        if (!Alive(id)) break;
        ASSERT_DOUBLE_EQ(Control(player_), 0) << "step " << step;
        ++held;
    }
    EXPECT_FALSE(Alive(id));
    EXPECT_GT(held, 100);
    EXPECT_DOUBLE_EQ(Control(player_), 1);
    NoError();
}

// With no wall under her path she would fall for ever with the player held: she leaves the
// scene where she leaves the room, and control comes back.
TEST_F(VixEntrance, AFallThatMeetsNoWallEndsAtTheRoomsFloor) {
    CInstance* vix = Enter();
    const double id = vix->m_id;
    const double floor = Var(vix, VAR_room_height);
    double lowest = 0;
    const int steps = StepsUntil(
        [&] {
            if (Alive(id)) lowest = vix->m_y;
            return !Alive(id);
        },
        600);
    ASSERT_GT(steps, 0) << "the scene ended";
    EXPECT_GT(lowest, floor - 200) << "she fell to the room's floor";
    EXPECT_DOUBLE_EQ(Control(player_), 1);
    EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_SOUL_CONTROL), 1);
    EXPECT_DOUBLE_EQ(Music(), mfx_underground);
    NoError();
}

}  // namespace
