// Three small devices of the world: the shimmering tiles of the mirror line, the deadly map-end
// barrier whose three layers flicker in fresh colours every step, and the bottom area's hint sign
// whose three coloured layers cycle through their frames.
#include <cmath>

#include "GameApi.h"

using namespace game;

namespace {

constexpr double kHintPhaseStep = 0.2;
constexpr double kHintPhaseEnd = 2;
constexpr int kBarrierLayers = 3;  // frames 1 to 3; frame 0 is never drawn

void DrawEdgeFrame(CInstance* self, double frame, double colour, double alpha) {
    Call(self, self, FUNC_draw_sprite_ext,
         {self->m_spriteIndex, std::trunc(frame), self->m_x, self->m_y, static_cast<double>(self->m_imageXscale),
          static_cast<double>(self->m_imageYscale), static_cast<double>(self->m_imageAngle), colour, alpha});
}

}  // namespace

// Each tile animates from a start of its own.
void twl_Object_o_mirror_edge_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.5);
    SetFrame(self, Call(self, self, FUNC_irandom, {Get(self, VAR_image_number)}).Real());
}

void twl_Object_o_end_map_Create_0(CInstance* self, CInstance*) { SetImageSpeed(self, 0); }

void twl_Object_o_end_map_Draw_0(CInstance* self, CInstance*) {
    for (int k = 1; k <= kBarrierLayers; ++k) {
        const double colour = Call(self, self, FUNC_choose, {c_white, c_orange, c_aqua, c_lime, c_yellow}).Real();
        const double alpha = Random(self, 0.5) + 0.5;
        DrawEdgeFrame(self, k, colour, alpha);
    }
}

void twl_Object_o_bottom_hint_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_index, 0);
    SetImageSpeed(self, 0);
    SetBlend(self, Call(self, self, FUNC_merge_colour, {c_green, c_black, 0.5}).Real());
    const double violet = Rgb(150, 40, 255);
    SetV(self, VAR_blend1, Call(self, self, FUNC_merge_colour, {violet, c_black, 0.5}));
    SetV(self, VAR_blend2, Call(self, self, FUNC_merge_colour, {c_orange, c_black, 0.75}));
    SetV(self, VAR_blend3, Call(self, self, FUNC_merge_colour, {c_yellow, c_black, 0.75}));
}

void twl_Object_o_bottom_hint_Step_0(CInstance* self, CInstance*) {
    const double index = V(self, VAR_index) + kHintPhaseStep;
    SetV(self, VAR_index, Above(index, kHintPhaseEnd) ? 0 : index);
}

// The base, then the three layers, each on its own frame of the phase.
void twl_Object_o_bottom_hint_Draw_0(CInstance* self, CInstance*) {
    Call(self, self, FUNC_draw_self);
    const double index = V(self, VAR_index), alpha = self->m_imageAlpha;
    Call(self, self, FUNC_draw_sprite_ext,
         {self->m_spriteIndex, std::trunc(index + 1), self->m_x, self->m_y, 1, 1, 0, V(self, VAR_blend1), alpha});
    Call(self, self, FUNC_draw_sprite_ext,
         {self->m_spriteIndex, std::trunc(index + 4), self->m_x, self->m_y, 1, 1, 0, V(self, VAR_blend2), alpha});
    Call(self, self, FUNC_draw_sprite_ext,
         {self->m_spriteIndex, std::trunc(index + 7), self->m_x, self->m_y, 1, 1, 0, V(self, VAR_blend3), alpha});
}
