// The gluttony: a devouring creature its creator sets on a prey (a soul, or the elevator boss). It
// flickers into view for 15 steps, lunges from where it was made to the prey with an eased motion
// (the phase `dd` climbs by `aspeed` a step to 180), holds the prey for 15 steps, eats it in the
// 16th (the prey's user event 0) and flickers away for 15 steps. A prey that vanishes leaves it
// standing while its phase runs on; the steps without a prey use up its holding time, so that it
// always leaves. It is no enemy: it cannot touch the living player.
#include <cmath>

#include "GameApi.h"

using namespace game;

namespace {

constexpr double kAppear = 15;  // steps of flickering into view, and of leaving
constexpr double kHold = 15;    // steps the prey is held before it is eaten
constexpr double kLunge = 18;   // phase per step: a lunge of 10 steps
constexpr double kDone = 180;   // the phase at which the lunge is complete
constexpr double kAppearing = 0, kLunging = 1, kLeaving = 3;
constexpr double kHeld = 11;  // the prey's `action` while it is held

void Leave(CInstance* self) {
    SetV(self, VAR_act, kLeaving);
    SetAlarm(self, 1, kAppear);
}

// Holds the prey for `count` steps, then eats it and leaves.
void HoldPrey(CInstance* self) {
    const int32_t prey = Target(V(self, VAR_kill));
    With(self, self, prey, [](CInstance* p, CInstance*) { SetV(p, VAR_action, kHeld); });
    if (V(self, VAR_count) - 0 > g_MathEpsilon) {
        SetV(self, VAR_count, V(self, VAR_count) - 1);
        return;
    }
    Leave(self);
    Sound(self, snd_soul_eater_eat);
    With(self, self, prey, [](CInstance* p, CInstance* glutton) { Call(p, glutton, FUNC_event_user, {0}); });
}

// One step of the lunge: the fraction of the way from the start to where the prey is now.
void Lunge(CInstance* self) {
    SetV(self, VAR_dd, V(self, VAR_dd) + V(self, VAR_aspeed));
    CInstance* prey = Find(V(self, VAR_kill));
    if (!prey) {
        if (V(self, VAR_count) - 0 > g_MathEpsilon) SetV(self, VAR_count, V(self, VAR_count) - 1);
        else Leave(self);
        return;
    }
    const double xs = self->m_xstart, ys = self->m_ystart;
    const double d = Call(self, self, FUNC_point_distance, {xs, ys, prey->m_x, prey->m_y}).Real();
    const double a = Call(self, self, FUNC_point_direction, {xs, ys, prey->m_x, prey->m_y}).Real();
    const double f = 1 - (std::cos(V(self, VAR_dd) * M_PI / 180) + 1) * 0.5;
    MoveTo(self, xs + Call(self, self, FUNC_lengthdir_x, {d * f, a}).Real(),
           ys + Call(self, self, FUNC_lengthdir_y, {d * f, a}).Real());
}

}  // namespace

// `kill` starts as noone, so a gluttony made without a prey reads none rather than failing.
void twl_Object_o_gluttony_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_kill, noone);
    SetV(self, VAR_act, kAppearing);
    SetV(self, VAR_dd, 0);
    SetV(self, VAR_aspeed, kLunge);
    SetV(self, VAR_count, kHold);
    for (int row : {VAR_dmx, VAR_dmy, VAR_dex1, VAR_dey1, VAR_dex2, VAR_dey2, VAR_m_index}) SetV(self, row, 0);
    SetAlarm(self, 0, kAppear);
    SetBlend(self, c_dkgray);
    SetFrame(self, 0);
    Sound(self, snd_soul_eater_appear);
}

// In view; a prey gone by now gives way to any soul abroad.
void twl_Object_o_gluttony_Alarm_0(CInstance* self, CInstance*) {
    SetVisible(self, true);
    SetV(self, VAR_act, kLunging);
    SetV(self, VAR_dd, 0);
    if (!Exists(V(self, VAR_kill)) && Exists(o_kill)) SetV(self, VAR_kill, o_kill);
}

void twl_Object_o_gluttony_Alarm_1(CInstance* self, CInstance*) { Destroy(self); }

void twl_Object_o_gluttony_Step_0(CInstance* self, CInstance*) {
    SetV(self, VAR_dmx, Random(self, 4) - 2);
    SetV(self, VAR_dmy, Random(self, 4) - 2);
    for (int row : {VAR_dex1, VAR_dey1, VAR_dex2, VAR_dey2}) SetV(self, row, Random(self, 6) - 3);
    SetFrame(self, IRandom(4));
    SetV(self, VAR_m_index, IRandom(4));
    const double act = V(self, VAR_act);
    if (Eq(act, kAppearing) || Eq(act, kLeaving)) SetVisible(self, !self->m_visible);
    if (!Eq(act, kLunging)) return;
    if (V(self, VAR_dd) - kDone > -g_MathEpsilon) HoldPrey(self);
    else Lunge(self);
}

// The body, the mouth and two dark red eyes, each jittered.
void twl_Object_o_gluttony_Draw_0(CInstance* self, CInstance*) {
    const double x = self->m_x, y = self->m_y, blend = self->m_imageBlend, frame = V(self, VAR_m_index);
    Call(self, self, FUNC_draw_sprite_ext, {self->m_spriteIndex, self->m_imageIndex, x, y, 1, 1, 0, blend, 1});
    Call(self, self, FUNC_draw_sprite_ext,
         {spr_gluttony_mouth, frame, x + V(self, VAR_dmx), y + V(self, VAR_dmy), 1, 1, 0, blend, 1});
    Call(self, self, FUNC_draw_sprite_ext,
         {spr_gluttony_eye, frame, x - 12 + V(self, VAR_dex1), y - 26 + V(self, VAR_dey1), 1, 1, 0, c_maroon, 1});
    Call(self, self, FUNC_draw_sprite_ext,
         {spr_gluttony_eye, frame, x + 12 + V(self, VAR_dex2), y - 18 + V(self, VAR_dey2), 1, 1, 0, c_maroon, 1});
}
