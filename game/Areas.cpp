// Area tracking: invisible zones across the paths between areas (and one per checkpoint and link
// station) record the area the player entered, show its banner on a change of area and choose its
// music; two music-only zones (the smash drop and the giant jelly's arena); and the banner itself,
// a black band across the top of the view whose rows of border pieces open, hold, blink and close.
#include <algorithm>

#include "MenuCommon.h"

using namespace game;
using namespace menu;

namespace {

// The area number and music of each marker object.
struct Marker {
    int location;
    int music;
};

void MarkerCreate(CInstance* self, CInstance* other, Marker m) {
    twl_Object_o_location_control_Create_0(self, other);
    SetV(self, VAR_location, m.location);
    SetV(self, VAR_music_id, m.music);
}

// The banner's phases.
constexpr double kOpening = 0, kHeld = 1, kBlinking = 2, kClosing = 3;
// How far the border rows open (pieces per side) and the banner's hold and blink times.
constexpr double kFullLength = 12;
constexpr double kHoldSteps = 60, kBlinkSteps = 10, kCloseSteps = 30, kPushedOutSteps = 15;
// The border rows stand this far outside the band when open; the pieces are 16 pixels high.
constexpr double kRowGap = 8, kPieceHalf = 8;

// The band's text top and bottom in room rows, for a text `h` high in the banner's font.
struct Band {
    double top, bottom;
};
Band BandOf(CInstance* banner, const ViewArea& v, double h) {
    const double offY = V(banner, VAR_off_y), offB = V(banner, VAR_off_b);
    return {v.y + offY - h * 0.5 - offB, v.y + offY + h * 0.5 + offB};
}

}  // namespace

void twl_Object_o_location_control_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_location, -1);
    SetV(self, VAR_music_id, -1);
    SetV(self, VAR_parent, noone);
}

// Every step of overlap: a new area closes the old banner and opens its own; the area is recorded
// and its music chosen, unless the zone belongs to a station that is not working yet. A dying
// player changes nothing.
void twl_Object_o_location_control_Collision_0(CInstance* self, CInstance* other) {
    if (Flag(V(other, VAR_die))) return;
    const Val location = Get(self, VAR_location);
    if (!Same(Global(GLOBAL_CURRENT_LOCATION), location)) {
        With(self, other, o_location_text, [](CInstance* banner, CInstance*) {
            SetV(banner, VAR_act, kClosing);
            SetAlarm(banner, 0, kPushedOutSteps);
        });
        if (CInstance* banner = Make(o_location_text, 0, 0)) {
            const auto area = static_cast<int32_t>(location.Real());
            SetV(banner, VAR_text, GlobalAt(GLOBAL_LOCATION_TXT, area));
            SetV(banner, VAR_border_sprite, GlobalAt(GLOBAL_LOCATION_BORDSPR, area));
            SetV(banner, VAR_border_color, GlobalAt(GLOBAL_LOCATION_COLOR, area));
        }
    }
    SetGlobal(GLOBAL_CURRENT_LOCATION, location);
    if (CInstance* owner = Find(V(self, VAR_parent)))
        if (!Flag(V(owner, VAR_work))) return;
    Script(twl_Script_play_music, self, other, {Get(self, VAR_music_id)});
}

void twl_Object_o_surface_player_Create_0(CInstance* s, CInstance* o) { MarkerCreate(s, o, {0, mfx_surface}); }
void twl_Object_o_castle_player_Create_0(CInstance* s, CInstance* o) { MarkerCreate(s, o, {1, mfx_castle}); }
void twl_Object_o_underground_player_Create_0(CInstance* s, CInstance* o) { MarkerCreate(s, o, {2, mfx_underground}); }
void twl_Object_o_graveyard_player_Create_0(CInstance* s, CInstance* o) { MarkerCreate(s, o, {3, mfx_graveyard}); }
void twl_Object_o_bottom_player_Create_0(CInstance* s, CInstance* o) { MarkerCreate(s, o, {4, mfx_bottom}); }
void twl_Object_o_clocktower_player_Create_0(CInstance* s, CInstance* o) { MarkerCreate(s, o, {5, mfx_clocktower}); }
void twl_Object_o_autumn_player_Create_0(CInstance* s, CInstance* o) { MarkerCreate(s, o, {6, mfx_autumn}); }
void twl_Object_o_RRR_player_Create_0(CInstance* s, CInstance* o) { MarkerCreate(s, o, {7, mfx_RRR}); }
void twl_Object_o_heaven_player_Create_0(CInstance* s, CInstance* o) { MarkerCreate(s, o, {8, mfx_heaven}); }
void twl_Object_o_soulyard_player_Create_0(CInstance* s, CInstance* o) { MarkerCreate(s, o, {9, mfx_soulyard}); }
void twl_Object_o_starfields_player_Create_0(CInstance* s, CInstance* o) { MarkerCreate(s, o, {10, mfx_starfields}); }

// The drop into the smash pit: silence, and the player falls into its smash.
void twl_Object_o_underground_player_smash_Collision_0(CInstance* self, CInstance* other) {
    Script(twl_Script_play_music, self, other, {-1});
    SetV(other, VAR_canrun, 0);
    SetV(other, VAR_smash, 1);
}

// The giant jelly's arena: battle music once the boss fights, the ability theme when it is gone.
void twl_Object_o_jelly_player_Collision_0(CInstance* self, CInstance* other) {
    if (CInstance* boss = Find(o_jiant_jelly)) {
        if (!Below(V(boss, VAR_state), 3)) Script(twl_Script_play_music, self, other, {mfx_battle});
        return;
    }
    Script(twl_Script_play_music, self, other, {mfx_ability});
}

// ---- The banner -------------------------------------------------------------------------------

void twl_Object_o_location_text_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_text, GlobalAt(GLOBAL_LOCATION_TXT, 0));
    SetV(self, VAR_border_sprite, GlobalAt(GLOBAL_LOCATION_BORDSPR, 0));
    SetV(self, VAR_border_color, GlobalAt(GLOBAL_LOCATION_COLOR, 0));
    SetV(self, VAR_act, kOpening);
    SetV(self, VAR_alpha, 0);
    SetV(self, VAR_len, 0);
    SetV(self, VAR_hgt, 16);
    SetV(self, VAR_off_b, 0);
    SetV(self, VAR_off_y, 30);
    SetV(self, VAR_text_alpha, 1);
    SetV(self, VAR_text_color, c_white);
}

// Fade in, open the rows, then hold; once blinking, toggle; while closing, fold the rows back.
void twl_Object_o_location_text_Step_0(CInstance* self, CInstance*) {
    const double act = V(self, VAR_act);
    const double alpha = V(self, VAR_alpha);
    if (Eq(act, kOpening)) {
        if (Below(alpha, 1)) {
            SetV(self, VAR_alpha, alpha + 0.2);
        } else if (Below(V(self, VAR_len), kFullLength)) {
            SetV(self, VAR_len, V(self, VAR_len) + 0.4);
        } else {
            SetV(self, VAR_act, kHeld);
            SetAlarm(self, 0, kHoldSteps);
        }
    } else if (Below(alpha, 1)) {
        SetV(self, VAR_alpha, alpha + 0.2);
    }
    const double now = V(self, VAR_act);
    if (!Below(now, kBlinking)) SetVisible(self, !self->m_visible);
    if (Above(now, kBlinking) && Above(V(self, VAR_len), 0)) SetV(self, VAR_len, V(self, VAR_len) - 0.5);
}

void twl_Object_o_location_text_Alarm_0(CInstance* self, CInstance*) {
    const double act = V(self, VAR_act);
    if (Eq(act, kHeld)) {
        SetV(self, VAR_act, kBlinking);
        SetAlarm(self, 0, kBlinkSteps);
    } else if (Eq(act, kBlinking)) {
        SetV(self, VAR_act, kClosing);
        SetAlarm(self, 0, kCloseSteps);
    } else if (Eq(act, kClosing)) {
        Destroy(self);
    }
}

void twl_Object_o_location_text_Draw_0(CInstance* self, CInstance*) {
    const ViewArea v = View0(self);
    const double cx = v.x + v.w * 0.5;
    const Val text = Get(self, VAR_text);
    Font(self, f_location);
    const double h = TextHeight(self, text);
    const double alpha = V(self, VAR_alpha), offY = V(self, VAR_off_y);
    const auto [top, bottom] = BandOf(self, v, h);
    Alpha(self, alpha);
    DrawColour(self, c_black);
    Rect(self, v.x - 10, top, v.x + v.w + 10, bottom);
    DrawColour(self, V(self, VAR_text_color));
    Alpha(self, alpha * V(self, VAR_text_alpha));
    Align(self, fa_center, fa_top);
    Text(self, cx, v.y + offY - h * 0.5, text);

    const Val sprite = Get(self, VAR_border_sprite);
    const Val colour = Get(self, VAR_border_color);
    const double len = V(self, VAR_len), hgt = V(self, VAR_hgt);
    for (int i = 0; i < static_cast<int>(kFullLength); ++i) {
        const double a = std::clamp(len - i, 0.0, 1.0);
        const double upper = top - kRowGap - hgt + hgt * a, lower = bottom + kRowGap + hgt - hgt * a;
        const double left = cx - 8 - 16 * i, right = cx + 8 + 16 * i;
        auto piece = [&](double frame, double x, double y) {
            Call(self, self, FUNC_draw_sprite_ext, {sprite, frame, x, y, 1, 1, 0, colour, a});
        };
        piece(0, left, upper);
        piece(0, right, upper);
        piece(2, left, lower);
        piece(2, right, lower);
        piece(1, left, upper);
        piece(1, right, upper);
        piece(3, left, lower);
        piece(3, right, lower);
    }
    Alpha(self, 1);
    DrawColour(self, c_white);
    Align(self, fa_left, fa_top);
}

double menu::LocationBannerBottom(CInstance* banner) {
    Font(banner, f_location);
    return BandOf(banner, View0(banner), TextHeight(banner, Get(banner, VAR_text))).bottom + kRowGap + kPieceHalf;
}
