// Vix beside the player in the fake reflection's fight: she arrives with a slash, walks to and fro
// across the view, now and then turns to face the glutton, and every 4 to 5 seconds charges four
// pulses, 30 steps apart, and slashes 30 steps after the last. The slash is a tall green beam that
// widens for half a second and flashes the whole view green on every other step; a charge pulse is
// a dark burst playing backwards. The boss's final blow stops her attacks; once the fight is over
// she runs off to the left and out of the room.
#include "Vix.h"

using namespace game;
using namespace game::vix;

namespace {

// Her actions: walking, charging, slashing.
constexpr double kWalking = 0, kCharging = 1, kSlashing = 2;
constexpr double kWalkSpeed = 6;
constexpr double kPulses = 5;  // the count down to the slash: four pulses, then the slash
constexpr double kChargeEvery = 120, kChargeSpread = 30;
constexpr double kFirstTurn = 10, kFirstTurnSpread = 20;
constexpr double kTurnEvery = 60, kTurnSpread = 60;
constexpr double kPulseEvery = 30;
constexpr double kSlashAfter = 5;  // steps into the slash animation
constexpr double kPulseShake = 2, kSlashShake = 5;
constexpr double kViewEdge = 16;  // her turn points: inside the view's left edge, past its right

constexpr double kBeamWidth = 2, kBeamHeight = 30, kBeamWidens = 0.1;
constexpr double kBeamSteps = 15;
constexpr double kFlashMargin = 10;

constexpr double kPulseRewind = 0.5;

// One of her two-sided sprites (`row` holds [left, right]) for the way she faces.
void FaceSprite(CInstance* self, int row) {
    const int right = Above(V(self, VAR_side), 0) ? 1 : 0;
    SetSprite(self, VAt(self, row, right));
}

void AlarmsOff(CInstance* self) {
    for (int a = 0; a < 3; ++a) SetAlarm(self, a, -1);
}

}  // namespace

void twl_Object_o_vix_refake_Create_0(CInstance* self, CInstance* other) {
    SetV(self, VAR_action, kWalking);
    SetAlarm(self, 1, kChargeEvery + Random(self, kChargeSpread));
    SetV(self, VAR_count, kPulses);
    SetV(self, VAR_alpha, 0);
    SetV(self, VAR_side, Call(self, other, FUNC_choose, {1, -1}));
    SetV(self, VAR_hsp, kWalkSpeed);
    SetAlarm(self, 0, kFirstTurn + Random(self, kFirstTurnSpread));
    SetVAt(self, VAR_spr_walk, 0, spr_vix_run_l);
    SetVAt(self, VAR_spr_walk, 1, spr_vix_run_r);
    SetVAt(self, VAR_spr_charge, 0, spr_vix_charge_l);
    SetVAt(self, VAR_spr_charge, 1, spr_vix_charge_r);
    SetVAt(self, VAR_spr_slash, 0, spr_vix_slash_l);
    SetVAt(self, VAR_spr_slash, 1, spr_vix_slash_r);
    Make(o_vix_refake_slash, self->m_x, self->m_y);
    Call(self, other, FUNC_event_user, {0});
    SetBlend(self, kGreen);
}

void twl_Object_o_vix_refake_Other_10(CInstance* self, CInstance*) {
    FaceSprite(self, VAR_spr_walk);
    SetImageSpeed(self, 0.5);
    SetFrame(self, 0);
}

// Now and then, while walking, she turns to face the glutton.
void twl_Object_o_vix_refake_Alarm_0(CInstance* self, CInstance*) {
    CInstance* glutton = Find(o_refake_gluttony);
    if (glutton && Eq(V(self, VAR_action), kWalking)) {
        if (Above(self->m_x, glutton->m_x)) SetV(self, VAR_side, -1);
        if (Below(self->m_x, glutton->m_x)) SetV(self, VAR_side, 1);
        FaceSprite(self, VAR_spr_walk);
    }
    SetAlarm(self, 0, kTurnEvery + Random(self, kTurnSpread));
}

// A charge pulse, or once four have been, the slash.
void twl_Object_o_vix_refake_Alarm_1(CInstance* self, CInstance*) {
    SetV(self, VAR_action, kCharging);
    SetV(self, VAR_alpha, 1);
    SetImageSpeed(self, 0.2);
    FaceSprite(self, VAR_spr_charge);
    const double count = V(self, VAR_count) - 1;
    SetV(self, VAR_count, count);
    if (Eq(count, 0)) {
        SetV(self, VAR_count, kPulses);
        SetV(self, VAR_action, kSlashing);
        SetImageSpeed(self, 0.5);
        FaceSprite(self, VAR_spr_slash);
        SetFrame(self, 0);
        SetAlarm(self, 2, kSlashAfter);
        return;
    }
    SetAlarm(self, 1, kPulseEvery);
    Sound(self, snd_vix_charge);
    Make(o_vix_xharge, self->m_x, self->m_y);
    Script(twl_Script_Shake, self, self, {kPulseShake});
}

void twl_Object_o_vix_refake_Alarm_2(CInstance* self, CInstance*) { Make(o_vix_refake_slash, self->m_x, self->m_y); }

// The slash played out: she walks again.
void twl_Object_o_vix_refake_Other_7(CInstance* self, CInstance* other) {
    if (!Eq(V(self, VAR_action), kSlashing)) return;
    SetV(self, VAR_action, kWalking);
    SetAlarm(self, 1, kChargeEvery + Random(self, kChargeSpread));
    Call(self, other, FUNC_event_user, {0});
}

void twl_Object_o_vix_refake_Step_0(CInstance* self, CInstance*) {
    if (Exists(o_refake) && !Exists(o_lumivor_grab)) {
        if (!Eq(V(self, VAR_action), kWalking)) return;
        MoveTo(self, self->m_x + V(self, VAR_side) * V(self, VAR_hsp), self->m_y);
        const ViewArea view = View0(self);
        if (Below(self->m_x, view.x + kViewEdge)) SetV(self, VAR_side, 1);
        if (Above(self->m_x, view.x + view.w + kViewEdge)) SetV(self, VAR_side, -1);
        FaceSprite(self, VAR_spr_walk);
        return;
    }
    // The fight is over: off to the left and out of the room.
    AlarmsOff(self);
    SetV(self, VAR_action, kWalking);
    MoveTo(self, self->m_x - V(self, VAR_hsp), self->m_y);
    SetSprite(self, spr_vix_run_l);
    SetImageSpeed(self, 0.5);
    if (Below(self->m_x, 0)) Destroy(self);
}

// The boss's final blow: no more charges, slashes or turns.
void twl_Object_o_vix_refake_Other_11(CInstance* self, CInstance*) {
    AlarmsOff(self);
    SetV(self, VAR_action, kWalking);
    SetSprite(self, spr_vix_stand_l);
    SetImageSpeed(self, 0.2);
}

void twl_Object_o_vix_refake_slash_Create_0(CInstance* self, CInstance*) {
    Sound(self, snd_vix_slash);
    SetBlend(self, kDarkGreen);
    SetXscale(self, kBeamWidth);
    SetYscale(self, kBeamHeight);
    SetV(self, VAR_vis, 1);
    SetAlarm(self, 0, kBeamSteps);
    Script(twl_Script_Shake, self, self, {kSlashShake});
}

void twl_Object_o_vix_refake_slash_Step_0(CInstance* self, CInstance* other) {
    SetV(self, VAR_vis, Flag(V(self, VAR_vis)) ? 0 : 1);
    SetBlend(self, Call(self, other, FUNC_choose, {kGreen, kDarkGreen}).Real());
    SetXscale(self, self->m_imageXscale + kBeamWidens);
}

void twl_Object_o_vix_refake_slash_Alarm_0(CInstance* self, CInstance*) { Destroy(self); }

// The beam, and on every other step the whole view flashed green with a 10-pixel margin.
void twl_Object_o_vix_refake_slash_Draw_0(CInstance* self, CInstance* other) {
    Call(self, other, FUNC_draw_self);
    if (!Flag(V(self, VAR_vis))) return;
    const ViewArea v = View0(self);
    Call(self, other, FUNC_draw_set_colour, {kGreen});
    Call(self, other, FUNC_draw_rectangle,
         {v.x - kFlashMargin, v.y - kFlashMargin, v.x + v.w + kFlashMargin, v.y + v.h + kFlashMargin, 0});
    Call(self, other, FUNC_draw_set_colour, {c_white});
}

// A charge pulse: from its sprite's last frame back to the first at half a frame a step, then gone.
void twl_Object_o_vix_xharge_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0);
    SetFrame(self, V(self, VAR_image_number) - 1);
    SetBlend(self, kDarkGreen);
}

void twl_Object_o_vix_xharge_Step_0(CInstance* self, CInstance*) {
    if (Above(self->m_imageIndex, 0)) SetFrame(self, self->m_imageIndex - kPulseRewind);
    else Destroy(self);
}
