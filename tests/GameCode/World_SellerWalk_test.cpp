// A recorded purchase: from the checkpoint beside the ticket seller (bottom_seller) with ten death
// sparks saved, the player walks left into the seller's zone, reads the talk with "action", takes
// the question's first answer ("Yes") and waits; the death eater takes the ten sparks and the
// seller's ticket comes to the player, who walks on holding it. The same recording gives the same
// end on a second run.
#include <string>

#include "GameCode/CheckpointStart.h"

using namespace checkpointtest;

namespace {

class WorldSellerWalk : public CheckpointStartTest {
protected:
    struct Outcome {
        double x, y, sparks, ticket, control;
        std::string answers;
    };
    Outcome Walk() {
        frames_ = 0;
        StartAtCheckpoint("bottom_seller", "seller_buy.input", {}, [] { game::SetGlobal(GLOBAL_DEATH_SPARK, 10); });
        EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_DEATH_SPARK), 10) << "the sparks come back with the save";
        while (Running() && Frames(1) == 1 && !Finished()) {}
        CInstance* zone = PlacedAt(o_seller_text, 3008, 5872);
        return {player_->m_x,
                player_->m_y,
                GlobalReal(GLOBAL_DEATH_SPARK),
                GlobalReal(GLOBAL_HAVE_TICKET),
                Var(player_, VAR_control),
                zone ? Text(zone, VAR_answers) : "<no zone>"};
    }
    bool Finished() { return ++frames_ >= kSteps; }
    static constexpr int kSteps = 420;
    int frames_ = 0;
};

TEST_F(WorldSellerWalk, ThePlayerBuysATicketThroughTheQuestionsAnswer) {
    const Outcome end = Walk();
    EXPECT_EQ(end.answers, "Yes") << "the question's answer came back to the zone";
    EXPECT_DOUBLE_EQ(end.sparks, 0) << "the price is paid";
    EXPECT_DOUBLE_EQ(end.ticket, 1) << "the ticket is held";
    EXPECT_DOUBLE_EQ(end.control, 1);
    EXPECT_TRUE(Quest("seller_talk"));
    EXPECT_TRUE(Quest("ticket_paid"));
    EXPECT_TRUE(InstancesOf(o_dialogue).empty());
    EXPECT_DOUBLE_EQ(Var(player_, VAR_die), 0);
    EXPECT_GT(end.x, 3040) << "walked on with the ticket";
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");

    End();
    const Outcome again = Walk();
    EXPECT_EQ(again.x, end.x) << "the same end on a second run";
    EXPECT_EQ(again.y, end.y);
    EXPECT_EQ(again.sparks, end.sparks);
    EXPECT_EQ(again.ticket, end.ticket);
}

}  // namespace
