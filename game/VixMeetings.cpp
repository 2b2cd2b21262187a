// The four meetings with Vix and the start-up of the machine that wakes the giant jelly. Each
// zone starts Vix's scene with the player held (Vix's scene gives control back), records its
// flag and rebuilds its after-state at room start. The terminal's zone stays after its meeting
// and, once the digital dimension has its power, releases the screen-face boss. The jelly zone,
// once Vix has been met and both levers are turned, plays the start-up: lamp on, camera on the
// jelly, shields broken and its title, the gauge filling while the lamp flickers, lamp out, the
// gates closing, and control back; a loaded game finds the machine running.
#include "Meetings.h"

using namespace game;
using namespace game::meetings;

namespace {

// The jelly zone's states.
constexpr double kArmed = 0, kMet = 1, kLit = 2, kCharging = 3, kClosing = 4;

constexpr double kFull = 15;  // the gauge's last level
constexpr double kFillEvery = 8, kFirstFill = 15;
constexpr double kToJelly = 60, kToShields = 60, kTitleShown = 270, kNoTitle = 90;
constexpr double kToGates = 45, kToControl = 90;
constexpr double kVixBelowLever = 40;
constexpr double kVixAtLever = 3;

// The gauge's, the gates' and the levers' states (their own variable, `state`).
constexpr double kGaugeCharging = 1, kGaugeFull = 2;
constexpr double kGatesClosing = 1, kGatesClosed = 2;
constexpr double kLeverOff = 1;

bool Turned(CInstance* lever) { return lever && !Below(lever->m_imageIndex, V(lever, VAR_image_number) - 1); }

void ShowLastFrame(CInstance* i) { SetFrame(i, V(i, VAR_image_number) - 1); }

void StateOf(CInstance* self, int32_t object, double state) {
    With(self, self, object, [state](CInstance* i, CInstance*) { SetV(i, VAR_state, state); });
}

}  // namespace

// ---- In the digital dimension ------------------------------------------------------------------

void twl_Object_o_RRR_vix_meet_1_Collision_0(CInstance* self, CInstance* other) {
    UserEventAll(self, o_vix_RRR_1, 0);
    Hold(other, 0);
    SetQuest(self, "vix_rrr");
    Destroy(self);
}

void twl_Object_o_RRR_vix_meet_1_Other_4(CInstance* self, CInstance*) {
    if (!Quest(self, "vix_rrr")) return;
    DestroyEvery(self, o_vix_RRR_1);
    Destroy(self);
}

void twl_Object_o_RRR_vix_meet_2_Collision_0(CInstance* self, CInstance* other) {
    if (Quest(self, "vix_terminal")) {
        if (!Quest(self, "RRR_powerup")) return;
        Make(o_smilescreen, self->m_x, self->m_y);
        Destroy(self);
        return;
    }
    UserEventAll(self, o_vix_RRR_2, 1);
    Hold(other, 0);
    SetQuest(self, "vix_terminal");
}

void twl_Object_o_RRR_vix_meet_2_Other_4(CInstance* self, CInstance*) {
    if (Quest(self, "vix_terminal")) DestroyEvery(self, o_vix_RRR_2);
    if (Quest(self, "smileface_defeat")) Destroy(self);
}

void twl_Object_o_RRR_vix_meet_3_Collision_0(CInstance* self, CInstance* other) {
    UserEventAll(self, o_vix_RRR_3, 1);
    Hold(other, 0);
    SetQuest(self, "vix_door");
    Destroy(self);
}

void twl_Object_o_RRR_vix_meet_3_Other_4(CInstance* self, CInstance*) {
    if (!Quest(self, "vix_door")) return;
    With(self, self, o_vix_underground_1, [](CInstance* vix, CInstance*) { SetVisible(vix, true); });
    Destroy(self);
}

// ---- At the jelly machine ----------------------------------------------------------------------

void twl_Object_o_jelly_vix_meet_Create_0(CInstance* self, CInstance*) { SetV(self, VAR_act, kArmed); }

void twl_Object_o_jelly_vix_meet_Collision_0(CInstance* self, CInstance* other) {
    if (!Eq(V(self, VAR_act), kArmed)) return;
    CInstance* vix = Find(o_vix_underground_1);
    if (!vix || !vix->m_visible) return;
    UserEventAll(self, o_vix_underground_1, 1);
    Hold(other, 0);
    SetQuest(self, "vix_jelly");
    SetV(self, VAR_act, kMet);
}

void twl_Object_o_jelly_vix_meet_Step_0(CInstance* self, CInstance*) {
    if (Eq(V(self, VAR_act), kMet) && Turned(Find(V(self, VAR_left))) && Turned(Find(V(self, VAR_right)))) {
        SetV(self, VAR_act, kLit);
        SetPlayersControl(self, 0);
        CameraOn(self, o_giant_light);
        UserEventAll(self, o_giant_light, 0);
        Sound(self, snd_medusa_light_activate);
        SetAlarm(self, 0, kToJelly);
    }
    if (Eq(V(self, VAR_act), kCharging)) {
        With(self, self, o_giant_light, [](CInstance* lamp, CInstance*) {
            if (CInstance* beam = Find(V(lamp, VAR_beam))) SetVisible(beam, !beam->m_visible);
        });
    }
}

void twl_Object_o_jelly_vix_meet_Alarm_0(CInstance* self, CInstance*) {
    CameraOn(self, o_jiant_jelly);
    SetAlarm(self, 1, kToShields);
}

// The shields break; the title shows the first time, and the wait is longer while it does.
void twl_Object_o_jelly_vix_meet_Alarm_1(CInstance* self, CInstance* other) {
    UserEventAll(self, o_jiant_jelly, 2);
    const double colour = Call(self, other, FUNC_merge_colour, {c_aqua, c_blue, 0.6}).Real();
    const bool title = Flag(Script(twl_Script_boss_name, self, other, {"medusa", colour, o_bossname_medusa}));
    SetAlarm(self, 2, title ? kTitleShown : kNoTitle);
}

void twl_Object_o_jelly_vix_meet_Alarm_2(CInstance* self, CInstance*) {
    CameraOn(self, o_jelly_power_indicator);
    StateOf(self, o_jelly_power_indicator, kGaugeCharging);
    SetV(self, VAR_act, kCharging);
    SetAlarm(self, 3, kFirstFill);
}

// One level every 8 steps up to the last; then the lamp goes out and the camera turns to the gates.
void twl_Object_o_jelly_vix_meet_Alarm_3(CInstance* self, CInstance*) {
    CInstance* gauge = Find(o_jelly_power_indicator);
    const double level = gauge ? V(gauge, VAR_frame) : kFull;
    if (Below(level, kFull)) {
        SetAlarm(self, 3, kFillEvery);
        Sound(self, snd_medusa_interface_lowdown);
        With(self, self, o_jelly_power_indicator, [level](CInstance* g, CInstance*) { SetV(g, VAR_frame, level + 1); });
        return;
    }
    SetV(self, VAR_act, kClosing);
    UserEventAll(self, o_giant_light, 0);
    CameraOn(self, o_jelly_gates);
    StateOf(self, o_jelly_power_indicator, kGaugeFull);
    SetAlarm(self, 4, kToGates);
}

void twl_Object_o_jelly_vix_meet_Alarm_4(CInstance* self, CInstance*) {
    Sound(self, snd_medusa_door_closing);
    StateOf(self, o_jelly_gates, kGatesClosing);
    SetAlarm(self, 5, kToControl);
}

void twl_Object_o_jelly_vix_meet_Alarm_5(CInstance* self, CInstance*) {
    if (CInstance* player = Find(o_player)) {
        SetPlayersControl(self, 1);
        CameraOn(self, player->m_id);
    }
    StateOf(self, o_jelly_power_control, kLeverOff);
    UserEventAll(self, o_jiant_jelly, 3);
    SetQuest(self, "medusa_activate");
    Destroy(self);
}

void twl_Object_o_jelly_vix_meet_Other_4(CInstance* self, CInstance* other) {
    SetV(self, VAR_left, Call(self, other, FUNC_instance_nearest, {self->m_x, self->m_y, o_jelly_power_control}));
    SetV(self, VAR_right, Call(self, other, FUNC_instance_furthest, {self->m_x, self->m_y, o_jelly_power_control}));
    if (Quest(self, "vix_jelly")) {
        DestroyEvery(self, o_vix_RRR_3);
        if (CInstance* right = Find(V(self, VAR_right))) {
            With(self, self, o_vix_underground_1, [right](CInstance* vix, CInstance*) {
                MoveTo(vix, right->m_x, right->m_y + kVixBelowLever);
                SetV(vix, VAR_act, kVixAtLever);
            });
            ShowLastFrame(right);
        }
        SetV(self, VAR_act, kMet);
    }
    if (Quest(self, "medusa_activate")) {
        With(self, self, o_jelly_power_indicator, [](CInstance* g, CInstance*) {
            SetV(g, VAR_state, kGaugeFull);
            SetV(g, VAR_frame, kFull);
        });
        With(self, self, o_jelly_gates, [](CInstance* gates, CInstance* o) {
            ShowLastFrame(gates);
            SetV(gates, VAR_state, kGatesClosed);
            Call(gates, o, FUNC_event_user, {0});
        });
        StateOf(self, o_jelly_power_control, kLeverOff);
        UserEventAll(self, o_jiant_jelly, 3);
        if (!Quest(self, "medusa_defeat")) UserEventAll(self, o_wire_medusa, 1);
        Destroy(self);
    }
}
