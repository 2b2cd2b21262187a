// Hub lights: the station light made on a lit power station opens a portal on the nearest
// teleporter pad 45 steps later (the first time showing it to the player and then handing control
// back, silently and without a camera move on every later room start); the generator lights are
// pulsing halos; the energy beam below a station light flickers through fire colours.
#include <cmath>

#include "GameApi.h"

using namespace game;

namespace {

constexpr double kOpenDelay = 45;     // steps from the light to its portal
constexpr double kShowSteps = 45;     // steps the camera shows a new portal
constexpr double kPadTurning = 0.15;  // the pad's animation once it holds a portal
constexpr double kHaloAlpha = 0.75;

double Sine(double degrees) { return std::sin(degrees * M_PI / 180); }

// Advances a phase angle by `by`, wrapping past 360.
void AdvancePhase(CInstance* self, double by) {
    double dir = V(self, VAR_dir) + by;
    if (Above(dir, 360)) dir -= 360;
    SetV(self, VAR_dir, dir);
}

}  // namespace

void twl_Object_o_nowhere_light_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.25);
    SetBlend(self, c_orange);
    SetV(self, VAR_dir, 0);
    CInstance* burst = Make(o_eff_void, self->m_x, self->m_y);
    SetV(self, VAR_void, burst ? Val(burst->m_id) : Val(noone));
    if (burst) SetBlend(burst, self->m_imageBlend);
    Make(o_nowhere_energy, self->m_x, self->m_y + 40);
    SetAlarm(self, 0, kOpenDelay);
}

// Opens the portal on the nearest pad, leading where the pad leads. The first opening ever shows
// it and records that it happened. With no pad in the room nothing opens, and the first time the
// player still gets control back.
void twl_Object_o_nowhere_light_Alarm_0(CInstance* self, CInstance* other) {
    const bool first = !Flag(Script(twl_Script_Q_check, self, other, {"otumn_portal"}));
    CInstance* pad = Find(Call(self, other, FUNC_instance_nearest, {self->m_x, self->m_y, o_teleporter}).Real());
    if (!pad) {
        if (first) SetAlarm(self, 1, kShowSteps);
        return;
    }
    SetImageSpeed(pad, kPadTurning);
    CInstance* portal = Make(o_portal, pad->m_x, pad->m_y);
    if (!portal) return;
    SetV(portal, VAR_destination, Get(pad, VAR_destination));
    SetBlend(portal, c_red);
    if (!first) return;
    const double id = portal->m_id;
    With(self, other, o_viewer, [id](CInstance* camera, CInstance*) { SetV(camera, VAR_obj, id); });
    SetAlarm(self, 1, kShowSteps);
    Sound(self, snd_portal_open);
    Script(twl_Script_Q_set, self, other, {"otumn_portal"});
}

// Control and camera back to the player.
void twl_Object_o_nowhere_light_Alarm_1(CInstance* self, CInstance* other) {
    With(self, other, o_player, [](CInstance* p, CInstance* o) { Call(p, o, FUNC_event_user, {1}); });
}

void twl_Object_o_nowhere_light_Step_0(CInstance* self, CInstance*) { AdvancePhase(self, 5); }

// A red halo that swells and shrinks once every 72 steps, the orb on top.
void twl_Object_o_nowhere_light_Draw_0(CInstance* self, CInstance* other) {
    const double frame = std::round(Sine(V(self, VAR_dir)) * 3) + 3;
    Call(self, other, FUNC_draw_sprite_ext,
         {spr_vampire_flash, frame, self->m_x, self->m_y, 1, 1, 0, c_red, kHaloAlpha});
    Call(self, other, FUNC_draw_self);
}

void twl_Object_o_nowhere_generator_light_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.25);
    SetBlend(self, c_orange);
    SetV(self, VAR_dir, 0);
}

void twl_Object_o_nowhere_generator_light_Step_0(CInstance* self, CInstance*) { AdvancePhase(self, 15); }

// Only the orange halo, one pulse every 24 steps.
void twl_Object_o_nowhere_generator_light_Draw_0(CInstance* self, CInstance* other) {
    const double frame = std::round(Sine(V(self, VAR_dir)) * 2) + 2;
    Call(self, other, FUNC_draw_sprite_ext,
         {spr_death_spike_void, frame, self->m_x, self->m_y, 1, 1, 0, c_orange, kHaloAlpha});
}

void twl_Object_o_nowhere_energy_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.5);
    SetAlpha(self, 0.4);
}

void twl_Object_o_nowhere_energy_Step_0(CInstance* self, CInstance* other) {
    SetBlend(self, Call(self, other, FUNC_choose, {c_yellow, c_orange, c_red}).Real());
}
