// The hub's light switch: an orange orb in front of the power station at the end of a row of
// burning light blocks. Touched, it bursts into a void, switches its row off (the lights flash
// and vanish, the row's stations stop) and records it; at a later room start the row is off at
// once. A row is everything less than 8 pixels above or below the orb.
#include <cmath>

#include "GameApi.h"

using namespace game;

namespace {

constexpr double kRowReach = 8;
constexpr double kSwitchOffSteps = 30;

// Runs `body` on every instance of `object` in the orb's row.
template <typename Body>
void InRow(CInstance* self, int object, Body body) {
    const double y = self->m_y;
    With(self, self, object, [&](CInstance* i, CInstance*) {
        if (Below(std::fabs(i->m_y - y), kRowReach)) body(i);
    });
}

void StopStations(CInstance* self) {
    InRow(self, o_power_station, [](CInstance* s) {
        SetFrame(s, 0);
        SetImageSpeed(s, 0);
    });
}

}  // namespace

void twl_Object_o_nowhere_light_off_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_dir, 0);
    SetImageSpeed(self, 0);
    SetBlend(self, c_orange);
}

void twl_Object_o_nowhere_light_off_Step_0(CInstance* self, CInstance*) {
    double dir = V(self, VAR_dir) + 5;
    if (Above(dir, 360)) dir -= 360;
    SetV(self, VAR_dir, dir);
}

void twl_Object_o_nowhere_light_off_Draw_0(CInstance* self, CInstance* other) {
    const double frame = std::round(std::sin(V(self, VAR_dir) * M_PI / 180) * 3) + 3;
    Call(self, other, FUNC_draw_sprite_ext, {spr_vampire_flash, frame, self->m_x, self->m_y, 1, 1, 0, c_red, 0.75});
    Call(self, other, FUNC_draw_self);
}

void twl_Object_o_nowhere_light_off_Collision_0(CInstance* self, CInstance* other) {
    if (CInstance* burst = Make(o_eff_void, self->m_x, self->m_y)) SetBlend(burst, self->m_imageBlend);
    Sound(self, snd_ability_get);
    Sound(self, snd_lasers_turn_off);
    Script(twl_Script_Q_set, self, other, {"otumn_light"});
    Call(self, other, FUNC_event_user, {0});
    Destroy(self);
}

void twl_Object_o_nowhere_light_off_Other_10(CInstance* self, CInstance*) {
    InRow(self, o_nowhere_death_light, [](CInstance* light) { SetAlarm(light, 0, kSwitchOffSteps); });
    StopStations(self);
}

void twl_Object_o_nowhere_light_off_Other_4(CInstance* self, CInstance* other) {
    if (!Flag(Script(twl_Script_Q_check, self, other, {"otumn_light"}))) return;
    InRow(self, o_nowhere_death_light, [](CInstance* light) { Destroy(light); });
    StopStations(self);
    Destroy(self);
}
