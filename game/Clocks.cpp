// The clocks of the lowest levels: the small one a plain animated sprite at a quarter alpha; the
// medium and the big one a dial with hands drawn as separate frames, ticking every 20 steps from a
// random time, each hand carrying one position into the next as it wraps.
#include "GameApi.h"

using namespace game;

namespace {

constexpr double kTick = 20;

// The medium clock: 8 fast-hand positions to a slow-hand position, 8 of those to a round.
constexpr double kMedFast = 8, kMedSlow = 8;
constexpr double kMedSlowFrame = 1, kMedFastFrame = 9;
// The big clock: 24 seconds to a minute, 12 minutes to an hour, 8 hours to a round.
constexpr double kSeconds = 24, kMinutes = 12, kHours = 8;
constexpr double kHourFrame = 1, kMinuteFrame = 9, kSecondFrame = 21;

// Adds `carry` to a hand of `positions` and gives the carry into the next hand (0 or 1).
double CarryInto(CInstance* self, int row, double positions, double carry) {
    double v = V(self, row) + carry;
    if (!Above(v, positions - 1)) {
        SetV(self, row, v);
        return 0;
    }
    SetV(self, row, v - positions);
    return 1;
}

void DrawClockFrame(CInstance* self, CInstance* other, double frame) {
    Call(self, other, FUNC_draw_sprite_ext,
         {self->m_spriteIndex, frame, self->m_x, self->m_y, 1, 1, 0, double(self->m_imageBlend), self->m_imageAlpha});
}

double StartPosition(CInstance* self, double positions) {
    return Call(self, self, FUNC_irandom, {positions - 1}).Real();
}

}  // namespace

void twl_Object_o_clock_small_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_green);
    SetImageSpeed(self, 0.1);
    SetFrame(self, Random(self, V(self, VAR_image_number)));
    SetAlpha(self, 0.25);
}

void twl_Object_o_clock_med_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_green);
    SetV(self, VAR_s, StartPosition(self, kMedFast));
    SetV(self, VAR_m, StartPosition(self, kMedSlow));
    SetAlarm(self, 0, kTick);
}

void twl_Object_o_clock_med_Alarm_0(CInstance* self, CInstance*) {
    SetAlarm(self, 0, kTick);
    CarryInto(self, VAR_m, kMedSlow, CarryInto(self, VAR_s, kMedFast, 1));
}

void twl_Object_o_clock_med_Draw_0(CInstance* self, CInstance* other) {
    DrawClockFrame(self, other, 0);
    DrawClockFrame(self, other, V(self, VAR_m) + kMedSlowFrame);
    DrawClockFrame(self, other, V(self, VAR_s) + kMedFastFrame);
}

void twl_Object_o_clock_big_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_green);
    SetV(self, VAR_s, StartPosition(self, kSeconds));
    SetV(self, VAR_m, StartPosition(self, kMinutes));
    SetV(self, VAR_h, StartPosition(self, kHours));
    SetAlarm(self, 0, kTick);
}

void twl_Object_o_clock_big_Alarm_0(CInstance* self, CInstance*) {
    SetAlarm(self, 0, kTick);
    CarryInto(self, VAR_h, kHours, CarryInto(self, VAR_m, kMinutes, CarryInto(self, VAR_s, kSeconds, 1)));
}

void twl_Object_o_clock_big_Draw_0(CInstance* self, CInstance* other) {
    DrawClockFrame(self, other, 0);
    DrawClockFrame(self, other, V(self, VAR_h) + kHourFrame);
    DrawClockFrame(self, other, V(self, VAR_m) + kMinuteFrame);
    DrawClockFrame(self, other, V(self, VAR_s) + kSecondFrame);
}
