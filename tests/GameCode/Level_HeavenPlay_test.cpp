// A recorded walk in heaven from the test-only start at its middle checkpoint (heaven_middle, at
// the right end of its ledge): a few steps left along the ledge bring the player within reach of
// the homing turret over it, whose bullet shoots the player down; the death sequence brings the
// player back at the checkpoint, alive. A second run of the same recording ends the same way.
#include <cmath>
#include <string>

#include "GameCode/CheckpointStart.h"

using namespace checkpointtest;

namespace {

constexpr double kCheckpointX = 2880;
constexpr double kLedgeStand = 1575;  // a standing player's y on the checkpoint's ledge (top 1584)
constexpr double kTurretX = 2736, kTurretY = 1500;

struct Shot {
    int deathStep = -1;
    double deathX = 0;
    bool byBullet = false;  // a heaven bullet touched the player in the step it died
    int backStep = -1;
    double backX = 0, backY = 0;
};

class LevelHeavenPlay : public CheckpointStartTest {
protected:
    Shot Play() {
        Shot out;
        StartAtCheckpoint("heaven_middle", "heaven_shot.input");
        if (HasFatalFailure()) return out;
        CInstance* turret = nullptr;
        for (CInstance* t : InstancesOf(o_heaven_shooter))
            if (t->m_x == kTurretX && t->m_y == kTurretY) turret = t;
        EXPECT_NE(turret, nullptr) << "the turret over the checkpoint's ledge";
        double lastX = 0, lastY = 0;
        for (int step = 0; step < 300 && out.backStep < 0; ++step) {
            Frames(1);
            CInstance* p = First(o_player);
            if (!p) continue;
            const bool dead = Var(p, VAR_die) > 0.5;
            if (dead && out.deathStep < 0) {
                out.deathStep = step;
                out.deathX = lastX;
                for (CInstance* b : InstancesOf(o_heaven_bullet))
                    out.byBullet = out.byBullet || (std::fabs(b->m_x - lastX) < 12 && std::fabs(b->m_y - lastY) < 16);
            }
            if (!dead && out.deathStep >= 0 && First(o_kill) == nullptr && std::fabs(p->m_y - kLedgeStand) < 0.01) {
                out.backStep = step;
                out.backX = p->m_x;
                out.backY = p->m_y;
            }
            if (!dead) {
                lastX = p->m_x;
                lastY = p->m_y;
            }
        }
        EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
        End();
        return out;
    }
};

TEST_F(LevelHeavenPlay, ShotDownByATurretAndBackAtHeavensCheckpoint) {
    const Shot first = Play();
    ASSERT_GE(first.deathStep, 0) << "never shot";
    EXPECT_TRUE(first.byBullet) << "a heaven bullet was on the player when it died";
    EXPECT_LT(first.deathX, kCheckpointX) << "after walking left";
    const double reach = std::hypot(first.deathX - kTurretX, kLedgeStand - kTurretY);
    EXPECT_LE(reach, 128 + 6 * 20) << "within the turret's reach when it fired";
    ASSERT_GE(first.backStep, 0) << "never came back";
    EXPECT_DOUBLE_EQ(first.backX, kCheckpointX) << "back at heaven's middle checkpoint";
    EXPECT_DOUBLE_EQ(first.backY, kLedgeStand);
    const Shot second = Play();
    EXPECT_EQ(second.deathStep, first.deathStep);
    EXPECT_EQ(second.backStep, first.backStep);
    EXPECT_DOUBLE_EQ(second.deathX, first.deathX);
}

}  // namespace
