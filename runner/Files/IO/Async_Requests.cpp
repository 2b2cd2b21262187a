// The pending list of asynchronous requests.
#include "Files/IO/Async_Requests.h"

#include <cstring>

#include "Files/Buffer/Buffer_Table.h"
#include "Files/IO/Http_Requests.h"
#include "Files/IO/Service_Ticks.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Platform/MemoryManager.h"

HTTP_REQ_CONTEXT* g_pHttpHead = nullptr;
int32_t g_HttpRequestCounter = 0;
int32_t g_AsyncLoad = -1;

namespace {
AsyncEventObserver g_Observer = nullptr;
}

void Async_SetEventObserver(AsyncEventObserver observer) { g_Observer = observer; }

namespace {

void DestroyAsyncMap() {
    if (g_AsyncLoad >= 0 && DS_GetMap(g_AsyncLoad)) DS_DestroyMap(g_AsyncLoad);
    g_AsyncLoad = -1;
}

// The result of a posted event: its map, kind and the buffer to free after it.
struct AsyncPostedEvent {
    int32_t map;
    int32_t kind;
    int32_t buffer;
};

int32_t AsyncPosted_Process(HTTP_REQ_CONTEXT*, void* user, int32_t* outMap) {
    auto* posted = static_cast<AsyncPostedEvent*>(user);
    *outMap = posted->map;
    return posted->kind;
}

void AsyncPosted_Cleanup(HTTP_REQ_CONTEXT* request) {
    auto* posted = static_cast<AsyncPostedEvent*>(request->m_user);
    // The pass has normally destroyed the map already; a map never delivered goes here.
    if (posted->map >= 0 && DS_GetMap(posted->map)) DS_DestroyMap(posted->map);
    if (posted->buffer >= 0) Buffer_Free(posted->buffer);
    delete posted;
    request->m_user = nullptr;
}

// Whether the record was made at or after request id `limit` (ids run on and may wrap).
bool MadeSince(const HTTP_REQ_CONTEXT* r, int32_t limit) {
    return static_cast<int32_t>(static_cast<uint32_t>(r->m_id) - static_cast<uint32_t>(limit)) >= 0;
}

// Runs a record's result through the process callback (or the progress
// builder), delivers it, and destroys its map.
void DeliverRecord(HTTP_REQ_CONTEXT* r, AsyncProcessCallback process) {
    g_AsyncLoad = -1;
    int32_t kind = process(r, r->m_user, &g_AsyncLoad);
    if (kind >= 60) Async_DeliverEvent(kind);
    DestroyAsyncMap();
}

}  // namespace

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* url, int32_t capacity, AsyncProcessCallback process,
                                   AsyncCleanupCallback cleanup, void* user)
    : m_process(process), m_cleanup(cleanup), m_user(user), m_id(g_HttpRequestCounter++) {
    if (url) {
        m_url = static_cast<char*>(MemoryManager_Alloc(std::strlen(url) + 1, __FILE__, __LINE__, false));
        std::memcpy(m_url, url, std::strlen(url) + 1);
    }
    if (capacity > 0) {
        m_data = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(capacity), __FILE__, __LINE__, false));
        std::memset(m_data, 0xFF, static_cast<size_t>(capacity));
        m_capacity = capacity;
    }
    m_pNext = g_pHttpHead;
    g_pHttpHead = this;
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT() {
    MemoryManager_Free(m_data);
    MemoryManager_Free(m_url);
    if (m_responseHeaders != -1 && DS_GetMap(m_responseHeaders)) DS_DestroyMap(m_responseHeaders);
}

void Async_DeliverEvent(int32_t kind) {
    const bool delivered = (kind >= 60 && kind <= 64) || kind == 67 || (kind >= 69 && kind <= 75);
    if (delivered) Async_PerformOtherEvent(kind, g_AsyncLoad);
}

namespace {
void (*g_OtherEventRunner)(int32_t kind) = nullptr;
}  // namespace

void Async_SetOtherEventRunner(void (*run)(int32_t kind)) { g_OtherEventRunner = run; }

void Async_PerformOtherEvent(int32_t kind, int32_t map) {
    if (g_Observer) g_Observer(kind, map);
    if (g_OtherEventRunner) g_OtherEventRunner(kind);
}

void Async_PostEventWithBuffer(int32_t map, int32_t buffer, int32_t kind) {
    auto* posted = new AsyncPostedEvent{map, kind, buffer};
    auto* r = new HTTP_REQ_CONTEXT(nullptr, 0, AsyncPosted_Process, AsyncPosted_Cleanup, posted);
    r->m_state = HTTP_STATE_COMPLETE;
}

void Async_PostEvent(int32_t map, int32_t kind) { Async_PostEventWithBuffer(map, -1, kind); }

int32_t Http_MakeProgressEvent(HTTP_REQ_CONTEXT* r, void*, int32_t* outMap) {
    const char* none = nullptr;
    *outMap = DS_MapCreateFromPairs(5, "id", double(r->m_id), none, "status", 1.0, none, "url", 0.0,
                                    r->m_url ? r->m_url : "", "contentLength", double(r->m_contentLength), none,
                                    "sizeDownloaded", double(r->m_received), none);
    return 62;
}

void Async_ProcessEvents() {
    IAP_DeliverEvents();
    Push_Update();
    Vovo_DrainScriptCalls();
    Http_ReapWorkers();
    // Records made during this pass (an event handler that posts again) wait
    // for the next one: the walk restarts from the head after each delivery,
    // and would otherwise never end for a handler that always posts.
    const int32_t passLimit = g_HttpRequestCounter;
    HTTP_REQ_CONTEXT* prev = nullptr;
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r;) {
        HTTP_REQ_CONTEXT* next = r->m_pNext;
        if (!r->m_active || MadeSince(r, passLimit)) {
            prev = r;
            r = next;
            continue;
        }
        if (r->m_poll) r->m_poll(r);
        if (r->m_state == HTTP_STATE_RECEIVING) {
            // A download in progress reports on every step until it completes.
            if (r->m_process) DeliverRecord(r, Http_MakeProgressEvent);
            g_AsyncLoad = -1;
        }
        if (r->m_state != HTTP_STATE_COMPLETE) {
            prev = r;
            r = next;
            continue;
        }
        if (prev) prev->m_pNext = r->m_pNext;
        else g_pHttpHead = r->m_pNext;
        if (r->m_process) DeliverRecord(r, r->m_process);
        g_AsyncLoad = -1;
        if (r->m_cleanup) r->m_cleanup(r);
        delete r;
        // The event may have added or finished requests: start again from the head.
        prev = nullptr;
        r = g_pHttpHead;
    }
}

void Async_ClearRequests() {
    while (HTTP_REQ_CONTEXT* r = g_pHttpHead) {
        g_pHttpHead = r->m_pNext;
        // What a producer attached (a posted map and buffer) is freed, not leaked.
        if (r->m_cleanup) r->m_cleanup(r);
        delete r;
    }
}
