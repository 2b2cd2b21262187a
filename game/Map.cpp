// o_link_control and o_link_icon: the fast-travel map of a link station, a ring of icons (the
// switched-on stations other than this one, and cancel) that "left" and "right" turn and
// "action" confirms, moving the player to the chosen station.
#include <cmath>

#include "MenuCommon.h"

using namespace game;
using namespace menu;

namespace {

constexpr int kCancel = 11;  // the cancel entry's station number and icon frame
constexpr int kStations = 11;
constexpr double kOpen = 40, kSpeed = 8;

void AddIcon(CInstance* self, int option, int station) {
    if (CInstance* icon = Make(o_link_icon, self->m_x, self->m_y)) {
        Set(icon, VAR_parent, self->m_id);
        Set(icon, VAR_index, option);
        Set(icon, VAR_img, station);
    }
    Set(self, VAR_options, station, option);
}

// The key of the station an option names.
Val StationKey(CInstance* self, double option) {
    const double station = Get(self, VAR_options, static_cast<int32_t>(option)).Real();
    return GlobalAt(GLOBAL_PORTALS, static_cast<int32_t>(station));
}

// "action": to the chosen station (the player moved, the flash left here, the camera snapped),
// or cancel; the ring closes either way.
void Confirm(CInstance* self) {
    const double select = V(self, VAR_select);
    if (!Eq(select, 0)) {
        Sound(self, snd_menu_flash);
        SetV(self, VAR_trans_x, self->m_x);
        SetV(self, VAR_trans_y, self->m_y);
        const Val key = StationKey(self, select);
        With(self, self, o_link_station, [&](CInstance* station, CInstance*) {
            if (Same(Get(station, VAR_name), key)) {
                SetV(self, VAR_trans_x, Get(station, VAR_x));
                SetV(self, VAR_trans_y, Get(station, VAR_y));
            }
        });
        const Val tx = Get(self, VAR_trans_x), ty = Get(self, VAR_trans_y);
        With(self, self, o_player, [&](CInstance* p, CInstance*) {
            Set(p, VAR_control, 1);
            Set(p, VAR_x, tx);
            Set(p, VAR_y, ty);
        });
        Make(o_portal_flash, self->m_x, self->m_y);
        With(self, self, o_viewer, [](CInstance* v, CInstance*) { Call(v, v, FUNC_event_user, {0}); });
    } else {
        Sound(self, snd_menu_cancel);
        SetPlayersControl(self, 1);
    }
    SetV(self, VAR_die, 1);
}

}  // namespace

void twl_Object_o_link_control_Create_0(CInstance* self, CInstance*) {
    SetPlayersControl(self, 0);
    SetV(self, VAR_count, 1);
    SetV(self, VAR_seg, 1);
    SetV(self, VAR_dist, 0);
    AddIcon(self, 0, kCancel);
    // The station the map belongs to is never in its own ring.
    Val here;
    if (CInstance* station = Nearest(self->m_x, self->m_y, o_link_station)) here = Get(station, VAR_name);
    const Val active = Global(GLOBAL_PORTALS_ACTIVE_DS);
    for (int n = 0; n < kStations; ++n) {
        const Val key = GlobalAt(GLOBAL_PORTALS, n);
        if (!Flag(Call(self, self, FUNC_ds_map_exists, {active, key})) || Same(key, here)) continue;
        const auto option = static_cast<int>(V(self, VAR_count));
        AddIcon(self, option, n);
        SetV(self, VAR_count, option + 1);
    }
    SetV(self, VAR_seg, 360 / V(self, VAR_count));
    SetV(self, VAR_angle, 0);
    SetV(self, VAR_ang_to, 0);
    SetV(self, VAR_select, 0);
    SetV(self, VAR_cx, self->m_x);
    SetV(self, VAR_cy, self->m_y - 8);
    SetV(self, VAR_die, 0);
    Sound(self, snd_link_station_use);
}

void twl_Object_o_link_control_Step_0(CInstance* self, CInstance*) {
    const double dist = V(self, VAR_dist);
    if (Flag(V(self, VAR_die))) {
        if (Above(dist, 0)) SetV(self, VAR_dist, dist - kSpeed);
        else Destroy(self);
        return;
    }
    int turn = 0;
    if (Below(dist, kOpen)) {
        SetV(self, VAR_dist, dist + kSpeed);  // opening: no input yet
    } else {
        if (Pressed(self, "right")) turn += 1;
        if (Pressed(self, "left")) turn -= 1;
        if (Pressed(self, "action")) Confirm(self);
    }
    if (turn != 0) {
        Sound(self, snd_death_spikes_shoot);
        const double count = V(self, VAR_count);
        double select = V(self, VAR_select) + turn;
        if (Above(select, count - 1)) select = 0;
        if (Below(select, 0)) select = count - 1;
        SetV(self, VAR_select, select);
        SetV(self, VAR_ang_to, V(self, VAR_ang_to) - turn * V(self, VAR_seg));
    }
    // The ring eases towards its target angle, never wrapped into 0 to 360.
    const double angle = V(self, VAR_angle), target = V(self, VAR_ang_to);
    if (!Eq(angle, target)) {
        const double eased = angle + (target - angle) * 0.25;
        SetV(self, VAR_angle, std::fabs(target - eased) <= 1 ? target : eased);
    }
}

void twl_Object_o_link_control_Draw_0(CInstance* self, CInstance*) {
    const double station = Get(self, VAR_options, static_cast<int32_t>(V(self, VAR_select))).Real();
    Val name = GlobalAt(GLOBAL_PORTALS_NAMES, static_cast<int32_t>(station));
    if (!name.IsString()) name = Val("");
    const double lx = std::floor(self->m_x), ly = std::floor(self->m_y) - 32;
    Font(self, f_main);
    const double w = TextWidth(self, name), h = TextHeight(self, name);
    DrawColour(self, c_black);
    Alpha(self, 1);
    Rect(self, lx - w / 2 - 3, ly - h / 2 - 3, lx + w / 2 + 3, ly + h / 2 + 3);
    DrawColour(self, c_white);
    Text(self, lx - w / 2, ly - h / 2, name);
}

void twl_Object_o_link_control_Destroy_0(CInstance* self, CInstance*) {
    With(self, self, o_link_icon, [](CInstance* icon, CInstance*) { Destroy(icon); });
}

void twl_Object_o_link_icon_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_parent, noone);
    SetV(self, VAR_index, 0);
    SetV(self, VAR_img, kCancel);
    SetV(self, VAR_image_speed, 0);
}

// Places and shades the icon on the ring: a flat ellipse, the front icon highest, brightest and
// drawn over the others.
void twl_Object_o_link_icon_Step_0(CInstance* self, CInstance*) {
    CInstance* ring = Find(V(self, VAR_parent));
    if (!ring) return;
    SetV(self, VAR_image_index, Get(self, VAR_img));
    const double index = V(self, VAR_index);
    const double a = (V(ring, VAR_angle) + index * V(ring, VAR_seg)) * M_PI / 180;
    const double dist = V(ring, VAR_dist);
    SetV(self, VAR_x, V(ring, VAR_cx) + std::sin(a) * dist);
    SetV(self, VAR_y, V(ring, VAR_cy) + 8 - dist / 5 - 4 * std::cos(a));
    SetV(self, VAR_depth, 60 - std::nearbyint(std::cos(a) * 10));
    double c = std::cos(a) * 50 + 100;
    if (Eq(V(ring, VAR_select), index)) c = std::cos(a) * 100 + 155;
    c = std::trunc(c);
    SetV(self, VAR_image_blend, Call(self, self, FUNC_make_colour_rgb, {c, c, c}));
    SetV(self, VAR_image_alpha, dist / kOpen);
}
