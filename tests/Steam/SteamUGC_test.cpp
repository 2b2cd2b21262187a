// The Steam Workshop over the scripted client: notices of this game only, the
// whitelisting of installed item folders before their events, requests answered
// as events with their ids, query results and details' keys, and destination
// names that may not leave the save area.
#include <filesystem>

#include "Files/IO/File_Whitelist.h"
#include "Files/Steam/Steam_Workshop.h"
#include "Platform/Process.h"
#include "Steam/FakeSteam.h"
#include "Steam/SteamFixture.h"

using namespace steamtest;

namespace {

// Each test makes a request through a steam_ugc built-in, has the scripted client answer it during
// a Step, and then reads the resulting events from Events(). The number a request returns comes
// back as the event's "id", which ties the answer to its request. Events pile up across steps
// unless a test clears them, so later checks use an index or back(). Installed items also change
// g_AllowedWriteList, a global list that is cleared around every test. In event entries, 64-bit
// ids appear as text with an "i64:" prefix.
class SteamUGC : public StartedSteamTest {
protected:
    void SetUp() override {
        StartedSteamTest::SetUp();
        // Clearing after the base class has started Steam also removes anything that start-up may
        // have added.
        File_ClearWhitelist(&g_AllowedWriteList);
        client_.calls.clear();
    }
    void TearDown() override {
        StartedSteamTest::TearDown();
        // The list is global, so entries left here would carry over into whichever test runs next.
        File_ClearWhitelist(&g_AllowedWriteList);
    }
    std::string Folder(const std::string& name) const { return (folder_ / name).string(); }
    // Answers the last call with `answer` at the next pump, and runs a step.
    template <typename Answer>
    void AnswerLast(Answer answer) {
        // Reads the handle of the most recent call, so the request has to come directly before
        // AnswerLast. With two requests pending, a test must pick the handles itself.
        const SteamAPICall call = client_.lastCall;
        client_.Later([=] { answer(call); });
        Step();
    }
    // The owner id is chosen for its low 32 bits: 0xFFFFFFFE read as a signed number is -2, the
    // account id the query test expects.
    static SteamUGCDetails Details(uint64_t id, const char* title) {
        SteamUGCDetails d;
        d.publishedFileId = id;
        d.result = 1;
        d.title = title;
        d.steamIdOwner = 0x01100001FFFFFFFEull;
        d.score = 0.5f;
        return d;
    }
};

TEST_F(SteamUGC, steam_ugc_NoticesOfAnotherGameAreIgnored) {
    client_.Later([] {
        SteamEvent_ItemSubscribed(999, 5);
        SteamEvent_ItemUnsubscribed(999, 5);
        SteamEvent_ItemInstalled(999, 5);
    });
    Step();
    EXPECT_EQ(TakeLog(), "");
    EXPECT_TRUE(Events().empty());
    client_.Later([] {
        // The id is 2^32 + 7. The log prints only its low 32 bits, in hex, hence 7, while the
        // event must keep the full value, 4294967303.
        SteamEvent_ItemSubscribed(480, 0x100000007ull);
        SteamEvent_ItemUnsubscribed(480, 8);
    });
    Step();
    EXPECT_EQ(TakeLog(), "Steam UGC - an item was subscribed (7)\nSteam UGC - an item was unsubscribed (8)\n");
    ASSERT_EQ(Events().size(), 2u);
    std::map<std::string, Entries> byType;
    // Looking events up by type keeps the checks independent of the order in which the two arrive.
    for (const Event& e : Events()) byType[e.entries.at("event_type")] = e.entries;
    EXPECT_EQ(byType["ugc_item_subscribed"].at("published_file_id"), "i64:4294967303");
    EXPECT_EQ(byType["ugc_item_unsubscribed"].size(), 2u);
}

// Whether the installed item's folder was allowed when its event was delivered.
bool g_AllowedAtDelivery = false;
// The observer is a plain function and can't capture anything, so the path to test and the result
// pass through globals. The path is a file inside the item's folder.
std::string g_WatchedFolder;
// Passes the event on to ObserveEvent first, so that Events() still fills, then tests the
// whitelist while delivery is under way. A check after Step could not tell whether the folder was
// added before or after the event.
void WatchInstall(int32_t kind, int32_t map) {
    ObserveEvent(kind, map);
    g_AllowedAtDelivery = File_IsWhitelisted(g_AllowedWriteList, g_WatchedFolder.c_str());
}

TEST_F(SteamUGC, steam_ugc_AnInstalledItemIsWhitelistedBeforeItsEvent) {
    g_WatchedFolder = Folder("items/42") + "/data.bin";
    client_.items[42] = {0, Folder("items/42")};
    Async_SetEventObserver(WatchInstall);
    client_.Later([] { SteamEvent_ItemInstalled(480, 42); });
    Step();
    EXPECT_EQ(TakeLog(),
              "SteamUGC - an item was installed (2a)\nAdding Workshop Item to whitelist: " + Folder("items/42") + "\n");
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(Events()[0].entries.at("event_type"), "ugc_item_installed");
    EXPECT_TRUE(g_AllowedAtDelivery);
    // The same folder, or one inside it, is not added again.
    client_.items[43] = {0, Folder("items/42/sub")};
    // Item 42 repeats its own folder, and item 43 sits in "sub" below it. Both are still logged as
    // installed, but neither gives an "Adding" line.
    client_.Later([] {
        SteamEvent_ItemInstalled(480, 42);
        SteamEvent_ItemInstalled(480, 43);
    });
    Step();
    EXPECT_EQ(TakeLog(), "SteamUGC - an item was installed (2a)\nSteamUGC - an item was installed (2b)\n");
    int entries = 0;
    // Counts the entries of the linked list; the one for items/42 must cover both items.
    for (const AllowedPath* p = g_AllowedWriteList; p; p = p->next) ++entries;
    EXPECT_EQ(entries, 1);
    // A sibling whose name merely begins the same is another folder.
    EXPECT_FALSE(File_IsWhitelisted(g_AllowedWriteList, (Folder("items/420") + "/x").c_str()));
}

TEST_F(SteamUGC, steam_ugc_StartUpWhitelistsSubscribedItemsAndLegacyItemsByTheirFolder) {
    client_.subscribed = {1, 2, 3};
    client_.items[1] = {0, Folder("w/one")};
    client_.items[2] = {2, Folder("w/legacy/item.bin")};  // a legacy item names its file
    client_.items[3] = {0, ""};                           // subscribed, not installed
    // The fixture has already started the workshop, before these subscriptions were scripted.
    // Shutting down and starting again makes the start-up scan see them.
    Steam_ShutdownWorkshop();
    Steam_InitWorkshop();
    // All three items are counted, but only two folders are added. Item 3 has no path and is
    // passed over, and item 2's path loses its file name, so w/legacy/item.bin gives w/legacy.
    EXPECT_EQ(TakeLog(),
              "Found 3 subscribed items\n"
              "Adding Workshop Item to whitelist: " +
                  Folder("w/one") +
                  "\n"
                  "Adding Workshop Item to whitelist: " +
                  Folder("w/legacy") + "\n");
    EXPECT_TRUE(File_IsWhitelisted(g_AllowedWriteList, (Folder("w/legacy") + "/item.bin").c_str()));
    // The list built-in gives the ids as 64-bit integers, in the client's order.
    const int32_t list = DS_CreateList();
    EXPECT_EQ(CallReal("steam_ugc_get_subscribed_items", {Real(list)}), 3);
    ASSERT_EQ(DS_GetList(list)->Size(), 3);
    EXPECT_EQ(DS_GetList(list)->Get(2)->Kind(), VALUE_INT64);
    EXPECT_EQ(DS_GetList(list)->Get(2)->v64, 3);
    EXPECT_EQ(CallReal("steam_ugc_num_subscribed_items"), 3);
    // Install info fills the map (and whitelists); update info reads the state bits.
    const int32_t map = DS_CreateMap();
    EXPECT_EQ(CallReal("steam_ugc_get_item_install_info", {Int64(2), Real(map)}), 1);
    // The map reports the legacy item's path as the client gave it, file name included; only the
    // whitelist uses the parent folder.
    EXPECT_EQ(MapEntries(map),
              (Entries{{"size_on_disk", "1234"}, {"legacy_item", "1"}, {"folder", Folder("w/legacy/item.bin")}}));
    // Two state bits are set together, and each must show up as its own flag.
    client_.items[1].state = 8 | 16;
    EXPECT_EQ(CallReal("steam_ugc_get_item_update_info", {Int64(1), Real(map)}), 1);
    EXPECT_EQ(
        MapEntries(map),
        (Entries{{"needs_update", "1"}, {"is_downloading", "1"}, {"bytes_downloaded", "5"}, {"bytes_total", "10"}}));
    // The client has no item 77: the call returns 0, and no keys from the previous call remain in
    // the map.
    EXPECT_EQ(CallReal("steam_ugc_get_item_update_info", {Int64(77), Real(map)}), 0);
    EXPECT_TRUE(MapEntries(map).empty());
}

TEST_F(SteamUGC, steam_ugc_QueriesReportTheirResultsAndAreReleased) {
    Value q = Call("steam_ugc_create_query_all", {Real(1), Real(2), Real(3)});
    ASSERT_EQ(q.Kind(), VALUE_INT64);
    // The three arguments are recorded as 1, 2 and 3 with "0 480" between them, which the built-in
    // supplies itself; 480 is this game's id.
    EXPECT_EQ(client_.calls.back(), "CreateQueryAll 1 2 0 480 3");
    const uint64_t query = static_cast<uint64_t>(q.v64);
    // Three results are announced but the client gives details only for indices 0 and 2. The event
    // still says 3, while its list has two entries, so list[1] is the third result.
    client_.queryResults = {{0, Details(10, "first")}, {2, Details(12, "third")}};  // index 1 refused
    const double id = CallReal("steam_ugc_send_query", {Int64(static_cast<int64_t>(query))});
    AnswerLast([=](SteamAPICall call) { SteamEvent_QueryCompleted(call, false, query, 1, 3, 40, true); });
    ASSERT_EQ(Events().size(), 1u);
    const Event& e = Events()[0];
    EXPECT_EQ(e.entries.at("id"), std::to_string(int(id)));
    EXPECT_EQ(e.entries.at("event_type"), "ugc_query");
    EXPECT_EQ(e.entries.at("num_results"), "3");
    EXPECT_EQ(e.entries.at("total_matching"), "40");
    EXPECT_EQ(e.entries.at("cached_data"), "1");
    EXPECT_EQ(e.entries.at("ugc_query_handle"), "i64:" + std::to_string(static_cast<int64_t>(query)));
    ASSERT_TRUE(e.hasList);
    ASSERT_EQ(e.list.size(), 2u);
    // Pins the number of keys in a list entry, so adding or dropping one in the built-in means
    // changing this count.
    EXPECT_EQ(e.list[0].size(), 27u);
    EXPECT_EQ(e.list[1].at("title"), "third");
    EXPECT_EQ(e.list[0].at("account_id_owner"), "-2");
    EXPECT_EQ(e.list[0].at("score"), "0.5");
    // The query is released once its completion has been handled, with no request from the test.
    EXPECT_TRUE(client_.releasedQueries.count(query));

    // Result 1 with no results: no list. Another result: no list, still released.
    Events().clear();
    // Otherwise the release recorded above would satisfy the check after the loop.
    client_.releasedQueries.clear();
    for (const int32_t result : {1, 2}) {
        CallReal("steam_ugc_send_query", {Int64(static_cast<int64_t>(query))});
        AnswerLast([=](SteamAPICall call) {
            // The first pass succeeds with 0 results. The second fails with result 2 but still
            // announces 3, which must not produce a list.
            SteamEvent_QueryCompleted(call, false, query, result, result == 1 ? 0 : 3, 0, false);
        });
    }
    ASSERT_EQ(Events().size(), 2u);
    EXPECT_FALSE(Events()[0].hasList);
    EXPECT_FALSE(Events()[1].hasList);
    EXPECT_EQ(Events()[1].entries.at("result"), "2");
    EXPECT_TRUE(client_.releasedQueries.count(query));
    // The user query names the user's account and this game.
    Call("steam_ugc_create_query_user", {Real(0), Real(1), Real(2), Real(4)});
    EXPECT_EQ(client_.calls.back(), "CreateQueryUser 11259375 0 1 2 0 480 4");
}

TEST_F(SteamUGC, steam_ugc_ItemDetailsCarryTheirKeysOnlyOnSuccess) {
    const double id = CallReal("steam_ugc_request_item_details", {Int64(10), Real(60)});
    EXPECT_EQ(client_.calls.back(), "RequestUGCDetails 10 60");
    SteamUGCDetails d = Details(10, "item");
    d.result = 1;
    // The two flags are the IO failure and then whether the data was cached; the second one
    // becomes "cached_data".
    AnswerLast([=](SteamAPICall call) { SteamEvent_ItemDetails(call, false, false, d); });
    ASSERT_EQ(Events().size(), 1u);
    // A success carries 30 keys, while the failures below carry 4 because the item's details are
    // left out.
    EXPECT_EQ(Events()[0].entries.size(), 30u);
    EXPECT_EQ(Events()[0].entries.at("id"), std::to_string(int(id)));
    EXPECT_EQ(Events()[0].entries.at("title"), "item");
    EXPECT_EQ(Events()[0].entries.at("cached_data"), "0");
    d.result = 9;
    CallReal("steam_ugc_request_item_details", {Int64(10), Real(60)});
    // The details still hold a title and an owner, but with result 9 none of that may reach the
    // event.
    AnswerLast([=](SteamAPICall call) { SteamEvent_ItemDetails(call, false, true, d); });
    ASSERT_EQ(Events().size(), 2u);
    EXPECT_EQ(Events()[1].entries.size(), 4u);
    EXPECT_EQ(Events()[1].entries.at("result"), "9");
    // An IO failure reports result 0.
    d.result = 1;
    CallReal("steam_ugc_request_item_details", {Int64(10), Real(60)});
    // The details say 1, yet the IO failure takes precedence, so a script can't mistake this for a
    // success.
    AnswerLast([=](SteamAPICall call) { SteamEvent_ItemDetails(call, true, false, d); });
    EXPECT_EQ(Events()[2].entries.at("result"), "0");
    EXPECT_EQ(Events()[2].entries.size(), 4u);
}

TEST_F(SteamUGC, steam_ugc_CreateUpdateAndSubscribeRequests) {
    const double a = CallReal("steam_ugc_create_item", {Real(480), Real(0)});
    const double b = CallReal("steam_ugc_subscribe_item", {Int64(55)});
    // Consecutive ids from the counter every request shares.
    EXPECT_EQ(b, a + 1);
    // Both requests are pending, and lastCall knows only the newer one. The client numbers its
    // calls in sequence, so the create call is the one just before it.
    const SteamAPICall create = client_.lastCall - 1, subscribe = client_.lastCall;
    client_.Later([=] {
        SteamEvent_ItemCreated(create, 1, false, true, 99);
        SteamEvent_ItemSubscribeResult(subscribe, 1, false, 55);
    });
    Step();
    ASSERT_EQ(Events().size(), 2u);
    std::map<std::string, Entries> byType;
    for (const Event& e : Events()) byType[e.entries.at("event_type")] = e.entries;
    // Comparing the whole map also catches an unexpected extra key, which single lookups would
    // miss.
    EXPECT_EQ(byType["ugc_create_item"], (Entries{{"id", std::to_string(int(a))},
                                                  {"event_type", "ugc_create_item"},
                                                  {"result", "1"},
                                                  {"legal_agreement_required", "1"},
                                                  {"published_file_id", "i64:99"}}));
    EXPECT_EQ(byType["ugc_subscribe_item"].at("published_file_id"), "i64:55");

    Value update = Call("steam_ugc_start_item_update", {Real(480), Int64(99)});
    ASSERT_EQ(update.Kind(), VALUE_INT64);
    // Tags: only the array's strings go.
    Value tags;
    tags.kind = VALUE_UNDEFINED;
    Value_SetRealArray(&tags, 3, 1.0, 2.0, 3.0);
    // The array now holds 1.0, "maps" and 3.0, so the client must receive the single tag "maps".
    Value_SetString(Value_GetArrayElementForWrite(&tags, 1), "maps");
    EXPECT_EQ(CallReal("steam_ugc_set_item_tags", {Int64(update.v64), tags}), 1);
    EXPECT_EQ(client_.calls.back(), "SetItemTags maps");
    const int32_t map = DS_CreateMap();
    // A status code without a name must still be reported by number, with "unknown" as its text.
    client_.updateStatus = 6;
    EXPECT_EQ(CallReal("steam_ugc_get_item_update_progress", {Int64(update.v64), Real(map)}), 1);
    EXPECT_EQ(
        MapEntries(map),
        (Entries{{"status_code", "6"}, {"status_string", "unknown"}, {"bytes_processed", "7"}, {"bytes_total", "9"}}));
    client_.updateStatus = 4;
    // No map has the id -1, yet the call still returns 1. The status code itself goes only into
    // the map.
    EXPECT_EQ(CallReal("steam_ugc_get_item_update_progress", {Int64(update.v64), Real(-1)}), 1);
    // A local path that does not exist returns 0 and is named in the log, for content folders and
    // preview files alike.
    EXPECT_EQ(CallReal("steam_ugc_set_item_content", {Int64(update.v64), Text("no_such_folder")}), 0);
    EXPECT_EQ(CallReal("steam_ugc_set_item_preview", {Int64(update.v64), Text("no_such_preview.png")}), 0);
    EXPECT_EQ(TakeLog(),
              "ERROR:failed to find content directory no_such_folder\n"
              "ERROR:failed to find preview file no_such_preview.png\n");
    const double submit = CallReal("steam_ugc_submit_item_update", {Int64(update.v64), Text("notes")});
    // The result is 1 but the IO failure flag is set, so the event reports 0, as it does for item
    // details.
    AnswerLast([](SteamAPICall call) { SteamEvent_ItemUpdateSubmitted(call, 1, true, false); });
    // The create and subscribe events are still in the list, so the newest one is read from the
    // end.
    EXPECT_EQ(Events().back().entries, (Entries{{"id", std::to_string(int(submit))},
                                                {"event_type", "ugc_update_item"},
                                                {"result", "0"},
                                                {"legal_agreement_required", "0"}}));
}

TEST_F(SteamUGC, steam_ugc_DownloadsGoBelowTheSaveAreaAndHostileNamesAreRefused) {
    const double id = CallReal("steam_ugc_download", {Int64(3), Text("mods/level.dat")});
    // The script's name is relative and gets joined to the save area's path. The event later
    // returns this full path as "dest_filename", next to the original name given by Steam.
    const std::string destination = Main_GetSaveAreaPath() + "mods/level.dat";
    EXPECT_EQ(client_.calls.back(), "UGCDownloadToLocation 3 " + destination + " 0");
    AnswerLast([](SteamAPICall call) { SteamEvent_UGCDownloaded(call, 1, false, "level.dat", 3); });
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(Events()[0].entries, (Entries{{"id", std::to_string(int(id))},
                                            {"event_type", "ugc_download"},
                                            {"result", "1"},
                                            {"original_filename", "level.dat"},
                                            {"dest_filename", destination},
                                            {"ugc_handle", "i64:3"}}));
    // Covers steps upward with either slash, absolute and server paths, and the empty name. "a..b"
    // contains no step upward but is refused too, so two dots in a row are enough for a refusal.
    const char* hostile[] = {"../escape", "mods/../../x",    "..",  "a/..", "/etc/passwd", "\\\\server\\x", "..\\x",
                             "",          "mods\\..\\..\\x", "a..b"};
    client_.calls.clear();
    for (const char* name : hostile) {
        SCOPED_TRACE(name);
        // A refusal returns -1, which can't be confused with a request id, as those start at 0 or
        // above.
        EXPECT_EQ(CallReal("steam_ugc_download", {Int64(3), Text(name)}), -1);
        EXPECT_EQ(TakeLog(), std::string("steam_ugc_download: destination ") + name + " refused\n");
    }
    // Every refusal happens before the client is called, so no download was started for any of
    // these names.
    EXPECT_TRUE(client_.calls.empty());
    // A name in sub-folders below the save area is fine.
    EXPECT_GE(CallReal("steam_ugc_download", {Int64(3), Text("mods/packs/level.v2.dat")}), 0);
}

}  // namespace
