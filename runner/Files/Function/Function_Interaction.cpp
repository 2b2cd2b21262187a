// The built-ins that talk to the player: messages, questions, text and number
// input (modal and asynchronous), the file choosers, the error and information
// boxes, the splash and show settings, the old message-styling stubs, and the
// high-score table's built-ins; then the input built-ins of the same registrar.
#include "Files/Function/Function_Interaction.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Dialog/InputQuery.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Register.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Graphics_API/Graphics_Window.h"
#include "Files/IO/File_Whitelist.h"
#include "Files/IO/IO_Main.h"
#include "Files/Run/Run_Score.h"
#include "Files/Run/Run_State.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"

// Puts up the game's dialogs and stores the settings that go with them. Each handler fills a
// result Value from an argument array and, where a dialog is modal, calls into InputQuery or
// Dialog and clears the input when it returns. Message and prompt texts pass through Expanded
// first, and Caption supplies the title. The splash and high-score setters write the shared
// g_SplashSettings and g_HighscoreSettings, which keep their values from call to call, so a setter
// must run before the show call it is meant for. InitInteractionFunctions ties the handlers to
// their script names and argument counts.
void InitInputFunctions();

// Starts with the defaults of the struct: no caption, 640 by 480, not full screen. Both the
// splash_set_ built-ins and the show_image, show_video and show_text built-ins write it, and
// nothing here puts the defaults back.
SplashSettings g_SplashSettings;

namespace {

using V = Value;
using I = CInstance;
using fnarg::FlagFromHalf;
using fnarg::Number;
using fnarg::RoundedNumber;
using fnarg::StringText;

// ---- dialog texts -----------------------------------------------------------------

// A string argument as dialog text: '#' a line break, "\#" a plain '#'.
std::string Expanded(const char* text) {
    std::string s = text ? text : "";
    // The expansion works in place, so it gets a writable copy. The vector takes only the
    // characters of the string, and the terminator has to be added by hand.
    std::vector<char> block(s.begin(), s.end());
    block.push_back('\0');
    const int n = String_ExpandHashNewlines(block.data());
    // The returned length counts, not the old one, because the text can shrink: the four
    // characters a\#b become the three characters a#b. A length of zero or less gives an empty
    // string.
    return std::string(block.data(), n > 0 ? size_t(n) : 0);
}

// A number as show_message prints it: whole numbers as integers, others with
// two decimals.
std::string MessageNumber(double d) {
    // snprintf cuts a longer number at 63 characters and still terminates it, so a huge value such
    // as 1e300 loses its tail but cannot overrun the buffer.
    char text[64];
    const int32_t whole = Common_RoundToInt32(d);
    // Comparing the rounded value with the original finds whole numbers: 3 prints as "3" and 2.5
    // as "2.50". A whole number outside the int32 range can never compare equal, so 3000000000
    // prints as "3000000000.00".
    if (double(whole) == d) std::snprintf(text, sizeof text, "%d", whole);
    else std::snprintf(text, sizeof text, "%.2f", d);
    return text;
}

// A null window caption becomes empty text, so the dialog calls below always get a readable
// string.
const char* Caption() {
    const char* caption = Window_GetCaption();
    return caption ? caption : "";
}

// The text of the message argument: a string expanded, anything else empty.
std::string Prompt(V* a, int i) { return Expanded(StringText(a, i)); }

// ---- messages and questions ------------------------------------------------------

// The text of show_message's argument, or false for a string with no text block.
bool MessageText(V* a, std::string* text) {
    // Strings and numbers take different routes: a string gets its '#' line breaks, a number goes
    // through MessageNumber. On false the text is left alone and the callers open no dialog.
    if (a[0].Kind() == VALUE_STRING) {
        if (!a[0].str) return false;
        *text = Expanded(a[0].str);
    } else {
        *text = MessageNumber(Number(a, 0));
    }
    return true;
}

// The result is set to 1 before anything can return, so the script gets a defined value even when
// no dialog opens.
void F_ShowMessage(V* r, I*, I*, int, V* a) {
    Value_SetReal(r, 1);
    std::string text;
    if (!MessageText(a, &text)) return;
    InputQuery_ShowMessage(Caption(), text.c_str());
    // The input is cleared only after the modal call has returned. The early return above skips
    // this, since no dialog was up.
    IO_Clear();
}

// The 1 written first survives only on the early return. Otherwise the value that
// InputQuery_ShowMessageAsync hands back replaces it.
void F_ShowMessageAsync(V* r, I*, I*, int, V* a) {
    Value_SetReal(r, 1);
    std::string text;
    if (!MessageText(a, &text)) return;
    Value_SetReal(r, InputQuery_ShowMessageAsync(Caption(), text.c_str()));
    IO_Clear();
}

// Unlike show_message, this one does not print numbers: Prompt turns an argument that is not a
// string into an empty question. The answer reaches the script as 1 or 0.
void F_ShowQuestion(V* r, I*, I*, int, V* a) {
    Value_SetReal(r, InputQuery_ShowQuestion(Caption(), Prompt(a, 0).c_str()) ? 1 : 0);
    IO_Clear();
}

void F_ShowQuestionAsync(V* r, I*, I*, int, V* a) {
    Value_SetReal(r, InputQuery_ShowQuestionAsync(Caption(), Prompt(a, 0).c_str()));
    IO_Clear();
}

// Both arguments must be strings, otherwise the result is not written at all. The two texts are
// handed over as they are, without the '#' expansion that prompts get, and the input is not
// cleared.
void F_GetLoginAsync(V* r, I*, I*, int argc, V* a) {
    if (argc != 2 || a[0].Kind() != VALUE_STRING || a[1].Kind() != VALUE_STRING) return;
    Value_SetReal(r, InputQuery_GetLoginAsync(a[0].str ? a[0].str : "", a[1].str ? a[1].str : ""));
}

// ---- text and number input ---------------------------------------------------------

void F_GetString(V* r, I*, I*, int, V* a) {
    // The empty string is the answer for a cancelled dialog and for the early return below. It is
    // replaced only when the dialog reports success.
    Value_SetString(r, "");
    std::string initial;
    if (a[1].Kind() == VALUE_STRING) {
        if (!a[1].str) return;
        initial = Expanded(a[1].str);
    } else {
        char text[64];
        // A numeric default always shows two decimals, whole or not: 5 becomes "5.00".
        // show_message would print the same number as "5".
        std::snprintf(text, sizeof text, "%.2f", Number(a, 1));
        initial = text;
    }
    std::string answer;
    // The answer is taken only when the call returns true, which tells an accepted empty text
    // apart from a cancelled dialog inside this function, though both give the script an empty
    // string.
    if (InputQuery_GetString(Caption(), Prompt(a, 0).c_str(), initial.c_str(), &answer))
        Value_SetString(r, answer.c_str());
    IO_Clear();
}

// The default text of get_integer and the async input forms: a string default
// expanded, a number rounded and printed as an integer. False for a string with
// no text block.
bool IntegerDefault(V* a, std::string* text) {
    // A string default is kept as text and need not look like a number. A numeric one loses its
    // fraction here, so 7.6 is offered as "8".
    if (a[1].Kind() == VALUE_STRING) {
        if (!a[1].str) return false;
        *text = Expanded(a[1].str);
        return true;
    }
    *text = std::to_string(RoundedNumber(a, 1));
    return true;
}

void F_GetInteger(V* r, I*, I*, int, V* a) {
    // A string default starts the result at 0 (its text is no number).
    Value_SetReal(r, a[1].Kind() == VALUE_STRING ? 0 : RoundedNumber(a, 1));
    std::string initial;
    // By now the result is already 0 for a string default, so returning without a dialog leaves a
    // defined value.
    if (!IntegerDefault(a, &initial)) return;
    std::string answer;
    // Cancelling keeps the result set at the top, the rounded default or 0. An accepted answer
    // goes through strtod, which reads the leading number and ignores the rest: "12abc" gives 12,
    // "abc" gives 0, and "3.7" stays 3.7 because nothing rounds it.
    if (InputQuery_GetString(Caption(), Prompt(a, 0).c_str(), initial.c_str(), &answer))
        Value_SetReal(r, std::strtod(answer.c_str(), nullptr));
    IO_Clear();
}

// Serves both get_string_async and get_integer_async. A numeric default is therefore rounded for
// both, so 7.6 is offered as "8" here while the modal get_string offers "7.60".
void F_GetStringAsync(V* r, I*, I*, int, V* a) {
    std::string initial;
    if (!IntegerDefault(a, &initial)) return Value_SetReal(r, 0);
    Value_SetReal(r, InputQuery_GetStringAsync(Caption(), Prompt(a, 0).c_str(), initial.c_str()));
}

// ---- file choosers -------------------------------------------------------------------

// Exactly `count` string arguments.
bool Strings(int argc, V* a, int count) {
    // The count is checked before the loop so that it never reads past the arguments that were
    // passed.
    if (argc != count) return false;
    for (int i = 0; i < count; ++i)
        if (a[i].Kind() != VALUE_STRING) return false;
    return true;
}
// Valid only for an argument already known to be a string, which Strings checks first. A string
// without a text block reads as empty.
const char* TextOf(V* a, int i) { return a[i].str ? a[i].str : ""; }

// A chosen path joins the open or save allowed-file list, so the file built-ins
// accept it outside the save area.
template <bool save, int count>
void F_GetFilename(V* r, I*, I*, int argc, V* a) {
    // Set first, so that wrong arguments and a cancelled dialog both give the script an empty
    // path.
    Value_SetString(r, "");
    if (!Strings(argc, a, count)) return;
    // The two-argument forms have no a[2] or a[3]. The test on count keeps them from being read
    // and passes null for the folder and the title instead.
    const char* folder = count == 4 ? TextOf(a, 2) : nullptr;
    const char* title = count == 4 ? TextOf(a, 3) : nullptr;
    std::string path;
    const bool chosen = save ? Dialog_GetSaveFileName(TextOf(a, 0), TextOf(a, 1), folder, title, &path)
                             : Dialog_GetOpenFileName(TextOf(a, 0), TextOf(a, 1), folder, title, &path);
    if (chosen && !path.empty()) {
        // The list follows the dialog: a path picked for opening joins only the read list, and one
        // picked for saving only the write list. The entry is made from the same text that is
        // returned, so the script must use the path unchanged to match it.
        File_AddToWhitelist(save ? &g_AllowedWriteList : &g_AllowedReadList, path.c_str(), false);
        Value_SetString(r, path.c_str());
    }
    // Also reached after a cancelled dialog, but not after wrong arguments, where no dialog was
    // shown.
    IO_Clear();
}

// ---- error and information boxes, stubs -------------------------------------------------

// With abort the error is fatal and ends the game as every fatal error does.
void F_ShowError(V*, I*, I*, int, V* a) {
    const char* text = StringText(a, 0);
    // The game's text is passed as data to a "%s" format, so percent signs in it are printed and
    // not taken as format directives.
    if (FlagFromHalf(a, 1)) Error_Raise("%s", text ? text : "");
    else Error_ShowAction(text ? text : "", false);
}

void F_ShowInfo(V*, I*, I*, int, V*) {
    LogConsole.Output("show_info(str) not supported\n");
    IO_Clear();
}
// Takes one argument by its table row but reads none. The 0 gives the script a defined result,
// which show_info does not set.
void F_LoadInfo(V* r, I*, I*, int, V*) {
    LogConsole.Output("load_info(str) not supported\n");
    Value_SetReal(r, 0);
}

// A stub that logs its line; `result` 1 or 0 sets that result, -1 leaves it,
// 2 sets the empty string; `clear` clears the input.
template <const char* line, int result, bool clear>
void F_Stub(V* r, I*, I*, int, V*) {
    // The line passes through "%s" and nothing is added to it, so each text below carries its own
    // newline.
    LogConsole.Output("%s", line);
    // The mode is a template constant, and a value other than 0, 1 or 2 writes no result. The
    // message-styling rows use -1 for this.
    if (result == 0 || result == 1) Value_SetReal(r, result);
    if (result == 2) Value_SetString(r, "");
    if (clear) IO_Clear();
}
// These are named arrays because a string literal cannot be a template argument. Each one gives
// F_Stub an instantiation of its own, so every stub row logs its own line.
constexpr char SHOW_MESSAGE_EXT[] = "show_message_ext(str,but1,but2,but3) not impleneted\n";
constexpr char MESSAGE_BACKGROUND[] = "message_background(back) not impleneted\n";
constexpr char MESSAGE_BUTTON[] = "message_button(spr) not impleneted\n";
constexpr char MESSAGE_ALPHA[] = "message_alpha(alpha) not impleneted\n";
constexpr char MESSAGE_TEXT_FONT[] = "message_text_font(name,size,color,style) not impleneted\n";
constexpr char MESSAGE_BUTTON_FONT[] = "message_button_font(name,size,color,style) not impleneted\n";
constexpr char MESSAGE_INPUT_FONT[] = "message_input_font(name,size,color,style) not impleneted\n";
constexpr char MESSAGE_MOUSE_COLOR[] = "message_mouse_color(col) not impleneted\n";
constexpr char MESSAGE_INPUT_COLOR[] = "message_input_color(col) not impleneted\n";
constexpr char MESSAGE_POSITION[] = "message_position(x,y) not impleneted\n";
constexpr char MESSAGE_SIZE[] = "message_size(w,h)not impleneted\n";
constexpr char MESSAGE_CAPTION[] = "message_caption(show,str) not impleneted\n";
constexpr char SHOW_MENU[] = "show_menu(str,default) not implemented.\n";
constexpr char SHOW_MENU_POS[] = "show_menu_pos(X,Y,str,default) not implemented.\n";
constexpr char GET_COLOR[] = "get_color(def) is not implemented\n";
// The two directory stubs are registered with mode 2, so a script sees the same empty string that
// a cancelled file chooser gives.
constexpr char GET_DIRECTORY[] = "get_directory(dname) not implemented.\n";
constexpr char GET_DIRECTORY_ALT[] = "get_directory_alt(capt,root) not implemented.\n";

// ---- splash and show settings ------------------------------------------------------------

void F_SplashSetCaption(V*, I*, I*, int, V* a) {
    const char* text = StringText(a, 0);
    // An argument with no text removes the caption, while an empty string stays a caption that was
    // set. The optional keeps the two cases apart.
    g_SplashSettings.caption = text ? std::optional<std::string>(text) : std::nullopt;
}
// One body serves all the on/off settings: the member pointer in the template argument picks the
// field, so a new flag needs only a field and a table row.
template <bool SplashSettings::*flag>
void F_SplashSetFlag(V*, I*, I*, int, V* a) {
    // The number is rounded before the test, so 0.4 becomes 0 and turns the flag off, 0.6 becomes
    // 1 and turns it on. Negative numbers turn it off.
    g_SplashSettings.*flag = RoundedNumber(a, 0) > 0;
}
void F_SplashSetSize(V*, I*, I*, int, V* a) {
    g_SplashSettings.width = RoundedNumber(a, 0);
    g_SplashSettings.height = RoundedNumber(a, 1);
}
void F_SplashSetColor(V*, I*, I*, int, V* a) { g_SplashSettings.colour = RoundedNumber(a, 0); }
// Kept as a double and not rounded like the other numeric settings, so a scale of 0.5 survives.
void F_SplashSetScale(V*, I*, I*, int, V* a) { g_SplashSettings.scale = Number(a, 0); }

const char* FileOf(V* a) {
    const char* file = StringText(a, 0);
    return file ? file : "";
}
// The second parameter is the position of the loop argument, not the flag itself: 1 for
// splash_show_video, and 2 for show_video, whose argument 1 is the full-screen flag. ShowImage and
// ShowText take the position of the delay in the same way.
void ShowVideo(V* a, int loop) {
    if (!InputQuery_ShowVideo(FileOf(a), RoundedNumber(a, loop) >= 1))
        Error_ShowAction("Video file not found (or name too long).", false);
    // Runs on failure as well, after the error has been reported.
    IO_Clear();
}
void ShowImage(V* a, int delay) {
    if (!InputQuery_ShowImage(FileOf(a), RoundedNumber(a, delay))) Error_ShowAction("Image file not found.", false);
    IO_Clear();
}
void ShowText(V* a, int delay) {
    if (!InputQuery_ShowText(FileOf(a), RoundedNumber(a, delay))) Error_ShowAction("Text file not found.", false);
    IO_Clear();
}
// Full screen and main window are set as opposites here, whereas the splash_set_ built-ins change
// each alone. The choice is stored for good, so a later splash_show_ call starts from it.
void SetFullScreen(V* a) {
    g_SplashSettings.fullScreen = RoundedNumber(a, 1) > 0;
    g_SplashSettings.mainWindow = !g_SplashSettings.fullScreen;
}
void F_SplashShowVideo(V*, I*, I*, int, V* a) { ShowVideo(a, 1); }
void F_SplashShowImage(V*, I*, I*, int, V* a) { ShowImage(a, 1); }
void F_SplashShowText(V*, I*, I*, int, V* a) { ShowText(a, 1); }
void F_ShowImage(V*, I*, I*, int, V* a) {
    // The settings go in before the show call starts, so that they already hold this call's values
    // while it runs.
    SetFullScreen(a);
    ShowImage(a, 2);
}
void F_ShowVideo(V*, I*, I*, int, V* a) {
    SetFullScreen(a);
    ShowVideo(a, 2);
}
void F_ShowText(V*, I*, I*, int, V* a) {
    SetFullScreen(a);
    g_SplashSettings.colour = RoundedNumber(a, 2);
    // The colour takes argument 2, which moves the delay to argument 3, one further than in
    // show_image.
    ShowText(a, 3);
}

// ---- the high-score table ------------------------------------------------------------------

void F_HighscoreShow(V*, I*, I*, int, V* a) {
    Highscore_Show(RoundedNumber(a, 0));
    IO_Clear();
}
void F_HighscoreSetBackground(V*, I*, I*, int, V* a) { g_HighscoreSettings.background = RoundedNumber(a, 0); }
void F_HighscoreSetBorder(V*, I*, I*, int, V* a) { g_HighscoreSettings.border = FlagFromHalf(a, 0); }
void F_HighscoreSetFont(V*, I*, I*, int, V* a) {
    const char* name = StringText(a, 0);
    // A missing or empty name leaves both the stored name and the stored size as they were.
    if (!name || !*name) return;
    g_HighscoreSettings.fontName = name;
    g_HighscoreSettings.fontSize = RoundedNumber(a, 1);
    LogConsole.Output("Function F_HighscoreSetFont has no implementation.\n\n");
}
void F_HighscoreSetStrings(V*, I*, I*, int, V* a) {
    // The texts may be null, so each is turned into an empty string before it is stored.
    const char* texts[3] = {StringText(a, 0), StringText(a, 1), StringText(a, 2)};
    g_HighscoreSettings.caption = texts[0] ? texts[0] : "";
    g_HighscoreSettings.nobody = texts[1] ? texts[1] : "";
    g_HighscoreSettings.hint = texts[2] ? texts[2] : "";
}
void F_HighscoreSetColors(V*, I*, I*, int, V* a) {
    g_HighscoreSettings.backColour = RoundedNumber(a, 0);
    g_HighscoreSettings.newColour = RoundedNumber(a, 1);
    g_HighscoreSettings.otherColour = RoundedNumber(a, 2);
}
// Stores the look first and shows the table last, although the argument for Highscore_Show comes
// first in the list. The new settings remain for later highscore_show calls. An empty font name is
// stored here, where highscore_set_font would ignore it.
void F_HighscoreShowExt(V*, I*, I*, int, V* a) {
    g_HighscoreSettings.background = RoundedNumber(a, 1);
    g_HighscoreSettings.border = FlagFromHalf(a, 2);
    g_HighscoreSettings.newColour = RoundedNumber(a, 3);
    g_HighscoreSettings.otherColour = RoundedNumber(a, 4);
    const char* font = StringText(a, 5);
    g_HighscoreSettings.fontName = font ? font : "";
    g_HighscoreSettings.fontSize = RoundedNumber(a, 6);
    Highscore_Show(RoundedNumber(a, 0));
    IO_Clear();
}
void F_HighscoreClear(V*, I*, I*, int, V*) { Highscore_Reset(); }
void F_HighscoreAdd(V*, I*, I*, int, V* a) { Highscore_Add(StringText(a, 0), RoundedNumber(a, 1)); }
void F_HighscoreAddCurrent(V*, I*, I*, int, V*) {
    // The entry takes the running score and a fixed name; the player is not asked for one.
    Highscore_Add("DEFAULT", g_RunState.score);
    IO_Clear();
}
void F_HighscoreValue(V* r, I*, I*, int, V* a) { Value_SetReal(r, Highscore_GetValue(RoundedNumber(a, 0))); }
void F_HighscoreName(V* r, I*, I*, int, V* a) { Value_SetString(r, Highscore_GetName(RoundedNumber(a, 0))); }
// The rows from (x1, y1): names at the left, values ending at x2, a tenth of
// the height apart.
void F_DrawHighscore(V*, I*, I*, int, V* a) {
    // The corners (10, 20) and (210, 120) give a width of 200 and rows 10 apart. The differences
    // are rounded after the subtraction: from 0.4 to 10.6 the width is 10, where rounding each end
    // first would give 11.
    Highscore_Draw(RoundedNumber(a, 0), RoundedNumber(a, 1), Common_RoundToInt32(Number(a, 2) - Number(a, 0)),
                   Common_RoundToInt32((Number(a, 3) - Number(a, 1)) / 10));
}

}  // namespace

// The number in each Function_Row is the argument count of the built-in. Many handlers index their
// arguments without looking at argc, so the count must cover the highest index they read:
// F_HighscoreShowExt reads up to a[6] and is registered with 7. Change the two together.
void InitInteractionFunctions() {
    Function_Register({
        Function_Row<F_SplashSetCaption, 1>("splash_set_caption"),
        Function_Row<F_SplashSetFlag<&SplashSettings::fullScreen>, 1>("splash_set_fullscreen"),
        Function_Row<F_SplashSetFlag<&SplashSettings::border>, 1>("splash_set_border"),
        Function_Row<F_SplashSetSize, 2>("splash_set_size"),
        Function_Row<F_SplashSetFlag<&SplashSettings::adapt>, 1>("splash_set_adapt"),
        Function_Row<F_SplashSetFlag<&SplashSettings::top>, 1>("splash_set_top"),
        Function_Row<F_SplashSetColor, 1>("splash_set_color"),
        Function_Row<F_SplashSetFlag<&SplashSettings::mainWindow>, 1>("splash_set_main"),
        Function_Row<F_SplashSetScale, 1>("splash_set_scale"),
        Function_Row<F_SplashSetFlag<&SplashSettings::cursor>, 1>("splash_set_cursor"),
        Function_Row<F_SplashSetFlag<&SplashSettings::interrupt>, 1>("splash_set_interrupt"),
        Function_Row<F_SplashSetFlag<&SplashSettings::stopKey>, 1>("splash_set_stop_key"),
        Function_Row<F_SplashSetFlag<&SplashSettings::stopMouse>, 1>("splash_set_stop_mouse"),
        Function_Row<F_SplashShowVideo, 2>("splash_show_video"),
        Function_Row<F_SplashShowImage, 2>("splash_show_image"),
        Function_Row<F_SplashShowText, 2>("splash_show_text"),
        Function_Row<F_ShowImage, 3>("show_image"),
        Function_Row<F_ShowVideo, 3>("show_video"),
        Function_Row<F_ShowText, 4>("show_text"),
        Function_Row<F_ShowMessage, 1>("show_message"),
        Function_Row<F_ShowQuestion, 1>("show_question"),
        Function_Row<F_ShowMessageAsync, 1>("show_message_async"),
        Function_Row<F_ShowQuestionAsync, 1>("show_question_async"),
        Function_Row<F_ShowError, 2>("show_error"),
        Function_Row<F_ShowInfo, 0>("show_info"),
        Function_Row<F_LoadInfo, 1>("load_info"),
        Function_Row<F_HighscoreShow, 1>("highscore_show"),
        Function_Row<F_HighscoreSetBackground, 1>("highscore_set_background"),
        Function_Row<F_HighscoreSetBorder, 1>("highscore_set_border"),
        Function_Row<F_HighscoreSetFont, 3>("highscore_set_font"),
        Function_Row<F_HighscoreSetStrings, 3>("highscore_set_strings"),
        Function_Row<F_HighscoreSetColors, 3>("highscore_set_colors"),
        Function_Row<F_HighscoreShowExt, 7>("highscore_show_ext"),
        Function_Row<F_HighscoreClear, 0>("highscore_clear"),
        Function_Row<F_HighscoreAdd, 2>("highscore_add"),
        Function_Row<F_HighscoreAddCurrent, 0>("highscore_add_current"),
        Function_Row<F_HighscoreValue, 1>("highscore_value"),
        Function_Row<F_HighscoreName, 1>("highscore_name"),
        Function_Row<F_DrawHighscore, 4>("draw_highscore"),
        Function_Row<F_Stub<SHOW_MESSAGE_EXT, 1, true>, 4>("show_message_ext"),
        Function_Row<F_Stub<MESSAGE_BACKGROUND, -1, false>, 1>("message_background"),
        Function_Row<F_Stub<MESSAGE_BUTTON, -1, false>, 1>("message_button"),
        Function_Row<F_Stub<MESSAGE_ALPHA, -1, false>, 1>("message_alpha"),
        Function_Row<F_Stub<MESSAGE_TEXT_FONT, -1, false>, 4>("message_text_font"),
        Function_Row<F_Stub<MESSAGE_BUTTON_FONT, -1, false>, 4>("message_button_font"),
        Function_Row<F_Stub<MESSAGE_INPUT_FONT, -1, false>, 4>("message_input_font"),
        Function_Row<F_Stub<MESSAGE_MOUSE_COLOR, -1, false>, 1>("message_mouse_color"),
        Function_Row<F_Stub<MESSAGE_INPUT_COLOR, -1, false>, 1>("message_input_color"),
        Function_Row<F_Stub<MESSAGE_POSITION, -1, false>, 2>("message_position"),
        Function_Row<F_Stub<MESSAGE_SIZE, -1, false>, 2>("message_size"),
        Function_Row<F_Stub<MESSAGE_CAPTION, -1, false>, 2>("message_caption"),
        Function_Row<F_Stub<SHOW_MENU, 0, true>, 2>("show_menu"),
        Function_Row<F_Stub<SHOW_MENU_POS, 0, true>, 4>("show_menu_pos"),
        Function_Row<F_GetInteger, 2>("get_integer"),
        Function_Row<F_GetStringAsync, 2>("get_integer_async"),
        Function_Row<F_GetString, 2>("get_string"),
        Function_Row<F_GetStringAsync, 2>("get_string_async"),
        Function_Row<F_GetLoginAsync, 2>("get_login_async"),
        Function_Row<F_Stub<GET_COLOR, 0, true>, 1>("get_color"),
        Function_Row<F_GetFilename<false, 2>, 2>("get_open_filename"),
        Function_Row<F_GetFilename<true, 2>, 2>("get_save_filename"),
        Function_Row<F_GetFilename<false, 4>, 4>("get_open_filename_ext"),
        Function_Row<F_GetFilename<true, 4>, 4>("get_save_filename_ext"),
        Function_Row<F_Stub<GET_DIRECTORY, 2, true>, 1>("get_directory"),
        Function_Row<F_Stub<GET_DIRECTORY_ALT, 2, true>, 2>("get_directory_alt"),
    });
    // Chained here so that one call to this function registers the dialog built-ins and the input
    // built-ins.
    InitInputFunctions();
}
