// The display names of keyboard key codes, for the controls screen.
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "GameApi.h"

using namespace game;

namespace {

// The 256 names by key code. The table never changes, so it is built once rather than on every
// call (the controls screen asks for seven names a frame).
const std::array<std::string, 256>& KeyNames() {
    static const std::array<std::string, 256> names = [] {
        std::array<std::string, 256> t;
        t.fill("Undefined");
        // By the runner's key names where it has one; the rest by the code the keyboard sends.
        const struct {
            double code;
            const char* name;
        } named[] = {
            {vk_backspace, "Backspace"},
            {vk_tab, "Tab"},
            {12, "Numpad 5 (nmlk off)"},
            {vk_enter, "Enter"},
            {vk_pause, "Pause"},
            {20, "Caps lock"},
            {vk_escape, "Escape"},
            {vk_space, "Space"},
            {vk_pageup, "Page up"},
            {vk_pagedown, "Page down"},
            {vk_end, "End"},
            {vk_home, "Home"},
            {vk_left, "Left"},
            {vk_up, "Up"},
            {vk_right, "Right"},
            {vk_down, "Down"},
            {vk_insert, "Insert"},
            {vk_delete, "Delete"},
            {91, "Windows"},
            {vk_multiply, "Numpad *"},
            {vk_add, "Numpad +"},
            {vk_subtract, "Numpad -"},
            {vk_decimal, "Numpad ."},
            {vk_divide, "Numpad /"},
            {144, "Num lock"},
            {145, "Scroll lock"},
            {vk_lshift, "Shift (left)"},
            {vk_rshift, "Shift (right)"},
            {vk_lcontrol, "Ctrl (left)"},
            {vk_rcontrol, "Ctrl (right)"},
            {vk_lalt, "Alt (left)"},
            {vk_ralt, "Alt (right)"},
            {186, ";"},
            {187, "="},
            {188, ","},
            {189, "-"},
            {190, "."},
            {191, "?"},
            {192, "~"},
            {219, "["},
            {220, "\\"},
            {221, "]"},
            {222, "'"},
        };
        for (const auto& n : named) t[static_cast<size_t>(n.code)] = n.name;
        char name[16];
        for (int d = 0; d <= 9; ++d) {
            std::snprintf(name, sizeof name, "%d", d);
            t['0' + d] = name;
            std::snprintf(name, sizeof name, "Numpad %d", d);
            t[static_cast<size_t>(vk_numpad0) + d] = name;
        }
        for (int c = 'A'; c <= 'Z'; ++c) {
            std::snprintf(name, sizeof name, "%c", c);
            t[c] = name;
        }
        for (int f = 1; f <= 12; ++f) {
            std::snprintf(name, sizeof name, "F%d", f);
            t[static_cast<size_t>(vk_f1) + f - 1] = name;
        }
        return t;
    }();
    return names;
}

}  // namespace

// The name of a key code (truncated toward zero); "Undefined" for a code without a name, one
// outside 0 to 255 and anything that is not a number (an action without a key gives undefined).
Value* twl_Script_get_keyName(CInstance*, CInstance*, Value* result, int argc, Value** args) {
    double code = NAN;
    if (argc > 0 && args[0]) Value_GetNumber(args[0], &code);
    const double index = std::trunc(code);
    const std::string& name = index >= 0 && index <= 255 ? KeyNames()[static_cast<size_t>(index)] : KeyNames()[0];
    Value_Free(result);
    Value_SetString(result, name.c_str());
    return result;
}
