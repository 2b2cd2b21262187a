// The gamepad built-ins: argument checks here, the work in the gamepad module.
// A pad outside the table gives 0 or does nothing, without an error.
#include <cstdio>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Register.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"

namespace {

using fnarg::RoundedNumberOrError;

// The pad named by the first argument, or null (with "Wrong number of
// arguments ..." when fewer than `needed` arguments came).
GamepadDevice* Pad(Value* result, int argc, Value* args, int needed) {
    // The result becomes a real 0 before any check, so a built-in that stops early has already
    // answered; callers overwrite it only once they hold a pad.
    Value_SetReal(result, 0.0);
    // This must come before args[0] is read, because a call may bring no arguments at all. Extra
    // arguments pass the test and are ignored.
    if (argc < needed) {
        Error_ShowAction("Wrong number of arguments to function or script.", false);
        return nullptr;
    }
    return Gamepad_Get(RoundedNumberOrError(args, 0));
}

void F_IsSupported(Value* r, CInstance*, CInstance*, int, Value*) { Value_SetReal(r, Gamepad_IsSupported() ? 1 : 0); }
void F_GetDeviceCount(Value* r, CInstance*, CInstance*, int, Value*) { Value_SetReal(r, g_GamepadCount); }
void F_IsConnected(Value* r, CInstance*, CInstance*, int argc, Value* a) {
    if (GamepadDevice* d = Pad(r, argc, a, 1)) Value_SetReal(r, d->IsConnected() ? 1 : 0);
}
void F_GetDescription(Value* r, CInstance*, CInstance*, int argc, Value* a) {
    GamepadDevice* d = Pad(r, argc, a, 1);
    // Without a pad the 0 left by Pad is replaced by an empty string, so game code gets a string
    // in both cases, even after the argument count error.
    Value_SetString(r, d ? d->GetDescription() : "");
}
void F_GetButtonThreshold(Value* r, CInstance*, CInstance*, int argc, Value* a) {
    if (GamepadDevice* d = Pad(r, argc, a, 1)) Value_SetReal(r, d->m_buttonThreshold);
}
void F_SetButtonThreshold(Value* r, CInstance*, CInstance*, int argc, Value* a) {
    GamepadDevice* d = Pad(r, argc, a, 2);
    if (!d) return;
    const double v = Code_GetArgReal(a, 1);
    // The test is written as a negated range so that NaN, which fails both comparisons, is refused
    // too. The ends 0 and 1 are accepted; 1.01 is reported and the old threshold stays.
    if (!(v >= 0.0 && v <= 1.0)) {
        Error_ShowAction("Button threshold is outside the accepted range", false);
        return;
    }
    d->m_buttonThreshold = static_cast<float>(v);
}
void F_GetAxisDeadzone(Value* r, CInstance*, CInstance*, int argc, Value* a) {
    if (GamepadDevice* d = Pad(r, argc, a, 1)) Value_SetReal(r, d->m_axisDeadZone);
}
void F_SetAxisDeadzone(Value* r, CInstance*, CInstance*, int argc, Value* a) {
    GamepadDevice* d = Pad(r, argc, a, 2);
    if (!d) return;
    const double v = Code_GetArgReal(a, 1);
    // Same negated form as the button threshold: NaN and values outside 0 to 1 are reported and
    // leave the stored dead zone as it was.
    if (!(v >= 0.0 && v <= 1.0)) {
        Error_ShowAction("Axis dead zone is outside the accepted range", false);
        return;
    }
    d->m_axisDeadZone = static_cast<float>(v);
}
void F_ButtonCount(Value* r, CInstance*, CInstance*, int argc, Value* a) {
    if (GamepadDevice* d = Pad(r, argc, a, 1)) Value_SetReal(r, d->GetButtonCount());
}
void F_AxisCount(Value* r, CInstance*, CInstance*, int argc, Value* a) {
    if (GamepadDevice* d = Pad(r, argc, a, 1)) Value_SetReal(r, d->GetAxisCount());
}

// The device test is a template argument, so the down, pressed and released built-ins share this
// body while each instantiation is still a plain function that fits the registration table.
template <bool (GamepadDevice::*TEST)(int32_t) const>
void F_ButtonTest(Value* r, CInstance*, CInstance*, int argc, Value* a) {
    // Called before the pad lookup, so it also runs when the pad turns out to be missing or the
    // argument count is wrong.
    Gamepad_WarnUnsupported();
    GamepadDevice* d = Pad(r, argc, a, 2);
    // The game's button number goes through Gamepad_MapButton together with the pad index, so the
    // device is asked about its own mapped index and not about the number the game passed.
    if (d)
        Value_SetReal(r, (d->*TEST)(Gamepad_MapButton(RoundedNumberOrError(a, 0), RoundedNumberOrError(a, 1))) ? 1 : 0);
}
void F_ButtonValue(Value* r, CInstance*, CInstance*, int argc, Value* a) {
    Gamepad_WarnUnsupported();
    GamepadDevice* d = Pad(r, argc, a, 2);
    // Unlike the button tests, the device's value goes back as it is and is not reduced to 0 or 1.
    if (d) Value_SetReal(r, d->ButtonValue(Gamepad_MapButton(RoundedNumberOrError(a, 0), RoundedNumberOrError(a, 1))));
}
void F_AxisValue(Value* r, CInstance*, CInstance*, int argc, Value* a) {
    Gamepad_WarnUnsupported();
    GamepadDevice* d = Pad(r, argc, a, 2);
    if (d) Value_SetReal(r, d->AxisValue(Gamepad_MapAxis(RoundedNumberOrError(a, 0), RoundedNumberOrError(a, 1))));
}
void F_SetVibration(Value* r, CInstance*, CInstance*, int argc, Value* a) {
    Gamepad_WarnUnsupported();
    GamepadDevice* d = Pad(r, argc, a, 3);
    // The two strengths are only narrowed to float here; no range is checked, unlike the threshold
    // and dead zone setters.
    if (d) d->SetVibration(static_cast<float>(Code_GetArgReal(a, 1)), static_cast<float>(Code_GetArgReal(a, 2)));
}
void F_SetColour(Value* r, CInstance*, CInstance*, int argc, Value* a) {
    Gamepad_WarnUnsupported();
    GamepadDevice* d = Pad(r, argc, a, 2);
    if (!d) return;
    // The game's colours are 0xBBGGRR.
    const uint32_t colour = static_cast<uint32_t>(Common_RoundToInt32(Code_GetArgReal(a, 1)));
    // Red and blue trade places, green stays, and bit 24 is set on top. For example 0x123456 gives
    // 0x560000, 0x3400 and 0x12, together 0x01563412. Black becomes 0x01000000, so the word is
    // never zero.
    const uint32_t rgb = 0x01000000u | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    LogConsole.Output("setting pad color to 0x%x\n", rgb);
    d->SetColour(rgb);
}

}  // namespace

void InitGamepadFunctions() {
    // Rows with -1 are the ones whose functions check the argument count themselves through Pad;
    // the two rows with 0 read no arguments. Both spellings of the colour built-in share one
    // function.
    Function_Register({
        {"gamepad_is_supported", F_IsSupported, 0},
        {"gamepad_get_device_count", F_GetDeviceCount, 0},
        {"gamepad_is_connected", F_IsConnected, -1},
        {"gamepad_get_description", F_GetDescription, -1},
        {"gamepad_get_button_threshold", F_GetButtonThreshold, -1},
        {"gamepad_set_button_threshold", F_SetButtonThreshold, -1},
        {"gamepad_get_axis_deadzone", F_GetAxisDeadzone, -1},
        {"gamepad_set_axis_deadzone", F_SetAxisDeadzone, -1},
        {"gamepad_button_count", F_ButtonCount, -1},
        {"gamepad_button_check", F_ButtonTest<&GamepadDevice::ButtonDown>, -1},
        {"gamepad_button_check_pressed", F_ButtonTest<&GamepadDevice::ButtonPressed>, -1},
        {"gamepad_button_check_released", F_ButtonTest<&GamepadDevice::ButtonReleased>, -1},
        {"gamepad_button_value", F_ButtonValue, -1},
        {"gamepad_axis_count", F_AxisCount, -1},
        {"gamepad_axis_value", F_AxisValue, -1},
        {"gamepad_set_vibration", F_SetVibration, -1},
        {"gamepad_set_color", F_SetColour, -1},
        {"gamepad_set_colour", F_SetColour, -1},
    });
    Gamepad_Init();
}
