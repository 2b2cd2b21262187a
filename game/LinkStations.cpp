// Link stations, teleporter pads and jump amplifiers. A station comes online for good at the
// player's touch once the digital dimension's power is on (its key joins the live set of online
// stations, which the progress save keeps); at an online station "action" opens the fast-travel
// map. A pad only keeps the destination of a portal opened on it; an amplifier marks a spot of
// the super jump and stays hidden until that power is gained.
#include "GameApi.h"

using namespace game;

namespace {

constexpr double kTurning = 0.2;   // an online station's animation speed
constexpr double kTextAbove = 24;  // the floating text's height above the station
constexpr double kOnlinePitch = 0.8;
constexpr double kAmplifierAlpha = 0.25;

bool Online(CInstance* station) { return !Eq(station->m_imageSpeed, 0); }

bool KeyOnline(CInstance* s) {
    return Flag(Call(s, s, FUNC_ds_map_exists, {Global(GLOBAL_PORTALS_ACTIVE_DS), Get(s, VAR_name)}));
}

}  // namespace

void twl_Object_o_link_station_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0);
    SetV(self, VAR_name, "");
    SetV(self, VAR_work, 0);
}

// Online since before (a saved game, or the room entered again): at once, without text or sound.
void twl_Object_o_link_station_Other_4(CInstance* self, CInstance*) {
    if (!KeyOnline(self)) return;
    SetImageSpeed(self, kTurning);
    SetV(self, VAR_work, 1);
}

void twl_Object_o_link_station_Collision_0(CInstance* self, CInstance* other) {
    if (Online(self)) {
        if (Pressed(self, "action") && Count(o_link_control) == 0) Make(o_link_control, self->m_x, self->m_y);
        return;
    }
    if (Flag(Script(twl_Script_Q_check, self, other, {"RRR_powerup"}))) Call(self, other, FUNC_event_user, {0});
}

// Coming online. A station already online stays as it is: its text and sound come once only,
// whoever asks again (the power switch's camera sequence included).
void twl_Object_o_link_station_Other_10(CInstance* self, CInstance* other) {
    if (Online(self)) return;
    SetImageSpeed(self, kTurning);
    Call(self, other, FUNC_ds_map_add, {Global(GLOBAL_PORTALS_ACTIVE_DS), Get(self, VAR_name), 1});
    Script(twl_Script_add_text, self, other, {self->m_x, self->m_y - kTextAbove, "LINK STATION IS ONLINE"});
    Script(twl_Script_play_snd, self, other, {snd_link_station_activate, kOnlinePitch});
    SetV(self, VAR_work, 1);
}

void twl_Object_o_teleporter_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0);
    SetV(self, VAR_destination, noone);
}

void twl_Object_o_jump_amplify_Create_0(CInstance* self, CInstance*) {
    SetAlpha(self, kAmplifierAlpha);
    SetBlend(self, c_aqua);
}
