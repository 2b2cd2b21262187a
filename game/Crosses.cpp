// Floating crosses bob slowly about their placed height; every two-thirds of a second a cross with
// the player within 96 pixels releases a dark void around itself, which kills for its seven steps
// of life. The cross itself is harmless.
#include <cmath>

#include "GameApi.h"

using namespace game;

namespace {

constexpr double kCheckPeriod = 20;  // steps between two looks for the player
constexpr double kReach = 96;        // the player this near (or nearer) is attacked
constexpr double kBobStep = 2;       // degrees of the bob's phase a step
constexpr double kBobHeight = 4;     // unless a creation code sets more
constexpr double kPi = 3.14159265358979323846;

}  // namespace

void twl_Object_o_float_cross_Create_0(CInstance* self, CInstance*) {
    SetAlarm(self, 0, kCheckPeriod);
    SetBlend(self, Rgb(150, 40, 255));
    SetV(self, VAR_dir, 0);
    SetV(self, VAR_dist, kBobHeight);
}

// Lowest at phase 0, highest at 180; whole pixels.
void twl_Object_o_float_cross_Step_0(CInstance* self, CInstance*) {
    Script(twl_Script_twist, self, self, {kBobStep});
    const double offset = std::floor(V(self, VAR_dist) * std::cos(V(self, VAR_dir) * kPi / 180));
    MoveTo(self, self->m_x, self->m_ystart + offset);
}

void twl_Object_o_float_cross_Alarm_0(CInstance* self, CInstance*) {
    SetAlarm(self, 0, kCheckPeriod);
    CInstance* player = Find(o_player);
    if (!player) return;
    const double d = Call(self, self, FUNC_point_distance, {self->m_x, self->m_y, player->m_x, player->m_y}).Real();
    if (!Above(d, kReach)) Call(self, self, FUNC_event_user, {0});
}

// The attack: a void in the cross's colour, one frame a step.
void twl_Object_o_float_cross_Other_10(CInstance* self, CInstance*) {
    if (CInstance* voidBlast = Make(o_cross_void, self->m_x, self->m_y)) {
        SetAlpha(voidBlast, 0.75);
        SetImageSpeed(voidBlast, 1);
        CopyBlend(voidBlast, self);
    }
    Sound(self, snd_floatcross_attack);
}

// Noise passing over a cross leaves it be.
void twl_Object_o_float_cross_Collision_50(CInstance*, CInstance*) {}

void twl_Object_o_cross_void_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, Rgb(150, 40, 255));
    SetImageSpeed(self, 0.5);
}
void twl_Object_o_cross_void_Other_7(CInstance* self, CInstance*) { Destroy(self); }
