// The way out of the elevator boss's arena once its reward is taken, played by the player's-eye bot
// (PlayerEye/Bot.h) from what the screen shows: Continue Journey from the save the game wrote at
// the arena's checkpoint (bottom_hellevator) with the boss beaten ("hellevator_defeat", so that the
// lair is gone), the vampire with its two jumps; along the entry ledge and down onto the arena's
// floor, where the fight leaves the player; then back to a checkpoint, which shows CHECKPOINT and
// saves there, so that no reward of the fight is lost to a quit or a death.
#include <string>
#include <utility>

#include "Files/Base/Random.h"
#include "GameCode/CheckpointStart.h"
#include "GameCode/DrawnQuads.h"
#include "PlayerEye/Bot.h"
#include "PlayerEye/Eye.h"

using namespace checkpointtest;

namespace {

class ElevatorWayOut : public CheckpointStartTest {};

TEST_F(ElevatorWayOut, FromTheArenasFloorThePlayerWalksToACheckpoint) {
    EnterWith({"vampire_defeat", "hellevator_defeat"});
    CInstance* checkpoint = NamedCheckpoint("bottom_hellevator");
    ASSERT_NE(checkpoint, nullptr);
    game::Script(twl_Script_save_progress, checkpoint, checkpoint, {checkpoint->m_id});
    End();
    Random_SetSeed(0);
    Start();
    playereye::TapTexts();
    using playereye::Goal;
    playereye::Bot bot({Goal::MenuEnter(), Goal::EnterGame(), Goal::BecomeVampire(), Goal::TwoJumps(),
                        Goal::WalkOnto(4600, 5976 - 9, "the arena's floor"), Goal::WaitSteps(60, "the text gone"),
                        Goal::WalkOnto(3976, 5952 - 9, "under the rungs", 8),
                        Goal::WalkOnto(4040, 5792 - 9, "the entry ledge", 8),
                        Goal::TouchCheckpoint("o_checkpoint_grave", "a checkpoint")});
    const std::pair<bool playereye::Keys::*, int> keys[] = {{&playereye::Keys::left, 37},
                                                            {&playereye::Keys::right, 39},
                                                            {&playereye::Keys::jump, 'Z'},
                                                            {&playereye::Keys::enter, 13}};
    playereye::Keys held;
    bool floor = false;
    int steps = 0;
    for (; Running() && steps < 3000 && !bot.Done(); ++steps) {
        const playereye::Keys want = bot.Decide(playereye::LookAtScreen(steps));
        for (const auto& [key, code] : keys) {
            if (want.*key == held.*key) continue;
            if (want.*key) KeyDown(code);
            else KeyUp(code);
        }
        held = want;
        Frames(1);
        gametest::ForgetTheDrawing(Device());
        if (CInstance* p = First(o_player); p && p->m_y == 5976 - 9 && p->m_x > 4408) floor = true;
    }
    for (const auto& [key, code] : keys)
        if (held.*key) KeyUp(code);
    EXPECT_TRUE(floor) << "the player stood on the arena's floor";
    EXPECT_TRUE(bot.Done()) << bot.Where();
    EXPECT_EQ(bot.Deaths(), 0);
    CInstance* p = First(o_player);
    ASSERT_NE(p, nullptr);
    EXPECT_LT(p->m_y, 5976 - 9) << "up from the floor";
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

}  // namespace
