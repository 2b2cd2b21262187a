// The soul eater lurks at its post, flickering faintly into sight now and then. Its user event 0
// makes it rise, reach out from its post to the player's soul over ten steps (following the soul as
// it moves), seize it, hold it half a second and sink back to its post. With no soul to reach for
// (none at the end of the rise, and none seized before) it holds empty-handed for a third of a
// second where it stands: its target starts as noone.
#include <cmath>

#include "GameApi.h"

using namespace game;

namespace {

constexpr double kHidden = 60;  // steps hidden (plus up to 90)
constexpr double kHiddenSpread = 90;
constexpr double kShown = 15;  // steps flickering into sight (plus up to 20)
constexpr double kShownSpread = 20;
constexpr double kRiseFrames = 6;
constexpr double kReachStep = 0.1;  // of the way from the post a step
constexpr double kHold = 15;        // steps holding the soul
constexpr double kHoldEmpty = 10;   // steps holding nothing
constexpr double kSinkFrom = 5;

enum State { kIdle = 0, kRising = 1, kReaching = 2, kHolding = 3, kSinking = 4 };

bool InState(CInstance* self, State s) { return Eq(V(self, VAR_act), s); }

void Idle(CInstance* self) {
    const double index = V(self, VAR_index);
    SetV(self, VAR_index, !Below(index, 4) ? 0 : index + 0.5);
}

void Reach(CInstance* self) {
    const double dd = V(self, VAR_dd);
    if (!Below(dd, 1)) {
        SetV(self, VAR_act, kHolding);
        With(self, self, Target(V(self, VAR_kill)),
             [](CInstance* soul, CInstance*) { Call(soul, soul, FUNC_event_user, {0}); });
        return;
    }
    SetV(self, VAR_dd, dd + kReachStep);
    CInstance* soul = Find(V(self, VAR_kill));
    if (!soul) {
        SetV(self, VAR_act, kHolding);
        SetV(self, VAR_count, kHoldEmpty);
        return;
    }
    const double x0 = self->m_xstart, y0 = self->m_ystart;
    const double d = Call(self, self, FUNC_point_distance, {x0, y0, soul->m_x, soul->m_y}).Real();
    const double a = Call(self, self, FUNC_point_direction, {x0, y0, soul->m_x, soul->m_y}).Real();
    const double part = d * V(self, VAR_dd);
    MoveTo(self, x0 + Call(self, self, FUNC_lengthdir_x, {part, a}).Real(),
           y0 + Call(self, self, FUNC_lengthdir_y, {part, a}).Real());
}

void Draw(CInstance* self, double sprite, double frame, double colour, double alpha) {
    Call(self, self, FUNC_draw_sprite_ext, {sprite, frame, self->m_x, self->m_y, 1, 1, 0, colour, alpha});
}

}  // namespace

void twl_Object_o_soul_eater_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_act, kIdle);
    SetImageSpeed(self, 0);
    SetV(self, VAR_index, 0);
    SetV(self, VAR_show, 0);
    SetV(self, VAR_kill, noone);
    SetAlarm(self, 0, kHidden + Random(self, kHiddenSpread));
}

void twl_Object_o_soul_eater_Alarm_0(CInstance* self, CInstance*) {
    const bool wasShown = Eq(V(self, VAR_show), 1);
    SetV(self, VAR_show, 1 - V(self, VAR_show));
    SetAlarm(self, 0, wasShown ? kHidden + Random(self, kHiddenSpread) : kShown + Random(self, kShownSpread));
}

void twl_Object_o_soul_eater_Other_10(CInstance* self, CInstance*) {
    SetV(self, VAR_act, kRising);
    SetV(self, VAR_index, 0);
}

// Each state's block reads the state as the blocks before it left it, so a block that moves the
// eater on lets the next state's block run in the same step.
void twl_Object_o_soul_eater_Step_0(CInstance* self, CInstance*) {
    if (InState(self, kIdle)) Idle(self);
    if (InState(self, kRising)) {
        const double index = V(self, VAR_index);
        if (Below(index, kRiseFrames)) {
            SetV(self, VAR_index, index + 1);
        } else {
            SetV(self, VAR_act, kReaching);
            if (Exists(o_kill)) SetV(self, VAR_kill, o_kill);
            SetV(self, VAR_dd, 0);
            SetV(self, VAR_index, 0);
            SetV(self, VAR_count, kHold);
        }
    }
    if (InState(self, kReaching)) {
        Idle(self);
        Reach(self);
    }
    if (InState(self, kHolding)) {
        Idle(self);
        const double count = V(self, VAR_count);
        if (Above(count, 0)) {
            SetV(self, VAR_count, count - 1);
        } else {
            SetV(self, VAR_act, kSinking);
            SetV(self, VAR_index, kSinkFrom);
        }
    }
    if (InState(self, kSinking)) {
        const double index = V(self, VAR_index);
        if (Above(index, 0)) {
            SetV(self, VAR_index, index - 1);
        } else {
            SetV(self, VAR_act, kIdle);
            MoveTo(self, self->m_xstart, self->m_ystart);
        }
    }
}

void twl_Object_o_soul_eater_Draw_0(CInstance* self, CInstance*) {
    const double frame = std::floor(V(self, VAR_index));
    if (InState(self, kRising) || InState(self, kSinking)) {
        Draw(self, spr_souleater_appear, frame, c_gray, 1);
    } else if (InState(self, kReaching) || InState(self, kHolding)) {
        Draw(self, spr_souleater, frame + 1, Rgb(150, 40, 255), 1);
        Draw(self, spr_souleater, 0, c_red, 1);
    } else if (InState(self, kIdle) && std::floor(V(self, VAR_show)) > 0) {
        Draw(self, spr_souleater, frame + 1, c_gray, Random(self, 0.2));
        Draw(self, spr_souleater, 0, c_gray, Random(self, 0.2));
    }
}
