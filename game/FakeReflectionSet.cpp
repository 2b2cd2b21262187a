// The fake reflection's stage: the big television the glutton breaks out of after a countdown,
// the TV links the apples' bursts break, the dark set in the decor that lights up once the fight is
// won and the crashed set it leaves; the overlay laid over the view that changes with each hit on
// the glutton, the noise patches, and the crash flash.
#include <cmath>

#include "GameApi.h"

using namespace game;

namespace {

constexpr double kBreakOut = 3, kDone = 4;  // the countdown's stages

// A new scatter angle for the shattered screen's shards, every 20 to 30 steps.
void Jitter(CInstance* self) {
    SetV(self, VAR_jitter, Random(self, 360));
    SetAlarm(self, 1, 20 + IRandom(10));
}

// The shattered screen: its first frame, then every further frame one pixel off in its own way.
void DrawShards(CInstance* self) {
    const double x = self->m_x, y = self->m_y, jitter = V(self, VAR_jitter);
    Call(self, self, FUNC_draw_sprite_ext, {spr_refake_tv_shatter, 0, x, y, 1, 1, 0, c_dkgray, 1});
    const double frames = Call(self, self, FUNC_sprite_get_number, {spr_refake_tv_shatter}).Real();
    for (double i = 1; Below(i, frames); i += 1) {
        SetV(self, VAR_i, i);
        const double a = jitter * std::sin(i) * M_PI / 180;
        Call(self, self, FUNC_draw_sprite_ext,
             {spr_refake_tv_shatter, i, x + std::cos(a), y - std::sin(a), 1, 1, 0, c_dkgray, 1});
    }
}

}  // namespace

// ---- The television ----------------------------------------------------------------------------

void twl_Object_o_refake_tv_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.2);
    SetBlend(self, c_dkgray);
    SetV(self, VAR_dead, 0);
    SetV(self, VAR_state, -1);
    SetV(self, VAR_jitter, 0);
    SetAlarm(self, 1, 30);
}

void twl_Object_o_refake_tv_Alarm_1(CInstance* self, CInstance*) { Jitter(self); }

// Shakes, rumbling every fifth step, through the 90 steps before the first crack.
void twl_Object_o_refake_tv_Step_0(CInstance* self, CInstance*) {
    const double left = VAt(self, VAR_alarm, 0);
    if (!(Eq(V(self, VAR_state), -1) && Above(left, 0))) {
        MoveTo(self, self->m_xstart, self->m_y);
        return;
    }
    if (Eq(std::fmod(left, 5), 0)) Sound(self, snd_earthquake, 0.5, 0.2);
    MoveTo(self, self->m_xstart - 2 + Random(self, 4), self->m_y);
}

// Three cracks 30 steps apart, the break-out, and a last tick after which the set stays still.
void twl_Object_o_refake_tv_Alarm_0(CInstance* self, CInstance*) {
    const double state = V(self, VAR_state) + 1;
    SetV(self, VAR_state, state);
    if (Below(state, kDone)) {
        SetAlarm(self, 0, 30);
        if (Eq(state, kBreakOut)) {
            Script(twl_Script_play_music, self, self, {mfx_battle});
            if (CInstance* glutton = Make(o_refake_gluttony, self->m_xstart, self->m_y))
                SetV(glutton, VAR_body_y, self->m_y);
            Sound(self, snd_death_pillar);
            Shake(self, 8);
        }
        if (Below(state, kBreakOut)) {
            Sound(self, snd_hellevator_quake_prepare);
            Shake(self, 5);
        }
    }
    SetImageSpeed(self, 0);
    SetFrame(self, V(self, VAR_image_number) - 1);
}

void twl_Object_o_refake_tv_Draw_0(CInstance* self, CInstance*) {
    const double x = self->m_x, y = self->m_y;
    if (!Flag(V(self, VAR_dead))) {
        if (!Exists(o_refake_mouth) && !Exists(o_refake_gluttony)) {
            const double frame = IRandom(6);
            const double left = IRandom(80);
            const double top = IRandom(80);
            Call(self, self, FUNC_draw_sprite_part_ext,
                 {spr_big_noise, frame, left, top, 72, 72, x - 36, y - 36, 1, 1, c_gray, 1});
        }
    } else {
        DrawShards(self);
    }
    Call(self, self, FUNC_draw_self);
    const double state = V(self, VAR_state);
    if (!Below(state, 0) && Exists(o_refake))
        Call(self, self, FUNC_draw_sprite_ext,
             {spr_tv_break, std::fmin(state, 3), x, y, 1, 1, 0, c_gray, self->m_imageAlpha});
}

// ---- TV links: one hit breaks one, a hit during its blink does nothing ---------------------------

void twl_Object_o_tv_link_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0);
    SetV(self, VAR_hp, 1);
    SetBlend(self, c_dkgray);
    SetV(self, VAR_blink, 0);
}

// A burst's hit box touching the link.
void twl_Object_o_tv_link_Collision_324(CInstance* self, CInstance* other) { Call(self, other, FUNC_event_user, {0}); }

void twl_Object_o_tv_link_Other_10(CInstance* self, CInstance*) {
    if (!Eq(V(self, VAR_blink), 0)) return;
    SetV(self, VAR_blink, 1);
    SetAlarm(self, 0, 45);
    const double hp = V(self, VAR_hp) - 1;
    SetV(self, VAR_hp, hp);
    if (!Above(hp, 0)) SetImageSpeed(self, 0.25);
    for (int a = 0; a < 360; a += 30) {
        CInstance* spark = Make(o_kill_soul_spark, self->m_x, self->m_y);
        if (!spark) continue;
        SetBlend(spark, c_gray);
        SetGravity(spark, 0.2);
        SetDirection(spark, a - 5 + Random(self, 10));
        SetSpeed(spark, 2 + Random(self, 4));
    }
    Sound(self, snd_death_damage);
}

void twl_Object_o_tv_link_Alarm_0(CInstance* self, CInstance*) { SetV(self, VAR_blink, 0); }

void twl_Object_o_tv_link_Step_0(CInstance* self, CInstance*) {
    if (Eq(V(self, VAR_blink), 1)) SetVisible(self, !self->m_visible);
}

void twl_Object_o_tv_link_Other_7(CInstance* self, CInstance*) { Destroy(self); }

// ---- The dark set of the decor and the crashed set ------------------------------------------------

void twl_Object_o_refake_tv_decor_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_dkgray);
    SetFrame(self, V(self, VAR_image_number) - 1);
    SetImageSpeed(self, 0);
}

void twl_Object_o_refake_tv_decor_Other_10(CInstance* self, CInstance*) {
    SetAlarm(self, 0, 1);
    const double x = self->m_x, y = self->m_y;
    Make(o_refake_tv_crashes, x, y);
    for (double dx : {-24, -8, 8, 24}) Make(o_grass_green, x + dx, y + 32);
}

// Shows 20 to 40 steps, blacks out 1 to 3.
void twl_Object_o_refake_tv_decor_Alarm_0(CInstance* self, CInstance*) {
    SetAlarm(self, 0, self->m_visible ? Call(self, self, FUNC_choose, {1, 2, 3}).Real() : 20 + IRandom(20));
    SetVisible(self, !self->m_visible);
}

void twl_Object_o_refake_tv_crashes_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_dkgray);
    SetV(self, VAR_jitter, 0);
    SetAlarm(self, 1, 30);
}

void twl_Object_o_refake_tv_crashes_Alarm_1(CInstance* self, CInstance*) { Jitter(self); }
void twl_Object_o_refake_tv_crashes_Draw_0(CInstance* self, CInstance*) { DrawShards(self); }

// ---- The overlay over the view --------------------------------------------------------------------

void twl_Object_o_refake_screen_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_level, -1);
    const int pictures[] = {bg_refake_1, bg_refake_2, bg_refake_3, bg_refake_4};
    for (int i = 0; i < 4; ++i) SetVAt(self, VAR_backgrounds, i, pictures[i]);
}

void twl_Object_o_refake_screen_Other_10(CInstance* self, CInstance*) {
    const double level = V(self, VAR_level);
    if (Below(level, 3)) SetV(self, VAR_level, level + 1);
}

// The picture at the view's corner, faint and flickering; now and then shifted and tinted red.
void twl_Object_o_refake_screen_Draw_0(CInstance* self, CInstance*) {
    const double level = V(self, VAR_level);
    if (Below(level, 0)) return;
    const Val picture = Get(self, VAR_backgrounds, static_cast<int32_t>(level));
    if (!Flag(Call(self, self, FUNC_background_exists, {picture}))) return;
    double dx = 0, dy = 0, tint = c_gray;
    if (Eq(std::fmod(IRandom(10), 8), 0)) {
        dx = Random(self, 2) - 1;
        dy = Random(self, 2) - 1;
        tint = c_red;
    }
    const double vx = VAt(self, VAR_view_xview, 0) + dx, vy = VAt(self, VAR_view_yview, 0) + dy;
    Call(self, self, FUNC_draw_background_ext, {picture, vx, vy, 1, 1, 0, tint, 0.1 + Random(self, 0.2)});
}

// ---- Noise: lives 60 to 70 steps unless its maker says otherwise, jitters, blinks out -------------

void twl_Object_o_refake_noise_Create_0(CInstance* self, CInstance*) {
    SetAlarm(self, 0, 60 + Random(self, 10));
    SetFrame(self, Random(self, V(self, VAR_image_number)));
}

void twl_Object_o_refake_noise_Step_0(CInstance* self, CInstance*) {
    if (self->GetAlarm(0) < 15) SetVisible(self, !self->m_visible);
    if (Eq(std::fmod(IRandom(10), 3), 0)) {
        const double dy = Random(self, 4) - 2;
        const double dx = Random(self, 4) - 2;
        MoveTo(self, self->m_x + dx, self->m_y + dy);
    }
}

void twl_Object_o_refake_noise_Alarm_0(CInstance* self, CInstance*) { Destroy(self); }

// ---- The crash flash: the portal flash's blink and fill, with a crash of its own -------------------

void twl_Object_o_refake_flash_Create_0(CInstance* self, CInstance*) {
    SetAlarm(self, 0, 4);
    Sound(self, snd_cabine_smash, 0.6, 0.3);
}
