// The vampire's grave in the castle, its lid and the arena's walls. The lair opens the grave: the
// lid flies off, the vampire appears inside, the grave fades to a ghost of itself, the boss's name
// is shown the first time in a game, and then the grave tells the vampire to rise. The two wall
// tiles the vampire makes close the arena until it is gone.
#include <cmath>
#include <numbers>

#include "Story.h"

using namespace game;

namespace {

constexpr double kGraveGrey = c_gray;  // the grave and its lid: red a fifth of the way to this grey
constexpr double kFadeStep = 0.01, kFadedAlpha = 0.3;
constexpr double kBannerWait = 150, kNoBannerWait = 5;  // from the fade's end to the rise's signal
constexpr double kOpenShake = 5;
constexpr double kClosed = 0, kOpening = 1, kOpened = 2;

constexpr double kLidUp = -2, kLidLeft = -1, kLidGravity = 0.2;
constexpr double kLidFlight = 45, kLidBlink = 60;

constexpr double kWallSize = 16, kWallImageSpeed = 0.3, kGlowTurn = 10;

double GraveRed(CInstance* self) { return Call(self, self, FUNC_merge_colour, {c_red, kGraveGrey, 0.2}).Real(); }

}  // namespace

void twl_Object_o_vampire_grave_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0);
    SetBlend(self, GraveRed(self));
    MakeReflection(self, o_visuals);
    SetV(self, VAR_open, kClosed);
}

// Opens the grave: silence, the lid flies, the vampire lies inside, the ground shakes.
void twl_Object_o_vampire_grave_Other_10(CInstance* self, CInstance*) {
    Script(twl_Script_play_music, self, self, {-1});
    Make(o_vampire_grave_door, self->m_x, self->m_y);
    Make(o_vampire, self->m_x, self->m_y);
    SetFrame(self, 1);
    Script(twl_Script_Shake, self, self, {kOpenShake});
    SetV(self, VAR_open, kOpening);
}

void twl_Object_o_vampire_grave_Step_0(CInstance* self, CInstance*) {
    if (Eq(V(self, VAR_open), kOpening)) {
        const double alpha = self->m_imageAlpha;
        if (Above(alpha, kFadedAlpha)) {
            SetAlpha(self, alpha - kFadeStep);
        } else {
            SetV(self, VAR_open, kOpened);
            const bool shown = Flag(Script(twl_Script_boss_name, self, self, {"vampire", c_red, o_bossname_vampire}));
            SetAlarm(self, 0, shown ? kBannerWait : kNoBannerWait);
        }
    }
    FollowReflection(self);
}

void twl_Object_o_vampire_grave_Alarm_0(CInstance* self, CInstance*) { UserEventAll(self, o_vampire, 1); }

void twl_Object_o_vampire_grave_door_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0);
    SetBlend(self, GraveRed(self));
    MakeReflection(self, o_visuals);
    SetVspeed(self, kLidUp);
    SetHspeed(self, kLidLeft);
    SetGravity(self, kLidGravity);
    SetV(self, VAR_die, 0);
    SetAlarm(self, 0, kLidFlight);
    Sound(self, snd_vampire_grave_open);
}

// Flies, then blinks, then goes, taking its mirror image with it (that would otherwise stay
// behind where the lid vanished).
void twl_Object_o_vampire_grave_door_Alarm_0(CInstance* self, CInstance*) {
    if (Flag(V(self, VAR_die))) {
        Script(twl_Script_remove_reflection, self, self);
        Destroy(self);
        return;
    }
    SetV(self, VAR_die, 1);
    SetAlarm(self, 0, kLidBlink);
}

void twl_Object_o_vampire_grave_door_Step_0(CInstance* self, CInstance*) {
    if (Flag(V(self, VAR_die))) SetVisible(self, !self->m_visible);
    FollowReflection(self);
}

void twl_Object_o_vampire_wall_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_red);
    SetXscale(self, -1);
    SetImageSpeed(self, kWallImageSpeed);
    SetV(self, VAR_width, kWallSize);
    SetV(self, VAR_height, kWallSize);
    SetV(self, VAR_dr, 0);
}

void twl_Object_o_vampire_wall_Step_0(CInstance* self, CInstance*) {
    double dr = V(self, VAR_dr) + kGlowTurn;
    if (Above(dr, 360)) dr -= 360;
    SetV(self, VAR_dr, dr);
}

// The tile, then its magenta side glow pulsing between alpha 0.3 and 0.7.
void twl_Object_o_vampire_wall_Draw_0(CInstance* self, CInstance*) {
    Call(self, self, FUNC_draw_self);
    const double glow = 0.5 + 0.2 * std::sin(V(self, VAR_dr) * std::numbers::pi / 180);
    Call(self, self, FUNC_draw_sprite_ext,
         {spr_death_wall_side, 0, self->m_x, self->m_y, self->m_imageXscale, self->m_imageYscale, 0, c_fuchsia, glow});
}
