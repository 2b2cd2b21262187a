// Until the game's action-control scripts are linked into this branch, the player's questions are
// answered from the keyboard with the game's default bindings (arrows, Z jump, X action, Space
// inventory). This file goes when those scripts arrive: they define the same entries.
#include <string>

#include "Files/IO/IO_Main.h"
#include "game_index.h"

namespace {
int DefaultKey(const Value* name) {
    if (!name || name->Kind() != VALUE_STRING || !name->str) return -1;
    const std::string a = name->str;
    if (a == "left") return 37;
    if (a == "right") return 39;
    if (a == "up") return 38;
    if (a == "down") return 40;
    if (a == "jump") return 'Z';
    if (a == "action") return 'X';
    if (a == "inventory") return 32;
    return -1;
}
Value* Answer(Value* result, int argc, Value** args, uint8_t (*test)(int)) {
    const int key = argc > 0 ? DefaultKey(args[0]) : -1;
    Value_SetReal(result, key > 0 && test(key) ? 1 : 0);
    return result;
}
}  // namespace

Value* twl_Script_ACS_held(CInstance*, CInstance*, Value* result, int argc, Value** args) {
    return Answer(result, argc, args, IO_KeyDown);
}
Value* twl_Script_ACS_pressed(CInstance*, CInstance*, Value* result, int argc, Value** args) {
    return Answer(result, argc, args, IO_KeyPressed);
}
Value* twl_Script_ACS_released(CInstance*, CInstance*, Value* result, int argc, Value** args) {
    return Answer(result, argc, args, IO_KeyReleased);
}
