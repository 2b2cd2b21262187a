// A small HTTP/1.1 server for tests on 127.0.0.1 at a port the system picks:
// one thread per connection, one request per connection, canned routes. The
// routes /slow, /chunked and /hold stop half-way until the test lets them go on
// (Release), so that a test sees a transfer in progress without timing it.
// The hostile routes: /silent reads the request and never answers, /cutstatus
// stops inside the status line, /shortbody sends 10 of its 107 bytes and stops,
// /cutclose sends 10 of its 1000 bytes and closes, /endless sends a body that
// never ends, /nocolon sends a header line without a colon; all but /cutclose
// hold on until the client goes or the server stops.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Accepts loopback connections on one thread and answers each on a thread of its own, which reads
// a request, records it and picks a reply by path. One mutex guards what the threads share, and
// one condition variable wakes both the transfers waiting for a token and those that hang until
// shutdown. The constructor starts the server and the destructor stops it and joins all its
// threads, so an object going out of scope also frees its port. Tests steer it through Release and
// Route and look at it through Waiting and Requests.
class HttpTestServer {
public:
    // What the server was asked, in arrival order.
    struct Request {
        // contentType stays empty when the request has no such header.
        std::string method, target, contentType, body;
    };

    HttpTestServer() {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 asks the system for a free port; getsockname below reads back which one it chose.
        address.sin_port = 0;
        int yes = 1;
        setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // On failure port_ stays 0 and no thread is started, so a caller can detect it by checking
        // Port().
        if (bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listen_, 64) != 0)
            return;
        socklen_t length = sizeof address;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { Accept(); });
    }

    // The order matters: the flag is set before the wake-up so that waiters see it, the shutdown
    // makes the blocked accept fail, and the acceptor is joined before the connection list is
    // taken, so that no thread can be added to it afterwards.
    ~HttpTestServer() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        shutdown(listen_, SHUT_RDWR);
        if (acceptor_.joinable()) acceptor_.join();
        close(listen_);
        std::vector<std::thread> connections;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The threads are joined outside the lock, since Serve, Stop and Hang need the same
            // mutex to finish; joining while holding it would deadlock.
            connections.swap(connections_);
        }
        for (std::thread& t : connections) t.join();
    }

    int Port() const { return port_; }
    std::string Url(const std::string& target) const { return "http://127.0.0.1:" + std::to_string(port_) + target; }
    // Lets `n` stopped transfers go on.
    void Release(int n = 1) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Tokens add up and are kept, so a Release made before a transfer reaches its stop is
            // not lost: that transfer then passes without waiting.
            tokens_ += n;
        }
        // All waiters are woken because Hang and Stop share the condition variable; waking just
        // one might pick a hanging transfer, which ignores tokens.
        wake_.notify_all();
    }
    // Serves `body` with status 200 at `path` from now on.
    void Route(const std::string& path, const std::string& body) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Serve looks here before its built-in paths, so a route set here also overrides one of
        // those.
        routes_[path] = body;
    }
    // Transfers stopped now.
    int Waiting() {
        std::lock_guard<std::mutex> lock(mutex_);
        // Counts the transfers inside Stop, not those in Hang.
        return waiting_;
    }
    std::vector<Request> Requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    // The 300 KB body of /large.
    static std::string LargeBody() {
        std::string s(300 * 1024, ' ');
        // The letters step by 7 and shift by one more every 1000 bytes: index 0 gives 'a', index 1
        // 'h', and index 1000 gives 'h' where the plain step would give 'g'. The shift breaks the
        // 26-byte period, so lost or repeated blocks are more likely to show.
        for (size_t i = 0; i < s.size(); ++i) s[i] = char('a' + (i * 7 + i / 1000) % 26);
        return s;
    }

private:
    void Accept() {
        for (;;) {
            const int fd = accept(listen_, nullptr, nullptr);
            // This is the normal way out: accept fails once the destructor has shut the listening
            // socket down.
            if (fd < 0) return;
            std::lock_guard<std::mutex> lock(mutex_);
            // A connection accepted while the server is stopping is closed unserved.
            if (stopping_) {
                close(fd);
                return;
            }
            // The descriptor is closed here and nowhere in Serve, so each early return there also
            // ends the connection; /cutclose depends on that.
            connections_.emplace_back([this, fd] {
                Serve(fd);
                close(fd);
            });
        }
    }

    static bool SendAll(int fd, const std::string& s) {
        size_t sent = 0;
        while (sent < s.size()) {
            // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a vanished
            // client into an error return, where SIGPIPE would end the whole test process.
            const ssize_t n = send(fd, s.data() + sent, s.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += size_t(n);
        }
        return true;
    }

    // `extra` holds complete header lines, each with its own \r\n, because the blank line that
    // ends the head follows it directly.
    static std::string Reply(const std::string& status, const std::string& body, const std::string& extra = "") {
        return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n" + extra + "\r\n" + body;
    }

    // Waits until the server stops (the client's end of the connection is not watched).
    void Hang() {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return stopping_; });
    }
    bool Stopping() {
        std::lock_guard<std::mutex> lock(mutex_);
        return stopping_;
    }

    // Waits for a Release; false when the server is stopping.
    bool Stop() {
        std::unique_lock<std::mutex> lock(mutex_);
        // Raised under the lock before waiting, so a test that sees Waiting() == 8 knows that
        // eight transfers have reached this point.
        ++waiting_;
        wake_.wait(lock, [this] { return stopping_ || tokens_ > 0; });
        --waiting_;
        // Stopping is tested before the token is taken, so callers send no second half during
        // shutdown.
        if (stopping_) return false;
        --tokens_;
        return true;
    }

    // Finds the first header with this exact spelling, followed by a colon and one space, and
    // returns the rest of its line, or "" if there is none. The leading \r\n keeps a name from
    // matching inside another line, and `head` must still hold the line break after its last
    // header.
    static std::string HeaderValue(const std::string& head, const std::string& name) {
        const std::string key = "\r\n" + name + ": ";
        const size_t at = head.find(key);
        if (at == std::string::npos) return "";
        const size_t end = head.find("\r\n", at + key.size());
        return head.substr(at + key.size(), end - at - key.size());
    }

    void Serve(int fd) {
        std::string data;
        char chunk[4096];
        size_t headEnd;
        // The head may arrive in several pieces, so the search is repeated after each recv; a
        // client that closes early ends the connection without a recorded request.
        while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return;
            data.append(chunk, size_t(n));
        }
        // The 2 keeps the last header's line break, which HeaderValue needs to find the end of
        // that value.
        const std::string head = data.substr(0, headEnd + 2);
        std::string body = data.substr(headEnd + 4);
        // Without the header this is strtoul of "", which is 0, so no further body bytes are
        // awaited.
        const size_t length = std::strtoul(HeaderValue(head, "Content-Length").c_str(), nullptr, 10);
        while (body.size() < length) {
            const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return;
            body.append(chunk, size_t(n));
        }
        Request r;
        const size_t space = head.find(' ');
        r.method = head.substr(0, space);
        // In "GET /len?n=8 HTTP/1.1" the spaces are at 3 and 12, so 12 - 3 - 1 = 8 characters are
        // taken: "/len?n=8".
        r.target = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
        r.contentType = HeaderValue(head, "Content-Type");
        r.body = body;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Recorded before any reply is sent, so a test that has its result also finds the
            // request in Requests().
            requests_.push_back(r);
        }
        // The query is dropped for the route lookup only; the recorded target keeps it, so tests
        // can tell requests to one route apart.
        const std::string path = r.target.substr(0, r.target.find('?'));
        std::string routed;
        bool found = false;
        {
            // The body is copied under the lock and sent without it, so a slow client does not
            // block the other threads.
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = routes_.find(path);
            if (it != routes_.end()) {
                routed = it->second;
                found = true;
            }
        }
        if (found) {
            SendAll(fd, Reply("200 OK", routed));
            return;
        }
        if (path == "/len") SendAll(fd, Reply("200 OK", "hello"));
        else if (path == "/empty") SendAll(fd, Reply("200 OK", ""));
        else if (path == "/large") SendAll(fd, Reply("200 OK", LargeBody()));
        else if (path == "/missing") SendAll(fd, Reply("404 Not Found", "not found here"));
        else if (path == "/redirect") SendAll(fd, Reply("302 Found", "", "Location: /len\r\n"));
        else if (path == "/headers")
            SendAll(fd,
                    Reply("200 OK", "h", "X-Twice: first\r\nX-Twice: second\r\nX-Tight:no-space\r\nX-Single: one\r\n"));
        else if (path == "/echo") SendAll(fd, Reply("200 OK", r.contentType + "|" + r.body));
        else if (path == "/slow") {
            // Five of the ten promised bytes go out before the stop, and the other five after it.
            if (!SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\n12345") || !Stop())
                return;
            SendAll(fd, "67890");
        } else if (path == "/chunked") {
            // A chunk is its size in hexadecimal, a line break, the data and another line break: 7
            // for "chunk1-". The second part sends 6 for "chunk2" and then the zero-sized chunk
            // that ends the body.
            if (!SendAll(fd,
                         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                         "7\r\nchunk1-\r\n") ||
                !Stop())
                return;
            SendAll(fd, "6\r\nchunk2\r\n0\r\n\r\n");
        } else if (path == "/silent") {
            Hang();
        } else if (path == "/cutstatus") {
            if (SendAll(fd, "HTTP/1.1 20")) Hang();
        } else if (path == "/shortbody") {
            if (SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 107\r\n\r\n0123456789")) Hang();
        } else if (path == "/cutclose") {
            SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n0123456789");
        } else if (path == "/endless") {
            const std::string block(16384, 'x');
            // With neither a length nor chunks the body lasts until the connection closes. The
            // loop ends when the client goes, which makes SendAll fail, or when the server stops.
            if (SendAll(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"))
                while (!Stopping() && SendAll(fd, block)) {}
        } else if (path == "/nocolon") {
            SendAll(fd,
                    "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nThis line has no colon\r\nX-After: yes\r\n"
                    "Connection: close\r\n\r\nhello");
        } else if (path == "/hold") {
            if (Stop()) SendAll(fd, Reply("200 OK", "held"));
        } else SendAll(fd, Reply("400 Bad Request", "unknown route"));
    }

    int listen_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    // Guards stopping_, tokens_, waiting_, connections_, requests_ and routes_. port_ needs no
    // lock, as it is set before the first thread starts.
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    // Releases not yet used up by a Stop.
    int tokens_ = 0;
    int waiting_ = 0;
    std::vector<std::thread> connections_;
    std::vector<Request> requests_;
    std::map<std::string, std::string> routes_;
};
