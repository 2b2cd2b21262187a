// o_menu_control's Draw: the intro's black and flashing screen, the logo with its mirrored
// reflection under the mirror line, the main menu with its markers, the controls page's columns.
#include <cmath>

#include "MenuCommon.h"

using namespace game;
using namespace menu;

namespace {

// Paints the title screen from variables that the menu's other events keep, and sets none of them.
// Draw_0 picks the layers by `act`: a filled screen before the main menu, afterwards the logo with
// the item list or the controls page over it, and in every phase the platform on the mirror line
// last. The helpers leave font, colour and alpha as they last set them, so Draw_0 prepares
// alignment and alpha first and puts its defaults back at the end.
constexpr double kCentre = 180;  // the middle of the 360-pixel view
constexpr double kColumnWidth = 90, kColumnFade = 182;

void DrawLogo(CInstance* self, double mirror, double bob, double glow) {
    BackgroundExt(self, bg_logo, 0, mirror - 58 - bob, 1, 1, c_white, 1);
    BackgroundExt(self, bg_logo_outline, 0, mirror - 58 - bob, 1, 1, glow, 0.3 + Random(self, 0.5));
    // The negative vertical scale flips the image, and both anchors lie equally far from the
    // mirror line: with mirror 60 and bob 3 they are at -1 and 121, each 61 away.
    BackgroundExt(self, bg_logo, 0, mirror + 58 + bob, 1, -1, c_white, 0.25);
    BackgroundExt(self, bg_logo_outline, 0, mirror + 58 + bob, 1, -1, glow, 0.2 + Random(self, 0.3));
}

void DrawMainMenu(CInstance* self) {
    const double act = V(self, VAR_act);
    const double select = V(self, VAR_select);
    const double space = V(self, VAR_menu_space);
    Font(self, f_main);
    const int items = static_cast<int>(V(self, VAR_max_menu));
    for (int i = 0; i < items; ++i) {
        double colour = c_gray;
        if (Eq(i, select) && Flag(V(self, VAR_sel_state))) colour = c_white;
        // Tested last, so the dark shade of an unavailable Continue wins over the other two.
        if (i == 1 && Eq(V(self, VAR_allow_load), 0)) colour = c_dkgray;
        DrawColour(self, colour);
        // While leaving, the other items vanish and the chosen one shows only while menu_vis is 1,
        // which alarm 3 flips.
        const bool shown = Eq(act, menu_control::kMainMenu) || (Eq(i, select) && Eq(V(self, VAR_menu_vis), 1));
        if (shown) Text(self, kCentre, 90 + space * i, Get(self, VAR_menu, i));
    }
    for (double x : {100.0, 260.0}) SpriteExt(self, spr_death_cross, 0, x, 90 + space * select, 1, 1, 0, c_red, 1);
}

void DrawControlsPage(CInstance* self, double glow) {
    Font(self, f_location);
    DrawColour(self, c_white);
    Text(self, kCentre, 75, "CONTROLS SETUP");
    const double shownColumn = V(self, VAR_control_x);
    const double selected = V(self, VAR_select_control);
    const bool waiting = Eq(V(self, VAR_act), menu_control::kKeyWait);
    const bool blinkOn = Flag(V(self, VAR_menu_vis));
    const int columns = static_cast<int>(V(self, VAR_max_control));
    for (int i = 0; i < columns; ++i) {
        const double xx = (i - shownColumn) * kColumnWidth;
        // With 90 pixels between columns a neighbour gets 1 - 90 / 182, about 0.51, and the one
        // after it about 0.01; further out the formula would turn negative, hence the 0.
        Alpha(self, std::fabs(xx) <= kColumnFade ? 1 - std::fabs(xx) / kColumnFade : 0);
        Font(self, f_main);
        DrawColour(self, c_gray);
        if (Eq(i, selected)) {
            DrawColour(self, c_orange);
            if (i != 0) {
                const Val pad = Get(self, VAR_control_joy, i);
                Text(self, kCentre + xx, 120, pad);
                // The text is centred, so half its width leads to its left edge and 16 more to the
                // icon: a 40-pixel name at x 180 puts the icon at 144.
                Call(self, self, FUNC_draw_sprite,
                     {spr_menu_controls, 0, kCentre + xx - 16 - TextWidth(self, pad) / 2, 120});
                DrawColour(self, glow);
                Val key;
                if (waiting) {
                    const double prompt = V(self, VAR_angry_index);
                    DrawColour(self, Eq(prompt, 0) ? c_lime : c_red);
                    key = blinkOn ? Get(self, VAR_angry_text, static_cast<int32_t>(prompt)) : Val("");
                } else {
                    const Val code = Script(twl_Script_ACS_getKey, self, self, {Get(self, VAR_control_key, i)});
                    key = Script(twl_Script_get_keyName, self, self, {code});
                }
                Text(self, kCentre + xx, 134, key);
                if (blinkOn)
                    Call(self, self, FUNC_draw_sprite,
                         {spr_menu_controls, 1, kCentre + xx - 16 - TextWidth(self, key) / 2, 134});
            }
            DrawColour(self, c_dkgray);
            // Uses kCentre without xx, so the hint stays in place while the columns slide.
            Text(self, kCentre, 150, Get(self, VAR_control_hint, i));
            Font(self, f_header);
            DrawColour(self, c_white);
        }
        Text(self, kCentre + xx, 100, Get(self, VAR_control, i));
    }
}

}  // namespace

void twl_Object_o_menu_control_Draw_0(CInstance* self, CInstance*) {
    const double act = V(self, VAR_act);
    const double mirror = V(self, VAR_mir_y);
    if (Below(act, menu_control::kMainMenu)) {
        DrawColour(self, V(self, VAR_screen_color));
        Rect(self, 0, 0, 360, 180);
    } else {
        // The logo bobs with the angle `dir`; its reflection bobs the opposite way.
        const double bob = std::nearbyint(std::sin(V(self, VAR_dir) * M_PI / 180) * 3);
        const double glow = MergeColour(c_aqua, c_blue, 0.6);
        DrawLogo(self, mirror, bob, glow);
        Alpha(self, 1);
        SpriteExt(self, spr_menu_darker, 0, kCentre, mirror + 60, 21, 1, 0, c_white, 1);
        Align(self, fa_center, fa_middle);
        if (Eq(act, menu_control::kMainMenu) || Eq(act, menu_control::kLeaving)) DrawMainMenu(self);
        if (!Below(act, menu_control::kControls)) DrawControlsPage(self, glow);
    }
    // dx is the horizontal scale that the intro raises from 0 to 24, so the platform widens over
    // the black screen and then keeps its full width.
    SpriteExt(self, spr_platfrom, 0, kCentre, mirror, V(self, VAR_dx), 1, 0, c_silver, 0.5 + Random(self, 0.3));
    DrawColour(self, c_white);
    // The controls page can end on a column with alpha 0, and draw state outlives this event, so
    // later drawing would inherit it.
    Alpha(self, 1);
    Align(self, fa_left, fa_top);
}
