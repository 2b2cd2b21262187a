// The elevator arena's launch columns. Each column has an icon, a spawner under it and two floor
// buttons, each on a wall block that turns the player's landing into the button's event: the
// outer button charges the icon (48 steps to ready), the inner one launches a gas cabin from the
// spawner once the icon is ready, the boss is about and no cabin is on the button's line. The
// icon blinks while a cabin is in its column and is idle again once the column is clear, so
// every launch needs a new charge. Without the boss both buttons only press and click.
#include "Elevator.h"

using namespace game;
using namespace game::elevator;

namespace {

constexpr double kIdle = 0, kCharging = 1, kReady = 2, kInColumn = 3;
constexpr double kFull = 12, kChargeStep = 0.25;
constexpr double kBlinkA = 13, kBlinkB = 14, kBlinkEvery = 8;
constexpr double kIconReach = 256;  // the icon watches its column this far up and down
constexpr double kGasCabin = 0;

// The player stands in the button's strip (its pressed face).
bool PlayerOn(CInstance* self) {
    return CollisionRect(self, self->m_x - 10, self->m_y + 8, self->m_x + 10, self->m_y + 2, o_player) > 0;
}

bool CabinOnLine(CInstance* self, double y1, double y2) {
    return Call(self, self, FUNC_collision_line, {self->m_x, y1, self->m_x, y2, o_cabine_battle, 0, 0}).Real() > 0.5;
}

void Press(CInstance* self) {
    SetFrame(self, 1);
    Play(self, snd_button_push);
}

void NearestButtonEvent(CInstance* self, int event) {
    const double button = Call(self, self, FUNC_instance_nearest, {self->m_x, self->m_y, o_hellevator_button}).Real();
    With(self, self, Target(button), [event](CInstance* b, CInstance* o) { Call(b, o, FUNC_event_user, {event}); });
}

}  // namespace

void twl_Object_o_hellevator_button_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0);
    SetBlend(self, c_green);
    SetV(self, VAR_icon, noone);
    SetV(self, VAR_spawner, noone);
}

void twl_Object_o_hellevator_button_Other_4(CInstance* self, CInstance*) {
    SetV(self, VAR_icon, Call(self, self, FUNC_instance_nearest, {self->m_x, self->m_y, o_hellevator_icon}));
    SetV(self, VAR_spawner,
         Call(self, self, FUNC_instance_nearest, {self->m_x, self->m_y, o_hellevator_cabine_spawner}));
}

// The button pops up in the first step the player is off it.
void twl_Object_o_hellevator_button_Step_0(CInstance* self, CInstance*) {
    if (Eq(self->m_imageIndex, 1) && !PlayerOn(self)) SetFrame(self, 0);
}

// The charge.
void twl_Object_o_hellevator_button_Other_10(CInstance* self, CInstance*) {
    CInstance* icon = Find(V(self, VAR_icon));
    if (!icon || !PlayerOn(self)) return;
    Press(self);
    if (!Exists(o_hellevator) || !Eq(V(icon, VAR_icon_state), kIdle)) return;
    Call(self, self, FUNC_show_debug_message, {"RELOAD!"});
    Play(self, snd_hellevator_icon_change);
    SetV(icon, VAR_icon_state, kCharging);
}

// The launch, along the button's own line.
void twl_Object_o_hellevator_button_Other_11(CInstance* self, CInstance*) {
    CInstance* icon = Find(V(self, VAR_icon));
    CInstance* spawner = Find(V(self, VAR_spawner));
    if (!icon || !spawner || !PlayerOn(self)) return;
    Press(self);
    if (!Exists(o_hellevator) || CabinOnLine(self, self->m_y - 512, self->m_y + 64) ||
        !Eq(V(icon, VAR_icon_state), kReady))
        return;
    Call(self, self, FUNC_show_debug_message, {"RELEASE!"});
    Play(self, snd_hellevator_cabin_start);
    if (CInstance* cabin = Make(o_cabine_battle, spawner->m_x, spawner->m_y)) SetV(cabin, VAR_mode, kGasCabin);
}

void twl_Object_o_hellevator_wall_switch_Other_10(CInstance* self, CInstance*) { NearestButtonEvent(self, 0); }
void twl_Object_o_hellevator_wall_push_Other_10(CInstance* self, CInstance*) { NearestButtonEvent(self, 1); }

void twl_Object_o_hellevator_icon_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_col_idle, MergeColour(c_red, c_black, 0.75));
    SetV(self, VAR_col_charge, MergeColour(c_yellow, c_black, 0.8));
    SetV(self, VAR_col_ready, MergeColour(c_lime, c_black, 0.8));
    SetBlend(self, V(self, VAR_col_idle));
    SetImageSpeed(self, 0);
    SetFrame(self, 0);
    SetV(self, VAR_icon_state, kIdle);
    SetV(self, VAR_frame, 0);
    SetAlarm(self, 0, 1);
}

void twl_Object_o_hellevator_icon_Alarm_0(CInstance* self, CInstance*) {
    SetV(self, VAR_frame, Eq(V(self, VAR_frame), kBlinkA) ? kBlinkB : kBlinkA);
    SetAlarm(self, 0, kBlinkEvery);
}

void twl_Object_o_hellevator_icon_Step_0(CInstance* self, CInstance*) {
    const double state = V(self, VAR_icon_state);
    if (Eq(state, kIdle)) SetFrame(self, 0);
    if (Eq(state, kCharging)) {
        SetBlend(self, V(self, VAR_col_charge));
        if (!Below(self->m_imageIndex, kFull)) {
            SetV(self, VAR_icon_state, kReady);
            Play(self, snd_battle_cross_drop);
            SetFrame(self, kFull);
        } else {
            SetFrame(self, self->m_imageIndex + kChargeStep);
        }
    } else if (Eq(state, kReady)) {
        SetBlend(self, V(self, VAR_col_ready));
    } else {
        SetBlend(self, V(self, VAR_col_idle));
    }
    if (CabinOnLine(self, self->m_y - kIconReach, self->m_y + kIconReach)) SetV(self, VAR_icon_state, kInColumn);
    else if (Eq(V(self, VAR_icon_state), kInColumn)) SetV(self, VAR_icon_state, kIdle);
}

void twl_Object_o_hellevator_icon_Draw_0(CInstance* self, CInstance*) {
    const double frame = Eq(V(self, VAR_icon_state), kInColumn) ? V(self, VAR_frame) : self->m_imageIndex;
    DrawSpriteExt(self, self->m_spriteIndex, frame, self->m_x, self->m_y, self->m_imageBlend, self->m_imageAlpha);
}
