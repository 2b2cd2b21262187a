// Spiders guard gaps between two walls. Five steps after it is made a spider finds the wall on
// either side of its row, pixel by pixel, and from then on crosses the gap, turns at the far wall
// and waits there. The silk spider spins a thread behind it that is a platform and gives way 10
// steps after the player lands on it; the spider spins a new one when its thread is gone. The gas
// spider keeps a trip thread across the whole gap and, when the player touches it, runs across
// leaving gas clouds behind. The wall probes stop at the room's edges: a spider with no wall on
// one side stays where it was made, not yet placed, and says so on the debug output.
#include <cmath>
#include <string>

#include "GameApi.h"

using namespace game;

namespace {

constexpr double kNotPlaced = -1, kWaiting = 0, kCrossing = 1;
constexpr double kInside = 8;       // a stopping point lies this far behind its wall's face
constexpr double kThreadUnit = 16;  // spr_platfrom's width at scale 1
constexpr double kCloudEvery = 3;   // a gas spider leaves a cloud every third step of a crossing
constexpr double kHeardMargin = 96;
constexpr double kBreak = 10;  // steps from a landing on a thread to its end

// The first wall met by a probe that starts at `x` on the spider's row and moves one pixel at a
// time by `step`, never beyond the room; null when the room holds none there.
CInstance* WallAlongTheRow(CInstance* self, double step) {
    const double y = self->m_y, width = V(self, VAR_room_width);
    for (double probe = self->m_x; probe >= 0 && probe <= width; probe += step)
        if (CInstance* wall = Find(CollisionPoint(self, probe, y, o_wall))) return wall;
    return nullptr;
}

// Finds both stopping points and puts the spider at the one it leaves from; false (the spider left
// unplaced) when a side has no wall.
bool Place(CInstance* self) {
    CInstance* left = WallAlongTheRow(self, -1);
    CInstance* right = left ? WallAlongTheRow(self, 1) : nullptr;
    if (!left || !right) {
        const std::string message = "spider " + std::to_string(self->m_id) + " at (" +
                                    std::to_string(static_cast<int>(self->m_x)) + ", " +
                                    std::to_string(static_cast<int>(self->m_y)) + ") has no wall on its " +
                                    (left ? "right" : "left") + " within the room and stays unplaced";
        Call(self, self, FUNC_show_debug_message, {message.c_str()});
        return false;
    }
    const double lwx = left->m_x + V(left, VAR_width) * 0.5 - kInside;
    const double rwx = right->m_x - V(right, VAR_width) * 0.5 + kInside;
    SetV(self, VAR_lwx, lwx);
    SetV(self, VAR_rwx, rwx);
    MoveTo(self, Eq(V(self, VAR_side), 1) ? lwx : rwx, self->m_y);
    return true;
}

void SpiderCreate(CInstance* self, double speed, double blend) {
    const double side = Call(self, self, FUNC_choose, {-1, 1}).Real();
    SetV(self, VAR_side, side);
    SetV(self, VAR_act, kNotPlaced);
    SetV(self, VAR_hsp, speed);
    SetV(self, VAR_lwx, self->m_x);
    SetV(self, VAR_rwx, self->m_x);
    SetV(self, VAR_silk, noone);
    SetXscale(self, side);
    SetImageSpeed(self, 0);
    SetBlend(self, blend);
    SetAlarm(self, 0, 5);
}

void Still(CInstance* self) {
    SetImageSpeed(self, 0);
    SetFrame(self, 0);
}

// One step of a crossing: on past the far stopping point it is put back there, turns and waits.
// Whether it turned.
bool Cross(CInstance* self) {
    SetImageSpeed(self, 0.5);
    const double side = V(self, VAR_side), hsp = V(self, VAR_hsp);
    const double stop = V(self, side > 0 ? VAR_rwx : VAR_lwx);
    const double x = self->m_x + (side > 0 ? hsp : -hsp);
    const bool past = side > 0 ? Above(x, stop) : Below(x, stop);
    MoveTo(self, past ? stop : x, self->m_y);
    if (past) {
        SetV(self, VAR_side, -side);
        SetXscale(self, -side);
        SetV(self, VAR_act, kWaiting);
    }
    return past;
}

// The silk thread runs from the face of the wall the spider left to the spider.
void Spin(CInstance* self, double side) {
    CInstance* thread = Find(V(self, VAR_silk));
    if (!thread) return;
    const double face = side > 0 ? V(self, VAR_lwx) + kInside : V(self, VAR_rwx) - kInside;
    MoveTo(thread, (face + self->m_x) * 0.5, thread->m_y);
    SetXscale(thread, std::fabs(face - self->m_x) / kThreadUnit);
}

void GasCloud(CInstance* self) {
    if (CInstance* cloud = Make(o_gas, self->m_x, self->m_y)) {
        SetDirection(cloud, Random(self, 360));
        SetSpeed(cloud, 1 + Random(self, 2));
        SetFriction(cloud, 0.2);
        SetAlarm(cloud, 0, 45 + Random(self, 45));
    }
    if (Flag(Script(twl_Script_in_view, self, self, {kHeardMargin}))) Sound(self, snd_spider_gas, 0.8, 0.4);
}

void BlinkWhileDying(CInstance* self) {
    if (Flag(V(self, VAR_die))) SetVisible(self, !self->m_visible);
}

}  // namespace

void twl_Object_o_silkspider_Create_0(CInstance* self, CInstance*) { SpiderCreate(self, 2, c_yellow); }
void twl_Object_o_silkspider_Alarm_0(CInstance* self, CInstance*) {
    if (Place(self)) SetV(self, VAR_act, kWaiting);
}
// Waiting without a thread it spins one and sets off in the same step.
void twl_Object_o_silkspider_Step_0(CInstance* self, CInstance*) {
    if (Eq(V(self, VAR_act), kWaiting)) {
        Still(self);
        if (!Exists(V(self, VAR_silk))) {
            CInstance* thread = Make(o_silk, self->m_x, self->m_y);
            SetV(self, VAR_silk, thread ? thread->m_id : noone);
            SetV(self, VAR_act, kCrossing);
        }
    }
    if (Eq(V(self, VAR_act), kCrossing)) {
        const double side = V(self, VAR_side);
        Cross(self);
        Spin(self, side);
    }
}

void twl_Object_o_gasspider_Create_0(CInstance* self, CInstance*) { SpiderCreate(self, 3, Rgb(150, 40, 255)); }
// Placed, it strings its trip thread across the gap between the two walls' faces.
void twl_Object_o_gasspider_Alarm_0(CInstance* self, CInstance*) {
    if (!Place(self)) return;
    const double lwx = V(self, VAR_lwx), rwx = V(self, VAR_rwx);
    if (CInstance* trap = Make(o_silk_trap, (lwx + rwx) * 0.5, self->m_y)) {
        SetV(self, VAR_silk, trap->m_id);
        SetXscale(trap, std::fabs(rwx - lwx) / kThreadUnit - 1);
    }
    SetV(self, VAR_act, kWaiting);
}
// A touched trap sends it across; it re-arms the trap when it arrives.
void twl_Object_o_gasspider_Step_0(CInstance* self, CInstance*) {
    if (Eq(V(self, VAR_act), kWaiting)) {
        Still(self);
        if (CInstance* trap = Find(V(self, VAR_silk))) {
            if (Flag(V(trap, VAR_die))) SetV(self, VAR_act, kCrossing);
            SetV(self, VAR_count, 0);
        }
    }
    if (!Eq(V(self, VAR_act), kCrossing)) return;
    if (Cross(self))
        With(self, self, Target(V(self, VAR_silk)), [](CInstance* trap, CInstance*) { SetV(trap, VAR_die, 0); });
    const double count = V(self, VAR_count) + 1;
    SetV(self, VAR_count, count);
    if (Eq(std::fmod(count, kCloudEvery), 0)) GasCloud(self);
}

void twl_Object_o_silk_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_die, 0);
    SetV(self, VAR_width, kThreadUnit);
    SetV(self, VAR_height, 2);
    SetBlend(self, c_yellow);
}
void twl_Object_o_silk_Step_0(CInstance* self, CInstance*) {
    SetV(self, VAR_width, self->m_imageXscale * kThreadUnit);
    SetAlpha(self, 0.3 + Random(self, 0.3));
    BlinkWhileDying(self);
}
// A landing: the first one signals and gives the thread 10 steps; later ones change nothing.
void twl_Object_o_silk_Other_10(CInstance* self, CInstance*) {
    if (!Flag(V(self, VAR_die))) {
        Sound(self, snd_spider_signal);
        SetAlarm(self, 0, kBreak);
    }
    SetV(self, VAR_die, 1);
}
void twl_Object_o_silk_Alarm_0(CInstance* self, CInstance*) { Destroy(self); }

void twl_Object_o_silk_trap_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_die, 0);
    SetBlend(self, Rgb(150, 40, 255));
}
void twl_Object_o_silk_trap_Step_0(CInstance* self, CInstance*) {
    SetAlpha(self, 0.1 + Random(self, 0.2));
    if (Flag(V(self, VAR_die))) BlinkWhileDying(self);
    else SetVisible(self, true);
}
void twl_Object_o_silk_trap_Collision_0(CInstance* self, CInstance*) {
    if (!Flag(V(self, VAR_die))) Sound(self, snd_spider_signal);
    SetV(self, VAR_die, 1);
}
