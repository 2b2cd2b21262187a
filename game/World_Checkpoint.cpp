// Checkpoints: each registers its area (an area zone with the area's index and music), the one named
// by CHECKPOINT places the player at room start, the active one glows; and the floating label.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "MenuCommon.h"

using namespace game;

namespace {

struct Area {
    const char* code;
    int music;
};
// Area codes in area-index order.
constexpr Area kAreas[] = {
    {"surf", mfx_surface}, {"cstl", mfx_castle},     {"undr", mfx_underground}, {"grvy", mfx_graveyard},
    {"botm", mfx_bottom},  {"clck", mfx_clocktower}, {"autm", mfx_autumn},      {"rrrd", mfx_RRR},
    {"hevn", mfx_heaven},  {"slrd", mfx_soulyard},   {"sfld", mfx_starfields},
};

void GlowCreate(CInstance* self, CInstance* other, double colour) {
    twl_Object_o_checkpoint_Create_0(self, other);
    Set(self, VAR_image_speed, 0);
    Set(self, VAR_image_index, 0);
    Set(self, VAR_active, 0);
    Set(self, VAR_alpha, 0);
    Set(self, VAR_image_blend, Call(self, other, FUNC_merge_colour, {colour, c_black, 0.5}));
}

// The active checkpoint animates and brightens over 10 steps; an inactive one stands still and fades.
// A glow's blends: its colour a fifth dimmed while active, half dimmed at rest, merged once.
struct Glow {
    double active, resting;
};
Glow GlowOf(double colour) { return {MergeColour(colour, c_black, 0.2), MergeColour(colour, c_black, 0.5)}; }
const Glow kHolyGlow = GlowOf(c_aqua), kGraveGlow = GlowOf(c_red);

// Every checkpoint does this every step: the built-in fields are written directly, as their
// variables write them (a merged colour has no bits above 24, so it is stored exactly).
void GlowStep(CInstance* self, const Glow& glow) {
    const double alpha = V(self, VAR_alpha);
    if (Flag(V(self, VAR_active))) {
        SetImageSpeed(self, 0.5);
        SetBlend(self, glow.active);
        if (Below(alpha, 1)) Set(self, VAR_alpha, alpha + 0.1);
    } else {
        SetImageSpeed(self, 0);
        SetFrame(self, 0);
        SetBlend(self, glow.resting);
        if (Above(alpha, 0)) Set(self, VAR_alpha, alpha - 0.1);
    }
    // On the reflected side a checkpoint flickers like a reflection.
    if (Below(self->m_imageYscale, 0)) SetAlpha(self, 0.3 + Random(self, 0.45));
}

void GlowDraw(CInstance* self, CInstance* other) {
    Call(self, other, FUNC_draw_self);
    Call(self, other, FUNC_draw_sprite_ext,
         {spr_light_permanent, 0, Get(self, VAR_x), V(self, VAR_y) + 8, 1, 1, 90, Get(self, VAR_image_blend),
          V(self, VAR_alpha) * 0.5 * V(self, VAR_image_alpha)});
}

}  // namespace

// set_checkpoint(name, area code), from a checkpoint's or link station's creation code.
Value* twl_Script_set_checkpoint(CInstance* self, CInstance*, Value* result, int argc, Value** args) {
    Set(self, VAR_name, Arg(argc, args, 0));
    const Val code = Arg(argc, args, 1);
    int location = -1;
    int music = -1;
    for (int i = 0; code.IsString() && i < static_cast<int>(sizeof kAreas / sizeof kAreas[0]); ++i)
        if (std::strcmp(code.Text(), kAreas[i].code) == 0) {
            location = i;
            music = kAreas[i].music;
            break;
        }
    CInstance* zone = Make(o_location_control, self->m_x, self->m_y);
    if (zone) {
        Set(zone, VAR_location, location);
        Set(zone, VAR_music_id, music);
        Set(zone, VAR_parent, Get(self, VAR_id));
    }
    return result;
}

void twl_Object_o_checkpoint_Create_0(CInstance* self, CInstance*) {
    Set(self, VAR_name, "");
    Set(self, VAR_work, 1);
}

void twl_Object_o_checkpoint_Other_4(CInstance* self, CInstance* other) {
    const Value* slot = Code_GlobalSlot(GLOBAL_CHECKPOINT);
    if (!slot) return;
    // A new game's empty name places nobody, even at a checkpoint whose creation code never named it.
    const Val saved(*slot);
    if ((saved.IsString() && saved.Text()[0] == '\0') || !Same(saved, Get(self, VAR_name))) return;
    Set(self, VAR_active, 1);
    const Val id = Get(self, VAR_id);
    const double x = V(self, VAR_x);
    // 2 pixels above the checkpoint, or below one drawn upside down on the reflected side.
    const double y = V(self, VAR_y) - 2 * V(self, VAR_image_yscale);
    With(self, other, o_player, [&](CInstance* player, CInstance*) {
        Set(player, VAR_last_checkpoint, id);
        Set(player, VAR_x, x);
        Set(player, VAR_y, y);
    });
    With(self, other, o_viewer, [](CInstance* camera, CInstance* o) {
        Set(camera, VAR_obj, o_player);
        Call(camera, o, FUNC_event_user, {0});
    });
}

void twl_Object_o_checkpoint_holy_Create_0(CInstance* self, CInstance* other) { GlowCreate(self, other, c_aqua); }
void twl_Object_o_checkpoint_holy_Step_0(CInstance* self, CInstance*) { GlowStep(self, kHolyGlow); }
void twl_Object_o_checkpoint_holy_Draw_0(CInstance* self, CInstance* other) { GlowDraw(self, other); }
void twl_Object_o_checkpoint_grave_Create_0(CInstance* self, CInstance* other) { GlowCreate(self, other, c_red); }
void twl_Object_o_checkpoint_grave_Step_0(CInstance* self, CInstance*) { GlowStep(self, kGraveGlow); }
void twl_Object_o_checkpoint_grave_Draw_0(CInstance* self, CInstance* other) { GlowDraw(self, other); }

// The floating label: rises and slows for 45 steps, blinks for 30, then goes.
void twl_Object_o_checkpoint_text_Create_0(CInstance* self, CInstance*) {
    Set(self, VAR_vspeed, -4);
    Set(self, VAR_friction, 0.5);
    SetAlarm(self, 0, 45);
    Set(self, VAR_die, 0);
    Set(self, VAR_text, "CHECKPOINT");
}

void twl_Object_o_checkpoint_text_Alarm_0(CInstance* self, CInstance*) {
    if (Flag(V(self, VAR_die))) {
        Destroy(self);
        return;
    }
    Set(self, VAR_die, 1);
    SetAlarm(self, 0, 30);
}

void twl_Object_o_checkpoint_text_Step_0(CInstance* self, CInstance*) {
    if (Flag(V(self, VAR_die))) Set(self, VAR_visible, Flag(V(self, VAR_visible)) ? 0 : 1);
}

// Drawn where it floats, but never under an area banner shown at the same moment (the banner
// draws in front of it): a label that rises into the banner's rows is drawn just below them.
void twl_Object_o_checkpoint_text_Draw_0(CInstance* self, CInstance* other) {
    const double px = std::floor(V(self, VAR_x));
    double py = std::floor(V(self, VAR_y));
    const Val text = Get(self, VAR_text);
    CInstance* banner = Find(o_location_text);
    const double below = banner ? std::ceil(menu::LocationBannerBottom(banner)) + 1 : -1e9;
    Call(self, other, FUNC_draw_set_font, {f_main});
    Call(self, other, FUNC_draw_set_colour, {c_black});
    Call(self, other, FUNC_draw_set_alpha, {1});
    Call(self, other, FUNC_draw_set_halign, {fa_center});
    const double w = Call(self, other, FUNC_string_width, {text}).Real();
    const double h = Call(self, other, FUNC_string_height, {text}).Real();
    py = std::max(py, below + h / 2 + 3);
    Call(self, other, FUNC_draw_rectangle, {px - w / 2 - 3, py - h / 2 - 3, px + w / 2 + 3, py + h / 2 + 3, 0});
    Call(self, other, FUNC_draw_set_colour, {c_white});
    Call(self, other, FUNC_draw_text, {px, py - h / 2, text});
    Call(self, other, FUNC_draw_set_halign, {fa_left});
}
