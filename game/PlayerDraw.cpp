// The player's drawing: wings, the soul while the meter refills, the reflector and mirror-line
// beams and images, the character, its reflection in the world's mirror line and the charge glow.
#include <cmath>

#include "GameApi.h"

using namespace game;

namespace {
// Sprite and image indices go over as their integer parts, positions, scales and alphas as
// single-precision values.
Val Index(double v) { return std::trunc(v); }
Val Single(double v) { return static_cast<double>(static_cast<float>(v)); }

// Rotation is fixed at 0, and the image index loses its fraction: 2.75 draws image 2.
void DrawSpriteSingle(CInstance* s, double sprite, double image, double x, double y, double xs, double ys,
                      double colour, double alpha) {
    Call(s, s, FUNC_draw_sprite_ext,
         {Index(sprite), Index(image), Single(x), Single(y), Single(xs), Single(ys), 0, colour, Single(alpha)});
}
// Draws the top left w by h area of image 0 with its corner at x, y. A negative xs or ys makes the
// strip run left or up from that point, so callers pass a positive size and put the direction in
// the scale.
void SpritePartExt(CInstance* s, int sprite, double w, double h, double x, double y, double xs, double ys,
                   double colour, double alpha) {
    Call(s, s, FUNC_draw_sprite_part_ext,
         {sprite, 0, 0, 0, Single(w), Single(h), Single(x), Single(y), Single(xs), Single(ys), colour, Single(alpha)});
}

// The hero sprite of the same pose for a vampire sprite; any other sprite unchanged.
int HumanSilhouette(int sprite) {
    static const int kPairs[][2] = {{spr_vamp_stand_l, spr_hero_stand_l}, {spr_vamp_stand_r, spr_hero_stand_r},
                                    {spr_vamp_jump_l, spr_hero_jump_l},   {spr_vamp_jump_r, spr_hero_jump_r},
                                    {spr_vamp_run_l, spr_hero_run_l},     {spr_vamp_run_r, spr_hero_run_r}};
    for (const auto& p : kPairs)
        if (p[0] == sprite) return p[1];
    return sprite;
}

// Beams and mirror images of the two powers, drawn only with a full meter.
void PowerVisuals(CInstance* s) {
    const double x = s->m_x, y = s->m_y;
    if (Flag(GlobalReal(GLOBAL_IS_REFLECTOR))) {
        if (CInstance* r = Find(V(s, VAR_reflector))) {
            // The signed offset gives the beam its direction. With the player at x 100 and the
            // reflector at 130, dx is 30: the beam runs 60 to the right, through the reflector,
            // and ends at 160, where the image stands.
            const double dx = r->m_x - x;
            const double c = Call(s, s, FUNC_merge_color, {c_aqua, c_blue, 0.6}).Real();
            SpritePartExt(s, spr_hor_reflector_hud, 2 * std::fabs(dx), 1, x, y - 2, Sign(dx), 1, c,
                          0.2 + Random(s, 0.3));
            DrawSpriteSingle(s, s->m_spriteIndex, s->m_imageIndex, r->m_x - (x - r->m_x), y, -1, 1, c,
                             0.2 + Random(s, 0.5));
        }
    }
    // A height in room coordinates; the respawn event sets it to -1, which the test below takes as
    // no line.
    const double line = V(s, VAR_reflexor);
    if (Flag(GlobalReal(GLOBAL_IS_REFLEXOR)) && Above(line, 0)) {
        // With y 200 and the line at 150, dy is -50: the beam runs 100 upwards and the upside-down
        // image stands at 2 * 150 - 200 = 100.
        const double dy = line - y;
        SpritePartExt(s, spr_ver_reflector_hud, 1, 2 * std::fabs(dy), x, y, 1, Sign(dy), c_red, 0.2 + Random(s, 0.3));
        DrawSpriteSingle(s, s->m_spriteIndex, s->m_imageIndex, x, 2 * line - y, 1, -1, c_red, 0.2 + Random(s, 0.5));
    }
}

}  // namespace

void twl_Object_o_player_Draw_0(CInstance* self, CInstance* other) {
    const double x = self->m_x, y = self->m_y;
    // Negative vspeed is upwards, so the wings show only while the player rises.
    if (Eq(V(self, VAR_air), 2) && Below(self->m_vspeed, 0))
        DrawSpriteSingle(self, spr_hero_wings, V(self, VAR_wings_index), x, y, 1, 1, c_dkgray, 1);

    const Value* meter = Code_GlobalSlot(GLOBAL_IMMORTAL);
    const Value* full = Code_GlobalSlot(GLOBAL_MAX_IMMORTAL);
    // A global that is absent or not a real number counts as not refilling, so the power visuals
    // are drawn then too.
    const bool refilling =
        meter && full && meter->Kind() == VALUE_REAL && full->Kind() == VALUE_REAL && Below(meter->real, full->real);
    if (refilling) {
        double index = V(self, VAR_index) + 1;
        if (index > Call(self, self, FUNC_sprite_get_number, {spr_player_soul}).Real()) index = 0;
        Set(self, VAR_index, index);
        // The emptier the meter, the stronger the soul: 25 of 100 gives a ratio of 0.25 and an
        // alpha of 0.2 + 0.5 * 0.75 = 0.575. The zero check avoids a division by zero.
        const double ratio = full->real != 0 ? meter->real / full->real : 0;
        DrawSpriteSingle(self, spr_player_soul, index, x, y, 1, 1, c_red, 0.2 + 0.5 * (1 - ratio));
    } else {
        PowerVisuals(self);
    }

    // What was drawn above lies behind the character; what follows lies over it.
    Call(self, self, FUNC_draw_self);

    const double blendAlpha = self->m_imageAlpha;
    // The vampire form casts no reflection. For the others, an edge at 300 and y 280 put the
    // flipped image at 320.
    if (!Flag(V(self, VAR_is_vampire))) {
        const double edge = GlobalReal(GLOBAL_MIRROR_EDGE);
        DrawSpriteSingle(self, self->m_spriteIndex, self->m_imageIndex, x, edge + (edge - y), self->m_imageXscale,
                         -self->m_imageYscale, self->m_imageBlend, blendAlpha * (Random(self, 0.5) + 0.5));
    }
    // Charge is set by picking up an attack cross and cleared at the respawn. The glow takes the
    // human pose even over the vampire form.
    if (Flag(V(self, VAR_charge)))
        DrawSpriteSingle(self, HumanSilhouette(self->m_spriteIndex), self->m_imageIndex, x, y, self->m_imageXscale,
                         self->m_imageYscale, c_orange, blendAlpha * (Random(self, 0.5) + 0.5));
}
