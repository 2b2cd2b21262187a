// Debug output, the debug-overlay switch, process priority, the window, the
// clipboard and the microsecond timer; InitMiscFunctions also registers the event, external-function,
// variable and date built-ins. The platform side is in Linux/Function_MiscM.
#include "Files/Function/Function_Misc.h"

#include <string>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Function/Function_Register.h"
#include "Files/Function/Function_String.h"
#include "Files/Function/Linux/Function_MiscM.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"
#include "Platform/Switches.h"
#include "Platform/Timing.h"

void InitEventFunctions();
void InitDateFunctions();
void InitExternalFunctions();

uint32_t DebugOverlayFlags = 0;

// Handles of the window and the graphics device as game code sees them: the
// addresses stay inside the runner.
constexpr intptr_t MISC_WINDOW_HANDLE = 1;
constexpr intptr_t MISC_DEVICE_HANDLE = 1;

void Misc_ShowDebugMessage(Value* value) {
    // The whole text with its line end in one write, however long: a message
    // is never cut, nor glued to the next one.
    std::string line;
    if (value->Kind() == VALUE_STRING) {
        // A string with no block prints as the C library prints a null text.
        line = value->str ? value->str : "(null)";
    } else {
        char* text = Value_ToString(value);
        line = text ? text : "";
        MemoryManager_Free(text);
    }
    line += '\n';
    DebugConsole.Write(line.data(), line.size());
}

ProgramPriority Misc_PriorityFor(int32_t p) {
    switch (p) {
        case -3: return {0, -15};
        case -2: return {1, -2};
        case -1: return {1, -1};
        case 1: return {1, 1};
        case 2: return {2, 2};
        case 3: return {3, 15};
        default: return {1, 0};
    }
}

namespace {

void F_ShowDebugMessage(Value*, CInstance*, CInstance*, int, Value* args) { Misc_ShowDebugMessage(&args[0]); }

void F_ShowDebugOverlay(Value*, CInstance*, CInstance*, int argc, Value* args) {
    if (argc != 1 || args[0].Kind() != VALUE_REAL) return;
    if (args[0].real > 0.5) DebugOverlayFlags |= DEBUG_OVERLAY_FRAME_TIME;
    else DebugOverlayFlags &= ~DEBUG_OVERLAY_FRAME_TIME;
}

void F_SetProgramPriority(Value*, CInstance*, CInstance*, int, Value* args) {
    double p;
    Value_GetNumber(&args[0], &p);
    MiscM_SetPriority(Misc_PriorityFor(Common_RoundToInt32(p)));
}

void F_SetApplicationTitle(Value*, CInstance*, CInstance*, int, Value* args) {
    if (args[0].Kind() == VALUE_STRING) MiscM_SetCaption(args[0].str);
}

void SetHandle(Value* result, intptr_t handle) {
    Value_Release(result);
    result->ptr = handle;
    result->kind = VALUE_PTR;
}
void F_WindowHandle(Value* result, CInstance*, CInstance*, int, Value*) {
    SetHandle(result, MiscM_MainWindow() ? MISC_WINDOW_HANDLE : 0);
}
void F_WindowDevice(Value* result, CInstance*, CInstance*, int, Value*) {
    SetHandle(result, MiscM_HasDevice() ? MISC_DEVICE_HANDLE : 0);
}

void F_ClipboardHasText(Value* result, CInstance*, CInstance*, int, Value*) {
    Value_SetReal(result, MiscM_ClipboardHasText() ? 1 : 0);
}

void F_ClipboardGetText(Value* result, CInstance*, CInstance*, int, Value*) {
    Value_Release(result);
    result->str = MiscM_ClipboardGetText();
    result->kind = VALUE_STRING;
}

void F_ClipboardSetText(Value* result, CInstance*, CInstance*, int, Value* args) {
    if (args[0].Kind() != VALUE_STRING) return;
    if (!args[0].str) {
        Value_SetReal(result, 0);
        return;
    }
    MiscM_ClipboardSetText(args[0].str);
}

// Microseconds since the runner's clock started, as a real: what game code
// times its own work with.
void F_GetTimer(Value* result, CInstance*, CInstance*, int, Value*) {
    Value_SetReal(result, static_cast<double>(Timing_Microseconds()));
}

}  // namespace

void InitMiscFunctions() {
    InitEventFunctions();
    // "-steam" and the data file's header can turn external calls off: the
    // built-ins then do not exist.
    if (!g_Switches.externalCallsOff) InitExternalFunctions();
    Function_Register({
        Function_Row<F_WindowHandle, 0>("window_handle"),
        Function_Row<F_WindowDevice, 0>("window_device"),
        Function_Row<F_ShowDebugMessage, 1>("show_debug_message"),
        Function_Row<F_ShowDebugOverlay, 1>("show_debug_overlay"),
        Function_Row<F_GetTimer, 0>("get_timer"),
        Function_Row<F_GetTimer, 0>("Vovo_GetTimer"),
        Function_Row<F_SetProgramPriority, 1>("set_program_priority"),
        Function_Row<F_SetApplicationTitle, 1>("set_application_title"),
    });
    InitVariableFunctions();
    Function_Register({
        Function_Row<F_ClipboardHasText, 0>("clipboard_has_text"),
        Function_Row<F_ClipboardSetText, 1>("clipboard_set_text"),
        Function_Row<F_ClipboardGetText, 0>("clipboard_get_text"),
    });
    InitDateFunctions();
}
