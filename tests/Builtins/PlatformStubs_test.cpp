// The built-ins of services this platform lacks: a table of calls with the
// answer each gives, the line it logs and the message it reports.
#include <string>
#include <vector>

#include "Builtins/PlatformTestUtil.h"

using namespace builtins;

namespace {

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class PlatformStubs : public PlatformTest {};

// These lines are compared with the whole captured output, so the wording and the line end both
// count.
constexpr const char* WINPHONE = "Windows Phone functionality not supported on this platform\n";
constexpr const char* WIN8 = "Windows8 functionality not supported\n";
constexpr const char* PUSH = "Push notification functionality not supported on this platform\n";

// What a call answers: a real, a text, or a string with no text.
struct Answer {
    // Text and NoText are separate because both are of string kind: Text needs a real pointer,
    // even for an empty text, while NoText needs a null one.
    enum Kind { Real, Text, NoText } kind;
    double real = 0;
    const char* text = "";
};
// Short builders keep the table rows readable. R stands for a real answer, T for a text, and
// NONE_TEXT for a string value with a null pointer.
constexpr Answer R(double d) { return {Answer::Real, d, ""}; }
constexpr Answer T(const char* s) { return {Answer::Text, 0, s}; }
constexpr Answer NONE_TEXT{Answer::NoText};

// One call and all it may do. A row that leaves out log or error still checks something: nothing
// may be printed and no error may be reported.
struct Case {
    const char* builtin;
    std::vector<Arg> args;
    Answer answer;
    const char* log = "";    // exactly what reaches the log console
    const char* error = "";  // a part of the reported error, "" for none
};

TEST_F(PlatformStubs, platform_StubTableAnswersLogsAndMessages) {
    // The rows pair good calls with bad ones to fix where each check sits. Advertising slots run
    // from 0 to 4, so ads_move takes 4 but reports 5 and -1. A wrong argument to
    // winphone_tile_title is only logged, while winphone_tile_wide_content both logs and reports
    // it. Both the color and the colour spelling of a tile built-in may share one message, so the
    // text logged for winphone_tile_background_colour says color.
    const Case cases[] = {
        // Advertising, rating
        {"ads_enable", {1.0, 2.0, 0.0}, R(0)},
        {"ads_enable", {1.0, 2.0}, R(0), "", "Illegal argument count"},
        {"ads_enable", {1.0, "2", 0.0}, R(0), "", "Illegal argument type"},
        {"Vovo_EnableAds", {1.0, 2.0, 3.0, 4.0, 5.0}, R(0)},
        {"ads_move", {1.0, 2.0, 4.0}, R(0)},
        {"ads_move", {1.0, 2.0, 5.0}, R(0), "", "Illegal advertising slot number"},
        {"ads_move", {1.0, 2.0, -1.0}, R(0), "", "Illegal advertising slot number"},
        {"ads_disable", {0.0}, R(0)},
        {"ads_disable", {}, R(0), "", "Illegal argument count"},
        {"ads_get_display_width", {7.0}, R(0), "", "Illegal advertising slot number"},
        {"ads_event", {"x", "y"}, R(0), "", "Illegal argument count"},
        {"ads_interstitial_available", {}, R(0)},
        {"shop_leave_rating", {"a", "b", "c", 1.0}, R(0), "", "Illegal argument type"},
        {"clickable_add", {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}, R(0)},
        // Social network
        {"facebook_status", {}, T("IDLE")},
        {"facebook_user_id", {}, T("")},
        {"facebook_accesstoken", {}, T("")},
        {"facebook_login", {"a", 1.0}, R(0)},
        {"facebook_login", {"a"}, R(0), "", "Illegal argument count"},
        {"facebook_request_read_permissions", {"p"}, R(-1)},
        {"facebook_request_publish_permissions", {}, R(0), "", "Illegal argument count"},
        {"facebook_post_message", {"1", "2", "3", "4", "5", "6", "7"}, R(0)},
        // Analytics
        {"analytics_event", {"started"}, NONE_TEXT},
        {"analytics_event_ext", {"level", "score", 10.0, "lone key"}, NONE_TEXT},
        {"analytics_event_ext",
         {"level", 1.0, 10.0},
         NONE_TEXT,
         "",
         "malformed analytics parameter must be string, number pair"},
        {"analytics_event_ext", {1.0, "a", 2.0}, NONE_TEXT},
        // Live tiles
        {"winphone_tile_title", {"t"}, R(0), WINPHONE},
        {"winphone_tile_title", {1.0}, R(0), "incorrect arguments to winphone_tile_title( title )\n"},
        {"winphone_tile_count", {3.0}, R(0), WINPHONE},
        {"winphone_tile_count", {"3"}, R(0), "incorrect arguments to winphone_tile_count( count )\n"},
        {"winphone_tile_background_colour",
         {"red"},
         R(0),
         "incorrect arguments to winphone_tile_background_color( color )\n"},
        {"winphone_tile_small_background_image",
         {},
         R(0),
         "incorrect arguments to winphone_tile_small_background_image( filename )\n"},
        {"winphone_tile_wide_content", {"c", 1.0}, R(0), WINPHONE},
        {"winphone_tile_wide_content",
         {"c"},
         R(0),
         "incorrect arguments to winphone_tile_wide_content( content, index )\n",
         "Illegal argument count"},
        {"winphone_tile_wide_content",
         {1.0, "i"},
         R(0),
         "incorrect arguments to winphone_tile_wide_content( content, index )\n",
         "Illegal argument type"},
        {"winphone_tile_cycle_images", {"a.png", "b.png"}, R(0), WINPHONE},
        {"winphone_tile_cycle_images",
         {1.0},
         R(0),
         "incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n",
         "Illegal argument count"},
        // Haptics, online saves
        {"immersion_play_effect", {2.0}, R(0)},
        {"immersion_play_effect", {}, R(0), "", "Too few arguments to immersion_play()"},
        {"tombsmithLoad", {"slot"}, NONE_TEXT},
        {"tombsmithIsLoggedIn", {}, NONE_TEXT},
        // Consoles: -1 and no line
        {"xboxone_get_user_count", {}, R(-1)},
        {"xboxone_fire_event", {"e", 1.0, 2.0, 3.0}, R(-1)},
        {"xboxone_matchmaking_join_invite", {1.0, 2.0, 3.0, 4.0}, R(-1)},
        {"ps4_share_video_enable", {1.0}, R(-1)},
        // Windows 8: the same line and 0, whatever the arguments
        {"win8_livetile_tile_clear", {}, R(0), WIN8},
        {"win8_share_url", {"a", "b", "c"}, R(0), WIN8},
        {"win8_secondarytile_pin", {1.0}, R(0), WIN8},
        // Push notifications
        {"push_local_notification", {1.0, 2.0, "t", "m"}, R(0), PUSH},
        {"push_get_first_local_notification", {1.0}, R(-1)},
        {"push_cancel_local_notification", {1.0}, R(-1)},
    };
    for (const Case& c : cases) {
        // Clears the error of the previous row, which would otherwise make a good call look like a
        // failed one.
        ResetErrors();
        // Both captures are closed before the first check, so a failing check prints normally and
        // an ASSERT that leaves the test early does not leave a capture open.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Result& r = CallWith(c.builtin, c.args);
        std::string out = testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        // The report of an error is printed too: only the stub's own line counts.
        const size_t report = out.find("ERROR!!! :: ");
        if (report != std::string::npos) out.erase(report);
        // Names the built-in in every failure below, since all rows share the same checks.
        SCOPED_TRACE(c.builtin);
        EXPECT_EQ(out, c.log);
        // A non-empty error only has to appear somewhere in the report, so text around it may
        // change. An empty one demands that no error was raised at all.
        if (*c.error) EXPECT_NE(LastError().find(c.error), std::string::npos) << LastError();
        else EXPECT_FALSE(g_ErrorOccurred) << LastError();
        switch (c.answer.kind) {
            case Answer::Real:
                // The kind is asserted first, because reading the number or the pointer of a value
                // of another kind would mean nothing.
                ASSERT_EQ(r.Kind(), VALUE_REAL);
                EXPECT_EQ(r.Real(), c.answer.real);
                break;
            case Answer::Text:
                ASSERT_EQ(r.Kind(), VALUE_STRING);
                EXPECT_EQ(r.Text(), c.answer.text);
                // An empty text must still be a text. This is what tells facebook_user_id, which
                // answers an empty string, from analytics_event, which answers a string with no
                // text.
                ASSERT_NE(r.v.str, nullptr);
                break;
            case Answer::NoText:
                ASSERT_EQ(r.Kind(), VALUE_STRING);
                EXPECT_EQ(r.v.str, nullptr);
                break;
        }
    }
}

TEST_F(PlatformStubs, platform_PushRegistrationIsLogged) {
    // The fixture has already registered every platform built-in. Emptying the table first means
    // that the lookup at the end can only succeed through InitPushFunctions().
    Code_Function_Free();
    testing::internal::CaptureStdout();
    InitPushFunctions();
    // The expected text has no line end, so the registrar must leave the line open.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "InitPushFunctions...");
    int32_t id = -1;
    EXPECT_TRUE(Code_Function_Find("push_local_notification", &id));
}

}  // namespace
