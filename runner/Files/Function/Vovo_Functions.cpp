// The platform built-ins, the per-step platform update with its pause event,
// and the platform's constants and read-only built-in variables. The runner
// answers as the desktop platform the games are written for: os_type 0
// (os_windows), no device kind (-1) and no browser (-1); the version is the
// kernel's. Services this platform lacks keep their built-ins, which answer
// neutral results (Vovo_Stubs.cpp for the other platforms' services).
#include "Files/Function/Vovo_Functions.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Base/Form_State.h"
#include "Files/Base/Game_State.h"
#include "Files/Function/Achievement_Cache.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Register.h"
#include "Files/Function/Linux/Function_MiscM.h"
#include "Files/Function/Vovo_StubTable.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_Window.h"
#include "Files/IO/Async_Requests.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/LoadSave.h"
#include "Files/IO/Service_Ticks.h"
#include "Files/Run/Run_Draw.h"
#include "Files/Run/Run_State.h"
#include "Files/Support/Support_Base64.h"
#include "Files/Support/Support_MD5.h"
#include "Files/Support/Support_SHA1.h"
#include "Files/Value/Code_Constant.h"
#include "Files/Value/Code_ConstantTable.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"
#include "Platform/Process.h"
#include "Platform/Switches.h"

namespace {

constexpr double OS_TYPE_DESKTOP = 0;  // os_win32 / os_windows
constexpr double OS_DEVICE_NONE = -1;  // the back end has no device kind
constexpr double BROWSER_NOT_A_BROWSER = -1;
constexpr double DISPLAY_DPI = 96;
// Valid device numbers run from 0 to 9. The button, raw and GUI mouse built-ins compare with this
// limit before they query a device.
constexpr int MOUSE_DEVICES = 10;
// Stands in for an offset the game did not give: display_set_gui_size passes it for both axes, and
// display_set_gui_maximise for each offset left out of the call.
constexpr float GUI_NO_OFFSET = 2147483648.0f;
// The size, closing zero included, of the stack buffer in which OpenPage builds a local file's
// path.
constexpr size_t URL_PATH_LIMIT = 1024;

// The pause event: set by the window's deactivation, active for one step.
struct PauseEvent {
    // Set by Vovo_SignalPauseEvent and consumed by the next Vovo_Tick. Being a flag and not a
    // count, it merges several signals between two ticks into one event.
    bool pending = false;
    // What os_is_paused reports. Only Vovo_Tick raises it, and it holds until the following tick
    // unless another signal has arrived by then.
    bool active = false;
};
PauseEvent g_Pause;

// Shared tail of the variable getters. The old content of out is released before the number goes
// in, since a value that held a string or an array would otherwise lose its reference without a
// release. The return value tells the variable system that the read succeeded.
bool SetNumber(Value* out, double d) {
    Value_Free(out);
    Value_SetReal(out, d);
    return true;
}

bool GV_OsType(CInstance*, int32_t, Value* out) { return SetNumber(out, OS_TYPE_DESKTOP); }
bool GV_OsDevice(CInstance*, int32_t, Value* out) { return SetNumber(out, OS_DEVICE_NONE); }
// The number packs the kernel's version as major * 65536 + minor, so 6.1 reads as 6 * 65536 + 1 =
// 393217. It is -1 when the version cannot be read. The kernel is asked again on each read.
bool GV_OsVersion(CInstance*, int32_t, Value* out) { return SetNumber(out, Vovo_GetOSVersion()); }
bool GV_OsBrowser(CInstance*, int32_t, Value* out) { return SetNumber(out, BROWSER_NOT_A_BROWSER); }
// With no browser around the game, the browser's size is answered with the back buffer's, read
// afresh each time so that it follows a resize.
bool GV_BrowserWidth(CInstance*, int32_t, Value* out) { return SetNumber(out, Vovo_GetBackBufferWidth()); }
bool GV_BrowserHeight(CInstance*, int32_t, Value* out) { return SetNumber(out, Vovo_GetBackBufferHeight()); }

// The values are those of every platform, so that one game can branch on them.
constexpr RunnerConstant PLATFORM_CONSTANTS[] = {
    // Operating systems
    {"os_unknown", -1},
    {"os_win32", 0},
    {"os_windows", 0},
    {"os_macosx", 1},
    {"os_psp", 2},
    {"os_ios", 3},
    {"os_android", 4},
    {"os_symbian", 5},
    {"os_linux", 6},
    {"os_winphone", 7},
    {"os_tizen", 8},
    {"os_win8native", 9},
    {"os_llvm_win32", 65536},
    {"os_llvm_macosx", 65537},
    {"os_llvm_psp", 65538},
    {"os_llvm_ios", 65539},
    {"os_llvm_android", 65540},
    {"os_llvm_symbian", 65541},
    {"os_llvm_linux", 65542},
    {"os_llvm_winphone", 65543},
    // Devices
    {"device_ios_unknown", -1},
    {"device_ios_iphone", 0},
    {"device_ios_iphone_retina", 1},
    {"device_ios_ipad", 2},
    {"device_ios_ipad_retina", 3},
    {"device_ios_iphone5", 4},
    {"device_emulator", 256},
    {"device_tablet", 2},
    // Browsers
    {"browser_not_a_browser", -1},
    {"browser_unknown", 0},
    {"browser_ie", 1},
    {"browser_firefox", 2},
    {"browser_chrome", 3},
    {"browser_safari", 4},
    {"browser_safari_mobile", 5},
    {"browser_opera", 6},
    {"browser_android_default", 7},
    {"browser_windows_store", 8},
    {"browser_tizen", 9},
    {"browser_ie_mobile", 10},
    // Achievement service
    {"of_challenge_win", 0},
    {"of_challenge_lose", 1},
    {"of_challenge_tie", 2},
    {"leaderboard_type_number", 0},
    {"leaderboard_type_time_mins_secs", 1},
    {"achievement_our_info", 1002},
    {"achievement_friends_info", 1003},
    {"achievement_leaderboard_info", 1004},
    {"achievement_achievement_info", 1005},
    {"achievement_pic_loaded", 1006},
    {"achievement_challenge_completed", 1007},
    {"achievement_challenge_completed_by_remote", 1008},
    {"achievement_challenge_received", 1009},
    {"achievement_challenge_list_received", 1010},
    {"achievement_challenge_launched", 1011},
    {"achievement_filter_all_players", 0},
    {"achievement_filter_friends_only", 1},
    {"achievement_filter_favorites_only", 2},
    {"achievement_type_achievement_challenge", 0},
    {"achievement_type_achievement_score", 1},
    // Assets
    {"asset_unknown", -1},
    {"asset_object", 0},
    {"asset_sprite", 1},
    {"asset_sound", 2},
    {"asset_room", 3},
    {"asset_background", 4},
    {"asset_path", 5},
    {"asset_script", 6},
    {"asset_font", 7},
    {"asset_timeline", 8},
    // Data structures
    {"ds_type_map", 1},
    {"ds_type_list", 2},
    {"ds_type_stack", 3},
    {"ds_type_queue", 4},
    {"ds_type_grid", 5},
    {"ds_type_priority", 6},
    // Social-network login modes
    {"fb_login_default", 0},
    {"fb_login_fallback_to_webview", 1},
    {"fb_login_no_fallback_to_webview", 2},
    {"fb_login_forcing_webview", 3},
    {"fb_login_use_system_account", 4},
    {"fb_login_forcing_safari", 5},
};

// ---- Results ------------------------------------------------------------------

void SetNoText(Value* result) { Stub_SetAnswer(result, StubAnswer::NoText); }
// Goes through c_str(), so the script's string ends at the first zero byte of the text.
void SetText(Value* result, const std::string& text) { Value_SetString(result, text.c_str()); }

// ---- Achievements ---------------------------------------------------------------
// The service behind them does nothing on this platform: only the argument
// checks show.

void F_AchievementAvailable(Value* result, CInstance*, CInstance*, int, Value*) {
    Value_SetReal(result, Achievement_IsAvailable() ? 1 : 0);
}

void F_AchievementPost(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // The answer is written before the check, so it is 0 whether or not the arguments pass. The
    // check's own result is dropped because no work depends on it.
    Value_SetReal(result, 0);
    Code_CheckArguments(argc, args, 2, VALUE_STRING, VALUE_REAL);
}

void F_AchievementEvent(Value* result, CInstance*, CInstance*, int, Value*) {
    Value_SetReal(result, 0);
    DebugConsole.Output("Calling F_Vovo_AchievementEvent\n");
}

void F_AchievementMapLeaderboard(Value* result, CInstance*, CInstance*, int argc, Value*) {
    Value_SetReal(result, 0);
    // Two and three arguments both pass in silence. Any other count is reported, and the answer
    // stays 0 either way.
    if (argc != 2 && argc != 3) Error_ShowAction("Illegal argument count", false);
}

// The achievement rows whose answer is fixed.
constexpr StubRow ACHIEVEMENT_ROWS[] = {
    {"achievement_login", 0},
    {"Vovo_LoginAchievements", 0},
    {"achievement_logout", 0},
    {"Vovo_LogoutAchievements", 0},
    {"achievement_reset", 0},
    {"achievement_show_achievements", 0},
    {"achievement_show_leaderboards", 0},
    {"achievement_load_friends", 0},
    {"achievement_load_progress", 0},
    {"achievement_get_challenges", 0},
    {"achievement_show", 2},
    {"achievement_load_leaderboard", 4},
    {"achievement_get_pic", 1},
    {"achievement_get_info", 1},
    {"achievement_send_challenge", 5},
    {"achievement_show_challenge_notifications", 3},
    {"achievement_map_achievement", 2, StubAnswer::Zero, nullptr, true},
    {"Vovo_OF_AddAchievement", 2, StubAnswer::Zero, nullptr, true},
    {"achievement_login_status", 0},
    {"Vovo_OF_IsOnline", 0},
    {"openfeint_start", 0},
    {"Vovo_OF_StartDashboard", 0},
    {"openfeint_send_challenge", 3, StubAnswer::Zero, nullptr, true},
    {"Vovo_OF_SendChallenge", 3, StubAnswer::Zero, nullptr, true},
    {"openfeint_send_social", 3, StubAnswer::Zero, nullptr, true},
    {"Vovo_OF_SendSocial", 3, StubAnswer::Zero, nullptr, true},
    {"openfeint_send_invite", 1, StubAnswer::Zero, nullptr, true},
    {"Vovo_OF_SendInvite", 1, StubAnswer::Zero, nullptr, true},
    {"openfeint_set_url", 1, StubAnswer::Zero, nullptr, true},
    {"Vovo_OF_SetURL", 1, StubAnswer::Zero, nullptr, true},
    {"openfeint_accept_challenge", 0, StubAnswer::EmptyText},
    {"Vovo_OF_AcceptChallenge", 0, StubAnswer::EmptyText},
    {"openfeint_send_result", 2, StubAnswer::Zero, nullptr, true},
    {"Vovo_OF_SendChallengeResult", 2, StubAnswer::Zero, nullptr, true},
};

// ---- Cloud ----------------------------------------------------------------------
// No cloud service here: no request is made, and the answer is the id the
// request would have received.

void F_CloudFileSave(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // Stands as the answer for each early return below: wrong arguments, a file found in neither
    // place, or a file that cannot be read.
    Value_SetReal(result, 0);
    if (!Code_CheckArguments(argc, args, 2, VALUE_STRING, VALUE_STRING)) return;
    const char* name = args[0].str ? args[0].str : "";
    // The save area is asked first, so a file the game has written hides an included file of the
    // same name. The path stays empty when neither place has it.
    std::string path = LoadSave_SaveFileExists(name) ? LoadSave_SavePath(name) : std::string();
    if (path.empty() && LoadSave_BundleFileExists(name)) path = LoadSave_BundlePath(name);
    size_t size = 0;
    // The file is read only to learn whether it can be; its content goes nowhere. An empty path
    // skips the read and takes the same error branch as a failed one.
    void* bytes = path.empty() ? nullptr : LoadSave_ReadWholeFile(path.c_str(), &size);
    if (!bytes) {
        // Shows the resolved path when the read failed, and the name the game passed when the file
        // was not found at all.
        LogConsole.Output("ERROR!!! :: Failed to open file: %s\n", path.empty() ? name : path.c_str());
        return;
    }
    // The block belongs to this function once it is read, and the error branch above has already
    // returned, so this is the one place that has to release it.
    MemoryManager_Free(bytes);
    // The counter is read but not advanced. Two saves with no HTTP request between them therefore
    // answer the same id.
    Value_SetReal(result, g_HttpRequestCounter);
}

void F_CloudStringSave(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    Value_SetReal(result, 0);
    if (!Code_CheckArguments(argc, args, 2, VALUE_STRING, VALUE_STRING)) return;
    // As with the file form, the id is the counter's present value and the counter does not move.
    // The two strings are checked for their kind and not used further.
    Value_SetReal(result, g_HttpRequestCounter);
}

void F_CloudSynchronise(Value* result, CInstance*, CInstance*, int, Value*) {
    Value_SetReal(result, g_HttpRequestCounter);
}

// ---- Web pages ------------------------------------------------------------------

bool StartsWithNoCase(const char* text, const char* prefix) {
    // Only the text is lowered, so the prefix must be given in lower case. A text shorter than the
    // prefix is no special case: its closing zero differs from the prefix's next character, and
    // the loop returns before reading past the end.
    for (; *prefix; ++text, ++prefix)
        if (std::tolower(static_cast<unsigned char>(*text)) != *prefix) return false;
    return true;
}

// Sorts the address into a local file or a URL, then hands it to OpenURL. The answer is OpenURL's:
// 0 when the launcher started, 1 when it did not. The refusals here also answer 0, after reporting
// an error. The url must not be null; F_UrlOpen passes "" in its place.
double OpenPage(const char* url) {
    const char* colon = std::strchr(url, ':');
    if (!colon || colon - url == 1) {
        // No scheme (or a drive letter): a file of the save area or the game's.
        char path[URL_PATH_LIMIT];
        // Each half needs both that the file exists and that its path could be built. If the save
        // area's half fails at either, the game's own files are tried, and path then holds the
        // bundle's version.
        const bool found = (LoadSave_SaveFileExists(url) && LoadSave_MakeSavePath(path, sizeof path, url)) ||
                           (LoadSave_BundleFileExists(url) && LoadSave_MakeBundlePath(path, sizeof path, url));
        if (!found) {
            Error_ShowAction(
                "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or "
                "included file.",
                false);
            return 0;
        }
        // An absolute path: "file://" + "/home/..." is the local file's URI.
        return OpenURL((std::string("file://") + path).c_str());
    }
    // Game code may not open local files by naming them itself.
    if (StartsWithNoCase(url, "file:/")) {
        Error_ShowAction("file URI protocol not support.", false);
        return 0;
    }
    return OpenURL(url);
}

// url_open and its two forms: the first argument alone counts.
void F_UrlOpen(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // The answer when the arguments are refused. Later arguments, such as those of url_open_ext
    // and url_open_full, are accepted without being read.
    Value_SetReal(result, 0);
    if (argc < 1) {
        Error_ShowAction("Illegal argument count", false);
        return;
    }
    if (args[0].Kind() != VALUE_STRING) {
        Error_ShowAction("Illegal argument type", false);
        return;
    }
    // A string value may carry a null pointer. It is turned into "" because OpenPage searches the
    // text straight away; having no colon, "" then goes through the file lookup.
    Value_SetReal(result, OpenPage(args[0].str ? args[0].str : ""));
}

// The strict form behind url_open. F_UrlOpen tolerates extra arguments for the longer forms, so
// the exact count has to be checked here before passing the call on.
void F_UrlOpenOne(Value* result, CInstance* self, CInstance* other, int argc, Value* args) {
    if (argc != 1) {
        Value_SetReal(result, 0);
        Error_ShowAction("Illegal argument count", false);
        return;
    }
    F_UrlOpen(result, self, other, argc, args);
}

void F_UrlGetDomain(Value* result, CInstance*, CInstance*, int, Value*) { SetText(result, "localhost"); }

// ---- Device, system and runner information --------------------------------------

void F_OsGetConfig(Value* result, CInstance*, CInstance*, int, Value*) {
    // An empty configuration name is answered as a string with no text, the same kind of answer
    // the hash built-ins give for bad input, and not as an ordinary empty string.
    if (g_GameHeader.configName.empty()) SetNoText(result);
    else SetText(result, g_GameHeader.configName);
}

void F_OsGetInfo(Value* result, CInstance*, CInstance*, int, Value*) {
    // Every call creates a new ds_map and answers its id, so the map is the game's to destroy.
    // Without a video subsystem or a current GL context the map comes back empty, but it still
    // exists.
    Value_SetReal(result, Vovo_GetVideoAdapterInfo());
}
// Both come from the first non-empty one of LC_ALL, LC_MESSAGES and LANG. "en_GB.UTF-8" gives
// language "en" and region "GB"; "C" gives "--" and an empty region.
void F_OsGetLanguage(Value* result, CInstance*, CInstance*, int, Value*) { SetText(result, Vovo_GetLanguage()); }
void F_OsGetRegion(Value* result, CInstance*, CInstance*, int, Value*) { SetText(result, Vovo_GetRegion()); }
// Reads the active flag and not the pending one, so a pause signalled in the middle of a step does
// not show before the next Vovo_Tick.
void F_OsIsPaused(Value* result, CInstance*, CInstance*, int, Value*) { Value_SetReal(result, g_Pause.active ? 1 : 0); }
void F_WindowHasFocus(Value* result, CInstance*, CInstance*, int, Value*) {
    Value_SetReal(result, Window_HasFocus() ? 1 : 0);
}
void F_OsIsNetworkConnected(Value* result, CInstance*, CInstance*, int, Value*) {
    // True when some interface other than loopback is up, running and has an address. That tells
    // of a local link, not that any particular host can be reached.
    Value_SetReal(result, Vovo_IsNetworkConnected() ? 1 : 0);
}
void F_DisplayGetDpi(Value* result, CInstance*, CInstance*, int, Value*) { Value_SetReal(result, DISPLAY_DPI); }

// A change made while the GUI is being drawn has to affect the drawing that follows in the same
// pass, so the transform is rebuilt at once. At other times nothing is applied here.
void ApplyGuiNowWhileDrawingIt() {
    if (Draw_IsDrawingGui()) Main_ApplyGuiTransform();
}

void F_DisplaySetGuiSize(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    Value_SetReal(result, 0);
    if (argc < 2) return;
    // A fixed size and a maximised GUI exclude each other. Maximising is switched off with neutral
    // scales and offsets, so that nothing from an earlier display_set_gui_maximise stays behind
    // beside the new size.
    Draw_SetGuiMaximise(false, 1, 1, GUI_NO_OFFSET, GUI_NO_OFFSET);
    Draw_SetGuiSize(fnarg::RoundedNumber(args, 0), fnarg::RoundedNumber(args, 1));
    ApplyGuiNowWhileDrawingIt();
}

void F_DisplaySetGuiMaximise(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    Value_SetReal(result, 0);
    // The defaults are scale 1 on both axes and no offsets. Arguments replace them from the front,
    // so a call with two gives both scales and leaves both offsets unset, and arguments past the
    // fourth are ignored.
    float v[4] = {1, 1, GUI_NO_OFFSET, GUI_NO_OFFSET};
    for (int i = 0; i < argc && i < 4; ++i) v[i] = fnarg::FloatNumber(args, i);
    // Drops the fixed size of an earlier display_set_gui_size, the mirror of what that built-in
    // does to the maximise settings. GuiSizeOrBackBuffer takes any size of zero or less as unset.
    Draw_SetGuiSize(-1, -1);
    Draw_SetGuiMaximise(true, v[0], v[1], v[2], v[3]);
    ApplyGuiNowWhileDrawingIt();
}

// Each axis falls back on its own: a GUI size of 640 by -1 over a 1280 by 720 back buffer gives
// 640 by 720.
void GuiSizeOrBackBuffer(int32_t& width, int32_t& height) {
    Draw_GetGuiSize(width, height);
    int32_t bw = 0, bh = 0;
    GR_D3D_GetBackBufferSize(bw, bh);
    if (width <= 0) width = bw;
    if (height <= 0) height = bh;
}
void F_DisplayGetGuiWidth(Value* result, CInstance*, CInstance*, int, Value*) {
    int32_t w = 0, h = 0;
    // Both axes are always worked out together; the width and height built-ins differ only in the
    // one they answer.
    GuiSizeOrBackBuffer(w, h);
    Value_SetReal(result, w);
}
void F_DisplayGetGuiHeight(Value* result, CInstance*, CInstance*, int, Value*) {
    int32_t w = 0, h = 0;
    GuiSizeOrBackBuffer(w, h);
    Value_SetReal(result, h);
}

// ---- Per-device mouse -------------------------------------------------------------

template <uint8_t (*test)(int button, int device)>
void F_DeviceMouseButton(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // One body serves the held, pressed and released queries, each with its own test function as
    // the template argument. Too few arguments or a device out of range answer 0 without a report.
    Value_SetReal(result, 0);
    if (argc < 2) return;
    // The device is rounded here, while the raw and GUI positions truncate it. A device of 9.6
    // becomes 10 and is refused here, but counts as 9 there.
    const int32_t device = fnarg::RoundedNumber(args, 0);
    if (device < 0 || device >= MOUSE_DEVICES) return;
    // The script passes the device first and the button second; the test function takes them the
    // other way round.
    Value_SetReal(result, test(fnarg::RoundedNumber(args, 1), device));
}

template <int32_t (*position)(int device)>
void F_DeviceMouseRoom(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    Value_SetReal(result, 0);
    if (argc < 1) return;
    // The position is already in room coordinates when the window code returns it, so nothing is
    // converted here. The device is rounded, 1.6 becoming 2.
    Value_SetReal(result, position(fnarg::RoundedNumber(args, 0)));
}

template <int32_t (*position)(int device)>
void F_DeviceMouseRaw(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    Value_SetReal(result, 0);
    if (argc < 1) return;
    // Truncated toward zero before the range check, so -0.5 becomes device 0 and is accepted.
    const int32_t device = fnarg::TruncatedNumber(args, 0);
    if (device >= 0 && device < MOUSE_DEVICES) Value_SetReal(result, position(device));
}

// The raw position carried into GUI units: the letterbox's left (top) edge
// removed and the window's width (height) scaled to the GUI size.
template <bool vertical>
void F_DeviceMouseToGui(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    Value_SetReal(result, 0);
    // A call without an argument can arrive because the function is registered for zero or one. It
    // is reported as an error and answers 0, as does an argument that is not a real.
    if (argc != 1 || !fnarg::HoldsReal(args, 0)) {
        Error_Show(
            vertical ? "Too few arguments to device_mouse_y_to_gui()" : "Too few arguments to device_mouse_x_to_gui()",
            false);
        return;
    }
    const int32_t device = fnarg::TruncatedNumber(args, 0);
    if (device < 0 || device >= MOUSE_DEVICES) return;
    int32_t l = 0, t = 0, r = 0, b = 0;
    Window_GetLetterboxRect(l, t, r, b);
    int32_t bw = 0, bh = 0;
    GR_D3D_GetBackBufferSize(bw, bh);
    int32_t gw = -1, gh = -1;
    Draw_GetGuiSize(gw, gh);
    // From here on a single axis is worked on: the top edge with the heights, or the left edge
    // with the widths.
    const int32_t edge = vertical ? t : l;
    const int32_t gui = vertical ? gh : gw;
    // The bars are taken as equally wide on both sides, so twice the near edge comes off. A 1280
    // wide back buffer with its left edge at 160 leaves 1280 - 320 = 960.
    const float span = static_cast<float>(vertical ? bh : bw) - 2.0f * static_cast<float>(edge);
    // With a GUI width of 480 over that span of 960 the scale is 0.5. An unset GUI size gives
    // scale 1, so only the edge is removed, and the test on span avoids a division by zero when
    // the bars take up everything.
    const float scale = gui > 0 && span != 0 ? static_cast<float>(gui) / span : 1.0f;
    const float raw = static_cast<float>(vertical ? IO_GetMouseY(device) : IO_GetMouseX(device));
    // With edge 160 and scale 0.5, a raw 400 gives 200 - 80 = 120. Positions inside the bar come
    // out negative, and flooring keeps them so: a raw 159 gives -0.5 and then -1, where truncation
    // would give 0, a position inside the GUI.
    Value_SetReal(result, std::floor(raw * scale - static_cast<float>(edge) * scale));
}

// ---- Hashes and encodings ---------------------------------------------------------
// A wrong count, another kind or a string with no text gives a string with no
// text and no error.

const char* TextArgument(int argc, Value* args) { return argc == 1 ? fnarg::StringText(args, 0) : nullptr; }

void F_Base64Encode(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    const char* text = TextArgument(argc, args);
    if (!text) return SetNoText(result);
    const size_t n = std::strlen(text);
    // The buffer is made with the size the encoder asks for, then cut to the count it reports as
    // written, so no filler bytes end up in the answer.
    std::string out(Base64_EncodedSize(n), '\0');
    out.resize(Base64_Encode(text, n, out.data()));
    SetText(result, out);
}

void F_Base64Decode(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    const char* text = TextArgument(argc, args);
    if (!text) return SetNoText(result);
    // Four characters hold at most three bytes. The division drops an incomplete last group, and
    // the 8 spare bytes make up for it: 11 characters give 6 + 8 = 14 bytes for at most 8 decoded
    // ones. The zero fill also ends the text for the string built below, even when nothing is
    // decoded.
    std::vector<char> out(std::strlen(text) / 4 * 3 + 8, '\0');
    Base64_Decode(text, out.size(), out.data(), true);
    // What follows a decoded zero byte is no part of the text.
    SetText(result, std::string(out.data()));
}

// Closes the context, so it must be called once, after the last MD5_Update. A context has to be
// initialised again before it can hash anything else.
std::string Md5Hex(MD5Context& c) {
    MD5_Final(&c);
    char hex[33];
    // Each byte writes two digits and a zero, and the next byte overwrites that zero. The last one
    // lands in hex[32], which is why the array has 33 places for 32 digits.
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", c.digest[i]);
    return hex;
}

// For data already in memory. F_HashFile feeds its context piece by piece and shares only the
// closing step, Md5Hex.
std::string Md5HexOf(const void* bytes, size_t n) {
    MD5Context c;
    MD5_Init(&c);
    MD5_Update(&c, bytes, n);
    return Md5Hex(c);
}

std::string Sha1Hex(SHA1Context& c) {
    // A digest that cannot be completed gives an empty text, and the digest words are then not
    // read.
    if (!SHA1_Result(&c)) return "";
    char hex[41];
    // The digest is five 32-bit words. Padding each to eight digits keeps leading zeros, so 0x1a
    // prints as 0000001a and the text is always 40 digits long.
    for (int i = 0; i < 5; ++i) std::snprintf(hex + 8 * i, 9, "%08x", c.digest[i]);
    return hex;
}

std::string Sha1HexOf(const void* bytes, size_t n) {
    SHA1Context c;
    SHA1_Reset(&c);
    SHA1_Input(&c, bytes, n);
    return Sha1Hex(c);
}

// The text as UTF-16 little-endian units.
std::vector<uint8_t> Utf16Bytes(const char* text) {
    std::vector<uint8_t> out;
    while (*text) {
        // The decoder moves text past the character it has read; that is the loop's only step
        // forward.
        const uint16_t unit = String_DecodeUtf8Char(&text);
        // The bytes are split off by hand, low one first, so the digest does not depend on the
        // machine's byte order. "A" gives 41 00, and the euro sign, U+20AC, gives AC 20.
        out.push_back(static_cast<uint8_t>(unit & 0xFF));
        out.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return out;
}

// The four string hashes are the four combinations of these flags. The unicode flag changes the
// bytes that are hashed, not the form of the answer: "abc" is hashed as 3 bytes in the utf8 forms
// and as 6 in the unicode ones, so their digests differ.
template <bool sha1, bool unicode>
void F_HashString(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    const char* text = TextArgument(argc, args);
    if (!text) return SetNoText(result);
    if (unicode) {
        const std::vector<uint8_t> units = Utf16Bytes(text);
        SetText(result, sha1 ? Sha1HexOf(units.data(), units.size()) : Md5HexOf(units.data(), units.size()));
    } else {
        const size_t n = std::strlen(text);
        SetText(result, sha1 ? Sha1HexOf(text, n) : Md5HexOf(text, n));
    }
}

// The file of the save area, else the game's; read in pieces.
template <bool sha1>
void F_HashFile(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    const char* name = TextArgument(argc, args);
    if (!name) return SetNoText(result);
    // The same lookup order as cloud_file_save: a file in the save area hides an included one of
    // the same name.
    std::string path = LoadSave_SaveFileExists(name) ? LoadSave_SavePath(name) : std::string();
    if (path.empty() && LoadSave_BundleFileExists(name)) path = LoadSave_BundlePath(name);
    // An empty path and a file that LoadSave_FileOpens turns down both become a null handle, so
    // the three ways to fail share the one exit below.
    std::FILE* f = path.empty() || !LoadSave_FileOpens(path.c_str()) ? nullptr : std::fopen(path.c_str(), "rb");
    if (!f) return SetNoText(result);
    MD5Context md5;
    SHA1Context sha;
    // Both contexts are prepared, although only the one chosen by the template flag is fed and
    // read.
    MD5_Init(&md5);
    SHA1_Reset(&sha);
    unsigned char piece[2048];
    size_t n;
    // The contexts carry their state between pieces, so the digest equals that of the whole file
    // while memory use stays fixed. A file of 5000 bytes arrives as 2048, 2048 and 904; only the
    // bytes really read are passed on.
    while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) {
        if (sha1) SHA1_Input(&sha, piece, n);
        else MD5_Update(&md5, piece, n);
    }
    std::fclose(f);
    SetText(result, sha1 ? Sha1Hex(sha) : Md5Hex(md5));
}

// ---- Runner switches --------------------------------------------------------------

void F_TwlReleaseMode(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    Value_SetReal(result, 0);
    if (argc != 1 || !fnarg::HoldsReal(args, 0)) {
        Error_Show("Too few arguments to twl_release_mode()", false);
        return;
    }
    // The test runs the opposite way to that of application_surface_draw_enable: an argument of 0
    // or 0.5 passes true, and 1 passes false.
    Main_SetReleaseMode(args[0].real <= 0.5);
}

void F_ApplicationSurfaceDrawEnable(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    Value_SetReal(result, 0);
    if (argc != 1 || !fnarg::HoldsReal(args, 0)) {
        Error_Show("Too few arguments to application_surface_draw_enable()", false);
        return;
    }
    // Strictly above a half counts as on, so exactly 0.5 switches the drawing off.
    Draw_SetApplicationSurfaceDrawEnable(args[0].real > 0.5);
}

void F_ApplicationSurfaceEnable(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    Value_SetReal(result, 0);
    // Unlike the draw switch above, a call without an argument is ignored with no report and the
    // setting stays as it was.
    if (argc >= 1) Draw_SetApplicationSurfaceEnable(fnarg::FlagAboveHalf(args, 0));
}

void F_ApplicationSurfaceIsEnabled(Value* result, CInstance*, CInstance*, int, Value*) {
    Value_SetReal(result, Draw_GetApplicationSurfaceEnable() ? 1 : 0);
}

void F_ApplicationGetPosition(Value* result, CInstance*, CInstance*, int, Value*) {
    int32_t l = 0, t = 0, r = 0, b = 0;
    Window_GetLetterboxRect(l, t, r, b);
    // The answer is one array in the order left, top, right, bottom: the edges of the rectangle
    // and not its width and height.
    Value_SetRealArray(result, 4, double(l), double(t), double(r), double(b));
}

// (game file, folder, ...): the runner ends this game at the end of the frame
// and starts the other one, with the folder as its save area, coming back to
// this game's file when that game ends.
void F_PlayerRun(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    Value_SetReal(result, 0);
    // A wrong count is always reported, but only fewer than two arguments stop the call. With two
    // or more it goes on, since just the file and the folder are read.
    if (argc != 4) Error_Show("Incorrect arguments to player_run()", false);
    if (argc < 2) return;
    const char* game = fnarg::TextOrEmpty(args, 0);
    std::string path;
    // Save area first, then the included files. A name found in neither still gets its save area
    // path, so a missing file is not noticed here.
    if (LoadSave_SaveFileExists(game)) path = LoadSave_SavePath(game);
    else if (LoadSave_BundleFileExists(game)) path = LoadSave_BundlePath(game);
    else path = LoadSave_SavePath(game);
    std::string folder = LoadSave_SavePath(fnarg::TextOrEmpty(args, 1));
    // Nothing has been recorded yet at this point, so a path that could not be made leaves the
    // running game untouched. The test also makes the folder.back() below valid, which needs a
    // text that is not empty.
    if (path.empty() || folder.empty()) return;
    // The folder is handed on with its closing slash, so "/saves/b" becomes "/saves/b/" and a
    // folder that already has one is left alone.
    if (folder.back() != '/') folder += '/';
    // The order of the arguments matters: the game to start, the game to come back to, then the
    // save folder. It is recorded before the end is requested, so that the change is in place when
    // the end is acted on.
    Main_SetPendingGameChange(path, Main_GetGameFileName(), folder);
    Main_RequestGameEnd();
}

void F_PlayerRestarted(Value* result, CInstance*, CInstance*, int, Value*) {
    Value_SetReal(result, Main_IsFirstTurn() ? 0 : 1);
}

void F_PlayerLaunchArgs(Value* result, CInstance*, CInstance*, int, Value*) {
    if (g_Switches.launcherAddress.empty()) SetNoText(result);
    else SetText(result, g_Switches.launcherAddress);
}

// The device and system built-ins whose answer never varies. Stub_Register takes the table as a
// template argument, so it must stay an object with static storage and cannot become a local.
constexpr StubRow FIXED_ROWS[] = {
    {"Vovo_GetPlatform", 0},
    {"Vovo_GetDevice", 0, StubAnswer::MinusOne},
    {"Vovo_GetCPUDetails", 0},
    {"os_powersave_enable", 1},
    {"os_lock_orientation", 1},
    {"device_ios_get_imagename", 0, StubAnswer::MinusOne},
    {"Vovo_SelectPicture", 0, StubAnswer::MinusOne},
    {"device_ios_get_image", 0, StubAnswer::MinusOne},
    {"Vovo_GetPictureSprite", 0, StubAnswer::MinusOne},
    {"device_get_tilt_x", 0},
    {"Vovo_GetTiltX", 0},
    {"device_get_tilt_y", 0},
    {"Vovo_GetTiltY", 0},
    {"device_get_tilt_z", 0},
    {"Vovo_GetTiltZ", 0},
    {"device_is_keypad_open", 0},
    {"Vovo_IsKeypadOpen", 0},
    {"extension_stubfunc_real", 0},
    {"extension_stubfunc_string", 0, StubAnswer::NoText},
};

void F_CodeIsCompiled(Value* result, CInstance*, CInstance*, int, Value*) { Value_SetReal(result, 1); }

}  // namespace

void InitVovoConstants() {
    // Several names may share a value: os_win32 and os_windows are both 0, so a comparison of
    // os_type with either one holds on this runner.
    for (const RunnerConstant& c : PLATFORM_CONSTANTS) Code_Constant_AddReal(c.name, c.value);
}

// Each variable is registered with a getter and null in the second function's place, which keeps
// it read-only. No value is stored: the getter works it out on every read.
void InitVovoVariables() {
    Variable_AddBuiltIn("os_type", GV_OsType, nullptr);
    Variable_AddBuiltIn("os_device", GV_OsDevice, nullptr);
    Variable_AddBuiltIn("os_version", GV_OsVersion, nullptr);
    Variable_AddBuiltIn("os_browser", GV_OsBrowser, nullptr);
    Variable_AddBuiltIn("browser_width", GV_BrowserWidth, nullptr);
    Variable_AddBuiltIn("browser_height", GV_BrowserHeight, nullptr);
}

double Vovo_GetBackBufferWidth() {
    int32_t w = 0, h = 0;
    GR_D3D_GetBackBufferSize(w, h);
    return w;
}

double Vovo_GetBackBufferHeight() {
    int32_t w = 0, h = 0;
    GR_D3D_GetBackBufferSize(w, h);
    return h;
}

// Only leaves a note for the next Vovo_Tick. Scripts thus see the event from the start of a tick,
// however late in the step the window lost its activation.
void Vovo_SignalPauseEvent() { g_Pause.pending = true; }
// Clears both flags, so a signal that has not reached a tick yet is dropped as well.
void Vovo_ResetPauseEvent() { g_Pause = PauseEvent(); }

// Moves the pause event on by one step and is meant to run once per step. A signal before tick 1
// makes os_is_paused true from tick 1 to tick 2, which clears it.
void Vovo_Tick() {
    Achievement_Step();
    // The pending case comes first and excludes the other, or the event would be cleared in the
    // very tick that raises it. A new signal during an active step keeps the flag up for one more.
    if (g_Pause.pending) {
        LogConsole.Output("Pause event has been registered for this frame\n");
        g_Pause.active = true;
        g_Pause.pending = false;
    } else if (g_Pause.active) {
        LogConsole.Output("Pause event has been unregistered\n");
        g_Pause.active = false;
    }
}

// No producer of deferred script calls exists in this runner.
void Vovo_DrainScriptCalls() {}

// The counterpart of the Achievement_LoadCache call in InitVovoFunctions: what is written here is
// there to be loaded at the next start.
void Vovo_ShutdownAchievements() { Achievement_WriteCache(); }

// Prepares the achievement cache, then registers this unit's built-ins and those of the other
// service groups. The cache is emptied before it is loaded, so that only loaded entries remain,
// and the service is marked unavailable last, so that this holds whatever the load did.
void InitVovoFunctions() {
    Achievement_Clear();
    Achievement_LoadCache();
    Achievement_SetAvailable(false);
    Stub_Register<ACHIEVEMENT_ROWS>();
    // Each row gives a script name, its function and the argument count; a fourth number makes the
    // count a range. Many names are aliases of one function, so a change to F_AchievementPost, for
    // one, affects five built-ins.
    Function_Register({
        {"achievement_available", F_AchievementAvailable, 0},
        {"Vovo_AchievementsAvailable", F_AchievementAvailable, 0},
        {"achievement_post", F_AchievementPost, 2},
        {"Vovo_PostAchievement", F_AchievementPost, 2},
        {"achievement_increment", F_AchievementPost, 2},
        {"achievement_post_score", F_AchievementPost, 2},
        {"Vovo_PostScore", F_AchievementPost, 2},
        {"achievement_event", F_AchievementEvent, 1},
        {"achievement_map_leaderboard", F_AchievementMapLeaderboard, 3},
        {"Vovo_OF_AddLeaderboard", F_AchievementMapLeaderboard, 3},
        {"cloud_file_save", F_CloudFileSave, 2},
        {"cloud_string_save", F_CloudStringSave, 2},
        {"cloud_synchronise", F_CloudSynchronise, 0},
        {"url_open", F_UrlOpenOne, 1},
        {"Vovo_OpenURL", F_UrlOpenOne, 1},
        {"url_open_ext", F_UrlOpen, 2},
        {"Vovo_OpenURL_ext", F_UrlOpen, 2},
        {"url_open_full", F_UrlOpen, 3},
        {"Vovo_OpenURL_full", F_UrlOpen, 3},
        {"url_get_domain", F_UrlGetDomain, 1},
        {"os_get_config", F_OsGetConfig, 0},
        {"Vovo_GetConfig", F_OsGetConfig, 0},
        {"os_get_info", F_OsGetInfo, 0},
        {"os_get_language", F_OsGetLanguage, 0},
        {"os_get_region", F_OsGetRegion, 0},
        {"code_is_compiled", F_CodeIsCompiled, 0},
        {"os_is_paused", F_OsIsPaused, 0},
        {"Vovo_OSPauseEvent", F_OsIsPaused, 0},
        {"window_has_focus", F_WindowHasFocus, 0},
        {"os_is_network_connected", F_OsIsNetworkConnected, 0},
        {"display_get_dpi_x", F_DisplayGetDpi, 0},
        {"display_get_dpi_y", F_DisplayGetDpi, 0},
        {"display_set_gui_size", F_DisplaySetGuiSize, 2},
        // Scales and offsets may be left out, from the last one back.
        {"display_set_gui_maximise", F_DisplaySetGuiMaximise, 0, 4},
        {"display_get_gui_width", F_DisplayGetGuiWidth, 0},
        {"display_get_gui_height", F_DisplayGetGuiHeight, 0},
        {"device_mouse_check_button", F_DeviceMouseButton<IO_CheckMouseButton>, 2},
        {"Vovo_MouseCheckButton", F_DeviceMouseButton<IO_CheckMouseButton>, 2},
        {"device_mouse_check_button_pressed", F_DeviceMouseButton<IO_CheckMouseButtonPressed>, 2},
        {"Vovo_MouseCheckButtonPressed", F_DeviceMouseButton<IO_CheckMouseButtonPressed>, 2},
        {"device_mouse_check_button_released", F_DeviceMouseButton<IO_CheckMouseButtonReleased>, 2},
        {"Vovo_MouseCheckButtonReleased", F_DeviceMouseButton<IO_CheckMouseButtonReleased>, 2},
        {"device_mouse_x", F_DeviceMouseRoom<Window_GetRoomMouseX>, 1},
        {"Vovo_MouseX", F_DeviceMouseRoom<Window_GetRoomMouseX>, 1},
        {"device_mouse_y", F_DeviceMouseRoom<Window_GetRoomMouseY>, 1},
        {"Vovo_MouseY", F_DeviceMouseRoom<Window_GetRoomMouseY>, 1},
        {"device_mouse_raw_x", F_DeviceMouseRaw<IO_GetMouseX>, 1},
        {"Vovo_MouseXRaw", F_DeviceMouseRaw<IO_GetMouseX>, 1},
        {"device_mouse_raw_y", F_DeviceMouseRaw<IO_GetMouseY>, 1},
        {"Vovo_MouseYRaw", F_DeviceMouseRaw<IO_GetMouseY>, 1},
        // Games call them with no argument (reported) and with the device: one
        // row takes both counts.
        {"device_mouse_x_to_gui", F_DeviceMouseToGui<false>, 0, 1},
        {"device_mouse_y_to_gui", F_DeviceMouseToGui<true>, 0, 1},
        {"base64_encode", F_Base64Encode, 1},
        {"base64_decode", F_Base64Decode, 1},
        {"md5_string_utf8", F_HashString<false, false>, 1},
        {"sha1_string_utf8", F_HashString<true, false>, 1},
        {"md5_string_unicode", F_HashString<false, true>, 1},
        {"sha1_string_unicode", F_HashString<true, true>, 1},
        {"md5_file", F_HashFile<false>, 1},
        {"sha1_file", F_HashFile<true>, 1},
        {"twl_release_mode", F_TwlReleaseMode, 1},
        {"application_surface_draw_enable", F_ApplicationSurfaceDrawEnable, 1},
        {"application_surface_enable", F_ApplicationSurfaceEnable, 1},
        {"application_surface_is_enabled", F_ApplicationSurfaceIsEnabled, 0},
        {"application_get_position", F_ApplicationGetPosition, 0},
        {"vvg_player_run", F_PlayerRun, 4},
        {"vvg_player_restarted", F_PlayerRestarted, 0},
        {"vvg_player_launch_args", F_PlayerLaunchArgs, 0},
    });
    Stub_Register<FIXED_ROWS>();
    // The services handled outside this unit register their own built-ins through these four
    // calls.
    InitVovoStubFunctions();
    InitWin8Functions();
    InitPushFunctions();
    InitIAPFunctions();
}
