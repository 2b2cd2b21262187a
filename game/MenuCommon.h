// The draw-state calls the screens of the front end make over and over (title menu, music player,
// inventory, boss banner, fast-travel map), and the controls page that MenuControls.cpp holds for
// o_menu_control. Everything else they use is GameApi.h's.
#pragma once

#include "GameApi.h"

namespace menu {

using game::Val;

// The states (`act`) of the title menu (o_menu_control), which its three files share: silent
// before the intro tone, the tone rising, the flash, the main menu, leaving it (the choice
// blinks, the fade follows), the controls page, and the page waiting for a key.
namespace menu_control {
inline constexpr double kSilent = -1, kIntroTone = 0, kFlash = 1, kMainMenu = 2, kLeaving = 3, kControls = 4,
                        kKeyWait = 5;
}  // namespace menu_control

inline void DrawColour(CInstance* self, double colour) { game::Call(self, self, FUNC_draw_set_colour, {colour}); }
inline void Alpha(CInstance* self, double alpha) { game::Call(self, self, FUNC_draw_set_alpha, {alpha}); }
inline void Font(CInstance* self, int font) { game::Call(self, self, FUNC_draw_set_font, {font}); }
inline void Align(CInstance* self, double h, double v) {
    game::Call(self, self, FUNC_draw_set_halign, {h});
    game::Call(self, self, FUNC_draw_set_valign, {v});
}
// A filled rectangle.
inline void Rect(CInstance* self, double x1, double y1, double x2, double y2) {
    game::Call(self, self, FUNC_draw_rectangle, {x1, y1, x2, y2, 0});
}
inline void Text(CInstance* self, double x, double y, const Val& text) {
    game::Call(self, self, FUNC_draw_text, {x, y, text});
}
inline void SpriteExt(CInstance* self, int sprite, double frame, double x, double y, double xs, double ys, double angle,
                      double colour, double alpha) {
    game::Call(self, self, FUNC_draw_sprite_ext, {sprite, frame, x, y, xs, ys, angle, colour, alpha});
}
inline void BackgroundExt(CInstance* self, int background, double x, double y, double xs, double ys, double colour,
                          double alpha) {
    game::Call(self, self, FUNC_draw_background_ext, {background, x, y, xs, ys, 0, colour, alpha});
}
inline double TextWidth(CInstance* self, const Val& text) {
    return game::Call(self, self, FUNC_string_width, {text}).Real();
}
inline double TextHeight(CInstance* self, const Val& text) {
    return game::Call(self, self, FUNC_string_height, {text}).Real();
}

// The lowest room row an area banner (o_location_text) draws on while it shows: the bottom of
// its lower row of border pieces once they are open. Sets the draw font to the banner's.
double LocationBannerBottom(CInstance* banner);

// The controls page of o_menu_control (MenuControls.cpp): its tables, set up by the menu's
// Create, and its part of the menu's Step; true when the step ends there.
void ControlsSetUp(CInstance* self);
bool ControlsStep(CInstance* self);

}  // namespace menu
