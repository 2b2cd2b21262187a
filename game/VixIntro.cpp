// Vix's first appearance, after the graveyard's figure has flown off: she teleports 320 pixels to
// the left through a trail of shades, jumps on once the last shade has faded, lands, stands a
// second and runs off. The player is held all the while; her end gives control back, hands the
// lost souls' control over and starts the underground's music. The shades of every one of her
// teleports wait, then flicker out.
#include <cmath>

#include "Vix.h"

using namespace game;
using namespace game::vix;

namespace {

// Her phases: standing, waiting at the new place, jumping, standing after landing, running off.
constexpr double kStanding = 0, kWaiting = 1, kJumping = 2, kLanded = 3, kRunning = 4;
constexpr double kToTeleport = 10, kStandSteps = 30;
constexpr double kFeet = 8;
constexpr double kRunOff = 128;

constexpr double kFading = 1;
constexpr double kShadeAlpha = 0.5, kFadeStep = 0.05;

}  // namespace

void twl_Object_o_vix_intro_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_act, kStanding);
    SetV(self, VAR_hsp, kSpeed);
    SetImageSpeed(self, 0.2);
    SetBlend(self, kGreen);
    SetAlarm(self, 0, kToTeleport);
}

void twl_Object_o_vix_intro_Alarm_0(CInstance* self, CInstance*) {
    SetV(self, VAR_act, kWaiting);
    MoveTo(self, self->m_x - kTeleport, self->m_y);
    ShadeTrail(self, self->m_xstart, -1, kShades, false);
}

void twl_Object_o_vix_intro_Step_0(CInstance* self, CInstance*) {
    if (Eq(V(self, VAR_act), kWaiting) && Count(o_vix_shade) == 0) {
        SetV(self, VAR_act, kJumping);
        SetVspeed(self, kJumpSpeed);
        SetGravity(self, kPull);
        SetSprite(self, spr_vix_jump_l);
        SetImageSpeed(self, 0.5);
        Sound(self, snd_vix_jump);
    }
    if (Eq(V(self, VAR_act), kJumping)) {
        MoveTo(self, self->m_x - V(self, VAR_hsp), self->m_y);
        if (Landed(self, kFeet, spr_vix_stand_l, 0.2)) {
            SetV(self, VAR_act, kLanded);
            SetAlarm(self, 1, kStandSteps);
            SetV(self, VAR_xx, self->m_x);
        } else if (OutOfRoom(self)) {
            // No wall under her path: the scene ends where she leaves the room.
            Destroy(self);
            return;
        }
    }
    SetPlayersControl(self, 0);
    if (Eq(V(self, VAR_act), kRunning)) {
        MoveTo(self, self->m_x - 3 * V(self, VAR_hsp), self->m_y);
        if (Above(std::fabs(self->m_x - V(self, VAR_xx)), kRunOff)) Destroy(self);
    }
}

void twl_Object_o_vix_intro_Alarm_1(CInstance* self, CInstance*) {
    SetV(self, VAR_act, kRunning);
    SetSprite(self, spr_vix_run_l);
    SetImageSpeed(self, 0.5);
}

void twl_Object_o_vix_intro_Destroy_0(CInstance* self, CInstance* other) {
    SetPlayersControl(self, 1);
    SetGlobal(GLOBAL_SOUL_CONTROL, 1);
    Script(twl_Script_play_music, self, other, {mfx_underground});
}

void twl_Object_o_vix_shade_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_act, 0);
    SetV(self, VAR_alpha, kShadeAlpha);
    SetImageSpeed(self, 0);
    SetBlend(self, kGreen);
}

void twl_Object_o_vix_shade_Alarm_0(CInstance* self, CInstance*) { SetV(self, VAR_act, kFading); }

// Fades by 0.05 a step once its alarm has run, flickering at random below what is left.
void twl_Object_o_vix_shade_Step_0(CInstance* self, CInstance*) {
    const double alpha = V(self, VAR_alpha);
    if (Eq(V(self, VAR_act), kFading)) {
        if (Above(alpha, 0)) SetV(self, VAR_alpha, alpha - kFadeStep);
        else Destroy(self);
    }
    SetAlpha(self, Random(self, V(self, VAR_alpha)));
}
