// The dark bursts and debris of the graveyard fight and of many scenes besides: a purple burst, an
// orange one that sticks to an instance it follows, a red spark burst, each playing its animation
// once; and debris thrown up that falls and blinks out.
#include "GraveyardFight.h"

using namespace game;
using namespace game::graveyard;

namespace {

constexpr double kDebrisLife = 30, kDebrisLifeSpread = 20;
constexpr double kBlinkFrom = 20;  // debris blinks in its last steps

}  // namespace

void twl_Object_o_death_void_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, kPurple);
    SetImageSpeed(self, 0.5);
}
void twl_Object_o_death_void_Other_7(CInstance* self, CInstance*) { Destroy(self); }

void twl_Object_o_eff_void_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_orange);
    SetImageSpeed(self, 1);
    SetV(self, VAR_parent, noone);
}
// Once the followed instance is gone the burst finishes where it last was.
void twl_Object_o_eff_void_Step_2(CInstance* self, CInstance*) {
    if (CInstance* followed = Find(V(self, VAR_parent))) MoveTo(self, followed->m_x, followed->m_y);
}
void twl_Object_o_eff_void_Other_7(CInstance* self, CInstance*) { Destroy(self); }

void twl_Object_o_death_spike_void_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_red);
    SetImageSpeed(self, 0.5);
}
void twl_Object_o_death_spike_void_Other_7(CInstance* self, CInstance*) { Destroy(self); }

void twl_Object_o_death_ground_Create_0(CInstance* self, CInstance*) {
    SetAlarm(self, 0, kDebrisLife + Random(self, kDebrisLifeSpread));
    SetFrame(self, Random(self, V(self, VAR_image_number)));
    SetImageSpeed(self, 0);
    SetBlend(self, Call(self, self, FUNC_merge_colour, {kMagenta, 0, 0.3}).Real());
    SetDirection(self, 30 + Random(self, 120));
    SetSpeed(self, 2 + Random(self, 5));
    SetGravity(self, 0.5);
}

void twl_Object_o_death_ground_Step_0(CInstance* self, CInstance*) {
    if (Below(VAt(self, VAR_alarm, 0), kBlinkFrom)) SetVisible(self, !self->m_visible);
}

void twl_Object_o_death_ground_Alarm_0(CInstance* self, CInstance*) { Destroy(self); }
