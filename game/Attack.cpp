// Objects around the player's actions: the attack cross (one downward shot when picked up), the
// downward shot and its muzzle flash, the dust of landings and jumps, the swap and resurrection
// flashes.
#include <cmath>

#include "GameApi.h"

namespace {

constexpr double kAttackOrange = 4235519;

double V(CInstance* s, int row) { return game::Real(s, row); }
void SetAlarm(CInstance* s, int n, double steps) { game::Set(s, VAR_alarm, steps, n); }
bool InView(CInstance* s) { return game::Script(twl_Script_in_view, s, s, {64}).Real() > 0.5; }
void Sound(CInstance* s, int sound) { game::Script(twl_Script_play_snd, s, s, {sound}); }
void Vanish(CInstance* self, CInstance*) { Command_InstanceDestroy(self); }

}  // namespace

void twl_Object_o_dust_Create_0(CInstance* self, CInstance* other) {
    self->m_imageBlend = 8421504;
    self->m_imageSpeed = 0.5f;
    game::Script(twl_Script_create_reflection, self, other, {o_visuals});
}
void twl_Object_o_dust_Step_0(CInstance* self, CInstance* other) {
    game::Script(twl_Script_handle_reflection, self, other);
}
void twl_Object_o_dust_Destroy_0(CInstance* self, CInstance* other) {
    game::Script(twl_Script_remove_reflection, self, other);
}
void twl_Object_o_dust_Other_7(CInstance* self, CInstance* other) { Vanish(self, other); }

void twl_Object_o_ressuract_eff_Create_0(CInstance* self, CInstance*) { self->m_imageSpeed = 0.5f; }
void twl_Object_o_ressuract_eff_Other_7(CInstance* self, CInstance* other) { Vanish(self, other); }

void twl_Object_o_attack_cross_Create_0(CInstance* self, CInstance*) {
    self->m_imageBlend = static_cast<uint32_t>(kAttackOrange);
    self->m_imageSpeed = 0;
    game::Set(self, VAR_act, 1);
    game::Set(self, VAR_timeout, 150);
    SetAlarm(self, 0, V(self, VAR_timeout));
    if (InView(self)) Sound(self, snd_battle_cross_drop);
}

void twl_Object_o_attack_cross_Step_0(CInstance* self, CInstance*) {
    const double act = V(self, VAR_act);
    if (std::fabs(act) <= g_MathEpsilon) {
        if (self->m_vspeed > 8) self->SetSpeed(8);
        const double found = game::Call(self, self, FUNC_collision_line,
                                        {self->m_x, self->m_y, self->m_x, self->m_y + self->m_vspeed, o_wall_1, 0, 0})
                                 .Real();
        if (CInstance* wall = found >= 100000 ? Command_InstanceFind(static_cast<int32_t>(found), 0) : nullptr) {
            self->SetPosition(self->m_x, static_cast<float>(wall->m_y - V(wall, VAR_height) / 2 - 8));
            self->m_imageIndex = 0;
            self->m_imageSpeed = 0;
            SetAlarm(self, 0, V(self, VAR_timeout));
            self->SetVspeed(0);
            self->m_gravity = 0;
            game::Set(self, VAR_act, 1);
            self->m_imageAlpha = 1;
            if (InView(self)) Sound(self, snd_battle_cross_land);
        }
    } else if (std::fabs(act - 2) <= g_MathEpsilon) {
        self->m_visible = !self->m_visible;
    }
}

void twl_Object_o_attack_cross_Alarm_0(CInstance* self, CInstance*) {
    if (std::fabs(V(self, VAR_act) - 2) > g_MathEpsilon) {
        game::Set(self, VAR_act, 2);
        SetAlarm(self, 0, 45);
    } else {
        Command_InstanceDestroy(self);
    }
}

void twl_Object_o_attack_cross_Other_10(CInstance* self, CInstance*) {
    CInstance* burst = Command_InstanceCreate(o_eff_void, self->m_x, self->m_y);
    game::Set(self, VAR_void, burst ? burst->m_id : -4);
    if (burst) burst->m_imageBlend = self->m_imageBlend;
}

void twl_Object_o_hero_down_shoot_Create_0(CInstance* self, CInstance*) {
    Command_InstanceCreate(o_hero_down_shoot_eff, self->m_x, self->m_y);
    self->m_imageBlend = static_cast<uint32_t>(kAttackOrange);
    self->SetVspeed(8);
    Sound(self, snd_hero_shoot);
}
void twl_Object_o_hero_down_shoot_Step_0(CInstance* self, CInstance*) {
    const double found = game::Call(self, self, FUNC_collision_line,
                                    {self->m_x - 5, self->m_y, self->m_x + 5, self->m_y + self->m_vspeed, o_platform, 0, 0})
                             .Real();
    if (found > 0) Command_InstanceDestroy(self);
}
void twl_Object_o_hero_down_shoot_Destroy_0(CInstance* self, CInstance*) {
    if (CInstance* puff = Command_InstanceCreate(o_death_void, self->m_x, self->m_y)) puff->m_imageBlend = self->m_imageBlend;
}
void twl_Object_o_hero_down_shoot_Other_7(CInstance* self, CInstance*) {
    self->m_imageSpeed = 0;
    self->m_imageIndex = static_cast<float>(self->GetImageNumber() - 1);
}

void twl_Object_o_swap_effect_Create_0(CInstance* self, CInstance*) {
    self->m_imageBlend =
        static_cast<uint32_t>(game::Call(self, self, FUNC_merge_color, {16776960, 16711680, 0.6}).Real());
}
void twl_Object_o_swap_effect_Other_7(CInstance* self, CInstance* other) { Vanish(self, other); }

void twl_Object_o_hero_down_shoot_eff_Create_0(CInstance* self, CInstance*) {
    self->m_imageBlend = static_cast<uint32_t>(kAttackOrange);
    self->m_imageSpeed = 0.5f;
}
void twl_Object_o_hero_down_shoot_eff_Other_7(CInstance* self, CInstance* other) { Vanish(self, other); }
