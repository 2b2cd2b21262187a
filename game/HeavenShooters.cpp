// Heaven's turrets and mines. A homing turret fires one bullet straight at the player within its
// radius, at most once a reload; a ring turret fires, while near the view, a ring of evenly spaced
// bullets every reload, the ring's first bullet turning a few degrees every step. A heaven bomb
// darts out and back along the arms of a cross about its placed spot, a quarter turn on each time;
// the player within 64 pixels makes it burst into a star of twelve bullets and a dark void, and it
// comes back at its spot three seconds later. Bullets kill, blink out after three seconds and stop
// at any platform; turrets and bombs are harmless to touch.
#include <cmath>

#include "GameApi.h"

using namespace game;

namespace {

constexpr double kReload = 30;         // steps between two shots
constexpr double kHomingRadius = 128;  // a homing turret fires at the player this near
constexpr double kTurn = 5;            // degrees a ring turret's first bullet turns a step
constexpr double kBulletSpeed = 6;
constexpr double kBulletLife = 90;   // steps
constexpr double kBlinking = 10;     // the bullet blinks through its last steps
constexpr double kRingMargin = 300;  // a ring turret fires only this near the view
constexpr int kMaxRing = 360;        // at most one bullet a degree in a ring

constexpr double kBombReach = 48;  // an excursion turns back once this far out
constexpr double kBombRest = 30;   // steps at rest between excursions
constexpr double kBombSpeed = 4;
constexpr double kBurstReach = 64;  // the player this near makes the bomb burst
constexpr double kBurstBullets = 12;
constexpr double kGone = 90;          // steps from a burst to the return
constexpr double kReturnMargin = 64;  // no return while the bomb's spot lies this near the view
constexpr double kReturnRetry = 30;

void Bullet(double x, double y, double direction) {
    if (CInstance* b = Make(o_heaven_bullet, x, y)) {
        SetDirection(b, direction);
        SetSpeed(b, kBulletSpeed);
    }
}

// The frame of a bomb heading along `heading` (0, 90, 180, 270): 1 to 4.
double HeadingFrame(double heading) { return static_cast<double>((static_cast<long>(heading) / 90) % 4 + 1); }

void Homing(CInstance* self) {
    CInstance* player = Find(o_player);
    if (!player || !Flag(V(self, VAR_canshoot))) return;
    if (Above(PointDistance(self, self->m_x, self->m_y, player->m_x, player->m_y), V(self, VAR_rad))) return;
    Bullet(self->m_x, self->m_y,
           Call(self, self, FUNC_point_direction, {self->m_x, self->m_y, player->m_x, player->m_y}).Real());
    SetV(self, VAR_canshoot, 0);
    SetAlarm(self, 0, V(self, VAR_time));
}

// A turret far from the view uses up its shot all the same. A ring has at least one bullet and at
// most one a degree, whatever its count says.
void BulletRing(CInstance* self) {
    if (Flag(V(self, VAR_canshoot))) {
        if (InView(self, kRingMargin)) {
            const double side = V(self, VAR_side);
            const double spacing = Above(side, 0) ? 360 / side : 360;
            const double direct = V(self, VAR_direct);
            int made = 0;
            for (double i = 0; Below(i, 360) && made < kMaxRing; i += spacing, ++made)
                Bullet(self->m_x, self->m_y, direct + i);
            Sound(self, snd_death_spikes_shoot);
        }
        SetV(self, VAR_canshoot, 0);
        SetAlarm(self, 0, V(self, VAR_time));
    }
    double direct = V(self, VAR_direct) + V(self, VAR_dirspeed);
    if (Above(direct, 360)) direct -= 360;
    if (Below(direct, 0)) direct += 360;
    SetV(self, VAR_direct, direct);
}

}  // namespace

void twl_Object_o_heaven_shooter_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, AquaBlue());
    SetV(self, VAR_homing, 1);
    SetV(self, VAR_side, 1);
    SetV(self, VAR_canshoot, 1);
    SetV(self, VAR_direct, Call(self, self, FUNC_irandom, {360}));
    SetV(self, VAR_dirspeed, kTurn);
    SetV(self, VAR_time, kReload);
    SetV(self, VAR_rad, kHomingRadius);
}
void twl_Object_o_heaven_shooter_Alarm_0(CInstance* self, CInstance*) { SetV(self, VAR_canshoot, 1); }
void twl_Object_o_heaven_shooter_Step_0(CInstance* self, CInstance*) {
    if (Flag(V(self, VAR_homing))) Homing(self);
    else BulletRing(self);
}

void twl_Object_o_heaven_bullet_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, AquaBlue());
    SetImageSpeed(self, 0.25);
    SetAlarm(self, 0, kBulletLife);
}
void twl_Object_o_heaven_bullet_Alarm_0(CInstance* self, CInstance*) { Destroy(self); }
void twl_Object_o_heaven_bullet_Step_0(CInstance* self, CInstance*) {
    if (Below(VAt(self, VAR_alarm, 0), kBlinking)) SetVisible(self, !self->m_visible);
}
// Any platform stops it, walls and one-way platforms alike.
void twl_Object_o_heaven_bullet_Collision_368(CInstance* self, CInstance*) { Destroy(self); }

void twl_Object_o_heaven_bomb_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0);
    SetFrame(self, 0);
    SetBlend(self, AquaBlue());
    SetV(self, VAR_dir, Call(self, self, FUNC_choose, {0, 90, 180, 270}));
    SetV(self, VAR_rad, kBombReach);
    SetV(self, VAR_act, 0);
    SetV(self, VAR_time, kBombRest);
    SetV(self, VAR_die, 0);
    SetAlarm(self, 0, kBombRest);
}

// Out along the next arm, a quarter turn on from the last.
void twl_Object_o_heaven_bomb_Alarm_0(CInstance* self, CInstance*) {
    double dir = V(self, VAR_dir) + 90;
    if (!Below(dir, 360)) dir -= 360;
    SetV(self, VAR_dir, dir);
    SetFrame(self, HeadingFrame(dir));
    SetV(self, VAR_act, 1);
    SetDirection(self, dir);
    SetSpeed(self, kBombSpeed);
}

// Back at its spot once that lies out of the view's neighbourhood.
void twl_Object_o_heaven_bomb_Alarm_1(CInstance* self, CInstance*) {
    if (InView(self, kReturnMargin)) {
        SetAlarm(self, 1, kReturnRetry);
        return;
    }
    MoveTo(self, self->m_xstart, self->m_ystart);
    SetV(self, VAR_die, 0);
    SetAlarm(self, 0, V(self, VAR_time));
}

void twl_Object_o_heaven_bomb_Step_0(CInstance* self, CInstance*) {
    if (Flag(V(self, VAR_die))) return;
    const double x0 = self->m_xstart, y0 = self->m_ystart;
    const double act = V(self, VAR_act);
    if (Eq(act, 1) && Above(PointDistance(self, x0, y0, self->m_x, self->m_y), V(self, VAR_rad))) {
        SetDirection(self, self->m_direction + 180);
        SetFrame(self, HeadingFrame(std::trunc(V(self, VAR_dir)) + 180));
        SetV(self, VAR_act, 2);
        return;
    }
    if (Eq(act, 2) && Below(PointDistance(self, x0, y0, self->m_x, self->m_y), self->m_speed)) {
        MoveTo(self, x0, y0);
        SetV(self, VAR_act, 0);
        SetSpeed(self, 0);
        SetAlarm(self, 0, V(self, VAR_time));
        SetFrame(self, 0);
    }
    CInstance* player = Find(o_player);
    if (!player || Above(PointDistance(self, player->m_x, player->m_y, self->m_x, self->m_y), kBurstReach)) return;
    for (double i = 0; i < kBurstBullets; ++i) Bullet(self->m_x, self->m_y, i * 360 / kBurstBullets);
    if (CInstance* blast = Make(o_cross_void, self->m_x, self->m_y)) {
        SetImageSpeed(blast, 1);
        SetBlend(blast, c_aqua);
    }
    Sound(self, snd_cabine_smash);
    // Hidden above the room, where nothing meets it, until it comes back.
    SetV(self, VAR_die, 1);
    MoveTo(self, self->m_x, -y0);
    SetSpeed(self, 0);
    SetFrame(self, 0);
    SetAlarm(self, 0, -1);
    SetAlarm(self, 1, kGone);
}
