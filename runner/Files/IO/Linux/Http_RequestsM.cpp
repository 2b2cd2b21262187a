// The HTTP back end over libcurl: one easy handle per transfer, run on the
// worker's own thread. Redirects are followed (HTTP and HTTPS only); the
// headers kept are those of the final reply.
#include <curl/curl.h>
#include <pthread.h>
#include <signal.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "Files/IO/Http_Requests.h"

namespace {

constexpr const char* USER_AGENT = "Tarnwick HTTP";
// The block a reply of known length starts with is never larger than this; a
// lying Content-Length cannot make the runner allocate more than it receives.
constexpr size_t MAX_RESERVE = size_t(16) << 20;

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<HttpTransfer*>(user);
    const size_t n = size * count;
    const size_t limit = t->limits.maxReply;
    // What fits under the limit is kept: a failed transfer delivers what came.
    const size_t kept = std::min(n, limit - std::min(limit, t->reply.size()));
    if (t->reply.capacity() < t->reply.size() + kept)
        t->reply.reserve(std::min(limit, std::max(t->reply.size() + kept, t->reply.capacity() * 3 / 2)));
    t->reply.insert(t->reply.end(), data, data + kept);
    t->received.store(int32_t(t->reply.size()), std::memory_order_relaxed);
    if (kept < n) {
        t->error = "reply larger than " + std::to_string(limit) + " bytes, the largest kept";
        return 0;  // ends the transfer
    }
    return n;
}

struct HeaderContext {
    HttpTransfer* transfer;
    CURL* curl;
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* c = static_cast<HeaderContext*>(user);
    HttpTransfer* t = c->transfer;
    const size_t n = size * count;
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.compare(0, 5, "HTTP/") == 0) {
        // A new reply (after a redirect or an interim one): only the last one's headers count.
        t->replyHeaders.clear();
        return n;
    }
    if (line.empty()) {
        long status = 0;
        curl_easy_getinfo(c->curl, CURLINFO_RESPONSE_CODE, &status);
        t->httpStatus = int32_t(status);
        curl_off_t length = -1;
        if (curl_easy_getinfo(c->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
        if (length > INT32_MAX) length = INT32_MAX;
        t->contentLength.store(int32_t(length), std::memory_order_relaxed);
        if (length > 0) t->reply.reserve(std::min({size_t(length) + 1, MAX_RESERVE, t->limits.maxReply}));
        t->phase.store(2, std::memory_order_release);
        return n;
    }
    const size_t colon = line.find(": ");
    if (colon == std::string::npos) return n;
    std::string key = line.substr(0, colon);
    const bool seen =
        std::any_of(t->replyHeaders.begin(), t->replyHeaders.end(), [&](const auto& h) { return h.first == key; });
    if (!seen) t->replyHeaders.emplace_back(std::move(key), line.substr(colon + 2));
    return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<HttpTransfer*>(user)->abort.load(std::memory_order_relaxed) ? 1 : 0;
}

void Run(HttpTransfer* t) {
    CURL* curl = curl_easy_init();
    if (!curl) {
        t->error = "curl_easy_init: no handle";
        return;
    }
    char errorText[CURL_ERROR_SIZE] = {0};
    HeaderContext header{t, curl};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_URL, t->url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, USER_AGENT);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, t);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &header);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, t);
    // A server that accepts and never answers, stops half-way or trickles ends
    // the transfer failed instead of holding the worker.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(t->limits.connectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, long(t->limits.lowSpeedBytes));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(t->limits.lowSpeedSeconds));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(t->limits.totalTimeoutMs));
    // A reply that announces more than is kept fails before its body comes.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(t->limits.maxReply));

    curl_slist* headers = nullptr;
    if (t->formPost) headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
    bool typed = t->formPost;
    for (const std::string& h : t->headers) {
        headers = curl_slist_append(headers, h.c_str());
        typed = typed || strncasecmp(h.c_str(), "Content-Type:", 13) == 0;
    }
    // A body sent without a type of its own goes untyped, not as a form.
    if (!typed) headers = curl_slist_append(headers, "Content-Type:");
    // The body goes at once, without waiting for a "100 Continue".
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    if (t->method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (t->method != "GET" || t->hasBody) {
        if (t->method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, t->method.c_str());
        if (t->hasBody || t->method == "POST") {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t->body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, t->body.empty() ? "" : reinterpret_cast<char*>(t->body.data()));
        }
    }
    if (t->method == "GET" && t->hasBody) curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "GET");

    t->phase.store(1, std::memory_order_release);
    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK && t->error.empty()) {
        t->error = "curl_easy_perform: ";
        t->error += errorText[0] ? errorText : curl_easy_strerror(code);
        while (!t->error.empty() && t->error.back() == '\n') t->error.pop_back();
    }
    if (t->httpStatus == 0) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        t->httpStatus = int32_t(status);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
}

}  // namespace

bool Http_OpenSession(std::string* error) {
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (result == CURLE_OK) return true;
    *error = std::string("curl_global_init: ") + curl_easy_strerror(result);
    return false;
}

void Http_Perform(HttpTransfer* transfer) {
    // A peer that closes while TLS writes to it must not end the runner with
    // SIGPIPE: blocked on this thread, the write fails with EPIPE instead.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    Run(transfer);
    transfer->done.store(true, std::memory_order_release);
}
