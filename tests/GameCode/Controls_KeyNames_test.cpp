// Key names of the controls screen.
#include <cmath>

#include "GameCode/ControlsFixture.h"

using namespace gametest;

TEST(ControlsKeyNames, NamesByCode) {
    // The pairs cover ordinary keys and the edges of the lookup. 37.9 must read as 37, so a
    // fractional code loses its fraction and is not rounded up. Codes 16 to 18 have no name,
    // although 160 and 165 do.
    const std::pair<double, const char*> names[] = {
        {90, "Z"},           {65, "A"},        {48, "0"},           {57, "9"},          {32, "Space"},
        {37, "Left"},        {40, "Down"},     {45, "Insert"},      {46, "Delete"},     {8, "Backspace"},
        {12, "Numpad 5 (nmlk off)"}, {96, "Numpad 0"}, {105, "Numpad 9"}, {106, "Numpad *"}, {111, "Numpad /"},
        {112, "F1"},         {123, "F12"},     {160, "Shift (left)"}, {165, "Alt (right)"}, {186, ";"},
        {191, "?"},          {192, "~"},       {220, "\\"},         {222, "'"},         {16, "Undefined"},
        {17, "Undefined"},   {18, "Undefined"}, {0, "Undefined"},   {255, "Undefined"}, {37.9, "Left"},
        {-1, "Undefined"},   {256, "Undefined"}, {1e300, "Undefined"}, {NAN, "Undefined"},
    };
    for (const auto& [code, name] : names) {
        // The script runs with no calling instance, so the name must depend on the argument alone.
        const game::Val got = game::Script(twl_Script_get_keyName, nullptr, nullptr, {code});
        // This stops the test before a result that is not text gets compared as text.
        ASSERT_TRUE(got.IsString()) << code;
        EXPECT_STREQ(got.Text(), name) << code;
    }
    // An action without a key gives undefined, which names no key.
    const game::Val none;
    EXPECT_STREQ(game::Script(twl_Script_get_keyName, nullptr, nullptr, {none}).Text(), "Undefined");
    // Text is not converted: "90" names nothing, although the number 90 gives "Z".
    EXPECT_STREQ(game::Script(twl_Script_get_keyName, nullptr, nullptr, {"90"}).Text(), "Undefined");
}
