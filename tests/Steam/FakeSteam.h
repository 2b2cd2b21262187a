// A scripted Steam client for the services' tests: a logged-on user, stats,
// leaderboards with their entries and persona names. Every client call is noted
// as a line; the answers of asynchronous calls wait until the next
// RunCallbacks, as the client's do.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Files/Steam/Steam_Backend.h"
#include "Steam/SteamFixture.h"

namespace steamtest {

struct FakeEntry {
    uint64_t steamId = 0;
    int32_t rank = 0;
    int32_t score = 0;
    // Copied to the caller by GetDownloadedLeaderboardEntry, up to the room the caller offers.
    std::vector<int32_t> details;
};

struct FakeBoard {
    uint64_t handle = 0;
    std::vector<FakeEntry> entries;
};

// The public fields are the script and the record: a test sets answers in them before a call and
// reads calls and the stored values after it. Finds, uploads and downloads queue their own answers
// through Later. Shares, publishes and the Workshop calls only hand out a call number, which the
// test uses to send the answer itself.
class FakeSteam : public SteamBackend {
public:
    bool initAnswer = true;
    bool loggedOn = true;
    uint32_t appId = 480;
    uint64_t steamId = 0x0110000100ABCDEFull;
    std::set<SteamInterface> missingInterfaces;
    // A refused StoreStats is still noted in calls, so a test can count the attempts.
    bool storeAccepts = true;
    int32_t findIoFailures = 0;  // finds answered with an IO failure before the real answer
    std::map<std::string, FakeBoard> boards;
    std::map<uint64_t, std::string> personas;
    std::map<std::string, int32_t> intStats;
    std::map<std::string, float> floatStats;
    std::set<std::string> achieved;
    std::vector<std::string> calls;          // one line per client call
    std::vector<int32_t> lastUploadDetails;  // the details of the last upload
    SteamWarningHook hook = nullptr;
    int32_t runs = 0;

    // Queues an answer for the next RunCallbacks.
    void Later(std::function<void()> answer) { pending_.push_back(std::move(answer)); }
    // RequestCurrentStats only notes its call, so a test has to queue the stats answer with this.
    // The event is raised inside the next RunCallbacks, not here.
    void DeliverStats(int32_t result, uint64_t gameId) {
        Later([=] { SteamEvent_UserStatsReceived(gameId, result); });
    }
    // Compares from the start of the line only, since rfind from position 0 cannot match further
    // on. It is a plain prefix: "SetStat" gives both int and float lines, and "SetAchievement A"
    // would also give "SetAchievement AB".
    std::vector<std::string> CallsFrom(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    size_t Count(const std::string& prefix) const {
        size_t n = 0;
        for (const std::string& c : calls) n += c.rfind(prefix, 0) == 0;
        return n;
    }

    bool Init() override { return initAnswer; }
    void RunCallbacks() override {
        ++runs;
        std::vector<std::function<void()>> now;
        // The queue is emptied before any answer runs. An answer that makes a new call appends to
        // pending_, which would disturb a loop over that same vector; this way its answer waits
        // for the following RunCallbacks.
        now.swap(pending_);
        for (auto& answer : now) answer();
    }
    void SetWarningHook(SteamWarningHook h) override { hook = h; }
    bool HasInterface(SteamInterface which) override { return !missingInterfaces.count(which); }

    bool LoggedOn() override { return loggedOn; }
    uint64_t SteamId() override { return steamId; }
    uint32_t AppId() override { return appId; }
    const char* CurrentGameLanguage() override { return "english"; }
    const char* AvailableGameLanguages() override { return "english,german"; }

    bool RequestCurrentStats() override { return Note("RequestCurrentStats"); }
    bool SetAchievement(const char* name) override {
        achieved.insert(name);
        return Note(std::string("SetAchievement ") + name);
    }
    // Succeeds for any name; an achievement that was not set is told only by yes being false.
    bool GetAchievement(const char* name, bool* yes) override {
        *yes = achieved.count(name) > 0;
        return true;
    }
    bool ClearAchievement(const char* name) override {
        achieved.erase(name);
        return Note(std::string("ClearAchievement ") + name);
    }
    // Int and float stats live in separate maps, so a stat set as an int is not found by the float
    // GetStat.
    bool SetStat(const char* name, int32_t v) override {
        intStats[name] = v;
        return Note("SetStat " + std::string(name) + " int " + std::to_string(v));
    }
    bool SetStat(const char* name, float v) override {
        floatStats[name] = v;
        char text[64];
        // Nine significant digits are enough to tell any two floats apart, so the line shows the
        // exact value passed.
        std::snprintf(text, sizeof text, " float %.9g", v);
        return Note("SetStat " + std::string(name) + text);
    }
    // Only notes the call; floatStats stays as it was. Seventeen digits do for the double what
    // nine do for the float. The text is cut to the buffer if the name is very long.
    bool UpdateAvgRateStat(const char* name, float count, double length) override {
        char text[96];
        std::snprintf(text, sizeof text, "UpdateAvgRateStat %s %.9g %.17g", name, count, length);
        return Note(text);
    }
    // For an unknown name it returns false and leaves v untouched.
    bool GetStat(const char* name, int32_t* v) override {
        auto it = intStats.find(name);
        if (it == intStats.end()) return false;
        *v = it->second;
        return true;
    }
    bool GetStat(const char* name, float* v) override {
        auto it = floatStats.find(name);
        if (it == floatStats.end()) return false;
        *v = it->second;
        return true;
    }
    // Only the call is noted: the stats and achievements of the script keep their values.
    bool ResetAllStats(bool all) override { return Note(all ? "ResetAllStats true" : "ResetAllStats false"); }
    bool StoreStats() override {
        Note("StoreStats");
        return storeAccepts;
    }

    SteamAPICall FindLeaderboard(const char* name) override {
        Note(std::string("FindLeaderboard ") + name);
        return AnswerFind(name, false);
    }
    // The sort and display values appear in the noted line but are not stored with the board, so
    // finding an existing board with other values gives the same board.
    SteamAPICall FindOrCreateLeaderboard(const char* name, int32_t sort, int32_t display) override {
        Note("FindOrCreateLeaderboard " + std::string(name) + " " + std::to_string(sort) + " " +
             std::to_string(display));
        return AnswerFind(name, true);
    }
    // The pointer belongs to the map's key and stays valid while the board is in the map, even
    // when others are added. An unknown handle gives an empty string, which then shows as a gap in
    // the upload and download lines.
    const char* GetLeaderboardName(uint64_t handle) override {
        for (const auto& [name, board] : boards)
            if (board.handle == handle) return name.c_str();
        return "";
    }
    // Keeps the details and echoes the score in the queued answer, but leaves the board's entries
    // alone, so a later download does not show the upload.
    SteamAPICall UploadLeaderboardScore(uint64_t handle, int32_t method, int32_t score, const int32_t* details,
                                        int32_t count) override {
        Note("Upload " + std::string(GetLeaderboardName(handle)) + " " + std::to_string(method) + " " +
             std::to_string(score) + " " + std::to_string(count));
        lastUploadDetails.assign(details, details + count);
        const SteamAPICall call = next_++;
        Later([=] { SteamEvent_ScoreUploaded(call, true, handle, score, true, false); });
        return call;
    }
    // The type and range are only noted: the answer counts all the entries of the board, whatever
    // range was asked for. The count is taken now, so entries added before RunCallbacks are not in
    // it, though GetDownloadedLeaderboardEntry reads the board as it is then.
    SteamAPICall DownloadLeaderboardEntries(uint64_t handle, int32_t type, int32_t start, int32_t end) override {
        Note("Download " + std::string(GetLeaderboardName(handle)) + " " + std::to_string(type) + " " +
             std::to_string(start) + " " + std::to_string(end));
        const SteamAPICall call = next_++;
        int32_t count = 0;
        for (const auto& [name, board] : boards)
            if (board.handle == handle) count = static_cast<int32_t>(board.entries.size());
        // The entries handle of a download is its board's handle here.
        Later([=] { SteamEvent_ScoresDownloaded(call, handle, handle, count, false); });
        return call;
    }
    bool GetDownloadedLeaderboardEntry(uint64_t entries, int32_t index, SteamLeaderboardEntry* entry, int32_t* details,
                                       int32_t max) override {
        for (const auto& [name, board] : boards) {
            if (board.handle != entries || index >= static_cast<int32_t>(board.entries.size())) continue;
            const FakeEntry& e = board.entries[index];
            entry->steamId = e.steamId;
            entry->globalRank = e.rank;
            entry->score = e.score;
            // The full number of details, even when fewer fit: an entry with 3 details read with
            // max 2 copies two and reports 3.
            entry->detailCount = static_cast<int32_t>(e.details.size());
            for (int32_t i = 0; i < max && i < entry->detailCount; ++i) details[i] = e.details[i];
            return true;
        }
        return false;
    }

    // Cloud files; shares and publishes are answered by the test (their calls are kept).
    std::map<std::string, std::string> cloud;
    bool writeAccepts = true;
    // When set, FileShare notes the call but returns 0 and adds nothing to shareCalls.
    bool sharesGiveNoCall = false;
    std::vector<SteamAPICall> shareCalls;
    SteamAPICall publishCall = 0;
    bool IsCloudEnabledForApp() override { return true; }
    // Only noted; the file stays in cloud.
    bool FileForget(const char* name) override { return Note(std::string("FileForget ") + name); }
    // Replaces the whole content of the file. A refused write is noted too, but leaves the earlier
    // content in place.
    bool FileWrite(const char* name, const void* data, int32_t size) override {
        Note("FileWrite " + std::string(name) + " " + std::to_string(size));
        if (writeAccepts) cloud[name].assign(static_cast<const char*>(data), static_cast<size_t>(size));
        return writeAccepts;
    }
    bool SetSyncPlatforms(const char* name, int32_t platforms) override {
        return Note("SetSyncPlatforms " + std::string(name) + " " + std::to_string(platforms));
    }
    bool FileExists(const char* name) override { return cloud.count(name) > 0; }
    // A missing file and an empty one both give 0; FileExists tells them apart.
    int32_t GetFileSize(const char* name) override {
        auto it = cloud.find(name);
        return it == cloud.end() ? 0 : static_cast<int32_t>(it->second.size());
    }
    // Copies no more than the file holds and returns that number: a 3-byte file read with size 10
    // gives 3.
    int32_t FileRead(const char* name, void* data, int32_t size) override {
        const std::string& bytes = cloud[name];
        const int32_t n = std::min<int32_t>(size, static_cast<int32_t>(bytes.size()));
        std::memcpy(data, bytes.data(), static_cast<size_t>(n));
        return n;
    }
    // Queues no answer. The number is kept in shareCalls in call order, so a test can answer
    // several shares one by one, in the order it likes.
    SteamAPICall FileShare(const char* name) override {
        Note(std::string("FileShare ") + name);
        if (sharesGiveNoCall) return 0;
        shareCalls.push_back(next_++);
        return shareCalls.back();
    }
    SteamAPICall PublishWorkshopFile(const char* file, const char* preview, uint32_t app, const char* title,
                                     const char* description, int32_t visibility, int32_t type) override {
        Note("PublishWorkshopFile " + std::string(file) + " [" + preview + "] " + std::to_string(app) + " " + title +
             " " + description + " " + std::to_string(visibility) + " " + std::to_string(type));
        publishCall = next_++;
        return publishCall;
    }

    // The Workshop: installed items with their folders and states, query results.
    struct Item {
        uint32_t state = 0;
        std::string folder;  // empty: not installed
    };
    std::map<uint64_t, Item> items;
    std::vector<uint64_t> subscribed;
    std::map<uint32_t, SteamUGCDetails> queryResults;  // by index; a missing index is refused
    std::set<uint64_t> releasedQueries;
    // Returned as it stands by GetItemUpdateProgress, next to fixed progress figures.
    int32_t updateStatus = 3;
    SteamAPICall lastCall = 0;
    uint32_t GetNumSubscribedItems() override { return static_cast<uint32_t>(subscribed.size()); }
    // Returns how many ids were written, the smaller of max and the number subscribed: three items
    // with max 2 give 2.
    uint32_t GetSubscribedItems(uint64_t* ids, uint32_t max) override {
        uint32_t n = 0;
        for (; n < max && n < subscribed.size(); ++n) ids[n] = subscribed[n];
        return n;
    }
    // Looks before indexing, because operator[] would add an unknown item to the map and make
    // GetItemDownloadInfo succeed for it.
    uint32_t GetItemState(uint64_t item) override { return items.count(item) ? items[item].state : 0; }
    // An item that is known but has an empty folder counts as not installed, and the outputs are
    // left untouched. A folder longer than folderSize is cut, with its terminator kept.
    bool GetItemInstallInfo(uint64_t item, uint64_t* size, char* folder, uint32_t folderSize, uint32_t*) override {
        auto it = items.find(item);
        if (it == items.end() || it->second.folder.empty()) return false;
        *size = 1234;
        std::snprintf(folder, folderSize, "%s", it->second.folder.c_str());
        return true;
    }
    bool GetItemDownloadInfo(uint64_t item, uint64_t* done, uint64_t* total) override {
        *done = 5;
        *total = 10;
        return items.count(item) > 0;
    }
    SteamAPICall CreateItem(uint32_t app, int32_t type) override {
        return Call("CreateItem " + std::to_string(app) + " " + std::to_string(type));
    }
    // Each update gets the same handle, and the calls that take it ignore it, so the noted lines
    // do not tell two updates apart.
    uint64_t StartItemUpdate(uint32_t app, uint64_t item) override {
        Note("StartItemUpdate " + std::to_string(app) + " " + std::to_string(item));
        return 0x7700000000000001ull;
    }
    bool SetItemTags(uint64_t, const char* const* tags, int32_t count) override {
        std::string line = "SetItemTags";
        for (int32_t i = 0; i < count; ++i) line += std::string(" ") + tags[i];
        return Note(line);
    }
    bool SetItemContent(uint64_t, const char* folder) override { return Note(std::string("SetItemContent ") + folder); }
    int32_t GetItemUpdateProgress(uint64_t, uint64_t* processed, uint64_t* total) override {
        *processed = 7;
        *total = 9;
        return updateStatus;
    }
    SteamAPICall SubmitItemUpdate(uint64_t, const char* note) override {
        return Call(std::string("SubmitItemUpdate ") + note);
    }
    SteamAPICall SubscribeItem(uint64_t item) override { return Call("SubscribeItem " + std::to_string(item)); }
    uint64_t CreateQueryAllUGCRequest(int32_t type, int32_t matching, uint32_t creator, uint32_t consumer,
                                      uint32_t page) override {
        Note("CreateQueryAll " + std::to_string(type) + " " + std::to_string(matching) + " " + std::to_string(creator) +
             " " + std::to_string(consumer) + " " + std::to_string(page));
        // The page is in the low digits and the kind of query in the high ones: page 2 gives
        // 0x5100000000000002 here and 0x5200000000000002 for a user query. A test can thus tell
        // from a SendQuery line, which shows the handle in decimal, what was sent.
        return 0x5100000000000000ull + page;
    }
    uint64_t CreateQueryUserUGCRequest(uint32_t account, int32_t list, int32_t matching, int32_t sort, uint32_t creator,
                                       uint32_t consumer, uint32_t page) override {
        Note("CreateQueryUser " + std::to_string(account) + " " + std::to_string(list) + " " +
             std::to_string(matching) + " " + std::to_string(sort) + " " + std::to_string(creator) + " " +
             std::to_string(consumer) + " " + std::to_string(page));
        return 0x5200000000000000ull + page;
    }
    SteamAPICall SendQueryUGCRequest(uint64_t query) override { return Call("SendQuery " + std::to_string(query)); }
    // The query handle is ignored, so all queries share queryResults; a test that pages through
    // results changes the map between the pages.
    bool GetQueryUGCResult(uint64_t, uint32_t index, SteamUGCDetails* details) override {
        auto it = queryResults.find(index);
        if (it == queryResults.end()) return false;
        *details = it->second;
        return true;
    }
    // Not noted in calls. As releasedQueries is a set, releasing a handle twice looks the same as
    // once.
    bool ReleaseQueryUGCRequest(uint64_t query) override {
        releasedQueries.insert(query);
        return true;
    }
    SteamAPICall RequestUGCDetails(uint64_t item, uint32_t age) override {
        return Call("RequestUGCDetails " + std::to_string(item) + " " + std::to_string(age));
    }
    SteamAPICall UGCDownloadToLocation(uint64_t handle, const char* path, uint32_t priority) override {
        return Call("UGCDownloadToLocation " + std::to_string(handle) + " " + path + " " + std::to_string(priority));
    }

    const char* GetPersonaName() override { return "Me"; }
    const char* GetFriendPersonaName(uint64_t id) override {
        auto it = personas.find(id);
        return it == personas.end() ? "" : it->second.c_str();
    }
    // True means the name is not known yet and had to be asked for; false means it is already in
    // personas. No answer is queued, so the test adds the name and raises any event itself.
    bool RequestUserInformation(uint64_t id, bool) override {
        Note("RequestUserInformation " + std::to_string(id));
        return !personas.count(id);
    }
    void ActivateGameOverlay(const char* dialog) override { Note(std::string("ActivateGameOverlay ") + dialog); }
    void ActivateGameOverlayToStore(uint32_t app, int32_t flag) override {
        Note("ActivateGameOverlayToStore " + std::to_string(app) + " " + std::to_string(flag));
    }
    void HookScreenshots(bool hook) override { Note(hook ? "HookScreenshots true" : "HookScreenshots false"); }

private:
    // For calls the test answers: notes the line, hands out a fresh number and keeps it in
    // lastCall, but queues nothing. The next such call overwrites lastCall; finds, uploads,
    // downloads, shares and publishes do not touch it.
    SteamAPICall Call(const std::string& line) {
        Note(line);
        lastCall = next_++;
        return lastCall;
    }
    // Returns true so that a method can note its call and report success in one statement.
    bool Note(const std::string& line) {
        calls.push_back(line);
        return true;
    }
    // The board is created at once, but looked up by name only when the answer runs, so a board
    // the test adds between the call and RunCallbacks is still found. The IO failure is settled at
    // the call: with findIoFailures at 1 the first find fails and the second does not, even if
    // both are answered together.
    SteamAPICall AnswerFind(const std::string& name, bool create) {
        const SteamAPICall call = next_++;
        // The size is read before the new board is inserted, so into an empty map the handles run
        // 0x5000, 0x5001 and on. Boards that a test adds itself count in the size too.
        if (create && !boards.count(name)) boards[name].handle = 0x5000 + boards.size();
        const bool io = findIoFailures > 0;
        if (io) --findIoFailures;
        Later([this, call, name, io] {
            auto it = boards.find(name);
            const bool found = it != boards.end();
            SteamEvent_LeaderboardFound(call, found ? it->second.handle : 0, found, io);
        });
        return call;
    }
    std::vector<std::function<void()>> pending_;
    // One counter serves all calls, so no two share a number. It starts above 0 because FileShare
    // uses 0 for no call.
    SteamAPICall next_ = 100;
};

// Steam started over the scripted client (application 480), the start's log taken.
class StartedSteamTest : public SteamTest {
protected:
    void SetUp() override {
        SteamTest::SetUp();
        // The client and the application id have to be in place before InitSteamFunctions, which
        // starts Steam from them. A failed assertion in SetUp keeps the test body from running
        // against a Steam that did not start.
        Steam_SetBackend(&client_);
        g_GameHeader.steamId = 480;
        InitSteamFunctions();
        ASSERT_TRUE(Steam_IsInitialised());
        TakeLog();
    }
    // Steam_SetBackend gets the address of this member, which lives through the test body and
    // TearDown.
    FakeSteam client_;
};

}  // namespace steamtest
