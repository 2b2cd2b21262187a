// The achievement post queue and its cache file (see Achievement_Cache.h).
#include "Files/Function/Achievement_Cache.h"

#include <cstring>
#include <list>

#include "Files/Base/Console.h"
#include "Files/Function/Vovo_Functions.h"
#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"
#include "Platform/Thread.h"

namespace {

// Keeps undelivered posts in a list and moves them through a small state machine, one head post at
// a time. Queuing a post, removing it or moving it to the tail marks the list dirty and rewrites
// the whole cache file. Achievement_Step hands the head to the service and enters Sending;
// Achievement_ReportResult turns that into Sent or Failed, and a later step removes the post or
// puts it last. The cache has to be loaded before new posts are queued, because a queue that holds
// posts ignores the file.
struct Queue {
    std::list<AchievementPostInfo> posts;
    bool dirty = false;
    bool available = false;
    AchievementState state = AchievementState::Idle;
    bool sending = false;  // the head post is the one being sent
    int32_t wait = 0;
    int32_t writes = 0;
    AchievementService service;
};

Queue& Q() {
    static Queue q;
    return q;
}

// Guards the queue against a service that reports from its own thread.
CMutex& QueueMutex() {
    static CMutex m("comsachievementcache");
    return m;
}

struct Locked {
    Locked() { QueueMutex().Lock(); }
    ~Locked() { QueueMutex().Unlock(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

// Lowest byte first, whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// dirty must be set before the write: when the last post goes, the list is empty and only the flag
// makes Achievement_WriteCache write the empty file.
void RemoveHead() {
    Queue& q = Q();
    if (!q.posts.empty()) q.posts.pop_front();
    q.sending = false;
    q.dirty = true;
    Achievement_WriteCache();
}

}  // namespace

std::string Achievement_CacheFileName() { return std::string(Vovo_GetPlayerName()) + "achievementcache.dat"; }

void Achievement_SetService(const AchievementService& service) { Q().service = service; }

bool Achievement_QueuePost(uint32_t kind, const char* name, uint32_t value) {
    Queue& q = Q();
    if (!name || static_cast<int32_t>(q.posts.size()) >= ACHIEVEMENT_QUEUE_LIMIT) return false;
    q.posts.push_back({kind, name, value});
    q.dirty = true;
    Achievement_WriteCache();
    return true;
}

void Achievement_WriteCache() {
    Queue& q = Q();
    const char* player = Vovo_GetPlayerName();
    if (player && *player && (!q.posts.empty() || q.dirty)) {
        std::vector<uint8_t> bytes;
        for (const AchievementPostInfo& p : q.posts) {
            PutU32(bytes, p.kind);
            bytes.insert(bytes.end(), p.name.begin(), p.name.end());
            bytes.push_back(0);
            PutU32(bytes, p.value);
        }
        LoadSave_WriteSaveFile(Achievement_CacheFileName().c_str(), bytes.data(), bytes.size());
        ++q.writes;
    }
    q.dirty = false;
}

void Achievement_LoadCache() {
    Queue& q = Q();
    if (!q.posts.empty()) return;
    size_t size = 0;
    void* data = LoadSave_ReadSaveFile(Achievement_CacheFileName().c_str(), &size);
    if (!data) return;
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t at = 0;
    while (at < size) {
        // kind, a zero-terminated name, value: a record needs at least 9 bytes.
        const void* zero = at + 4 < size ? std::memchr(bytes + at + 4, 0, size - at - 4) : nullptr;
        // With the name "abc" at offset 0, the zero byte is at 7, the value at 8 to 11, and the
        // next record starts at 12.
        const size_t nameEnd = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes) : size;
        if (!zero || nameEnd + 5 > size) {
            LogConsole.Output("Achievement cache: the last record is cut short and is dropped\n");
            break;
        }
        const uint32_t kind = GetU32(bytes + at);
        const char* name = reinterpret_cast<const char*>(bytes + at + 4);
        // Each call rewrites the cache file, which does not disturb the loop: the bytes being
        // parsed are already in memory.
        Achievement_QueuePost(kind, name, GetU32(bytes + nameEnd + 1));
        at = nameEnd + 5;
    }
    MemoryManager_Free(data);
}

void Achievement_Step() {
    Queue& q = Q();
    if (!q.available || q.posts.empty()) return;
    Locked lock;
    switch (q.state) {
        case AchievementState::Idle: {
            AchievementPostInfo& head = q.posts.front();
            q.sending = true;
            q.state = AchievementState::Sending;
            if (head.kind == 1) {
                if (q.service.postAchievement) q.service.postAchievement(head.name.c_str(), head.value);
            } else if (head.kind == 2 || head.kind == 3) {
                float f;
                // The queue stores the float's bits, so they are copied back and not converted:
                // 0x3F800000 gives 1.0.
                std::memcpy(&f, &head.value, sizeof f);
                if (q.service.postScore) q.service.postScore(head.kind, head.name.c_str(), f);
            } else {
                RemoveHead();
                q.wait = ACHIEVEMENT_RETRY_STEPS;
                q.state = AchievementState::Waiting;
            }
            break;
        }
        case AchievementState::Sending: break;
        case AchievementState::Sent:
            if (q.sending) RemoveHead();
            q.state = AchievementState::Idle;
            break;
        case AchievementState::Failed:
            q.wait = ACHIEVEMENT_RETRY_STEPS;
            q.state = AchievementState::Waiting;
            if (q.sending) {
                // Relinks the head node at the tail without copying the post; with a single post
                // the order stays as it is.
                q.posts.splice(q.posts.end(), q.posts, q.posts.begin());
                q.dirty = true;
                Achievement_WriteCache();
            }
            q.sending = false;
            break;
        case AchievementState::Waiting:
            // The counter only runs while the service is available and a post is queued, because
            // Achievement_Step returns earlier otherwise. The step that reaches 0 goes to Idle,
            // and the next one sends.
            if (q.wait > 0) --q.wait;
            if (q.wait == 0) q.state = AchievementState::Idle;
            break;
    }
}

void Achievement_ReportResult(bool delivered) {
    Locked lock;
    Queue& q = Q();
    // A result that arrives in any other state, such as a second report or one after
    // Achievement_Clear, is ignored.
    if (q.state == AchievementState::Sending) q.state = delivered ? AchievementState::Sent : AchievementState::Failed;
}

void Achievement_SetAvailable(bool available) { Q().available = available; }
bool Achievement_IsAvailable() { return Q().available; }

void Achievement_Clear() {
    Locked lock;
    Queue& q = Q();
    q.posts.clear();
    // With the list empty and dirty false, a following Achievement_WriteCache leaves the file on
    // disk alone.
    q.dirty = false;
    q.state = AchievementState::Idle;
    q.sending = false;
    q.wait = 0;
    q.writes = 0;
}

std::vector<AchievementPostInfo> Achievement_Posts() {
    Locked lock;
    return {Q().posts.begin(), Q().posts.end()};
}
AchievementState Achievement_GetState() { return Q().state; }
int32_t Achievement_WaitCounter() { return Q().wait; }
int32_t Achievement_CacheWrites() { return Q().writes; }
