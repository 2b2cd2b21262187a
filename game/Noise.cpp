// Deadly noise: noise walls, placed in groups on the 16-pixel grid, and the noise blocks that
// moving apples leave behind them; and the apples themselves.
//
// A noise wall that light or the player's downward shot touches starts burning: 3 steps later it
// passes the fire to its four orthogonal neighbours (never the diagonal ones) and moves out of the
// room, and 150 steps after that it comes back. A wall already burning or burnt out ignores fire,
// so a group burns away cell by cell like a flood fill and returns in the order it burned. The
// burst and the sounds are only for walls near the view.
//
// The runner counts every alarm down in one pass a step, alarm by alarm and instance by instance:
// an alarm set during that pass, on an instance or alarm the pass has still to reach, is counted
// down in the same step. A wall set burning by a wall before it in the pass, and the return set in
// the burn-out, are therefore given one step more, so that every wall takes its 3 and 150 steps
// whichever way the fire runs.
//
// A moving apple circles a rectangle around its placed spot (half sizes `width` and `height` in
// 8-pixel units, the turning sense `side`), blinking, and drops a noise block every 4 steps where
// it is about to be; a block lives 10 steps, blinks for 5 and turns yellow while light touches it.
// A decor apple only pulses.
#include <cmath>

#include "GameApi.h"

using namespace game;

namespace {

constexpr double kCell = 16;         // the noise walls' grid
constexpr double kBurn = 3;          // steps from catching fire to burning out
constexpr double kReturn = 150;      // steps from burning out to coming back
constexpr double kWallHeard = 64;    // view margin of a wall's burst and sounds
constexpr double kBlockSteady = 10;  // steps a noise block stays steady
constexpr double kBlockBlink = 5;    // and then blinks
constexpr double kTrailEvery = 4;    // an apple drops a block every 4 steps
constexpr double kTrailSeen = 128;   // only this near the view
constexpr double kAppleSpeed = 4;
constexpr double kTrackUnit = 8;  // apple track half sizes are in 8-pixel units
constexpr double kTrackHalf = 5;

// Keeps one coordinate of an apple on its track: past the side it is put back on it and turns.
void KeepOnTrack(CInstance* self, double pos, double start, double half, bool horizontal) {
    const double offset = pos - start;
    if (!Above(std::fabs(offset), half)) return;
    SetDirection(self, self->m_direction + V(self, VAR_side) * 90);
    const double back = start + (offset > 0 ? half : -half);
    if (horizontal) MoveTo(self, back, self->m_y);
    else MoveTo(self, self->m_x, back);
}

}  // namespace

void twl_Object_o_noise_wall_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.5);
    SetV(self, VAR_die, 0);
}

// Set burning, unless it is burning or burnt out already.
void twl_Object_o_noise_wall_Other_10(CInstance* self, CInstance* other) {
    if (Flag(V(self, VAR_die))) return;
    SetV(self, VAR_die, 1);
    const bool inThePass = other && other != self && other->m_objectIndex == o_noise_wall && self->m_id > other->m_id;
    SetAlarm(self, 0, inThePass ? kBurn + 1 : kBurn);
}

// Light sets it burning in every step it touches the wall.
void twl_Object_o_noise_wall_Collision_352(CInstance* self, CInstance*) { UserEvent(self, self, 0); }

// The downward shot sets it burning and is spent.
void twl_Object_o_noise_wall_Collision_16(CInstance* self, CInstance* other) {
    UserEvent(self, self, 0);
    Destroy(other);
}

// Burns out: the neighbours catch fire (found before this wall moves away), then it leaves.
void twl_Object_o_noise_wall_Alarm_0(CInstance* self, CInstance*) {
    for (double angle : {0.0, 90.0, 180.0, 270.0}) {
        const double px = self->m_x + Call(self, self, FUNC_lengthdir_x, {kCell, angle}).Real();
        const double py = self->m_y + Call(self, self, FUNC_lengthdir_y, {kCell, angle}).Real();
        if (CInstance* next = Find(Call(self, self, FUNC_collision_point, {px, py, o_noise_wall, 0, 1}).Real()))
            UserEvent(next, self, 0);
    }
    SetAlarm(self, 1, kReturn + 1);  // counted down in this step's pass of alarm 1
    if (InView(self, kWallHeard)) {
        if (CInstance* burst = Make(o_death_void, self->m_x, self->m_y)) {
            SetSprite(burst, spr_death_spike_void);
            SetImageSpeed(burst, 1);
            SetAlpha(burst, 0.75);
            SetBlend(burst, c_orange);
        }
        Sound(self, snd_noise_wall_burn, 0.8, 0.4);
    }
    MoveTo(self, self->m_x, -self->m_ystart);
}

// Back in place, deadly again.
void twl_Object_o_noise_wall_Alarm_1(CInstance* self, CInstance*) {
    MoveTo(self, self->m_x, self->m_ystart);
    SetV(self, VAR_die, 0);
    if (InView(self, kWallHeard)) Sound(self, snd_noise_wall_restore, 0.8, 0.4);
}

void twl_Object_o_noise_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.5);
    SetFrame(self, Random(self, self->GetImageNumber()));
    SetV(self, VAR_die, 0);
    SetAlarm(self, 0, kBlockSteady);
}
void twl_Object_o_noise_Alarm_0(CInstance* self, CInstance*) {
    if (Flag(V(self, VAR_die))) {
        Destroy(self);
        return;
    }
    SetAlarm(self, 0, kBlockBlink);
    SetV(self, VAR_die, 1);
}
void twl_Object_o_noise_Step_0(CInstance* self, CInstance*) {
    if (Flag(V(self, VAR_die))) SetVisible(self, !self->m_visible);
}
// Lit, it shows yellow for the rest of its life; it stays deadly.
void twl_Object_o_noise_Collision_352(CInstance* self, CInstance*) {
    SetSprite(self, spr_noise_active);
    SetBlend(self, c_yellow);
}

void twl_Object_o_apple_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_red);
    SetAlarm(self, 0, kTrailEvery);
    SetV(self, VAR_width, kTrackHalf);
    SetV(self, VAR_height, kTrackHalf);
    SetV(self, VAR_side, Call(self, self, FUNC_choose, {1, -1}));
    SetDirection(self, Call(self, self, FUNC_choose, {0, 90, 180, 270}).Real());
    SetSpeed(self, kAppleSpeed);
}

// A block where the apple will be after this step's move, if it does not turn.
void twl_Object_o_apple_Alarm_0(CInstance* self, CInstance*) {
    SetAlarm(self, 0, kTrailEvery);
    if (InView(self, kTrailSeen)) Make(o_noise, self->m_x + self->m_hspeed, self->m_y + self->m_vspeed);
}

// Blinks, and turns at the track's sides (the runner then moves it).
void twl_Object_o_apple_Step_0(CInstance* self, CInstance*) {
    SetVisible(self, !self->m_visible);
    KeepOnTrack(self, self->m_x, self->m_xstart, V(self, VAR_width) * kTrackUnit, true);
    KeepOnTrack(self, self->m_y, self->m_ystart, V(self, VAR_height) * kTrackUnit, false);
}

void twl_Object_o_apple_decor_Create_0(CInstance* self, CInstance*) { SetBlend(self, c_red); }
void twl_Object_o_apple_decor_Step_0(CInstance* self, CInstance*) { SetAlpha(self, Random(self, 0.3) + 0.5); }
