// The queue of achievement and score posts still to be delivered to the
// platform's achievement service, mirrored in the save-area file
// "<player>achievementcache.dat" so that posts survive a restart. The file
// holds the posts from head to tail, each as kind (u32 LE), the name with its
// zero byte, and the value (4 bytes LE); no header, no padding.
//
// The queue is served one post per game step while the service is available:
// kind 1 goes to the achievement post, kinds 2 and 3 to the score post, any
// other kind is dropped and the queue then waits 600 steps. The service reports
// each outcome (Achievement_ReportResult); a failed post goes to the tail and
// waits 600 steps too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t ACHIEVEMENT_QUEUE_LIMIT = 2048;  // posts past it are dropped
constexpr int32_t ACHIEVEMENT_RETRY_STEPS = 600;

enum class AchievementState : int32_t { Idle = 0, Sending = 1, Sent = 2, Failed = 3, Waiting = 4 };

// The platform's achievement service. A null member does nothing (the post
// then stays in Sending until a result is reported).
struct AchievementService {
    void (*postAchievement)(const char* name, uint32_t value) = nullptr;
    void (*postScore)(uint32_t kind, const char* name, float value) = nullptr;
};
void Achievement_SetService(const AchievementService& service);

struct AchievementPostInfo {
    uint32_t kind;
    std::string name;
    uint32_t value;  // for kinds 2 and 3 the bits of a float
};

// Appends a post and rewrites the cache file; false (the post lost) when the
// queue already holds ACHIEVEMENT_QUEUE_LIMIT posts or the name is null.
bool Achievement_QueuePost(uint32_t kind, const char* name, uint32_t value);
// Writes the queue to the cache file. An emptied queue writes an empty file, so
// that delivered posts are not posted again at the next start; a queue that
// never changed leaves the file as it is.
void Achievement_WriteCache();
// When the queue is empty: queues the file's posts in file order (a last
// record cut short by the end of the file is dropped and logged).
void Achievement_LoadCache();
// One step of the service (per game step).
void Achievement_Step();
// The service's answer about the post being sent: true Sent, false Failed.
void Achievement_ReportResult(bool delivered);
void Achievement_SetAvailable(bool available);
bool Achievement_IsAvailable();
// Frees every post and goes back to idle (start-up; tests).
void Achievement_Clear();

// What the queue holds, head first; the state; the wait counter; how often the
// cache file was written.
std::vector<AchievementPostInfo> Achievement_Posts();
AchievementState Achievement_GetState();
int32_t Achievement_WaitCounter();
int32_t Achievement_CacheWrites();
// The cache file's name in the save area.
std::string Achievement_CacheFileName();
