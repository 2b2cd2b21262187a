// Gas clouds drift, slow to rest, blink for 30 steps and vanish. A bug's drop makes any cloud
// explode; an explosion makes only acid clouds explode, so acid clouds burn in chains. Gas
// mushrooms charge when the player comes within 48 pixels and burst into a ring of nine clouds,
// then rest 100 steps before they may charge again. A cloud whose creator gives it no life of
// its own still fades after the longest drift any creator gives, so that none lives for ever.
#include "GameApi.h"

using namespace game;

namespace {

constexpr double kBlink = 30;         // steps a cloud blinks before it is gone
constexpr double kLongestDrift = 90;  // a cloud's life when its creator sets none
constexpr double kReach = 48;         // a mushroom feels the player this close
constexpr double kCheckEvery = 5;
constexpr double kRest = 100;  // steps after a burst before a mushroom may charge again
constexpr int kRing = 9;

void Explode(CInstance* self) {
    Make(o_acid_explosion, self->m_x, self->m_y);
    Destroy(self);
}

// The idle sway over frames 0 and 1.
void Sway(CInstance* self) {
    const double frame = self->m_imageIndex + 0.1;
    SetFrame(self, frame >= 2 - g_MathEpsilon ? 0 : frame);
}

void BurstIntoClouds(CInstance* self) {
    SetAlarm(self, 0, kRest);
    Sound(self, snd_vampire_damaged_light);
    for (int i = 0; i < kRing; ++i) {
        CInstance* cloud = Make(o_gas, self->m_x, self->m_y);
        if (!cloud) continue;
        SetDirection(cloud, i * 40 - 10 + Random(self, 20));
        SetSpeed(cloud, 2 + Random(self, 2));
        SetFriction(cloud, 0.2);
        SetAlarm(cloud, 0, 30 + Random(self, 30));
    }
    SetV(self, VAR_act, 0);
}

}  // namespace

void twl_Object_o_gas_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_acid, 0);
    SetV(self, VAR_die, 0);
    SetImageSpeed(self, 0.3);
    SetFrame(self, Random(self, V(self, VAR_image_number)));
    SetBlend(self, Rgb(150, 40, 255));
    SetAlarm(self, 0, kLongestDrift);
}
void twl_Object_o_gas_Step_0(CInstance* self, CInstance*) {
    SetAlpha(self, 0.4 + Random(self, 0.4));
    if (Flag(V(self, VAR_die))) SetVisible(self, !self->m_visible);
}
// The first time the cloud starts to blink, the second time it is gone.
void twl_Object_o_gas_Alarm_0(CInstance* self, CInstance*) {
    if (Flag(V(self, VAR_die))) {
        Destroy(self);
        return;
    }
    SetV(self, VAR_die, 1);
    SetAlarm(self, 0, kBlink);
}
// A drop ignites any cloud and goes with it.
void twl_Object_o_gas_Collision_318(CInstance* self, CInstance* other) {
    With(self, other, other->m_id, [](CInstance* drop, CInstance*) { Destroy(drop); });
    Explode(self);
}
void twl_Object_o_gas_Collision_364(CInstance* self, CInstance*) {
    if (Flag(V(self, VAR_acid))) Explode(self);
}

void twl_Object_o_fugas_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_act, 0);
    SetV(self, VAR_canshoot, 1);
    SetBlend(self, Rgb(150, 40, 255));
    SetImageSpeed(self, 0);
    SetAlarm(self, 1, kCheckEvery);
}
// Every five steps: a player within reach starts the charge of a mushroom that may burst.
void twl_Object_o_fugas_Alarm_1(CInstance* self, CInstance*) {
    if (Flag(V(self, VAR_canshoot)) &&
        Call(self, self, FUNC_collision_circle, {self->m_x, self->m_y, kReach, o_player, 0, 0}).Real() > 0) {
        SetV(self, VAR_canshoot, 0);
        SetV(self, VAR_act, 1);
        SetAlarm(self, 2, 10 + Random(self, 10));
    }
    SetAlarm(self, 1, kCheckEvery);
}
void twl_Object_o_fugas_Alarm_2(CInstance* self, CInstance*) { SetV(self, VAR_act, 2); }
void twl_Object_o_fugas_Alarm_0(CInstance* self, CInstance*) { SetV(self, VAR_canshoot, 1); }
// Idle it sways, charging it holds its frame, bursting it climbs to its last frame and bursts.
void twl_Object_o_fugas_Step_0(CInstance* self, CInstance*) {
    const double act = V(self, VAR_act);
    if (Eq(act, 0)) {
        Sway(self);
    } else if (Eq(act, 2)) {
        if (Below(self->m_imageIndex, V(self, VAR_image_number) - 1)) SetFrame(self, self->m_imageIndex + 0.5);
        else BurstIntoClouds(self);
    }
}
