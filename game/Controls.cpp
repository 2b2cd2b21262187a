// The action-control scripts: the game's named actions (left, right, up, down, jump, action,
// inventory) over one keyboard key and one gamepad input each, asked held, pressed or released.
#include <cmath>
#include <string>
#include <string_view>

#include "GameApi.h"

using namespace game;

namespace {

// Gamepad stick axes; every other gamepad code is a button.
constexpr double kAxes[] = {gp_axislh, gp_axislv, gp_axisrh, gp_axisrv};

// The built-ins are called with the values as they are held (CallWith: the action questions run a
// dozen times a step), the binding maps among them: the value a global slot holds (-1 for a slot
// the game lacks).
Value* Slot(int slot) {
    static Value none{};
    if (Value* v = Code_GlobalSlot(slot)) return v;
    Value_SetReal(&none, -1);
    return &none;
}

bool Number(const Value* v, double* out) { return v && Value_GetNumber(v, out); }
bool IsReal(const Value* v) { return v && v->Kind() == VALUE_REAL; }
bool IsString(const Value* v) { return v && v->Kind() == VALUE_STRING; }

bool Debugging() { return Value_ToReal(Slot(GLOBAL_ACS_DEBUG)) > 0.5; }
void Say(CInstance* self, const char* text) {
    const Val message(text);
    CallWith(self, self, FUNC_show_debug_message, {message.Raw()});
}
void Complain(CInstance* self, const char* text) {
    if (Debugging()) Say(self, text);
}

constexpr const char* kNameNotString = "ACS-error: KEY NAME must be STRING";
constexpr const char* kCodeNotNumber = "ACS-error: KEY must be NUMERIC, e.g. predefined CONSTANT";
constexpr const char* kBadDirection =
    "ACS-warning: GAMEPAD CONFIGURATION must be 1 or -1. Now setted up by default as 1.";

// The direction argument of a gamepad binding: 1 or -1, else the warning (always printed) and 1.
double Direction(CInstance* self, int argc, Value** args, int i) {
    if (i >= argc) return 1;
    double d = 0;
    if (Number(args[i], &d) && (Eq(d, 1) || Eq(d, -1))) return d;
    Say(self, kBadDirection);
    return 1;
}

void MapSet(CInstance* self, int slot, const Value* key, const Val& value) {
    CallWith(self, self, FUNC_ds_map_set, {Slot(slot), key, value.Raw()});
}
void MapDelete(CInstance* self, int slot, const Value* key) {
    CallWith(self, self, FUNC_ds_map_delete, {Slot(slot), key});
}

// One of the three questions about an action.
enum class Ask { Held, Pressed, Released };

Value* AskAction(CInstance* self, Value* result, int argc, Value** args, Ask ask) {
    const Val none;
    const Value* name = argc > 0 ? args[0] : none.Raw();
    // An action is defined by its keyboard binding; a binding is never undefined, so the find
    // answers both whether it is there and what it holds.
    const Val key = CallWith(self, self, FUNC_ds_map_find_value, {Slot(GLOBAL_ACS_KEYBOARD), name});
    if (key.Raw()->Kind() == VALUE_UNDEFINED) {
        if (Debugging()) {
            const Val text = CallWith(self, self, FUNC_string, {name});
            const std::string message =
                std::string("ACS-error: KEY ") + (text.Text() ? text.Text() : "") + " is not DEFINED";
            Say(self, message.c_str());
        }
        return Result(result, 0);
    }
    double pad = -1, direction = 0;
    const Val padValue = CallWith(self, self, FUNC_ds_map_find_value, {Slot(GLOBAL_ACS_JOYPAD), name});
    if (padValue.Raw()->Kind() != VALUE_UNDEFINED) {
        const Val dirValue = CallWith(self, self, FUNC_ds_map_find_value, {Slot(GLOBAL_ACS_JOYCONF), name});
        if (dirValue.Raw()->Kind() != VALUE_UNDEFINED) {
            pad = padValue.Real();
            direction = dirValue.Real();
        }
    }

    Val keyboard;
    switch (ask) {
        case Ask::Held: {
            const Val code(std::trunc(key.Real()));
            keyboard = CallWith(self, self, FUNC_keyboard_check, {code.Raw()});
            break;
        }
        case Ask::Pressed: keyboard = CallWith(self, self, FUNC_keyboard_check_pressed, {key.Raw()}); break;
        case Ask::Released: keyboard = CallWith(self, self, FUNC_keyboard_check_released, {key.Raw()}); break;
    }
    if (Flag(keyboard)) return Result(result, 1);

    const Value* joy = Slot(GLOBAL_ACS_JOY_ID);
    if (Value_ToReal(joy) < 0) return Result(result, 0);

    const Val padCode(pad);
    const bool axis = Eq(pad, gp_axislh) || Eq(pad, gp_axisrh) || Eq(pad, gp_axislv) || Eq(pad, gp_axisrv);
    if (!Eq(pad, -1) && !axis) {
        const int row = ask == Ask::Held      ? FUNC_gamepad_button_check
                        : ask == Ask::Pressed ? FUNC_gamepad_button_check_pressed
                                              : FUNC_gamepad_button_check_released;
        return Result(result, Flag(CallWith(self, self, row, {joy, padCode.Raw()})) ? 1 : 0);
    }
    if (Eq(direction, 0)) return Result(result, 0);
    const double value = CallWith(self, self, FUNC_gamepad_axis_value, {joy, padCode.Raw()}).Real();
    const double s = value > 0 ? 1 : value < 0 ? -1 : 0;
    double r = NAN;  // an axis never recorded differs from every sign
    const Val recorded = CallWith(self, self, FUNC_ds_map_find_value, {Slot(GLOBAL_ACS_MONITOR), padCode.Raw()});
    Number(recorded.Raw(), &r);
    const bool changed = !Eq(r, s);
    bool answer = false;
    switch (ask) {
        case Ask::Held: answer = Eq(s, direction); break;
        case Ask::Pressed: answer = Eq(s, direction) && changed; break;
        case Ask::Released: answer = !Eq(s, direction) && changed; break;
    }
    return Result(result, answer ? 1 : 0);
}

}  // namespace

// Makes the four maps, records every stick axis as centred and takes the first connected gamepad.
Value* twl_Script_ACS_init(CInstance* self, CInstance*, Value* result, int argc, Value** args) {
    for (int slot : {GLOBAL_ACS_KEYBOARD, GLOBAL_ACS_JOYPAD, GLOBAL_ACS_JOYCONF, GLOBAL_ACS_MONITOR})
        SetGlobal(slot, CallWith(self, self, FUNC_ds_map_create));
    const Val centred(0);
    for (double axis : kAxes) {
        const Val key(axis);
        CallWith(self, self, FUNC_ds_map_set, {Slot(GLOBAL_ACS_MONITOR), key.Raw(), centred.Raw()});
    }
    SetGlobal(GLOBAL_ACS_DEBUG, 0);
    double flag = 0;
    if (Number(ArgValue(argc, args, 0), &flag) && (Eq(flag, 1) || Eq(flag, 0))) SetGlobal(GLOBAL_ACS_DEBUG, flag);
    SetGlobal(GLOBAL_ACS_JOY_ID, -1);
    if (Flag(CallWith(self, self, FUNC_gamepad_is_supported))) {
        const double count = CallWith(self, self, FUNC_gamepad_get_device_count).Real();
        for (int i = 0; i < count && Value_ToReal(Slot(GLOBAL_ACS_JOY_ID)) < 0; ++i) {
            const Val slot(i);
            if (!Flag(CallWith(self, self, FUNC_gamepad_is_connected, {slot.Raw()}))) continue;
            Complain(self, "ACS: Gamepad found");
            SetGlobal(GLOBAL_ACS_JOY_ID, i);
            const Val zone(0.5);
            CallWith(self, self, FUNC_gamepad_set_axis_deadzone, {slot.Raw(), zone.Raw()});
        }
    }
    return Result(result, 1);
}

// Binds an action to a key and a gamepad input (with the axis direction); -1 for either removes it.
Value* twl_Script_ACS_defineControl(CInstance* self, CInstance*, Value* result, int argc, Value** args) {
    Value* name = ArgValue(argc, args, 0);
    Value* key = ArgValue(argc, args, 1);
    Value* pad = ArgValue(argc, args, 2);
    if (!IsString(name)) {
        Complain(self, kNameNotString);
        return Result(result, 0);
    }
    if (!IsReal(key) || !IsReal(pad)) {
        Complain(self, kCodeNotNumber);
        return Result(result, 0);
    }
    if (Eq(key->real, -1) || Eq(pad->real, -1)) {
        for (int slot : {GLOBAL_ACS_KEYBOARD, GLOBAL_ACS_JOYPAD, GLOBAL_ACS_JOYCONF}) MapDelete(self, slot, name);
        return Result(result, 1);
    }
    MapSet(self, GLOBAL_ACS_KEYBOARD, name, Val(*key));
    const double direction = Direction(self, argc, args, 3);
    MapSet(self, GLOBAL_ACS_JOYPAD, name, Val(*pad));
    MapSet(self, GLOBAL_ACS_JOYCONF, name, Val(direction));
    return Result(result, 1);
}

// Records the sign of each stick axis of the gamepad in use; the end step runs it, after every
// question of the step, so an axis press or release is seen in exactly one step.
Value* twl_Script_ACS_update(CInstance* self, CInstance*, Value* result, int, Value**) {
    const Value* joy = Slot(GLOBAL_ACS_JOY_ID);
    if (Value_ToReal(joy) < 0) return Result(result, 0);
    for (double axis : kAxes) {
        const Val key(axis);
        const double value = CallWith(self, self, FUNC_gamepad_axis_value, {joy, key.Raw()}).Real();
        const Val sign(value > 0 ? 1 : value < 0 ? -1 : 0);
        CallWith(self, self, FUNC_ds_map_set, {Slot(GLOBAL_ACS_MONITOR), key.Raw(), sign.Raw()});
    }
    return Result(result, 1);
}

Value* twl_Script_ACS_held(CInstance* self, CInstance*, Value* result, int argc, Value** args) {
    return AskAction(self, result, argc, args, Ask::Held);
}
Value* twl_Script_ACS_pressed(CInstance* self, CInstance*, Value* result, int argc, Value** args) {
    return AskAction(self, result, argc, args, Ask::Pressed);
}
Value* twl_Script_ACS_released(CInstance* self, CInstance*, Value* result, int argc, Value** args) {
    return AskAction(self, result, argc, args, Ask::Released);
}

// Changes one side of an action: "key" its keyboard key, "joy" its gamepad input and direction.
Value* twl_Script_ACS_defineKey(CInstance* self, CInstance*, Value* result, int argc, Value** args) {
    Value* type = ArgValue(argc, args, 0);
    Value* name = ArgValue(argc, args, 1);
    Value* code = ArgValue(argc, args, 2);
    if (!IsString(type)) {
        Complain(self, "ACS-error: CONTROLLER TYPE must be STRING");
        return Result(result, 0);
    }
    if (!IsString(name)) {
        Complain(self, kNameNotString);
        return Result(result, 0);
    }
    if (!IsReal(code)) {
        Complain(self, kCodeNotNumber);
        return Result(result, 0);
    }
    const char* kind = type->str ? type->str : "";
    const bool remove = Eq(code->real, -1);
    if (std::string_view(kind) == "key") {
        if (remove) MapDelete(self, GLOBAL_ACS_KEYBOARD, name);
        else MapSet(self, GLOBAL_ACS_KEYBOARD, name, Val(*code));
        return Result(result, 1);
    }
    if (std::string_view(kind) == "joy") {
        if (remove) {
            MapDelete(self, GLOBAL_ACS_JOYPAD, name);
            MapDelete(self, GLOBAL_ACS_JOYCONF, name);
            return Result(result, 1);
        }
        const double direction = Direction(self, argc, args, 3);
        MapSet(self, GLOBAL_ACS_JOYPAD, name, Val(*code));
        MapSet(self, GLOBAL_ACS_JOYCONF, name, Val(direction));
        return Result(result, 1);
    }
    Complain(self, "ACS-error: CONTROLLER TYPE must be \"key\" or \"joy\"");
    return Result(result, 0);
}

// 1 when an action other than `skip` already uses the key code.
Value* twl_Script_ACS_checkKey(CInstance* self, CInstance*, Value* result, int argc, Value** args) {
    const Val none;
    const Val empty("");
    const Value* code = argc > 0 ? args[0] : none.Raw();
    const Value* skip = argc > 1 ? args[1] : empty.Raw();
    const Value* map = Slot(GLOBAL_ACS_KEYBOARD);
    const double size = CallWith(self, self, FUNC_ds_map_size, {map}).Real();
    Val name = CallWith(self, self, FUNC_ds_map_find_first, {map});
    for (int i = 0; i < size; ++i) {
        const Val value = CallWith(self, self, FUNC_ds_map_find_value, {map, name.Raw()});
        const bool same = value.Raw()->Kind() == code->Kind() &&
                          (IsReal(code) ? Eq(value.Raw()->real, code->real) : Value_Equals(value.Raw(), code));
        if (same && !Value_Equals(name.Raw(), skip)) return Result(result, 1);
        name = CallWith(self, self, FUNC_ds_map_find_next, {map, name.Raw()});
    }
    return Result(result, 0);
}

// The key code bound to an action (undefined when none).
Value* twl_Script_ACS_getKey(CInstance* self, CInstance*, Value* result, int argc, Value** args) {
    const Val none;
    Val key =
        CallWith(self, self, FUNC_ds_map_find_value, {Slot(GLOBAL_ACS_KEYBOARD), argc > 0 ? args[0] : none.Raw()});
    Value_Free(result);
    Value_Copy(result, key.Raw());
    return result;
}

namespace {
// A new map holding a copy of a binding map; the caller owns it.
Value* CopyOf(CInstance* self, Value* result, int slot) {
    Val map = CallWith(self, self, FUNC_ds_map_create);
    CallWith(self, self, FUNC_ds_map_copy, {map.Raw(), Slot(slot)});
    Value_Free(result);
    Value_Copy(result, map.Raw());
    return result;
}

constexpr const char* kSection = "ACS_CONTROLS";
constexpr const char* kKeys[] = {"keyboard", "gamepad", "joyconf"};
constexpr int kSlots[] = {GLOBAL_ACS_KEYBOARD, GLOBAL_ACS_JOYPAD, GLOBAL_ACS_JOYCONF};

// Whether a saved map text is one the save writes: it reads as a map of at least one entry,
// every key a string and every value a finite real (for "joyconf", 1 or -1). The file is the
// player's to edit, so anything else keeps the bindings in force.
bool SavedMapIsSound(CInstance* self, const Val& text, bool directions) {
    const Val map = CallWith(self, self, FUNC_ds_map_create);
    CallWith(self, self, FUNC_ds_map_read, {map.Raw(), text.Raw()});
    const double size = CallWith(self, self, FUNC_ds_map_size, {map.Raw()}).Real();
    bool sound = size > 0;
    Val name = CallWith(self, self, FUNC_ds_map_find_first, {map.Raw()});
    for (int i = 0; sound && i < size; ++i) {
        const Val value = CallWith(self, self, FUNC_ds_map_find_value, {map.Raw(), name.Raw()});
        sound = name.IsString() && IsReal(value.Raw()) && std::isfinite(value.Raw()->real) &&
                (!directions || Eq(value.Real(), 1) || Eq(value.Real(), -1));
        name = CallWith(self, self, FUNC_ds_map_find_next, {map.Raw(), name.Raw()});
    }
    CallWith(self, self, FUNC_ds_map_destroy, {map.Raw()});
    return sound;
}
}  // namespace

Value* twl_Script_ACS_getKeyboardKeys(CInstance* self, CInstance*, Value* result, int, Value**) {
    return CopyOf(self, result, GLOBAL_ACS_KEYBOARD);
}
Value* twl_Script_ACS_getGamepadKeys(CInstance* self, CInstance*, Value* result, int, Value**) {
    return CopyOf(self, result, GLOBAL_ACS_JOYPAD);
}

// Writes the three binding maps to the ini file's ACS_CONTROLS section.
Value* twl_Script_ACS_saveConfig(CInstance* self, CInstance*, Value* result, int argc, Value** args) {
    const Val none;
    CallWith(self, self, FUNC_ini_open, {argc > 0 ? args[0] : none.Raw()});
    const Val section(kSection);
    for (int k = 0; k < 3; ++k) {
        const Val key(kKeys[k]);
        const Val text = CallWith(self, self, FUNC_ds_map_write, {Slot(kSlots[k])});
        CallWith(self, self, FUNC_ini_write_string, {section.Raw(), key.Raw(), text.Raw()});
    }
    CallWith(self, self, FUNC_ini_close);
    return result;
}

// Replaces the three binding maps with those saved in the ini file, when all three are there and
// read as the save writes them; 1 when they were loaded.
Value* twl_Script_ACS_loadConfig(CInstance* self, CInstance*, Value* result, int argc, Value** args) {
    const Val none;
    CallWith(self, self, FUNC_ini_open, {argc > 0 ? args[0] : none.Raw()});
    const Val section(kSection);
    const Val empty("");
    Val texts[3];
    for (int k = 0; k < 3; ++k) {
        const Val key(kKeys[k]);
        texts[k] = CallWith(self, self, FUNC_ini_read_string, {section.Raw(), key.Raw(), empty.Raw()});
    }
    CallWith(self, self, FUNC_ini_close);
    for (int k = 0; k < 3; ++k)
        if (!texts[k].IsString() || !*texts[k].Text() || !SavedMapIsSound(self, texts[k], k == 2))
            return Result(result, 0);
    for (int k = 0; k < 3; ++k) CallWith(self, self, FUNC_ds_map_read, {Slot(kSlots[k]), texts[k].Raw()});
    return Result(result, 1);
}

// Destroys the four maps; the globals keep their ids.
Value* twl_Script_ACS_free(CInstance* self, CInstance*, Value* result, int, Value**) {
    for (int slot : {GLOBAL_ACS_KEYBOARD, GLOBAL_ACS_JOYPAD, GLOBAL_ACS_JOYCONF, GLOBAL_ACS_MONITOR})
        CallWith(self, self, FUNC_ds_map_destroy, {Slot(slot)});
    return result;
}
