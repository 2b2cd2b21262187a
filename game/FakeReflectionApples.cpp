// What the fake reflection throws. The top apple drops out of the mirror, turns and bursts above
// the line in a jet of noise; the bottom apple falls onto the line and bursts in a ring; both leave
// a five-step hit box that breaks the TV links it touches. A mouth on a television spits a green
// apple that bounces in a band around the mouth, trailing noise, and bursts after 90 steps. Strike
// apples fly out of a set in a ring when the player dies, trailing noise; spike apples sink, rise
// back and plant a spike that grows out of the ground, stands and blinks away.
#include <cmath>

#include "FakeReflectionNoise.h"

using namespace game;

namespace {

constexpr double kMaxFall = 8;  // the apples' speed cap along their gravity

// The burst of a top or bottom apple: always the small red flash; the hit box, the noise, the
// shake and the sound only when it is to explode (a clean-up sets `explode` to 0 first).
void Burst(CInstance* self, bool jet) {
    const double x = self->m_x, y = self->m_y;
    if (CInstance* flash = Make(o_helelvator_shoot_effect, x, y)) SetBlend(flash, c_red);
    if (!Above(V(self, VAR_explode), 0.5)) return;
    Make(o_apple_explosion, x, y);
    if (jet) {
        for (int i = 0; i < 12; ++i) {
            const double direction = 270 + Random(self, 6) - 3;
            const double speed = i + Random(self, 0.5);
            refake::Noise(self, x, y, direction, speed, 45 + Random(self, 10), 0.5);
        }
    } else {
        refake::Ring(self, x, y, 2);
    }
    Shake(self, 2);
    Sound(self, jet ? snd_refake_line_explosion : snd_refake_rad_explosion);
}

// One trail noise at the apple: a random way, short-lived.
void Trail(CInstance* self, double life) {
    const double direction = Random(self, 366);
    const double speed = 1 + Random(self, 2);
    refake::Noise(self, self->m_x, self->m_y, direction, speed, life + Random(self, 10), 0.3);
}

// A top (`down` -1, rising) or bottom (`down` 1, falling) apple's step: its speed along its
// gravity capped, and the burst 8 pixels short of its limit, where the next move would pass it.
void Settle(CInstance* self, double down) {
    if (Above(down * self->m_vspeed, kMaxFall)) SetVspeed(self, down * kMaxFall);
    const double limit = V(self, VAR_limit_y) - 8 * down;
    if (Above(down * (self->m_y + self->m_vspeed), down * limit)) {
        SetVspeed(self, 0);
        SetGravity(self, 0);
        MoveTo(self, self->m_x, limit);
        Destroy(self);
    }
}

}  // namespace

// ---- Top apple: down out of the mirror, then up to 8 pixels under its burst height --------------

void twl_Object_o_refake_apple_top_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_red);
    SetV(self, VAR_limit_y, self->m_y);
    SetVspeed(self, kMaxFall);
    SetGravityDirection(self, 90);
    SetGravity(self, 0.5);
    SetYscale(self, -1);
    SetV(self, VAR_explode, 1);
    Sound(self, snd_refake_apple_drop);
}

void twl_Object_o_refake_apple_top_Step_0(CInstance* self, CInstance*) { Settle(self, -1); }

void twl_Object_o_refake_apple_top_Destroy_0(CInstance* self, CInstance*) { Burst(self, true); }

// ---- Bottom apple: falls onto the line ------------------------------------------------------------

void twl_Object_o_refake_apple_bottom_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_red);
    SetV(self, VAR_limit_y, self->m_y);
    SetGravityDirection(self, 270);
    SetGravity(self, 0.5);
    SetV(self, VAR_explode, 1);
    Sound(self, snd_refake_apple_drop);
}

void twl_Object_o_refake_apple_bottom_Step_0(CInstance* self, CInstance*) { Settle(self, 1); }

void twl_Object_o_refake_apple_bottom_Destroy_0(CInstance* self, CInstance*) { Burst(self, false); }

// ---- The hit box a burst leaves for five steps -----------------------------------------------------

void twl_Object_o_apple_explosion_Create_0(CInstance* self, CInstance*) { SetAlarm(self, 0, 5); }
void twl_Object_o_apple_explosion_Alarm_0(CInstance* self, CInstance*) { Destroy(self); }

// ---- Mouth: runs its frames back over 12 steps, spits, blinks 30 steps -----------------------------

void twl_Object_o_refake_mouth_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0);
    SetFrame(self, 3);
    SetBlend(self, c_gray);
    SetV(self, VAR_spat, 0);
}

void twl_Object_o_refake_mouth_Step_0(CInstance* self, CInstance*) {
    if (Eq(V(self, VAR_spat), 1)) {
        SetVisible(self, !self->m_visible);
        return;
    }
    if (Above(self->m_imageIndex, 0)) {
        SetFrame(self, self->m_imageIndex - 0.25);
        return;
    }
    SetV(self, VAR_spat, 1);
    CInstance* player = Find(o_player);
    const double h = player ? 4 * ((player->m_x > self->m_x) - (player->m_x < self->m_x)) : 0;
    if (CInstance* apple = Make(o_refake_apple_green, self->m_x, self->m_y)) {
        SetHspeed(apple, h);
        SetV(apple, VAR_band_top, self->m_y - 40);
        SetV(apple, VAR_band_bottom, self->m_y + 40);
    }
    SetAlarm(self, 0, 30);
}

void twl_Object_o_refake_mouth_Alarm_0(CInstance* self, CInstance*) { Destroy(self); }

void twl_Object_o_refake_mouth_Draw_0(CInstance* self, CInstance*) {
    Call(self, self, FUNC_draw_sprite, {spr_smscreen_face_bg, 0, self->m_x, self->m_y});
    Call(self, self, FUNC_draw_self);
}

// ---- Green apple: bounces in its band, trails noise, bursts after 90 steps ------------------------

void twl_Object_o_refake_apple_green_Create_0(CInstance* self, CInstance*) {
    Sound(self, snd_death_cross_appear);
    SetBlend(self, c_green);
    SetV(self, VAR_band_top, self->m_y);
    SetAlarm(self, 0, 90);
    SetAlarm(self, 1, 2);
    SetGravity(self, 0.5);
}

void twl_Object_o_refake_apple_green_Step_0(CInstance* self, CInstance*) {
    if (Exists(o_refake_gluttony)) Destroy(self);
}

// Every two steps: the warning blink in its last 30 steps, and a noise.
void twl_Object_o_refake_apple_green_Alarm_1(CInstance* self, CInstance*) {
    SetAlarm(self, 1, 2);
    if (Below(VAt(self, VAR_alarm, 0), 30)) SetBlend(self, Eq(self->m_imageBlend, c_green) ? c_yellow : c_green);
    Trail(self, 15);
}

void twl_Object_o_refake_apple_green_Alarm_0(CInstance* self, CInstance*) { Destroy(self); }

// A wall whose centre lies outside the band is a floor or a ceiling, and the apple leaves it
// upwards; one whose centre lies inside it is a side wall, and the apple turns.
void twl_Object_o_refake_apple_green_Collision_369(CInstance* self, CInstance* wall) {
    if (!wall) return;
    const double wy = wall->m_y;
    if (Above(wy, V(self, VAR_band_bottom)) || Below(wy, V(self, VAR_band_top))) {
        const double v = self->m_vspeed, sign = (v > 0) - (v < 0);
        MoveTo(self, self->m_x, wy - sign * (V(wall, VAR_height) / 2 + 8));
        SetVspeed(self, -8);
    } else {
        const double h = self->m_hspeed, sign = (h > 0) - (h < 0);
        MoveTo(self, wall->m_x - sign * (V(wall, VAR_width) / 2 + 8), self->m_y);
        SetHspeed(self, -h);
    }
    Sound(self, snd_death_spikes_destroy);
    for (int i = 0; i < 3; ++i) Trail(self, 15);
}

void twl_Object_o_refake_apple_green_Destroy_0(CInstance* self, CInstance*) {
    refake::Ring(self, self->m_x, self->m_y, 4);
    Shake(self, 2);
    Sound(self, snd_refake_rad_explosion);
}

// ---- Strike apple: straight on, a noise every two steps, gone after 90 ----------------------------

void twl_Object_o_refake_apple_strike_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_red);
    SetAlarm(self, 0, 90);
    SetAlarm(self, 1, 2);
}

void twl_Object_o_refake_apple_strike_Alarm_1(CInstance* self, CInstance*) {
    SetAlarm(self, 1, 2);
    Trail(self, 55);
}

void twl_Object_o_refake_apple_strike_Alarm_0(CInstance* self, CInstance*) { Destroy(self); }

// ---- Spike apple: sinks, is pulled back up, and plants a spike where it rises through ------------

void twl_Object_o_refake_apple_spike_Create_0(CInstance* self, CInstance*) {
    SetGravityDirection(self, 90);
    SetGravity(self, 0.4);
    SetBlend(self, c_red);
    SetV(self, VAR_limit_y, self->m_y);
}

void twl_Object_o_refake_apple_spike_Step_0(CInstance* self, CInstance*) {
    const double limit = V(self, VAR_limit_y);
    if (Below(self->m_y, limit + 6) && Below(self->m_vspeed, 0)) {
        Make(o_refake_spike, self->m_x, limit + 2);
        Destroy(self);
        return;
    }
    if (Below(self->m_vspeed, -kMaxFall)) SetVspeed(self, -kMaxFall);
}

// ---- Spike: grows over its 7 frames, stands 30 steps, blinks in the last 15 ------------------------

void twl_Object_o_refake_spike_Create_0(CInstance* self, CInstance*) { Sound(self, snd_refake_spike); }

void twl_Object_o_refake_spike_Other_7(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0);
    SetFrame(self, V(self, VAR_image_number) - 1);
    SetAlarm(self, 0, 30);
}

void twl_Object_o_refake_spike_Step_0(CInstance* self, CInstance*) {
    if (Eq(self->m_imageSpeed, 0) && Below(VAt(self, VAR_alarm, 0), 15)) SetVisible(self, !self->m_visible);
}

void twl_Object_o_refake_spike_Alarm_0(CInstance* self, CInstance*) { Destroy(self); }
