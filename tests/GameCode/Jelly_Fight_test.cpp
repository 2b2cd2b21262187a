// The giant jelly's fight played from the castle depth's checkpoint with recorded input, in a game
// saved once the jelly machine had started (the boss fights, the gates are shut; the start-up
// itself is JellyStartUp's): the player drops into the arena and walks through to the right lamp
// button; a jump onto it lights the beam over the boss, which takes its three hits, falls and
// bursts; the player walks into the charm and has the electro jump. The same recording gives the
// same fight twice.
#include "GameCode/JellyFixture.h"

using namespace jellytest;

namespace {

struct FightEnd {
    int hit = -1, dead = -1, taken = -1;
    double x = 0, y = 0;
};

class JellyFight : public JellyTest {
protected:
    FightEnd Play() {
        FightEnd end;
        StartAtCheckpoint("n_castle_depth", "jelly_fight.input",
                          {"vix_door", "vix_jelly", "medusa_free", "medusa_activate"});
        if (HasFatalFailure()) return end;
        CInstance* boss = Boss();
        EXPECT_NE(boss, nullptr);
        if (!boss) return end;
        const double id = boss->m_id;
        EXPECT_DOUBLE_EQ(State(boss), 3) << "fighting from the start";
        for (int step = 0; step < 210 && end.taken < 0 && Var(player_, VAR_die) == 0; ++step) {
            Frames(1);
            const bool alive = Alive(id) && Boss() == boss;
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
    ASSERT_GE(first.hit, 0) << "the lamp's beam hits the fighting boss";
    ASSERT_GT(first.dead, first.hit);
    ASSERT_GT(first.taken, first.dead) << "the charm is taken";
    EXPECT_LT(first.y, kFightY + 48 - 9) << "taken in a jump from the arena's floor";
    EXPECT_LT(first.x, kHomeX + 17) << "where the boss died";
    ExpectTheElectroJump();

    End();
    GameTest::SetUp();
    const FightEnd second = Play();
    EXPECT_EQ(second.hit, first.hit);
    EXPECT_EQ(second.dead, first.dead);
    EXPECT_EQ(second.taken, first.taken);
    EXPECT_DOUBLE_EQ(second.x, first.x);
    EXPECT_DOUBLE_EQ(second.y, first.y);
    ExpectTheElectroJump();
}

}  // namespace
