// The platform's read-only built-in variables. The runner answers as the
// desktop platform the games are written for: os_type 0 (os_windows), no
// device kind (-1) and no browser (-1); the version is the kernel's.
#include "Files/Function/Vovo_Functions.h"

#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_ConstantTable.h"
#include "Files/Code/Value.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Variable/Variable_Main.h"

namespace {

constexpr double OS_TYPE_DESKTOP = 0;      // os_win32 / os_windows
constexpr double OS_DEVICE_NONE = -1;      // the back end has no device kind
constexpr double BROWSER_NOT_A_BROWSER = -1;

bool SetNumber(Value* out, double d) {
    Value_Free(out);
    Value_SetReal(out, d);
    return true;
}

bool GV_OsType(CInstance*, int32_t, Value* out) { return SetNumber(out, OS_TYPE_DESKTOP); }
bool GV_OsDevice(CInstance*, int32_t, Value* out) { return SetNumber(out, OS_DEVICE_NONE); }
bool GV_OsVersion(CInstance*, int32_t, Value* out) { return SetNumber(out, Vovo_GetOSVersion()); }
bool GV_OsBrowser(CInstance*, int32_t, Value* out) { return SetNumber(out, BROWSER_NOT_A_BROWSER); }
bool GV_BrowserWidth(CInstance*, int32_t, Value* out) { return SetNumber(out, Vovo_GetBackBufferWidth()); }
bool GV_BrowserHeight(CInstance*, int32_t, Value* out) { return SetNumber(out, Vovo_GetBackBufferHeight()); }

// The values are those of every platform, so that one game can branch on them.
constexpr RunnerConstant PLATFORM_CONSTANTS[] = {
    // Operating systems
    {"os_unknown", -1}, {"os_win32", 0}, {"os_windows", 0}, {"os_macosx", 1}, {"os_psp", 2}, {"os_ios", 3},
    {"os_android", 4}, {"os_symbian", 5}, {"os_linux", 6}, {"os_winphone", 7}, {"os_tizen", 8},
    {"os_win8native", 9}, {"os_llvm_win32", 65536}, {"os_llvm_macosx", 65537}, {"os_llvm_psp", 65538},
    {"os_llvm_ios", 65539}, {"os_llvm_android", 65540}, {"os_llvm_symbian", 65541}, {"os_llvm_linux", 65542},
    {"os_llvm_winphone", 65543},
    // Devices
    {"device_ios_unknown", -1}, {"device_ios_iphone", 0}, {"device_ios_iphone_retina", 1}, {"device_ios_ipad", 2},
    {"device_ios_ipad_retina", 3}, {"device_ios_iphone5", 4}, {"device_emulator", 256}, {"device_tablet", 2},
    // Browsers
    {"browser_not_a_browser", -1}, {"browser_unknown", 0}, {"browser_ie", 1}, {"browser_firefox", 2},
    {"browser_chrome", 3}, {"browser_safari", 4}, {"browser_safari_mobile", 5}, {"browser_opera", 6},
    {"browser_android_default", 7}, {"browser_windows_store", 8}, {"browser_tizen", 9}, {"browser_ie_mobile", 10},
    // Achievement service
    {"of_challenge_win", 0}, {"of_challenge_lose", 1}, {"of_challenge_tie", 2}, {"leaderboard_type_number", 0},
    {"leaderboard_type_time_mins_secs", 1}, {"achievement_our_info", 1002}, {"achievement_friends_info", 1003},
    {"achievement_leaderboard_info", 1004}, {"achievement_achievement_info", 1005},
    {"achievement_pic_loaded", 1006}, {"achievement_challenge_completed", 1007},
    {"achievement_challenge_completed_by_remote", 1008}, {"achievement_challenge_received", 1009},
    {"achievement_challenge_list_received", 1010}, {"achievement_challenge_launched", 1011},
    {"achievement_filter_all_players", 0}, {"achievement_filter_friends_only", 1},
    {"achievement_filter_favorites_only", 2}, {"achievement_type_achievement_challenge", 0},
    {"achievement_type_achievement_score", 1},
    // Assets
    {"asset_unknown", -1}, {"asset_object", 0}, {"asset_sprite", 1}, {"asset_sound", 2}, {"asset_room", 3},
    {"asset_background", 4}, {"asset_path", 5}, {"asset_script", 6}, {"asset_font", 7}, {"asset_timeline", 8},
    // Data structures
    {"ds_type_map", 1}, {"ds_type_list", 2}, {"ds_type_stack", 3}, {"ds_type_queue", 4}, {"ds_type_grid", 5},
    {"ds_type_priority", 6},
    // Social-network login modes
    {"fb_login_default", 0}, {"fb_login_fallback_to_webview", 1}, {"fb_login_no_fallback_to_webview", 2},
    {"fb_login_forcing_webview", 3}, {"fb_login_use_system_account", 4}, {"fb_login_forcing_safari", 5},
};

}  // namespace

void InitVovoConstants() {
    for (const RunnerConstant& c : PLATFORM_CONSTANTS) Code_Constant_AddReal(c.name, c.value);
}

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
