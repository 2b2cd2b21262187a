// The laboratory of the digital dimension: glass capsules with a soldier floating inside, mirror
// bubbles that each hold an upside-down hero, the resurrection chambers around their floating
// figures, and the still angel at the entrance. Decoration with one hook: `empty`, set once the
// power comes on, hides what a capsule or bubble holds.
#include <cmath>
#include <numbers>

#include "GameApi.h"

using namespace game;

namespace {

constexpr double kBobTurn = 2;  // degrees of bobbing phase per step
constexpr double kTealGrey = Rgb(60, 90, 90);
constexpr double kBlinkSteps = 5;                  // a bubble's violet blink
constexpr double kGreyMin = 30, kGreySpread = 15;  // and the grey between blinks, before the 5 added
constexpr double kFirstBlink = 30;
constexpr double kEntranceFrame = 2;

// The bob of `reach` pixels at the instance's phase: round(reach * sin(dir)).
double RoundedBob(CInstance* s, double reach) {
    return Call(s, s, FUNC_round, {reach * std::sin(V(s, VAR_dir) * std::numbers::pi / 180)}).Real();
}

void Turn(CInstance* s) { Script(twl_Script_twist, s, s, {kBobTurn}); }

void Sprite(CInstance* s, double sprite, double frame, double x, double y, double yscale, double colour, double alpha) {
    Call(s, s, FUNC_draw_sprite_ext, {sprite, frame, x, y, 1, yscale, 0, colour, alpha});
}

bool Emptied(CInstance* s) { return Flag(V(s, VAR_empty)); }

}  // namespace

// ---- Capsules ---------------------------------------------------------------------------------

void twl_Object_o_RRR_capsule_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_dir, Random(self, 360));
    SetV(self, VAR_caps_color, kTealGrey);
    SetV(self, VAR_bg_color, MergeColour(c_teal, c_black, 0.8));
    SetV(self, VAR_sld_color, MergeColour(kPurple, c_black, 0.5));
    SetV(self, VAR_empty, 0);
}

void twl_Object_o_RRR_capsule_Step_0(CInstance* self, CInstance*) { Turn(self); }

// The back wall, the soldier while the capsule holds one, the shell over both.
void twl_Object_o_RRR_capsule_Draw_0(CInstance* self, CInstance*) {
    const double x = self->m_x, y = self->m_y;
    Sprite(self, spr_RRR_capsule, 2, x, y, 1, V(self, VAR_bg_color), 1);
    if (!Emptied(self)) Sprite(self, spr_RRR_solder, 0, x, y + RoundedBob(self, 2), 1, V(self, VAR_sld_color), 1);
    Sprite(self, spr_RRR_capsule, 0, x, y, 1, V(self, VAR_caps_color), 1);
}

// ---- Mirror bubbles ---------------------------------------------------------------------------

void twl_Object_o_RRR_drainer_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_act, 0);
    SetVAt(self, VAR_m_color, 0, c_gray);
    SetVAt(self, VAR_m_color, 1, kPurple);
    SetV(self, VAR_b_color, MergeColour(MergeColour(c_lime, c_aqua, 0.5), c_black, 0.7));
    SetV(self, VAR_empty, 0);
    SetV(self, VAR_dir, Random(self, 360));
    SetAlarm(self, 0, kFirstBlink);
}

// Grey for 35 to 50 steps, violet for 5, in turn: the next wait comes from the state now ending.
void twl_Object_o_RRR_drainer_Alarm_0(CInstance* self, CInstance*) {
    const double act = V(self, VAR_act);
    SetAlarm(self, 0, act * (Random(self, kGreySpread) + kGreyMin) + kBlinkSteps);
    SetV(self, VAR_act, Flag(act) ? 0 : 1);
}

void twl_Object_o_RRR_drainer_Step_0(CInstance* self, CInstance*) { Turn(self); }

void twl_Object_o_RRR_drainer_Draw_0(CInstance* self, CInstance*) {
    const double x = self->m_x, y = self->m_y, bubble = V(self, VAR_b_color);
    Sprite(self, spr_RRR_mirror_bubble, 0, x, y, 1, bubble, 1);
    if (!Emptied(self)) {
        const auto colour = static_cast<int32_t>(Flag(V(self, VAR_act)) ? 1 : 0);
        Sprite(self, spr_hero_stand_r, 0, x, y - 2 + RoundedBob(self, 2), -1, VAt(self, VAR_m_color, colour), 1);
    }
    Sprite(self, spr_RRR_mirror_bubble, 1, x, y, 1, bubble, Random(self, 0.5) + 0.2);
}

// ---- Resurrection chambers --------------------------------------------------------------------

void twl_Object_o_RRR_ressuracted_decor_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_blend, c_fuchsia);
    SetV(self, VAR_dir, Random(self, 360));
    SetBlend(self, MergeColour(kPurple, c_black, 0.3));
}

// The figure itself floats, up to 3 pixels each way about its place.
void twl_Object_o_RRR_ressuracted_decor_Step_0(CInstance* self, CInstance*) {
    Turn(self);
    MoveTo(self, self->m_x, self->m_ystart + RoundedBob(self, 3));
}

void twl_Object_o_RRR_ressuracted_decor_Draw_0(CInstance* self, CInstance*) {
    const double x = self->m_x, y = self->m_y;
    Sprite(self, spr_RRR_ressuracted, 0, x, y, 1, V(self, VAR_image_blend), 1);
    Sprite(self, spr_RRR_ressuracted, 1, x, y, 1, V(self, VAR_blend), Random(self, 0.3) + 0.7);
}

void twl_Object_o_RRR_ressuracted_capsule_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, kTealGrey);
    SetImageSpeed(self, 0.5);
}

// Frame 0 shows once; the chamber then pulses through frames 1 to 6.
void twl_Object_o_RRR_ressuracted_capsule_Other_7(CInstance* self, CInstance*) { SetFrame(self, 1); }

// ---- The entrance -----------------------------------------------------------------------------

void twl_Object_o_RRR_entrance_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0);
    SetFrame(self, kEntranceFrame);
    SetBlend(self, c_maroon);
}
