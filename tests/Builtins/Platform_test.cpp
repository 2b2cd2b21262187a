// The platform built-ins: their registration and counts, the digests and
// base64 against known vectors, url_open through a recording browser launcher,
// the language and region of the locale, the pause event, the GUI size and the
// argument messages.
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Builtins/BuiltinTestUtil.h"
#include "Builtins/PlatformTestUtil.h"
#include "Files/Base/Game_State.h"
#include "Files/Function/Vovo_Functions.h"
#include "Files/Graphics_API/Graphics_Window.h"
#include "Files/IO/Async_Requests.h"
#include "Files/Run/Run_Draw.h"
#include "Files/Run/Run_State.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Platform/Process.h"

using namespace builtins;

namespace {

// ---- Registration ----------------------------------------------------------------

TEST_F(PlatformTest, platform_EveryBuiltinIsRegisteredWithItsCount) {
    // A name and the argument count stored for it in the function table. A count of -1 marks a
    // built-in that takes a varying number, such as analytics_event_ext. Two names for a similar
    // service need not agree: ads_enable has 3 and Vovo_EnableAds has 5.
    struct Row {
        const char* name;
        int32_t count;
    } rows[] = {
        {"virtual_key_add", 5},
        {"Vovo_AddVirtualKey", 5},
        {"virtual_key_delete", 1},
        {"Vovo_DeleteVirtualKey", 1},
        {"virtual_key_show", 1},
        {"Vovo_ShowVirtualKey", 1},
        {"virtual_key_hide", 1},
        {"Vovo_HideVirtualKey", 1},
        {"achievement_login", 0},
        {"Vovo_LoginAchievements", 0},
        {"achievement_logout", 0},
        {"Vovo_LogoutAchievements", 0},
        {"achievement_available", 0},
        {"Vovo_AchievementsAvailable", 0},
        {"achievement_post", 2},
        {"Vovo_PostAchievement", 2},
        {"achievement_increment", 2},
        {"achievement_post_score", 2},
        {"Vovo_PostScore", 2},
        {"achievement_event", 1},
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
        {"achievement_map_achievement", 2},
        {"Vovo_OF_AddAchievement", 2},
        {"achievement_map_leaderboard", 3},
        {"Vovo_OF_AddLeaderboard", 3},
        {"achievement_login_status", 0},
        {"Vovo_OF_IsOnline", 0},
        {"openfeint_start", 0},
        {"Vovo_OF_StartDashboard", 0},
        {"openfeint_send_challenge", 3},
        {"Vovo_OF_SendChallenge", 3},
        {"openfeint_send_social", 3},
        {"Vovo_OF_SendSocial", 3},
        {"openfeint_send_invite", 1},
        {"Vovo_OF_SendInvite", 1},
        {"openfeint_set_url", 1},
        {"Vovo_OF_SetURL", 1},
        {"openfeint_accept_challenge", 0},
        {"Vovo_OF_AcceptChallenge", 0},
        {"openfeint_send_result", 2},
        {"Vovo_OF_SendChallengeResult", 2},
        {"cloud_file_save", 2},
        {"cloud_string_save", 2},
        {"cloud_synchronise", 0},
        {"url_open", 1},
        {"Vovo_OpenURL", 1},
        {"url_open_ext", 2},
        {"Vovo_OpenURL_ext", 2},
        {"url_open_full", 3},
        {"Vovo_OpenURL_full", 3},
        {"url_get_domain", 1},
        {"get_timer", 0},
        {"Vovo_GetTimer", 0},
        {"Vovo_GetPlatform", 0},
        {"Vovo_GetDevice", 0},
        {"Vovo_GetCPUDetails", 0},
        {"os_get_config", 0},
        {"Vovo_GetConfig", 0},
        {"os_get_info", 0},
        {"os_get_language", 0},
        {"os_get_region", 0},
        {"code_is_compiled", 0},
        {"os_is_paused", 0},
        {"Vovo_OSPauseEvent", 0},
        {"window_has_focus", 0},
        {"os_is_network_connected", 0},
        {"os_powersave_enable", 1},
        {"os_lock_orientation", 1},
        {"display_get_dpi_x", 0},
        {"display_get_dpi_y", 0},
        {"display_set_gui_size", 2},
        {"display_get_gui_width", 0},
        {"display_get_gui_height", 0},
        {"device_ios_get_imagename", 0},
        {"Vovo_SelectPicture", 0},
        {"device_ios_get_image", 0},
        {"Vovo_GetPictureSprite", 0},
        {"device_get_tilt_x", 0},
        {"device_get_tilt_y", 0},
        {"device_get_tilt_z", 0},
        {"Vovo_GetTiltX", 0},
        {"Vovo_GetTiltY", 0},
        {"Vovo_GetTiltZ", 0},
        {"device_is_keypad_open", 0},
        {"Vovo_IsKeypadOpen", 0},
        {"device_mouse_check_button", 2},
        {"Vovo_MouseCheckButton", 2},
        {"device_mouse_check_button_pressed", 2},
        {"Vovo_MouseCheckButtonPressed", 2},
        {"device_mouse_check_button_released", 2},
        {"Vovo_MouseCheckButtonReleased", 2},
        {"device_mouse_x", 1},
        {"Vovo_MouseX", 1},
        {"device_mouse_y", 1},
        {"Vovo_MouseY", 1},
        {"device_mouse_raw_x", 1},
        {"Vovo_MouseXRaw", 1},
        {"device_mouse_raw_y", 1},
        {"Vovo_MouseYRaw", 1},
        {"base64_encode", 1},
        {"base64_decode", 1},
        {"md5_string_utf8", 1},
        {"sha1_string_utf8", 1},
        {"md5_string_unicode", 1},
        {"sha1_string_unicode", 1},
        {"md5_file", 1},
        {"sha1_file", 1},
        {"twl_release_mode", 1},
        {"application_surface_draw_enable", 1},
        {"application_surface_enable", 1},
        {"application_surface_is_enabled", 0},
        {"application_get_position", 0},
        {"vvg_player_run", 4},
        {"vvg_player_restarted", 0},
        {"vvg_player_launch_args", 0},
        {"extension_stubfunc_real", 0},
        {"extension_stubfunc_string", 0},
        {"Vovo_EnableAds", 5},
        {"ads_enable", 3},
        {"ads_move", 3},
        {"ads_disable", 1},
        {"Vovo_DisableAds", 0},
        {"ads_get_display_width", 1},
        {"ads_get_display_height", 1},
        {"ads_event", 1},
        {"ads_event_preload", 1},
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
        {"shop_leave_rating", 4},
        {"Vovo_LeaveRating", 4},
        {"facebook_init", 0},
        {"facebook_logout", 0},
        {"facebook_login", 2},
        {"facebook_status", 0},
        {"facebook_graph_request", 4},
        {"facebook_dialog", 3},
        {"facebook_post_message", 7},
        {"facebook_send_invite", 5},
        {"facebook_launch_offerwall", 1},
        {"facebook_user_id", 0},
        {"facebook_accesstoken", 0},
        {"facebook_check_permission", 1},
        {"facebook_request_read_permissions", 1},
        {"facebook_request_publish_permissions", 1},
        {"analytics_event", 1},
        {"analytics_event_ext", -1},
        {"winphone_tile_title", 1},
        {"winphone_tile_count", 1},
        {"winphone_tile_back_title", 1},
        {"winphone_tile_back_content", 1},
        {"winphone_tile_back_content_wide", 1},
        {"winphone_tile_front_image", 1},
        {"winphone_tile_front_image_small", 1},
        {"winphone_tile_front_image_wide", 1},
        {"winphone_tile_back_image", 1},
        {"winphone_tile_back_image_wide", 1},
        {"winphone_tile_background_color", 1},
        {"winphone_tile_background_colour", 1},
        {"winphone_tile_icon_image", 1},
        {"winphone_tile_small_icon_image", 1},
        {"winphone_tile_small_background_image", 1},
        {"winphone_tile_wide_content", 2},
        {"winphone_tile_cycle_images", -1},
        {"immersion_play_effect", 1},
        {"immersion_stop", 0},
        {"tombsmithLogin", 2},
        {"tombsmithSave", 2},
        {"tombsmithLoad", 1},
        {"tombsmithIsLoggedIn", 0},
        {"tombsmithIsLoaded", 0},
        {"ps4_share_screenshot_enable", 1},
        {"ps4_share_video_enable", 1},
        {"xboxone_get_user_count", 0},
        {"xboxone_get_user", 1},
        {"xboxone_get_activating_user", 1},
        {"xboxone_user_is_active", 1},
        {"xboxone_user_is_guest", 1},
        {"xboxone_user_is_signed_in", 1},
        {"xboxone_user_is_remote", 1},
        {"xboxone_gamedisplayname_for_user", 1},
        {"xboxone_appdisplayname_for_user", 1},
        {"xboxone_user_id_for_user", 1},
        {"xboxone_agegroup_for_user", 1},
        {"xboxone_gamerscore_for_user", 1},
        {"xboxone_reputation_for_user", 1},
        {"xboxone_user_for_pad", 1},
        {"xboxone_pad_count_for_user", 1},
        {"xboxone_pad_for_user", 2},
        {"xboxone_sponsor_for_user", 2},
        {"xboxone_show_account_picker", 2},
        {"xboxone_sprite_add_from_gamerpicture", 4},
        {"xboxone_show_profile_card_for_user", 2},
        {"xboxone_set_savedata_user", 1},
        {"xboxone_get_savedata_user", 0},
        {"xboxone_get_file_error", 0},
        {"xboxone_was_terminated", 0},
        {"xboxone_is_suspending", 0},
        {"xboxone_is_constrained", 0},
        {"xboxone_suspend", 0},
        {"xboxone_show_help", 1},
        {"xboxone_check_privilege", 3},
        {"xboxone_fire_event", -1},
        {"xboxone_get_stats_for_user", -1},
        {"xboxone_stats_setup", 2},
        {"xboxone_set_rich_presence", 3},
        {"xboxone_matchmaking_create", 4},
        {"xboxone_matchmaking_find", 3},
        {"xboxone_matchmaking_start", 1},
        {"xboxone_matchmaking_stop", 1},
        {"xboxone_matchmaking_session_get_users", 1},
        {"xboxone_matchmaking_session_leave", 1},
        {"xboxone_matchmaking_send_invites", 3},
        {"xboxone_matchmaking_set_joinable_session", 2},
        {"xboxone_matchmaking_join_invite", 4},
        {"xboxone_chat_add_user_to_channel", 2},
        {"xboxone_chat_remove_user_from_channel", 2},
        {"xboxone_chat_set_muted", 1},
        {"win8_livetile_tile_notification", 4},
        {"win8_livetile_tile_clear", 0},
        {"win8_livetile_badge_notification", 1},
        {"win8_livetile_badge_clear", 0},
        {"win8_livetile_queue_enable", 1},
        {"win8_appbar_enable", 1},
        {"win8_appbar_add_element", 6},
        {"win8_appbar_remove_element", 1},
        {"win8_share_image", 3},
        {"win8_share_screenshot", 2},
        {"win8_share_file", 3},
        {"win8_share_url", 3},
        {"win8_share_text", 3},
        {"win8_settingscharm_add_entry", 2},
        {"win8_settingscharm_add_html_entry", 3},
        {"win8_settingscharm_add_xaml_entry", 4},
        {"win8_settingscharm_set_xaml_property", 4},
        {"win8_settingscharm_get_xaml_property", 3},
        {"win8_settingscharm_remove_entry", 1},
        {"win8_search_enable", 1},
        {"win8_search_disable", 0},
        {"win8_search_add_suggestions", 1},
        {"win8_device_touchscreen_available", 0},
        {"win8_secondarytile_pin", 8},
        {"win8_secondarytile_delete", 1},
        {"win8_secondarytile_badge_notification", 2},
        {"win8_livetile_notification_begin", 1},
        {"win8_livetile_notification_secondary_begin", 2},
        {"win8_livetile_notification_expiry", 1},
        {"win8_livetile_notification_tag", 1},
        {"win8_livetile_notification_text_add", 1},
        {"win8_livetile_notification_image_add", 1},
        {"win8_livetile_notification_end", 0},
        {"push_local_notification", 4},
        {"push_get_first_local_notification", 1},
        {"push_get_next_local_notification", 1},
        {"push_cancel_local_notification", 1},
    };
    // Only the listed names are checked. A built-in that is registered but missing from the rows
    // does not fail here, so a new one needs its own row.
    for (const Row& row : rows) {
        // Starts at an invalid index, so a lookup that reports success without setting the id is
        // caught by the next check and not used as a table index.
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(row.name, &id)) << row.name;
        ASSERT_GE(id, 0) << row.name;
        // The count is compared as stored, so a change to a registrar has to be matched in the
        // rows above.
        EXPECT_EQ(g_BuiltinFunctions[id].argumentCount, row.count) << row.name;
    }
    // Both forms of a game's call are taken: no argument and the device.
    for (const char* name : {"device_mouse_x_to_gui", "device_mouse_y_to_gui"}) {
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(name, &id));
        // Asks Code_Function_TakesCount() and not the stored number, because these two names
        // accept more than one count.
        EXPECT_TRUE(Code_Function_TakesCount(g_BuiltinFunctions[id], 0)) << name;
        EXPECT_TRUE(Code_Function_TakesCount(g_BuiltinFunctions[id], 1)) << name;
    }
}

TEST_F(PlatformTest, platform_TheWholeTableHoldsEveryNameOnce) {
    // The fixture has already filled part of the table. It is emptied so that InitTWLFunctions()
    // builds the whole of it alone, and a duplicate can only come from that one run.
    Code_Function_Free();
    // Text printed during registration has no bearing on this test and is dropped.
    testing::internal::CaptureStdout();
    InitTWLFunctions();
    testing::internal::GetCapturedStdout();
    std::set<std::string> names;
    // Inserting a name that is already in the set returns false, so the second registration of a
    // name fails and is named in the message.
    for (int32_t i = 0; i < g_BuiltinFunctionCount; ++i)
        EXPECT_TRUE(names.insert(g_BuiltinFunctions[i].name).second) << g_BuiltinFunctions[i].name;
    // A sample lookup shows that the table was really filled, since the loop above would also pass
    // on an empty one.
    int32_t id = -1;
    EXPECT_TRUE(Code_Function_Find("os_get_language", &id));
}

TEST_F(PlatformTest, platform_GuiMaximiseTakesUpToFourValues) {
    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Find("display_set_gui_maximise", &id));
    // Every count from 0 to 4 is accepted. The check for 5 below fixes the upper end, so the
    // built-in is not simply open to any number.
    for (int argc = 0; argc <= 4; ++argc) EXPECT_TRUE(Code_Function_TakesCount(g_BuiltinFunctions[id], argc));
    EXPECT_FALSE(Code_Function_TakesCount(g_BuiltinFunctions[id], 5));
}

// ---- Digests and base64 ------------------------------------------------------------

TEST_F(PlatformTest, platform_DigestVectors) {
    // Known digests in lowercase hex. The same text gives different results under the utf8 and
    // unicode names, because the second form hashes two bytes for each of these characters: abc is
    // hashed as 61 00 62 00 63 00.
    const struct {
        const char* builtin;
        const char* text;
        const char* digest;
    } cases[] = {
        {"md5_string_utf8", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"md5_string_utf8", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"md5_string_utf8", "The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        {"sha1_string_utf8", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"sha1_string_utf8", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        // Two bytes a character, the second 0 for ASCII.
        {"md5_string_unicode", "abc", "ce1473cf80c6b3fda8e3dfc006adc315"},
        {"sha1_string_unicode", "abc", "9f04f41a848514162050e3d68c1a7abb441dc2b5"},
        // A two-byte UTF-8 character is one unit, 0xE9 0x00.
        {"md5_string_unicode", "\xC3\xA9", "ed71e8ffd3d8c47c1a2e22c53cd384aa"},
    };
    for (const auto& c : cases) EXPECT_EQ(Text(c.builtin, {c.text}), c.digest) << c.builtin << " " << c.text;
}

TEST_F(PlatformTest, platform_Base64EncodesAndStopsDecodingAtAZeroByte) {
    // Five bytes make one full group of three and one of two, so the output has eight characters
    // and ends in a single padding sign.
    EXPECT_EQ(Text("base64_encode", {"Hello"}), "SGVsbG8=");
    EXPECT_EQ(Text("base64_encode", {""}), "");
    EXPECT_EQ(Text("base64_decode", {"SGVsbG8="}), "Hello");
    // "AB", a zero byte, "CD".
    EXPECT_EQ(Text("base64_decode", {"QUIAQ0Q="}), "AB");
    // None of these characters belongs to the base64 alphabet. The answer is an empty text and not
    // an error.
    EXPECT_EQ(Text("base64_decode", {"!!!!"}), "");
}

TEST_F(PlatformTest, platform_BadHashArgumentsGiveAStringWithNoTextAndNoError) {
    // A string value with a null pointer, used below as one of the bad arguments.
    Value noText;
    noText.kind = VALUE_STRING;
    noText.str = nullptr;
    for (const char* name : {"base64_encode", "base64_decode", "md5_string_utf8", "sha1_string_utf8",
                             "md5_string_unicode", "sha1_string_unicode", "md5_file", "sha1_file"}) {
        // Four bad forms for each name: no argument, a number, a string with no text, and one
        // argument too many. Each must answer with a null string pointer, which a caller can tell
        // from a digest or an empty text.
        for (const std::vector<Arg>& args :
             {std::vector<Arg>{}, std::vector<Arg>{1.0}, std::vector<Arg>{noText}, std::vector<Arg>{"a", "b"}}) {
            Result& r = CallWith(name, args);
            EXPECT_EQ(r.Kind(), VALUE_STRING) << name;
            EXPECT_EQ(r.v.str, nullptr) << name;
        }
        // Checked after all four calls with no reset between them. These built-ins stay silent on
        // bad arguments, unlike url_open, which reports them.
        EXPECT_FALSE(g_ErrorOccurred) << name;
    }
}

TEST_F(PlatformTest, platform_FileDigestsReadTheSaveAreaInPieces) {
    std::string bytes;
    // 20 rounds of all 256 byte values give 5120 bytes. Zero bytes and line ends occur throughout,
    // so a reader that stops at a zero or translates line ends would produce another digest.
    for (int r = 0; r < 20; ++r)
        for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    WriteSaveFile("digest.bin", bytes);
    EXPECT_EQ(Text("md5_file", {"digest.bin"}), "cdf42aa40dd5d52b504e8a068136b905");
    EXPECT_EQ(Text("sha1_file", {"digest.bin"}), "d647a462d5de1caa4d73a5e6b465ab5124c1cddc");
    // A missing file gives a string with no text. An answer with the digest of empty input would
    // make it look like an empty file.
    Result& missing = Call("md5_file", {"no_such_file.bin"});
    EXPECT_EQ(missing.Kind(), VALUE_STRING);
    EXPECT_EQ(missing.v.str, nullptr);
}

// ---- url_open ------------------------------------------------------------------------

// A browser launcher first on PATH that writes its arguments, one a line, after
// their count.
class PlatformUrlTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // The old PATH is copied into a string before it is changed, since setenv may invalidate
        // the pointer from getenv. The null check is needed because a std::string cannot be built
        // from a null pointer.
        oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        record_ = bin_ / "record";
        const std::filesystem::path launcher = bin_ / "xdg-open";
        // The script writes the argument count and then one argument a line to a file named
        // partial, and only then renames it to record. A reader that sees record therefore finds
        // it complete. It uses printf for the arguments because echo may change backslashes or
        // take a leading dash as an option.
        std::ofstream(launcher) << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \""
                                << (bin_ / "partial").string() << "\"\nmv \"" << (bin_ / "partial").string() << "\" \""
                                << record_.string() << "\"\n";
        // Without the execute bits the script would not be run from PATH.
        chmod(launcher.c_str(), 0755);
        // The fake comes first, so it is found before any launcher the machine has. The old
        // entries stay behind it because the script itself needs mv.
        setenv("PATH", (bin_.path().string() + ":" + oldPath_).c_str(), 1);
    }
    void TearDown() override {
        // The environment belongs to the whole process, so PATH is put back before other tests
        // run.
        setenv("PATH", oldPath_.c_str(), 1);
        PlatformTest::TearDown();
    }
    // The launcher's arguments once it has written them; empty when it never ran.
    std::vector<std::string> Recorded() {
        // The launcher is a separate process and may still be running when url_open returns. The
        // loop looks every 10 ms, at most 1000 times, so a launcher that never runs costs about
        // ten seconds and gives an empty list.
        for (int i = 0; i < 1000 && !std::filesystem::exists(record_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(record_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        // Removed after reading, so that the next call in the same test waits for its own record
        // and does not read this one again.
        std::filesystem::remove(record_);
        return lines;
    }
    // Holds the launcher script and its output, away from the save area, so that neither can be
    // mistaken for a saved file.
    testsupport::TempDir bin_;
    std::filesystem::path record_;
    std::string oldPath_;
};

TEST_F(PlatformUrlTest, platform_UrlReachesTheLauncherAsOneArgumentWithoutAShell) {
    // A file that would appear if any part of the URL were run as a command.
    const std::string marker = (bin_ / "shell-ran").string();
    // The URL carries a space, quotes and three ways to run touch in a shell: after a semicolon,
    // in a dollar substitution and in backquotes. All of it must arrive unchanged.
    const std::string url =
        "https://example.com/a b?q=\"x\";touch " + marker + "&$(touch " + marker + ")`touch " + marker + "`";
    EXPECT_EQ(Real("url_open", {url.c_str()}), 0);
    // The leading 1 is the argument count: the space did not split the URL. Recorded() also waits
    // for the launcher to finish, so the marker check that follows does not come too early.
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"1", url}));
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_FALSE(g_ErrorOccurred);
}

TEST_F(PlatformUrlTest, platform_UrlFormsOpenTheFirstArgumentAlone) {
    // The target and the options of the longer forms are accepted but not passed on, so the
    // launcher still sees one argument.
    EXPECT_EQ(Real("url_open_ext", {"https://example.com/x", "_blank"}), 0);
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"1", "https://example.com/x"}));
    EXPECT_EQ(Real("url_open_full", {"mailto:someone@example.com", "_blank", "w=1"}), 0);
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"1", "mailto:someone@example.com"}));
}

TEST_F(PlatformUrlTest, platform_SlashesCollapseButTheSchemeKeepsItsOwn) {
    // In the source literal each pair of backslashes is one character, so the URL holds two of
    // them between a and b. They become a single slash, as the three slashes before c do, while
    // the two after https: stay.
    EXPECT_EQ(Real("url_open", {"https://example.com//a\\\\b///c"}), 0);
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"1", "https://example.com/a/b/c"}));
    // Called directly, because url_open refuses file URLs given by a game. All three slashes after
    // the scheme stay and only the later double one is reduced.
    EXPECT_EQ(Vovo_NormaliseURL("file:///home//x"), "file:///home/x");
    EXPECT_EQ(Vovo_NormaliseURL("mailto:a@b"), "mailto:a@b");
}

TEST_F(PlatformUrlTest, platform_ASavedFileOpensAsItsFileUri) {
    // The file has to exist in the save area: a name without a protocol is only opened if it
    // refers to a saved or included file.
    WriteSaveFile("page.html", "<p>hi</p>");
    EXPECT_EQ(Real("url_open", {"page.html"}), 0);
    // The expected path is made canonical, since the save folder may be reached through a symbolic
    // link. It begins with a slash, so the URI has three slashes after file:.
    const std::string path = std::filesystem::canonical(area_.folder / "page.html").string();
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"1", "file://" + path}));
}

TEST_F(PlatformUrlTest, platform_RefusalsAndArgumentErrors) {
    // FILE in capitals and file: with a single slash are both refused, so the check depends
    // neither on letter case nor on the usual double slash. The count and type rows cover all
    // three forms of the built-in.
    const struct {
        std::vector<Arg> args;
        const char* builtin;
        const char* message;
    } cases[] = {
        {{"no_such_page.html"},
         "url_open",
         "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included "
         "file."},
        {{"FILE:///etc/passwd"}, "url_open", "file URI protocol not support."},
        {{"file:/etc/passwd"}, "url_open_ext", "file URI protocol not support."},
        {{}, "url_open_ext", "Illegal argument count"},
        {{}, "url_open_full", "Illegal argument count"},
        {{"https://a", "b"}, "url_open", "Illegal argument count"},
        {{1.0}, "url_open", "Illegal argument type"},
    };
    for (const auto& c : cases) {
        // Without this, the message of the previous row could satisfy the check for the current
        // one.
        ResetErrors();
        Result& r = CallWith(c.builtin, c.args);
        EXPECT_EQ(r.Real(), 0) << c.builtin;
        EXPECT_NE(LastError().find(c.message), std::string::npos) << c.builtin << ": " << LastError();
    }
    // Looks for the record directly and not through Recorded(), which would wait ten seconds for a
    // file that must not appear.
    EXPECT_FALSE(std::filesystem::exists(record_));
}

TEST_F(PlatformUrlTest, platform_NoLauncherGivesOneAndTheMessage) {
    testsupport::TempDir empty;
    // PATH now holds only an empty folder. The old entries are left out on purpose, because the
    // machine's own launcher could be found there. TearDown() restores the variable.
    setenv("PATH", empty.path().c_str(), 1);
    testing::internal::CaptureStdout();
    // 1 stands for failure here, where a successful open gives 0. The failure is seen in three
    // places: the answer, the reported error and the log line.
    EXPECT_EQ(Real("url_open", {"https://example.com"}), 1);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(LastError().find("Could not launch openUrl"), std::string::npos);
    EXPECT_NE(log.find("OpenURL: Failed to start xdg-open."), std::string::npos) << log;
}

// ---- Language and region ---------------------------------------------------------------

class PlatformLocaleTest : public PlatformTest {
protected:
    // Saves and then unsets all three locale variables, so the machine's own language cannot
    // affect the answers and each test sets only what it needs.
    void SetUp() override {
        PlatformTest::SetUp();
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* v = std::getenv(name);
            // An unset variable is kept apart from one that is set but empty, because the two have
            // to be restored in different ways.
            saved_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
            unsetenv(name);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            // A variable that did not exist before is removed again and not set to an empty text.
            if (value) setenv(name, value->c_str(), 1);
            else unsetenv(name);
        }
        PlatformTest::TearDown();
    }
    // The names point at string literals, which live as long as the program, so keeping the bare
    // pointers is fine. The values are copies, since the environment's own text changes.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(PlatformLocaleTest, platform_LanguageAndRegionFromTheLocaleVariables) {
    // The code set after the dot and the modifier after the at sign are cut off: fr_FR@euro gives
    // fr and FR. A language may have three letters, as fil does. An unknown one becomes two dashes
    // but keeps its region, so xx_YY still gives YY. C and POSIX name neither, and de has a
    // language without a region.
    const struct {
        const char* variable;
        const char* value;
        const char* language;
        const char* region;
    } cases[] = {
        {"LANG", "da_DK.UTF-8", "da", "DK"},
        {"LANG", "en_GB", "en", "GB"},
        {"LANG", "fil_PH.UTF-8", "fil", "PH"},
        {"LANG", "xx_YY.UTF-8", "--", "YY"},
        {"LANG", "C", "--", ""},
        {"LANG", "POSIX", "--", ""},
        {"LANG", "de", "de", ""},
        {"LC_ALL", "fr_FR@euro", "fr", "FR"},
        {"LC_MESSAGES", "ja_JP", "ja", "JP"},
    };
    for (const auto& c : cases) {
        // Only one variable is set at a time, and it is unset at the end of the pass, so each row
        // shows that its variable is read on its own.
        setenv(c.variable, c.value, 1);
        EXPECT_EQ(Text("os_get_language", {}), c.language) << c.value;
        EXPECT_EQ(Text("os_get_region", {}), c.region) << c.value;
        unsetenv(c.variable);
    }
    // LC_ALL comes before LANG.
    setenv("LANG", "da_DK.UTF-8", 1);
    // Both variables are now set to different locales, and both answers have to come from LC_ALL.
    // A mixed result such as sv with DK would fail.
    setenv("LC_ALL", "sv_SE.UTF-8", 1);
    EXPECT_EQ(Text("os_get_language", {}), "sv");
    EXPECT_EQ(Text("os_get_region", {}), "SE");
    unsetenv("LC_ALL");
    unsetenv("LANG");
    // With all three variables gone the language falls back to two dashes. It also shows that the
    // answer follows the environment on each call and is not kept from an earlier one.
    EXPECT_EQ(Text("os_get_language", {}), "--");
}

// ---- Pause event, focus, GUI size, runner switches ----------------------------------------

TEST_F(PlatformTest, platform_PausedForExactlyOneStepAfterLosingTheFocus) {
    testing::internal::CaptureStdout();
    // Steps without a signal must not report a pause, whatever an earlier test did.
    for (int step = 0; step < 3; ++step) {
        Vovo_Tick();
        EXPECT_EQ(Real("os_is_paused", {}), 0);
    }
    // The signal only registers the pause. The next Vovo_Tick() makes it visible and the one after
    // that ends it, so a game sees it for a whole step wherever in the step it asks.
    Vovo_SignalPauseEvent();
    EXPECT_EQ(Real("os_is_paused", {}), 0);  // from the next step
    Vovo_Tick();
    // Asking does not use the event up: both names answer 1 within the same step.
    EXPECT_EQ(Real("os_is_paused", {}), 1);
    EXPECT_EQ(Real("Vovo_OSPauseEvent", {}), 1);
    Vovo_Tick();
    EXPECT_EQ(Real("os_is_paused", {}), 0);
    Vovo_Tick();
    EXPECT_EQ(Real("os_is_paused", {}), 0);
    // The capture covers the whole test, so both the line for the start of the pause and the one
    // for its end must be in it.
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Pause event has been registered for this frame\n"), std::string::npos);
    EXPECT_NE(log.find("Pause event has been unregistered\n"), std::string::npos);
}

TEST_F(PlatformTest, platform_DeletedVirtualKeyHandleIsReportedUnderBothNames) {
    // 0 gives the index -1, -1e300 is far outside the range of an integer, and -2147483648 is the
    // lowest 32-bit value, from which 1 cannot be taken without overflow. All must end in the same
    // message, for both delete names and for show.
    for (const char* name : {"virtual_key_delete", "Vovo_DeleteVirtualKey", "Vovo_ShowVirtualKey"}) {
        // The lowest handle too: handle - 1 is no index, not an overflow.
        for (double handle : {0.0, -1e300, -2147483648.0}) {
            ResetErrors();
            Call(name, {handle});
            EXPECT_NE(LastError().find("Illegal virtual key handle"), std::string::npos) << name << " " << handle;
        }
    }
}

TEST_F(PlatformTest, platform_GuiSizeSetAndUnset) {
    // The GUI size is part of the global draw state, so it is reset both before the first reading
    // and at the end.
    Draw_ResetState();
    EXPECT_EQ(Real("display_get_dpi_x", {}), 96);
    EXPECT_EQ(Real("display_get_dpi_y", {}), 96);
    // The back buffer's size depends on the environment, so it is read from the runner and not
    // written here as fixed numbers.
    const double bufferWidth = Vovo_GetBackBufferWidth(), bufferHeight = Vovo_GetBackBufferHeight();
    EXPECT_EQ(Real("display_get_gui_width", {}), bufferWidth);
    Call("display_set_gui_size", {320.0, 240.0});
    EXPECT_EQ(Real("display_get_gui_width", {}), 320);
    EXPECT_EQ(Real("display_get_gui_height", {}), 240);
    // Called without arguments, this drops the size of 320 by 240, and the GUI follows the back
    // buffer again.
    Call("display_set_gui_maximise", {});
    EXPECT_EQ(Real("display_get_gui_width", {}), bufferWidth);
    EXPECT_EQ(Real("display_get_gui_height", {}), bufferHeight);
    Draw_ResetState();
}

TEST_F(PlatformTest, platform_ApplicationSurfaceSwitchesAndPosition) {
    Draw_ResetState();
    // The application surface is on after a reset, so switching it off below is a visible change.
    EXPECT_EQ(Real("application_surface_is_enabled", {}), 1);
    Call("application_surface_enable", {0.0});
    EXPECT_EQ(Real("application_surface_is_enabled", {}), 0);
    // These switches turn on only above one half: 0.75 enables the surface, while 0.5 in the draw
    // switch below counts as off.
    Call("application_surface_enable", {0.75});
    EXPECT_EQ(Real("application_surface_is_enabled", {}), 1);
    Call("application_surface_draw_enable", {0.5});
    EXPECT_FALSE(Draw_GetApplicationSurfaceDrawEnable());
    testing::internal::CaptureStderr();
    // An argument of the wrong kind is reported under the built-in's name and must leave the
    // switch as it was, which is off from the call before.
    Call("application_surface_draw_enable", {"on"});
    testing::internal::GetCapturedStderr();
    EXPECT_NE(LastError().find("application_surface_draw_enable"), std::string::npos);
    EXPECT_FALSE(Draw_GetApplicationSurfaceDrawEnable());
    Result& position = Call("application_get_position", {});
    // Asserted before the loop, because indexing a value that is not an array would say nothing
    // about the position.
    ASSERT_EQ(position.Kind(), VALUE_ARRAY);
    int32_t l = 0, t = 0, r = 0, b = 0;
    // The expected numbers come from the window code itself, in the order left, top, right,
    // bottom. The test thus checks the order and the packing and does not depend on the window's
    // size.
    Window_GetLetterboxRect(l, t, r, b);
    const double expected[] = {double(l), double(t), double(r), double(b)};
    for (int i = 0; i < 4; ++i) {
        ScopedValue element;
        ASSERT_TRUE(Value_GetIndexed(&element.v, &position.v, i));
        EXPECT_EQ(element.v.real, expected[i]) << i;
    }
    Draw_ResetState();
}

TEST_F(PlatformTest, platform_DeviceMouseOutsideTheTenDevicesIsZero) {
    // Devices run from 0 to 9. The values tried are the first one past the end, one below the
    // start and one too large for an integer, and each answers 0 without an error.
    for (const char* name : {"device_mouse_raw_x", "device_mouse_raw_y", "device_mouse_x", "device_mouse_y",
                             "device_mouse_x_to_gui", "device_mouse_y_to_gui"})
        for (double device : {10.0, -1.0, 1e300}) EXPECT_EQ(Real(name, {device}), 0) << name << " " << device;
    EXPECT_EQ(Real("device_mouse_check_button", {10.0, 1.0}), 0);
    EXPECT_FALSE(g_ErrorOccurred);
}

TEST_F(PlatformTest, platform_SwitchesAndTheirMessages) {
    // The messages are fixed by wording, not by cause: twl_release_mode gives the text about too
    // few arguments for a wrong type as well, and vvg_player_run names itself player_run. Scripts
    // or tools may look for these texts, so the rows hold them as they are.
    const struct {
        const char* builtin;
        std::vector<Arg> args;
        const char* message;
    } cases[] = {
        {"twl_release_mode", {}, "Too few arguments to twl_release_mode()"},
        {"twl_release_mode", {"yes"}, "Too few arguments to twl_release_mode()"},
        {"device_mouse_x_to_gui", {}, "Too few arguments to device_mouse_x_to_gui()"},
        {"device_mouse_x_to_gui", {"0"}, "Too few arguments to device_mouse_x_to_gui()"},
        {"device_mouse_y_to_gui", {}, "Too few arguments to device_mouse_y_to_gui()"},
        {"vvg_player_run", {"game.win"}, "Incorrect arguments to player_run()"},
        {"achievement_post", {1.0, 2.0}, "Illegal argument type"},
        {"achievement_post", {"a"}, "Illegal argument count"},
        {"achievement_map_leaderboard", {"a"}, "Illegal argument count"},
        {"openfeint_send_invite", {}, "Illegal argument count"},
        {"cloud_file_save", {1.0, "d"}, "Illegal argument type"},
    };
    for (const auto& c : cases) {
        ResetErrors();
        // The error report is also written to stderr. It is captured here to keep the test output
        // readable, and the message is read through LastError().
        testing::internal::CaptureStderr();
        CallWith(c.builtin, c.args);
        testing::internal::GetCapturedStderr();
        EXPECT_NE(LastError().find(c.message), std::string::npos) << c.builtin << ": " << LastError();
    }
    // The last row left an error behind, which would make the next check of the error flag fail.
    ResetErrors();
    EXPECT_EQ(Real("device_mouse_x_to_gui", {12.0}), 0);  // device 12 does not exist
    EXPECT_FALSE(g_ErrorOccurred);
    // The argument works the opposite way to the getter: 1 leaves Main_GetReleaseMode() false and
    // 0 makes it true. The test ends with the mode on.
    Call("twl_release_mode", {1.0});
    EXPECT_FALSE(Main_GetReleaseMode());
    Call("twl_release_mode", {0.0});
    EXPECT_TRUE(Main_GetReleaseMode());
}

TEST_F(PlatformTest, platform_PlayerRunEndsThisGameForTheOther) {
    // The other game is never loaded in this test, so four bytes are enough to give the call a
    // file to name.
    WriteSaveFile("other.win", "FORM");
    EXPECT_FALSE(Main_GameChangePending());
    testing::internal::CaptureStderr();
    Call("vvg_player_run", {"other.win"});  // too few: reported, nothing more
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(Main_GameChangePending());
    // This asks whether the current game was started by another one, so it stays 0 after the
    // failed call.
    EXPECT_EQ(Real("vvg_player_restarted", {}), 0);
    ResetErrors();
    // With all four arguments the call does not switch games itself. It records the pending change
    // and sets the room to -100, which the runner acts on later.
    Call("vvg_player_run", {"other.win", "saves", 0.0, 0.0});
    EXPECT_FALSE(g_ErrorOccurred);
    EXPECT_TRUE(Main_GameChangePending());
    EXPECT_EQ(g_RunState.newRoom, -100);
    // The pending game and the requested room are both global. Left as they are, they would make a
    // later test that runs a step end its game.
    Main_SetPendingGameChange("", "", "");
    g_RunState.newRoom = -1;
}

TEST_F(PlatformTest, platform_InformationAnswers) {
    // These built-ins have fixed answers here, so a change in any of them would be visible to
    // existing games.
    EXPECT_EQ(Text("url_get_domain", {"x"}), "localhost");
    EXPECT_EQ(Real("code_is_compiled", {}), 1);
    EXPECT_EQ(Real("Vovo_GetDevice", {}), -1);
    EXPECT_EQ(Real("Vovo_GetPlatform", {}), 0);
    EXPECT_EQ(Real("achievement_available", {}), 0);
    EXPECT_EQ(Text("openfeint_accept_challenge", {}), "");
    EXPECT_EQ(Real("device_ios_get_image", {}), -1);
    Result& none = Call("extension_stubfunc_string", {});
    // The real and the string stub differ in kind. The string one answers with a null pointer and
    // not with an empty text.
    EXPECT_EQ(none.Kind(), VALUE_STRING);
    EXPECT_EQ(none.v.str, nullptr);
    // Without a GL context the adapter map is empty.
    const double map = Real("os_get_info", {});
    // Asserted first, since a negative number is no map handle and must not be used for the
    // lookup.
    ASSERT_GE(map, 0);
    EXPECT_NE(DS_GetMap(static_cast<int32_t>(map)), nullptr);
    // os_get_info creates a new map that belongs to the caller, so the test has to destroy it or
    // it would stay in the global table.
    DS_DestroyMap(static_cast<int32_t>(map));
    // Opened only now, so that the captured text is exactly the one line from achievement_event.
    testing::internal::CaptureStdout();
    Call("achievement_event", {"e"});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Calling F_Vovo_AchievementEvent\n");
}

TEST_F(PlatformTest, platform_CloudFileSaveNamesTheMissingFile) {
    testing::internal::CaptureStdout();
    // A missing file gives 0 and a log line that names it.
    EXPECT_EQ(Real("cloud_file_save", {"missing.sav", "slot"}), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("ERROR!!! :: Failed to open file: missing.sav\n"),
              std::string::npos);
    WriteSaveFile("present.sav", "data");
    // With the file present the answer is a request number, the current value of the counter.
    // EXPECT_EQ takes its arguments by reference, so the counter is compared as it stands after
    // the call.
    EXPECT_EQ(Real("cloud_file_save", {"present.sav", "slot"}), g_HttpRequestCounter);
}

}  // namespace
