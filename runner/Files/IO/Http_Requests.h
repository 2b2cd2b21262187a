// HTTP requests on worker threads: at most eight run at once, the others wait
// on the pending list and start oldest first. A worker fills its transfer with
// the reply; the main thread reaps finished workers once per step, turns the
// reply into the record's data block and header map, and marks the record
// complete, so that its process callback makes the event on the next pass.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Files/IO/Async_Requests.h"

// The states of an HTTP record beside those of every pending record.
enum HttpWorkerState : int32_t {
    HTTP_STATE_SENDING = 5,        // a GET or a form POST being sent
    HTTP_STATE_SENDING_POST = 6,   // a general request with the method "POST" being sent
    HTTP_STATE_WAIT_POST = 8,      // a form POST waiting for a worker
    HTTP_STATE_WAIT_GET = 9,       // a GET waiting for a worker
    HTTP_STATE_WAIT_REQUEST = 10,  // a general request waiting for a worker
};

constexpr int32_t HTTP_MAX_WORKERS = 8;

// The limits of every transfer, taken by a request when it is made. A server
// that stalls, trickles or never ends its reply cannot hold a worker, nor make
// the runner keep more than the largest reply: the transfer ends failed.
struct HttpSettings {
    int32_t connectTimeoutMs = 30000;
    // Slower than lowSpeedBytes a second for lowSpeedSeconds on end: failed.
    int32_t lowSpeedBytes = 1;
    int32_t lowSpeedSeconds = 30;
    // The longest a whole transfer may take, redirects included.
    int32_t totalTimeoutMs = 300000;
    // The largest reply kept (eight run at once); a longer one ends failed.
    size_t maxReply = size_t(32) << 20;
};
extern HttpSettings g_HttpSettings;

// One request as its worker sees it. The worker owns everything but the
// atomics until `done` is set; the main thread reads the atomics for the
// progress events and the rest after the worker has ended.
struct HttpTransfer {
    std::string url;
    HttpSettings limits;
    std::string method;                // "GET", "POST" or another method
    bool formPost = false;             // adds the form Content-Type
    std::vector<std::string> headers;  // "Name: value" lines, no CR or LF
    std::vector<uint8_t> body;
    bool hasBody = false;

    std::vector<uint8_t> reply;
    // The final reply's header lines holding ": ", first value of a name kept.
    std::vector<std::pair<std::string, std::string>> replyHeaders;
    int32_t httpStatus = 0;  // 0 when no status was read
    std::string error;       // empty when nothing failed: the transfer is whole

    // 0 started, 1 sending, 2 headers read and the body arriving.
    std::atomic<int32_t> phase{0};
    std::atomic<int32_t> received{0};
    std::atomic<int32_t> contentLength{-1};
    std::atomic<bool> abort{false};  // set by the main thread to end the transfer early
    std::atomic<bool> done{false};
};

// The platform back end (Linux/Http_RequestsM.cpp).
// Readies the HTTP library once; false (and the reason in `error`) when it cannot.
bool Http_OpenSession(std::string* error);
// Runs the transfer to its end on the calling (worker) thread; sets `done` last.
void Http_Perform(HttpTransfer* transfer);

// Main thread. Each makes a record on the pending list (so it takes the next
// request id) and starts its worker, or leaves it waiting when eight run.
// False when no request was made (the session could not be opened).
bool Http_Get(const char* url, AsyncProcessCallback process, AsyncCleanupCallback cleanup, void* user);
// A form POST of the text.
bool Http_Post(const char* url, const char* body, AsyncProcessCallback process, AsyncCleanupCallback cleanup,
               void* user);
// Any method, with header lines and a body of `bodyLength` bytes (negative: the
// body is a zero-terminated text; a null body sends none).
bool Http_Request(const char* url, const char* method, const std::vector<std::string>& headers, const void* body,
                  int32_t bodyLength, AsyncProcessCallback process, AsyncCleanupCallback cleanup, void* user);

// Once per step (from the asynchronous pass): completes the records whose
// workers ended, logging "HttpError:%s\n" for a failed one (marked m_failed,
// with the bytes that came before the failure), and starts waiting requests in
// the freed places.
void Http_ReapWorkers();
// Workers running now.
int32_t Http_WorkerCount();
// The image-loaded event map of a resource download into slot `index`:
// "filename" (the URL), "id", "http_status", "status" (0 when the image was
// decoded, else -1).
int32_t Http_MakeImageLoadedMap(const HTTP_REQ_CONTEXT* request, int32_t index, bool decoded);
// True when the reply is one to decode: a whole transfer, status 200, some bytes.
bool Http_ReplyComplete(const HTTP_REQ_CONTEXT* request);
// True for a text that begins with "http://" or "https://" (exact case).
bool Http_IsHttpUrl(const char* url);
