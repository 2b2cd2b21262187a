// A world with one instance that has the networking event, the network
// built-ins registered, and test peers over plain POSIX sockets on 127.0.0.1
// (ephemeral ports only). Each event the instance receives is kept with its
// map's entries and the bytes of its buffer.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/IO/Async_Requests.h"
#include "Files/Network/Network_Reliable.h"
#include "Files/Network/Network_Socket.h"
#include "Files/Network/Networking_Manager.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Room.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"
#include "Platform/Timing.h"
#include "World/WorldFixture.h"

void InitNetworkFunctions();

namespace nettest {

// One networking event as the instance saw it.
struct Seen {
    std::map<std::string, double> reals;
    std::map<std::string, std::string> texts;
    std::string bytes;  // the data event's buffer
    int type() const { return static_cast<int>(reals.at("type")); }
};

inline std::string& LogText() {
    static std::string text;
    return text;
}
inline void CaptureLog(const char* text, size_t length) { LogText().append(text, length); }

// A peer of the test's own: a blocking TCP or UDP socket on 127.0.0.1.
class Peer {
public:
    Peer() = default;
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    ~Peer() { Close(); }
    bool ConnectTcp(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = Address(port);
        return connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    }
    // A UDP socket bound to an ephemeral port; its port.
    int BindUdp() {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = Address(0);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        return LocalPort(fd_);
    }
    void Send(const std::string& bytes) const {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<size_t>(n);
        }
    }
    void SendTo(int port, const std::string& bytes) const {
        sockaddr_in a = Address(port);
        sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    }
    // What arrives within `ms` (stops early once `wanted` bytes came); empty on a close.
    std::string Receive(size_t wanted, int ms = 2000) const {
        std::string got;
        while (got.size() < wanted) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, ms) <= 0) break;
            char chunk[65536];
            const ssize_t n =
                recv(fd_, chunk, sizeof(chunk) < wanted - got.size() ? sizeof(chunk) : wanted - got.size(), 0);
            if (n <= 0) break;
            got.append(chunk, static_cast<size_t>(n));
        }
        return got;
    }
    // One datagram, or empty when none came within `ms`.
    std::string ReceiveDatagram(int ms = 2000) const {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return "";
        char chunk[65536];
        const ssize_t n = recv(fd_, chunk, sizeof(chunk), 0);
        return n > 0 ? std::string(chunk, static_cast<size_t>(n)) : "";
    }
    // True when the other side closed (a read gives end of file or a reset).
    bool ClosedByPeer(int ms = 2000) const {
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

    static sockaddr_in Address(int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    static int LocalPort(int fd) {
        sockaddr_in a{};
        socklen_t length = sizeof(a);
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
        return ntohs(a.sin_port);
    }

private:
    int fd_ = -1;
};

inline std::string U32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}
inline std::string Framed(const std::string& payload) {
    return U32(NET_PACKET_MAGIC) + U32(12) + U32(static_cast<uint32_t>(payload.size())) + payload;
}
inline std::string Reply() { return U32(NET_REPLY_WORD0) + U32(NET_REPLY_WORD1) + U32(16) + U32(0); }
inline std::string Ack() { return U32(NET_ACK_WORD0) + U32(NET_ACK_WORD1) + U32(12); }

class NetworkTest : public world::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Code_Function_Free();
        InitNetworkFunctions();
        Buffer_FreeAll();
        DS_FreeAll();
        g_NetSettings = NetSettings{};
        LogText().clear();
        Console_SetDebuggerSink(CaptureLog);
        const int o = form_.addObject({.name = "o_net", .events = {{fw::ev_other, 68, {0}}}});
        form_.addRoom({.name = "room_a", .instances = {{.object = o}}});
        On(0, [this](CInstance*, CInstance*) {
            Seen seen;
            if (CDS_Map* m = DS_GetMap(g_AsyncLoad))
                for (DSMapEntry* e = m->FindFirst(); e; e = m->Next(e)) {
                    const std::string key = e->key.Kind() == VALUE_STRING && e->key.str ? e->key.str : "?";
                    if (e->value.Kind() == VALUE_STRING) seen.texts[key] = e->value.str ? e->value.str : "";
                    else seen.reals[key] = e->value.real;
                }
            if (seen.reals.count("buffer"))
                if (IBuffer* b = Buffer_Get(static_cast<int32_t>(seen.reals["buffer"])))
                    seen.bytes.assign(static_cast<const char*>(b->GetData()), static_cast<size_t>(b->m_Size));
            events_.push_back(seen);
            if (onEvent_) onEvent_(events_.back());
        });
        Load();
        StartGame();
        world::Calls().clear();
    }
    void TearDown() override {
        Network_DestroyAllSockets();
        Timing_SetClock(nullptr);
        Console_SetDebuggerSink(nullptr);
        Async_ClearRequests();
        Buffer_FreeAll();
        DS_FreeAll();
        Room_End(false);
        Room_FreeLiveRooms();
        Code_Function_Free();
        WorldTest::TearDown();
    }

    // Arguments as game code passes them: numbers are reals, texts strings.
    static Value Arg(double d) {
        Value v;
        Value_SetReal(&v, d);
        return v;
    }
    static Value Arg(const char* text) {
        Value v;
        Value_SetString(&v, text);
        return v;
    }
    template <typename... A>
    static std::vector<Value> Values(A... a) {
        std::vector<Value> args;
        (args.push_back(Arg(a)), ...);
        return args;
    }
    // Calls a network built-in; the arguments are freed after.
    Value CallWith(const char* name, std::vector<Value> args) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        Value result;
        Value_SetReal(&result, -999);
        if (id >= 0)
            g_BuiltinFunctions[id].routine(&result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        for (Value& v : args) Value_Free(&v);
        return result;
    }
    template <typename... A>
    Value Call(const char* name, A... a) {
        return CallWith(name, Values(a...));
    }
    // The real a call gives (-999 for any other kind).
    double RealOf(const char* name, std::vector<Value> args) {
        Value r = CallWith(name, std::move(args));
        const double d = r.Kind() == VALUE_REAL ? r.real : -999;
        Value_Free(&r);
        return d;
    }
    template <typename... A>
    double Real(const char* name, A... a) {
        return RealOf(name, Values(a...));
    }
    // A fixed buffer holding the bytes.
    static int32_t BufferOf(const std::string& bytes) {
        const int32_t b = Buffer_Create(static_cast<int32_t>(bytes.size()), BUFFER_FIXED, 1);
        std::memcpy(Buffer_Get(b)->GetData(), bytes.data(), bytes.size());
        return b;
    }

    int32_t Server(int type, int maximum, bool raw = false) {
        return static_cast<int32_t>(
            Real(raw ? "network_create_server_raw" : "network_create_server", type, 0, maximum));
    }
    static int ServerPort(int32_t server) { return g_NetSlots[server].server->m_listener->m_peerPort; }
    static int SocketPort(int32_t socket) { return Peer::LocalPort(g_NetSlots[socket].socket->m_socket); }

    // Steps the network until `done` or `tries` ticks (a millisecond apart) have passed.
    template <typename Done>
    bool TickUntil(Done done, int tries = 2000) {
        for (int i = 0; i < tries; ++i) {
            Network_Tick();
            if (done()) return true;
            usleep(1000);
        }
        return false;
    }
    bool TickUntilEvents(size_t count) {
        return TickUntil([&] { return events_.size() >= count; });
    }
    // A few ticks with time for bytes in flight to land.
    void Settle(int ticks = 20) {
        for (int i = 0; i < ticks; ++i) {
            Network_Tick();
            usleep(1000);
        }
    }
    // A raw server (no handshake) with the peer connected to it and its connect event seen.
    int32_t RawServerWithPeer(Peer& peer) {
        const int32_t server = Server(NET_TCP, 8, true);
        EXPECT_TRUE(peer.ConnectTcp(ServerPort(server)));
        EXPECT_TRUE(TickUntilEvents(1));
        return server;
    }
    // What reaches the peer while the network steps, until `count` bytes came.
    std::string AwaitBytes(const Peer& peer, size_t count) {
        std::string got;
        TickUntil([&] {
            got += peer.Receive(count - got.size(), 0);
            return got.size() == count;
        });
        return got;
    }
    // A test peer that has connected to the server and finished the handshake.
    bool Handshake(Peer& peer, int port) {
        if (!peer.ConnectTcp(port)) return false;
        const std::string hello = AwaitBytes(peer, 18);
        if (hello != std::string(NET_HELLO, 18)) return false;
        peer.Send(Reply());
        const std::string ack = AwaitBytes(peer, 12);
        return ack == Ack();
    }
    int SlotsInUse() const {
        int n = 0;
        for (const NetSocketSlot& s : g_NetSlots) n += s.inUse ? 1 : 0;
        return n;
    }

    std::vector<Seen> events_;
    std::function<void(const Seen&)> onEvent_;
};

}  // namespace nettest
