// The screen-face boss's panel cells and hazards: the deadly screens (which end the player's
// soul) and the weak points (which the soul bursts, costing the boss a hit point), both growing in
// when made and shrinking out once the boss closes them; the traps that sweep half the panel; and
// the blast that covers the whole panel for a few steps. Traps and blast kill the player's body,
// which frees the soul that alone can hurt the boss.
#include "GameApi.h"

using namespace game;

namespace {

constexpr double kGrow = 0.25;  // frames per step while growing in or shrinking out
constexpr int kRing = 20;       // degrees between the fragments of one ring

// Grows in to the last frame and holds while `dead` is 0; once it is set, shrinks back to frame 0
// and then goes.
void GrowOrShrink(CInstance* self) {
    const double index = self->m_imageIndex;
    if (!Flag(V(self, VAR_dead))) {
        if (Below(index, self->GetImageNumber() - 1)) SetFrame(self, index + kGrow);
    } else if (Above(index, 0)) {
        SetFrame(self, index - kGrow);
    } else {
        Destroy(self);
    }
}

}  // namespace

// ---- Screens ---------------------------------------------------------------------------------

void twl_Object_o_smilescreen_screen_Create_0(CInstance* self, CInstance* other) {
    twl_Object_o_kill_screen_Create_0(self, other);
    SetV(self, VAR_dead, 0);
}

void twl_Object_o_smilescreen_screen_Step_0(CInstance* self, CInstance* other) {
    twl_Object_o_kill_screen_Step_0(self, other);
    GrowOrShrink(self);
}

// ---- Weak points -----------------------------------------------------------------------------

void twl_Object_o_smilescreen_weakpoint_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_fade, 0);
    SetImageSpeed(self, 0);
    SetAlpha(self, 0.5);
    SetBlend(self, c_red);
    SetV(self, VAR_owner, noone);
    SetV(self, VAR_dead, 0);
}

// The glow shows only while a soul is about.
void twl_Object_o_smilescreen_weakpoint_Step_0(CInstance* self, CInstance*) {
    if (Count(o_kill) > 0) {
        SetAlpha(self, 0.3 + Random(self, 0.2));
        SetV(self, VAR_fade, 0.5 + Random(self, 0.2));
    } else {
        SetV(self, VAR_fade, 0);
        SetAlpha(self, Random(self, 0.5));
    }
    GrowOrShrink(self);
}

void twl_Object_o_smilescreen_weakpoint_Draw_0(CInstance* self, CInstance* other) {
    Call(self, other, FUNC_draw_sprite_ext,
         {spr_smweakpoint, 1, self->m_x, self->m_y, 1, 1, 0, V(self, VAR_image_blend), V(self, VAR_fade)});
    Call(self, other, FUNC_draw_self);
}

// The soul bursts it (shrinking out or not): a red burst, two rings of fragments, and one hit
// point off its boss.
void twl_Object_o_smilescreen_weakpoint_Collision_7(CInstance* self, CInstance*) {
    const double x = self->m_x, y = self->m_y;
    CInstance* burst = Make(o_helelvator_shoot_effect, x, y);
    for (int angle = 0; angle < 360; angle += kRing) {
        if (CInstance* fast = Make(o_kill_eff_2, x, y)) {
            SetDirection(fast, angle);
            SetSpeed(fast, 2);
            SetBlend(fast, c_red);
        }
        if (CInstance* slow = Make(o_kill_eff_2, x, y)) {
            SetDirection(slow, angle + kRing / 2);
            SetBlend(slow, c_red);
            SetSpeed(slow, 1);
        }
    }
    if (burst) {
        SetSprite(burst, spr_smscreen_weak_destroy);
        SetV(burst, VAR_depth, -55);
        SetBlend(burst, c_red);
    }
    Sound(self, snd_smileface_damage, 0.8, 0.2);
    Script(twl_Script_Shake, self, self, {2});
    if (CInstance* boss = Find(V(self, VAR_owner))) SetV(boss, VAR_hp, V(boss, VAR_hp) - 1);
    Destroy(self);
}

// ---- Traps -----------------------------------------------------------------------------------

void twl_Object_o_smilescreen_trap_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.5);
    SetBlend(self, c_red);
    SetV(self, VAR_target_x, self->m_x);
    SetV(self, VAR_hsp, 4);
    SetV(self, VAR_state, 0);
    SetAlarm(self, 0, 30);
}

void twl_Object_o_smilescreen_trap_Alarm_0(CInstance* self, CInstance*) { SetV(self, VAR_state, 1); }

// Within half a step of its target it goes; otherwise it moves on by its speed.
void twl_Object_o_smilescreen_trap_Step_0(CInstance* self, CInstance*) {
    if (Eq(V(self, VAR_state), 0)) return;
    const double target = V(self, VAR_target_x), hsp = V(self, VAR_hsp);
    const double x = self->m_x;
    if (!Above(std::fabs(x - target) - hsp * 0.5, 0)) {
        Destroy(self);
        return;
    }
    if (!Eq(x, target)) MoveTo(self, x + (target > x ? 1 : -1) * hsp, self->m_y);
}

// The bar, and a spark at its far end.
void twl_Object_o_smilescreen_trap_Draw_0(CInstance* self, CInstance* other) {
    Call(self, other, FUNC_draw_self);
    Call(self, other, FUNC_draw_sprite_ext,
         {spr_jelly_elec_spark, self->m_imageIndex, self->m_x, self->m_y - 48 * self->m_imageYscale, 1, 1, 0,
          V(self, VAR_image_blend), self->m_imageAlpha});
}

// ---- The blast -------------------------------------------------------------------------------

// Invisible, over the whole 224 x 96 panel, for 5 steps.
void twl_Object_o_smilescreen_damage_Create_0(CInstance* self, CInstance*) {
    SetXscale(self, 14);
    SetYscale(self, 6);
    SetAlarm(self, 0, 5);
}

void twl_Object_o_smilescreen_damage_Alarm_0(CInstance* self, CInstance*) { Destroy(self); }
