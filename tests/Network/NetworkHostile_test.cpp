// Hostile peers: lengths past what the runner holds, truncated headers, random
// byte streams and floods never crash the runner nor grow its memory without
// bound.
#include <algorithm>
#include <random>
#include <thread>

#include "NetworkFixture.h"

using namespace nettest;

namespace {

class NetworkHostile : public NetworkTest {
protected:
    // The receive buffers of every socket in the table stay within the packet limit.
    void ExpectBoundedBuffers() const {
        for (const NetSocketSlot& s : g_NetSlots)
            if (s.inUse && s.socket) {
                EXPECT_LE(static_cast<int64_t>(s.socket->m_receive.size()), NET_MAX_PACKET);
            }
    }
};

TEST_F(NetworkHostile, ADeclaredLengthPastTheLimitClosesTheConnectionWithoutAllocating) {
    for (uint32_t declared : {0xFFFFFFFFu, 0xFFFFFFF4u, static_cast<uint32_t>(NET_MAX_PACKET)}) {
        events_.clear();
        Peer peer;
        const int32_t server = RawServerWithPeer(peer);
        const int32_t client = static_cast<int32_t>(events_[0].reals.at("socket"));
        peer.Send(U32(NET_PACKET_MAGIC) + U32(12) + U32(declared) + "tail");
        ASSERT_TRUE(TickUntil([&] { return !g_NetSlots[client].inUse; })) << declared;
        EXPECT_TRUE(peer.ClosedByPeer()) << declared;
        EXPECT_NE(LogText().find("refused"), std::string::npos);
        ExpectBoundedBuffers();
        // A connected raw client that is dropped is reported as gone.
        ASSERT_EQ(events_.size(), 2u) << declared;
        EXPECT_EQ(events_[1].type(), NET_EVENT_DISCONNECT);
        Real("network_destroy", server);
    }
}

TEST_F(NetworkHostile, TheDebuggerHeaderWithALengthBelowItsHeaderIsRefused) {
    Peer peer;
    RawServerWithPeer(peer);
    const int32_t client = static_cast<int32_t>(events_[0].reals.at("socket"));
    peer.Send(U32(NET_DEBUG_MAGIC) + U32(NET_DEBUG_HEADER_SIZE) + U32(3));
    ASSERT_TRUE(TickUntil([&] { return !g_NetSlots[client].inUse; }));
}

TEST_F(NetworkHostile, TruncatedHeadersArriveAsRawBytesOrWaitForTheRest) {
    Peer peer;
    RawServerWithPeer(peer);
    // Fewer than twelve bytes: raw bytes.
    peer.Send(U32(NET_PACKET_MAGIC) + "12");
    ASSERT_TRUE(TickUntilEvents(2));
    EXPECT_EQ(events_[1].bytes.size(), 6u);
    // A whole header announcing more than ever comes: nothing is delivered, and the
    // close that follows is a disconnect.
    peer.Send(U32(NET_PACKET_MAGIC) + U32(12) + U32(1000) + "only this");
    Settle();
    EXPECT_EQ(events_.size(), 2u);
    peer.Close();
    ASSERT_TRUE(TickUntilEvents(3));
    EXPECT_EQ(events_[2].type(), NET_EVENT_DISCONNECT);
}

TEST_F(NetworkHostile, AHandshakeReplyShorterThanItsWordsIsALoginFailure) {
    const int32_t server = Server(NET_TCP, 4);
    Peer peer;
    ASSERT_TRUE(peer.ConnectTcp(ServerPort(server)));
    const std::string hello = AwaitBytes(peer, 18);
    peer.Send(U32(NET_REPLY_WORD0));
    ASSERT_TRUE(TickUntil([&] { return SlotsInUse() == 1; }));
    EXPECT_NE(LogText().find("ERROR: login failed\n"), std::string::npos);
}

TEST_F(NetworkHostile, RandomStreamsFromSeveralPeersNeverCrashOrGrowWithoutBound) {
    const int32_t server = Server(NET_TCP, 8, true);
    std::mt19937 random(1234);
    for (int round = 0; round < 6; ++round) {
        Peer peers[3];
        for (Peer& p : peers) ASSERT_TRUE(p.ConnectTcp(ServerPort(server)));
        for (int n = 0; n < 60; ++n) {
            Peer& p = peers[random() % 3];
            std::string bytes;
            switch (random() % 5) {
                case 0: bytes = Framed(std::string(random() % 300, 'a')); break;
                case 1:  // a header with any length at all
                    bytes = U32(NET_PACKET_MAGIC) + U32(12) + U32(static_cast<uint32_t>(random()));
                    break;
                case 2: bytes = U32(NET_DEBUG_MAGIC) + U32(44) + U32(static_cast<uint32_t>(random() % 64)); break;
                case 3: bytes = Framed("whole").substr(0, random() % 17); break;
                default:
                    for (size_t i = random() % 200; i > 0; --i) bytes += static_cast<char>(random());
            }
            p.Send(bytes);
            if (random() % 4 == 0) Network_Tick();
        }
        Settle(5);
        ExpectBoundedBuffers();
        EXPECT_EQ(Network_QueuedEvents(), 0u);
    }
    // Every peer is gone: their clients leave the table, the server stays.
    ASSERT_TRUE(TickUntil([&] { return SlotsInUse() == 1; }));
    EXPECT_EQ(g_NetSlots[server].server->m_count, 0);
}

TEST_F(NetworkHostile, AFloodIsReadInBoundedPiecesPerStep) {
    Peer peer;
    RawServerWithPeer(peer);
    const std::string chunk(1 << 20, 'z');
    // Sent from a thread of the test, so that the runner's reads make room for it.
    std::thread sender([&] {
        for (int i = 0; i < 24; ++i) peer.Send(chunk);
        peer.Close();
    });
    size_t most = 0, total = 0;
    bool gone = false;
    for (int i = 0; i < 20000 && !gone; ++i) {
        const size_t before = events_.size();
        Network_Tick();
        for (size_t e = before; e < events_.size(); ++e) {
            if (events_[e].type() == NET_EVENT_DISCONNECT) gone = true;
            else {
                most = std::max(most, events_[e].bytes.size());
                total += events_[e].bytes.size();
            }
        }
        ExpectBoundedBuffers();
        usleep(200);
    }
    sender.join();
    EXPECT_TRUE(gone);
    EXPECT_EQ(total, 24u << 20) << "every byte arrives";
    EXPECT_LE(static_cast<int64_t>(most), NET_READ_BUDGET) << "no one poll reads more than its share";
}

TEST_F(NetworkHostile, ADatagramFloodIsReadAtMostABudgetPerStep) {
    const int32_t server = Server(NET_UDP, 4);
    Peer peer;
    peer.BindUdp();
    for (int i = 0; i < 600; ++i) peer.SendTo(ServerPort(server), "d");
    usleep(20000);
    Network_Tick();
    EXPECT_LE(events_.size(), static_cast<size_t>(NET_DATAGRAM_BUDGET));
    EXPECT_GT(events_.size(), 0u);
    Settle(10);
    EXPECT_LE(events_.size(), 600u);
}

TEST_F(NetworkHostile, AGameSocketThatReceivesARefusedLengthIsClosed) {
    // A listener of the test's own, which the game's socket connects to without a handshake.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Peer::Address(0);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    const int32_t client = static_cast<int32_t>(Real("network_create_socket", NET_TCP));
    ASSERT_EQ(Real("network_connect_raw", client, "127.0.0.1", Peer::LocalPort(listener)), 0);
    const int accepted = accept(listener, nullptr, nullptr);
    const std::string evil = U32(NET_PACKET_MAGIC) + U32(12) + U32(0xFFFFFFF0u);
    send(accepted, evil.data(), evil.size(), MSG_NOSIGNAL);
    ASSERT_TRUE(TickUntil([&] { return g_NetSlots[client].socket->m_socket < 0; }));
    EXPECT_EQ(g_NetSlots[client].socket->m_state, NET_STATE_CLOSED);
    EXPECT_TRUE(events_.empty());
    close(accepted);
    close(listener);
}

}  // namespace

namespace {

int64_t g_FakeNow = 0;
int64_t FakeClock() { return g_FakeNow; }

}  // namespace

TEST_F(NetworkHostile, ARawPeersLastBytesThatBeginLikeAHeaderArriveWhenItCloses) {
    Peer peer;
    RawServerWithPeer(peer);
    // Five bytes that could begin a framed header wait for the rest of it...
    const std::string last = U32(NET_PACKET_MAGIC) + std::string(1, '\x0c');
    peer.Send(last);
    Settle();
    EXPECT_EQ(events_.size(), 1u);
    // ...and are the peer's last bytes once it closes: delivered before its disconnect.
    peer.Close();
    ASSERT_TRUE(TickUntilEvents(3));
    EXPECT_EQ(events_[1].type(), NET_EVENT_DATA);
    EXPECT_EQ(events_[1].bytes, last);
    EXPECT_EQ(events_[2].type(), NET_EVENT_DISCONNECT);
}

TEST_F(NetworkHostile, ClientsThatNeverAnswerTheHelloLoseTheirSlotsAfterTheTimeOut) {
    g_FakeNow = 1000000;
    Timing_SetClock(FakeClock);
    g_NetSettings.timeoutMs = 2000;
    const int32_t server = Server(NET_TCP, 64);
    std::vector<Peer> silent(64);
    for (size_t i = 0; i < silent.size(); ++i) {
        // One at a time: the listener's queue is short.
        ASSERT_TRUE(silent[i].ConnectTcp(ServerPort(server)));
        ASSERT_TRUE(TickUntil([&] { return g_NetSlots[server].server->m_count == int32_t(i + 1); }));
    }
    Peer late;
    ASSERT_TRUE(late.ConnectTcp(ServerPort(server)));
    EXPECT_EQ(AwaitBytes(late, 6), "TW:BYE") << "the server is full while they wait";

    g_FakeNow += 1999000;
    Settle(5);
    EXPECT_EQ(g_NetSlots[server].server->m_count, 64) << "not yet";
    g_FakeNow += 2000;
    Settle(5);
    EXPECT_EQ(g_NetSlots[server].server->m_count, 0);
    EXPECT_EQ(SlotsInUse(), 1) << "only the server's own";
    for (Peer& p : silent) {
        p.Receive(18, 100);  // the hello they never answered
        EXPECT_TRUE(p.ClosedByPeer());
    }
    EXPECT_NE(LogText().find("did not answer the hello in time"), std::string::npos);

    // A real client gets in and is connected.
    Peer real;
    ASSERT_TRUE(Handshake(real, ServerPort(server)));
    ASSERT_TRUE(TickUntilEvents(1));
    EXPECT_EQ(events_[0].type(), NET_EVENT_CONNECT);
}

TEST_F(NetworkHostile, ASilentConnectionToTheDebuggerLinkGivesWayToTheRealDebugger) {
    g_FakeNow = 1000000;
    Timing_SetClock(FakeClock);
    g_NetSettings.timeoutMs = 2000;
    static int connected = 0;
    connected = 0;
    g_NetDebugLink.connected = [](vvSocket*) { ++connected; };
    // The link's server: one debugger at a time, its connections in no socket slot.
    vvServer link(false);
    ASSERT_EQ(link.Start(NET_TCP, 0, 1, true, "127.0.0.1"), 0);
    const int port = link.m_listener->m_peerPort;
    auto poll = [&](int times) {
        for (int i = 0; i < times; ++i) {
            link.Poll();
            usleep(1000);
        }
    };
    Peer silent;
    ASSERT_TRUE(silent.ConnectTcp(port));
    poll(20);
    ASSERT_EQ(link.m_count, 1);
    g_FakeNow += 2001000;
    poll(5);
    EXPECT_EQ(link.m_count, 0);
    silent.Receive(18, 100);
    EXPECT_TRUE(silent.ClosedByPeer());

    Peer debugger;
    ASSERT_TRUE(debugger.ConnectTcp(port));
    std::string hello;
    for (int i = 0; i < 2000 && hello.size() < 18; ++i) {
        poll(1);
        hello += debugger.Receive(18 - hello.size(), 0);
    }
    ASSERT_EQ(hello, std::string(NET_HELLO, 18));
    debugger.Send(Reply());
    for (int i = 0; i < 2000 && !connected; ++i) poll(1);
    EXPECT_EQ(connected, 1);
    for (vvSocket* s : link.m_set)
        if (s != link.m_listener) delete s;
    link.m_set.assign(1, link.m_listener);
    g_NetDebugLink = NetDebugLinkHooks();
}
