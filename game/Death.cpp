// The death sequence o_kill (a normal death fading to black and respawning at the last save, or
// an immortal revive as a red soul that drains the ability meter) and its effect objects: the
// dying figure, the flash, the fragments and the soul sparks.
#include <cmath>

#include "GameApi.h"

using game::Val;

namespace {

double V(CInstance* s, int row) { return game::Real(s, row); }
void SetV(CInstance* s, int row, const Val& v) { game::Set(s, row, v); }
bool Flag(double v) { return v > 0.5; }
bool Eq(double a, double b) { return std::fabs(a - b) <= g_MathEpsilon; }
double Random(CInstance* s, double a) { return game::Call(s, s, FUNC_random, {a}).Real(); }
bool Held(CInstance* s, const char* action) { return game::Script(twl_Script_ACS_held, s, s, {action}).Real() > 0.5; }
void SetAlarm(CInstance* s, int n, double steps) { game::Set(s, VAR_alarm, steps, n); }
void ToggleVisible(CInstance* s) { s->m_visible = !s->m_visible; }
constexpr double kSoulFlash = 150 | (40 << 8) | (255 << 16);  // make_colour_rgb(150, 40, 255)

void Vibrate(CInstance* s, double strength) {
    const double pad = game::GlobalReal(GLOBAL_JOY_ID);
    if (pad >= -g_MathEpsilon) game::Call(s, s, FUNC_gamepad_set_vibration, {pad, strength, strength});
}

void Flash(CInstance* at, double parent) {
    if (CInstance* flash = Command_InstanceCreate(o_eff_void, at->m_x, at->m_y)) {
        SetV(flash, VAR_parent, parent);
        flash->m_imageBlend = static_cast<uint32_t>(kSoulFlash);
    }
}

bool Near(CInstance* s, double radius, int object) {
    return game::Call(s, s, FUNC_collision_circle, {s->m_x, s->m_y, radius, object, 0, 0}).Real() > 0;
}
bool WallFree(CInstance* s, double x, double y) {
    return !(game::Call(s, s, FUNC_collision_circle, {x, y, 6, o_wall, 0, 0}).Real() > 0);
}

// The soul, steered while the meter lasts, then the player put back where it is.
void SoulStep(CInstance* self) {
    if (Command_InstanceNumber(o_refake) == 0 && Command_InstanceNumber(o_smilescreen) == 0)
        game::With(self, self, o_viewer, [](CInstance* viewer, CInstance* soul) { SetV(viewer, VAR_obj, soul->m_id); });
    const double meter = game::GlobalReal(GLOBAL_IMMORTAL);
    if (meter > g_MathEpsilon) {
        game::SetGlobal(GLOBAL_IMMORTAL, meter - 1);
        const int dx = int(Held(self, "right")) - int(Held(self, "left"));
        const int dy = int(Held(self, "down")) - int(Held(self, "up"));
        if ((dx == 0 && dy == 0) || !Flag(game::GlobalReal(GLOBAL_SOUL_CONTROL))) return;
        const double dir = game::Call(self, self, FUNC_point_direction, {0, 0, dx, dy}).Real();
        const double spd = V(self, VAR_spd);
        const double mx = game::Call(self, self, FUNC_lengthdir_x, {spd, dir}).Real();
        const double my = game::Call(self, self, FUNC_lengthdir_y, {spd, dir}).Real();
        const double x = self->m_x, y = self->m_y;
        if (WallFree(self, x + mx, y + my))
            self->SetPosition(static_cast<float>(x + mx), static_cast<float>(y + my));
        else if (WallFree(self, x + mx, y))
            self->SetPosition(static_cast<float>(x + mx), self->m_y);
        else if (WallFree(self, x, y + my))
            self->SetPosition(self->m_x, static_cast<float>(y + my));
        return;
    }
    game::With(self, self, o_player, [](CInstance* player, CInstance* soul) {
        player->SetPosition(soul->m_x, soul->m_y);
        const double w = V(player, VAR_width), h = V(player, VAR_height);
        const double x = player->m_x, y = player->m_y;
        const double found =
            game::Call(player, player, FUNC_collision_rectangle, {x - w / 2, y - h / 2 - 1, x, y, o_wall, 0, 0}).Real();
        if (CInstance* wall = found >= 100000 ? Command_InstanceFind(static_cast<int32_t>(found), 0) : nullptr)
            player->SetPosition(player->m_x, static_cast<float>(wall->m_y + V(wall, VAR_height) / 2 + h / 2));
        SetV(player, VAR_air, V(player, VAR_max_jump));
        player->m_gravity = static_cast<float>(V(player, VAR_grav));
        SetV(player, VAR_die, 0);
        game::Call(player, soul, FUNC_event_user, {1});
        Flash(player, player->m_id);
    });
    game::Script(twl_Script_play_snd, self, self, {snd_ressuract});
    if (game::GlobalReal(GLOBAL_JOY_ID) >= 0) game::Call(self, self, FUNC_gamepad_set_vibration, {game::GlobalReal(GLOBAL_JOY_ID), 0, 0});
    Command_InstanceDestroy(self);
}

void BecomeDeath(CInstance* self) {
    if (V(self, VAR_action) - 2 > g_MathEpsilon) game::Call(self, self, FUNC_event_user, {0});
}

}  // namespace

void twl_Object_o_kill_Create_0(CInstance* self, CInstance*) {
    const Value* meter = Code_GlobalSlot(GLOBAL_IMMORTAL);
    const Value* full = Code_GlobalSlot(GLOBAL_MAX_IMMORTAL);
    const bool meterLow = meter && full && meter->Kind() == VALUE_REAL && full->Kind() == VALUE_REAL &&
                          meter->real < full->real - g_MathEpsilon;
    const bool revive = Flag(game::GlobalReal(GLOBAL_IS_IMMORTAL)) && !meterLow && !Near(self, 8, o_permadeath) &&
                        !Near(self, 6, o_killer_death);
    if (!revive) {
        SetV(self, VAR_action, 0);
        SetV(self, VAR_alpha, 0);
        SetAlarm(self, 0, 20);
    } else {
        SetV(self, VAR_action, 10);
        game::With(self, self, o_player, [](CInstance* player, CInstance*) { SetV(player, VAR_im_ready, 0); });
        SetV(self, VAR_spd, 4);
        self->m_imageBlend = 255;
        self->m_imageSpeed = 0.5f;
        Flash(self, self->m_id);
        if (self->m_y > 5200 && self->m_x < 6500) {
            const double a = 240 + Random(self, 60);
            const double d = 96 + Random(self, 32);
            const double gx = self->m_x + game::Call(self, self, FUNC_lengthdir_x, {d, a}).Real();
            const double gy = self->m_y + game::Call(self, self, FUNC_lengthdir_y, {d, a}).Real();
            if (CInstance* glutton = Command_InstanceCreate(o_gluttony, static_cast<float>(gx), static_cast<float>(gy)))
                SetV(glutton, VAR_kill, self->m_id);
            SetV(self, VAR_action, 11);
        }
    }
    Vibrate(self, 0.2);
    SetAlarm(self, 1, 5);
}

void twl_Object_o_kill_Alarm_0(CInstance* self, CInstance*) { SetV(self, VAR_action, 1); }

void twl_Object_o_kill_Alarm_1(CInstance* self, CInstance*) {
    SetAlarm(self, 1, 3);
    const double x = self->m_x - 8 + Random(self, 8);
    const double y = self->m_y - 8 + Random(self, 8);
    if (CInstance* spark = Command_InstanceCreate(o_kill_soul_spark, static_cast<float>(x), static_cast<float>(y)))
        spark->SetDirection(static_cast<float>(
            game::Call(self, self, FUNC_point_direction, {self->m_x, self->m_y, spark->m_x, spark->m_y}).Real()));
}

void twl_Object_o_kill_Step_0(CInstance* self, CInstance*) {
    if (Eq(V(self, VAR_action), 1)) {
        const Val alpha = game::Get(self, VAR_alpha);
        if (alpha.IsString()) {
            Error_Raise("unable to add a number to string");
        } else if (alpha.Real() < 1 - g_MathEpsilon) {
            SetV(self, VAR_alpha, alpha.Real() + 0.1);
        } else {
            SetV(self, VAR_action, 2);
            game::With(self, self, o_player, [](CInstance* player, CInstance* kill) {
                game::Call(player, kill, FUNC_event_user, {0});
            });
        }
    }
    if (Eq(V(self, VAR_action), 2)) {
        const Val alpha = game::Get(self, VAR_alpha);
        if (!alpha.IsString() && alpha.Real() > g_MathEpsilon)
            SetV(self, VAR_alpha, alpha.Real() - 0.2);
        else if (!alpha.IsString())
            Command_InstanceDestroy(self);
    }
    if (Eq(V(self, VAR_action), 10)) SoulStep(self);
}

void twl_Object_o_kill_Collision_351(CInstance* self, CInstance*) { BecomeDeath(self); }
void twl_Object_o_kill_Collision_329(CInstance* self, CInstance*) { BecomeDeath(self); }

void twl_Object_o_kill_Other_10(CInstance* self, CInstance*) {
    game::SetGlobal(GLOBAL_IMMORTAL, 0);
    SetV(self, VAR_action, 0);
    SetV(self, VAR_alpha, 0);
    SetAlarm(self, 0, 20);
    game::Script(twl_Script_kill_effect, self, self, {self->m_x, self->m_y, 5});
    game::Script(twl_Script_play_snd, self, self, {snd_death});
}

void twl_Object_o_kill_Draw_0(CInstance* self, CInstance*) {
    if (!(V(self, VAR_action) < 10 - g_MathEpsilon)) {
        game::Call(self, self, FUNC_draw_self);
        return;
    }
    const double x = game::Get(self, VAR_view_xview, 0).Real(), y = game::Get(self, VAR_view_yview, 0).Real();
    const double w = game::Get(self, VAR_view_wview, 0).Real(), h = game::Get(self, VAR_view_hview, 0).Real();
    game::Call(self, self, FUNC_draw_set_colour, {0});
    game::Call(self, self, FUNC_draw_set_alpha, {game::Get(self, VAR_alpha)});
    game::Call(self, self, FUNC_draw_rectangle, {x - 5, y - 5, x + w + 5, y + h + 5, 0});
    game::Call(self, self, FUNC_draw_set_colour, {16777215});
    game::Call(self, self, FUNC_draw_set_alpha, {1});
}

// ---- Effect objects ------------------------------------------------------------------

void twl_Object_o_player_die_Create_0(CInstance* self, CInstance*) {
    self->m_imageBlend = 255;
    SetAlarm(self, 0, 20);
}
void twl_Object_o_player_die_Step_0(CInstance* self, CInstance*) { ToggleVisible(self); }
void twl_Object_o_player_die_Alarm_0(CInstance* self, CInstance*) { Command_InstanceDestroy(self); }

void twl_Object_o_player_kill_flash_Create_0(CInstance* self, CInstance*) { self->m_imageSpeed = 0.5f; }
void twl_Object_o_player_kill_flash_Other_7(CInstance* self, CInstance*) { Command_InstanceDestroy(self); }

void twl_Object_o_kill_eff_2_Create_0(CInstance* self, CInstance*) {
    self->m_imageSpeed = 0.35f;
    SetAlarm(self, 0, 40);
}
void twl_Object_o_kill_eff_2_Step_0(CInstance* self, CInstance*) {
    if (self->GetAlarm(0) < 20) ToggleVisible(self);
}
void twl_Object_o_kill_eff_2_Alarm_0(CInstance* self, CInstance*) { Command_InstanceDestroy(self); }

void twl_Object_o_kill_soul_spark_Create_0(CInstance* self, CInstance*) {
    self->m_imageSpeed = static_cast<float>(0.1 + Random(self, 0.2));
    self->m_imageIndex = static_cast<float>(Random(self, self->GetImageNumber()));
    self->m_gravity = 0.02f;
    SetAlarm(self, 0, 30 + Random(self, 30));
    self->m_imageBlend = 255;
}
void twl_Object_o_kill_soul_spark_Step_0(CInstance* self, CInstance*) {
    if (self->GetAlarm(0) < 10) ToggleVisible(self);
}
void twl_Object_o_kill_soul_spark_Alarm_0(CInstance* self, CInstance*) { Command_InstanceDestroy(self); }

void twl_Object_o_kill_eff_Create_0(CInstance* self, CInstance*) {
    self->m_imageSpeed = 0.5f;
    SetAlarm(self, 0, 15 + Random(self, 10));
}
void twl_Object_o_kill_eff_Step_0(CInstance* self, CInstance*) {
    if (CInstance* shade = Command_InstanceCreate(o_shade, self->m_x, self->m_y)) {
        SetV(self, VAR_shd, shade->m_id);
        shade->SetSprite(self->m_spriteIndex);
        shade->m_imageSpeed = 0;
        shade->m_imageIndex = self->m_imageIndex;
        shade->SetImageXscale(self->m_imageXscale);
        shade->m_imageAlpha = self->m_imageAlpha * 0.5f;
        shade->m_imageBlend = self->m_imageBlend;
    }
    self->m_gravityDirection = static_cast<float>(
        game::Call(self, self, FUNC_point_direction, {self->m_xstart, self->m_ystart, self->m_x, self->m_y}).Real() + 90);
    self->m_gravity = 2;
    if (self->m_speed > 4) self->SetSpeed(8);
}
void twl_Object_o_kill_eff_Alarm_0(CInstance* self, CInstance*) { Command_InstanceDestroy(self); }
