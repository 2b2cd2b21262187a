// Built-ins of services other platforms have and this one lacks: advertising
// and rating, a social network, analytics, live tiles, haptics, online saves,
// console users and matchmaking, Windows 8 charms and tiles, and local push
// notifications. They stay registered, with the counts the other platforms use,
// so that a game written for several platforms loads and runs here; each
// answers a neutral result or logs that the feature is not supported.
#include <cstdint>
#include <iterator>
#include <utility>

#include "Files/Base/Console.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Register.h"
#include "Files/Function/Vovo_Functions.h"
#include "Files/Function/Vovo_StubTable.h"
#include "Files/IO/Service_Ticks.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"

namespace {

// Three entry points fill the built-in function table: one for the bulk of the names, one for the
// Windows 8 names and one for push notifications. Names that need no look at their arguments are
// rows of constexpr tables, which Stub_Register turns into one routine per row; the live tile
// names have a table and template of their own because they check one argument's type. The
// remaining routines are written by hand and mostly set the result first and check afterwards, so
// an early return still leaves a defined answer. No state is kept between calls; what a call
// leaves behind is its result and perhaps a log line or an error message.
constexpr uint32_t AD_SLOTS = 5;
constexpr const char* WINPHONE_NOT_SUPPORTED = "Windows Phone functionality not supported on this platform\n";
// These texts are constexpr pointers because they stand inside constexpr tables such as WIN8_ROWS,
// and those tables are read at compile time by Stub_Routine.
constexpr const char* WIN8_NOT_SUPPORTED = "Windows8 functionality not supported\n";
constexpr const char* PUSH_NOT_SUPPORTED = "Push notification functionality not supported on this platform\n";

// ---- Advertising and rating -------------------------------------------------------

// True when the argument names an advertising slot (0 to 4); otherwise reported.
bool AdSlot(const Value* args, int i) {
    // The conversion to unsigned lets one comparison reject both ends of the range: slot 4 passes,
    // 5 fails, and -1 becomes 4294967295 and fails as well.
    const uint32_t slot = static_cast<uint32_t>(fnarg::RoundedNumber(args, i));
    if (slot < AD_SLOTS) return true;
    Error_ShowAction("Illegal advertising slot number", false);
    return false;
}

// The result is 0 whether or not the check passes. Code_CheckArguments is called for its check of
// five numbers alone, so its return value is not used.
void F_VovoEnableAds(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    Value_SetReal(result, 0);
    Code_CheckArguments(argc, args, 5, VALUE_REAL, VALUE_REAL, VALUE_REAL, VALUE_REAL, VALUE_REAL);
}

// Works like F_VovoEnableAds with three numbers: the values are checked for type but not for
// range, so the slot is not looked at here.
void F_AdsEnable(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    Value_SetReal(result, 0);
    Code_CheckArguments(argc, args, 3, VALUE_REAL, VALUE_REAL, VALUE_REAL);
}

// The slot is the third argument, index 2. It is read only once the check has confirmed that three
// numbers are there; without that order AdSlot could read past the end of a shorter argument list.
void F_AdsMove(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    Value_SetReal(result, 0);
    if (Code_CheckArguments(argc, args, 3, VALUE_REAL, VALUE_REAL, VALUE_REAL)) AdSlot(args, 2);
}

// ads_disable and the display sizes: one slot argument.
void F_AdsSlot(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // Set before the count is tested, so that both the refusal and the normal path answer 0.
    Value_SetReal(result, 0);
    if (argc != 1) {
        Error_ShowAction("Illegal argument count", false);
        return;
    }
    // AdSlot is called for the message it shows on a slot outside 0 to 4; the answer stays 0
    // either way.
    AdSlot(args, 0);
}

// Serves both shop_leave_rating and Vovo_LeaveRating. The four texts are checked for type and then
// dropped.
void F_ShopLeaveRating(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    Value_SetReal(result, 0);
    Code_CheckArguments(argc, args, 4, VALUE_STRING, VALUE_STRING, VALUE_STRING, VALUE_STRING);
}

// The last field decides how a wrong count is met. ads_event has it set, so a call with 2
// arguments shows "Illegal argument count" and answers 0. ads_setup leaves it false, so
// Stub_Routine answers 0 without comparing the count with the registered 2.
constexpr StubRow AD_ROWS[] = {
    {"ads_event", 1, StubAnswer::Zero, nullptr, true},
    {"ads_event_preload", 1, StubAnswer::Zero, nullptr, true},
    {"ads_interstitial_available", 0},
    {"ads_interstitial_display", 0},
    {"ads_engagement_available", 1},
    {"ads_engagement_active", 1},
    {"ads_engagement_launch", 1},
    {"ads_setup", 2},
    {"ads_set_reward_callback", 1},
    {"playhaven_add_notification_badge", 5},
    {"playhaven_position_notification_badge", 4},
    {"playhaven_hide_notification_badge", 0},
    {"playhaven_update_notification_badge", 0},
    {"pocketchange_display_reward", 0},
    {"pocketchange_display_shop", 0},
    {"clickable_add", 6},
    {"clickable_add_ext", 8},
    {"clickable_change", 4},
    {"clickable_change_ext", 5},
    {"clickable_delete", 1},
    {"clickable_exists", 1},
    {"clickable_set_style", 2},
};

// ---- Social network ---------------------------------------------------------------

constexpr StubRow FACEBOOK_ROWS[] = {
    {"facebook_init", 0},
    {"facebook_login", 2, StubAnswer::Zero, nullptr, true},
    {"facebook_logout", 0},
    {"facebook_status", 0, StubAnswer::Idle},
    {"facebook_graph_request", 4, StubAnswer::Zero, nullptr, true},
    {"facebook_dialog", 3, StubAnswer::Zero, nullptr, true},
    {"facebook_post_message", 7, StubAnswer::Zero, nullptr, true},
    {"facebook_send_invite", 5, StubAnswer::Zero, nullptr, true},
    {"facebook_launch_offerwall", 1},
    {"facebook_user_id", 0, StubAnswer::EmptyText},
    {"facebook_accesstoken", 0, StubAnswer::EmptyText},
    {"facebook_check_permission", 1, StubAnswer::Zero, nullptr, true},
    {"facebook_request_read_permissions", 1, StubAnswer::MinusOne, nullptr, true},
    {"facebook_request_publish_permissions", 1, StubAnswer::MinusOne, nullptr, true},
};

// ---- Analytics --------------------------------------------------------------------

void F_AnalyticsEvent(Value* result, CInstance*, CInstance*, int, Value*) {
    // NoText gives a value of string kind whose pointer is null, which differs from the empty
    // string that facebook_user_id answers.
    Stub_SetAnswer(result, StubAnswer::NoText);
}

// (name, key 1, value 1, ...): every pair must be (string, real); a last key
// without its value is ignored. Nothing is sent anywhere on this platform.
void F_AnalyticsEventExt(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // Answered before any check, so a malformed call gets the same result as a correct one and
    // differs only in the error shown.
    Stub_SetAnswer(result, StubAnswer::NoText);
    // A missing name or one that is not a string ends the call silently; the test on argc comes
    // first so that args[0] is read only when it exists.
    if (argc < 1 || !fnarg::HoldsString(args, 0)) return;
    // The bound i + 1 < argc keeps the value of each pair inside the argument list. With 6
    // arguments the pairs (1, 2) and (3, 4) are checked and argument 5, a key alone, is skipped.
    for (int i = 1; i + 1 < argc; i += 2) {
        // The first bad pair ends the call, so one call shows at most one error however many pairs
        // are malformed.
        if (!fnarg::HoldsString(args, i) || !fnarg::HoldsReal(args, i + 1)) {
            Error_Show("malformed analytics parameter must be string, number pair", false);
            return;
        }
    }
}

// ---- Live tiles -------------------------------------------------------------------

struct TileRow {
    // The name under which the row is registered; F_Tile itself does not use it.
    const char* name;
    bool real;  // the argument is a number (else a text)
    // The whole log line for a call with the wrong count or type, line end included.
    const char* incorrect;
};

// A row's position is the template index of its routine. RegisterTiles takes the table's size from
// std::size, so a new one-argument tile name needs a new row and nothing else.
constexpr TileRow TILE_ROWS[] = {
    {"winphone_tile_title", false, "incorrect arguments to winphone_tile_title( title )\n"},
    {"winphone_tile_count", true, "incorrect arguments to winphone_tile_count( count )\n"},
    {"winphone_tile_back_title", false, "incorrect arguments to winphone_tile_back_title( title )\n"},
    {"winphone_tile_back_content", false, "incorrect arguments to winphone_tile_back_content( content )\n"},
    {"winphone_tile_back_content_wide", false, "incorrect arguments to winphone_tile_back_content_wide( content )\n"},
    {"winphone_tile_front_image", false, "incorrect arguments to winphone_tile_front_image( filename )\n"},
    {"winphone_tile_front_image_small", false, "incorrect arguments to winphone_tile_front_image_small( filename )\n"},
    {"winphone_tile_front_image_wide", false, "incorrect arguments to winphone_tile_front_image_wide( filename )\n"},
    {"winphone_tile_back_image", false, "incorrect arguments to winphone_tile_back_image( filename )\n"},
    {"winphone_tile_back_image_wide", false, "incorrect arguments to winphone_tile_back_image_wide( filename )\n"},
    {"winphone_tile_background_color", true, "incorrect arguments to winphone_tile_background_color( color )\n"},
    {"winphone_tile_background_colour", true, "incorrect arguments to winphone_tile_background_color( color )\n"},
    {"winphone_tile_icon_image", false, "incorrect arguments to winphone_tile_icon_image( filename )\n"},
    {"winphone_tile_small_icon_image", false, "incorrect arguments to winphone_tile_small_icon_image( filename )\n"},
    {"winphone_tile_small_background_image", false,
     "incorrect arguments to winphone_tile_small_background_image( filename )\n"},
};

// A routine is not told under which name it was called, so each row gets its own instance and the
// row is fixed at compile time through the index.
template <size_t i>
void F_Tile(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    constexpr const TileRow& row = TILE_ROWS[i];
    Value_SetReal(result, 0);
    // The count is tested first, so args[0] is not touched in a call without arguments. For
    // winphone_tile_count the row asks for a number: the argument 3 is right, the text "3" is not.
    const bool right = argc == 1 && (row.real ? fnarg::HoldsReal(args, 0) : fnarg::HoldsString(args, 0));
    // The text goes through "%s" rather than serving as the format itself, so a percent sign in a
    // message would be printed as it is. A wrong call is only logged here; no error is shown.
    LogConsole.Output("%s", right ? WINPHONE_NOT_SUPPORTED : row.incorrect);
}

// Expands the index pack into one registration row per table row: the 15 rows give F_Tile<0> to
// F_Tile<14>, each registered with one argument.
template <size_t... i>
void RegisterTiles(std::index_sequence<i...>) {
    const FunctionRow rows[] = {{TILE_ROWS[i].name, F_Tile<i>, 1}...};
    Function_Register(rows);
}

void F_TileWideContent(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    Value_SetReal(result, 0);
    constexpr const char* incorrect = "incorrect arguments to winphone_tile_wide_content( content, index )\n";
    // The count is settled before the branches below read args[0] and args[1]. A wrong count is
    // both logged and shown as an error.
    if (argc != 2) {
        LogConsole.Output("%s", incorrect);
        Error_ShowAction("Illegal argument count", false);
    } else if (!fnarg::HoldsString(args, 0) && !fnarg::HoldsReal(args, 1)) {
        LogConsole.Output("%s", incorrect);
        Error_ShowAction("Illegal argument type", false);
    } else {
        LogConsole.Output("%s", WINPHONE_NOT_SUPPORTED);
    }
}

void F_TileCycleImages(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    Value_SetReal(result, 0);
    // The name is registered with -1, any number, so the range of 1 to 9 file names is enforced
    // here: 10 names are refused. Only the first argument's type is tested, and only after argc
    // has shown that it exists.
    if (argc < 1 || argc > 9 || !fnarg::HoldsString(args, 0)) {
        LogConsole.Output(
            "incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to "
            "filename9 )\n");
        Error_ShowAction("Illegal argument count", false);
        return;
    }
    LogConsole.Output("%s", WINPHONE_NOT_SUPPORTED);
}

// ---- Haptics and online saves -------------------------------------------------------

void F_ImmersionPlayEffect(Value* result, CInstance*, CInstance*, int argc, Value*) {
    Value_SetReal(result, 0);
    // Arguments beyond the first are ignored, and the first one is not checked for its type.
    if (argc < 1) Error_Show("Too few arguments to immersion_play()", false);
}

// immersion_stop relies on the default answer, the real 0; the other rows answer a string with a
// null pointer.
constexpr StubRow SAVE_ROWS[] = {
    {"immersion_stop", 0},
    {"tombsmithLogin", 2, StubAnswer::NoText},
    {"tombsmithSave", 2, StubAnswer::NoText},
    {"tombsmithLoad", 1, StubAnswer::NoText},
    {"tombsmithIsLoggedIn", 0, StubAnswer::NoText},
    {"tombsmithIsLoaded", 0, StubAnswer::NoText},
};

// ---- Consoles -----------------------------------------------------------------------

constexpr StubAnswer NONE = StubAnswer::MinusOne;
// Two different meanings of -1 meet in this table. In xboxone_fire_event the -1 in the second
// field registers the name for any number of arguments, while NONE in the third makes the call
// answer the real -1.
constexpr StubRow CONSOLE_ROWS[] = {
    {"ps4_share_screenshot_enable", 1, NONE},
    {"ps4_share_video_enable", 1, NONE},
    {"xboxone_get_user_count", 0, NONE},
    {"xboxone_get_user", 1, NONE},
    {"xboxone_get_activating_user", 1, NONE},
    {"xboxone_user_is_active", 1, NONE},
    {"xboxone_user_is_guest", 1, NONE},
    {"xboxone_user_is_signed_in", 1, NONE},
    {"xboxone_user_is_remote", 1, NONE},
    {"xboxone_gamedisplayname_for_user", 1, NONE},
    {"xboxone_appdisplayname_for_user", 1, NONE},
    {"xboxone_user_id_for_user", 1, NONE},
    {"xboxone_agegroup_for_user", 1, NONE},
    {"xboxone_gamerscore_for_user", 1, NONE},
    {"xboxone_reputation_for_user", 1, NONE},
    {"xboxone_user_for_pad", 1, NONE},
    {"xboxone_pad_count_for_user", 1, NONE},
    {"xboxone_pad_for_user", 2, NONE},
    {"xboxone_sponsor_for_user", 2, NONE},
    {"xboxone_show_account_picker", 2, NONE},
    {"xboxone_sprite_add_from_gamerpicture", 4, NONE},
    {"xboxone_show_profile_card_for_user", 2, NONE},
    {"xboxone_set_savedata_user", 1, NONE},
    {"xboxone_get_savedata_user", 0, NONE},
    {"xboxone_get_file_error", 0, NONE},
    {"xboxone_was_terminated", 0, NONE},
    {"xboxone_is_suspending", 0, NONE},
    {"xboxone_is_constrained", 0, NONE},
    {"xboxone_suspend", 0, NONE},
    {"xboxone_show_help", 1, NONE},
    {"xboxone_check_privilege", 3, NONE},
    {"xboxone_fire_event", -1, NONE},
    {"xboxone_get_stats_for_user", -1, NONE},
    {"xboxone_stats_setup", 2, NONE},
    {"xboxone_set_rich_presence", 3, NONE},
    {"xboxone_matchmaking_create", 4, NONE},
    {"xboxone_matchmaking_find", 3, NONE},
    {"xboxone_matchmaking_start", 1, NONE},
    {"xboxone_matchmaking_stop", 1, NONE},
    {"xboxone_matchmaking_session_get_users", 1, NONE},
    {"xboxone_matchmaking_session_leave", 1, NONE},
    {"xboxone_matchmaking_send_invites", 3, NONE},
    {"xboxone_matchmaking_set_joinable_session", 2, NONE},
    {"xboxone_matchmaking_join_invite", 4, NONE},
    {"xboxone_chat_add_user_to_channel", 2, NONE},
    {"xboxone_chat_remove_user_from_channel", 2, NONE},
    {"xboxone_chat_set_muted", 1, NONE},
};

// ---- Windows 8 and push notifications -------------------------------------------------

constexpr StubAnswer ZERO = StubAnswer::Zero;
// These rows carry a log text, so each call writes that line and then answers 0. strictCount stays
// false, so Stub_Routine does not compare the count itself. The fields are positional: the answer
// must be written out to reach the log field behind it.
constexpr StubRow WIN8_ROWS[] = {
    {"win8_livetile_tile_notification", 4, ZERO, WIN8_NOT_SUPPORTED},
    {"win8_livetile_tile_clear", 0, ZERO, WIN8_NOT_SUPPORTED},
    {"win8_livetile_badge_notification", 1, ZERO, WIN8_NOT_SUPPORTED},
    {"win8_livetile_badge_clear", 0, ZERO, WIN8_NOT_SUPPORTED},
    {"win8_livetile_queue_enable", 1, ZERO, WIN8_NOT_SUPPORTED},
    {"win8_appbar_enable", 1, ZERO, WIN8_NOT_SUPPORTED},
    {"win8_appbar_add_element", 6, ZERO, WIN8_NOT_SUPPORTED},
    {"win8_appbar_remove_element", 1, ZERO, WIN8_NOT_SUPPORTED},
    {"win8_share_image", 3, ZERO, WIN8_NOT_SUPPORTED},
    {"win8_share_screenshot", 2, ZERO, WIN8_NOT_SUPPORTED},
    {"win8_share_file", 3, ZERO, WIN8_NOT_SUPPORTED},
    {"win8_share_url", 3, ZERO, WIN8_NOT_SUPPORTED},
    {"win8_share_text", 3, ZERO, WIN8_NOT_SUPPORTED},
    {"win8_settingscharm_add_entry", 2, ZERO, WIN8_NOT_SUPPORTED},
    {"win8_settingscharm_add_html_entry", 3, ZERO, WIN8_NOT_SUPPORTED},
    {"win8_settingscharm_add_xaml_entry", 4, ZERO, WIN8_NOT_SUPPORTED},
    {"win8_settingscharm_set_xaml_property", 4, ZERO, WIN8_NOT_SUPPORTED},
    {"win8_settingscharm_get_xaml_property", 3, ZERO, WIN8_NOT_SUPPORTED},
    {"win8_settingscharm_remove_entry", 1, ZERO, WIN8_NOT_SUPPORTED},
    {"win8_search_enable", 1, ZERO, WIN8_NOT_SUPPORTED},
    {"win8_search_disable", 0, ZERO, WIN8_NOT_SUPPORTED},
    {"win8_search_add_suggestions", 1, ZERO, WIN8_NOT_SUPPORTED},
    {"win8_device_touchscreen_available", 0, ZERO, WIN8_NOT_SUPPORTED},
    {"win8_secondarytile_pin", 8, ZERO, WIN8_NOT_SUPPORTED},
    {"win8_secondarytile_delete", 1, ZERO, WIN8_NOT_SUPPORTED},
    {"win8_secondarytile_badge_notification", 2, ZERO, WIN8_NOT_SUPPORTED},
    {"win8_livetile_notification_begin", 1, ZERO, WIN8_NOT_SUPPORTED},
    {"win8_livetile_notification_secondary_begin", 2, ZERO, WIN8_NOT_SUPPORTED},
    {"win8_livetile_notification_expiry", 1, ZERO, WIN8_NOT_SUPPORTED},
    {"win8_livetile_notification_tag", 1, ZERO, WIN8_NOT_SUPPORTED},
    {"win8_livetile_notification_text_add", 1, ZERO, WIN8_NOT_SUPPORTED},
    {"win8_livetile_notification_image_add", 1, ZERO, WIN8_NOT_SUPPORTED},
    {"win8_livetile_notification_end", 0, ZERO, WIN8_NOT_SUPPORTED},
};

// Only push_local_notification logs that the feature is missing. The two queries and the cancel
// answer -1 without a line in the log, so a game that polls them does not fill the console.
constexpr StubRow PUSH_ROWS[] = {
    {"push_local_notification", 4, ZERO, PUSH_NOT_SUPPORTED},
    {"push_get_first_local_notification", 1, NONE},
    {"push_get_next_local_notification", 1, NONE},
    {"push_cancel_local_notification", 1, NONE},
};

}  // namespace

// Registers the hand-written routines and then the tables, leaving the Windows 8 and push names to
// their own functions below. A name with its own argument checks belongs in the list here, one
// with a fixed answer in a table.
void InitVovoStubFunctions() {
    Function_Register({
        {"Vovo_EnableAds", F_VovoEnableAds, 5},
        {"ads_enable", F_AdsEnable, 3},
        {"ads_move", F_AdsMove, 3},
        {"ads_disable", F_AdsSlot, 1},
        {"Vovo_DisableAds", F_AdsSlot, 0},
        {"ads_get_display_width", F_AdsSlot, 1},
        {"ads_get_display_height", F_AdsSlot, 1},
        {"shop_leave_rating", F_ShopLeaveRating, 4},
        {"Vovo_LeaveRating", F_ShopLeaveRating, 4},
        {"analytics_event", F_AnalyticsEvent, 1},
        {"analytics_event_ext", F_AnalyticsEventExt, -1},
        {"winphone_tile_wide_content", F_TileWideContent, 2},
        {"winphone_tile_cycle_images", F_TileCycleImages, -1},
        {"immersion_play_effect", F_ImmersionPlayEffect, 1},
    });
    Stub_Register<AD_ROWS>();
    Stub_Register<FACEBOOK_ROWS>();
    // Tiles need their own call because their rows are TileRow, not the StubRow that Stub_Register
    // reads.
    RegisterTiles(std::make_index_sequence<std::size(TILE_ROWS)>{});
    Stub_Register<SAVE_ROWS>();
    Stub_Register<CONSOLE_ROWS>();
}

void InitWin8Functions() { Stub_Register<WIN8_ROWS>(); }

void InitPushFunctions() {
    LogConsole.Output("InitPushFunctions...");
    Stub_Register<PUSH_ROWS>();
}

// Local notifications never arrive on this platform.
void Push_Update() {}
