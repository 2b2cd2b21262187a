// What the shop-keeper's fight shares between its files: the fight's colour, the teleport flash
// the boss and the shop-keeper show up and vanish in, and the small calls its objects make often.
#pragma once

#include "Story.h"

namespace game::seller {

// The tint of most of the fight's objects: aqua mixed 60 % towards blue.
inline double Colour(CInstance*) { return AquaBlue(); }

// A teleport flash 8 pixels below `s` (mirrored upwards with `yscale` -1).
inline void TeleportFlash(CInstance* s, double yscale = 1) {
    if (CInstance* flash = Make(o_seller_teleport, s->m_x, s->m_y + 8)) {
        if (!Eq(yscale, 1)) SetYscale(flash, yscale);
    }
}

// A big explosion (the fight's deadly blast) at (x, y) with the given sprite, colour and speed.
inline CInstance* Blast(double x, double y, double sprite, double colour, double speed) {
    CInstance* e = Make(o_seller_explosion, x, y);
    if (!e) return nullptr;
    SetSprite(e, sprite);
    SetBlend(e, colour);
    SetImageSpeed(e, speed);
    return e;
}

// The link station nearest to `s`; null when the room has none.
inline CInstance* NearestStation(CInstance* s) {
    return Find(Call(s, s, FUNC_instance_nearest, {s->m_x, s->m_y, o_link_station}).Real());
}

}  // namespace game::seller
