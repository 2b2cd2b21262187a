// o_menu_control's Draw: the intro's black and flashing screen, the logo with its mirrored
// reflection under the mirror line, the main menu with its markers, the controls page's columns.
#include "MenuCommon.h"

using namespace menu;

namespace {

constexpr double kCentre = 180;  // the middle of the 360-pixel view
constexpr double kColumnWidth = 90, kColumnFade = 182;

double R(CInstance* self, int row) { return game::Real(self, row); }

void DrawLogo(CInstance* self, double mirror, double bob, double glow) {
    BackgroundExt(self, bg_logo, 0, mirror - 58 - bob, 1, 1, kWhite, 1);
    BackgroundExt(self, bg_logo_outline, 0, mirror - 58 - bob, 1, 1, glow, 0.3 + Random(self, 0.5));
    BackgroundExt(self, bg_logo, 0, mirror + 58 + bob, 1, -1, kWhite, 0.25);
    BackgroundExt(self, bg_logo_outline, 0, mirror + 58 + bob, 1, -1, glow, 0.2 + Random(self, 0.3));
}

void DrawMainMenu(CInstance* self) {
    const double act = R(self, VAR_act);
    const double select = R(self, VAR_select);
    const double space = R(self, VAR_menu_space);
    Font(self, f_main);
    const int items = static_cast<int>(R(self, VAR_max_menu));
    for (int i = 0; i < items; ++i) {
        double colour = kGrey;
        if (Eq(i, select) && True(R(self, VAR_sel_state))) colour = kWhite;
        if (i == 1 && Eq(R(self, VAR_allow_load), 0)) colour = kDarkGrey;
        Colour(self, colour);
        const bool shown = Eq(act, 2) || (Eq(i, select) && Eq(R(self, VAR_menu_vis), 1));
        if (shown) Text(self, kCentre, 90 + space * i, game::Get(self, VAR_menu, i));
    }
    for (double x : {100.0, 260.0}) SpriteExt(self, spr_death_cross, 0, x, 90 + space * select, 1, 1, 0, kRed, 1);
}

void DrawControlsPage(CInstance* self, double glow) {
    Font(self, f_location);
    Colour(self, kWhite);
    Text(self, kCentre, 75, "CONTROLS SETUP");
    const double shownColumn = R(self, VAR_control_x);
    const double selected = R(self, VAR_select_control);
    const bool waiting = Eq(R(self, VAR_act), 5);
    const bool blinkOn = True(R(self, VAR_menu_vis));
    const int columns = static_cast<int>(R(self, VAR_max_control));
    for (int i = 0; i < columns; ++i) {
        const double xx = (i - shownColumn) * kColumnWidth;
        Alpha(self, std::fabs(xx) <= kColumnFade ? 1 - std::fabs(xx) / kColumnFade : 0);
        Font(self, f_main);
        Colour(self, kGrey);
        if (Eq(i, selected)) {
            Colour(self, kOrange);
            if (i != 0) {
                const Val pad = game::Get(self, VAR_control_joy, i);
                Text(self, kCentre + xx, 120, pad);
                game::Call(self, self, FUNC_draw_sprite,
                           {spr_menu_controls, 0, kCentre + xx - 16 - TextWidth(self, pad) / 2, 120});
                Colour(self, glow);
                Val key;
                if (waiting) {
                    const double prompt = R(self, VAR_angry_index);
                    Colour(self, Eq(prompt, 0) ? kGreen : kRed);
                    key = blinkOn ? game::Get(self, VAR_angry_text, static_cast<int32_t>(prompt)) : Val("");
                } else {
                    const Val code = game::Script(twl_Script_ACS_getKey, self, self, {game::Get(self, VAR_control_key, i)});
                    key = game::Script(twl_Script_get_keyName, self, self, {code});
                }
                Text(self, kCentre + xx, 134, key);
                if (blinkOn)
                    game::Call(self, self, FUNC_draw_sprite,
                               {spr_menu_controls, 1, kCentre + xx - 16 - TextWidth(self, key) / 2, 134});
            }
            Colour(self, kDarkGrey);
            Text(self, kCentre, 150, game::Get(self, VAR_control_hint, i));
            Font(self, f_header);
            Colour(self, kWhite);
        }
        Text(self, kCentre + xx, 100, game::Get(self, VAR_control, i));
    }
}

}  // namespace

void twl_Object_o_menu_control_Draw_0(CInstance* self, CInstance*) {
    const double act = R(self, VAR_act);
    const double mirror = R(self, VAR_mir_y);
    if (Below(act, 2)) {
        Colour(self, R(self, VAR_screen_color));
        Rect(self, 0, 0, 360, 180);
    } else {
        // The logo bobs with the angle `dir`; its reflection bobs the opposite way.
        const double bob = std::nearbyint(std::sin(R(self, VAR_dir) * M_PI / 180) * 3);
        const double glow = MergeColour(self, 0xFFFF00, 0xFF0000, 0.6);
        DrawLogo(self, mirror, bob, glow);
        Alpha(self, 1);
        SpriteExt(self, spr_menu_darker, 0, kCentre, mirror + 60, 21, 1, 0, kWhite, 1);
        Align(self, 1, 1);
        if (Eq(act, 2) || Eq(act, 3)) DrawMainMenu(self);
        if (!Below(act, 4)) DrawControlsPage(self, glow);
    }
    SpriteExt(self, spr_platfrom, 0, kCentre, mirror, R(self, VAR_dx), 1, 0, kSilver, 0.5 + Random(self, 0.3));
    Colour(self, kWhite);
    Alpha(self, 1);
    Align(self, 0, 0);
}
