// HTTP request records, the worker table and the reaping of finished workers.
#include "Files/IO/Http_Requests.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <system_error>
#include <thread>

#include "Files/Base/Console.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Platform/MemoryManager.h"

// Runs HTTP requests on a small set of worker threads and hands their replies back to the main
// thread. Each request becomes a record that holds its transfer; the record gets a thread at once
// or joins the waiting queue when the worker table is full. The worker touches only the transfer,
// while the table, the queue and the record's own fields belong to the main thread and so need no
// lock. Http_ReapWorkers joins finished threads, moves their replies into the records and then
// starts waiting requests.
HttpSettings g_HttpSettings;

namespace {

enum WorkerKind { WORKER_GET, WORKER_POST, WORKER_REQUEST };

// An HTTP record: the pending record, its transfer and its worker thread.
struct HttpRequestRecord : HTTP_REQ_CONTEXT {
    HttpRequestRecord(const char* url, WorkerKind kind, AsyncProcessCallback process, AsyncCleanupCallback cleanup,
                      void* user);
    ~HttpRequestRecord() override;

    WorkerKind worker;
    HttpTransfer transfer;
    std::thread thread;
    bool running = false;
};

// The running workers fill the places from 0 to g_WorkerCount - 1 without gaps. Removal moves the
// last one into the hole, so their order means nothing.
HttpRequestRecord* g_Workers[HTTP_MAX_WORKERS];
int32_t g_WorkerCount = 0;
// Requests waiting for a worker, oldest first.
std::deque<HttpRequestRecord*> g_Waiting;
bool g_SessionOpen = false;

void RemoveWorker(HttpRequestRecord* r) {
    for (int32_t i = 0; i < g_WorkerCount; ++i) {
        if (g_Workers[i] != r) continue;
        g_Workers[i] = g_Workers[--g_WorkerCount];
        return;
    }
}

// Copies the worker's progress into the record for the progress events: only
// the main thread touches the record's own fields.
void PollRecord(HTTP_REQ_CONTEXT* record) {
    // The cast holds because PollRecord is installed only by the HttpRequestRecord constructor.
    auto* r = static_cast<HttpRequestRecord*>(record);
    if (!r->running) return;
    const int32_t phase = r->transfer.phase.load(std::memory_order_acquire);
    // Sending is entered only from the created state, so a later poll cannot set it again over
    // another state.
    if (phase == 1 && r->m_state == HTTP_STATE_CREATED)
        r->m_state = (r->worker == WORKER_REQUEST && r->transfer.method == "POST") ? HTTP_STATE_SENDING_POST
                                                                                   : HTTP_STATE_SENDING;
    if (phase == 2) r->m_state = HTTP_STATE_RECEIVING;
    r->m_received = r->transfer.received.load(std::memory_order_relaxed);
    r->m_contentLength = r->transfer.contentLength.load(std::memory_order_relaxed);
}

HttpRequestRecord::HttpRequestRecord(const char* url, WorkerKind kind, AsyncProcessCallback process,
                                     AsyncCleanupCallback cleanup, void* user)
    : HTTP_REQ_CONTEXT(url, 0, process, cleanup, user), worker(kind) {
    transfer.url = url ? url : "";
    m_poll = PollRecord;
}

HttpRequestRecord::~HttpRequestRecord() {
    if (running) {
        // Deleted before its worker ended (game end): the transfer is cut short
        // and the worker joined, so that it never writes into a freed record.
        transfer.abort = true;
        thread.join();
        RemoveWorker(this);
    }
    // Takes out a record deleted while it was still waiting, so that no freed pointer is started
    // later; it does nothing for a record that is not queued.
    g_Waiting.erase(std::remove(g_Waiting.begin(), g_Waiting.end(), this), g_Waiting.end());
}

// Starts the record's worker; false when eight run. A thread that cannot be
// made is logged and its record deleted without an event.
bool StartThread(HttpRequestRecord* r) {
    if (g_WorkerCount >= HTTP_MAX_WORKERS) return false;
    try {
        // The thread works on the transfer inside the record, so the record must outlive it; the
        // destructor joins for that reason.
        r->thread = std::thread(Http_Perform, &r->transfer);
    } catch (const std::system_error& e) {
        LogConsole.Output("Create Http Thread: %s\n", e.what());
        // The record is unlinked from the pending list before it is deleted, so the list keeps no
        // pointer to it.
        for (HTTP_REQ_CONTEXT** link = &g_pHttpHead; *link; link = &(*link)->m_pNext) {
            if (*link != r) continue;
            *link = r->m_pNext;
            break;
        }
        delete r;
        // True although nothing runs: the record is gone, and false would make Start write to it
        // and queue it.
        return true;
    }
    r->running = true;
    // Also replaces the waiting state of a queued record, which lets PollRecord move it on to
    // sending.
    r->m_state = HTTP_STATE_CREATED;
    g_Workers[g_WorkerCount++] = r;
    return true;
}

void Start(HttpRequestRecord* r) {
    if (StartThread(r)) return;
    r->m_state = r->worker == WORKER_GET    ? HTTP_STATE_WAIT_GET
                 : r->worker == WORKER_POST ? HTTP_STATE_WAIT_POST
                                            : HTTP_STATE_WAIT_REQUEST;
    g_Waiting.push_back(r);
}

bool OpenSession() {
    if (g_SessionOpen) return true;
    std::string error;
    if (!Http_OpenSession(&error)) {
        LogConsole.Output("HttpError:%s\n", error.c_str());
        return false;
    }
    // Set only on success, so after a failure the next request tries to open the session again.
    g_SessionOpen = true;
    return true;
}

// Hands the worker's reply to the record: the data block, the status and the
// header map (made here, on the main thread that owns the ds_map table).
void TakeReply(HttpRequestRecord* r) {
    // May run only after the worker was joined, because it reads and empties fields that the
    // worker writes without a lock.
    HttpTransfer& t = r->transfer;
    if (!t.error.empty()) LogConsole.Output("HttpError:%s\n", t.error.c_str());
    MemoryManager_Free(r->m_data);
    // One byte more than the reply, so that the block is never empty.
    r->m_data = static_cast<uint8_t*>(MemoryManager_Alloc(t.reply.size() + 1, __FILE__, __LINE__, false));
    if (!t.reply.empty()) std::memcpy(r->m_data, t.reply.data(), t.reply.size());
    // The extra byte is a terminating zero. It counts in m_capacity but not in m_received: an
    // empty reply gives 1 and 0.
    r->m_data[t.reply.size()] = 0;
    r->m_capacity = int32_t(t.reply.size() + 1);
    r->m_received = int32_t(t.reply.size());
    r->m_contentLength = t.contentLength.load();
    r->m_httpStatus = t.httpStatus;
    r->m_failed = !t.error.empty();
    // A transfer that failed before any status or header arrived gets no map.
    if (!t.replyHeaders.empty() || t.httpStatus != 0) {
        r->m_responseHeaders = DS_CreateMap();
        for (const auto& [key, value] : t.replyHeaders)
            DS_MapInsertString(r->m_responseHeaders, key.c_str(), value.c_str());
    }
    // Swapping with an empty vector releases the memory, which clear() would keep for as long as
    // the record lives.
    std::vector<uint8_t>().swap(t.reply);
    r->m_state = HTTP_STATE_COMPLETE;
}

void StartWaitingRequest() {
    // A record whose thread cannot be made is deleted without taking a place, so the loop simply
    // goes on to the next one.
    while (!g_Waiting.empty() && g_WorkerCount < HTTP_MAX_WORKERS) {
        HttpRequestRecord* r = g_Waiting.front();
        g_Waiting.pop_front();
        StartThread(r);
    }
}

template <typename Fill>
bool Make(const char* url, WorkerKind kind, AsyncProcessCallback process, AsyncCleanupCallback cleanup, void* user,
          Fill fill) {
    if (!OpenSession()) return false;
    auto* r = new HttpRequestRecord(url, kind, process, cleanup, user);
    // The limits are copied, so a later change to g_HttpSettings affects only later requests.
    r->transfer.limits = g_HttpSettings;
    // The transfer must be filled before Start, since from then on it belongs to the worker. After
    // Start the record may already be deleted and must not be used here.
    fill(r->transfer);
    Start(r);
    return true;
}

}  // namespace

bool Http_IsHttpUrl(const char* url) {
    return url && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

bool Http_Get(const char* url, AsyncProcessCallback process, AsyncCleanupCallback cleanup, void* user) {
    return Make(url, WORKER_GET, process, cleanup, user, [](HttpTransfer& t) { t.method = "GET"; });
}

bool Http_Post(const char* url, const char* body, AsyncProcessCallback process, AsyncCleanupCallback cleanup,
               void* user) {
    return Make(url, WORKER_POST, process, cleanup, user, [body](HttpTransfer& t) {
        t.method = "POST";
        t.formPost = true;
        t.hasBody = true;
        // The text is copied before Make returns, so the caller may free it afterwards. A null
        // body still counts as a body, an empty one.
        if (body) t.body.assign(body, body + std::strlen(body));
    });
}

bool Http_Request(const char* url, const char* method, const std::vector<std::string>& headers, const void* body,
                  int32_t bodyLength, AsyncProcessCallback process, AsyncCleanupCallback cleanup, void* user) {
    return Make(url, WORKER_REQUEST, process, cleanup, user, [&](HttpTransfer& t) {
        t.method = method ? method : "GET";
        t.headers = headers;
        if (!body) return;
        const auto* bytes = static_cast<const uint8_t*>(body);
        // A length of 0 with a body that is not null sends an empty body, unlike a null body,
        // which leaves hasBody false.
        const size_t n = bodyLength >= 0 ? size_t(bodyLength) : std::strlen(static_cast<const char*>(body));
        t.body.assign(bytes, bytes + n);
        t.hasBody = true;
    });
}

void Http_ReapWorkers() {
    for (int32_t i = 0; i < g_WorkerCount;) {
        HttpRequestRecord* r = g_Workers[i];
        if (!r->transfer.done.load(std::memory_order_acquire)) {
            ++i;
            continue;
        }
        r->thread.join();
        r->running = false;
        // The last worker moves into this place, so i stays and the place is checked again. With
        // three workers and the first one done, the third moves to 0 and is looked at next.
        g_Workers[i] = g_Workers[--g_WorkerCount];
        TakeReply(r);
    }
    // Comes after the sweep, so that every place freed in this step can be filled.
    StartWaitingRequest();
}

int32_t Http_WorkerCount() { return g_WorkerCount; }

int32_t Http_MakeImageLoadedMap(const HTTP_REQ_CONTEXT* r, int32_t index, bool decoded) {
    const char* none = nullptr;
    // Each entry is a key, a number and a text: the URL goes in with 0.0 as its number, and the
    // numeric entries with a null text.
    return DS_MapCreateFromPairs(4, "filename", 0.0, r->m_url ? r->m_url : "", "id", double(index), none, "http_status",
                                 double(r->m_httpStatus), none, "status", decoded ? 0.0 : -1.0, none);
}

bool Http_ReplyComplete(const HTTP_REQ_CONTEXT* r) {
    return !r->m_failed && r->m_httpStatus == 200 && r->m_received > 0;
}
