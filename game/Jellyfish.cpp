// Jellyfish float in place below the mirror line, bobbing, each with a deadly mirrored copy above
// it, and discharge an electric burst every 90 steps (the first 1 to 91 steps after they are
// made), which sits where the jellyfish was and has a deadly copy of its own for its 9 frames.
// A burst is heard once: from itself when it is in view, else from its copy when that is.
// Bubbles, which fish release, rise slowly and fade out, with a harmless copy.
#include <cmath>

#include "GameApi.h"

using namespace game;

namespace {

constexpr double kBurstEvery = 90;  // steps between a jellyfish's bursts
constexpr double kFirstBurst = 90;  // the first comes 1 to this + 1 steps after creation
constexpr double kBob = 5;          // pixels up and down
constexpr double kBobTurn = 5;      // degrees of the bobbing phase per step

}  // namespace

// The copy is made red and takes the jellyfish's cyan at its next step.
void twl_Object_o_medusa_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.2);
    SetBlend(self, c_red);
    SetFrame(self, IRandom(self->GetImageNumber()));
    MakeReflection(self, o_enemy);
    SetBlend(self, c_aqua);
    SetV(self, VAR_dir, Random(self, 360));
    SetAlarm(self, 0, Random(self, kFirstBurst) + 1);
}
void twl_Object_o_medusa_Step_0(CInstance* self, CInstance*) {
    FollowReflection(self);
    Script(twl_Script_twist, self, self, {kBobTurn});
    MoveTo(self, self->m_x, std::floor(self->m_ystart + kBob * std::sin(V(self, VAR_dir) * M_PI / 180)));
}
void twl_Object_o_medusa_Alarm_0(CInstance* self, CInstance*) {
    SetAlarm(self, 0, kBurstEvery);
    Make(o_electro, self->m_x, self->m_y);
}

void twl_Object_o_electro_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, Call(self, self, FUNC_merge_colour, {c_white, c_aqua, 0.3}).Real());
    MakeReflection(self, o_enemy);
    const Val heard = Script(twl_Script_play_snd_in_view, self, self, {snd_electro, 0.6, 0.6});
    if (heard.Real() < 0)
        With(self, self, Target(V(self, VAR__reflection)), [](CInstance* copy, CInstance*) {
            Script(twl_Script_play_snd_in_view, copy, copy, {snd_electro, 0.6, 0.6});
        });
}
void twl_Object_o_electro_Step_0(CInstance* self, CInstance*) { FollowReflection(self); }
void twl_Object_o_electro_Other_7(CInstance* self, CInstance*) { Destroy(self); }
void twl_Object_o_electro_Destroy_0(CInstance* self, CInstance*) { RemoveReflection(self); }

void twl_Object_o_bubble_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_aqua);
    SetAlpha(self, 0.5);
    SetImageSpeed(self, 0.1);
    SetFrame(self, IRandom(self->GetImageNumber()));
    MakeReflection(self, o_visuals);
    SetVspeed(self, -0.1);
}
void twl_Object_o_bubble_Step_0(CInstance* self, CInstance*) {
    Script(twl_Script_disap, self, self, {0.01});
    FollowReflection(self);
}
void twl_Object_o_bubble_Destroy_0(CInstance* self, CInstance*) { RemoveReflection(self); }
