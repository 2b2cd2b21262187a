// The keyboard, mouse and joystick built-ins: argument checks here, the work in
// the input module.
#include <cmath>
#include <string>

#include "Files/Base/Common.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Register.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/Joystick.h"
#include "Files/Run/Run_State.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"
#include "Platform/Process.h"
#include "Platform/Timing.h"

namespace {

using fnarg::RoundedNumberOrError;

// Gives scripts access to the keyboard, mouse and joystick state that the input module holds. The
// check routines report that state as it stands, as 1 or 0, without taking in new messages. The
// clear and wait routines call Main_ProcessMessages first, so that input already waiting is
// counted before they act. The waits then block the script in a loop of short sleeps, handling
// messages between them. Joystick routines first turn the script's joystick number into a
// zero-based index.
constexpr int64_t WAIT_SLICE_US = 50000;

// Exactly 2 selects joystick 2; any other value joystick 1.
int JoystickId(Value* args) { return Code_GetArgReal(args, 0) == 2.0 ? 1 : 0; }
void Flag(Value* result, bool on) { Value_SetReal(result, on ? 1.0 : 0.0); }

bool g_DoubleClickEnabled = false;  // stored; nothing reads it

void F_KeyboardGetNumlock(Value* r, CInstance*, CInstance*, int, Value*) { Flag(r, IO_GetNumLock()); }
void F_KeyboardSetNumlock(Value*, CInstance*, CInstance*, int, Value* a) {
    // 0.5 and above asks for on, anything below for off: 0.4 switches the lock off.
    const bool wanted = Code_GetArgReal(a, 0) >= 0.5;
    // The lock is touched only when its state differs from the one wanted.
    if (wanted != IO_GetNumLock()) IO_SetNumLock(wanted);
}
void F_KeyboardKeyPress(Value*, CInstance*, CInstance*, int, Value* a) {
    // The flag tells the direction: true injects a key going down, false in the release routine
    // below a key coming up.
    IO_InjectKey(RoundedNumberOrError(a, 0), true);
}
void F_KeyboardKeyRelease(Value*, CInstance*, CInstance*, int, Value* a) {
    IO_InjectKey(RoundedNumberOrError(a, 0), false);
}
void F_KeyboardSetMap(Value*, CInstance*, CInstance*, int, Value* a) {
    IO_SetKeyMap(RoundedNumberOrError(a, 0), RoundedNumberOrError(a, 1));
}
void F_KeyboardGetMap(Value* r, CInstance*, CInstance*, int, Value* a) {
    Value_SetReal(r, IO_GetKeyMap(RoundedNumberOrError(a, 0)));
}
// Takes no key: the whole map is reset, not a single entry.
void F_KeyboardUnsetMap(Value*, CInstance*, CInstance*, int, Value*) { IO_ResetKeyMap(); }
void F_KeyboardCheck(Value* r, CInstance*, CInstance*, int, Value* a) {
    Flag(r, IO_KeyboardCheck(RoundedNumberOrError(a, 0)));
}
void F_KeyboardCheckPressed(Value* r, CInstance*, CInstance*, int, Value* a) {
    Flag(r, IO_KeyboardCheckPressed(RoundedNumberOrError(a, 0)));
}
void F_KeyboardCheckReleased(Value* r, CInstance*, CInstance*, int, Value* a) {
    Flag(r, IO_KeyboardCheckReleased(RoundedNumberOrError(a, 0)));
}
void F_KeyboardCheckDirect(Value* r, CInstance*, CInstance*, int, Value* a) {
    // The key code is cut to a whole number here, where the other key checks round it: 65.7 asks
    // about key 65, while keyboard_check would ask about key 66.
    Flag(r, IO_DirectKeyDown(Common_TruncToInt32(Code_GetArgReal(a, 0))));
}
void F_MouseCheckButton(Value* r, CInstance*, CInstance*, int, Value* a) {
    Flag(r, IO_CheckMouseButton(RoundedNumberOrError(a, 0), 0));
}
void F_MouseCheckButtonPressed(Value* r, CInstance*, CInstance*, int, Value* a) {
    Flag(r, IO_CheckMouseButtonPressed(RoundedNumberOrError(a, 0), 0));
}
void F_MouseCheckButtonReleased(Value* r, CInstance*, CInstance*, int, Value* a) {
    Flag(r, IO_CheckMouseButtonReleased(RoundedNumberOrError(a, 0), 0));
}
void F_MouseWheelUp(Value* r, CInstance*, CInstance*, int, Value*) { Flag(r, IO_MouseWheelUp(0)); }
void F_MouseWheelDown(Value* r, CInstance*, CInstance*, int, Value*) { Flag(r, IO_MouseWheelDown(0)); }

void F_JoystickExists(Value* r, CInstance*, CInstance*, int, Value* a) { Flag(r, Joystick_Exists(JoystickId(a))); }
void F_JoystickDirection(Value* r, CInstance*, CInstance*, int, Value* a) {
    Value_SetReal(r, Joystick_Direction(JoystickId(a)));
}
void F_JoystickName(Value* r, CInstance*, CInstance*, int, Value* a) {
    Value_Free(r);
    // The pointer from c_str() is used up within this one statement, so even a temporary string
    // lives long enough for the call.
    Value_SetString(r, Joystick_Name(JoystickId(a)).c_str());
}
void F_JoystickAxes(Value* r, CInstance*, CInstance*, int, Value* a) { Value_SetReal(r, Joystick_Axes(JoystickId(a))); }
void F_JoystickButtons(Value* r, CInstance*, CInstance*, int, Value* a) {
    Value_SetReal(r, Joystick_Buttons(JoystickId(a)));
}
void F_JoystickHasPov(Value* r, CInstance*, CInstance*, int, Value* a) { Flag(r, Joystick_HasPov(JoystickId(a))); }
void F_JoystickCheckButton(Value* r, CInstance*, CInstance*, int, Value* a) {
    // Read in a statement of its own, so argument 0 is handled before argument 1; within a single
    // call C++ would leave that order open.
    const int id = JoystickId(a);
    Flag(r, Joystick_CheckButton(id, RoundedNumberOrError(a, 1)));
}
// The axis is a template argument, so each axis gets its own function with the plain signature the
// table needs. A further axis takes only a new row.
template <JoystickAxis AXIS>
void F_JoystickPos(Value* r, CInstance*, CInstance*, int, Value* a) {
    Value_SetReal(r, Joystick_AxisPosition(JoystickId(a), AXIS));
}
void F_JoystickPov(Value* r, CInstance*, CInstance*, int, Value* a) { Value_SetReal(r, Joystick_Pov(JoystickId(a))); }

void F_KeyboardClear(Value*, CInstance*, CInstance*, int, Value* a) {
    const int32_t key = RoundedNumberOrError(a, 0);
    // Waiting messages are taken in before the key is cleared. The other way round, a press still
    // in the queue would arrive after the clear and show up as new input.
    Main_ProcessMessages();
    IO_ClearKey(key);
}
void F_MouseClear(Value*, CInstance*, CInstance*, int, Value* a) {
    const double button = Code_GetArgReal(a, 0);
    Main_ProcessMessages();
    // The fraction is dropped for this test, so -1 and -1.7 both mean every button and clear 1, 2
    // and 3. Other values are rounded to one button: 1.7 clears button 2.
    if (std::trunc(button) == -1.0) {
        for (int b = 1; b <= 3; ++b) IO_ClearMouseButton(b, 0);
    } else {
        IO_ClearMouseButton(Common_RoundToInt32(button), 0);
    }
}
void F_IoClear(Value*, CInstance*, CInstance*, int, Value*) {
    // As in the single clears, messages come first, so that input still queued is wiped along with
    // the rest.
    Main_ProcessMessages();
    IO_Clear();
}
void F_IoHandle(Value*, CInstance*, CInstance*, int, Value*) { Main_ProcessMessages(); }
void F_DeviceMouseDbclickEnable(Value*, CInstance*, CInstance*, int argc, Value* a) {
    // Anything but a single real argument leaves the setting as it was. Exactly 0.5 counts as off
    // here, unlike in keyboard_set_numlock.
    if (argc == 1 && a[0].Kind() == VALUE_REAL) g_DoubleClickEnabled = a[0].real > 0.5;
}

// The wait built-ins end when the input arrives, or when the game is closed
// meanwhile (nobody would be left to press a key).
void F_KeyboardWait(Value*, CInstance*, CInstance*, int, Value*) {
    // Zero means no key yet. Without this reset, a key pressed before the call would end the wait
    // at once.
    IO_SetKeyboardLastKey(0);
    Main_ProcessMessages();
    // The live value is read because it changes as messages are handled inside this loop. A key
    // already queued is seen before the first sleep, so the wait then ends without delay.
    while (IO_GetLiveLastKey() == 0 && g_RunState.running) {
        // Each sleep lasts 50 ms, which keeps the loop from using a whole processor core; a key
        // press or the closing of the game may be noticed that much late.
        Timing_Sleep(WAIT_SLICE_US);
        Main_ProcessMessages();
    }
}
void F_MouseWait(Value*, CInstance*, CInstance*, int, Value*) {
    // Forgets the last button, so that only a click handled from here on ends the wait.
    IO_SetMouseLastButtonBoth(0);
    Main_ProcessMessages();
    // When the game closes, the wait returns with no button recorded, so returning does not prove
    // that there was a click.
    while (IO_GetLiveLastButton() == 0 && g_RunState.running) {
        Timing_Sleep(WAIT_SLICE_US);
        Main_ProcessMessages();
    }
}
// Does nothing with its argument; the table row keeps the name callable.
void F_BrowserInputCapture(Value*, CInstance*, CInstance*, int, Value*) {}

}  // namespace

// The input built-ins, in their place among the interaction built-ins.
void InitInputFunctions() {
    // The last figure in a row is the argument count. Apart from F_DeviceMouseDbclickEnable, the
    // functions that read a[0] or a[1] do so without testing argc, so a row must state at least as
    // many arguments as its function reads: F_KeyboardSetMap needs its 2.
    Function_Register({
        {"keyboard_get_numlock", F_KeyboardGetNumlock, 0},
        {"keyboard_set_numlock", F_KeyboardSetNumlock, 1},
        {"keyboard_key_press", F_KeyboardKeyPress, 1},
        {"keyboard_key_release", F_KeyboardKeyRelease, 1},
        {"keyboard_set_map", F_KeyboardSetMap, 2},
        {"keyboard_get_map", F_KeyboardGetMap, 1},
        {"keyboard_unset_map", F_KeyboardUnsetMap, 0},
        {"keyboard_check", F_KeyboardCheck, 1},
        {"keyboard_check_pressed", F_KeyboardCheckPressed, 1},
        {"keyboard_check_released", F_KeyboardCheckReleased, 1},
        {"keyboard_check_direct", F_KeyboardCheckDirect, 1},
        {"mouse_check_button", F_MouseCheckButton, 1},
        {"mouse_check_button_pressed", F_MouseCheckButtonPressed, 1},
        {"mouse_check_button_released", F_MouseCheckButtonReleased, 1},
        {"mouse_wheel_up", F_MouseWheelUp, 0},
        {"mouse_wheel_down", F_MouseWheelDown, 0},
        {"joystick_exists", F_JoystickExists, 1},
        {"joystick_direction", F_JoystickDirection, 1},
        {"joystick_name", F_JoystickName, 1},
        {"joystick_axes", F_JoystickAxes, 1},
        {"joystick_buttons", F_JoystickButtons, 1},
        {"joystick_has_pov", F_JoystickHasPov, 1},
        {"joystick_check_button", F_JoystickCheckButton, 2},
        {"joystick_xpos", F_JoystickPos<JOY_AXIS_X>, 1},
        {"joystick_ypos", F_JoystickPos<JOY_AXIS_Y>, 1},
        {"joystick_zpos", F_JoystickPos<JOY_AXIS_Z>, 1},
        {"joystick_rpos", F_JoystickPos<JOY_AXIS_R>, 1},
        {"joystick_upos", F_JoystickPos<JOY_AXIS_U>, 1},
        {"joystick_vpos", F_JoystickPos<JOY_AXIS_V>, 1},
        {"joystick_pov", F_JoystickPov, 1},
        {"keyboard_clear", F_KeyboardClear, 1},
        {"mouse_clear", F_MouseClear, 1},
        {"io_clear", F_IoClear, 0},
        {"io_handle", F_IoHandle, 0},
        {"device_mouse_dbclick_enable", F_DeviceMouseDbclickEnable, 0},
        {"keyboard_wait", F_KeyboardWait, 0},
        {"mouse_wait", F_MouseWait, 0},
        {"browser_input_capture", F_BrowserInputCapture, 1},
    });
}
