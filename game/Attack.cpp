// Objects around the player's actions: the attack cross (one downward shot when picked up), the
// downward shot and its muzzle flash, the dust of landings and jumps, the swap and resurrection
// flashes.
#include "GameApi.h"

using namespace game;

namespace {

// The attack cross's states (`act`): falling, lying (it can be picked up), blinking before it goes.
constexpr double kCrossFalling = 0, kCrossLying = 1, kCrossBlinking = 2;
constexpr double kCrossHeard = 64;  // a cross is heard within this many pixels of the view

}  // namespace

// The dust has a mirrored copy for its whole life: made here, handled in Step and removed in
// Destroy. It plays half a frame a step.
void twl_Object_o_dust_Create_0(CInstance* self, CInstance* other) {
    SetBlend(self, c_gray);
    SetImageSpeed(self, 0.5);
    Script(twl_Script_create_reflection, self, other, {o_visuals});
}
void twl_Object_o_dust_Step_0(CInstance* self, CInstance* other) { Script(twl_Script_handle_reflection, self, other); }
// Removing the copy here rather than at the animation's end means that destroying the dust by
// another route takes the copy along too.
void twl_Object_o_dust_Destroy_0(CInstance* self, CInstance* other) {
    Script(twl_Script_remove_reflection, self, other);
}
void twl_Object_o_dust_Other_7(CInstance* self, CInstance*) { Destroy(self); }

void twl_Object_o_ressuract_eff_Create_0(CInstance* self, CInstance*) { SetImageSpeed(self, 0.5); }
void twl_Object_o_ressuract_eff_Other_7(CInstance* self, CInstance*) { Destroy(self); }

// A new cross starts out lying, so the falling branch of Step runs only if `act` is changed
// afterwards. Left alone it lies for 150 steps and blinks for 45, 195 in all.
void twl_Object_o_attack_cross_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_orange);
    SetImageSpeed(self, 0);
    SetV(self, VAR_act, kCrossLying);
    SetV(self, VAR_timeout, 150);
    SetAlarm(self, 0, V(self, VAR_timeout));
    if (InView(self, kCrossHeard)) Sound(self, snd_battle_cross_drop);
}

void twl_Object_o_attack_cross_Step_0(CInstance* self, CInstance*) {
    const double act = V(self, VAR_act);
    if (Eq(act, kCrossFalling)) {
        // The cap comes before the probe, so for a cross dropping straight down the line below
        // reaches 8 pixels at most.
        if (self->m_vspeed > 8) SetSpeed(self, 8);
        // Looks from the centre along this step's fall, so a wall is met before the cross can pass
        // into it.
        const double found = Call(self, self, FUNC_collision_line,
                                  {self->m_x, self->m_y, self->m_x, self->m_y + self->m_vspeed, o_wall_1, 0, 0})
                                 .Real();
        if (CInstance* wall = Find(found)) {
            // The wall's y is its middle. With a wall at y 200 and a height of 32, the top is at
            // 184 and the cross rests at 176.
            MoveTo(self, self->m_x, wall->m_y - V(wall, VAR_height) / 2 - 8);
            SetFrame(self, 0);
            SetImageSpeed(self, 0);
            // Restarts the countdown, so that the full lying time is counted from the landing and
            // not from the creation.
            SetAlarm(self, 0, V(self, VAR_timeout));
            // Speed and gravity must both go before the state changes: a lying cross no longer
            // looks for walls and would sink through this one.
            SetVspeed(self, 0);
            SetGravity(self, 0);
            SetV(self, VAR_act, kCrossLying);
            SetAlpha(self, 1);
            if (InView(self, kCrossHeard)) Sound(self, snd_battle_cross_land);
        }
    } else if (Eq(act, kCrossBlinking)) {
        SetVisible(self, !self->m_visible);
    }
}

// One alarm serves two stages. The first ring switches to blinking and sets 45 more steps; the
// second, finding the cross already blinking, removes it.
void twl_Object_o_attack_cross_Alarm_0(CInstance* self, CInstance*) {
    if (!Eq(V(self, VAR_act), kCrossBlinking)) {
        SetV(self, VAR_act, kCrossBlinking);
        SetAlarm(self, 0, 45);
    } else {
        Destroy(self);
    }
}

// `void` ends up holding the burst's id, or noone when none could be made, so it never keeps an
// older id.
void twl_Object_o_attack_cross_Other_10(CInstance* self, CInstance*) {
    CInstance* burst = Make(o_eff_void, self->m_x, self->m_y);
    SetV(self, VAR_void, burst ? burst->m_id : noone);
    if (burst) SetBlend(burst, self->m_imageBlend);
}

void twl_Object_o_hero_down_shoot_Create_0(CInstance* self, CInstance*) {
    Make(o_hero_down_shoot_eff, self->m_x, self->m_y);
    SetBlend(self, c_orange);
    SetVspeed(self, 8);
    Sound(self, snd_hero_shoot);
}
void twl_Object_o_hero_down_shoot_Step_0(CInstance* self, CInstance*) {
    // The probe is a slanted line, 10 pixels wide and one step's fall deep: a shot at (100, 200)
    // with speed 8 checks from (95, 200) to (105, 208).
    const double found = Call(self, self, FUNC_collision_line,
                              {self->m_x - 5, self->m_y, self->m_x + 5, self->m_y + self->m_vspeed, o_platform, 0, 0})
                             .Real();
    // A miss comes back as noone, which is negative, while instance ids are positive.
    if (found > 0) Destroy(self);
}
void twl_Object_o_hero_down_shoot_Destroy_0(CInstance* self, CInstance*) {
    if (CInstance* puff = Make(o_death_void, self->m_x, self->m_y)) SetBlend(puff, self->m_imageBlend);
}
// At the animation's end the shot is frozen on its last frame instead of looping, and flies on.
// Frames count from 0, hence the minus one.
void twl_Object_o_hero_down_shoot_Other_7(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0);
    SetFrame(self, self->GetImageNumber() - 1);
}

// 0.6 of the way from aqua (0, 255, 255) to blue (0, 0, 255) gives (0, 102, 255).
void twl_Object_o_swap_effect_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, Call(self, self, FUNC_merge_color, {c_aqua, c_blue, 0.6}).Real());
}
void twl_Object_o_swap_effect_Other_7(CInstance* self, CInstance*) { Destroy(self); }

void twl_Object_o_hero_down_shoot_eff_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_orange);
    SetImageSpeed(self, 0.5);
}
void twl_Object_o_hero_down_shoot_eff_Other_7(CInstance* self, CInstance*) { Destroy(self); }
