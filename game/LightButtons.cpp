// Light buttons: floor switches that light the side lamp nearest to them. Touched, a button plays
// its click, shows itself pressed (orange, second frame) for 90 steps and lights its lamp, whose
// beam lasts 60 of them; it cannot be pressed again while it shows pressed. A button whose lamp is
// gone, or that found none, only clicks and shows.
#include "GameApi.h"

using namespace game;

namespace {

constexpr double kPressed = 90;  // steps a press lasts

void Release(CInstance* self) {
    SetV(self, VAR_on, 0);
    SetBlend(self, c_gray);
    SetFrame(self, 0);
}

}  // namespace

void twl_Object_o_light_button_1_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0);
    SetV(self, VAR_my_lamp, noone);
    Release(self);
}

// The nearest side lamp, whichever way it faces.
void twl_Object_o_light_button_1_Other_4(CInstance* self, CInstance*) {
    SetV(self, VAR_my_lamp, Call(self, self, FUNC_instance_nearest, {self->m_x, self->m_y, o_lamp_side}));
}

void twl_Object_o_light_button_1_Collision_0(CInstance* self, CInstance*) {
    if (Flag(V(self, VAR_on))) return;
    Sound(self, snd_button_push);
    SetV(self, VAR_on, 1);
    SetBlend(self, c_orange);
    SetFrame(self, 1);
    SetAlarm(self, 0, kPressed);
    With(self, self, Target(V(self, VAR_my_lamp)),
         [](CInstance* lamp, CInstance* button) { Call(lamp, button, FUNC_event_user, {0}); });
}

void twl_Object_o_light_button_1_Alarm_0(CInstance* self, CInstance*) { Release(self); }
