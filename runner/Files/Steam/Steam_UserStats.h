// The player's Steam stats, achievements and leaderboards.
//
// Stats: nothing reaches the client before it has delivered the current stats;
// changes are not stored one by one but once per game step (StoreStats, after
// the callbacks), in one store request for everything that changed.
//
// Leaderboards are named by text and known to the client by a handle that has
// to be looked up first. A request for a board whose handle is known goes out
// at once; one for a board not yet looked up starts the lookup and waits in a
// queue (newest first) that is sent when the lookup succeeds. Uploads answer
// with a post id and later a "leaderboard_upload" event, downloads with a
// request id and later a "leaderboard_download" event (kind 69) whose entries
// are JSON text.
#pragma once

#include <cstdint>
#include <string>

// Start-up and shut-down (the stats' holder, the leaderboard table and queue).
void Steam_InitUserStats();
void Steam_ShutdownUserStats();
// The per-step store.
void StoreStats();

// Every one does nothing and answers 0 until the stats have arrived.
double Steam_SetAchievement(const char* name);
double Steam_GetAchievement(const char* name);
double Steam_ClearAchievement(const char* name);
double Steam_SetStatInt(const char* name, double value);
double Steam_SetStatFloat(const char* name, double value);
double Steam_SetStatAvgRate(const char* name, double countThisSession, double sessionLength);
double Steam_GetStatInt(const char* name);
double Steam_GetStatFloat(const char* name);
double Steam_GetStatAvgRate(const char* name);
void Steam_ResetAllStats();
void Steam_ResetAllStatsAchievements();
double Steam_StatsReady();

// Leaderboards; whole-number arguments arrive as reals and are truncated.
constexpr int32_t LEADERBOARD_NAME_SIZE = 128;
constexpr int32_t LEADERBOARD_MAX_ENTRIES = 100;
constexpr int32_t LEADERBOARD_MAX_DETAILS = 64;
constexpr int32_t LEADERBOARD_MAX_DETAIL_BYTES = 256;
// 0 when the user is not logged on, else 1.
double Steam_CreateLeaderboard(const char* name, double sortMethod, double displayType);
// The post id, or -1 when the user is not logged on; a buffer index below 0 uploads no details.
double Steam_UploadScore(const char* name, double score, double bufferIndex);
// The request id, or -1 when the user is not logged on.
double Steam_DownloadScores(const char* name, double firstRank, double lastRank);
double Steam_DownloadScoresAroundUser(const char* name, double firstOffset, double lastOffset);
double Steam_DownloadFriendsScores(const char* name);

// The text with a backslash before every double quote and every backslash.
std::string Steam_JsonEscape(const char* text);
// The number of leaderboard records and queued requests (tests).
int32_t Leaderboard_RecordCount();
int32_t Leaderboard_QueuedCount();
