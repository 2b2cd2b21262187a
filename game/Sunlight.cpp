// Sunlight shafts: a column of light (a child of the lights, so it kills the vampire) drawn as a
// textured strip that tiles the shaft's 16-pixel frame down its length, faint at the top and
// brighter towards its foot, under a pulsing glow.
#include <cmath>

#include "GameApi.h"

using namespace game;

namespace {

constexpr double kPulse = 10;     // degrees a step: one pulse every 36 steps
constexpr double kHalfWidth = 8;  // the strip is the frame's 16 pixels wide
constexpr double kTile = 16;      // pixels of shaft per repeat of the frame
constexpr double kTop = 32;       // the top part, at constant alpha
constexpr double kTopAlpha = 0.1, kFootAlpha = 0.3;
constexpr double kGlowAlpha = 0.8;

}  // namespace

void twl_Object_o_sunlight_1_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_dir, 0);
    SetImageSpeed(self, 0.2);
    SetBlend(self, c_yellow);
    SetV(self, VAR_col, c_yellow);
}

void twl_Object_o_sunlight_1_Step_0(CInstance* self, CInstance*) {
    double dir = V(self, VAR_dir) + kPulse;
    if (Above(dir, 360)) dir -= 360;
    SetV(self, VAR_dir, dir);
}

void twl_Object_o_sunlight_1_Draw_0(CInstance* self, CInstance* other) {
    const double x = self->m_x, y = self->m_y, s = self->m_imageYscale, col = V(self, VAR_col);
    const double blend = self->m_imageBlend;
    const Val texture = Call(self, other, FUNC_sprite_get_texture, {self->m_spriteIndex, self->m_imageIndex});
    // The strip samples its frame past v = 1, so repeat is on for it alone: left on, it would make
    // every later textured drawing wrap round its page.
    Call(self, other, FUNC_texture_set_repeat, {1});
    Call(self, other, FUNC_draw_primitive_begin_texture, {pr_trianglestrip, texture});
    const struct {
        double dx, dy, u, v, alpha;
    } vertices[] = {{-kHalfWidth, 0, 0, 0, kTopAlpha},
                    {kHalfWidth, 0, 1, 0, kTopAlpha},
                    {-kHalfWidth, kTop, 0, kTop / kTile, kTopAlpha},
                    {kHalfWidth, kTop, 1, kTop / kTile, kTopAlpha},
                    {-kHalfWidth, kTile * s, 0, s, kFootAlpha},
                    {kHalfWidth, kTile * s, 1, s, kFootAlpha}};
    for (const auto& p : vertices)
        Call(self, other, FUNC_draw_vertex_texture_colour, {x + p.dx, y + p.dy, p.u, p.v, col, p.alpha});
    Call(self, other, FUNC_draw_primitive_end);
    Call(self, other, FUNC_texture_set_repeat, {0});
    const double alpha = self->m_imageAlpha * kGlowAlpha;
    Call(self, other, FUNC_draw_sprite_ext, {spr_seller_energyball, self->m_imageIndex, x, y, 1, 1, 0, blend, alpha});
    const double glow = std::round(std::sin(V(self, VAR_dir) * M_PI / 180) * 3) + 3;
    Call(self, other, FUNC_draw_sprite_ext, {spr_dark_void, glow, x, y, 1, 1, 0, blend, alpha});
}
