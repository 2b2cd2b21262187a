// Ground bugs walk to and fro between markers and walls and, when on screen, stop to spit a
// fountain of seven glowing drops upwards. A drop falls back under gravity, bounces on platforms
// and fades out: 90 steps after it was spat at the latest, 15 steps after it first touches a
// platform, 5 after an acid explosion, whichever comes first; a fade once started is never
// restarted, so every drop is gone within 105 steps.
#include <cmath>

#include "GameApi.h"

using namespace game;

namespace {

constexpr double kBugWidth = 16;
constexpr double kBugSpeed = 2;
constexpr double kSpitSteps = 20;  // counts of one spit: a drop at 18, 15, ..., 0
constexpr double kSpitEvery = 3;
constexpr double kRetry = 60;        // steps before an out-of-view bug tries again
constexpr double kSeenMargin = 64;   // how far outside the view a bug still counts as seen
constexpr double kHeardMargin = 96;  // and its spit is heard
constexpr double kDropLife = 90;     // steps before a drop starts to fade of itself
constexpr double kFade = 15;
constexpr double kAcidFade = 5;
constexpr double kBounceGap = 3;  // a bounced drop is put this far off the platform's face

// The first instance of `object` on the segment along the bug's row.
double OnSegment(CInstance* self, double x1, double x2, int object) {
    return CollisionLine(self, x1, self->m_y, x2, self->m_y, object);
}

void BugWalk(CInstance* self) {
    const double side = V(self, VAR_side), half = V(self, VAR_width) * 0.5, hsp = V(self, VAR_hsp);
    const double from = self->m_x + half * side, to = self->m_x + (half + hsp) * side;
    const bool blocked = OnSegment(self, from, to, o_marker) > 0 || OnSegment(self, from, to, o_wall) > 0;
    if (blocked) SetV(self, VAR_side, -side);
    else MoveTo(self, self->m_x + side * hsp, self->m_y);
}

void Spit(CInstance* self) {
    SetFrame(self, 0);
    const double count = V(self, VAR_count);
    if (!Above(count, 0)) {
        SetV(self, VAR_act, 0);
        SetAlarm(self, 0, 90 + Random(self, 30));
        return;
    }
    SetV(self, VAR_count, count - 1);
    if (!Eq(std::fmod(count - 1, kSpitEvery), 0)) return;
    if (CInstance* drop = Make(o_bug_bullet, self->m_x, self->m_y)) {
        SetDirection(drop, 84 + Random(self, 12));
        SetSpeed(drop, 8 + Random(self, 4));
    }
    if (InView(self, kHeardMargin)) Sound(self, snd_bug_spread, 0.8, 0.2);
}

bool Fading(CInstance* self) { return !Eq(VAt(self, VAR_alarm, 0), -1); }
void StartFade(CInstance* self, double steps) {
    if (!Fading(self)) SetAlarm(self, 0, steps);
}

}  // namespace

void twl_Object_o_bug_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_width, kBugWidth);
    SetV(self, VAR_side, Call(self, self, FUNC_choose, {-1, 1}));
    SetV(self, VAR_hsp, kBugSpeed);
    SetV(self, VAR_act, 0);
    SetV(self, VAR_count, 0);
    SetImageSpeed(self, 0.5);
    SetBlend(self, c_orange);
    SetAlarm(self, 0, 1 + Random(self, 60));
}

// The spit timer: a bug out of view tries again later.
void twl_Object_o_bug_Alarm_0(CInstance* self, CInstance*) {
    if (InView(self, kSeenMargin)) {
        SetV(self, VAR_act, 1);
        SetV(self, VAR_count, kSpitSteps);
    } else {
        SetAlarm(self, 0, kRetry);
    }
}

void twl_Object_o_bug_Step_0(CInstance* self, CInstance*) {
    if (Eq(V(self, VAR_act), 0)) BugWalk(self);
    else Spit(self);
}

void twl_Object_o_bug_bullet_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, Call(self, self, FUNC_merge_colour, {c_orange, c_black, 0.1}).Real());
    SetGravity(self, 0.5);
    SetAlarm(self, 1, kDropLife);
}
void twl_Object_o_bug_bullet_Alarm_1(CInstance* self, CInstance*) { StartFade(self, kFade); }
void twl_Object_o_bug_bullet_Alarm_0(CInstance* self, CInstance*) { Destroy(self); }
// A fading drop blinks.
void twl_Object_o_bug_bullet_Step_0(CInstance* self, CInstance*) {
    if (VAt(self, VAR_alarm, 0) > 0) SetVisible(self, !self->m_visible);
}
void twl_Object_o_bug_bullet_Collision_364(CInstance* self, CInstance*) { StartFade(self, kAcidFade); }

// Beside a platform it bounces sideways; onto its top it bounces up at half speed; into the
// underside of a solid wall block it stops. Any touch starts the fade.
void twl_Object_o_bug_bullet_Collision_368(CInstance* self, CInstance* other) {
    const double ox = other->m_x, oy = other->m_y;
    if (std::fabs(self->m_x - ox) >= V(other, VAR_width) * 0.5 - g_MathEpsilon) {
        SetHspeed(self, -self->m_hspeed);
    } else {
        if (self->m_vspeed >= -g_MathEpsilon && Below(self->m_y, oy)) {
            SetVspeed(self, self->m_vspeed * -0.5);
            MoveTo(self, self->m_x, oy - V(other, VAR_height) * 0.5 - kBounceGap);
        }
        if (Below(self->m_vspeed, 0) && Above(self->m_y, oy) && other->m_objectIndex == o_wall_1) {
            SetVspeed(self, 0);
            MoveTo(self, self->m_x, oy + V(other, VAR_height) * 0.5 + kBounceGap);
        }
    }
    StartFade(self, kFade);
}
