// o_bossname: the boss-name banner. A black band rises into view, the title is typed into it
// letter by letter, the band flashes in the boss colour, and after four seconds it blinks out;
// the player has no control while it shows.
#include <cstring>

#include "MenuCommon.h"

using namespace game;
using namespace menu;

void twl_Object_o_bossname_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_name, "BOSSNAME");
    SetV(self, VAR_txt, "YOU MET");
    SetV(self, VAR_str, "");
    SetV(self, VAR_pos, 0);
    SetV(self, VAR_scl, 0);
    SetV(self, VAR_inv, 0);
    SetV(self, VAR_cnt, 10);
    SetAlarm(self, 0, 30);  // the typing starts a second later
    SetV(self, VAR_dy, 1);
    SetV(self, VAR_ff, 0);
    SetV(self, VAR_image_speed, 0.2);
    Sound(self, snd_boosname_intro);
    SetPlayersControl(self, 0);
    SetV(self, VAR_player, 0);
    With(self, self, o_location_text, [](CInstance* t, CInstance*) { Destroy(t); });
}

// Types the next letter; once the title is complete, shakes and starts the end and the flashes.
void twl_Object_o_bossname_Alarm_0(CInstance* self, CInstance*) {
    const Val title = Get(self, VAR_name);
    const double length = Call(self, self, FUNC_string_length, {title}).Real();
    const double pos = V(self, VAR_pos);
    if (Below(pos, length)) {
        SetV(self, VAR_pos, pos + 1);
        Val typed = Get(self, VAR_str);
        const Val letter = Call(self, self, FUNC_string_char_at, {title, pos + 1});
        if (!typed.IsString()) typed = Val("");
        if (const char* l = letter.Text()) Value_AppendString(typed.Raw(), l, std::strlen(l));
        SetV(self, VAR_str, typed);
        SetAlarm(self, 0, 4);
        SetV(self, VAR_scl, 0.3);
        Sound(self, snd_bossname_letter, 0.8, 0.1);
        return;
    }
    SetAlarm(self, 1, 120);
    SetAlarm(self, 2, 1);  // counted down already in this step's alarm pass
    Script(twl_Script_Shake, self, self, {2});
    Sound(self, snd_refake_line_explosion);
}

void twl_Object_o_bossname_Alarm_1(CInstance* self, CInstance*) { Destroy(self); }

// The colour flashes: ten toggles two steps apart, then the boss colour for good.
void twl_Object_o_bossname_Alarm_2(CInstance* self, CInstance*) {
    const double left = V(self, VAR_cnt);
    if (Above(left, 0)) {
        SetV(self, VAR_cnt, left - 1);
        SetAlarm(self, 2, 2);
        SetV(self, VAR_inv, Flag(V(self, VAR_inv)) ? 0 : 1);
    } else {
        SetV(self, VAR_inv, 1);
    }
}

void twl_Object_o_bossname_Destroy_0(CInstance* self, CInstance*) {
    if (Flag(V(self, VAR_player))) SetPlayersControl(self, 1);
}

void twl_Object_o_bossname_Step_0(CInstance* self, CInstance*) {
    const int32_t end = self->m_alarm[1];
    if (end >= 0 && end < 10) SetV(self, VAR_visible, Flag(V(self, VAR_visible)) ? 0 : 1);
    const double pop = V(self, VAR_scl);
    if (Above(pop, 0)) SetV(self, VAR_scl, pop - 0.1);
    if (!Flag(V(self, VAR_ff))) {
        const double rise = V(self, VAR_dy);
        if (Above(rise, 0)) {
            SetV(self, VAR_dy, rise - 0.1);
        } else {
            SetV(self, VAR_ff, 1);
            Sound(self, snd_smash);
        }
    }
}

void twl_Object_o_bossname_Draw_0(CInstance* self, CInstance*) {
    const ViewArea v = View0(self);
    const double cx = v.x + v.w * 0.5;
    const double y = v.y + 60 + 80 * V(self, VAR_dy);
    const bool flashed = Flag(V(self, VAR_inv));
    const double blend = V(self, VAR_image_blend);

    Align(self, fa_center, fa_middle);
    DrawColour(self, c_black);
    Alpha(self, 1);
    Rect(self, v.x, y + 70, v.x + v.w, y + 110);
    // The border tiles, the lower row animating the other way.
    const double tile = flashed ? blend : c_white;
    const double sprite = V(self, VAR_sprite_index), frame = V(self, VAR_image_index);
    const double frames = V(self, VAR_image_number);
    for (double j = v.x + 8; !Above(j, v.x + v.w); j += 16) {
        Call(self, self, FUNC_draw_sprite_ext, {sprite, frame, j, y + 70, 1, 1, 0, tile, 1});
        Call(self, self, FUNC_draw_sprite_ext, {sprite, frames - frame, j, y + 111, 1, 1, 0, tile, 1});
    }
    // The box behind "YOU MET", measured in whatever font is current here.
    const Val heading = Get(self, VAR_txt);
    const double w = TextWidth(self, heading);
    Rect(self, cx - w - 5, y + 45, cx + w + 5, y + 75);
    DrawColour(self, blend);
    if (flashed) Rect(self, v.x, y + 75, v.x + v.w, y + 105);
    DrawColour(self, c_white);
    Font(self, f_boss);
    const double scale = 1 + V(self, VAR_scl);
    Call(self, self, FUNC_draw_text_transformed, {cx, y + 91, Get(self, VAR_str), scale, scale, 0});
    DrawColour(self, c_white);
    Font(self, f_header);
    Text(self, cx, y + 60, heading);
    Align(self, fa_left, fa_top);
}
