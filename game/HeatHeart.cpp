// The heat heart of the autumn area and the seal socket under the watcher. Taken by the player,
// the heart follows it 22 pixels above its head; carried into the seal area it flies into the
// nearest socket with the player held and the camera on it, sets the socket going and hands the
// story to the watcher, whose user event 3 breaks the seal. A carrier that is gone sends the
// heart home. At room start a taken heart is above the player again; the watcher's room start,
// which comes after the heart's in room_game's order, puts it in the socket once the seal is
// broken, so a loaded game never delivers it twice.
#include <cmath>

#include "Meetings.h"

using namespace game;
using namespace game::meetings;

namespace {

// The heart's states are heat_heart's (Story.h).

constexpr double kAbove = 22;         // how far above its carrier it floats
constexpr double kLeftBehind = 256;   // further than this from its carrier it jumps to it
constexpr double kCarryEase = 0.25;   // the part of the way it covers each step while carried
constexpr double kFlightEase = 0.1;   // ... and while flying to the socket
constexpr double kArrived = 0.5;      // nearer than this to the socket it is in
constexpr double kSocketSpeed = 0.5;  // the socket's animation once the heart is in
constexpr double kBobStep = 2;        // degrees of its bob each step
constexpr double kBob = 2;            // pixels of its bob each way
constexpr double kDeliveryShake = 5;
constexpr double kOrange = Rgb(255, 160, 64);

// Moves the heart `ease` of the way to (x, y) when it is further than `least` from it.
void EaseTowards(CInstance* self, CInstance* other, double x, double y, double ease, double least) {
    const double d = Call(self, other, FUNC_point_distance, {self->m_x, self->m_y, x, y}).Real();
    if (!Above(d, least)) return;
    const double a = Call(self, other, FUNC_point_direction, {self->m_x, self->m_y, x, y}).Real();
    MoveTo(self, self->m_x + Call(self, other, FUNC_lengthdir_x, {d * ease, a}).Real(),
           self->m_y + Call(self, other, FUNC_lengthdir_y, {d * ease, a}).Real());
}

}  // namespace

void twl_Object_o_heat_heart_Create_0(CInstance* self, CInstance* other) {
    SetV(self, VAR_act, heat_heart::kResting);
    SetV(self, VAR_obj, noone);
    SetV(self, VAR_dir, 0);
    SetBlend(self, Call(self, other, FUNC_merge_colour, {c_red, kOrange, 0.5}).Real());
    SetImageSpeed(self, 0.2);
}

void twl_Object_o_heat_heart_Step_0(CInstance* self, CInstance* other) {
    if (Eq(V(self, VAR_act), heat_heart::kCarried)) {
        CInstance* carrier = Find(V(self, VAR_obj));
        if (!carrier) {
            Call(self, other, FUNC_event_user, {0});
        } else {
            const double d =
                Call(self, other, FUNC_point_distance, {self->m_x, self->m_y, carrier->m_x, carrier->m_y}).Real();
            if (Above(d, kLeftBehind)) MoveTo(self, carrier->m_x, carrier->m_y);
            EaseTowards(self, other, carrier->m_x, carrier->m_y - kAbove, kCarryEase, 1);
        }
    }
    if (Eq(V(self, VAR_act), heat_heart::kFlying)) {
        if (CInstance* socket = Find(V(self, VAR_obj))) {
            const double d =
                Call(self, other, FUNC_point_distance, {self->m_x, self->m_y, socket->m_x, socket->m_y}).Real();
            if (Above(d, kArrived)) {
                EaseTowards(self, other, socket->m_x, socket->m_y, kFlightEase, kArrived);
            } else {
                MoveTo(self, socket->m_x, socket->m_y);
                SetV(self, VAR_act, heat_heart::kSet);
                SetImageSpeed(socket, kSocketSpeed);
                UserEventAll(self, o_dark_angel, 3);
                Script(twl_Script_Shake, self, other, {kDeliveryShake});
            }
        }
    }
    if (!Below(V(self, VAR_act), heat_heart::kSet)) SetV(self, VAR_dir, 0);
    else Script(twl_Script_twist, self, other, {kBobStep});
}

// Taken: once, whatever the length of the touch.
void twl_Object_o_heat_heart_Collision_0(CInstance* self, CInstance* other) {
    if (!Eq(V(self, VAR_act), heat_heart::kResting)) return;
    SetV(self, VAR_act, heat_heart::kCarried);
    SetV(self, VAR_obj, other->m_id);
    SetQuest(self, "otumn_crystal");
    Sound(self, snd_ability_get);
    Script(twl_Script_add_text, other, self, {other->m_x, other->m_y - 8, "YOU'VE GOT RRR-SEAL!"});
}

// Carried into the seal area: the carrier is held, the camera follows the heart to the socket.
void twl_Object_o_heat_heart_Collision_71(CInstance* self, CInstance* other) {
    if (!Eq(V(self, VAR_act), heat_heart::kCarried)) return;
    SetV(self, VAR_act, heat_heart::kFlying);
    With(self, other, Target(V(self, VAR_obj)), [](CInstance* carrier, CInstance*) { Hold(carrier, 0); });
    CameraOn(self, self->m_id);
    SetV(self, VAR_obj, Call(self, other, FUNC_instance_nearest, {self->m_x, self->m_y, o_seal_unlocker}));
}

// The carrier is gone: home, to be taken again.
void twl_Object_o_heat_heart_Other_10(CInstance* self, CInstance*) {
    if (!Eq(V(self, VAR_act), heat_heart::kCarried)) return;
    SetV(self, VAR_act, heat_heart::kResting);
    SetV(self, VAR_obj, noone);
    MoveTo(self, self->m_xstart, self->m_ystart);
}

// A taken heart follows whichever player the room holds.
void twl_Object_o_heat_heart_Other_4(CInstance* self, CInstance*) {
    if (!Quest(self, "otumn_crystal")) return;
    SetV(self, VAR_act, heat_heart::kCarried);
    SetV(self, VAR_obj, o_player);
    if (CInstance* player = Find(o_player)) MoveTo(self, player->m_x, player->m_y - kAbove);
}

void twl_Object_o_heat_heart_Draw_0(CInstance* self, CInstance* other) {
    const double bob = std::round(kBob * std::sin(V(self, VAR_dir) * M_PI / 180));
    Call(self, other, FUNC_draw_sprite_ext,
         {self->m_spriteIndex, self->m_imageIndex, self->m_x, self->m_y + bob, 1, 1, 0,
          static_cast<double>(self->m_imageBlend), self->m_imageAlpha});
}

void twl_Object_o_seal_unlocker_Create_0(CInstance* self, CInstance*) { SetImageSpeed(self, 0); }
void twl_Object_o_RRR_portal_Create_0(CInstance* self, CInstance*) { SetImageSpeed(self, 0); }
