// The giant jelly's arena wiring: the chargers and plain wires that discharge together while it
// fights (an electric cube or an electric wire standing for 90 steps, blinking in the last 30),
// the countdown showing the seconds to the next charge, and the medusa wires under the boss,
// dormant until its shield breaks, then each a lasting electric wire with a platform along it.
#include <cmath>

#include "Story.h"

using namespace game;

namespace {

const double kAqua = c_aqua;
constexpr double kHazardSteps = 90;
constexpr double kBlinkSteps = 30;
constexpr double kTile = 32;  // an electric wire is drawn in tiles of this length

double Alarm(CInstance* s, int n) { return VAt(s, VAR_alarm, n); }

}  // namespace

// ---- Chargers and plain wires ------------------------------------------------------------------

void twl_Object_o_jelly_charger_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.5);
    SetBlend(self, kAqua);
}
void twl_Object_o_jelly_charger_Step_0(CInstance* self, CInstance*) {
    if (Alarm(self, 0) > 0) ToggleVisible(self);
}
void twl_Object_o_jelly_charger_Alarm_0(CInstance* self, CInstance*) { SetVisible(self, false); }
void twl_Object_o_jelly_charger_Other_10(CInstance* self, CInstance*) {
    if (CInstance* cube = Make(o_medusa_electrohazzard, self->m_x, self->m_y)) SetAlarm(cube, 0, kHazardSteps);
}

void twl_Object_o_wire_std_Other_10(CInstance* self, CInstance*) {
    CInstance* wire = Make(o_medusa_electrowire, self->m_x, self->m_y);
    if (!wire) return;
    SetXscale(wire, self->m_imageXscale);
    SetAlarm(wire, 0, kHazardSteps);
}

// ---- Electric cubes and wires ------------------------------------------------------------------

void twl_Object_o_medusa_electrohazzard_Create_0(CInstance* self, CInstance*) {
    SetFrame(self, Random(self, self->GetImageNumber()));
    SetImageSpeed(self, 0.5);
    SetBlend(self, kAqua);
}
void twl_Object_o_medusa_electrohazzard_Step_0(CInstance* self, CInstance*) {
    SetAlpha(self, 0.6 + Random(self, 0.4));
    const double left = Alarm(self, 0);
    if (left > 0 && left < kBlinkSteps) ToggleVisible(self);
}
void twl_Object_o_medusa_electrohazzard_Alarm_0(CInstance* self, CInstance*) { Destroy(self); }

void twl_Object_o_medusa_electrowire_Create_0(CInstance* self, CInstance* other) {
    twl_Object_o_medusa_electrohazzard_Create_0(self, other);
    SetYscale(self, 4);
    SetV(self, VAR_overload, 0);
}
void twl_Object_o_medusa_electrowire_Step_1(CInstance* self, CInstance*) {
    if (Eq(V(self, VAR_overload), 1)) SetBlend(self, Call(self, self, FUNC_choose, {kAqua, c_yellow, c_red}).Real());
}

// Tiles of 32 pixels along the wire, each at its own phase, then the part of a tile that is left.
void twl_Object_o_medusa_electrowire_Draw_0(CInstance* self, CInstance*) {
    const double half = 8 * self->m_imageXscale;
    const double x = self->m_x, y = self->m_y, blend = self->m_imageBlend, alpha = self->m_imageAlpha;
    const double sprite = self->m_spriteIndex, frames = self->GetImageNumber();
    double t = x - half;
    for (; t <= x + half - kTile + g_MathEpsilon; t += kTile)
        Call(self, self, FUNC_draw_sprite_ext,
             {sprite, std::trunc(self->m_imageIndex + std::fmod(t, frames)), t + 16, y, 1, 1, 0, blend, alpha});
    Call(self, self, FUNC_draw_sprite_part_ext,
         {sprite, std::trunc(self->m_imageIndex + std::fmod(t, frames)), 0, 0, std::fabs(x + half - t), 16, t, y - 8, 1,
          1, blend, alpha});
}

// ---- The countdown ---------------------------------------------------------------------------

void twl_Object_o_jelly_countdown_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_secs, 0);
    SetV(self, VAR_dir, 0);
    SetV(self, VAR_spin, 0);
    SetImageSpeed(self, 0);
    SetFrame(self, 0);
}

// The seconds to the boss's next charge, 0 to 9; gone 30 steps after the boss.
void twl_Object_o_jelly_countdown_Step_0(CInstance* self, CInstance*) {
    const double dir = V(self, VAR_dir) + 2, spin = V(self, VAR_spin) + 5;
    SetV(self, VAR_dir, dir);
    SetV(self, VAR_spin, spin);
    MoveTo(self, self->m_x, self->m_ystart + Round(2 * SinDegrees(dir)));
    const double red = std::trunc(std::fabs(SinDegrees(spin)) * 100),
                 blue = std::trunc((1 - std::fabs(SinDegrees(dir))) * 100);
    SetBlend(self, Call(self, self, FUNC_make_colour_rgb, {red, 20, blue}).Real());
    if (CInstance* boss = Find(o_jiant_jelly)) {
        const double secs = Round(Alarm(boss, 2) / 30);
        SetV(self, VAR_secs, std::fmin(9, std::fmax(0, secs)));
    } else {
        SetV(self, VAR_secs, 0);
        if (Alarm(self, 0) < 0) SetAlarm(self, 0, 30);
    }
    if (Alarm(self, 0) > 0) ToggleVisible(self);
}
void twl_Object_o_jelly_countdown_Alarm_0(CInstance* self, CInstance*) { Destroy(self); }

void twl_Object_o_jelly_countdown_Draw_0(CInstance* self, CInstance*) {
    Call(self, self, FUNC_draw_self);
    const double sprite = self->m_spriteIndex, blend = self->m_imageBlend, secs = V(self, VAR_secs);
    const double x = self->m_x, y = self->m_y;
    Call(self, self, FUNC_draw_sprite_ext, {sprite, secs + 1, x, y, 1, 1, 0, blend, 1});
    for (double dx : {0.0, 6.0, 12.0}) {
        const double frame = Eq(secs, 0) ? 11 : 11 + IRandom(9);
        Call(self, self, FUNC_draw_sprite_ext, {sprite, frame, x + dx, y, 1, 1, 0, blend, 1});
    }
}

// ---- Medusa wires and their platforms ----------------------------------------------------------

void twl_Object_o_wire_medusa_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_elec, noone);
    SetV(self, VAR_plat, noone);
}

// Comes alive: a lasting electric wire, and a platform of the same length along it.
void twl_Object_o_wire_medusa_Other_11(CInstance* self, CInstance*) {
    if (CInstance* wire = Make(o_medusa_electrowire, self->m_x, self->m_y)) {
        SetXscale(wire, self->m_imageXscale);
        SetV(self, VAR_elec, wire->m_id);
    }
    if (CInstance* platform = Make(o_platfrom_medusa, self->m_x, self->m_y)) {
        MoveTo(platform, self->m_x, self->m_y);
        SetXscale(platform, self->m_imageXscale);
        SetV(self, VAR_plat, platform->m_id);
    }
}

void twl_Object_o_wire_medusa_Other_12(CInstance* self, CInstance*) {
    if (CInstance* wire = Find(V(self, VAR_elec))) SetV(wire, VAR_overload, 1);
}

// The platform goes at once, the electric wire after its 30-step blink. A wire that never woke
// has neither, and its going touches nothing else.
void twl_Object_o_wire_medusa_Destroy_0(CInstance* self, CInstance*) {
    Destroy(Find(V(self, VAR_plat)));
    if (CInstance* wire = Find(V(self, VAR_elec))) SetAlarm(wire, 0, kBlinkSteps);
}

void twl_Object_o_platfrom_medusa_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_height, 2);
    SetV(self, VAR_width, 16);
}
void twl_Object_o_platfrom_medusa_Other_10(CInstance* self, CInstance*) {
    if (CInstance* boss = Find(o_jiant_jelly)) SetV(boss, VAR_platform, self->m_id);
}
