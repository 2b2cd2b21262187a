// The deadly static the fake reflection's fight leaves behind, made by its apples: one patch with
// the way, speed, life and friction its maker gives it, and the ring a burst leaves.
#pragma once

#include "GameApi.h"

namespace game::refake {

inline CInstance* Noise(CInstance*, double x, double y, double direction, double speed, double life, double friction) {
    CInstance* n = Make(o_refake_noise, x, y);
    if (!n) return nullptr;
    SetDirection(n, direction);
    SetSpeed(n, speed);
    SetFriction(n, friction);
    SetAlarm(n, 0, life);
    return n;
}

// Twelve patches outwards, one every 30 degrees (within 3 either way), at 2 plus up to `spread`
// pixels a step, and one more that stays; each lives 90 to 100 steps.
inline void Ring(CInstance* self, double x, double y, double spread) {
    for (int a = 0; a < 360; a += 30) {
        const double direction = a + Random(self, 6) - 3;
        const double speed = 2 + Random(self, spread);
        Noise(self, x, y, direction, speed, 90 + Random(self, 10), 0.3);
    }
    if (CInstance* n = Make(o_refake_noise, x, y)) SetAlarm(n, 0, 90 + Random(self, 10));
}

}  // namespace game::refake
