// The debugger announcement: with an address to announce to, the link sends a
// framed "TWS:Ping" datagram at most every half second until a debugger
// connects, and never again after.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "DebugClient.h"
#include "Files/Code/Code_VM.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Network/Network_Socket.h"
#include "Files/Network/Networking_Manager.h"

namespace {

// A UDP socket on a free loopback port.
class Listener {
public:
    Listener() {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
    }
    ~Listener() { close(fd_); }
    int Port() const { return port_; }
    // One datagram, or "" when none comes within `ms`.
    std::string Take(int ms) const {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return "";
        char buffer[256];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

using dbgtest::Pump;

TEST(DebuggerAnnounce, PingsEveryHalfSecondUntilADebuggerConnects) {
    Listener listener;
    DebugLinkSettings settings;
    settings.port = 0;
    settings.announceAddress = "127.0.0.1";
    settings.announcePort = listener.Port();
    ASSERT_TRUE(Debug_InitRemoteInterface(settings));
    const int32_t slot = Debug_AnnounceSocket();
    ASSERT_GE(slot, 0);
    EXPECT_TRUE(g_NetSlots[slot].inUse);

    Debug_Tick();
    dbgtest::Reply ping(listener.Take(1000));
    EXPECT_EQ(ping.U32(), NET_PACKET_MAGIC);
    EXPECT_EQ(ping.U32(), 12u);
    EXPECT_EQ(ping.U32(), 8u);
    EXPECT_EQ(ping.bytes.substr(ping.pos), "TWS:Ping");
    // Within the half second nothing more goes out.
    Debug_Tick();
    EXPECT_EQ(listener.Take(100), "");
    std::this_thread::sleep_for(std::chrono::milliseconds(520));
    Debug_Tick();
    EXPECT_EQ(listener.Take(1000).size(), 20u);

    // A debugger that finishes the handshake ends the announcement for good.
    dbgtest::Client client;
    ASSERT_TRUE(client.Connect(Debug_Port()));
    Pump([&] { return !client.Quiet(1); });
    ASSERT_EQ(client.Receive(NET_HELLO_SIZE), std::string(NET_HELLO, NET_HELLO_SIZE));
    client.Send(dbgtest::HandshakeReply());
    ASSERT_TRUE(Pump([] { return Debug_IsConnected(); }));
    EXPECT_EQ(Debug_AnnounceSocket(), -1);
    EXPECT_FALSE(g_NetSlots[slot].inUse);
    std::this_thread::sleep_for(std::chrono::milliseconds(520));
    Debug_Tick();
    EXPECT_EQ(listener.Take(100), "");
    client.Close();
    Pump([] { return !Debug_IsConnected(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(520));
    Debug_Tick();
    EXPECT_EQ(listener.Take(100), "") << "the announcement is not restarted after a disconnection";
    Debug_ShutdownRemoteInterface();
}

// Without an address to announce to, no socket is made.
TEST(DebuggerAnnounce, NoAddressNoSocket) {
    DebugLinkSettings settings;
    settings.port = 0;
    ASSERT_TRUE(Debug_InitRemoteInterface(settings));
    EXPECT_EQ(Debug_AnnounceSocket(), -1);
    Debug_ShutdownRemoteInterface();
}

}  // namespace
