// The train that shuttles between the clocktower's station and the hub's, and the two signs that
// blink its state. Without a ticket it waits at its placed x (the barrier); with one it runs to a
// station, opens its doors, stands, turns back, and carries a passenger who boarded through the
// player's collision with it. A single ticket is used up when a ride with the player ends.
#include <cmath>

#include "Story.h"

using namespace game;

namespace {

constexpr double kLeftStation = 5304;
constexpr double kRightStation = 7280;
constexpr double kTopSpeed = 16;     // pixels a step
constexpr double kSpeedUp = 0.5;     // added a step while accelerating
constexpr double kBrakeZone = 128;   // braking starts this far from the station
constexpr double kCrawl = 1;         // the speed braking never goes below
constexpr double kDoorStep = 0.5;    // doors open or close by this much a step
constexpr double kDoorsOpen = 5;     // `img` of fully open doors
constexpr double kStandSteps = 150;  // a stop at a station
constexpr double kDoorCar = 48;      // the middle cars' offset from x, where the passenger rides
constexpr double kCarLength = 96;    // one car of the drawing
constexpr double kSoundMargin = 64;  // the view is widened by this for the train's sounds
constexpr double kSignBlink = 20;    // steps lit, then as many dark

// The train's sounds are heard only near the view.
void TrainSound(CInstance* self, int sound) {
    if (Flag(Script(twl_Script_touch_view, self, self, {kSoundMargin}))) Sound(self, sound);
}

// Whether the train heading `side` has reached (or passed) `station`.
bool AtStation(double x, double side, double station) { return Eq(side, 1) ? !Below(x, station) : !Above(x, station); }

void Arrive(CInstance* self, double station) {
    SetV(self, VAR_x, station);
    if (!Eq(V(self, VAR_hsp), 0)) TrainSound(self, snd_train_stop);
    SetV(self, VAR_hsp, 0);
    const double img = V(self, VAR_img);
    if (!Below(img, kDoorsOpen)) {
        SetV(self, VAR_act, 0);
        Call(self, self, FUNC_event_user, {0});
        SetAlarm(self, 0, kStandSteps);
    } else {
        SetV(self, VAR_img, img + kDoorStep);
    }
}

void DrawCar(CInstance* self, double frame, double x) {
    Call(self, self, FUNC_draw_sprite_ext,
         {self->m_spriteIndex, frame, x, self->m_y, 1, 1, 0, static_cast<double>(self->m_imageBlend),
          static_cast<double>(self->m_imageAlpha)});
}

}  // namespace

void twl_Object_o_train_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0);
    SetFrame(self, 1);
    SetBlend(self, c_gray);
    SetXscale(self, 12);  // with its 16-pixel mask: a 192 x 32 box
    SetYscale(self, 2);
    SetV(self, VAR_lim_l, kLeftStation);
    SetV(self, VAR_lim_r, kRightStation);
    SetV(self, VAR_side, -1);
    SetV(self, VAR_hsp, 0);
    SetV(self, VAR_act, 1);
    SetV(self, VAR_img, 0);
    SetV(self, VAR_pick_player, 0);
}

void twl_Object_o_train_Step_0(CInstance* self, CInstance*) {
    const double side = V(self, VAR_side);
    double x = V(self, VAR_x) + side * V(self, VAR_hsp);
    SetV(self, VAR_x, x);
    if (!Eq(V(self, VAR_act), 1)) return;
    // The barrier: without a ticket the train never passes its placed x (keeping its speed).
    const double barrier = self->m_xstart;
    if (NoTicket() && ((Eq(side, 1) && Above(x, barrier)) || (Eq(side, -1) && Below(x, barrier)))) {
        x = barrier;
        SetV(self, VAR_x, x);
    }
    const double station = Eq(side, 1) ? V(self, VAR_lim_r) : V(self, VAR_lim_l);
    const bool cruising = Eq(side, 1) ? Below(x, station - kBrakeZone) : Above(x, station + kBrakeZone);
    const double hsp = V(self, VAR_hsp);
    if (cruising) {
        const double img = V(self, VAR_img);
        if (Above(img, 0)) SetV(self, VAR_img, img - kDoorStep);  // the doors close first
        else SetV(self, VAR_hsp, !Below(hsp, kTopSpeed) ? kTopSpeed : hsp + kSpeedUp);
        return;
    }
    if (Eq(hsp, kTopSpeed)) TrainSound(self, snd_train_break);
    if (!Eq(hsp, 0)) SetV(self, VAR_hsp, !Above(hsp, kCrawl) ? kCrawl : hsp - 1);
    if (AtStation(x, side, station)) Arrive(self, station);
}

// After the step's motion and collisions: a passenger rides hidden at the front door car.
void twl_Object_o_train_Step_2(CInstance* self, CInstance*) {
    if (!Eq(V(self, VAR_pick_player), 1)) return;
    const double x = self->m_x + V(self, VAR_side) * kDoorCar, y = self->m_y;
    With(self, self, o_player, [x, y](CInstance* p, CInstance*) {
        MoveTo(p, x, y);
        SetSpeed(p, 0);
        SetGravity(p, 0);
        SetVisible(p, false);
    });
}

// Arrival: the passenger steps out where it rode, with control back; a single ticket is spent.
void twl_Object_o_train_Other_10(CInstance* self, CInstance*) {
    if (!Eq(V(self, VAR_pick_player), 1)) return;
    SetV(self, VAR_pick_player, 2);
    With(self, self, o_player, [](CInstance* p, CInstance*) {
        Set(p, VAR_control, 1);
        Set(p, VAR_air, 0);
        Set(p, VAR_depth, 0);
        SetVisible(p, true);
    });
    if (Eq(GlobalReal(GLOBAL_HAVE_TICKET), 1)) SetGlobal(GLOBAL_HAVE_TICKET, 0);
}

// The end of a stop: back the other way.
void twl_Object_o_train_Alarm_0(CInstance* self, CInstance*) {
    SetV(self, VAR_act, 1);
    SetV(self, VAR_side, -V(self, VAR_side));
    if (Eq(V(self, VAR_pick_player), 2)) SetV(self, VAR_pick_player, 0);
    TrainSound(self, snd_train_start);
}

// Two end cars and two middle cars with their doors; the drawing is twice the collision box.
void twl_Object_o_train_Draw_0(CInstance* self, CInstance*) {
    const double x = self->m_x;
    const double door = std::trunc(V(self, VAR_img) + 2);
    DrawCar(self, 0, x - kCarLength - kDoorCar);
    DrawCar(self, door, x - kDoorCar);
    DrawCar(self, door, x + kDoorCar);
    DrawCar(self, 1, x + kCarLength + kDoorCar);
}

void twl_Object_o_train_info_Create_0(CInstance* self, CInstance*) {
    SetAlarm(self, 0, kSignBlink);
    SetV(self, VAR_vis, 1);
    SetV(self, VAR_index, 1);
}

void twl_Object_o_train_info_Alarm_0(CInstance* self, CInstance*) {
    SetAlarm(self, 0, kSignBlink);
    SetV(self, VAR_vis, Flag(V(self, VAR_vis)) ? 0 : 1);
}

// The picture: no ticket, standing at the left or right station, moving left or right.
void twl_Object_o_train_info_Step_0(CInstance* self, CInstance*) {
    CInstance* train = Find(o_train);
    if (NoTicket() || !train) {
        SetV(self, VAR_index, 1);
        return;
    }
    const double act = std::trunc(V(train, VAR_act));
    const bool right = Eq(V(train, VAR_side), 1);
    if (act == 1) SetV(self, VAR_index, right ? 5 : 3);
    else if (act == 0) SetV(self, VAR_index, right ? 4 : 2);
}

void twl_Object_o_train_info_Draw_0(CInstance* self, CInstance*) {
    const double frame = Flag(V(self, VAR_vis)) ? V(self, VAR_index) : 0;
    Call(self, self, FUNC_draw_sprite_ext,
         {self->m_spriteIndex, frame, self->m_x, self->m_y, 1, 1, 0, static_cast<double>(self->m_imageBlend),
          static_cast<double>(self->m_imageAlpha)});
}
