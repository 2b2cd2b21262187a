// The red beam over the coffin's landing place in the bottom area, dark until the first ride
// down, and the motes that drift up out of the ground while it shines.
#include "GameApi.h"

using namespace game;

namespace {

constexpr double kMoteEvery = 20;  // steps between motes (the alarm runs whether lit or not)
constexpr double kFadeIn = 0.05;   // beam strength gained a step after switching on
constexpr double kHalfWidth = 24;
constexpr double kBeamHeight = 256;
constexpr double kMoteSpread = 40;  // motes rise from this wide a strip at the foot of the beam
constexpr double kMoteDepth = 8;    // and up to this far above it
constexpr double kMoteAlpha = 0.3;  // a mote's drawn alpha at full strength
constexpr double kTriangleFan = 6;  // draw_primitive_begin's kind

void Vertex(CInstance* self, double x, double y, double colour, double alpha) {
    Call(self, self, FUNC_draw_vertex_colour, {x, y, colour, alpha});
}

}  // namespace

void twl_Object_o_bottom_light_Create_0(CInstance* self, CInstance*) {
    SetAlarm(self, 0, kMoteEvery);
    SetAlpha(self, 0);
}

// Switched on by the first ride down.
void twl_Object_o_bottom_light_Other_10(CInstance* self, CInstance*) {
    Sound(self, snd_coffin_light);
    SetVisible(self, true);
}

void twl_Object_o_bottom_light_Step_0(CInstance* self, CInstance*) {
    const double alpha = self->m_imageAlpha;
    if (self->m_visible && Below(alpha, 1)) SetAlpha(self, alpha + kFadeIn);
}

void twl_Object_o_bottom_light_Alarm_0(CInstance* self, CInstance*) {
    SetAlarm(self, 0, kMoteEvery);
    if (!self->m_visible) return;
    const double x = self->m_x - kMoteSpread / 2 + Random(self, kMoteSpread);
    const double y = self->m_y - Random(self, kMoteDepth);
    Make(o_bottom_light_ground, x, y);
}

// A quad 48 wide and 256 high, red and flickering at its foot, fading out at its top.
void twl_Object_o_bottom_light_Draw_0(CInstance* self, CInstance*) {
    const double x = self->m_x, y = self->m_y, strength = self->m_imageAlpha * 0.4;
    Call(self, self, FUNC_draw_primitive_begin, {kTriangleFan});
    Vertex(self, x - kHalfWidth, y, c_red, strength + Random(self, 0.1));
    Vertex(self, x + kHalfWidth, y, c_red, strength + Random(self, 0.1));
    Vertex(self, x + kHalfWidth, y - kBeamHeight, c_fuchsia, 0);
    Vertex(self, x - kHalfWidth, y - kBeamHeight, c_fuchsia, 0);
    Call(self, self, FUNC_draw_primitive_end);
}

void twl_Object_o_bottom_light_ground_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_act, 0);
    SetV(self, VAR_alpha, 0);
    SetAlpha(self, 0);
    SetAlarm(self, 0, 45 + Random(self, 60));
    SetImageSpeed(self, 0);
    SetFrame(self, Call(self, self, FUNC_irandom, {Get(self, VAR_image_number)}).Real());
    SetV(self, VAR_aaa, 0.01 + Random(self, 0.04));
    const double red = 100 + Random(self, 150);
    SetBlend(self, Call(self, self, FUNC_make_colour_rgb, {red, 0, 0}).Real());
    SetVspeed(self, -0.5 - Random(self, 3));
}

void twl_Object_o_bottom_light_ground_Alarm_0(CInstance* self, CInstance*) { SetV(self, VAR_act, 1); }

// Fades in while it floats, then out at its own rate, and is gone.
void twl_Object_o_bottom_light_ground_Step_0(CInstance* self, CInstance*) {
    double alpha = V(self, VAR_alpha);
    if (Eq(V(self, VAR_act), 0) && Below(alpha, 1)) SetV(self, VAR_alpha, alpha += 0.1);
    if (Eq(V(self, VAR_act), 1)) {
        if (Above(alpha, 0)) SetV(self, VAR_alpha, alpha -= V(self, VAR_aaa));
        else Destroy(self);
    }
    SetAlpha(self, alpha * kMoteAlpha);
}
