// The Steam services over the scripted client: the built-ins' shared front,
// stats and achievements with their once-a-step store, leaderboards queued
// behind their lookups and their events, the overlay and persona answers.
#include <algorithm>
#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Files/Steam/Steam_Friends.h"
#include "Files/Steam/Steam_UserStats.h"
#include "Files/Support/Support_Base64.h"
#include "Steam/FakeSteam.h"
#include "Steam/SteamFixture.h"

using namespace steamtest;

namespace {

// Tests start with Steam already on and the client's calls of that start recorded, among them one
// RequestCurrentStats, but with no stats yet. A test that sets or reads stats calls StatsArrive
// first; one that leaves it out sees the setters answer 0.
class SteamServices : public StartedSteamTest {
protected:
    // The stats arrive (for this game) at the next step.
    void StatsArrive() {
        // The result 1 counts as success, and the application id must be this game's, or the
        // delivery is ignored.
        client_.DeliverStats(1, client_.appId);
        Step();
        // A failed assertion here returns from this helper only; the calling test carries on with
        // its own checks.
        ASSERT_EQ(CallReal("steam_stats_ready"), 1);
        // Drops the line about the received stats and then the recorded calls, so that a test's
        // exact log comparisons and its call counts begin from nothing.
        TakeLog();
        client_.calls.clear();
    }
};

// ---- The shared front ----

TEST_F(SteamServices, steam_services_RegisteredInOrderWithTheirCounts) {
    // The indices and the total below hold only for a table that starts empty, so it is cleared
    // before the built-ins register again.
    Code_Function_Free();
    InitSteamFunctions();
    // Fatal on purpose: the rows read entries up to index 79, which a shorter table would not have
    // filled.
    ASSERT_EQ(g_BuiltinFunctionCount, 80);
    // A sample spread over the table. A built-in added or removed between two rows shifts the
    // later ones, so the next row's name no longer matches.
    const struct {
        int index;
        const char* name;
        int count;
    } rows[] = {
        {0, "steam_activate_overlay", 1},
        {4, "steam_initialised", 0},
        {10, "steam_file_write", 3},
        {17, "steam_publish_workshop_file", 4},
        {22, "steam_current_game_language", 1},
        {25, "steam_activate_overlay_user", 2},
        {28, "steam_set_achievement", 1},
        {33, "steam_set_stat_avg_rate", 3},
        {40, "steam_create_leaderboard", 3},
        {45, "steam_upload_score_buffer", 3},
        {47, "steam_get_user_account_id", 0},
        {48, "steam_ugc_download", 2},
        {58, "steam_ugc_get_item_update_progress", 2},
        {67, "steam_ugc_create_query_user_ex", 7},
        {69, "steam_ugc_create_query_all_ex", 5},
        {79, "steam_ugc_send_query", 1},
    };
    for (const auto& row : rows) {
        EXPECT_STREQ(g_BuiltinFunctions[row.index].name, row.name) << row.index;
        EXPECT_EQ(g_BuiltinFunctions[row.index].argumentCount, row.count) << row.name;
    }
}

// The answer keeps its kind when Steam is off: text built-ins give an empty string, id and handle
// built-ins give -1 as a 64-bit integer, the others 0 or -1 as a real. No script error is raised,
// so a game runs on without Steam.
TEST_F(SteamServices, steam_services_WithSteamOffEveryBuiltInAnswersItsFailureValue) {
    Steam_ResetForTests();
    ASSERT_FALSE(Steam_IsInitialised());
    // The start has already recorded calls; without this the check for an empty list below would
    // fail on them.
    client_.calls.clear();
    EXPECT_EQ(CallReal("steam_get_achievement", {Text("a")}), -1);
    EXPECT_EQ(CallReal("steam_activate_overlay_store", {Real(480)}), 0);
    EXPECT_EQ(CallText("steam_get_persona_name"), "");
    EXPECT_EQ(CallText("steam_file_read", {Text("f")}), "");
    EXPECT_EQ(CallText("steam_current_game_language", {Real(0)}), "");
    EXPECT_EQ(CallReal("steam_initialised"), 0);
    EXPECT_EQ(CallReal("steam_upload_score", {Text("b"), Real(1)}), -1);
    // Goes through Call because CallReal fails the test for a result that is not a real.
    Value id = Call("steam_get_user_steam_id");
    EXPECT_EQ(id.Kind(), VALUE_INT64);
    EXPECT_EQ(id.v64, -1);
    Value handle = Call("steam_ugc_create_query_all", {Real(0), Real(0), Real(0)});
    EXPECT_EQ(handle.Kind(), VALUE_INT64);
    EXPECT_EQ(handle.v64, -1);
    EXPECT_TRUE(client_.calls.empty());
    EXPECT_FALSE(g_ErrorOccurred);
}

// Each case names the value the built-in answers on a refusal and a part of the error text. The
// failure value belongs to the built-in, not to the kind of mistake: steam_set_achievement answers
// -1 for a wrong type and for a missing argument.
TEST_F(SteamServices, steam_services_ArgumentsOfTheWrongCountOrExactKindAreRefused) {
    struct Case {
        const char* name;
        std::vector<Value> args;
        double failure;
        const char* error;
    };
    std::vector<Case> cases;
    cases.push_back({"steam_get_user_persona_name", {Real(5)}, 0, "Illegal argument type"});
    // The stats have not arrived in this test, and a well-formed setter call would answer 0 for
    // that. The -1 therefore shows that the arguments were refused first.
    cases.push_back({"steam_set_achievement", {Real(1)}, -1, "Illegal argument type"});
    // A number of the wrong kind: the 3 held as VALUE_INT32 is refused although the same built-in
    // takes a real.
    Value int32;
    int32.kind = VALUE_INT32;
    int32.v32 = 3;
    cases.push_back({"steam_set_stat_int", {Text("s"), int32}, -1, "Illegal argument type"});
    cases.push_back({"steam_set_achievement", {}, -1, "Illegal argument count"});
    cases.push_back({"steam_activate_overlay_user", {Text("d")}, 0, "Illegal argument count"});
    // Taken by non-const reference so that the arguments can be moved out: Call frees the values
    // it is given, and the case must not hold on to them.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the error of the case before, so that the text checked below belongs to this
        // call.
        ResetErrors();
        EXPECT_EQ(CallReal(c.name, std::move(c.args)), c.failure);
        ASSERT_NE(g_ErrorLast, nullptr);
        EXPECT_NE(std::string(g_ErrorLast).find(c.error), std::string::npos) << g_ErrorLast;
    }
    EXPECT_TRUE(client_.CallsFrom("Set").empty());
    // The language built-ins take one argument of any kind and ignore it.
    ResetErrors();
    EXPECT_EQ(CallText("steam_current_game_language", {Int64(9)}), "english");
    EXPECT_EQ(CallText("steam_available_languages", {Text("x")}), "english,german");
    EXPECT_FALSE(g_ErrorOccurred);
}

TEST_F(SteamServices, steam_services_IdentityAndApplication) {
    // A real holds whole numbers exactly only up to 2^53, too few for a 64-bit Steam id, so the id
    // comes as a signed 64-bit integer and is compared after a cast back to unsigned. The 32-bit
    // account id below fits a real without loss.
    Value id = Call("steam_get_user_steam_id");
    ASSERT_EQ(id.Kind(), VALUE_INT64);
    EXPECT_EQ(static_cast<uint64_t>(id.v64), client_.steamId);
    EXPECT_EQ(CallReal("steam_get_user_account_id"), 0x00ABCDEF);
    EXPECT_EQ(CallReal("steam_get_app_id"), 480);
    EXPECT_EQ(CallReal("steam_is_user_logged_on"), 1);
    // The client is asked at each call: the change shows at once, with no step between.
    client_.loggedOn = false;
    EXPECT_EQ(CallReal("steam_is_user_logged_on"), 0);
}

// ---- Stats and achievements ----

TEST_F(SteamServices, steam_services_NothingReachesTheClientBeforeTheStatsArrive) {
    // The start itself sends the request; the test has asked for nothing yet.
    EXPECT_EQ(client_.Count("RequestCurrentStats"), 1u);
    EXPECT_EQ(CallReal("steam_stats_ready"), 0);
    // Before the stats arrive a setter answers 0 and leaves the client untouched, which the counts
    // at the end of the test confirm.
    EXPECT_EQ(CallReal("steam_set_achievement", {Text("first")}), 0);
    EXPECT_EQ(CallReal("steam_set_stat_int", {Text("kills"), Real(3)}), 0);
    EXPECT_EQ(CallReal("steam_get_stat_int", {Text("kills")}), 0);
    // Stats of another game change nothing and log nothing.
    client_.DeliverStats(1, 999);
    Step();
    EXPECT_EQ(CallReal("steam_stats_ready"), 0);
    EXPECT_EQ(TakeLog(), "");
    // A failed request is logged and leaves the stats unavailable.
    client_.DeliverStats(2, client_.appId);
    // The result code, here 2, ends the log line. A failure is not final: the successful delivery
    // that follows still makes the stats ready.
    Step();
    EXPECT_EQ(TakeLog(), "RequestStats - failed: 2\n");
    EXPECT_EQ(CallReal("steam_stats_ready"), 0);
    client_.DeliverStats(1, client_.appId);
    Step();
    EXPECT_EQ(TakeLog(), "Received stats and achievements from Steam\n");
    EXPECT_EQ(CallReal("steam_stats_ready"), 1);
    // The changes refused before the stats came are not stored later.
    Step();
    EXPECT_EQ(client_.Count("StoreStats"), 0u);
    EXPECT_EQ(client_.Count("SetAchievement"), 0u);
}

// A setter passes its change to the client at once and leaves a store pending; the next Steam_Tick
// sends a single StoreStats for the lot. The pending mark is cleared only when the client accepts
// the store.
TEST_F(SteamServices, steam_services_ChangesOfAStepAreStoredOnceAtTheNextTick) {
    StatsArrive();
    EXPECT_EQ(CallReal("steam_set_achievement", {Text("a")}), 1);
    EXPECT_EQ(CallReal("steam_set_achievement", {Text("b")}), 1);
    EXPECT_EQ(CallReal("steam_set_stat_float", {Text("time"), Real(2.7)}), 1);
    Step();
    EXPECT_EQ(TakeLog(), "StoreStats called\n");
    EXPECT_EQ(client_.Count("StoreStats"), 1u);
    // Nothing has changed since the accepted store, so this step must not send another.
    Step();
    EXPECT_EQ(client_.Count("StoreStats"), 1u);
    // A refused store is tried again, with its line, at every step.
    client_.storeAccepts = false;
    EXPECT_EQ(CallReal("steam_set_achievement", {Text("a")}), 1);  // set again: still a change
    Step();
    Step();
    EXPECT_EQ(TakeLog(), "StoreStats called\nStoreStats called\n");
    client_.storeAccepts = true;
    Step();
    Step();
    // One store for the first three changes, two refused ones and the accepted retry make 4. The
    // last step adds none, since the accepted store left nothing pending.
    EXPECT_EQ(client_.Count("StoreStats"), 4u);
    // The stores' outcomes, for this game only.
    client_.Later([&] {
        // Results 1 and 8 have lines of their own and another, such as 5, counts as an error. The
        // event for application 7 is ignored, so five events give four lines.
        SteamEvent_UserStatsStored(client_.appId, 1);
        SteamEvent_UserStatsStored(client_.appId, 8);
        SteamEvent_UserStatsStored(client_.appId, 5);
        SteamEvent_UserStatsStored(7, 1);
        SteamEvent_AchievementStored(client_.appId);
    });
    // Removes the line of the accepted retry, leaving only the outcomes to compare.
    TakeLog();
    Step();
    EXPECT_EQ(TakeLog(),
              "StoreStats - success\nStoreStats - some failed to validate\nError storing stats\n"
              "achievement store SUCCESS\n");
}

TEST_F(SteamServices, steam_services_StatValuesAreRoundedAsTheirRowsSay) {
    StatsArrive();
    // Halves go to the even neighbour: 2.5 gives 2 but 3.5 gives 4, and -1.5 gives -2. Rounding
    // halves away from zero would send 3 for the first row.
    const struct {
        double given;
        int32_t sent;
    } ints[] = {{2.5, 2}, {3.5, 4}, {-1.5, -2}, {2.7, 3}, {-0.4, 0}};
    for (const auto& c : ints) {
        EXPECT_EQ(CallReal("steam_set_stat_int", {Text("n"), Real(c.given)}), 1);
        EXPECT_EQ(client_.intStats["n"], c.sent) << c.given;
    }
    // The operation itself truncates: the built-in rounds first.
    EXPECT_EQ(Steam_SetStatInt("n", 2.7), 1);
    EXPECT_EQ(client_.intStats["n"], 2);
    EXPECT_EQ(CallReal("steam_set_stat_float", {Text("f"), Real(0.1)}), 1);
    // The script's double is narrowed to a float on its way to the client, so the stored value
    // equals 0.1f and not 0.1.
    EXPECT_EQ(client_.floatStats["f"], 0.1f);
    EXPECT_EQ(CallReal("steam_set_stat_avg_rate", {Text("r"), Real(3.25), Real(0.1)}), 1);
    // The second number stays a double. Had it passed through a float, the call would read
    // 0.10000000149011612 instead.
    EXPECT_EQ(client_.CallsFrom("UpdateAvgRateStat").back(), "UpdateAvgRateStat r 3.25 0.10000000000000001");
    // Reads: the float form for the average rate, 0 for a stat the client does not have.
    EXPECT_EQ(CallReal("steam_get_stat_int", {Text("n")}), 2);
    // Reads the stat "f" set above and widens the float again, so the expected value is the float
    // nearest to 0.1 and not the literal 0.1.
    EXPECT_EQ(CallReal("steam_get_stat_avg_rate", {Text("f")}), double(0.1f));
    EXPECT_EQ(CallReal("steam_get_stat_float", {Text("missing")}), 0);
    EXPECT_EQ(CallReal("steam_get_achievement", {Text("x")}), 0);
    EXPECT_EQ(CallReal("steam_set_achievement", {Text("x")}), 1);
    EXPECT_EQ(CallReal("steam_get_achievement", {Text("x")}), 1);
    EXPECT_EQ(CallReal("steam_clear_achievement", {Text("x")}), 1);
    EXPECT_EQ(CallReal("steam_get_achievement", {Text("x")}), 0);
}

TEST_F(SteamServices, steam_services_ResetsAnswerMinusOneAndAreSent) {
    StatsArrive();
    // These built-ins answer -1 even when the reset is sent, and again below when it is not. The
    // client's recorded calls are what tells the two apart.
    EXPECT_EQ(CallReal("steam_reset_all_stats"), -1);
    EXPECT_EQ(CallReal("steam_reset_all_stats_achievements"), -1);
    EXPECT_EQ(client_.CallsFrom("ResetAllStats"),
              (std::vector<std::string>{"ResetAllStats false", "ResetAllStats true"}));
    Step();
    // A reset counts as a change: the two together leave one store for the next tick.
    EXPECT_EQ(client_.Count("StoreStats"), 1u);
    // Without the stats interface nothing is sent.
    client_.missingInterfaces.insert(SteamInterface::UserStats);
    EXPECT_EQ(CallReal("steam_reset_all_stats"), -1);
    EXPECT_EQ(client_.Count("ResetAllStats"), 2u);
}

// ---- Leaderboards ----

TEST_F(SteamServices, steam_services_AnUploadToAnUnknownBoardWaitsForItsLookup) {
    client_.boards["hiscore"].handle = 0x77;
    const double first = CallReal("steam_upload_score", {Text("hiscore"), Real(50)});
    EXPECT_GE(first, 1);
    EXPECT_EQ(client_.calls.back(), "FindLeaderboard hiscore");
    EXPECT_EQ(Leaderboard_QueuedCount(), 1);
    Step();
    EXPECT_EQ(TakeLog(), "found leaderboard: hiscore\nSending queued LB post: hiscore, 50 \n");
    // The last figure is the number of detail values, 0 for a plain upload.
    EXPECT_EQ(client_.calls.back(), "Upload hiscore 1 50 0");
    EXPECT_EQ(Leaderboard_QueuedCount(), 0);
    Step();
    // The answer comes in the pump, and the step's asynchronous pass after it delivers the event.
    EXPECT_EQ(TakeLog(), "uploaded score 50 to lb hiscore - score was updated\n");
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(Events()[0].kind, 69);
    const std::map<std::string, std::string> expected = {
        {"event_type", "leaderboard_upload"},    {"lb_name", "hiscore"}, {"success", "1"}, {"updated", "1"},
        {"post_id", std::to_string(int(first))}, {"score", "50"}};
    EXPECT_EQ(Events()[0].entries, expected);
    // The board is known now: the next upload goes out at once, with the next post id.
    client_.calls.clear();
    // No other request has taken a number since the first upload, so the id is exactly one higher.
    // The score 60.5 goes out as the whole number 60.
    EXPECT_EQ(CallReal("steam_upload_score", {Text("hiscore"), Real(60.5)}), first + 1);
    EXPECT_EQ(client_.calls, (std::vector<std::string>{"Upload hiscore 1 60 0"}));
}

TEST_F(SteamServices, steam_services_QueuedRequestsShareOneLookupAndGoOutNewestFirst) {
    FakeBoard& board = client_.boards["race"];
    board.handle = 0x42;
    // An entry holds the user, the rank, the score and the detail values: user 11 stands at rank 1
    // with 900 points and no details.
    board.entries = {{11, 1, 900, {}}, {12, 2, 800, {7}}};
    client_.personas = {{11, "Ann"}, {12, "Bob"}};
    const double a = CallReal("steam_upload_score", {Text("race"), Real(10)});
    const double b = CallReal("steam_upload_score", {Text("race"), Real(20)});
    const double d = CallReal("steam_download_scores", {Text("race"), Real(1), Real(10)});
    EXPECT_EQ(b, a + 1);
    // The first request created the board's record and its lookup; the next two found that record
    // and only joined its queue.
    EXPECT_EQ(client_.Count("FindLeaderboard"), 1u);
    Step();
    // Queued in the order 10, 20, download, the requests leave in reverse: download, 20, 10. The
    // line of the download gives its id, then 0 for this kind of download, then the range 1 to 10.
    EXPECT_EQ(TakeLog(),
              "found leaderboard: race\n"
              "Sending queued LB get: race, " +
                  std::to_string(int(d)) +
                  ", 0, 1, 10 \n"
                  "Sending queued LB post: race, 20 \n"
                  "Sending queued LB post: race, 10 \n");
    EXPECT_EQ(client_.CallsFrom("Upload"), (std::vector<std::string>{"Upload race 1 20 0", "Upload race 1 10 0"}));
    EXPECT_EQ(client_.CallsFrom("Download"), (std::vector<std::string>{"Download race 0 1 10"}));
    Step();
    EXPECT_EQ(TakeLog(),
              "got scores for lb:race 2 entries\n"
              "uploaded score 20 to lb race - score was updated\n"
              "uploaded score 10 to lb race - score was updated\n");
    ASSERT_EQ(Events().size(), 3u);
    // Events are picked by their type, so the test does not depend on the order of delivery. The
    // pointer into the event list stays valid because no further step runs, which could add an
    // event and move the elements.
    const Event* download = nullptr;
    std::vector<std::string> posts;
    for (const Event& e : Events()) {
        if (e.entries.at("event_type") == "leaderboard_download") download = &e;
        else posts.push_back(e.entries.at("post_id"));
    }
    std::sort(posts.begin(), posts.end());
    EXPECT_EQ(posts, (std::vector<std::string>{std::to_string(int(a)), std::to_string(int(b))}));
    ASSERT_NE(download, nullptr);
    EXPECT_EQ(download->entries.at("id"), std::to_string(int(d)));
    EXPECT_EQ(download->entries.at("status"), "0");
    EXPECT_EQ(download->entries.at("lb_name"), "race");
    EXPECT_EQ(download->entries.at("num_entries"), "2");
    // Bob's one detail, 7, becomes the bytes 07 00 00 00 and so the Base64 text BwAAAA==. An entry
    // without details, like Ann's, has no data member at all.
    EXPECT_EQ(download->entries.at("entries"),
              "{\n\"entries\": [\n"
              "{ \"name\":\"Ann\" , \"score\":900 , \"rank\":1 },\n"
              "{ \"name\":\"Bob\" , \"score\":800 , \"rank\":2, \"data\":\"BwAAAA==\" }\n"
              "]}");
}

// A download has promised its caller an event under the returned id, so it must be answered even
// when the board is missing. The upload ends without an event of its own, and both leave the queue
// together with the record.
TEST_F(SteamServices, steam_services_AMissingBoardFailsItsDownloadsAndDropsItsUploads) {
    CallReal("steam_upload_score", {Text("nope"), Real(5)});
    const double d = CallReal("steam_download_scores_around_user", {Text("nope"), Real(-2), Real(2)});
    Step();
    EXPECT_EQ(TakeLog(), "Failed to find leaderboard \"nope\"\n");
    EXPECT_EQ(Leaderboard_RecordCount(), 0);
    EXPECT_EQ(Leaderboard_QueuedCount(), 0);
    EXPECT_TRUE(client_.CallsFrom("Upload").empty());
    ASSERT_EQ(Events().size(), 1u);
    // The status -1 marks the failure. The fixture turns numbers and strings alike into text, so a
    // "0" here does not show which kind the map held.
    const std::map<std::string, std::string> expected = {{"event_type", "leaderboard_download"},
                                                         {"id", std::to_string(int(d))},
                                                         {"status", "-1"},
                                                         {"lb_name", "0"},
                                                         {"num_entries", "0"},
                                                         {"entries", "0"}};
    EXPECT_EQ(Events()[0].entries, expected);
    // The record is gone, so a later call looks the board up again.
    CallReal("steam_download_friends_scores", {Text("nope")});
    // Two in all: the upload's lookup, which the download shared, and the one this last call
    // makes.
    EXPECT_EQ(client_.Count("FindLeaderboard nope"), 2u);
}

TEST_F(SteamServices, steam_services_LookupIoFailuresAreRetried) {
    client_.boards["b"].handle = 9;
    // Each failure costs one step, and the retry is issued within that step: lookups one and two
    // fail in the first two steps, and the third is answered in the third step. That makes three
    // FindLeaderboard calls.
    client_.findIoFailures = 2;
    CallReal("steam_download_friends_scores", {Text("b")});
    Step();
    Step();
    Step();
    // Download ids come from the counter that HTTP requests use, which already stands one past the
    // number taken here. The 2 after the id marks a friends download.
    EXPECT_EQ(TakeLog(),
              "IO Error finding leaderboard \"b\" - retrying\n"
              "IO Error finding leaderboard \"b\" - retrying\n"
              "found leaderboard: b\n"
              "Sending queued LB get: b, " +
                  std::to_string(g_HttpRequestCounter - 1) + ", 2, 0, 0 \n");
    EXPECT_EQ(client_.Count("FindLeaderboard b"), 3u);
    // The friends download always asks for the range 0 to 0.
    EXPECT_EQ(client_.CallsFrom("Download"), (std::vector<std::string>{"Download b 2 0 0"}));
}

TEST_F(SteamServices, steam_services_CreateIssuesOneFindOrCreatePerBoard) {
    CallReal("steam_upload_score", {Text("new"), Real(1)});  // a plain lookup under way
    EXPECT_EQ(CallReal("steam_create_leaderboard", {Text("new"), Real(2), Real(3)}), 1);
    // Still answers 1, but the record remembers that a find-or-create was sent and issues no
    // second one. The plain lookup before it did not count as one, which is why the first create
    // went out.
    EXPECT_EQ(CallReal("steam_create_leaderboard", {Text("new"), Real(2), Real(3)}), 1);
    EXPECT_EQ(client_.CallsFrom("FindOrCreateLeaderboard"),
              (std::vector<std::string>{"FindOrCreateLeaderboard new 2 3"}));
    EXPECT_EQ(client_.Count("FindLeaderboard"), 1u);
    EXPECT_EQ(Leaderboard_RecordCount(), 1);
}

// The logon is checked before anything else is done. Creating answers 0 on refusal, while uploads
// and downloads answer -1, since their normal answer is an id.
TEST_F(SteamServices, steam_services_NotLoggedOnRefusesAndTakesNoPostId) {
    const double before = CallReal("steam_upload_score", {Text("x"), Real(1)});
    client_.loggedOn = false;
    TakeLog();
    EXPECT_EQ(CallReal("steam_create_leaderboard", {Text("x"), Real(0), Real(0)}), 0);
    EXPECT_EQ(CallReal("steam_upload_score", {Text("x"), Real(1)}), -1);
    // The log below has no line about a missing buffer: the logon check comes before the buffer is
    // looked at.
    EXPECT_EQ(CallReal("steam_upload_score_buffer", {Text("x"), Real(1), Real(0)}), -1);
    EXPECT_EQ(CallReal("steam_download_scores", {Text("x"), Real(1), Real(2)}), -1);
    EXPECT_EQ(CallReal("steam_download_friends_scores", {Text("x")}), -1);
    EXPECT_EQ(TakeLog(),
              "Create leaderboard failed: must be logged on\n"
              "Upload score failed: must be logged on\n"
              "Upload score failed: must be logged on\n"
              "Download scores failed: must be logged on\n"
              "Download scores failed: must be logged on\n");
    // The one left is the upload made while still logged on; the refused calls added none.
    EXPECT_EQ(Leaderboard_QueuedCount(), 1);
    client_.loggedOn = true;
    // Had any of the refused uploads or downloads drawn from the counter, this id would be higher.
    EXPECT_EQ(CallReal("steam_upload_score", {Text("x"), Real(1)}), before + 1);
}

TEST_F(SteamServices, steam_services_DownloadsKeepTheirEntryAndDetailLimits) {
    FakeBoard& board = client_.boards["big"];
    board.handle = 0x99;
    // Entry i belongs to user 1000 + i, at rank i + 1 with 10000 - i points. With 150 entries on
    // the board and 500 asked for, the limit of 100 is what cuts the list.
    for (int i = 0; i < 150; ++i) board.entries.push_back({1000u + i, i + 1, 10000 - i, {}});
    board.entries[0].details.resize(70);
    for (int i = 0; i < 70; ++i) board.entries[0].details[i] = i;
    CallReal("steam_download_scores", {Text("big"), Real(1), Real(500)});
    Step();
    Step();
    TakeLog();
    Step();
    ASSERT_EQ(Events().size(), 1u);
    const auto& e = Events()[0].entries;
    EXPECT_EQ(e.at("num_entries"), "100");
    const std::string& text = e.at("entries");
    size_t lines = 0;
    // Counts the entries really written, so that num_entries cannot claim 100 while the text holds
    // another number.
    for (size_t at = text.find("{ \"name\""); at != std::string::npos; at = text.find("{ \"name\"", at + 1)) ++lines;
    EXPECT_EQ(lines, 100u);
    // The first entry's data: its first 64 details as little-endian 32-bit values.
    std::vector<int32_t> first(64);
    for (int i = 0; i < 64; ++i) first[i] = i;
    // 64 values of 4 bytes are 256 bytes; the string is then cut to the length the encoder
    // returns, so that no unused room enters the comparison.
    std::string encoded(Base64_EncodedSize(256), '\0');
    encoded.resize(Base64_Encode(first.data(), 256, encoded.data()));
    EXPECT_NE(text.find("\"rank\":1, \"data\":\"" + encoded + "\" }"), std::string::npos);
}

TEST_F(SteamServices, steam_services_PersonaNamesAreEscapedInTheEntries) {
    EXPECT_EQ(Steam_JsonEscape("a\"b\\c"), "a\\\"b\\\\c");
    EXPECT_EQ(Steam_JsonEscape("tab\there\x01"), "tab\\u0009here\\u0001");
    FakeBoard& board = client_.boards["q"];
    board.handle = 5;
    board.entries = {{77, 1, 3, {}}};
    client_.personas[77] = "Dr \"Q\"";
    CallReal("steam_download_scores", {Text("q"), Real(1), Real(1)});
    Step();
    Step();
    Step();
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_NE(Events()[0].entries.at("entries").find("\"name\":\"Dr \\\"Q\\\"\""), std::string::npos);
}

TEST_F(SteamServices, steam_services_BufferUploadsSendTheBytesUpToThePosition) {
    client_.boards["buf"].handle = 3;
    // Known board: uploads go out at once.
    CallReal("steam_download_friends_scores", {Text("buf")});
    Step();
    TakeLog();
    const int32_t index = Buffer_Create(512, 0, 1);
    IBuffer* buffer = Buffer_Get(index);
    ASSERT_NE(buffer, nullptr);
    auto* bytes = static_cast<uint8_t*>(buffer->GetData());
    // Counts up from 0x11, so each byte near the start can be told from its neighbours and from
    // zero padding.
    for (int i = 0; i < 512; ++i) bytes[i] = static_cast<uint8_t>(i + 0x11);
    // Details travel as 4-byte values, at most 64 of them: 300 bytes are cut to 256 with a log
    // line, exactly 256 pass silently, 5 bytes round up to 2 values, and position 0 sends none.
    const struct {
        int position;
        size_t details;
        const char* log;
    } cases[] = {
        {300, 64, "steam_upload_score_buffer: requested upload of 300 bytes was truncated to max of 256 bytes\n"},
        {256, 64, ""},
        {5, 2, ""},
        {0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        buffer->Seek(0, c.position);
        // The position decides the length sent, not the 512 bytes of the buffer, so the case means
        // nothing unless the seek landed there.
        ASSERT_EQ(buffer->m_Position, c.position);
        CallReal("steam_upload_score_buffer", {Text("buf"), Real(7), Real(index)});
        EXPECT_EQ(TakeLog(), c.log);
        EXPECT_EQ(client_.lastUploadDetails.size(), c.details);
        EXPECT_EQ(client_.calls.back(), "Upload buf 1 7 " + std::to_string(c.details));
    }
    // Five bytes: the second value holds the fifth byte and three zero bytes.
    buffer->Seek(0, 5);
    CallReal("steam_upload_score_buffer", {Text("buf"), Real(7), Real(index)});
    ASSERT_EQ(client_.lastUploadDetails.size(), 2u);
    EXPECT_EQ(static_cast<uint32_t>(client_.lastUploadDetails[0]), 0x14131211u);
    // The bytes behind the position, 0x16 onward, must stay out: sending the whole group of four
    // would give 0x18171615.
    EXPECT_EQ(static_cast<uint32_t>(client_.lastUploadDetails[1]), 0x00000015u);
    // A buffer that does not exist: the score goes without details.
    CallReal("steam_upload_score_buffer", {Text("buf"), Real(8), Real(index + 5)});
    EXPECT_EQ(TakeLog(), "buffer index " + std::to_string(index + 5) + " does not exist - no data will be uploaded\n");
    EXPECT_EQ(client_.calls.back(), "Upload buf 1 8 0");
}

// ---- Overlay, persona names, screenshots ----

TEST_F(SteamServices, steam_services_OverlayAndPersonaAnswers) {
    EXPECT_EQ(client_.Count("HookScreenshots true"), 1u);
    EXPECT_EQ(CallReal("steam_activate_overlay", {Real(2.9)}), 1);
    EXPECT_EQ(client_.calls.back(), "ActivateGameOverlay Players");
    EXPECT_EQ(CallReal("steam_activate_overlay", {Real(6)}), 0);
    EXPECT_EQ(CallReal("steam_activate_overlay", {Real(-1)}), 0);
    // Only the call with 2.9 got through; the indices 6 and -1 are turned down before the client
    // is asked.
    EXPECT_EQ(client_.Count("ActivateGameOverlay "), 1u);
    // The fraction is cut off, not rounded: 480.9 opens the page of 480.
    EXPECT_EQ(CallReal("steam_activate_overlay_store", {Real(480.9)}), 1);
    EXPECT_EQ(client_.calls.back(), "ActivateGameOverlayToStore 480 0");
    EXPECT_EQ(CallText("steam_get_persona_name"), "Me");
    // Steam stays on and only this interface is gone, so the name is "Unknown"; with Steam off it
    // is an empty string. The checks further down still work because their answers come from
    // events.
    client_.missingInterfaces.insert(SteamInterface::Friends);
    EXPECT_EQ(CallText("steam_get_persona_name"), "Unknown");
    EXPECT_EQ(CallReal("steam_activate_overlay", {Real(0)}), 0);

    EXPECT_EQ(CallReal("steam_is_overlay_activated"), 0);
    client_.Later([] { SteamEvent_OverlayActivated(true); });
    Step();
    EXPECT_EQ(CallReal("steam_is_overlay_activated"), 1);
    EXPECT_EQ(TakeLog(), "Steam overlay now active\n");

    client_.Later([] {
        SteamEvent_ScreenshotRequested();
        SteamEvent_ScreenshotRequested();
    });
    Step();
    // Asking takes the request: two requests before the first question leave one mark, so the
    // second question answers 0.
    EXPECT_EQ(CallReal("steam_is_screenshot_requested"), 1);
    EXPECT_EQ(CallReal("steam_is_screenshot_requested"), 0);
    EXPECT_EQ(CallReal("steam_send_screenshot", {Text("no_such_shot.png"), Real(4), Real(4)}), -1);
    EXPECT_EQ(TakeLog(), "steam_send_screenshot: failed to find file no_such_shot.png\n");
}

// The name never comes back directly: the call returns an id, and an event carrying that id brings
// the name, even for a user the client already knows.
TEST_F(SteamServices, steam_services_UserPersonaNamesArriveAsEvents) {
    client_.personas[5] = "Known";
    const double known = CallReal("steam_get_user_persona_name", {Int64(5)});
    const double waiting = CallReal("steam_get_user_persona_name", {Int64(6)});
    EXPECT_NE(waiting, known);
    // Only user 6 is waited for; the name of user 5 was at hand and needs no listener.
    EXPECT_EQ(Steam_PersonaListenerCount(), 1);
    Step();
    ASSERT_EQ(Events().size(), 1u);
    const std::map<std::string, std::string> expected = {{"id", std::to_string(int(known))},
                                                         {"event_type", "user_persona_name"},
                                                         {"persona_name", "Known"},
                                                         {"steamid", "i64:5"}};
    EXPECT_EQ(Events()[0].entries, expected);
    // Another user's change leaves the listener waiting; its own user's answers it.
    client_.personas[6] = "Later";
    client_.Later([] { SteamEvent_PersonaStateChange(99); });
    Step();
    EXPECT_EQ(Steam_PersonaListenerCount(), 1);
    client_.Later([] { SteamEvent_PersonaStateChange(6); });
    Step();
    Step();
    EXPECT_EQ(Steam_PersonaListenerCount(), 0);
    ASSERT_EQ(Events().size(), 2u);
    EXPECT_EQ(Events()[1].entries.at("persona_name"), "Later");
    EXPECT_EQ(Events()[1].entries.at("id"), std::to_string(int(waiting)));
}

TEST_F(SteamServices, steam_services_TagsWithNoStringAnswerZero) {
    Value array;
    array.kind = VALUE_UNDEFINED;
    Value_SetRealArray(&array, 2, 1.0, 2.0);
    // The array holds two reals and no string, so no tag is left to send and the answer is 0.
    EXPECT_EQ(CallReal("steam_ugc_set_item_tags", {Int64(1), array}), 0);
}

// Shuts down while a lookup is still unanswered and its upload queued, the state in which a late
// answer could reach a record already released.
TEST_F(SteamServices, steam_services_ShutdownReleasesTheBoardsAndTheHolders) {
    client_.boards["s"].handle = 1;
    CallReal("steam_upload_score", {Text("s"), Real(1)});
    EXPECT_EQ(Leaderboard_QueuedCount(), 1);
    TakeLog();
    Steam_Shutdown();
    EXPECT_EQ(TakeLog(), "Steam_Shutdown\n");
    EXPECT_EQ(Leaderboard_QueuedCount(), 0);
    EXPECT_EQ(Leaderboard_RecordCount(), 0);
    // A lookup's answer after the shut-down finds no handler.
    client_.RunCallbacks();
    // The client was run directly because Steam_Tick stops pumping once Steam is off. The board
    // exists, so a handler still in place would have logged that it was found.
    EXPECT_EQ(TakeLog(), "");
    // The warning hook was handed to the client at the start.
    ASSERT_NE(client_.hook, nullptr);
    // The text is logged as it stands; used as a format string, its %d would read an argument that
    // was never passed.
    client_.hook(0, "50%d\n");
    EXPECT_EQ(TakeLog(), "50%d\n");
}

}  // namespace
