// The graveyard's closing scene played with recorded input, from a game saved after the
// graveyard's defeat to the player moving again after Vix's entrance, in the two legs the story
// has: under the friend soul, a jump into it and the figure's 15 lines dismissed, the immortality
// and control back; then, from a game saved with the immortality at the underworld's east edge,
// the walk onto the machine's floor into the terminal's beam, the beam fading, the soul waking and
// opening, the figure at the power core 30 steps later, its thanks dismissed, its flight, and
// Vix's entrance to its end. Each leg gives the same end on a second run.
#include "GameCode/AllyFixture.h"

using namespace allytest;

namespace {

constexpr double kCoreX = 5264;  // the lost soul's place, where its core appears

class ClosingScenePlay : public AllyTest {
protected:
    void Again() {
        End();
        GameTest::SetUp();
    }
};

// The first leg's steps, counted from room_game's first step; -1 for what did not happen.
struct SoulLeg {
    int touch = -1, talk = -1, back = -1;
    double x = 0, y = 0;
};

TEST_F(ClosingScenePlay, UnderTheFriendSoulToTheImmortality) {
    auto play = [this] {
        SoulLeg leg;
        StartAtCheckpoint("underground_ability", "closing_soul.input", {"death_defeat"});
        if (HasFatalFailure()) return leg;
        CInstance* figure = First(o_death_fin);
        EXPECT_NE(figure, nullptr);
        if (!figure) return leg;
        EXPECT_DOUBLE_EQ(figure->m_y, 4304 - 256) << "waiting above its place";
        for (int step = 0; step < 130 && leg.back < 0; ++step) {
            Frames(1);
            if (leg.touch < 0 && Control(player_) == 0) leg.touch = step;
            if (leg.talk < 0 && Box()) {
                leg.talk = step;
                EXPECT_TRUE(figure->m_visible);
                EXPECT_DOUBLE_EQ(figure->m_y, 4304);
            }
            if (leg.talk >= 0 && !Box() && Control(player_) == 1) leg.back = step;
        }
        leg.x = player_->m_x;
        leg.y = player_->m_y;
        return leg;
    };
    const SoulLeg first = play();
    ASSERT_GE(first.touch, 0) << "the jump meets the soul";
    EXPECT_EQ(first.talk, first.touch + 8 + 14) << "the figure 8 steps after the touch, its talk 15 after that";
    ASSERT_GT(first.back, first.talk) << "control comes back once the 15 lines are dismissed";
    EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_IS_IMMORTAL), 1);
    EXPECT_TRUE(Quest("immortal_got"));
    EXPECT_DOUBLE_EQ(CameraTarget(), o_player);
    EXPECT_EQ(Exactly(o_checkpoint_text).size(), 1u) << "YOU'VE GOT IMMORTAL!";
    EXPECT_DOUBLE_EQ(first.y, 4480 - 9) << "back on the top rung";
    EXPECT_DOUBLE_EQ(Var(player_, VAR_die), 0);
    NoError();

    Again();
    const SoulLeg second = play();
    EXPECT_EQ(second.touch, first.touch);
    EXPECT_EQ(second.talk, first.talk);
    EXPECT_EQ(second.back, first.back);
    EXPECT_DOUBLE_EQ(second.x, first.x);
    EXPECT_DOUBLE_EQ(second.y, first.y);
}

struct CoreLeg {
    int touch = -1, wake = -1, open = -1, figure = -1, thanks = -1, flight = -1, vix = -1, back = -1;
    double vixLanded = 0, x = 0, y = 0;
};

TEST_F(ClosingScenePlay, FromTheTerminalToControlAfterVixsEntrance) {
    auto play = [this] {
        CoreLeg leg;
        StartAtCheckpoint("underground_edge", "closing_core.input", {"death_defeat", "immortal_got"});
        if (HasFatalFailure()) return leg;
        CInstance* figure = First(o_death_fin);
        EXPECT_NE(figure, nullptr);
        if (!figure) return leg;
        EXPECT_TRUE(figure->m_visible) << "standing in its place since the immortality";
        const double figureId = figure->m_id;
        CInstance* soul = First(o_lost_soul);
        EXPECT_NE(soul, nullptr);
        if (!soul) return leg;
        double vixId = -1;
        bool held = true;
        for (int step = 0; step < 620 && leg.back < 0; ++step) {
            Frames(1);
            const bool there = Alive(figureId);
            CInstance* beam = First(o_death_terminal_activate);
            if (leg.touch < 0 && beam && Act(beam) == 1) {
                leg.touch = step;
                EXPECT_DOUBLE_EQ(Control(player_), 0);
                EXPECT_DOUBLE_EQ(CameraTarget(), o_lost_soul);
            }
            if (leg.wake < 0 && Act(soul) == 1) leg.wake = step;
            if (leg.open < 0 && Act(soul) == 4) leg.open = step;
            if (leg.figure < 0 && there && figure->m_x == kCoreX) leg.figure = step;
            if (leg.thanks < 0 && there && Box()) leg.thanks = step;
            if (leg.flight < 0 && there && Act(figure) == 2) leg.flight = step;
            if (leg.vix < 0 && !Exactly(o_vix_intro).empty()) {
                leg.vix = step;
                vixId = Exactly(o_vix_intro).front()->m_id;
            }
            if (vixId >= 0 && Alive(vixId) && Act(Exactly(o_vix_intro).front()) == 3) {
                leg.vixLanded = Exactly(o_vix_intro).front()->m_y;
            }
            if (leg.figure >= 0 && Alive(vixId)) held = held && Control(player_) == 0;
            if (leg.vix >= 0 && !Alive(vixId) && Control(player_) == 1) leg.back = step;
        }
        EXPECT_TRUE(held) << "no control while Vix is there";
        leg.x = player_->m_x;
        leg.y = player_->m_y;
        return leg;
    };
    const CoreLeg first = play();
    ASSERT_GE(first.touch, 0) << "the walk meets the beam";
    EXPECT_GT(first.wake, first.touch) << "the beam fades, then the soul wakes";
    EXPECT_GT(first.open, first.wake);
    EXPECT_EQ(first.figure, first.open + 30) << "the soul hands the story on 30 steps after opening";
    EXPECT_TRUE(Quest("cross_terminal"));
    EXPECT_DOUBLE_EQ(Act(First(o_jelly_activator)), 1);
    ASSERT_GE(first.figure, 0) << "the figure comes for the core";
    // The soul's alarm calls the figure in the pass of the alarms, which counts the figure's new
    // alarm down once: its 30 steps show as 29.
    EXPECT_EQ(first.thanks, first.figure + 29);
    ASSERT_GT(first.flight, first.thanks) << "the thanks dismissed";
    EXPECT_EQ(first.vix, first.flight + 50) << "Vix 50 steps into the flight";
    EXPECT_GT(first.vixLanded, 0) << "she landed";
    ASSERT_GT(first.back, first.vix) << "control comes back at the end of her entrance";
    EXPECT_TRUE(Exactly(o_death_fin).empty());
    EXPECT_TRUE(Exactly(o_power_core).empty()) << "the figure took the core";
    EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_SOUL_CONTROL), 1);
    EXPECT_DOUBLE_EQ(Music(), mfx_underground);
    EXPECT_TRUE(CameraTarget() == o_player || CameraTarget() == player_->m_id) << CameraTarget();
    EXPECT_DOUBLE_EQ(first.y, 4576 - 9) << "standing on the machine's floor";
    EXPECT_DOUBLE_EQ(Var(player_, VAR_die), 0);
    NoError();

    Again();
    const CoreLeg second = play();
    EXPECT_EQ(second.touch, first.touch);
    EXPECT_EQ(second.wake, first.wake);
    EXPECT_EQ(second.open, first.open);
    EXPECT_EQ(second.figure, first.figure);
    EXPECT_EQ(second.thanks, first.thanks);
    EXPECT_EQ(second.flight, first.flight);
    EXPECT_EQ(second.vix, first.vix);
    EXPECT_EQ(second.back, first.back);
    EXPECT_DOUBLE_EQ(second.vixLanded, first.vixLanded);
    EXPECT_DOUBLE_EQ(second.x, first.x);
    EXPECT_DOUBLE_EQ(second.y, first.y);
}

}  // namespace
