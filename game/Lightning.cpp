// The watcher's red lightning, which it makes about its feet once its seal is broken: a bolt from a
// random frame in pure or dark red, gone after 10 to 30 steps.
#include "GameApi.h"

using namespace game;

void twl_Object_o_outumn_lighting_Create_0(CInstance* self, CInstance*) {
    SetFrame(self, Random(self, V(self, VAR_image_number)));
    SetImageSpeed(self, 0.5);
    SetBlend(self, Call(self, self, FUNC_choose, {c_red, c_maroon}).Real());
    SetAlarm(self, 0, Random(self, 20) + 10);
}

void twl_Object_o_outumn_lighting_Alarm_0(CInstance* self, CInstance* other) {
    Call(self, other, FUNC_instance_destroy);
}
