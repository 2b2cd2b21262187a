// The hero's look, shared by the player and the figures that take its shape.
#pragma once

#include "GameApi.h"

namespace game {

// The hero's sprites facing left (index 0) and right (index 1), standing, jumping and running.
inline void SetHeroSprites(CInstance* self) {
    struct Pair {
        int row, left, right;
    };
    static const Pair kSprites[] = {{VAR_spr_stand, spr_hero_stand_l, spr_hero_stand_r},
                                    {VAR_spr_jump, spr_hero_jump_l, spr_hero_jump_r},
                                    {VAR_spr_run, spr_hero_run_l, spr_hero_run_r}};
    for (const Pair& p : kSprites) {
        SetVAt(self, p.row, 0, p.left);
        SetVAt(self, p.row, 1, p.right);
    }
}

}  // namespace game
