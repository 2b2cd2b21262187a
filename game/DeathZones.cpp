// Death zones: blood-red acid pools; the hub's burning light blocks, which flash pale for a second
// when switched off and are gone; the autumn's laser barriers, present two seconds and absent
// three; and the digital screens that glow while the player's soul is abroad (and end it).
#include "GameApi.h"

using namespace game;

namespace {

constexpr double kLaserOn = 60, kLaserOff = 90;
constexpr double kLastBlinks = 10;  // the switched-off light blinks in its last steps

double FireColour() { return ChooseReal({c_maroon, c_red, c_orange, c_yellow}); }

}  // namespace

void twl_Object_o_blood_acid_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.2);
    SetBlend(self, c_red);
    SetAlpha(self, 0.75);
}

// Fire colours while burning; pale once switched off (its alarm running), blinking at the end.
void twl_Object_o_nowhere_death_light_Step_0(CInstance* self, CInstance*) {
    const int32_t left = self->m_alarm[0];
    if (left > 0) {
        SetBlend(self, Call(self, self, FUNC_choose, {c_white, c_gray, c_red}).Real());
        if (left <= kLastBlinks) SetVisible(self, !self->m_visible);
    } else {
        SetBlend(self, FireColour());
    }
}

void twl_Object_o_nowhere_death_light_Alarm_0(CInstance* self, CInstance*) { Destroy(self); }

void twl_Object_o_nowhere_death_time_Create_0(CInstance* self, CInstance*) { SetAlarm(self, 0, kLaserOn); }

// Out of the room above its top edge while absent; back in place, with its sound where the
// player may see it, while present.
void twl_Object_o_nowhere_death_time_Alarm_0(CInstance* self, CInstance* other) {
    if (Eq(self->m_y, self->m_ystart)) {
        MoveTo(self, self->m_x, -self->m_ystart);
        SetAlarm(self, 0, kLaserOff);
        return;
    }
    MoveTo(self, self->m_x, self->m_ystart);
    SetAlarm(self, 0, kLaserOn);
    if (Flag(Script(twl_Script_touch_view, self, other, {64})) &&
        !Flag(Call(self, other, FUNC_audio_is_playing, {snd_autumn_lasers})))
        Sound(self, snd_autumn_lasers);
}

void twl_Object_o_nowhere_death_time_Step_0(CInstance* self, CInstance*) { SetBlend(self, FireColour()); }

void twl_Object_o_kill_screen_Create_0(CInstance* self, CInstance* other) {
    SetV(self, VAR_alpha, 0);
    SetImageSpeed(self, 0);
    SetAlpha(self, 0.2);
    SetBlend(self, Call(self, other, FUNC_merge_colour, {c_aqua, c_lime, 0.5}).Real());
}

void twl_Object_o_kill_screen_Step_0(CInstance* self, CInstance*) {
    if (Count(o_kill) > 0) {
        SetAlpha(self, 0.3 + Random(self, 0.2));
        SetV(self, VAR_alpha, 0.3 + Random(self, 0.2));
    } else {
        SetV(self, VAR_alpha, 0);
        SetAlpha(self, Random(self, 0.3));
    }
}

// The glow layer (frame 1), then the screen itself.
void twl_Object_o_kill_screen_Draw_0(CInstance* self, CInstance* other) {
    Call(self, other, FUNC_draw_sprite_ext,
         {spr_RRR_screen, 1, self->m_x, self->m_y, 1, 1, 0, V(self, VAR_image_blend), V(self, VAR_alpha)});
    Call(self, other, FUNC_draw_self);
}
