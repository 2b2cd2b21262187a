// A recorded fight with the shop-keeper: from the checkpoint beside the ticket seller's stand
// (bottom_seller) in a game where the shop-keeper has taken fright and the blue reflection is
// held, the player walks into the arena, the trigger closes it and the intro plays; the player
// knocks the boss up by swapping with the jumper under its stand point, gets clear of the energy
// ball it drops, and hits it by swapping with its reflector at the top of a jump: the boss drops
// its 50 death sparks and an eater stands at the link station. The same recording gives the same
// end on a second run.
#include "Files/Base/Random.h"
#include "GameCode/CheckpointStart.h"

using namespace checkpointtest;

namespace {

class SellerFightPlay : public CheckpointStartTest {
protected:
    struct Outcome {
        double playerX, playerY, die, state, hp, bossX, bossY;
        int sparks, walls, eaters;
    };
    Outcome Play() {
        // The generator as a program just started has it (it lives for the process, and earlier
        // turns of this process have drawn from it): the boss's hops follow from it.
        Random_SetSeed(0);
        StartAtCheckpoint("bottom_seller", "seller_fight.input", {"seller_fear", "hellevator_defeat"});
        for (int frames = 0; frames < kSteps && Running(); ++frames) Frames(1);
        player_ = First(o_player);
        CInstance* boss = First(o_seller);
        EXPECT_NE(player_, nullptr);
        EXPECT_NE(boss, nullptr);
        if (!player_ || !boss) return {};
        return {player_->m_x,
                player_->m_y,
                Var(player_, VAR_die),
                Var(boss, VAR_state),
                Var(boss, VAR_hp),
                boss->m_x,
                boss->m_y,
                static_cast<int>(Exactly(o_death_seller_spark).size()),
                static_cast<int>(Exactly(o_seller_wall).size()),
                static_cast<int>(Exactly(o_seller_eater).size())};
    }
    static constexpr int kSteps = 521;
};

TEST_F(SellerFightPlay, TheKnockUpAndTheHitThroughTheBossesReflector) {
    const Outcome end = Play();
    EXPECT_DOUBLE_EQ(end.die, 0) << "the player came through alive";
    EXPECT_EQ(end.walls, 2) << "the arena is closed";
    EXPECT_DOUBLE_EQ(end.state, 10) << "hit";
    EXPECT_DOUBLE_EQ(end.hp, 50);
    EXPECT_EQ(end.sparks, 50);
    EXPECT_EQ(end.eaters, 1);
    EXPECT_DOUBLE_EQ(end.bossX, 3720) << "over the inner left stand point";
    EXPECT_LT(end.bossY, 5856) << "knocked up above its start line";
    CInstance* eater = First(o_seller_eater);
    ASSERT_NE(eater, nullptr);
    EXPECT_DOUBLE_EQ(eater->m_x, 3776);
    EXPECT_DOUBLE_EQ(eater->m_y, 5952);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");

    End();
    const Outcome again = Play();
    EXPECT_EQ(again.playerX, end.playerX) << "the same end on a second run";
    EXPECT_EQ(again.playerY, end.playerY);
    EXPECT_EQ(again.state, end.state);
    EXPECT_EQ(again.bossY, end.bossY);
    EXPECT_EQ(again.sparks, end.sparks);
}

}  // namespace
