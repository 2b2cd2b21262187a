// o_bossname: the boss-name banner. A black band rises into view, the title is typed into it
// letter by letter, the band flashes in the boss colour, and after four seconds it blinks out;
// the player has no control while it shows.
#include "MenuCommon.h"

using namespace menu;

namespace {

double R(CInstance* self, int row) { return game::Real(self, row); }
void S(CInstance* self, int row, const Val& v) { game::Set(self, row, v); }

void SetPlayersControl(CInstance* self, double control) {
    game::With(self, self, o_player, [control](CInstance* p, CInstance*) { game::Set(p, VAR_control, control); });
}

}  // namespace

void twl_Object_o_bossname_Create_0(CInstance* self, CInstance*) {
    S(self, VAR_name, "BOSSNAME");
    S(self, VAR_txt, "YOU MET");
    S(self, VAR_str, "");
    S(self, VAR_pos, 0);
    S(self, VAR_scl, 0);
    S(self, VAR_inv, 0);
    S(self, VAR_cnt, 10);
    self->m_alarm[0] = 30;  // the typing starts a second later
    S(self, VAR_dy, 1);
    S(self, VAR_ff, 0);
    S(self, VAR_image_speed, 0.2);
    PlaySound(self, snd_boosname_intro);
    SetPlayersControl(self, 0);
    S(self, VAR_player, 0);
    game::With(self, self, o_location_text, [](CInstance* t, CInstance*) { game::Call(t, t, FUNC_instance_destroy); });
}

// Types the next letter; once the title is complete, shakes and starts the end and the flashes.
void twl_Object_o_bossname_Alarm_0(CInstance* self, CInstance*) {
    const Val title = game::Get(self, VAR_name);
    const double length = game::Call(self, self, FUNC_string_length, {title}).Real();
    const double pos = R(self, VAR_pos);
    if (Below(pos, length)) {
        S(self, VAR_pos, pos + 1);
        Val typed = game::Get(self, VAR_str);
        const Val letter = game::Call(self, self, FUNC_string_char_at, {title, pos + 1});
        if (!typed.IsString()) typed = Val("");
        if (const char* l = letter.Text()) Value_AppendString(typed.Raw(), l, std::strlen(l));
        S(self, VAR_str, typed);
        self->m_alarm[0] = 4;
        S(self, VAR_scl, 0.3);
        game::Script(twl_Script_play_snd, self, self, {snd_bossname_letter, 0.8, 0.1});
        return;
    }
    self->m_alarm[1] = 120;
    self->m_alarm[2] = 1;  // counted down already in this step's alarm pass
    game::Script(twl_Script_Shake, self, self, {2});
    PlaySound(self, snd_refake_line_explosion);
}

void twl_Object_o_bossname_Alarm_1(CInstance* self, CInstance*) { game::Call(self, self, FUNC_instance_destroy); }

// The colour flashes: ten toggles two steps apart, then the boss colour for good.
void twl_Object_o_bossname_Alarm_2(CInstance* self, CInstance*) {
    const double left = R(self, VAR_cnt);
    if (Above(left, 0)) {
        S(self, VAR_cnt, left - 1);
        self->m_alarm[2] = 2;
        S(self, VAR_inv, True(R(self, VAR_inv)) ? 0 : 1);
    } else {
        S(self, VAR_inv, 1);
    }
}

void twl_Object_o_bossname_Destroy_0(CInstance* self, CInstance*) {
    if (True(R(self, VAR_player))) SetPlayersControl(self, 1);
}

void twl_Object_o_bossname_Step_0(CInstance* self, CInstance*) {
    const int32_t end = self->m_alarm[1];
    if (end >= 0 && end < 10) S(self, VAR_visible, True(R(self, VAR_visible)) ? 0 : 1);
    const double pop = R(self, VAR_scl);
    if (Above(pop, 0)) S(self, VAR_scl, pop - 0.1);
    if (!True(R(self, VAR_ff))) {
        const double rise = R(self, VAR_dy);
        if (Above(rise, 0)) {
            S(self, VAR_dy, rise - 0.1);
        } else {
            S(self, VAR_ff, 1);
            PlaySound(self, snd_smash);
        }
    }
}

void twl_Object_o_bossname_Draw_0(CInstance* self, CInstance*) {
    const View v = View0(self);
    const double cx = v.x + v.w * 0.5;
    const double y = v.y + 60 + 80 * R(self, VAR_dy);
    const bool flashed = True(R(self, VAR_inv));
    const double blend = R(self, VAR_image_blend);

    Align(self, 1, 1);
    Colour(self, kBlack);
    Alpha(self, 1);
    Rect(self, v.x, y + 70, v.x + v.w, y + 110);
    // The border tiles, the lower row animating the other way.
    const double tile = flashed ? blend : kWhite;
    const double sprite = R(self, VAR_sprite_index), frame = R(self, VAR_image_index);
    const double frames = R(self, VAR_image_number);
    for (double j = v.x + 8; !Above(j, v.x + v.w); j += 16) {
        game::Call(self, self, FUNC_draw_sprite_ext, {sprite, frame, j, y + 70, 1, 1, 0, tile, 1});
        game::Call(self, self, FUNC_draw_sprite_ext, {sprite, frames - frame, j, y + 111, 1, 1, 0, tile, 1});
    }
    // The box behind "YOU MET", measured in whatever font is current here.
    const Val heading = game::Get(self, VAR_txt);
    const double w = TextWidth(self, heading);
    Rect(self, cx - w - 5, y + 45, cx + w + 5, y + 75);
    Colour(self, blend);
    if (flashed) Rect(self, v.x, y + 75, v.x + v.w, y + 105);
    Colour(self, kWhite);
    Font(self, f_boss);
    const double scale = 1 + R(self, VAR_scl);
    game::Call(self, self, FUNC_draw_text_transformed, {cx, y + 91, game::Get(self, VAR_str), scale, scale, 0});
    Colour(self, kWhite);
    Font(self, f_header);
    Text(self, cx, y + 60, heading);
    Align(self, 0, 0);
}
