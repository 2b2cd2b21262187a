// Leaderboard downloads: from the client's answer to the delivered
// "leaderboard_download" event, for 100 entries with 64 details each (the
// entries' JSON text with their base64 data is built in the delivery). The
// client is a scripted one that answers at the next pump.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchFolder.h"
#include "Files/Base/Form_State.h"
#include "Files/IO/Async_Requests.h"
#include "Files/Steam/Steam_Backend.h"
#include "Files/Steam/Steam_Binding.h"
#include "Files/Steam/Steam_UserStats.h"
#include "Platform/Switches.h"

// Times leaderboard downloads with BoardClient standing in for the Steam client. A request only
// queues a call handle; RunCallbacks later answers it through the SteamEvent functions, the
// entries are read back from the client, and Async_ProcessEvents hands the finished event to
// Count. Start sets this up once for the process and looks the board up beforehand, so the timed
// loop covers only the request, one tick and the delivery.
void InitSteamFunctions();

namespace {

constexpr uint64_t kBoard = 0x42;
constexpr int32_t kEntries = 100;
constexpr int32_t kDetails = 64;

class BoardClient : public SteamBackend {
public:
    bool Init() override { return true; }
    bool LoggedOn() override { return true; }
    uint32_t AppId() override { return 480; }
    // The queues are swapped into locals before answering, so a request made from inside an answer
    // goes into the emptied member list and waits for the next call instead of disturbing the
    // loop.
    void RunCallbacks() override {
        std::vector<SteamAPICall> finds, downloads;
        finds.swap(finds_);
        downloads.swap(downloads_);
        for (SteamAPICall c : finds) SteamEvent_LeaderboardFound(c, kBoard, true, false);
        for (SteamAPICall c : downloads) SteamEvent_ScoresDownloaded(c, kBoard, kBoard, kEntries, false);
    }
    SteamAPICall FindLeaderboard(const char*) override {
        // Finds and downloads draw on one counter, so no two calls share a handle, and the first
        // is 1 because Steam treats 0 as an invalid call.
        finds_.push_back(++next_);
        return next_;
    }
    const char* GetLeaderboardName(uint64_t) override { return "bench"; }
    SteamAPICall DownloadLeaderboardEntries(uint64_t, int32_t, int32_t, int32_t) override {
        downloads_.push_back(++next_);
        return next_;
    }
    bool GetDownloadedLeaderboardEntry(uint64_t, int32_t index, SteamLeaderboardEntry* entry, int32_t* details,
                                       int32_t max) override {
        entry->steamId = 1000 + static_cast<uint64_t>(index);
        entry->globalRank = index + 1;
        entry->score = 100000 - index;
        entry->detailCount = kDetails;
        // Bounded by the caller's room as well as kDetails. Entry 3 has rank 4, score 99997 and
        // details 3000 to 3063.
        for (int32_t i = 0; i < max && i < kDetails; ++i) details[i] = index * 1000 + i;
        return true;
    }
    // The quotes in the name have to be escaped in JSON text.
    const char* GetFriendPersonaName(uint64_t) override { return "Player \"One\""; }

private:
    std::vector<SteamAPICall> finds_, downloads_;
    SteamAPICall next_ = 0;
};

BoardClient g_Client;
int64_t g_Delivered = 0;
void Count(int32_t, int32_t) { ++g_Delivered; }

bool Start() {
    // The static keeps the first result, failure included, however often the library calls the
    // benchmark.
    static bool started = [] {
        const std::string root = bench::MakeGameFolder("bench_steam_");
        if (root.empty()) return false;
        g_Switches.headless = true;  // the log's lines per download are not what is timed
        Steam_SetProgramFolder(root);
        Steam_SetBackend(&g_Client);
        g_GameHeader.steamId = 480;
        InitSteamFunctions();
        Async_SetEventObserver(Count);
        // The board's lookup, once.
        Steam_DownloadScores("bench", 1, kEntries);
        Steam_Tick();
        // A download requested while the find is being answered is itself answered only at this
        // second tick.
        Steam_Tick();
        Async_ProcessEvents();
        return Steam_IsInitialised();
    }();
    return started;
}

void BM_LeaderboardDownload100x64(benchmark::State& state) {
    if (!Start()) {
        state.SkipWithError("Steam did not start over the scripted client");
        return;
    }
    // The counter also holds the set-up's events and earlier runs, so only the difference is
    // compared.
    const int64_t before = g_Delivered;
    for (auto _ : state) {
        Steam_DownloadScores("bench", 1, kEntries);
        Steam_Tick();
        Async_ProcessEvents();
    }
    if (g_Delivered - before != state.iterations()) state.SkipWithError("an event was not delivered");
}
BENCHMARK(BM_LeaderboardDownload100x64)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
