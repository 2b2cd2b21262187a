// The display names of keyboard key codes, for the controls screen.
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "GameApi.h"

namespace {

// The 256 names by key code. The table never changes, so it is built once rather than on every
// call (the controls screen asks for seven names a frame).
const std::array<std::string, 256>& KeyNames() {
    static const std::array<std::string, 256> names = [] {
        std::array<std::string, 256> t;
        t.fill("Undefined");
        const struct {
            int code;
            const char* name;
        } named[] = {
            {8, "Backspace"},     {9, "Tab"},          {12, "Numpad 5 (nmlk off)"}, {13, "Enter"},
            {19, "Pause"},        {20, "Caps lock"},   {27, "Escape"},             {32, "Space"},
            {33, "Page up"},      {34, "Page down"},   {35, "End"},                {36, "Home"},
            {37, "Left"},         {38, "Up"},          {39, "Right"},              {40, "Down"},
            {45, "Insert"},       {46, "Delete"},      {91, "Windows"},            {106, "Numpad *"},
            {107, "Numpad +"},    {109, "Numpad -"},   {110, "Numpad ."},          {111, "Numpad /"},
            {144, "Num lock"},    {145, "Scroll lock"}, {160, "Shift (left)"},     {161, "Shift (right)"},
            {162, "Ctrl (left)"}, {163, "Ctrl (right)"}, {164, "Alt (left)"},      {165, "Alt (right)"},
            {186, ";"},           {187, "="},          {188, ","},                 {189, "-"},
            {190, "."},           {191, "?"},          {192, "~"},                 {219, "["},
            {220, "\\"},          {221, "]"},          {222, "'"},
        };
        for (const auto& n : named) t[n.code] = n.name;
        char name[16];
        for (int d = 0; d <= 9; ++d) {
            std::snprintf(name, sizeof name, "%d", d);
            t[48 + d] = name;
            std::snprintf(name, sizeof name, "Numpad %d", d);
            t[96 + d] = name;
        }
        for (int c = 'A'; c <= 'Z'; ++c) {
            std::snprintf(name, sizeof name, "%c", c);
            t[c] = name;
        }
        for (int f = 1; f <= 12; ++f) {
            std::snprintf(name, sizeof name, "F%d", f);
            t[111 + f] = name;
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
