// The power switch of the digital dimension and the unlocker above it. Stepping onto the switch
// powers the dimension up in one scripted sequence: the server portal goes out, a resurrection
// chamber, a capsule and the bubbles on the switch's right are emptied, the unlocker's animation
// opens every locked door, the heaven station turns with its key online, and the camera shows the
// dimension's own station coming online before the player gets control back. "RRR_powerup"
// records it; every later room start restores the powered dimension without a sound.
#include "GameApi.h"

using namespace game;

namespace {

constexpr double kUp = 0, kPressed = 1;
constexpr double kBandHalfWidth = 10, kBandTop = 2, kBandBottom = 8;  // the band the feet must meet
constexpr double kRightOf = 16;  // the point "right of the switch" the emptied pieces are nearest to
constexpr double kShake = 5;
constexpr double kToCamera = 60, kToOnline = 60, kToControl = 90;  // the alarms: steps 60, 120, 210
constexpr double kTurning = 0.2;
constexpr double kActivating = 0.5, kLooping = 0.25;
constexpr double kLoopFrames = 4;  // the unlocker loops its last four frames
constexpr const char* kPowerFlag = "RRR_powerup";

// The server portal goes out and its frame stands still.
void PortalOff(CInstance* self) {
    Destroy(Nearest(self->m_x, self->m_y, o_RRR_server_portal));
    With(self, self, o_RRR_server_portal_border, [](CInstance* frame, CInstance*) {
        SetFrame(frame, 0);
        SetImageSpeed(frame, 0);
    });
}

void UnlockerLoops(CInstance* unlocker) {
    SetImageSpeed(unlocker, kLooping);
    SetFrame(unlocker, V(unlocker, VAR_image_number) - kLoopFrames);
}

// The figure, its chamber and a capsule nearest to the switch's right, and every bubble right of
// the switch, emptied.
void EmptyTheLaboratory(CInstance* self) {
    const double rx = self->m_x + kRightOf, y = self->m_y;
    Destroy(Nearest(rx, y, o_RRR_ressuracted_decor));
    if (CInstance* chamber = Nearest(rx, y, o_RRR_ressuracted_capsule)) {
        SetImageSpeed(chamber, 0);
        SetFrame(chamber, 0);
    }
    if (CInstance* capsule = Nearest(rx, y, o_RRR_capsule)) SetV(capsule, VAR_empty, 1);
    const double x = self->m_x;
    With(self, self, o_RRR_drainer, [x](CInstance* bubble, CInstance*) {
        if (Above(bubble->m_x, x)) SetV(bubble, VAR_empty, 1);
    });
}

}  // namespace

void twl_Object_o_RRR_activate_power_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0);
    SetBlend(self, c_gray);
    SetV(self, VAR_link, noone);
}

// The press: the player's feet on the switch run this every time they land on it; it acts once.
void twl_Object_o_RRR_activate_power_Other_10(CInstance* self, CInstance* other) {
    if (Eq(self->m_imageIndex, kPressed)) return;
    const double x = self->m_x, y = self->m_y;
    if (!(CollisionRect(self, x - kBandHalfWidth, y + kBandTop, x + kBandHalfWidth, y + kBandBottom, o_player) > 0))
        return;
    SetFrame(self, kPressed);
    Sound(self, snd_button_push);
    Sound(self, snd_cabine_smash);
    Sound(self, snd_rrr_power_on);
    Script(twl_Script_Shake, self, other, {kShake});
    PortalOff(self);
    With(self, other, o_RRR_unlocker, [](CInstance* unlocker, CInstance* o) { UserEvent(unlocker, o, 0); });
    EmptyTheLaboratory(self);
    const Val online = Global(GLOBAL_PORTALS_ACTIVE_DS);
    With(self, other, o_link_station, [&online](CInstance* station, CInstance* o) {
        const Val key = Get(station, VAR_name);
        if (!Same(key, Val("heaven"))) return;
        SetImageSpeed(station, kTurning);
        Call(station, o, FUNC_ds_map_add, {online, key, 1});
    });
    SetPlayersControl(self, 0);
    SetV(self, VAR_link, Call(self, other, FUNC_instance_nearest, {x, y, o_link_station}));
    SetAlarm(self, 0, kToCamera);
    Script(twl_Script_Q_set, self, other, {kPowerFlag});
}

// The camera to the station (it stays on the player when the room has no station).
void twl_Object_o_RRR_activate_power_Alarm_0(CInstance* self, CInstance*) {
    SetAlarm(self, 1, kToOnline);
    const double link = V(self, VAR_link);
    if (!Find(link)) return;
    With(self, self, o_viewer, [link](CInstance* camera, CInstance*) { SetV(camera, VAR_obj, link); });
}

void twl_Object_o_RRR_activate_power_Alarm_1(CInstance* self, CInstance* other) {
    SetAlarm(self, 2, kToControl);
    UserEvent(Find(V(self, VAR_link)), other, 0);
}

// Control and the camera back to the player.
void twl_Object_o_RRR_activate_power_Alarm_2(CInstance* self, CInstance* other) {
    With(self, other, o_player, [](CInstance* player, CInstance* o) { UserEvent(player, o, 1); });
}

// A powered dimension restored: the pieces as the sequence left them, silently; the stations
// restore themselves from the saved online keys.
void twl_Object_o_RRR_activate_power_Other_4(CInstance* self, CInstance* other) {
    if (!Flag(Script(twl_Script_Q_check, self, other, {kPowerFlag}))) return;
    SetFrame(self, kPressed);
    PortalOff(self);
    With(self, other, o_RRR_door, [](CInstance* door, CInstance* o) {
        UserEvent(door, o, 0);
        SetFrame(door, V(door, VAR_image_number) - 1);
    });
    With(self, other, o_RRR_unlocker, [](CInstance* unlocker, CInstance*) { UnlockerLoops(unlocker); });
    EmptyTheLaboratory(self);
}

// ---- The unlocker -----------------------------------------------------------------------------

void twl_Object_o_RRR_unlocker_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0);
    SetBlend(self, Call(self, self, FUNC_merge_colour, {c_dkgray, c_lime, 0.2}).Real());
    SetAlpha(self, 0.5);
}

void twl_Object_o_RRR_unlocker_Step_0(CInstance* self, CInstance*) { SetAlpha(self, Random(self, 0.3) + 0.2); }

void twl_Object_o_RRR_unlocker_Other_10(CInstance* self, CInstance*) { SetImageSpeed(self, kActivating); }

// The first pass after activation opens every locked door; from then on the last frames loop.
void twl_Object_o_RRR_unlocker_Other_7(CInstance* self, CInstance* other) {
    if (Eq(self->m_imageSpeed, kActivating)) {
        Sound(self, snd_rrr_door_open);
        With(self, other, o_RRR_door, [](CInstance* door, CInstance* o) { UserEvent(door, o, 0); });
    }
    UnlockerLoops(self);
}
