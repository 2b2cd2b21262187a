// The giant jelly's fight played from the castle depth's checkpoint with recorded input, in a game
// saved after Vix was met (she holds the right lever) and the boss was lowered: the player drops
// into the arena, walks through to the left lever and stands under it until the machine starts;
// once the start-up has handed control back, a jump onto the right lamp button lights the beam
// over the boss, which takes its three hits, falls and bursts; the player walks into the charm and
// has the electro jump. The same recording gives the same fight twice.
#include "GameCode/JellyFixture.h"

using namespace jellytest;

namespace {

struct FightEnd {
    int started = -1, back = -1, hit = -1, dead = -1, taken = -1;
    double x = 0, y = 0;
};

class JellyFight : public JellyTest {
protected:
    FightEnd Play() {
        FightEnd end;
        StartAtCheckpoint("n_castle_depth", "jelly_fight.input", {"vix_door", "vix_jelly", "medusa_free"});
        if (HasFatalFailure()) return end;
        CInstance* boss = Boss();
        EXPECT_NE(boss, nullptr);
        if (!boss) return end;
        const double id = boss->m_id;
        for (int step = 0; step < 900 && end.taken < 0; ++step) {
            Frames(1);
            const bool alive = Alive(id);
            if (end.started < 0 && Var(player_, VAR_control) == 0) end.started = step;
            if (end.started >= 0 && end.back < 0 && Var(player_, VAR_control) == 1) end.back = step;
            if (end.hit < 0 && alive && Var(boss, VAR_hp) < 3) end.hit = step;
            if (end.dead < 0 && !alive) end.dead = step;
            if (end.taken < 0 && GlobalReal(GLOBAL_IS_SUPERJUMP) == 1) end.taken = step;
        }
        end.x = player_->m_x;
        end.y = player_->m_y;
        return end;
    }
    void ExpectTheElectroJump() {
        EXPECT_TRUE(Quest("medusa_defeat"));
        EXPECT_TRUE(Quest("superjump"));
        EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_FORCE_SAVE), 1);
        EXPECT_DOUBLE_EQ(Music(), mfx_underground);
        EXPECT_EQ(Count(o_jiant_jelly) + Count(o_jelly_engine) + Count(o_jelly_charger) + Count(o_wire_std), 0u);
        EXPECT_EQ(Count(o_superjump_grab), 0u);
        EXPECT_DOUBLE_EQ(Var(player_, VAR_die), 0);
        EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
    }
};

TEST_F(JellyFight, FromTheCastleDepthToTheElectroJumpTheSameWayTwice) {
    const FightEnd first = Play();
    ASSERT_GE(first.started, 0) << "the left lever filled and the machine started";
    ASSERT_GT(first.back, first.started) << "control comes back";
    ASSERT_GT(first.hit, first.back) << "the lamp's beam hits the fighting boss";
    ASSERT_GT(first.dead, first.hit);
    ASSERT_GT(first.taken, first.dead) << "the charm is taken";
    EXPECT_LT(first.y, kFightY + 48 - 9) << "taken in a jump from the arena's floor";
    EXPECT_LT(first.x, kHomeX + 17) << "where the boss died";
    ExpectTheElectroJump();

    End();
    GameTest::SetUp();
    const FightEnd second = Play();
    EXPECT_EQ(second.started, first.started);
    EXPECT_EQ(second.back, first.back);
    EXPECT_EQ(second.hit, first.hit);
    EXPECT_EQ(second.dead, first.dead);
    EXPECT_EQ(second.taken, first.taken);
    EXPECT_DOUBLE_EQ(second.x, first.x);
    EXPECT_DOUBLE_EQ(second.y, first.y);
    ExpectTheElectroJump();
}

}  // namespace
