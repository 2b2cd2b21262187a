// The HTTP back end over libcurl: one easy handle per transfer, run on the
// worker's own thread. Redirects are followed (HTTP and HTTPS only); the
// headers kept are those of the final reply.
//
// libcurl gives up a whole transfer on a reply header line without a colon
// ("Header without colon"), and none of its options skips such a line. So a
// plain HTTP transfer runs through a relay of the worker's own: libcurl
// connects to it on the loopback (in place of the URL's host and port), the
// relay connects to the server and passes the bytes both ways, leaving out the
// reply's header lines without a colon. Bytes that do not begin with a status
// line pass as they came. HTTPS replies are encrypted on the way: such a line
// in one still fails its transfer. (libcurl's own way in, a socket of the
// caller's marked already connected, is connected again by this libcurl.)
#include <arpa/inet.h>
#include <curl/curl.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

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

// The reply's heads as they pass the relay: the lines of a head are held until
// whole, those without a colon (nor a folded continuation) left out; a head of
// an interim 1xx reply is followed by another; after the final head the bytes
// pass untouched.
class HeadFilter {
public:
    void Pass(const char* data, size_t size, std::string* out) {
        size_t at = 0;
        while (at < size && m_inHead) {
            const char c = data[at++];
            m_line += c;
            if (m_statusLine && m_line.size() <= 5 && m_line.compare(0, m_line.size(), "HTTP/", m_line.size()) != 0) {
                // No status line: nothing to filter (an encrypted or malformed stream).
                Stop(out);
                break;
            }
            if (m_line.size() > MAX_LINE) {
                Stop(out);  // libcurl judges a line this long itself
                break;
            }
            if (c == '\n') Line(out);
        }
        if (at < size) out->append(data + at, size - at);
    }
    // The server closed: a line it did not finish goes on as it came.
    void End(std::string* out) { Stop(out); }

private:
    static constexpr size_t MAX_LINE = 100000;

    void Stop(std::string* out) {
        out->append(m_line);
        m_line.clear();
        m_inHead = false;
    }
    void Line(std::string* out) {
        if (m_statusLine) {
            m_statusLine = false;
            const size_t space = m_line.find(' ');
            m_status = space == std::string::npos ? 0 : std::atoi(m_line.c_str() + space + 1);
            out->append(m_line);
        } else if (m_line == "\r\n" || m_line == "\n") {
            out->append(m_line);
            // An interim reply's head ends; the next head follows.
            if (m_status >= 100 && m_status < 200 && m_status != 101) m_statusLine = true;
            else m_inHead = false;
        } else if (m_line[0] == ' ' || m_line[0] == '\t' || m_line.find(':') != std::string::npos) {
            out->append(m_line);
        }
        m_line.clear();
    }

    std::string m_line;
    bool m_inHead = true;
    bool m_statusLine = true;
    int m_status = 0;
};

bool SendSome(int fd, std::string* pending) {
    const ssize_t n = send(fd, pending->data(), pending->size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) pending->erase(0, size_t(n));
    return n >= 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

// A name looked up on a thread of its own, waited for only until the connect
// time-out or the transfer's end: a name server that never answers cannot hold
// the worker (the thread is left to finish, and the record goes with its last owner).
struct Lookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int error = 0;
    addrinfo* found = nullptr;

    ~Lookup() {
        if (found) freeaddrinfo(found);
    }
    static std::shared_ptr<Lookup> Start(const std::string& host, const std::string& port) {
        auto lookup = std::make_shared<Lookup>();
        auto run = [lookup, host, port] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            const int error = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
            std::lock_guard<std::mutex> lock(lookup->mutex);
            lookup->found = found;
            lookup->error = error;
            lookup->finished = true;
            lookup->done.notify_all();
        };
        try {
            std::thread(run).detach();
        } catch (const std::system_error&) {
            run();  // no thread to spare: looked up here
        }
        return lookup;
    }
};

// The relay of one plain HTTP transfer: a listener on the loopback that libcurl
// is sent to in place of the URL's host and port (CURLOPT_CONNECT_TO), and a
// thread for each connection that connects to the server and passes the bytes.
class HeadRelay {
public:
    HeadRelay(std::string host, std::string port, int64_t connectMs, const std::atomic<bool>* abort)
        : m_host(std::move(host)), m_port(std::move(port)), m_connectMs(connectMs), m_abort(abort) {}
    ~HeadRelay() {
        m_stop = true;
        // The byte is never read: every poll of the relay's threads wakes at once.
        if (m_wake[1] >= 0) {
            [[maybe_unused]] const ssize_t woke = write(m_wake[1], "x", 1);
        }
        if (m_accept.joinable()) m_accept.join();
        for (std::thread& t : m_threads) t.join();
        for (int fd : {m_listener, m_wake[0], m_wake[1]})
            if (fd >= 0) close(fd);
    }
    HeadRelay(const HeadRelay&) = delete;
    HeadRelay& operator=(const HeadRelay&) = delete;

    // Listens on the loopback; the port, or 0 when no relay could be made.
    int Start() {
        if (pipe2(m_wake, O_CLOEXEC) != 0) return 0;
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (m_listener < 0) return 0;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(m_listener, 8) != 0 ||
            getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &length) != 0)
            return 0;
        try {
            m_accept = std::thread([this] { Accept(); });
        } catch (const std::system_error&) {
            return 0;
        }
        return ntohs(a.sin_port);
    }
    // Why the last connection to the server failed; empty when none did.
    std::string Failure() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_failure;
    }

private:
    bool Stopped() const { return m_stop.load(std::memory_order_relaxed) || m_abort->load(std::memory_order_relaxed); }

    void Accept() {
        while (!Stopped()) {
            pollfd p[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            if (poll(p, 2, 100) <= 0 || !(p[0].revents & POLLIN)) continue;
            const int client = accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (client < 0) continue;
            // The transfer's own connections: its request and a redirect's to the
            // same server each (the transfer follows at most 20). Anything past
            // that is no connection of libcurl's and gets no thread.
            if (m_threads.size() >= MAX_CONNECTIONS) {
                close(client);
                continue;
            }
            try {
                m_threads.emplace_back([this, client] { Serve(client); });
            } catch (const std::system_error&) {
                close(client);
            }
        }
    }

    void Fail(const std::string& why) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failure = why;
    }

    // A socket connected to the server within the connect time-out, or -1.
    int ConnectServer() {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_connectMs);
        const std::shared_ptr<Lookup> lookup = Lookup::Start(m_host, m_port);
        std::unique_lock<std::mutex> lock(lookup->mutex);
        while (!lookup->finished && !Stopped() && std::chrono::steady_clock::now() < limit)
            lookup->done.wait_for(lock, std::chrono::milliseconds(100));
        if (!lookup->finished || lookup->error) {
            Fail("Could not resolve host: " + m_host + " (" +
                 (lookup->finished ? gai_strerror(lookup->error) : "no answer in time") + ")");
            return -1;
        }
        const addrinfo* found = lookup->found;
        lock.unlock();
        int result = -1, error = ETIMEDOUT;
        for (const addrinfo* at = found; at && result < 0 && !Stopped(); at = at->ai_next) {
            const int fd = socket(at->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, at->ai_protocol);
            if (fd < 0) continue;
            error = connect(fd, at->ai_addr, at->ai_addrlen) == 0 ? 0 : errno;
            while (error == EINPROGRESS && !Stopped() && std::chrono::steady_clock::now() < limit) {
                pollfd p[2] = {{fd, POLLOUT, 0}, {m_wake[0], POLLIN, 0}};
                if (poll(p, 2, 100) <= 0 || !(p[0].revents & (POLLOUT | POLLERR | POLLHUP))) continue;
                socklen_t length = sizeof error;
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            }
            if (error == 0) result = fd;
            else close(fd);
        }
        if (result < 0)
            Fail("Failed to connect to " + m_host + " port " + m_port + ": " +
                 std::strerror(error == EINPROGRESS ? ETIMEDOUT : error));
        return result;
    }

    // Passes bytes between libcurl's connection and the server's until libcurl
    // closes its end, or either side fails.
    void Serve(int client) {
        const int server = ConnectServer();
        if (server < 0) {
            close(client);
            return;
        }
        // Small pieces go on at once, as libcurl's own connection sends them.
        const int on = 1;
        setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        constexpr size_t HOLD = 65536;
        HeadFilter filter;
        std::string down, up;  // for libcurl, for the server
        bool serverDone = false, shut = false;
        auto serverEnded = [&] {
            serverDone = true;
            filter.End(&down);
        };
        char chunk[16384];
        while (!m_stop.load(std::memory_order_relaxed)) {
            pollfd fds[3] = {{server, 0, 0}, {client, 0, 0}, {m_wake[0], POLLIN, 0}};
            if (!serverDone && down.size() < HOLD) fds[0].events |= POLLIN;
            if (!up.empty() && !serverDone) fds[0].events |= POLLOUT;
            if (up.size() < HOLD) fds[1].events |= POLLIN;
            if (!down.empty()) fds[1].events |= POLLOUT;
            if (fds[0].events == 0) fds[0].fd = -1;
            if (poll(fds, 3, 100) < 0 && errno != EINTR) break;
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = recv(client, chunk, sizeof chunk, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) break;
                if (n > 0) up.append(chunk, size_t(n));
            }
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = recv(server, chunk, sizeof chunk, MSG_DONTWAIT);
                if (n > 0) filter.Pass(chunk, size_t(n), &down);
                else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) serverEnded();
            }
            if (!up.empty() && !serverDone && !SendSome(server, &up)) serverEnded();
            if (!down.empty() && !SendSome(client, &down)) break;
            if (serverDone && down.empty() && !shut) {
                shutdown(client, SHUT_WR);  // the server's close, as libcurl reads it
                shut = true;
            }
        }
        close(server);
        close(client);
    }

    const std::string m_host, m_port;
    const int64_t m_connectMs;
    const std::atomic<bool>* m_abort;
    std::atomic<bool> m_stop{false};
    int m_listener = -1;
    int m_wake[2] = {-1, -1};  // written once, at the end: wakes every poll
    std::thread m_accept;
    static constexpr size_t MAX_CONNECTIONS = 24;
    std::vector<std::thread> m_threads;  // the accepting thread's until it has ended
    std::mutex m_mutex;
    std::string m_failure;
};

// A relay for a plain HTTP URL (null for any other, or when none could be made),
// and libcurl's CONNECT_TO entry that sends the URL's host and port to it.
std::unique_ptr<HeadRelay> StartRelay(const HttpTransfer* t, curl_slist** connectTo) {
    if (strncasecmp(t->url.c_str(), "http://", 7) != 0) return nullptr;
    CURLU* url = curl_url();
    char* host = nullptr;
    char* port = nullptr;
    std::unique_ptr<HeadRelay> relay;
    if (url && curl_url_set(url, CURLUPART_URL, t->url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        std::string bare = host;  // an IPv6 address without its brackets
        if (bare.size() > 2 && bare.front() == '[') bare = bare.substr(1, bare.size() - 2);
        relay = std::make_unique<HeadRelay>(bare, port, std::min(t->limits.connectTimeoutMs, t->limits.totalTimeoutMs),
                                            &t->abort);
        const int listening = relay->Start();
        if (listening > 0) {
            const std::string entry = std::string(host) + ":" + port + ":127.0.0.1:" + std::to_string(listening);
            *connectTo = curl_slist_append(nullptr, entry.c_str());
        } else {
            relay.reset();
        }
    }
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(url);
    return relay;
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
    curl_slist* connectTo = nullptr;
    std::unique_ptr<HeadRelay> relay = StartRelay(t, &connectTo);
    if (relay) {
        curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connectTo);
        // One request a connection: the relay filters the heads of one reply.
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    }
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
        // A server the relay could not reach is what failed, not the relay's empty reply.
        const std::string unreached = relay ? relay->Failure() : std::string();
        t->error = "curl_easy_perform: ";
        t->error += !unreached.empty() ? unreached.c_str() : errorText[0] ? errorText : curl_easy_strerror(code);
        while (!t->error.empty() && t->error.back() == '\n') t->error.pop_back();
    }
    if (t->httpStatus == 0) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        t->httpStatus = int32_t(status);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    relay.reset();
    curl_slist_free_all(connectTo);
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
