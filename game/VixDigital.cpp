// Vix's three meetings in the digital dimension, each set off by its zone with the player held.
// The first: hanging until the zone's call, she drops in with the camera on her, lands, stands two
// seconds, runs right and teleports on through a trail of shades, the camera holding still; a
// second later the player moves again. The second: she talks with the player, runs, jumps on and
// runs off the view; half a second later the player moves again. The third: she slashes at a door
// every 45 steps, throwing a green wave when in view; a short talk, at whose end the player moves
// again and she shows herself in the underworld. A fall that meets no wall ends where she leaves
// the room, so that control always comes back.
#include <cmath>

#include "Vix.h"

using namespace game;
using namespace game::vix;
using namespace game::meetings;

namespace {

// The first meeting's phases: hanging or falling, standing, running, teleported.
constexpr double kFalling = 0, kStood = 1, kRunning = 2, kGone = 3;
constexpr double kFallCap = 8;
constexpr double kFeetFirst = 8;
constexpr double kStandSteps = 60;
constexpr double kRunToTeleport = 460;
constexpr double kAfterTeleport = 30;

// The second meeting's phases: talking, running, jumping, running off, off the view.
constexpr double kTalking = 0, kRunUp = 1, kJumping = 2, kRunOff = 3, kOff = 4;
constexpr double kFeetSecond = 7;
constexpr double kToRun = 45;
constexpr double kRunUpLength = 56;
constexpr double kPastView = 64;
constexpr double kAfterRunOff = 30;

// The third meeting: a slash every 45 steps from 30 steps on, its wave 5 steps into it.
constexpr double kFirstSlash = 30, kSlashEvery = 45, kWaveAfter = 5;
constexpr double kWaveMargin = 64;
constexpr double kWaveSpeed = 6;

// The end of a meeting: the player back (when there is one) and the ally gone.
void EndMeeting(CInstance* self) {
    GiveBack(self);
    Destroy(self);
}

}  // namespace

// ---- The first sighting ------------------------------------------------------------------------

void twl_Object_o_vix_RRR_1_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_act, kFalling);
    SetV(self, VAR_hsp, kSpeed);
    SetImageSpeed(self, 0.5);
    SetBlend(self, kGreen);
}

void twl_Object_o_vix_RRR_1_Other_10(CInstance* self, CInstance*) {
    SetGravity(self, kPull);
    CameraOn(self, self->m_id);
}

void twl_Object_o_vix_RRR_1_Step_0(CInstance* self, CInstance*) {
    if (Eq(V(self, VAR_act), kFalling)) {
        if (Above(self->m_vspeed, kFallCap)) SetVspeed(self, kFallCap);
        if (Landed(self, kFeetFirst, spr_vix_stand_r, 0.2)) {
            SetV(self, VAR_act, kStood);
            SetAlarm(self, 0, kStandSteps);
            SetV(self, VAR_xx, self->m_x);
        } else if (OutOfRoom(self)) {
            EndMeeting(self);
            return;
        }
    }
    if (Eq(V(self, VAR_act), kRunning)) {
        MoveTo(self, self->m_x + 3 * V(self, VAR_hsp), self->m_y);
        if (Above(std::fabs(self->m_x - V(self, VAR_xx)), kRunToTeleport)) {
            ShadeTrail(self, self->m_x, 1, kShades, true);
            MoveTo(self, self->m_x + kTeleport, self->m_y);
            CameraOn(self, noone);
            SetV(self, VAR_act, kGone);
            SetAlarm(self, 1, kAfterTeleport);
        }
    }
}

void twl_Object_o_vix_RRR_1_Alarm_0(CInstance* self, CInstance*) {
    SetV(self, VAR_act, kRunning);
    SetSprite(self, spr_vix_run_r);
    SetImageSpeed(self, 0.5);
}

void twl_Object_o_vix_RRR_1_Alarm_1(CInstance* self, CInstance*) { EndMeeting(self); }

// ---- The first conversation --------------------------------------------------------------------

void twl_Object_o_vix_RRR_2_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_act, kTalking);
    SetV(self, VAR_hsp, kSpeed);
    SetV(self, VAR_height, kHeight);
    SetImageSpeed(self, 0.2);
    SetBlend(self, kGreen);
}

void twl_Object_o_vix_RRR_2_Other_11(CInstance* self, CInstance*) {
    FacePlayer(self, spr_vix_stand_l, spr_vix_stand_r);
    const int vix = o_vix_RRR_2, player = o_player;
    Talk(self, {{player, "Who are you?"},
                {vix, "I'm Vix."},
                {vix, "Not a friend."},
                {vix, "And not an enemy."},
                {player, "What do you want?"},
                {vix, "I need your help."},
                {vix, "I must get to the RRR-server."},
                {player, "I should find my reflection."},
                {vix, "I know."},
                {vix, "At any case, you should activate#energy supply system."},
                {vix, "You have to defeat medusa#at Underworld area."},
                {vix, "I can't."},
                {player, "Why?"},
                {vix, "I have weakness to the electricity."},
                {vix, "Try to help me somehow."},
                {vix, "By the way, I'll try break#these damn doors."}});
}

void twl_Object_o_vix_RRR_2_Other_10(CInstance* self, CInstance*) {
    if (CInstance* player = Find(o_player)) CameraOn(self, player->m_id);
    SetAlarm(self, 0, kToRun);
}

void twl_Object_o_vix_RRR_2_Alarm_0(CInstance* self, CInstance*) {
    SetV(self, VAR_act, kRunUp);
    SetSprite(self, spr_vix_run_r);
    SetImageSpeed(self, 0.5);
}

void twl_Object_o_vix_RRR_2_Step_0(CInstance* self, CInstance*) {
    const double hsp = V(self, VAR_hsp);
    if (Eq(V(self, VAR_act), kRunUp)) {
        MoveTo(self, self->m_x + 3 * hsp, self->m_y);
        if (Above(std::fabs(self->m_x - self->m_xstart), kRunUpLength)) {
            SetV(self, VAR_act, kJumping);
            SetVspeed(self, kJumpSpeed);
            SetGravity(self, kPull);
            SetSprite(self, spr_vix_jump_r);
            SetImageSpeed(self, 0.5);
            Sound(self, snd_vix_jump);
        }
    }
    if (Eq(V(self, VAR_act), kJumping)) {
        MoveTo(self, self->m_x + hsp, self->m_y);
        if (Landed(self, kFeetSecond, spr_vix_run_r, 0.5)) {
            SetV(self, VAR_act, kRunOff);
        } else if (OutOfRoom(self)) {
            EndMeeting(self);
            return;
        }
    }
    if (Eq(V(self, VAR_act), kRunOff)) {
        MoveTo(self, self->m_x + 3 * hsp, self->m_y);
        const ViewArea view = View0(self);
        if (Above(self->m_x, view.x + view.w + kPastView)) {
            SetAlarm(self, 1, kAfterRunOff);
            SetV(self, VAR_act, kOff);
        }
    }
}

void twl_Object_o_vix_RRR_2_Alarm_1(CInstance* self, CInstance*) { EndMeeting(self); }

// ---- At the door -------------------------------------------------------------------------------

void twl_Object_o_vix_RRR_3_Create_0(CInstance* self, CInstance*) {
    SetAlarm(self, 0, kFirstSlash);
    SetBlend(self, kGreen);
    SetImageSpeed(self, 0.2);
    SetV(self, VAR_height, kHeight);
}

void twl_Object_o_vix_RRR_3_Alarm_0(CInstance* self, CInstance*) {
    SetAlarm(self, 0, kSlashEvery);
    SetBlend(self, kGreen);
    SetSprite(self, spr_vix_slash_r);
    SetImageSpeed(self, 0.5);
    SetAlarm(self, 1, kWaveAfter);
}

// The wave and its sound only while she stands within 64 pixels of the view.
void twl_Object_o_vix_RRR_3_Alarm_1(CInstance* self, CInstance*) {
    if (!Flag(Script(twl_Script_in_view, self, self, {kWaveMargin}))) return;
    Make(o_vix_slash_wave, self->m_x + 4, self->m_y - 4);
    Sound(self, snd_vix_slash, 0.8, 0.2);
}

void twl_Object_o_vix_RRR_3_Other_7(CInstance* self, CInstance*) {
    if (self->m_spriteIndex != spr_vix_slash_r) return;
    SetSprite(self, spr_vix_stand_r);
    SetImageSpeed(self, 0.2);
}

void twl_Object_o_vix_RRR_3_Other_11(CInstance* self, CInstance*) {
    const int vix = o_vix_RRR_3;
    Talk(self, {{vix, "Damn door!"},
                {vix, "Can't break it for now."},
                {vix, "Try to help me somehow."},
                {vix, "I think, medusa#at the Underworld can help."}});
}

void twl_Object_o_vix_RRR_3_Other_10(CInstance* self, CInstance*) {
    CInstance* player = Find(o_player);
    if (!player) return;
    CameraOn(self, player->m_id);
    SetPlayersControl(self, 1);
    With(self, self, o_vix_underground_1, [](CInstance* vix, CInstance*) { SetVisible(vix, true); });
}

void twl_Object_o_vix_slash_wave_Create_0(CInstance* self, CInstance*) {
    SetHspeed(self, kWaveSpeed);
    SetBlend(self, kGreen);
}

void twl_Object_o_vix_slash_wave_Other_7(CInstance* self, CInstance*) { Destroy(self); }
