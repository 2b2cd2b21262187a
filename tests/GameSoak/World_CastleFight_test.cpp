// A recorded fight with the castle's vampire, from the checkpoint beside its arena's walls
// (castle_boss_fight.input): the player opens the grave at the lair, leads the vampire's bat into
// the glows of three candles, one after another, talks with the beaten vampire and is bitten, and
// ends a vampire, the flag recorded, the words shown and control given back. The same recording
// gives the same end on a second run. The fight's own pace makes it about 1,700 steps of
// room_game, played twice: a long play, so it stands with the soak, out of the quick runs
// (ctest -LE soak) and of the sanitizer suite, whose table tests of the vampire are
// tests/GameCode/Castle_*_test.cpp.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Files/Base/Random.h"
#include "GameCode/CheckpointStart.h"
#include "GameCode/DrawnQuads.h"

using namespace checkpointtest;

namespace {

class WorldCastleFight : public CheckpointStartTest {
protected:
    struct Outcome {
        double x, y, isVampire, control, die, hp;
        int lairTouched, bossGone, words;
        bool flag;
    };
    Outcome Fight() {
        // The program plays one turn a process, its random numbers from the generator's first
        // seed; a second turn in this process starts from the same seed as the program would.
        Random_SetSeed(0);
        StartAtCheckpoint("n_castle_boss", "castle_boss_fight.input");
        const bool trace = std::getenv("WORLD_TRACE") != nullptr;
        Outcome out{};
        out.lairTouched = out.bossGone = out.words = -1;
        out.hp = -1;
        for (int step = 0; step < kSteps && Running(); ++step) {
            Frames(1);
            gametest::ForgetTheDrawing(Device());
            CInstance* boss = First(o_vampire);
            if (boss) out.hp = Var(boss, VAR_hp);
            if (out.lairTouched < 0 && boss) out.lairTouched = step;
            if (out.lairTouched >= 0 && out.bossGone < 0 && !boss) out.bossGone = step;
            for (CInstance* t : InstancesOf(o_checkpoint_text))
                if (out.words < 0 && Text(t, VAR_text) == "YOU BECOME VAMPIRE!") out.words = step;
            if (trace)
                std::printf("%d: player %.1f %.1f control %.0f | boss %.0f at %.1f %.1f hp %.0f\n", step, player_->m_x,
                            player_->m_y, Var(player_, VAR_control), boss ? Var(boss, VAR_action) : -99,
                            boss ? boss->m_x : 0, boss ? boss->m_y : 0, boss ? Var(boss, VAR_hp) : 0);
        }
        out.x = player_->m_x;
        out.y = player_->m_y;
        out.isVampire = Var(player_, VAR_is_vampire);
        out.control = Var(player_, VAR_control);
        out.die = Var(player_, VAR_die);
        out.flag = Quest("vampire_defeat");
        return out;
    }
    static constexpr int kSteps = 1730;
};

TEST_F(WorldCastleFight, ThreeCandlesBurnTheVampireAndThePlayerBecomesOne) {
    const Outcome end = Fight();
    EXPECT_EQ(end.lairTouched, 73) << "the grave opened at the lair";
    EXPECT_DOUBLE_EQ(end.hp, 0) << "three burns";
    EXPECT_GT(end.bossGone, 1400) << "the vampire left after the talk and the bites";
    EXPECT_GT(end.words, end.bossGone) << "the words came with the reflection's end";
    EXPECT_TRUE(end.flag);
    EXPECT_DOUBLE_EQ(end.isVampire, 1);
    EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_IS_VAMPIRE), 1);
    EXPECT_DOUBLE_EQ(end.die, 0) << "never killed on the way";
    EXPECT_DOUBLE_EQ(end.control, 1) << "control back once a vampire";
    EXPECT_EQ(player_->m_imageBlend, static_cast<uint32_t>(game::c_gray)) << "the vampire's tint";
    EXPECT_TRUE(InstancesOf(o_mirror_wall).empty()) << "the mirror band is gone";
    EXPECT_TRUE(InstancesOf(o_vampire_wall).empty()) << "the arena is open";
    EXPECT_TRUE(InstancesOf(o_reflection_destruct).empty());
    EXPECT_NEAR(end.x, 5352, 1) << "where the talk was";
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");

    End();
    const Outcome again = Fight();
    EXPECT_EQ(again.x, end.x) << "the same end on a second run";
    EXPECT_EQ(again.y, end.y);
    EXPECT_EQ(again.bossGone, end.bossGone);
    EXPECT_EQ(again.words, end.words);
    EXPECT_EQ(again.flag, end.flag);
    EXPECT_EQ(again.isVampire, end.isVampire);
}

}  // namespace
