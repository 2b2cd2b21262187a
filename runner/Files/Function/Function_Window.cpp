// The display and window built-ins: the desktop mode, the cursor, the device
// reset switches, the drawing switches, and the game window's caption,
// cursor, colour, size, position and mouse. The work is in the display and
// window modules; without a window (headless) they answer from the stored state.
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Function/Function_Register.h"
#include "Files/Graphics_API/Graphics_Display.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_Window.h"
#include "Files/Run/Run_State.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"

namespace {

using V = Value;
using I = CInstance;

// Reals are read directly and other kinds go through Value_ToReal. The argument count isn't looked
// at here, so the index must stay below the count in the function's registration row.
double Real(V* a, int i) { return a[i].Kind() == VALUE_REAL ? a[i].real : Value_ToReal(&a[i]); }
// Used for positions, sizes, modes and colours; the size limits and display_reset use Trunc
// instead, so 640.9 can end up as 641 in one call and 640 in another.
int32_t Round(V* a, int i) { return Common_RoundToInt32(Real(a, i)); }
int32_t Trunc(V* a, int i) { return Common_TruncToInt32(Real(a, i)); }
// The threshold is 0.5, not "non-zero": 0.4 and all negative numbers are false, 0.5 is true.
bool Flag(V* a, int i) { return Real(a, i) >= 0.5; }
void Result(V* r, double d) { Value_SetReal(r, d); }

// ---- display --------------------------------------------------------------

void F_DisplayGetWidth(V* r, I*, I*, int, V*) { Result(r, Display_GetWidth()); }
void F_DisplayGetHeight(V* r, I*, I*, int, V*) { Result(r, Display_GetHeight()); }
void F_DisplayGetColordepth(V* r, I*, I*, int, V*) { Result(r, Display_GetColordepth()); }
void F_DisplayGetFrequency(V* r, I*, I*, int, V*) { Result(r, Display_GetFrequency()); }
void F_DisplayGetOrientation(V* r, I*, I*, int, V*) { Result(r, 0); }  // landscape
// A mode change resets the device whether or not the display took it.
void ResetAfter(V* r, bool ok) {
    Result(r, ok ? 1 : 0);
    GR_D3D_ResetDevice();
}
// The mode change is an argument of ResetAfter, so it has finished before the device is reset. The
// same order holds for the setters below.
void F_DisplaySetSize(V* r, I*, I*, int, V* a) { ResetAfter(r, Display_SetSize(Round(a, 0), Round(a, 1))); }
void F_DisplaySetColordepth(V* r, I*, I*, int, V* a) { ResetAfter(r, Display_SetColordepth(Round(a, 0))); }
void F_DisplaySetFrequency(V* r, I*, I*, int, V* a) { ResetAfter(r, Display_SetFrequency(Round(a, 0))); }
void F_DisplaySetAll(V* r, I*, I*, int, V* a) {
    ResetAfter(r, Display_SetMode(Round(a, 0), Round(a, 1), Round(a, 2), Round(a, 3)));
}
void F_DisplayTestAll(V* r, I*, I*, int, V* a) {
    // Only asks whether the mode would do, so unlike the setters it goes without a device reset.
    Result(r, Display_TestMode(Round(a, 0), Round(a, 1), Round(a, 2), Round(a, 3)) ? 1 : 0);
}
void F_DisplayReset(V*, I*, I*, int, V* a) {
    // Only the low eight bits are kept: 4 stays 4, while 260 also becomes 4 and -1 becomes 255.
    GR_D3D_SetMultisample(Trunc(a, 0) & 0xFF);
    // Truncation comes before the comparison, so 0.9 leaves vsync off and 1 turns it on, unlike
    // the 0.5 threshold of Flag.
    GR_D3D_SetVsync(Trunc(a, 1) >= 1);
    // The device isn't reset inside this call. Both settings are stored first and the flag then
    // leaves the reset to whoever reads it. The result value is not written.
    g_WindowState.displayResetRequest = true;
}
void F_DisplayMouseGetX(V* r, I*, I*, int, V*) { Result(r, Display_MouseGetX()); }
void F_DisplayMouseGetY(V* r, I*, I*, int, V*) { Result(r, Display_MouseGetY()); }
void F_DisplayMouseSet(V*, I*, I*, int, V* a) { Display_MouseSet(Round(a, 0), Round(a, 1)); }

// The drawing switches check their own argument: one real.
bool OneReal(int argc, V* a) {
    // The count is tested before the kind, so a[0] isn't read when the script passed nothing.
    if (argc != 1) {
        Error_ShowAction("Illegal argument count", false);
        return false;
    }
    // Nothing is converted here: a string holding a number is refused, where Real would hand it to
    // Value_ToReal.
    if (a[0].Kind() != VALUE_REAL) {
        Error_ShowAction("Illegal argument type", false);
        return false;
    }
    return true;
}
void F_DrawEnableDrawevent(V*, I*, I*, int argc, V* a) {
    // After a bad argument the switch keeps its earlier state; the same goes for the two setters
    // below.
    if (OneReal(argc, a)) g_RunState.drawing = a[0].real >= 0.5;
}
void F_DrawEnableSwfAA(V*, I*, I*, int argc, V* a) {
    if (OneReal(argc, a)) g_VectorAntiAlias = a[0].real >= 0.5;
}
void F_DrawSetSwfAALevel(V*, I*, I*, int argc, V* a) {
    if (!OneReal(argc, a)) return;
    const double level = a[0].real;
    // The level is clamped to 0 to 1 before it is stored as a float: -2 becomes 0, 0.25 stays 0.25
    // and 3 becomes 1.
    g_VectorAntiAliasLevel = level < 0 ? 0.0f : level > 1 ? 1.0f : float(level);
}
void F_DrawGetSwfAALevel(V* r, I*, I*, int argc, V*) {
    // A wrong count is reported and the result is left as the caller set it up.
    if (argc != 0) {
        Error_ShowAction("Illegal argument count", false);
        return;
    }
    // The stored float is widened again, so a level set as 0.1 reads back as about 0.1000000015.
    // Scripts comparing levels for equality will notice.
    Result(r, g_VectorAntiAliasLevel);
}

// ---- window ---------------------------------------------------------------

void F_Nothing(V*, I*, I*, int, V*) {}
// Answers for window properties whose setters are registered as F_Nothing: the set call is
// accepted without effect, so the get call reports 0 whatever was set.
void F_Zero(V* r, I*, I*, int, V*) { Result(r, 0); }
// Constant, because window_set_visible is registered as F_Nothing and can't change it.
void F_WindowGetVisible(V* r, I*, I*, int, V*) { Result(r, 1); }
void F_WindowSetFullscreen(V*, I*, I*, int, V* a) { Window_SetFullscreen(Flag(a, 0)); }
void F_WindowGetFullscreen(V* r, I*, I*, int, V*) { Result(r, Window_GetFullscreen() ? 1 : 0); }
void F_WindowSetCaption(V*, I*, I*, int, V* a) {
    // The caption is not converted from other kinds: a number is reported and the current caption
    // stays.
    if (a[0].Kind() != VALUE_STRING) {
        Error_ShowAction("Illegal argument type, expected a string", false);
        return;
    }
    // A string value may carry a null pointer, which is passed on as an empty caption.
    Window_SetCaption(a[0].str ? a[0].str : "");
}
void F_WindowGetCaption(V* r, I*, I*, int, V*) {
    const char* caption = Window_GetCaption();
    // The script gets a string in either case; a null caption reads as empty.
    Value_SetString(r, caption ? caption : "");
}
void F_WindowSetCursor(V*, I*, I*, int, V* a) { Window_SetCursor(Round(a, 0)); }
void F_WindowGetCursor(V* r, I*, I*, int, V*) { Result(r, Window_GetCursor()); }
// The signed result is reinterpreted as unsigned, so -1 arrives as 0xFFFFFFFF.
void F_WindowSetColour(V*, I*, I*, int, V* a) { Window_SetColour(uint32_t(Round(a, 0))); }
void F_WindowGetColour(V* r, I*, I*, int, V*) { Result(r, Window_GetColour()); }
// The four limit setters truncate, while window_set_size rounds. A limit of 640.9 is therefore
// 640, and a size of 640.9 is 641.
void F_WindowSetMinWidth(V*, I*, I*, int, V* a) { Window_SetMinWidth(Trunc(a, 0)); }
void F_WindowSetMaxWidth(V*, I*, I*, int, V* a) { Window_SetMaxWidth(Trunc(a, 0)); }
void F_WindowSetMinHeight(V*, I*, I*, int, V* a) { Window_SetMinHeight(Trunc(a, 0)); }
void F_WindowSetMaxHeight(V*, I*, I*, int, V* a) { Window_SetMaxHeight(Trunc(a, 0)); }
void F_WindowSetPosition(V*, I*, I*, int, V* a) { Window_SetPosition(Round(a, 0), Round(a, 1)); }
void F_WindowSetSize(V*, I*, I*, int, V* a) { Window_SetSize(Round(a, 0), Round(a, 1)); }
void F_WindowSetRectangle(V*, I*, I*, int, V* a) {
    Window_SetRectangle(Round(a, 0), Round(a, 1), Round(a, 2), Round(a, 3));
}
void F_WindowCenter(V*, I*, I*, int, V*) { Window_Center(); }
void F_WindowGetX(V* r, I*, I*, int, V*) { Result(r, Window_GetX()); }
void F_WindowGetY(V* r, I*, I*, int, V*) { Result(r, Window_GetY()); }
// Width and height are those of the client area, not of the desktop that display_get_width
// reports.
void F_WindowGetWidth(V* r, I*, I*, int, V*) { Result(r, Window_GetClientWidth()); }
void F_WindowGetHeight(V* r, I*, I*, int, V*) { Result(r, Window_GetClientHeight()); }
void F_WindowGetVisibleRects(V* r, I*, I*, int, V* a) {
    std::vector<double> rects;
    // The four rounded arguments go in as given, and the numbers found come back through the
    // vector as one flat list.
    Window_GetVisibleRects(Round(a, 0), Round(a, 1), Round(a, 2), Round(a, 3), rects);
    // The result has to be an array before elements can be written. With eight numbers the loop
    // writes index 7 first and 0 last. The test compares before it decrements, so the unsigned
    // counter stops cleanly after index 0, and an empty list makes no pass at all. An element that
    // can't be obtained is skipped.
    Value_SetRealArray(r, 0);
    // The last element first: the row is sized once.
    for (size_t i = rects.size(); i-- > 0;)
        if (Value* e = Value_GetArrayElementForWrite(r, int32_t(i))) Value_SetReal(e, rects[i]);
}
void F_WindowMouseGetX(V* r, I*, I*, int, V*) { Result(r, Window_GetMouseX()); }
void F_WindowMouseGetY(V* r, I*, I*, int, V*) { Result(r, Window_GetMouseY()); }
void F_WindowMouseSet(V*, I*, I*, int, V* a) { Window_SetMousePosition(Round(a, 0), Round(a, 1)); }
// The view number is only rounded here; whether it names a usable view is left to the window
// module.
void F_WindowViewMouseGetX(V* r, I*, I*, int, V* a) { Result(r, Window_GetViewMouseX(Round(a, 0))); }
void F_WindowViewMouseGetY(V* r, I*, I*, int, V* a) { Result(r, Window_GetViewMouseY(Round(a, 0))); }
// Scripts pass no view to this one, so the index is fixed at 0; the y version below does the same.
void F_WindowViewsMouseGetX(V* r, I*, I*, int, V*) { Result(r, Window_GetRoomMouseX(0)); }
void F_WindowViewsMouseGetY(V* r, I*, I*, int, V*) { Result(r, Window_GetRoomMouseY(0)); }

}  // namespace

void InitDisplayFunctions() {
    // The drawing switches are plain rows because they check argc and the kinds themselves. The
    // others go through Function_Row with their count as a template argument and don't look at
    // argc, so that number must cover the highest argument index the function reads.
    Function_Register({
        Function_Row<F_DisplayGetWidth, 0>("display_get_width"),
        Function_Row<F_DisplayGetHeight, 0>("display_get_height"),
        Function_Row<F_DisplayGetColordepth, 0>("display_get_colordepth"),
        Function_Row<F_DisplayGetFrequency, 0>("display_get_frequency"),
        Function_Row<F_DisplayGetOrientation, 0>("display_get_orientation"),
        Function_Row<F_DisplaySetSize, 2>("display_set_size"),
        Function_Row<F_DisplaySetColordepth, 1>("display_set_colordepth"),
        Function_Row<F_DisplaySetFrequency, 1>("display_set_frequency"),
        Function_Row<F_DisplaySetAll, 4>("display_set_all"),
        Function_Row<F_DisplayTestAll, 4>("display_test_all"),
        // The table gives display_reset one argument; it reads two.
        Function_Row<F_DisplayReset, 2>("display_reset"),
        Function_Row<F_DisplayMouseGetX, 0>("display_mouse_get_x"),
        Function_Row<F_DisplayMouseGetY, 0>("display_mouse_get_y"),
        Function_Row<F_DisplayMouseSet, 2>("display_mouse_set"),
        {"draw_enable_drawevent", F_DrawEnableDrawevent, 1},
        {"draw_enable_swf_aa", F_DrawEnableSwfAA, 1},
        {"draw_set_swf_aa_level", F_DrawSetSwfAALevel, 1},
        {"draw_get_swf_aa_level", F_DrawGetSwfAALevel, 0},
    });
}

void InitWindowFunctions() {
    // Both spellings of color share one function, so they read and write the same state. The
    // F_Nothing rows keep a name callable although it does nothing, including window_default and
    // the two view mouse setters. When one of those setters gets a real body, its getter here has
    // to change from the constant as well.
    Function_Register({
        Function_Row<F_Nothing, 1>("window_set_visible"),
        Function_Row<F_WindowGetVisible, 0>("window_get_visible"),
        Function_Row<F_WindowSetFullscreen, 1>("window_set_fullscreen"),
        Function_Row<F_WindowGetFullscreen, 0>("window_get_fullscreen"),
        Function_Row<F_Nothing, 1>("window_set_showborder"),
        Function_Row<F_Zero, 0>("window_get_showborder"),
        Function_Row<F_Nothing, 1>("window_set_showicons"),
        Function_Row<F_Zero, 0>("window_get_showicons"),
        Function_Row<F_Nothing, 1>("window_set_stayontop"),
        Function_Row<F_Zero, 0>("window_get_stayontop"),
        Function_Row<F_Nothing, 1>("window_set_sizeable"),
        Function_Row<F_Zero, 0>("window_get_sizeable"),
        Function_Row<F_WindowSetCaption, 1>("window_set_caption"),
        Function_Row<F_WindowGetCaption, 0>("window_get_caption"),
        Function_Row<F_WindowSetCursor, 1>("window_set_cursor"),
        Function_Row<F_WindowGetCursor, 0>("window_get_cursor"),
        Function_Row<F_WindowSetColour, 1>("window_set_color"),
        Function_Row<F_WindowSetColour, 1>("window_set_colour"),
        Function_Row<F_WindowGetColour, 0>("window_get_color"),
        Function_Row<F_WindowGetColour, 0>("window_get_colour"),
        Function_Row<F_WindowSetMinWidth, 1>("window_set_min_width"),
        Function_Row<F_WindowSetMaxWidth, 1>("window_set_max_width"),
        Function_Row<F_WindowSetMinHeight, 1>("window_set_min_height"),
        Function_Row<F_WindowSetMaxHeight, 1>("window_set_max_height"),
        Function_Row<F_WindowSetPosition, 2>("window_set_position"),
        Function_Row<F_WindowSetSize, 2>("window_set_size"),
        Function_Row<F_WindowSetRectangle, 4>("window_set_rectangle"),
        Function_Row<F_WindowCenter, 0>("window_center"),
        Function_Row<F_Nothing, 0>("window_default"),
        Function_Row<F_WindowGetX, 0>("window_get_x"),
        Function_Row<F_WindowGetY, 0>("window_get_y"),
        Function_Row<F_WindowGetWidth, 0>("window_get_width"),
        Function_Row<F_WindowGetHeight, 0>("window_get_height"),
        Function_Row<F_WindowGetVisibleRects, 4>("window_get_visible_rects"),
        Function_Row<F_WindowMouseGetX, 0>("window_mouse_get_x"),
        Function_Row<F_WindowMouseGetY, 0>("window_mouse_get_y"),
        Function_Row<F_WindowMouseSet, 2>("window_mouse_set"),
        Function_Row<F_WindowViewMouseGetX, 1>("window_view_mouse_get_x"),
        Function_Row<F_WindowViewMouseGetY, 1>("window_view_mouse_get_y"),
        Function_Row<F_Nothing, 3>("window_view_mouse_set"),
        Function_Row<F_WindowViewsMouseGetX, 0>("window_views_mouse_get_x"),
        Function_Row<F_WindowViewsMouseGetY, 0>("window_views_mouse_get_y"),
        Function_Row<F_Nothing, 2>("window_views_mouse_set"),
    });
}
