// o_link_control and o_link_icon: the fast-travel map of a link station, a ring of icons (the
// switched-on stations other than this one, and cancel) that "left" and "right" turn and
// "action" confirms, moving the player to the chosen station.
#include "MenuCommon.h"

using namespace menu;

namespace {

constexpr int kCancel = 11;  // the cancel entry's station number and icon frame
constexpr int kStations = 11;
constexpr double kOpen = 40, kSpeed = 8;

double R(CInstance* self, int row) { return game::Real(self, row); }
void S(CInstance* self, int row, const Val& v) { game::Set(self, row, v); }

void SetPlayersControl(CInstance* self, double control) {
    game::With(self, self, o_player, [control](CInstance* p, CInstance*) { game::Set(p, VAR_control, control); });
}

void AddIcon(CInstance* self, int option, int station) {
    if (CInstance* icon = Command_InstanceCreate(o_link_icon, self->m_x, self->m_y)) {
        game::Set(icon, VAR_parent, self->m_id);
        game::Set(icon, VAR_index, option);
        game::Set(icon, VAR_img, station);
    }
    game::Set(self, VAR_options, station, option);
}

// The key of the station an option names.
Val StationKey(CInstance* self, double option) {
    const double station = game::Get(self, VAR_options, static_cast<int32_t>(option)).Real();
    return GlobalElement(GLOBAL_PORTALS, static_cast<int32_t>(station));
}

// "action": to the chosen station (the player moved, the flash left here, the camera snapped),
// or cancel; the ring closes either way.
void Confirm(CInstance* self) {
    const double select = R(self, VAR_select);
    if (!Eq(select, 0)) {
        PlaySound(self, snd_menu_flash);
        S(self, VAR_trans_x, self->m_x);
        S(self, VAR_trans_y, self->m_y);
        const Val key = StationKey(self, select);
        game::With(self, self, o_link_station, [&](CInstance* station, CInstance*) {
            if (Same(game::Get(station, VAR_name), key)) {
                S(self, VAR_trans_x, game::Get(station, VAR_x));
                S(self, VAR_trans_y, game::Get(station, VAR_y));
            }
        });
        const Val tx = game::Get(self, VAR_trans_x), ty = game::Get(self, VAR_trans_y);
        game::With(self, self, o_player, [&](CInstance* p, CInstance*) {
            game::Set(p, VAR_control, 1);
            game::Set(p, VAR_x, tx);
            game::Set(p, VAR_y, ty);
        });
        Command_InstanceCreate(o_portal_flash, self->m_x, self->m_y);
        game::With(self, self, o_viewer, [](CInstance* v, CInstance*) { game::Call(v, v, FUNC_event_user, {0}); });
    } else {
        PlaySound(self, snd_menu_cancel);
        SetPlayersControl(self, 1);
    }
    S(self, VAR_die, 1);
}

}  // namespace

void twl_Object_o_link_control_Create_0(CInstance* self, CInstance*) {
    SetPlayersControl(self, 0);
    S(self, VAR_count, 1);
    S(self, VAR_seg, 1);
    S(self, VAR_dist, 0);
    AddIcon(self, 0, kCancel);
    // The station the map belongs to is never in its own ring.
    Val here;
    if (CInstance* station = Command_InstanceNearest(self->m_x, self->m_y, o_link_station))
        here = game::Get(station, VAR_name);
    const Val active = Global(GLOBAL_PORTALS_ACTIVE_DS);
    for (int n = 0; n < kStations; ++n) {
        const Val key = GlobalElement(GLOBAL_PORTALS, n);
        if (!True(game::Call(self, self, FUNC_ds_map_exists, {active, key})) || Same(key, here)) continue;
        const auto option = static_cast<int>(R(self, VAR_count));
        AddIcon(self, option, n);
        S(self, VAR_count, option + 1);
    }
    S(self, VAR_seg, 360 / R(self, VAR_count));
    S(self, VAR_angle, 0);
    S(self, VAR_ang_to, 0);
    S(self, VAR_select, 0);
    S(self, VAR_cx, self->m_x);
    S(self, VAR_cy, self->m_y - 8);
    S(self, VAR_die, 0);
    PlaySound(self, snd_link_station_use);
}

void twl_Object_o_link_control_Step_0(CInstance* self, CInstance*) {
    const double dist = R(self, VAR_dist);
    if (True(R(self, VAR_die))) {
        if (Above(dist, 0))
            S(self, VAR_dist, dist - kSpeed);
        else
            game::Call(self, self, FUNC_instance_destroy);
        return;
    }
    int turn = 0;
    if (Below(dist, kOpen)) {
        S(self, VAR_dist, dist + kSpeed);  // opening: no input yet
    } else {
        if (Pressed(self, "right")) turn += 1;
        if (Pressed(self, "left")) turn -= 1;
        if (Pressed(self, "action")) Confirm(self);
    }
    if (turn != 0) {
        PlaySound(self, snd_death_spikes_shoot);
        const double count = R(self, VAR_count);
        double select = R(self, VAR_select) + turn;
        if (Above(select, count - 1)) select = 0;
        if (Below(select, 0)) select = count - 1;
        S(self, VAR_select, select);
        S(self, VAR_ang_to, R(self, VAR_ang_to) - turn * R(self, VAR_seg));
    }
    // The ring eases towards its target angle, never wrapped into 0 to 360.
    const double angle = R(self, VAR_angle), target = R(self, VAR_ang_to);
    if (!Eq(angle, target)) {
        const double eased = angle + (target - angle) * 0.25;
        S(self, VAR_angle, std::fabs(target - eased) <= 1 ? target : eased);
    }
}

void twl_Object_o_link_control_Draw_0(CInstance* self, CInstance*) {
    const double station = game::Get(self, VAR_options, static_cast<int32_t>(R(self, VAR_select))).Real();
    Val name = GlobalElement(GLOBAL_PORTALS_NAMES, static_cast<int32_t>(station));
    if (!name.IsString()) name = Val("");
    const double lx = std::floor(self->m_x), ly = std::floor(self->m_y) - 32;
    Font(self, f_main);
    const double w = TextWidth(self, name), h = TextHeight(self, name);
    Colour(self, kBlack);
    Alpha(self, 1);
    Rect(self, lx - w / 2 - 3, ly - h / 2 - 3, lx + w / 2 + 3, ly + h / 2 + 3);
    Colour(self, kWhite);
    Text(self, lx - w / 2, ly - h / 2, name);
}

void twl_Object_o_link_control_Destroy_0(CInstance* self, CInstance*) {
    game::With(self, self, o_link_icon, [](CInstance* icon, CInstance*) { game::Call(icon, icon, FUNC_instance_destroy); });
}

void twl_Object_o_link_icon_Create_0(CInstance* self, CInstance*) {
    S(self, VAR_parent, -4);
    S(self, VAR_index, 0);
    S(self, VAR_img, kCancel);
    S(self, VAR_image_speed, 0);
}

// Places and shades the icon on the ring: a flat ellipse, the front icon highest, brightest and
// drawn over the others.
void twl_Object_o_link_icon_Step_0(CInstance* self, CInstance*) {
    const auto map = static_cast<int32_t>(R(self, VAR_parent));
    CInstance* ring = map >= 0 ? First(self, self, map) : nullptr;
    if (!ring) return;
    S(self, VAR_image_index, game::Get(self, VAR_img));
    const double index = R(self, VAR_index);
    const double a = (R(ring, VAR_angle) + index * R(ring, VAR_seg)) * M_PI / 180;
    const double dist = R(ring, VAR_dist);
    S(self, VAR_x, R(ring, VAR_cx) + std::sin(a) * dist);
    S(self, VAR_y, R(ring, VAR_cy) + 8 - dist / 5 - 4 * std::cos(a));
    S(self, VAR_depth, 60 - std::nearbyint(std::cos(a) * 10));
    double c = std::cos(a) * 50 + 100;
    if (Eq(R(ring, VAR_select), index)) c = std::cos(a) * 100 + 155;
    c = std::trunc(c);
    S(self, VAR_image_blend, game::Call(self, self, FUNC_make_colour_rgb, {c, c, c}));
    S(self, VAR_image_alpha, dist / kOpen);
}
