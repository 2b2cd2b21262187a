// Fish of the water areas, all deadly, each with a deadly mirrored copy. The fish and the moon
// fish swim to and fro in their row, turn back at a wall or at a marker of their own kind (the
// fish at o_marker, the moon fish at o_marker_l), standing still through the six frames of the
// turn, bob through whole pixels and trail bubbles. The light fish hovers, bobbing, with a lure
// light in front of it.
#include <cmath>

#include "GameApi.h"

using namespace game;

namespace {

constexpr double kBody = 24;                  // body width for the look-ahead
constexpr double kBubbleEvery = 5;            // steps between bubbles
constexpr double kLureDx = 26, kLureDy = -4;  // the lure light from the light fish

struct Kind {
    double speed, blend, turn, amplitude, spread;
    int marker;
};
constexpr Kind kFish{3, c_orange, 10, 3, 6, o_marker};
constexpr Kind kMoonfish{2, c_lime, 15, 12, 8, o_marker_l};

void SwimBob(CInstance* self, double turn, double amplitude) {
    Script(twl_Script_twist, self, self, {turn});
    MoveTo(self, self->m_x, std::floor(self->m_ystart + std::sin(V(self, VAR_dir) * M_PI / 180) * amplitude));
}

void SwimmerCreate(CInstance* self, const Kind& k) {
    SetV(self, VAR_width, kBody);
    const double side = Call(self, self, FUNC_choose, {-1, 1}).Real();
    SetV(self, VAR_side, side);
    SetV(self, VAR_hsp, k.speed);
    SetV(self, VAR_dir, 0);
    SetImageSpeed(self, 0);
    SetBlend(self, k.blend);
    SetFrame(self, Eq(side, 1) ? 0 : LastFrame(self));
    SetAlarm(self, 0, 1);
    MakeReflection(self, o_enemy);
}

void SwimmerBubble(CInstance* self, const Kind& k) {
    const double dy = IRandom(k.spread) - k.spread / 2;
    if (CInstance* bubble = Make(o_bubble, self->m_x, self->m_y + dy)) SetBlend(bubble, self->m_imageBlend);
    SetAlarm(self, 0, kBubbleEvery);
}

bool FishBlocked(CInstance* self, double x0, double x1, int object) {
    const double y = self->m_y;
    return Exists(CollisionLine(self, x0, y, x1, y, object));
}

// A frame of the turn towards the side it swims to; the look-ahead; the bobbing; the copy.
void SwimmerStep(CInstance* self, const Kind& k) {
    const double side = V(self, VAR_side), last = LastFrame(self), frame = self->m_imageIndex;
    if (Eq(side, 1)) SetFrame(self, frame - 0 > g_MathEpsilon ? frame - 1 : 0);
    else if (Eq(side, -1)) SetFrame(self, frame - last < -g_MathEpsilon ? frame + 1 : last);
    const double half = V(self, VAR_width) * 0.5, hsp = V(self, VAR_hsp);
    const double x0 = self->m_x + half * side, x1 = self->m_x + (half + hsp) * side;
    if (FishBlocked(self, x0, x1, k.marker) || FishBlocked(self, x0, x1, o_wall)) {
        SetV(self, VAR_side, -side);
    } else if (Eq(self->m_imageIndex, 0) || Eq(self->m_imageIndex, last)) {
        MoveTo(self, self->m_x + side * hsp, self->m_y);
    }
    SwimBob(self, k.turn, k.amplitude);
    FollowReflection(self);
}

}  // namespace

void twl_Object_o_fish_Create_0(CInstance* self, CInstance*) { SwimmerCreate(self, kFish); }
void twl_Object_o_fish_Alarm_0(CInstance* self, CInstance*) { SwimmerBubble(self, kFish); }
void twl_Object_o_fish_Step_0(CInstance* self, CInstance*) { SwimmerStep(self, kFish); }

void twl_Object_o_moonfish_Create_0(CInstance* self, CInstance*) { SwimmerCreate(self, kMoonfish); }
void twl_Object_o_moonfish_Alarm_0(CInstance* self, CInstance*) { SwimmerBubble(self, kMoonfish); }
void twl_Object_o_moonfish_Step_0(CInstance* self, CInstance*) { SwimmerStep(self, kMoonfish); }

void twl_Object_o_lightfish_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.2);
    SetBlend(self, c_yellow);
    SetV(self, VAR_dir, 0);
    MakeReflection(self, o_enemy);
    CInstance* lure = Make(o_light_round, self->m_x + kLureDx, self->m_y + kLureDy);
    SetV(self, VAR_light, lure ? lure->m_id : noone);
}
void twl_Object_o_lightfish_Step_0(CInstance* self, CInstance*) {
    SwimBob(self, 5, 3);
    FollowReflection(self);
}
// The lure bobs with the fish, after all of the step's motion.
void twl_Object_o_lightfish_Step_2(CInstance* self, CInstance*) {
    if (CInstance* lure = Find(V(self, VAR_light))) MoveTo(lure, self->m_x + kLureDx, self->m_y + kLureDy);
}
