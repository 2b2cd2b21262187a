// Steam stats and achievements: the stats-ready and stats-changed flags in front
// of the client, the holder of the three stats notices and the per-step store.
#include "Files/Steam/Steam_UserStats.h"

#include <memory>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Steam/Steam_Backend.h"
#include "Files/Steam/Steam_Leaderboards.h"

namespace {

constexpr int32_t RESULT_OK = 1;
constexpr int32_t RESULT_INVALID_PARAM = 8;

// The holder of the stats-received, stats-stored and achievement-stored notices:
// they are taken while it exists.
struct UserStatCallbacks {};

// The ready flag opens the getters and setters once the stats have arrived; the changed flag tells
// StoreStats that there is something to send.
struct StatsState {
    bool ready = false;
    bool changed = false;
    std::unique_ptr<UserStatCallbacks> callbacks;
};
StatsState g_Stats;

// This application's game id: the application id in the low 32 bits.
uint64_t GameId() { return Steam_Backend().AppId(); }

// Drops notices that come without a holder, before start-up or after shut-down, and those for
// another game.
bool ForThisGame(uint64_t gameId) { return g_Stats.callbacks && gameId == GameId(); }

// A change the client accepted marks the stats changed.
double Changed(bool accepted) {
    // A refused change leaves the flag alone, so earlier changes still waiting for the store are
    // kept.
    if (!accepted) return 0;
    g_Stats.changed = true;
    return 1;
}

}  // namespace

// The holder must exist and the flags must be cleared before the request goes out: without the
// holder ForThisGame drops the answer, and clearing the flags later could wipe a ready flag that
// the answer had set.
void Steam_InitUserStats() {
    g_Stats.callbacks = std::make_unique<UserStatCallbacks>();
    Leaderboard_CreateTable();
    g_Stats.ready = false;
    g_Stats.changed = false;
    Steam_Backend().RequestCurrentStats();
}

// With the holder gone, stats notices that still arrive are ignored.
void Steam_ShutdownUserStats() {
    g_Stats.callbacks.reset();
    Leaderboard_FreeAll();
}

void StoreStats() {
    if (!g_Stats.ready || !g_Stats.changed) return;
    LogConsole.Output("StoreStats called\n");
    // The flag is cleared when the client takes the request. If it refuses, the flag stays and the
    // next call tries again.
    if (Steam_Backend().StoreStats()) g_Stats.changed = false;
}

void SteamEvent_UserStatsReceived(uint64_t gameId, int32_t result) {
    if (!ForThisGame(gameId)) return;
    if (result == RESULT_OK) {
        LogConsole.Output("Received stats and achievements from Steam\n");
        g_Stats.ready = true;
    } else {
        // A failed request does not set the ready flag, so stats that were not ready stay closed
        // to the game.
        LogConsole.Output("RequestStats - failed: %d\n", result);
    }
}

void SteamEvent_UserStatsStored(uint64_t gameId, int32_t result) {
    if (!ForThisGame(gameId)) return;
    if (result == RESULT_OK) LogConsole.Output("StoreStats - success\n");
    else if (result == RESULT_INVALID_PARAM) LogConsole.Output("StoreStats - some failed to validate\n");
    else LogConsole.Output("Error storing stats\n");
}

void SteamEvent_AchievementStored(uint64_t gameId) {
    if (ForThisGame(gameId)) LogConsole.Output("achievement store SUCCESS\n");
}

double Steam_SetAchievement(const char* name) {
    if (!g_Stats.ready) return 0;
    return Changed(Steam_Backend().SetAchievement(name));
}

double Steam_GetAchievement(const char* name) {
    if (!g_Stats.ready) return 0;
    bool achieved = false;
    // Both the lookup and the achievement itself must be true; an unknown name answers 0, just
    // like a locked achievement.
    return Steam_Backend().GetAchievement(name, &achieved) && achieved ? 1 : 0;
}

double Steam_ClearAchievement(const char* name) {
    if (!g_Stats.ready) return 0;
    return Changed(Steam_Backend().ClearAchievement(name));
}

double Steam_SetStatInt(const char* name, double value) {
    if (!g_Stats.ready) return 0;
    // The argument's type picks the client's overload: an int32_t here, a float in
    // Steam_SetStatFloat. The game's real is truncated, so 2.9 is sent as 2.
    return Changed(Steam_Backend().SetStat(name, Common_TruncToInt32(value)));
}

double Steam_SetStatFloat(const char* name, double value) {
    if (!g_Stats.ready) return 0;
    return Changed(Steam_Backend().SetStat(name, static_cast<float>(value)));
}

double Steam_SetStatAvgRate(const char* name, double countThisSession, double sessionLength) {
    if (!g_Stats.ready) return 0;
    // The count is narrowed to float while the session length stays a double.
    return Changed(Steam_Backend().UpdateAvgRateStat(name, static_cast<float>(countThisSession), sessionLength));
}

double Steam_GetStatInt(const char* name) {
    if (!g_Stats.ready) return 0;
    // The pointer's type selects the integer read. A failed read gives 0, which the caller cannot
    // tell from a stored 0.
    int32_t value = 0;
    return Steam_Backend().GetStat(name, &value) ? value : 0;
}

double Steam_GetStatFloat(const char* name) {
    if (!g_Stats.ready) return 0;
    float value = 0;
    return Steam_Backend().GetStat(name, &value) ? value : 0;
}

// The average rate is a float stat.
double Steam_GetStatAvgRate(const char* name) { return Steam_GetStatFloat(name); }

namespace {
void Reset(bool achievementsToo) {
    if (!g_Stats.ready) return;
    SteamBackend& client = Steam_Backend();
    // Without the stats interface nothing is reset, so the stats must not be marked changed
    // either.
    if (!client.HasInterface(SteamInterface::UserStats)) return;
    client.ResetAllStats(achievementsToo);
    // Marked changed so that the next StoreStats sends the reset values.
    g_Stats.changed = true;
}
}  // namespace

void Steam_ResetAllStats() { Reset(false); }
void Steam_ResetAllStatsAchievements() { Reset(true); }

double Steam_StatsReady() { return g_Stats.ready ? 1 : 0; }
