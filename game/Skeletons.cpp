// Skeleton patrols walk to and fro along a straight track, turning at walls and at turn markers,
// and bob gently across it; the player standing within 128 pixels ahead on the track's line, with
// no wall between, draws an electric bullet and a second's pause. The patrol kills on contact; its
// bullet flies straight until a wall or the player and bursts into a deadly electric blast. A
// horizontal patrol looks along its start row, a vertical one along its start column to the side
// its bob has carried it. A bullet that stands still (shot while the bob was centred) or leaves the
// room is removed after a while without a blast, so that none lasts for ever.
#include <cmath>

#include "GameApi.h"

using namespace game;

namespace {

constexpr double kRange = 128;  // the patrol's look ahead
constexpr double kBulletSpeed = 12;
constexpr double kPause = 30;  // steps after a shot
constexpr double kSparkPeriod = 3;
constexpr double kSparkMargin = 256;  // sparks only this near the view
constexpr double kBob = 2;            // pixels either side of the track
constexpr double kBobStepH = 10;      // degrees of the bob's phase a step
constexpr double kBobStepV = 6;
constexpr double kStillLife = 90;  // steps a bullet with no speed stays
constexpr double kPi = 3.14159265358979323846;

// A marker or a wall on the probe turns the patrol; else it walks on.
bool PatrolBlocked(CInstance* self, double x1, double y1, double x2, double y2) {
    return LineMeets(self, x1, y1, x2, y2, o_marker) || LineMeets(self, x1, y1, x2, y2, o_wall);
}

void Shoot(CInstance* self, double hspeed) {
    if (CInstance* bullet = Make(o_elec_bullet, self->m_x, self->m_y)) SetHspeed(bullet, hspeed);
    Sound(self, snd_medusa_strike, 0.9, 0.2);
    SetV(self, VAR_move, 0);
    SetAlarm(self, 0, kPause);
}

// The bob's offset after the phase moves on by `step` degrees.
double AdvanceBob(CInstance* self, double step) {
    double dir = V(self, VAR_dir) + step;
    if (Above(dir, 360)) dir -= 360;
    SetV(self, VAR_dir, dir);
    return std::round(kBob * std::sin(dir * kPi / 180));
}

}  // namespace

void twl_Object_o_RRR_sceleton_h_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0);
    SetBlend(self, c_aqua);
    SetV(self, VAR_dir, 0);
    SetV(self, VAR_spd, 2);
    SetV(self, VAR_move, 1);
    SetV(self, VAR_side, Call(self, self, FUNC_choose, {1, -1}));
    SetV(self, VAR_width, 16);
    SetV(self, VAR_height, 24);
    SetAlarm(self, 1, 1);
}
void twl_Object_o_RRR_sceleton_h_Alarm_0(CInstance* self, CInstance*) { SetV(self, VAR_move, 1); }

// Sparks that stay where they are made and fade by themselves.
void twl_Object_o_RRR_sceleton_h_Alarm_1(CInstance* self, CInstance*) {
    SetAlarm(self, 1, kSparkPeriod);
    if (!Flag(Script(twl_Script_in_view, self, self, {kSparkMargin}))) return;
    const double x = self->m_x - 8 + Random(self, 8), y = self->m_y - 8 + Random(self, 8);
    if (CInstance* spark = Make(o_kill_soul_spark, x, y)) {
        SetGravity(spark, 0);
        SetBlend(spark, c_aqua);
    }
}

void twl_Object_o_RRR_sceleton_h_Step_0(CInstance* self, CInstance*) {
    const double side = V(self, VAR_side);
    SetFrame(self, side > 0 ? 1 : 0);
    const double row = self->m_ystart;
    if (Flag(V(self, VAR_move))) {
        const double half = V(self, VAR_width) * 0.5, spd = V(self, VAR_spd);
        const double x = self->m_x;
        if (PatrolBlocked(self, x + half * side, row, x + (half + spd) * side, row)) SetV(self, VAR_side, -side);
        else MoveTo(self, x + side * spd, self->m_y);
        const double s = V(self, VAR_side);
        CInstance* player = Find(o_player);
        if (player && LineMeets(self, self->m_x, row, self->m_x + s * kRange, row, o_player) &&
            !LineMeets(self, self->m_x, row, player->m_x, row, o_wall))
            Shoot(self, s * kBulletSpeed);
    }
    MoveTo(self, self->m_x, row + AdvanceBob(self, kBobStepH));
}

void twl_Object_o_RRR_sceleton_v_Step_0(CInstance* self, CInstance*) {
    const double column = self->m_xstart;
    SetFrame(self, Sign(self->m_x - column) > 0 ? 1 : 0);
    if (Flag(V(self, VAR_move))) {
        const double side = V(self, VAR_side);
        const double half = V(self, VAR_height) * 0.5, spd = V(self, VAR_spd);
        const double y = self->m_y;
        if (PatrolBlocked(self, column, y + half * side, column, y + (half + spd) * side)) SetV(self, VAR_side, -side);
        else MoveTo(self, self->m_x, y + side * spd);
        const double s = Sign(self->m_x - column);
        CInstance* player = Find(o_player);
        if (player && LineMeets(self, column, self->m_y, column + s * kRange, self->m_y, o_player) &&
            Target(CollisionRect(self, self->m_x, self->m_y - 8, player->m_x, self->m_y + 8, o_wall)) == noone)
            Shoot(self, s * kBulletSpeed);
    }
    MoveTo(self, column + AdvanceBob(self, kBobStepV), self->m_y);
}

void twl_Object_o_elec_bullet_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_aqua);
    SetImageSpeed(self, 0.5);
    SetV(self, VAR_count, 0);
    SetV(self, VAR_die, 0);
}
// Retired (gone without a blast) once outside the room, or after standing still too long.
void twl_Object_o_elec_bullet_Step_0(CInstance* self, CInstance*) {
    double still = V(self, VAR_count);
    if (Eq(self->m_hspeed, 0) && Eq(self->m_vspeed, 0)) SetV(self, VAR_count, ++still);
    if (OutsideTheRoom(self) || !Below(still, kStillLife)) {
        SetV(self, VAR_die, 1);
        Destroy(self);
    }
}
void twl_Object_o_elec_bullet_Collision_369(CInstance* self, CInstance*) { Destroy(self); }
void twl_Object_o_elec_bullet_Collision_0(CInstance* self, CInstance*) { Destroy(self); }
void twl_Object_o_elec_bullet_Destroy_0(CInstance* self, CInstance*) {
    if (Flag(V(self, VAR_die))) return;
    Make(o_jelly_explosion, self->m_x, self->m_y);
    Sound(self, snd_electro, 1, 0.4);
}
