// Portals between areas: the seed the hub's watcher releases homes in on the nearest power
// station and lights it; a portal moves the player who touches it to its destination under the
// common teleport flash, a white screen shown on alternate steps for four steps.
#include "Hub.h"

using namespace game;

namespace {

constexpr double kSeedDrift = 10;        // steps the seed drifts before it homes in
constexpr double kSeedPull = 0.5;        // its pull towards the station, per step
constexpr double kSeedTopSpeed = 8;      // its speed limit before the pull is added
constexpr double kSeedArrival = 6;       // how near counts as arrived
constexpr double kStationRunning = 0.2;  // a lit station's animation speed
constexpr double kFlashSteps = 4;

}  // namespace

bool game::PortalJump(CInstance* self, double destination, double x, double y, double dy) {
    CInstance* target = Find(destination);
    if (!target) return false;
    const double tx = target->m_x, ty = target->m_y + dy;
    With(self, self, o_player, [tx, ty](CInstance* p, CInstance*) { MoveTo(p, tx, ty); });
    With(self, self, o_viewer, [](CInstance* camera, CInstance* o) { Call(camera, o, FUNC_event_user, {0}); });
    Make(o_portal_flash, x, y);
    return true;
}

// ---- The seed ---------------------------------------------------------------------------------

void twl_Object_o_portal_init_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.5);
    SetBlend(self, c_orange);
    SetAlarm(self, 0, kSeedDrift);
    SetV(self, VAR_act, 0);
    Sound(self, snd_portal_spawn);
}

void twl_Object_o_portal_init_Alarm_0(CInstance* self, CInstance*) { SetV(self, VAR_act, 1); }

// Homing: pulled towards whichever station is nearest now; on arrival the station runs and a hub
// light takes over. With no station at all the seed ends and hands the player back control,
// which the light would otherwise have done.
void twl_Object_o_portal_init_Step_0(CInstance* self, CInstance* other) {
    if (!Eq(V(self, VAR_act), 1)) return;
    CInstance* station = Find(Call(self, other, FUNC_instance_nearest, {self->m_x, self->m_y, o_power_station}).Real());
    if (!station) {
        With(self, other, o_player, [](CInstance* p, CInstance* o) { Call(p, o, FUNC_event_user, {1}); });
        Destroy(self);
        return;
    }
    const double sx = station->m_x, sy = station->m_y;
    SetGravityDirection(self, Call(self, other, FUNC_point_direction, {self->m_x, self->m_y, sx, sy}).Real());
    SetGravity(self, kSeedPull);
    if (Above(V(self, VAR_speed), kSeedTopSpeed)) SetSpeed(self, kSeedTopSpeed);
    if (Above(Call(self, other, FUNC_point_distance, {self->m_x, self->m_y, sx, sy}).Real(), kSeedArrival)) return;
    SetImageSpeed(station, kStationRunning);
    Make(o_nowhere_light, sx, sy);
    Sound(self, snd_powerstation_activate);
    Destroy(self);
}

void twl_Object_o_power_station_Create_0(CInstance* self, CInstance*) { SetImageSpeed(self, 0); }

// ---- The portal -------------------------------------------------------------------------------

void twl_Object_o_portal_Create_0(CInstance* self, CInstance* other) {
    SetImageSpeed(self, 0.5);
    SetV(self, VAR_destination, Call(self, other, FUNC_instance_nearest, {self->m_x, self->m_y, o_teleporter}));
}

// One jump per touch: while a flash shows the portal waits.
void twl_Object_o_portal_Step_0(CInstance* self, CInstance* other) {
    if (Count(o_portal_flash) > 0) return;
    if (!Find(Call(self, other, FUNC_collision_point, {self->m_x, self->m_y, o_player, 0, 0}).Real())) return;
    PortalJump(self, V(self, VAR_destination), self->m_x, self->m_y, 0);
}

// ---- The flash --------------------------------------------------------------------------------

void twl_Object_o_portal_flash_Create_0(CInstance* self, CInstance*) {
    SetAlarm(self, 0, kFlashSteps);
    Sound(self, snd_teleport);
}

void twl_Object_o_portal_flash_Alarm_0(CInstance* self, CInstance*) { Destroy(self); }

void twl_Object_o_portal_flash_Step_0(CInstance* self, CInstance*) { SetVisible(self, !self->m_visible); }

void twl_Object_o_portal_flash_Draw_0(CInstance* self, CInstance* other) {
    const ViewArea v = View0(self);
    Call(self, other, FUNC_draw_set_colour, {V(self, VAR_image_blend)});
    Call(self, other, FUNC_draw_set_alpha, {1});
    Call(self, other, FUNC_draw_rectangle, {v.x - 10, v.y - 10, v.x + v.w + 10, v.y + v.h + 10, 0});
}
