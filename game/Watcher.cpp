// The watcher of the hub and its talk zone. The watcher floats above the seal, talks three times,
// releases the seed that opens the underworld portal, and once the seal crystal is delivered
// breaks its seal and becomes the portal to the digital dimension. Every room start rebuilds its
// stage from the quest flags. The zone asks for the first talk on the first touch and for the
// second once the player holds the reflexor power.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "Hub.h"
#include "Meetings.h"

using namespace game;
using namespace game::meetings;

namespace {

// The watcher's stages.
constexpr double kUnmet = 0, kPortalOpen = 1, kBreaking = 2, kUnsealed = 3;
// The zone's: armed, first talk held, second talk held.
constexpr double kZoneArmed = 0, kZoneFirst = 1, kZoneSecond = 2;

constexpr double kDriftEvery = 90;     // steps between drift choices
constexpr double kDriftReach = 24;     // how far it drifts from its place
constexpr double kBreakSteps = 60;     // the seal's breaking
constexpr double kLightningEvery = 8;  // steps between bolts once unsealed
constexpr double kPortalProbe = 16;    // the portal's point below the watcher, and the landing below the entrance
constexpr double kSeedSpeed = 4;
constexpr double kSeedDirection = 180;  // the seed leaves to the left
constexpr double kSealGrey = c_dkgray;
constexpr double kBreakLightX = 5, kBreakLightY = 4;

void ZonesTo(CInstance* self, double act) {
    With(self, self, o_dark_angel_text, [act](CInstance* zone, CInstance*) { SetV(zone, VAR_act, act); });
}

void GiveBackToPlayers(CInstance* self) {
    SetPlayersControl(self, 1);
    CameraOn(self, o_player);
}

}  // namespace

void twl_Object_o_dark_angel_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_red);
    SetV(self, VAR_locked, 1);
    SetV(self, VAR_act, kUnmet);
    SetV(self, VAR_height, 16);
    SetV(self, VAR_img, 0);
    SetV(self, VAR_float, 0);
    SetV(self, VAR_dir, 0);
    SetV(self, VAR_ff, 0);
    SetAlarm(self, 0, kDriftEvery);
    SetV(self, VAR_temp, noone);
}

// The stage the flags say: the underworld portal reopened (silently, by its light), or the
// watcher unsealed with the crystal in its socket.
void twl_Object_o_dark_angel_Other_4(CInstance* self, CInstance* other) {
    SetV(self, VAR_destination, o_RRR_entrance);
    if (Quest(self, "otumn_portal")) {
        CInstance* station =
            Find(Call(self, other, FUNC_instance_nearest, {self->m_xstart - 64, self->m_y, o_power_station}).Real());
        SetV(self, VAR_act, kPortalOpen);
        if (station) Make(o_nowhere_light, station->m_x, station->m_y);
        ZonesTo(self, kZoneFirst);
    }
    if (Quest(self, "rrr_portal")) {
        SetV(self, VAR_act, kUnsealed);
        SetV(self, VAR_locked, 0);
        SetAlarm(self, 2, 1);
        With(self, other, o_dark_angel_text, [](CInstance* zone, CInstance*) { Destroy(zone); });
        With(self, other, o_heat_heart, [](CInstance* heart, CInstance* o) {
            SetV(heart, VAR_act, heat_heart::kSet);
            CInstance* socket = Nearest(heart->m_x, heart->m_y, o_seal_unlocker);
            if (!socket) return;
            SetV(heart, VAR_obj, socket->m_id);
            MoveTo(heart, socket->m_x, socket->m_y);
            SetImageSpeed(socket, 0.5);
        });
    }
}

void twl_Object_o_dark_angel_Other_11(CInstance* self, CInstance*) {
    if (!Eq(V(self, VAR_act), kUnmet)) return;
    Talk(self, {
                   {o_dark_angel, "I AM THE WATCHER#OF THE AAA-DIMENSION."},
                   {o_dark_angel, "WHAT DO YOU SEEK HERE?"},
                   {o_player, "I AM LOOKING FOR#MY REFLECTION."},
                   {o_dark_angel, "THERE IS ONLY ONE PLACE#THAT HOLDS REFLECTIONS..."},
                   {o_dark_angel, "...THE AAA-DIMENSION."},
                   {o_player, "HOW DO I GET THERE?"},
                   {o_dark_angel, "I AM THE ONE WHO#OPENS THE WAY THERE..."},
                   {o_dark_angel, "...BUT IT IS SEALED NOW."},
                   {o_dark_angel, "TO GO THERE YOU MUST#BREAK THE SEAL."},
                   {o_player, "HOW?"},
                   {o_dark_angel, "DEFEAT THE FAKE REFLECTION#IN THE UNDERWORLD."},
                   {o_dark_angel, "ALL I CAN DO IS OPEN#A PORTAL TO THE UNDERWORLD."},
               });
}

// The second talk. The watcher also answers before the room has started again when the underworld
// portal is already open: the zone asks as soon as the player has the reflexor power, and a talk
// refused there would leave the player without control. Refused while the first talk's seed is
// still on its way, the zone is armed again and asks once the portal is open (control, taken by
// the first talk, comes back through the hub light meanwhile); refused at any later stage, the
// player gets control back at once.
void twl_Object_o_dark_angel_Other_12(CInstance* self, CInstance*) {
    if (Eq(V(self, VAR_act), kUnmet) && Quest(self, "otumn_portal")) SetV(self, VAR_act, kPortalOpen);
    const double act = V(self, VAR_act);
    if (Eq(act, kPortalOpen)) {
        Talk(self, {
                       {o_dark_angel, "YOU HAVE DEFEATED#THE FAKE REFLECTION."},
                       {o_dark_angel, "NOW THE SEAL CAN BE REACHED."},
                       {o_player, "WHAT COMES NEXT?"},
                       {o_dark_angel, "BRING THE SEAL CRYSTAL HERE."},
                   });
    } else if (Eq(act, kUnmet)) {
        ZonesTo(self, kZoneFirst);
    } else {
        SetPlayersControl(self, 1);
    }
}

// The crystal is in its socket: the seal breaks for 60 steps inside a killing light.
void twl_Object_o_dark_angel_Other_13(CInstance* self, CInstance*) {
    ZonesTo(self, kZoneSecond);
    SetV(self, VAR_act, kBreaking);
    SetAlarm(self, 1, kBreakSteps);
    CInstance* light = Make(o_nowhere_death_light, self->m_xstart, self->m_ystart);
    if (light) {
        SetXscale(light, kBreakLightX);
        SetYscale(light, kBreakLightY);
    }
    SetV(self, VAR_temp, light ? Val(light->m_id) : Val(noone));
    MoveTo(self, self->m_xstart, self->m_y);
    CameraOn(self, self->m_id);
    SetV(self, VAR_locked, 0);
}

void twl_Object_o_dark_angel_Alarm_1(CInstance* self, CInstance* other) {
    SetV(self, VAR_act, kUnsealed);
    Destroy(Find(V(self, VAR_temp)));
    Script(twl_Script_Shake, self, other, {5});
    Make(o_portal_flash, self->m_x, self->m_y);
    Talk(self, {{o_dark_angel, "THE RRR DIMENSION#IS OPEN TO YOU NOW."}});
    SetAlarm(self, 2, 1);
}

// A conversation has ended.
void twl_Object_o_dark_angel_Other_10(CInstance* self, CInstance*) {
    const double act = V(self, VAR_act);
    if (Eq(act, kUnmet)) {
        CInstance* seed = Make(o_portal_init, self->m_x, self->m_y - 16);
        if (!seed) return;
        SetDirection(seed, kSeedDirection);
        SetSpeed(seed, kSeedSpeed);
        CameraOn(self, seed->m_id);
    } else if (Eq(act, kPortalOpen)) {
        GiveBackToPlayers(self);
    } else if (Eq(act, kUnsealed)) {
        Script(twl_Script_Q_set, self, self, {"rrr_portal"});
        GiveBackToPlayers(self);
    }
}

void twl_Object_o_dark_angel_Alarm_0(CInstance* self, CInstance* other) {
    SetAlarm(self, 0, kDriftEvery);
    SetV(self, VAR_ff, Call(self, other, FUNC_choose, {1, -1, 0}));
}

void twl_Object_o_dark_angel_Alarm_2(CInstance* self, CInstance*) {
    SetAlarm(self, 2, kLightningEvery);
    Make(o_outumn_lighting, self->m_xstart - 56 + Random(self, 112), self->m_ystart);
}

void twl_Object_o_dark_angel_Step_0(CInstance* self, CInstance* other) {
    if (Eq(V(self, VAR_act), kUnsealed)) {
        if (Count(o_portal_flash) > 0) return;
        if (Find(Call(self, other, FUNC_collision_point, {self->m_x, self->m_y + kPortalProbe, o_player, 0, 0}).Real()))
            PortalJump(self, V(self, VAR_destination), self->m_x, self->m_y, kPortalProbe);
    }
    if (self->m_alarm[1] > 0) {
        MoveTo(self, self->m_xstart, self->m_y);
        return;
    }
    double bob = V(self, VAR_float) + 5;
    if (!Below(bob, 360)) bob -= 360;
    SetV(self, VAR_float, bob);
    double dir = V(self, VAR_dir) + 20;
    if (Eq(dir, 180)) {
        dir = 0;
        double img = V(self, VAR_img) + 1;
        if (Above(img, 2)) img = 0;
        SetV(self, VAR_img, img);
    }
    SetV(self, VAR_dir, dir);
    const double ff = V(self, VAR_ff);
    if (!Eq(ff, 0)) {
        const double x = std::clamp(self->m_x + ff * 0.5, self->m_xstart - kDriftReach, self->m_xstart + kDriftReach);
        MoveTo(self, x, self->m_y);
    }
}

void twl_Object_o_dark_angel_Draw_0(CInstance* self, CInstance* other) {
    const double x = self->m_x, y = self->m_y, blend = self->m_imageBlend, alpha = self->m_imageAlpha;
    auto frame = [&](double f, double fy, double colour, double a) {
        Call(self, other, FUNC_draw_sprite_ext, {spr_angel, f, x, fy, 1, 1, 0, colour, a});
    };
    frame(1, y - 1 + std::sin(V(self, VAR_float) * M_PI / 180), blend, alpha);
    frame(2, y, blend, alpha);
    if (Flag(V(self, VAR_locked))) frame(3, y, kSealGrey, alpha);
    else frame(V(self, VAR_img) + 4, y, c_red, alpha * std::sin(V(self, VAR_dir) * M_PI / 180));
}

// ---- The talk zone ----------------------------------------------------------------------------

void twl_Object_o_dark_angel_text_Create_0(CInstance* self, CInstance*) { SetV(self, VAR_act, kZoneArmed); }

void twl_Object_o_dark_angel_text_Collision_0(CInstance* self, CInstance* other) {
    if (Eq(V(self, VAR_act), kZoneArmed)) {
        SetV(other, VAR_control, 0);
        SetV(self, VAR_act, kZoneFirst);
        With(self, other, o_dark_angel, [](CInstance* w, CInstance* o) { Call(w, o, FUNC_event_user, {1}); });
    }
    if (Eq(V(self, VAR_act), kZoneFirst) && std::trunc(GlobalReal(GLOBAL_IS_REFLEXOR)) > 0) {
        SetV(other, VAR_control, 0);
        SetV(self, VAR_act, kZoneSecond);
        With(self, other, o_dark_angel, [](CInstance* w, CInstance* o) { Call(w, o, FUNC_event_user, {2}); });
    }
}
