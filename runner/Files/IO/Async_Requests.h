// The pending list of asynchronous requests and the delivery of their results
// as asynchronous "other" events with a ds_map in async_load.
//
// Producers either make a record of their own (a derived HTTP_REQ_CONTEXT that
// reaches state 7 when done) or post a ready-made result map with
// Async_PostEvent; both are delivered by the per-step pass.
#pragma once

#include <cstdint>

struct HTTP_REQ_CONTEXT;

using AsyncProcessCallback = int32_t (*)(HTTP_REQ_CONTEXT* request, void* user, int32_t* outMap);
using AsyncCleanupCallback = void (*)(HTTP_REQ_CONTEXT* request);
using AsyncPollCallback = void (*)(HTTP_REQ_CONTEXT* request);

enum HttpRequestState : int32_t { HTTP_STATE_CREATED = 1, HTTP_STATE_RECEIVING = 3, HTTP_STATE_COMPLETE = 7 };

// One pending record; the constructor takes the next request id and links the
// record at the head of the list. Whoever deletes a record unlinks it first.
struct HTTP_REQ_CONTEXT {
    HTTP_REQ_CONTEXT(const char* url, int32_t capacity, AsyncProcessCallback process, AsyncCleanupCallback cleanup,
                     void* user);
    virtual ~HTTP_REQ_CONTEXT();
    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

    HTTP_REQ_CONTEXT* m_pNext = nullptr;
    bool m_active = true;
    int32_t m_state = HTTP_STATE_CREATED;
    AsyncProcessCallback m_process;
    AsyncCleanupCallback m_cleanup;
    AsyncPollCallback m_poll = nullptr;
    void* m_user;
    char* m_url = nullptr;
    int32_t m_id;
    int32_t m_httpStatus = 200;
    int32_t m_responseHeaders = -1;
    uint8_t* m_data = nullptr;
    int32_t m_capacity = 0;
    int32_t m_received = 0;
    int32_t m_contentLength = -1;
    // The transfer ended with an error: the bytes are only what came before it.
    bool m_failed = false;
};

extern HTTP_REQ_CONTEXT* g_pHttpHead;
// Taken and incremented by every record.
extern int32_t g_HttpRequestCounter;
// The map of the event being delivered; -1 outside deliveries.
extern int32_t g_AsyncLoad;

// Posts a ready-made result map as an event of `kind` for the next step's pass;
// the map becomes the system's and is destroyed after the delivery.
void Async_PostEvent(int32_t map, int32_t kind);
// The same, and frees `buffer` after the delivery (audio recording data).
void Async_PostEventWithBuffer(int32_t map, int32_t buffer, int32_t kind);
// The progress map of a record in state 3 ("id", "status" 1, "url",
// "contentLength", "sizeDownloaded"); returns 62.
int32_t Http_MakeProgressEvent(HTTP_REQ_CONTEXT* request, void* user, int32_t* outMap);

// Once per game step: runs the platform updates, then polls every active record; a completed one is unlinked,
// its result delivered, its map destroyed, and it is deleted.
void Async_ProcessEvents();
// Performs the asynchronous other event `kind` on every instance that has it
// (the kinds the pending list delivers).
void Async_DeliverEvent(int32_t kind);
// The same for any kind, with the map of the event for the observer (the
// in-app purchase events, which do not pass through the pending list).
void Async_PerformOtherEvent(int32_t kind, int32_t map);
// What runs the other event `kind` for every instance whose object has one
// (instances made while it runs wait for the next pass): the world, above the
// requests, installs it as the program starts (Event_Main.cpp); not installed,
// only the observer sees the event.
void Async_SetOtherEventRunner(void (*run)(int32_t kind));
// Called with the kind and the map of every event about to be delivered
// (null: none); for tools and tests that watch the results go by.
using AsyncEventObserver = void (*)(int32_t kind, int32_t map);
void Async_SetEventObserver(AsyncEventObserver observer);
// Deletes every pending record without delivering it, running its cleanup
// callback (game end, tests).
void Async_ClearRequests();
