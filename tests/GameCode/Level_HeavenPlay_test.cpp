#include <cstdio>

#include "GameCode/CheckpointStart.h"

using namespace checkpointtest;

namespace {

class LevelHeavenPlay : public CheckpointStartTest {};

TEST_F(LevelHeavenPlay, Explore) {
    ASSERT_NO_FATAL_FAILURE(StartAtCheckpoint("heaven_middle", "heaven_shot.input"));
    for (int step = 0; step < 400; ++step) {
        Frames(1);
        CInstance* p = First(o_player);
        CInstance* k = First(o_kill);
        int bullets = 0;
        for (CInstance* b : InstancesOf(o_heaven_bullet))
            if (p && std::abs(b->m_x - p->m_x) < 30 && std::abs(b->m_y - p->m_y) < 30) ++bullets;
        std::printf("%d p=%.1f,%.1f die=%g kill=%s near=%d\n", step, p ? p->m_x : -1, p ? p->m_y : -1,
                    p ? Var(p, VAR_die) : -1, k ? "yes" : "no", bullets);
    }
}

}  // namespace
