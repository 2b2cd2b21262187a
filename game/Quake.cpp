// The elevator shaft's two story zones. The quake, walked through the first time, shakes the
// screen with a repeating rumble and drops ten cabins into the shaft, alternately left and right
// of its centre, two of them reflector cabins, and the single cabin above the shaft with the
// eighth; the player moves again once the tenth has dropped. At a later room start the fallen
// cabins stand in their two columns at once. The lair summons the elevator boss whenever the
// player is in it and none exists, and gives the reflector power back in a game loaded after the
// boss was beaten.
#include "Story.h"

using namespace game;

namespace {

constexpr double kQuaking = 1;
constexpr double kCabins = 10;
constexpr double kSideOffset = 160;  // the columns' distance from the shaft's centre
constexpr double kDropHeight = 160;  // cabins appear this far above the reference point
constexpr double kColumnBase = 88;   // the lowest rebuilt cabin, below the reference point
constexpr double kCabinHeight = 48;
constexpr double kSingleDrop = 176;  // how far the single cabin falls
constexpr double kAtRest = 2;        // a cabin's state once landed
constexpr double kBossAbove = 256;

// The shaft's reference point, the instance `basement` names; null when there is none.
CInstance* Basement(CInstance* self) { return Find(V(self, VAR_basement)); }

}  // namespace

void twl_Object_o_hellevator_quake_Create_0(CInstance* self, CInstance*) { SetV(self, VAR_act, 0); }

void twl_Object_o_hellevator_quake_Other_4(CInstance* self, CInstance*) {
    SetV(self, VAR_basement, o_hellevator_camera_control);
    if (!Quest(self, "earthquake")) return;
    With(self, self, o_cabine_nothing, [](CInstance* cabin, CInstance*) {
        MoveTo(cabin, cabin->m_x, cabin->m_y + kSingleDrop);
        SetV(cabin, VAR_act, kAtRest);
    });
    if (CInstance* base = Basement(self)) {
        for (int i = 0; i < 5; ++i)
            for (double side : {1.0, -1.0}) {
                CInstance* cabin =
                    Make(o_cabine_swap, base->m_x + side * kSideOffset, base->m_y + kColumnBase - kCabinHeight * i);
                if (!cabin) continue;
                SetV(cabin, VAR_act, kAtRest);
                if (i == 1) Call(cabin, self, FUNC_event_user, {2});
            }
    }
    Destroy(self);
}

void twl_Object_o_hellevator_quake_Collision_0(CInstance* self, CInstance*) {
    if (!Eq(V(self, VAR_act), 0)) return;
    SetAlarm(self, 0, 1);
    SetAlarm(self, 1, 1);
    SetV(self, VAR_count, kCabins);
    SetV(self, VAR_side, -1);
    SetV(self, VAR_act, kQuaking);
    SetPlayersControl(self, 0);
    SetQuest(self, "earthquake");
}

void twl_Object_o_hellevator_quake_Step_0(CInstance* self, CInstance*) {
    if (Eq(V(self, VAR_act), kQuaking)) Script(twl_Script_Shake, self, self, {2});
}

// The rumble, every 3 to 6 steps while the zone lasts.
void twl_Object_o_hellevator_quake_Alarm_1(CInstance* self, CInstance*) {
    Sound(self, snd_earthquake, 0.8, 0.2);
    SetAlarm(self, 1, Random(self, 3) + 3);
}

// The next cabin, or the end once all ten have dropped. Without the shaft's reference point the
// drops are counted all the same, so that the player moves again.
void twl_Object_o_hellevator_quake_Alarm_0(CInstance* self, CInstance*) {
    const double count = V(self, VAR_count);
    if (!Above(count, 0)) {
        Call(self, self, FUNC_event_user, {0});
        return;
    }
    const double left = count - 1, side = V(self, VAR_side);
    SetV(self, VAR_count, left);
    if (CInstance* base = Basement(self)) {
        if (CInstance* cabin = Make(o_cabine_swap, base->m_x + side * kSideOffset, base->m_y - kDropHeight)) {
            Call(cabin, self, FUNC_event_user, {1});
            if (!Below(left, 6) && !Above(left, 7)) Call(cabin, self, FUNC_event_user, {2});
        }
    }
    SetAlarm(self, 0, Random(self, 10) + 15);
    SetV(self, VAR_side, -side);
    if (Eq(left, 2)) UserEventAll(self, o_cabine_nothing, 1);
}

void twl_Object_o_hellevator_quake_Other_10(CInstance* self, CInstance*) {
    SetPlayersControl(self, 1);
    Destroy(self);
}

void twl_Object_o_hellevator_lair_Collision_0(CInstance* self, CInstance*) {
    if (!Exists(o_hellevator)) Make(o_hellevator, self->m_x, self->m_y - kBossAbove);
}

void twl_Object_o_hellevator_lair_Other_4(CInstance* self, CInstance*) {
    if (!Quest(self, "hellevator_defeat")) return;
    UserEventAll(self, o_player, 4);
    Destroy(self);
}
