// A remote debugger of the tests' own: a blocking TCP client on 127.0.0.1 that
// speaks the link's protocol (the handshake, requests with their 16-byte
// header, replies with their 12-byte header), and a little-endian reader of
// what comes back.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Network/Network_Socket.h"

namespace dbgtest {

// Request fields in wire order.
class Fields {
public:
    Fields& U32(uint32_t v) { return Put(&v, 4); }
    Fields& S32(int32_t v) { return Put(&v, 4); }
    Fields& U64(uint64_t v) { return Put(&v, 8); }
    Fields& F64(double v) { return Put(&v, 8); }
    // A debugger text: the byte count with the zero, then the bytes and the zero.
    Fields& Text(const std::string& s) {
        U32(static_cast<uint32_t>(s.size() + 1));
        return Put(s.c_str(), s.size() + 1);
    }
    Fields& Words(const std::vector<uint32_t>& words) { return Put(words.data(), words.size() * 4); }
    Fields& Put(const void* p, size_t n) {
        bytes.append(static_cast<const char*>(p), n);
        return *this;
    }
    std::string bytes;
};

// A whole request: the header (its length word the true total unless given) and the fields.
inline std::string Request(uint32_t command, const Fields& fields = Fields(), int64_t length = -1) {
    Fields h;
    h.U32(NET_DEBUG_MAGIC).U32(NET_DEBUG_HEADER_SIZE);
    h.U32(length < 0 ? static_cast<uint32_t>(16 + fields.bytes.size()) : static_cast<uint32_t>(length));
    h.U32(command);
    return h.bytes + fields.bytes;
}

// Reads a reply's words in order; a read past the end gives 0 and sets bad.
class Reply {
public:
    explicit Reply(std::string b = "") : bytes(std::move(b)) {}
    uint32_t U32() { return Take<uint32_t>(); }
    int32_t S32() { return Take<int32_t>(); }
    uint64_t U64() { return Take<uint64_t>(); }
    double F64() { return Take<double>(); }
    float F32() { return Take<float>(); }
    std::string Text() {
        const uint32_t n = U32();
        if (bad || n > bytes.size() - pos) {
            bad = true;
            return "";
        }
        std::string s = bytes.substr(pos, n);
        pos += n;
        if (!s.empty() && s.back() == '\0') s.pop_back();
        return s;
    }
    void Skip(size_t n) {
        if (n > bytes.size() - pos) bad = true;
        else pos += n;
    }
    // A value record: its kind word, then the payload as text ("3", "\"x\"", "array 5").
    std::string Value() {
        const uint32_t kind = U32() & 0x00FFFFFFu;
        switch (kind) {
            case 0: {
                char t[64];
                std::snprintf(t, sizeof t, "%g", F64());
                return t;
            }
            case 1: return "\"" + Text() + "\"";
            case 2: return "array " + std::to_string(U64());
            case 3: return "int64 " + std::to_string(U64());
            case 4: return "int32 " + std::to_string(S32());
            case 5: return "undefined";
            case 6: return "ptr " + std::to_string(U64());
            default: return "kind " + std::to_string(kind);
        }
    }
    bool AtEnd() const { return pos == bytes.size(); }
    std::string bytes;
    size_t pos = 0;
    bool bad = false;

private:
    template <typename T>
    T Take() {
        T v{};
        if (bad || sizeof(T) > bytes.size() - pos) {
            bad = true;
            return v;
        }
        std::memcpy(&v, bytes.data() + pos, sizeof(T));
        pos += sizeof(T);
        return v;
    }
};

class Client {
public:
    Client() = default;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    ~Client() { Close(); }

    bool Connect(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    }
    void Send(const std::string& bytes) const {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<size_t>(n);
        }
    }
    // Up to `wanted` bytes within `ms` (fewer on a close or a time-out).
    std::string Receive(size_t wanted, int ms = 3000) const {
        std::string got;
        while (got.size() < wanted) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, ms) <= 0) break;
            char chunk[65536];
            const size_t ask = std::min(sizeof chunk, wanted - got.size());
            const ssize_t n = recv(fd_, chunk, ask, 0);
            if (n <= 0) break;
            got.append(chunk, static_cast<size_t>(n));
        }
        return got;
    }
    // One reply packet's body (after its 12-byte header); *command gets its command.
    Reply ReceiveReply(uint32_t* command = nullptr, int ms = 3000) const {
        Reply header(Receive(12, ms));
        const uint32_t magic = header.U32(), total = header.U32(), cmd = header.U32();
        if (header.bad || magic != NET_DEBUG_MAGIC || total < 12) return Reply();
        if (command) *command = cmd;
        return Reply(Receive(total - 12, ms));
    }
    // Whether anything arrives within `ms`.
    bool Quiet(int ms) const {
        pollfd p{fd_, POLLIN, 0};
        return poll(&p, 1, ms) <= 0;
    }
    // The other side closed (a read gives end of file or a reset).
    bool ClosedByPeer(int ms = 3000) const {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return false;
        char c;
        return recv(fd_, &c, 1, 0) <= 0;
    }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// The client's answer to the hello.
inline std::string HandshakeReply() {
    Fields f;
    f.U32(NET_REPLY_WORD0).U32(NET_REPLY_WORD1).U32(16).U32(0);
    return f.bytes;
}

// Serves the link until `done` holds (or three seconds pass).
inline bool Pump(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
        Debug_Tick();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace dbgtest
