// Small helpers the screens of the front end share (title menu, music player, inventory, boss
// banner, fast-travel map): comparisons under the runner's epsilon, the first instance of a
// target, view 0, and the draw-state calls they make over and over.
#pragma once

#include <cmath>
#include <cstring>

#include "GameApi.h"

namespace menu {

using game::Val;

// The runner's comparison epsilon; the game never changes it.
constexpr double kEpsilon = 1e-10;
inline bool Eq(double a, double b) { return std::fabs(a - b) <= kEpsilon; }
inline bool Above(double a, double b) { return a - b > kEpsilon; }
inline bool Below(double a, double b) { return a - b < -kEpsilon; }
// A value used as a condition.
inline bool True(double v) { return v > 0.5; }
inline bool True(const Val& v) { return v.Real() > 0.5; }

using game::Same;

// The first live instance that `target` names; null when there is none.
inline CInstance* First(CInstance* self, CInstance* other, int32_t target) {
    CInstance* found = nullptr;
    game::With(self, other, target, [&](CInstance* i, CInstance*) {
        if (!found) found = i;
    });
    return found;
}

// A global slot as a value.
inline Val Global(int slot) {
    Value* v = Code_GlobalSlot(slot);
    return v ? Val(*v) : Val();
}

// Element `index` of an array held in a global; an empty value when there is none (a missing
// global, a non-array or an index out of range never reads outside the array).
inline Val GlobalElement(int slot, int32_t index) {
    Val out;
    Value* v = Code_GlobalSlot(slot);
    if (v && v->Kind() == VALUE_ARRAY && index >= 0 && index < 32000) Value_GetIndexed(out.Raw(), v, index);
    return out;
}

// View 0 of the room: its left, top, width and height in room pixels.
struct View {
    double x, y, w, h;
};
inline View View0(CInstance* self) {
    return {game::Get(self, VAR_view_xview, 0).Real(), game::Get(self, VAR_view_yview, 0).Real(),
            game::Get(self, VAR_view_wview, 0).Real(), game::Get(self, VAR_view_hview, 0).Real()};
}

// The draw-state calls.
inline void Colour(CInstance* self, double colour) { game::Call(self, self, FUNC_draw_set_colour, {colour}); }
inline void Alpha(CInstance* self, double alpha) { game::Call(self, self, FUNC_draw_set_alpha, {alpha}); }
inline void Font(CInstance* self, int font) { game::Call(self, self, FUNC_draw_set_font, {font}); }
inline void Align(CInstance* self, int h, int v) {
    game::Call(self, self, FUNC_draw_set_halign, {h});
    game::Call(self, self, FUNC_draw_set_valign, {v});
}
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
inline double MergeColour(CInstance* self, double a, double b, double amount) {
    return game::Call(self, self, FUNC_merge_colour, {a, b, amount}).Real();
}
inline double Random(CInstance* self, double n) { return game::Call(self, self, FUNC_random, {n}).Real(); }

// The game's own scripts, called as compiled code calls them.
inline Val PlaySound(CInstance* self, int sound) { return game::Script(twl_Script_play_snd, self, self, {sound}); }
inline bool Pressed(CInstance* self, const char* control) {
    return True(game::Script(twl_Script_ACS_pressed, self, self, {control}));
}
inline bool KeyPressed(CInstance* self, int key) {
    return True(game::Call(self, self, FUNC_keyboard_check_pressed, {key}));
}

// Colours (0xBBGGRR) the screens use.
constexpr double kWhite = 0xFFFFFF, kBlack = 0, kGrey = 0x808080, kDarkGrey = 0x404040, kSilver = 0xC0C0C0,
                 kRed = 0x0000FF, kGreen = 0x00FF00, kOrange = 0x40A0FF;

// The controls page of o_menu_control (MenuControls.cpp): its tables, set up by the menu's
// Create, and its part of the menu's Step; true when the step ends there.
void ControlsSetUp(CInstance* self);
bool ControlsStep(CInstance* self);

}  // namespace menu
