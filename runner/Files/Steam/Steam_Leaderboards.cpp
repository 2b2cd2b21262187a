// Steam leaderboards: the table of looked-up boards, the queue of requests that
// wait for their board's lookup, the one-shot handlers of the client's call
// results, and the two events (uploads posted ready-made, downloads through a
// pending record whose process callback builds the map).
#include "Files/Steam/Steam_Leaderboards.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <list>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/IO/Async_Requests.h"
#include "Files/Steam/Steam_Backend.h"
#include "Files/Steam/Steam_UserStats.h"
#include "Files/Support/Support_Base64.h"
#include "Files/Support/Support_Data_Structures.h"

namespace {

// Turns a board name into a client handle before any score is sent or fetched, and turns the
// client's later answers into events for the game. A request for a known board goes out directly;
// otherwise it is queued while the lookup runs, and SteamEvent_LeaderboardFound then sends or
// cancels it. Everything meets in g_Boards, whose three call maps tie each answer to the request
// behind it. Answers with an unknown call are ignored, so a call must be filed when it is issued.
// A download also has a record in the pending request list, which ProcessDownload turns into the
// event once it is marked complete.
constexpr int32_t UPLOAD_KEEP_BEST = 1;
// The three download types go to the client unchanged, so their values must stay those of Steam's
// own request types.
constexpr int32_t DOWNLOAD_GLOBAL = 0;
constexpr int32_t DOWNLOAD_AROUND_USER = 1;
constexpr int32_t DOWNLOAD_FRIENDS = 2;
constexpr int32_t TABLE_GROWTH = 64;

// Names are kept and compared on their first 128 bytes.
std::string BoardName(const char* name) {
    if (!name) return {};
    return std::string(name, strnlen(name, LEADERBOARD_NAME_SIZE));
}

// A record with found false stands for a lookup under way. Its presence keeps FindBoard from
// starting a second one, and its handle means nothing until found is set.
struct LeaderboardRecord {
    uint64_t handle = 0;
    std::string name;
    bool found = false;
    // Set once a find-or-create has been issued, so a plain lookup already under way does not hold
    // back the first create request but later ones are not repeated.
    bool createRequested = false;
};

struct LeaderboardRequest {
    std::string name;
    bool upload = false;
    int32_t downloadType = 0;
    int32_t score = 0;
    int32_t rangeStart = 0, rangeEnd = 0;
    // Downloads: the id of their pending record, which is looked up again when
    // needed (the pending list may have been emptied at a game's end meanwhile).
    int32_t requestId = -1;
    int32_t postId = 0;
    std::vector<int32_t> details;
};

// Holds all the arguments of a lookup, so that an IO failure can issue the same one again.
struct FindHandler {
    std::string name;
    bool create = false;
    int32_t sortMethod = 0, displayType = 0;
};

// What a download's record holds once the client has answered.
struct LeaderboardDetails {
    int32_t count;
    int32_t values[LEADERBOARD_MAX_DETAILS];
};
// Laid out inside the pending record's own data block, so its size there, its construction in
// SteamEvent_ScoresDownloaded and the cast in ProcessDownload must all use this one type.
struct LeaderboardDownloadResult {
    uint64_t handle;
    char name[LEADERBOARD_NAME_SIZE];
    int32_t count;
    SteamLeaderboardEntry entries[LEADERBOARD_MAX_ENTRIES];
    LeaderboardDetails details[LEADERBOARD_MAX_ENTRIES];
};

struct Leaderboards {
    std::vector<LeaderboardRecord> records;
    // Holds positions, not pointers, because records may move when the vector grows. RemoveRecord
    // must keep these positions right.
    std::unordered_map<std::string, size_t> byName;  // the record of each name
    std::list<LeaderboardRequest> queue;             // newest first
    // In all three maps the entry is erased when its result arrives, so a second result for the
    // same call does nothing.
    std::unordered_map<SteamAPICall, FindHandler> finds;
    std::unordered_map<SteamAPICall, int32_t> uploads;    // the post id of each upload call
    std::unordered_map<SteamAPICall, int32_t> downloads;  // the request id of each download call
};
Leaderboards g_Boards;
// Post ids run on for the whole process.
int32_t g_PostId = 1;

// The pointer lasts only until a record is added or removed, as either can move the elements.
LeaderboardRecord* FindRecord(const std::string& name) {
    auto it = g_Boards.byName.find(name);
    return it == g_Boards.byName.end() ? nullptr : &g_Boards.records[it->second];
}

void AddRecord(const std::string& name, bool createRequested) {
    std::vector<LeaderboardRecord>& records = g_Boards.records;
    records.push_back({0, name, false, createRequested});
    g_Boards.byName[name] = records.size() - 1;
}

// The last record moves into the removed one's place.
void RemoveRecord(const std::string& name) {
    auto it = g_Boards.byName.find(name);
    if (it == g_Boards.byName.end()) return;
    const size_t index = it->second;
    g_Boards.byName.erase(it);
    std::vector<LeaderboardRecord>& records = g_Boards.records;
    // With A, B, C at 0, 1, 2, removing A moves C to 0 and sets its position to 0, then drops the
    // last slot. When the removed record is itself the last, there is nothing to move, and the
    // check avoids moving it onto itself.
    if (index + 1 != records.size()) {
        records[index] = std::move(records.back());
        g_Boards.byName[records[index].name] = index;
    }
    records.pop_back();
}

// Unlike FindBoard this never starts a lookup, so SendQueued can ask about every queued name
// without side effects.
bool GetFoundHandle(const std::string& name, uint64_t* handle) {
    const LeaderboardRecord* r = FindRecord(name);
    if (!r || !r->found) return false;
    *handle = r->handle;
    return true;
}

void Arm(const FindHandler& handler, SteamAPICall call) {
    // Zero is Steam's invalid call handle, which no result will carry.
    if (call) g_Boards.finds[call] = handler;
}

void IssueFind(const FindHandler& handler) {
    SteamBackend& client = Steam_Backend();
    const char* name = handler.name.c_str();
    Arm(handler, handler.create ? client.FindOrCreateLeaderboard(name, handler.sortMethod, handler.displayType)
                                : client.FindLeaderboard(name));
}

// The board's handle when it is known; otherwise its lookup is started (once).
bool FindBoard(const std::string& name, uint64_t* handle) {
    if (const LeaderboardRecord* r = FindRecord(name)) {
        // The lookup is still under way; the caller queues its request and SendQueued picks it up
        // later.
        if (!r->found) return false;
        *handle = r->handle;
        return true;
    }
    // The record must exist before the answer comes: SteamEvent_LeaderboardFound gives up on a
    // name that has none. The zeros in the lookup below are unused because create is false.
    AddRecord(name, false);
    IssueFind({name, false, 0, 0});
    return false;
}

bool FindOrCreateBoard(const std::string& name, int32_t sortMethod, int32_t displayType, uint64_t* handle) {
    if (LeaderboardRecord* r = FindRecord(name)) {
        if (r->found) {
            *handle = r->handle;
            return true;
        }
        // The board is known only from a plain lookup that has not been answered yet. That lookup
        // would not create a missing board, so a creating one is issued beside it, once.
        if (!r->createRequested) {
            r->createRequested = true;
            IssueFind({name, true, sortMethod, displayType});
        }
        return false;
    }
    AddRecord(name, true);
    IssueFind({name, true, sortMethod, displayType});
    return false;
}

void Upload(uint64_t handle, int32_t score, const std::vector<int32_t>& details, int32_t postId) {
    // Keep-best leaves a better score already on the board in place. Such an upload still
    // succeeds, but is reported as not changed, which becomes "updated" 0 in the event.
    const SteamAPICall call = Steam_Backend().UploadLeaderboardScore(handle, UPLOAD_KEEP_BEST, score,
                                                                     details.empty() ? nullptr : details.data(),
                                                                     static_cast<int32_t>(details.size()));
    if (call) g_Boards.uploads[call] = postId;
}

void Download(uint64_t handle, int32_t type, int32_t start, int32_t end, int32_t requestId) {
    const SteamAPICall call = Steam_Backend().DownloadLeaderboardEntries(handle, type, start, end);
    if (call) g_Boards.downloads[call] = requestId;
}

void SendRequest(const LeaderboardRequest& q, uint64_t handle) {
    const char* name = Steam_Backend().GetLeaderboardName(handle);
    if (q.upload) {
        LogConsole.Output("Sending queued LB post: %s, %d \n", name, q.score);
        Upload(handle, q.score, q.details, q.postId);
    } else {
        LogConsole.Output("Sending queued LB get: %s, %d, %d, %d, %d \n", name, q.requestId, q.downloadType,
                          q.rangeStart, q.rangeEnd);
        Download(handle, q.downloadType, q.rangeStart, q.rangeEnd, q.requestId);
    }
}

void SendQueued() {
    for (auto it = g_Boards.queue.begin(); it != g_Boards.queue.end();) {
        uint64_t handle = 0;
        if (!GetFoundHandle(it->name, &handle)) {
            ++it;
            continue;
        }
        // The request is sent before it is erased, since the reference handed over points into the
        // list node. Erasing then yields the next node, so the walk goes on without an increment.
        SendRequest(*it, handle);
        it = g_Boards.queue.erase(it);
    }
}

// Declared ahead because FindDownloadRecord recognises a leaderboard download by this callback's
// address.
int32_t ProcessDownload(HTTP_REQ_CONTEXT* request, void*, int32_t* outMap);

HTTP_REQ_CONTEXT* FindDownloadRecord(int32_t requestId) {
    // The pending list is shared with other kinds of request, so the id and the callback must both
    // match before the data may be treated as a download's.
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r; r = r->m_pNext)
        if (r->m_id == requestId && r->m_process == ProcessDownload) return r;
    return nullptr;
}

// Requests of a board that does not exist: downloads are delivered as failed,
// uploads are dropped.
void CancelQueued(const std::string& name) {
    for (auto it = g_Boards.queue.begin(); it != g_Boards.queue.end();) {
        if (it->name != name) {
            ++it;
            continue;
        }
        // The record is null for an upload, and also for a download whose record has already gone.
        // In both cases only the queue entry is removed.
        if (HTTP_REQ_CONTEXT* record = it->upload ? nullptr : FindDownloadRecord(it->requestId)) {
            record->m_state = HTTP_STATE_COMPLETE;
            // A negative status is what makes ProcessDownload build the failed event, without
            // looking at the data block.
            record->m_httpStatus = -1;
        }
        it = g_Boards.queue.erase(it);
    }
}

bool LoggedOn() { return Steam_Backend().LoggedOn(); }

// Builds the text by hand. An entry without details reads { "name":"Ann" , "score":50 , "rank":1
// }, and one with details gains a "data" field. No entries give an empty array.
std::string EntriesText(const LeaderboardDownloadResult& d) {
    std::string text = "{\n\"entries\": [\n";
    SteamBackend& client = Steam_Backend();
    const int32_t count = std::min(std::max(d.count, 0), LEADERBOARD_MAX_ENTRIES);
    for (int32_t i = 0; i < count; ++i) {
        const SteamLeaderboardEntry& e = d.entries[i];
        const std::string name = Steam_JsonEscape(client.GetFriendPersonaName(e.steamId));
        // The fixed text takes 21 characters and two 32-bit numbers at most 11 each, so 43 and the
        // terminator fit.
        char numbers[96];
        std::snprintf(numbers, sizeof numbers, " , \"score\":%d , \"rank\":%d", e.score, e.globalRank);
        text += "{ \"name\":\"" + name + "\"" + numbers;
        const LeaderboardDetails& details = d.details[i];
        if (details.count > 0) {
            // The details are encoded as raw bytes, four for each value: two details make 8 bytes,
            // which is 12 Base64 characters.
            const size_t bytes = static_cast<size_t>(details.count) * sizeof(int32_t);
            std::string encoded(Base64_EncodedSize(bytes), '\0');
            // The string is first sized for the encoder to write into, then cut to the length it
            // reports.
            encoded.resize(Base64_Encode(details.values, bytes, encoded.data()));
            text += ", \"data\":\"" + encoded + "\" }";
        } else {
            text += " }";
        }
        // A comma follows each entry but the last, as JSON allows no trailing one.
        text += i + 1 < count ? ",\n" : "\n";
    }
    return text + "]}";
}

int32_t ProcessDownload(HTTP_REQ_CONTEXT* request, void*, int32_t* outMap) {
    const char* none = nullptr;
    const double id = request->m_id;
    // Covers a board that does not exist as well as an IO failure. The data block may never have
    // been filled then, so this test must come before the cast below.
    if (request->m_httpStatus < 0) {
        *outMap = DS_MapCreateFromPairs(6, "event_type", 0.0, "leaderboard_download", "id", id, none, "status", -1.0,
                                        none, "lb_name", 0.0, none, "num_entries", 0.0, none, "entries", 0.0, none);
        return STEAM_ASYNC_EVENT;
    }
    const auto* d = reinterpret_cast<const LeaderboardDownloadResult*>(request->m_data);
    // Kept in a named string because the map call takes a pointer into it, which must stay valid
    // until that call returns.
    const std::string entries = EntriesText(*d);
    *outMap = DS_MapCreateFromPairs(6, "event_type", 0.0, "leaderboard_download", "id", id, none, "status", 0.0, none,
                                    "lb_name", 0.0, d->name, "num_entries", double(d->count), none, "entries", 0.0,
                                    entries.c_str());
    return STEAM_ASYNC_EVENT;
}

// A download's record waits in the pending list, producing nothing, until the
// client answers or its board turns out not to exist.
double StartDownload(const char* board, int32_t type, int32_t start, int32_t end) {
    if (!LoggedOn()) {
        LogConsole.Output("Download scores failed: must be logged on\n");
        return -1;
    }
    // The record is made before the board is looked up because its id serves as the request id,
    // both for the client call and for the game. Only the id is kept here; FindDownloadRecord
    // finds the record again.
    auto* record = new HTTP_REQ_CONTEXT(nullptr, sizeof(LeaderboardDownloadResult), ProcessDownload, nullptr, nullptr);
    const int32_t requestId = record->m_id;
    const std::string name = BoardName(board);
    uint64_t handle = 0;
    if (FindBoard(name, &handle)) {
        Download(handle, type, start, end, requestId);
    } else {
        LeaderboardRequest q;
        q.name = name;
        q.downloadType = type;
        q.rangeStart = start;
        q.rangeEnd = end;
        q.requestId = requestId;
        g_Boards.queue.push_front(std::move(q));
    }
    return requestId;
}

// The details of an upload from a buffer: its bytes up to the position, at most 256.
std::vector<int32_t> UploadDetails(int32_t bufferIndex) {
    // A negative index means an upload without details, so nothing is logged.
    if (bufferIndex < 0) return {};
    IBuffer* buffer = Buffer_Get(bufferIndex);
    if (!buffer) {
        LogConsole.Output("buffer index %d does not exist - no data will be uploaded\n", bufferIndex);
        return {};
    }
    // The position decides the length, not the buffer's size: a game that writes 12 bytes and then
    // seeks to 0 sends no details.
    int32_t count = buffer->m_Position;
    if (count <= 0) return {};
    if (count > LEADERBOARD_MAX_DETAIL_BYTES) {
        LogConsole.Output("steam_upload_score_buffer: requested upload of %d bytes was truncated to max of 256 bytes\n",
                          count);
        count = LEADERBOARD_MAX_DETAIL_BYTES;
    }
    // Zeroed first, so bytes that the buffer does not supply are sent as zeros.
    uint8_t block[LEADERBOARD_MAX_DETAIL_BYTES] = {};
    // A position past the buffer's end (a wrap buffer's) copies only what the buffer holds.
    const int32_t held = std::min(count, std::max(buffer->m_Size, 0));
    if (held > 0 && buffer->GetData()) std::memcpy(block, buffer->GetData(), static_cast<size_t>(held));
    // Rounded up to whole 32-bit values: a position of 5 gives (5 + 3) / 4 = 2 values, the last
    // three bytes being zero. The full 256 bytes give 64 values, so the copy below never reads
    // past the block.
    std::vector<int32_t> details(static_cast<size_t>((count + 3) / 4));
    std::memcpy(details.data(), block, details.size() * sizeof(int32_t));
    return details;
}

}  // namespace

// Empties the table of boards only. The queue and the calls still out are left alone, which
// Leaderboard_FreeAll clears as well.
void Leaderboard_CreateTable() {
    g_Boards.records.clear();
    g_Boards.records.reserve(TABLE_GROWTH);
    g_Boards.byName.clear();
}

// Results that arrive afterwards match no call and are ignored. Pending download records belong to
// the request list and are not touched, and g_PostId keeps counting.
void Leaderboard_FreeAll() { g_Boards = Leaderboards{}; }

int32_t Leaderboard_RecordCount() { return static_cast<int32_t>(g_Boards.records.size()); }
int32_t Leaderboard_QueuedCount() { return static_cast<int32_t>(g_Boards.queue.size()); }

std::string Steam_JsonEscape(const char* text) {
    std::string out;
    if (!text) return out;
    for (const char* p = text; *p; ++p) {
        // Unsigned, because with a signed char the bytes of UTF-8 text from 0x80 up would be
        // negative and fall under the control-character test.
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            // Another player's name is not ours to trust: a control character
            // would make the entries text invalid JSON.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Answers 1 as soon as the user is logged on, whether the board is known or its lookup has only
// begun. No event reports the outcome; the handle is dropped here, as later calls find it by name.
double Steam_CreateLeaderboard(const char* name, double sortMethod, double displayType) {
    if (!LoggedOn()) {
        LogConsole.Output("Create leaderboard failed: must be logged on\n");
        return 0;
    }
    uint64_t handle = 0;
    FindOrCreateBoard(BoardName(name), Common_TruncToInt32(sortMethod), Common_TruncToInt32(displayType), &handle);
    return 1;
}

double Steam_UploadScore(const char* board, double score, double bufferIndex) {
    if (!LoggedOn()) {
        LogConsole.Output("Upload score failed: must be logged on\n");
        return -1;
    }
    // The bytes are copied now, so the game may change or delete the buffer while the upload waits
    // in the queue.
    std::vector<int32_t> details = UploadDetails(Common_TruncToInt32(bufferIndex));
    const std::string name = BoardName(board);
    const int32_t value = Common_TruncToInt32(score);
    uint64_t handle = 0;
    if (FindBoard(name, &handle)) {
        Upload(handle, value, details, g_PostId);
    } else {
        LeaderboardRequest q;
        q.name = name;
        q.upload = true;
        q.score = value;
        q.postId = g_PostId;
        q.details = std::move(details);
        g_Boards.queue.push_front(std::move(q));
    }
    // Raised only after the id has been used for the call or the queue entry, so the game gets the
    // same number that "post_id" carries later. A refused upload returns -1 above and uses up no
    // id.
    return g_PostId++;
}

double Steam_DownloadScores(const char* name, double firstRank, double lastRank) {
    return StartDownload(name, DOWNLOAD_GLOBAL, Common_TruncToInt32(firstRank), Common_TruncToInt32(lastRank));
}

double Steam_DownloadScoresAroundUser(const char* name, double firstOffset, double lastOffset) {
    return StartDownload(name, DOWNLOAD_AROUND_USER, Common_TruncToInt32(firstOffset), Common_TruncToInt32(lastOffset));
}

// The client ignores the range for a friends request, hence the zeros.
double Steam_DownloadFriendsScores(const char* name) { return StartDownload(name, DOWNLOAD_FRIENDS, 0, 0); }

void SteamEvent_LeaderboardFound(SteamAPICall call, uint64_t board, bool found, bool ioFailure) {
    auto it = g_Boards.finds.find(call);
    if (it == g_Boards.finds.end()) return;
    // Copied before the erase, which destroys the stored handler. The name pointer and the retry
    // below both rely on this copy.
    const FindHandler handler = it->second;
    g_Boards.finds.erase(it);
    const char* name = handler.name.c_str();
    LeaderboardRecord* record = FindRecord(handler.name);
    if (!record) {
        LogConsole.Output("ERROR: failed to find entry for leaderboard: %s\n", name);
        return;
    }
    if (ioFailure) {
        LogConsole.Output("IO Error finding leaderboard \"%s\" - retrying\n", name);
        // The retry is filed under a new call handle. The record stays not found and queued
        // requests keep waiting.
        IssueFind(handler);
        return;
    }
    if (!found) {
        LogConsole.Output("Failed to find leaderboard \"%s\"\n", name);
        // Requests are cancelled before the record goes. With the record removed, a later request
        // for the same name starts a fresh lookup instead of waiting on this one.
        CancelQueued(handler.name);
        RemoveRecord(handler.name);
        return;
    }
    LogConsole.Output("found leaderboard: %s\n", name);
    record->handle = board;
    record->found = true;
    // Must follow the two assignments above, because SendQueued sends only requests whose board is
    // marked found. It walks the whole queue, and those of boards still being looked up stay.
    SendQueued();
}

void SteamEvent_ScoreUploaded(SteamAPICall call, bool success, uint64_t board, int32_t score, bool changed,
                              bool ioFailure) {
    auto it = g_Boards.uploads.find(call);
    if (it == g_Boards.uploads.end()) return;
    const int32_t postId = it->second;
    g_Boards.uploads.erase(it);
    const std::string name = Steam_Backend().GetLeaderboardName(board);
    // Both stay 0 on either kind of failure. The event is posted in every case, so the game can
    // tell by "post_id" which upload failed.
    double ok = 0, updated = 0;
    if (ioFailure) {
        LogConsole.Output("IO Error uploading score %d to \"%s\"\n", score, name.c_str());
    } else if (!success) {
        LogConsole.Output("Failed to upload score %d to \"%s\"\n", score, name.c_str());
    } else {
        ok = 1;
        updated = changed ? 1 : 0;
        LogConsole.Output(changed ? "uploaded score %d to lb %s - score was updated\n"
                                  : "uploaded score %d to lb %s - score was not updated\n",
                          score, name.c_str());
    }
    const char* none = nullptr;
    Async_PostEvent(DS_MapCreateFromPairs(6, "event_type", 0.0, "leaderboard_upload", "lb_name", 0.0, name.c_str(),
                                          "success", ok, none, "updated", updated, none, "post_id", double(postId),
                                          none, "score", double(score), none),
                    STEAM_ASYNC_EVENT);
}

void SteamEvent_ScoresDownloaded(SteamAPICall call, uint64_t board, uint64_t entries, int32_t count, bool ioFailure) {
    auto it = g_Boards.downloads.find(call);
    if (it == g_Boards.downloads.end()) return;
    const int32_t requestId = it->second;
    g_Boards.downloads.erase(it);
    HTTP_REQ_CONTEXT* record = FindDownloadRecord(requestId);
    // The pending list may have been emptied since the call was made, so there may be nowhere to
    // put the scores.
    if (!record) {
        LogConsole.Output("ERROR: failed to identify context for leaderboard download result\n");
        return;
    }
    record->m_state = HTTP_STATE_COMPLETE;
    // Any status that is not negative makes ProcessDownload read the result; the failure branch
    // below replaces it.
    record->m_httpStatus = 1;
    if (ioFailure) {
        record->m_httpStatus = -1;
        LogConsole.Output("Download leaderboard scores: IO Failure\n");
        return;
    }
    // Built in place in the record's data block, which StartDownload asked for with this type's
    // size. The braces zero the arrays, so entries the client does not fill read as zeros.
    auto* d = new (record->m_data) LeaderboardDownloadResult{};
    SteamBackend& client = Steam_Backend();
    d->handle = board;
    const char* name = client.GetLeaderboardName(board);
    std::snprintf(d->name, sizeof d->name, "%s", name ? name : "");
    // Bounds the loop below to the arrays. The clamped number is also what the game sees as
    // "num_entries", so it matches the entries listed.
    d->count = std::min(std::max(count, 0), LEADERBOARD_MAX_ENTRIES);
    LogConsole.Output("got scores for lb:%s %d entries\n", d->name, d->count);
    for (int32_t i = 0; i < d->count; ++i) {
        LeaderboardDetails& details = d->details[i];
        client.GetDownloadedLeaderboardEntry(entries, i, &d->entries[i], details.values, LEADERBOARD_MAX_DETAILS);
        // The entry's own detail count can exceed what was asked for, so it is limited to the
        // values array before EntriesText uses it as a length.
        details.count = std::min(std::max(d->entries[i].detailCount, 0), LEADERBOARD_MAX_DETAILS);
    }
}
