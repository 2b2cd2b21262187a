// Fireflies circle slowly on the spot (radius 4, a turn every 180 steps) and flare every 120 to
// 140 steps, the first 10 to 40 steps after they are made: a firefly light that rides with them
// and ends itself (Lights.cpp). The lit sprite shows exactly while the light exists.
#include "GameApi.h"

using namespace game;

namespace {

constexpr double kRadius = 4;
constexpr double kTurn = 2;        // degrees a step
constexpr double kLightLife = 45;  // steps until the light starts to end
constexpr double kHeard = 96;      // view margin of the flare's sound

}  // namespace

void twl_Object_o_firefly_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_dir, Random(self, 360));
    SetV(self, VAR_light, noone);
    SetBlend(self, c_yellow);
    SetAlpha(self, 0.3);
    SetAlarm(self, 0, 10 + Random(self, 30));
}

void twl_Object_o_firefly_Step_0(CInstance* self, CInstance*) {
    Script(twl_Script_twist, self, self, {kTurn});
    const double dir = V(self, VAR_dir);
    MoveTo(self, self->m_xstart + LengthdirX(kRadius, dir), self->m_ystart + LengthdirY(kRadius, dir));
}

// The flare.
void twl_Object_o_firefly_Alarm_0(CInstance* self, CInstance*) {
    CInstance* light = Make(o_light_firefly, self->m_x, self->m_y);
    SetV(self, VAR_light, light ? light->m_id : noone);
    if (light) SetAlarm(light, 0, kLightLife);
    SetAlarm(self, 0, 120 + Random(self, 20));
    if (Flag(Script(twl_Script_in_view, self, self, {kHeard}))) Sound(self, snd_firefly_burn);
}

// The light rides with the firefly, after all of the step's motion.
void twl_Object_o_firefly_Step_2(CInstance* self, CInstance*) {
    if (CInstance* light = Find(V(self, VAR_light))) {
        MoveTo(light, self->m_x, self->m_y);
        SetSprite(self, spr_firefly_on);
    } else {
        SetSprite(self, spr_firefly_off);
    }
}
