// What the graveyard fight's files share: its colours, angles in degrees, a sound at a set pitch,
// an instance's id as game code holds it, and the dark burst and debris its pieces leave.
#pragma once

#include <cmath>

#include "GameApi.h"

namespace game::graveyard {

inline constexpr double kMagenta = c_fuchsia;

inline double Rad(double degrees) { return degrees * 3.14159265358979323846 / 180; }

// play_snd with a fixed pitch.
inline void SoundPitched(CInstance* s, int sound, double pitch) { Script(twl_Script_play_snd, s, s, {sound, pitch}); }

// The id of a made instance, noone when none was made.
inline double IdOf(const CInstance* i) { return i ? static_cast<double>(i->m_id) : static_cast<double>(noone); }

// A dark burst at (x, y) in `colour`.
inline CInstance* DarkBurst(double x, double y, double colour) {
    CInstance* burst = Make(o_death_void, x, y);
    if (burst) SetBlend(burst, colour);
    return burst;
}

// `n` pieces of debris thrown up from (x, y).
inline void Debris(double x, double y, int n) {
    for (int i = 0; i < n; ++i) Make(o_death_ground, x, y);
}

// A bullet each way along the ground from (x, y), at 6 pixels a step.
inline void BulletPair(double x, double y) {
    for (double h : {6.0, -6.0})
        if (CInstance* bullet = Make(o_death_bullet, x, y)) SetHspeed(bullet, h);
}

// The line from (x1, y1) to (x2, y2) meets an instance of `object` (its children too): the first
// one, or null.
inline CInstance* LineHit(CInstance* s, double x1, double y1, double x2, double y2, int object) {
    return Find(CollisionLine(s, x1, y1, x2, y2, object));
}

// The graveyard's figure as the opening, the boss and its closing scene draw it: its body, then
// its sword in the same place, both bobbing `bob` pixels.
inline void DrawFigureWithSword(CInstance* self, double bob) {
    const double x = self->m_x, y = self->m_y + bob;
    const double xs = self->m_imageXscale, ys = self->m_imageYscale, angle = self->m_imageAngle;
    const double alpha = self->m_imageAlpha;
    Call(
        self, self, FUNC_draw_sprite_ext,
        {self->m_spriteIndex, self->m_imageIndex, x, y, xs, ys, angle, static_cast<double>(self->m_imageBlend), alpha});
    Call(self, self, FUNC_draw_sprite_ext,
         {spr_death_sword, V(self, VAR_sword_index), x, y, xs, ys, angle, V(self, VAR_sword_blend), alpha});
}

}  // namespace game::graveyard
