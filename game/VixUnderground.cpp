// Vix waiting before the giant jelly's arena: set off by the jelly zone with the player held, she
// explains the plan, runs right with the camera on her, jumps onto the wall ahead, and teleports
// on through a trail of shades to the furthest power control, where she stays; two seconds later
// the player moves again and the door meeting is over for good. With no power control in the room
// she stays where she landed; a run or a fall that meets no wall ends where she leaves the room.
// Either way control comes back.
#include <cmath>

#include "Vix.h"

using namespace game;
using namespace game::vix;
using namespace game::meetings;

namespace {

// Her phases: waiting, running, jumping, landed (and at the power control).
constexpr double kWaiting = 0, kRunning = 1, kJumping = 2, kLanded = 3;
constexpr double kToRun = 30;
constexpr double kLookAhead = 32;  // a wall this near ahead at her height makes her jump
constexpr double kFeet = 7;
constexpr double kToTeleport = 15, kToHandBack = 60;

// The end of her scene: the player back (when there is one) and the door meeting gone.
void HandOver(CInstance* self) {
    GiveBack(self);
    DestroyEvery(self, o_vix_RRR_3);
}

// Out of the room with no wall met: she stops there and the scene ends at once.
void Stranded(CInstance* self) {
    SetV(self, VAR_act, kLanded);
    SetVspeed(self, 0);
    SetGravity(self, 0);
    SetAlarm(self, 1, -1);
    SetAlarm(self, 2, -1);
    HandOver(self);
}

}  // namespace

void twl_Object_o_vix_underground_1_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_act, kWaiting);
    SetV(self, VAR_hsp, kSpeed);
    SetV(self, VAR_height, kHeight);
    SetImageSpeed(self, 0.2);
    SetBlend(self, kGreen);
}

void twl_Object_o_vix_underground_1_Other_11(CInstance* self, CInstance*) {
    FacePlayer(self, spr_vix_stand_l, spr_vix_stand_r);
    const int vix = o_vix_underground_1, player = o_player;
    Talk(self, {{vix, "Yeah. Here you are."},
                {player, "What I should to do?"},
                {vix, "Let's try turn big lamp."},
                {vix, "It should kill this Jelly."},
                {vix, "We have to activate both interfaces"}});
}

void twl_Object_o_vix_underground_1_Other_10(CInstance* self, CInstance*) {
    CameraOn(self, self->m_id);
    SetAlarm(self, 0, kToRun);
}

void twl_Object_o_vix_underground_1_Alarm_0(CInstance* self, CInstance*) {
    SetV(self, VAR_act, kRunning);
    SetSprite(self, spr_vix_run_r);
    SetImageSpeed(self, 0.5);
}

void twl_Object_o_vix_underground_1_Step_0(CInstance* self, CInstance*) {
    const double hsp = V(self, VAR_hsp);
    if (Eq(V(self, VAR_act), kRunning)) {
        MoveTo(self, self->m_x + 3 * hsp, self->m_y);
        const double x = self->m_x, y = self->m_y;
        if (Call(self, self, FUNC_collision_line, {x, y, x + kLookAhead, y, o_wall_1, 0, 0}).Real() > 0) {
            SetV(self, VAR_act, kJumping);
            SetVspeed(self, kJumpSpeed);
            SetGravity(self, kPull);
            SetSprite(self, spr_vix_jump_r);
            SetImageSpeed(self, 0.2);
            Sound(self, snd_vix_jump);
        } else if (OutOfRoom(self)) {
            Stranded(self);
            return;
        }
    }
    if (Eq(V(self, VAR_act), kJumping)) {
        MoveTo(self, self->m_x + hsp, self->m_y);
        if (Landed(self, kFeet, spr_vix_stand_r, 0.2)) {
            SetV(self, VAR_act, kLanded);
            SetAlarm(self, 1, kToTeleport);
        } else if (OutOfRoom(self)) {
            Stranded(self);
        }
    }
}

// To the furthest power control, always rightwards by the distance between them; with none in the
// room there is nowhere to go and she stays.
void twl_Object_o_vix_underground_1_Alarm_1(CInstance* self, CInstance* other) {
    CInstance* target =
        Find(Call(self, other, FUNC_instance_furthest, {self->m_x, self->m_y, o_jelly_power_control}).Real());
    if (target) {
        SetSprite(self, spr_vix_run_r);
        const double d = std::fabs(target->m_x - self->m_x);
        ShadeTrail(self, self->m_x, 1, static_cast<int>(std::trunc(d / kShadeGap)), true);
        MoveTo(self, self->m_x + d, self->m_y);
    }
    SetSprite(self, spr_vix_stand_l);
    SetImageSpeed(self, 0.2);
    SetAlarm(self, 2, kToHandBack);
}

void twl_Object_o_vix_underground_1_Alarm_2(CInstance* self, CInstance*) { HandOver(self); }
