// TCP sockets and servers on 127.0.0.1: the handshake, framed and raw packets,
// refusals, and the events the instance receives for them.
#include "NetworkFixture.h"

using namespace nettest;

namespace {

// Adds nothing to the fixture and only gives these tests a suite of their own. They call the
// built-ins through Real, tick the network and read events_, which keeps every event of the test
// in order. Indexes and the counts given to TickUntilEvents are therefore totals since the test
// began, not numbers of new events.
class NetworkTcp : public NetworkTest {};

TEST_F(NetworkTcp, ABlockingConnectCompletesTheHandshakeAgainstAServerOfTheSameProcess) {
    const int32_t server = Server(NET_TCP, 4);
    ASSERT_GE(server, 0);
    const int32_t client = static_cast<int32_t>(Real("network_create_socket", NET_TCP));
    ASSERT_GE(client, 0);
    // "localhost" is 127.0.0.1; the server answers while the connect waits.
    EXPECT_EQ(Real("network_connect", client, "localhost", ServerPort(server)), 0);
    EXPECT_NE(LogText().find("Socket Connected.\n"), std::string::npos);
    // The test has not ticked yet, so the event was raised while the connect call was waiting.
    ASSERT_EQ(events_.size(), 1u) << "the connect event of the server";
    const Seen& connect = events_[0];
    EXPECT_EQ(connect.type(), NET_EVENT_CONNECT);
    EXPECT_EQ(connect.reals.at("id"), server);
    EXPECT_EQ(connect.texts.at("ip"), "127.0.0.1");
    // A connect event has two slots: "id" is the server and "socket" the slot made for the new
    // client. Later data events carry the client's slot as their "id".
    const int32_t accepted = static_cast<int32_t>(connect.reals.at("socket"));
    EXPECT_TRUE(g_NetSlots[accepted].accepted);

    // Both ways: the client's packet reaches the server's client slot, and back.
    EXPECT_EQ(Real("network_send_packet", client, BufferOf("ping"), 4), 16);
    ASSERT_TRUE(TickUntilEvents(2));
    EXPECT_EQ(events_[1].type(), NET_EVENT_DATA);
    EXPECT_EQ(events_[1].reals.at("id"), accepted);
    EXPECT_EQ(events_[1].bytes, "ping");
    EXPECT_EQ(events_[1].reals.at("size"), 4);
    // The result includes the 12-byte header, 5 + 12 = 17, whereas the event's size above counted
    // the payload alone.
    EXPECT_EQ(Real("network_send_packet", accepted, BufferOf("pong!"), 5), 17);
    ASSERT_TRUE(TickUntilEvents(3));
    EXPECT_EQ(events_[2].reals.at("id"), client);
    EXPECT_EQ(events_[2].bytes, "pong!");

    // The client leaves: a disconnect event, and its slot on the server is free again.
    Real("network_destroy", client);
    // The server learns of the closed connection only by polling, so the event needs further
    // ticks.
    ASSERT_TRUE(TickUntilEvents(4));
    EXPECT_EQ(events_[3].type(), NET_EVENT_DISCONNECT);
    EXPECT_EQ(events_[3].reals.at("socket"), accepted);
    EXPECT_FALSE(g_NetSlots[accepted].inUse);
}

TEST_F(NetworkTcp, AFramedPacketSplitInThreeReadsIsDeliveredOnceWithTheHeaderStripped) {
    Peer peer;
    // This already leaves the connect event in events_[0], so the data of the tests that use it
    // starts at index 1.
    RawServerWithPeer(peer);
    EXPECT_EQ(events_[0].type(), NET_EVENT_CONNECT) << "a raw server reports the client at once";

    // 12 header bytes and 26 letters make 38. The pieces of 7, 10 and 21 end at bytes 7, 17 and
    // 38.
    const std::string packet = Framed("abcdefghijklmnopqrstuvwxyz");
    // Cut inside the header, then inside the payload.
    for (const auto& [from, length] : {std::pair{0, 7}, {7, 10}, {17, 21}}) {
        peer.Send(packet.substr(from, length));
        // Lets each piece be read before the next is sent; otherwise TCP could join them and the
        // test would see one whole packet.
        Settle();
        // True for the first two pieces (7 and 17 of 38). The last one ends at 38 and completes
        // the packet.
        if (from + length < static_cast<int>(packet.size())) {
            EXPECT_EQ(events_.size(), 1u) << "not yet whole";
        }
    }
    ASSERT_EQ(events_.size(), 2u);
    EXPECT_EQ(events_[1].bytes, "abcdefghijklmnopqrstuvwxyz");
}

TEST_F(NetworkTcp, TwoFramedPacketsInOneReadGiveTwoEventsInOrder) {
    Peer peer;
    RawServerWithPeer(peer);
    // The middle packet is a header without payload. It must still give an event, of size 0, and
    // must not disturb where the third one starts.
    peer.Send(Framed("first") + Framed("") + Framed("second"));
    ASSERT_TRUE(TickUntilEvents(4));
    // The wait stops at four events, so this leaves room for a surplus one to show before the
    // exact count.
    Settle();
    ASSERT_EQ(events_.size(), 4u);
    EXPECT_EQ(events_[1].bytes, "first");
    EXPECT_EQ(events_[2].bytes, "");
    EXPECT_EQ(events_[2].reals.at("size"), 0);
    EXPECT_EQ(events_[3].bytes, "second");
}

TEST_F(NetworkTcp, ARawPeersBytesArriveAsOneEventPerPoll) {
    Peer peer;
    RawServerWithPeer(peer);
    peer.Send("hello, ");
    peer.Send("raw world");
    // Lets both writes reach the receive buffer, so that the single tick below finds them
    // together. TCP keeps no border between them, and without a header they come out as one event.
    usleep(20000);
    Network_Tick();
    ASSERT_EQ(events_.size(), 2u);
    EXPECT_EQ(events_[1].bytes, "hello, raw world");
    // Twelve bytes that are not a header are no header either.
    peer.Send("not a header");
    ASSERT_TRUE(TickUntilEvents(3));
    EXPECT_EQ(events_[2].bytes, "not a header");
}

TEST_F(NetworkTcp, AFullServerSendsByeToTheSecondClientAndKeepsTheFirst) {
    // The second argument is the number of clients the server takes.
    const int32_t server = Server(NET_TCP, 1);
    Peer first, second;
    ASSERT_TRUE(Handshake(first, ServerPort(server)));
    ASSERT_TRUE(TickUntilEvents(1));
    // The connection itself succeeds, because the system completes it for the listener. The
    // refusal comes afterwards, as the bytes read below and a close.
    ASSERT_TRUE(second.ConnectTcp(ServerPort(server)));
    const std::string bye = AwaitBytes(second, 6);
    EXPECT_EQ(bye, "TW:BYE");
    EXPECT_TRUE(second.ClosedByPeer());
    EXPECT_NE(LogText().find("Client Refused: 127.0.0.1\n"), std::string::npos);

    first.Send(Framed("still here"));
    ASSERT_TRUE(TickUntilEvents(2));
    EXPECT_EQ(events_[1].bytes, "still here");
    // The refused client must not be counted, nor take the first one's place in the count.
    EXPECT_EQ(g_NetSlots[server].server->m_count, 1);
}

TEST_F(NetworkTcp, AWrongHandshakeReplyLogsLoginFailedAndFreesTheSlot) {
    const int32_t server = Server(NET_TCP, 4);
    Peer peer;
    ASSERT_TRUE(peer.ConnectTcp(ServerPort(server)));
    // The server speaks first, and its hello is exactly 18 bytes.
    const std::string hello = AwaitBytes(peer, 18);
    ASSERT_EQ(hello, std::string(NET_HELLO, 18));
    EXPECT_EQ(SlotsInUse(), 2) << "the server and its waiting client";
    // The first word is the expected one, so the reply can be refused only by looking further than
    // that.
    peer.Send(U32(NET_REPLY_WORD0) + U32(0x12345678) + U32(16) + U32(0));
    ASSERT_TRUE(TickUntil([&] { return SlotsInUse() == 1; }));
    EXPECT_NE(LogText().find("ERROR: login failed\n"), std::string::npos);
    EXPECT_TRUE(peer.ClosedByPeer());
    EXPECT_TRUE(events_.empty()) << "no connect and no disconnect";
    // The count must fall with the slot, or failed logins would slowly use up the four places.
    EXPECT_EQ(g_NetSlots[server].server->m_count, 0);
}

TEST_F(NetworkTcp, AClientThatLeavesBeforeAnsweringTheHelloRaisesNoEvent) {
    const int32_t server = Server(NET_TCP, 4);
    Peer peer;
    ASSERT_TRUE(peer.ConnectTcp(ServerPort(server)));
    // The server has to have taken the client in before the peer closes, so that it is a waiting
    // login that breaks off.
    ASSERT_TRUE(TickUntil([&] { return SlotsInUse() == 2; }));
    peer.Close();
    ASSERT_TRUE(TickUntil([&] { return SlotsInUse() == 1; }));
    // The slot is already free here; the extra steps would bring out a late disconnect event.
    Settle();
    EXPECT_TRUE(events_.empty());
}

TEST_F(NetworkTcp, ANonBlockingConnectToAClosedPortReportsFailure) {
    // A port that was free a moment ago and has no listener.
    Peer probe;
    const int port = probe.BindUdp();
    probe.Close();
    // From here on a connect returns at once and its outcome comes later as a NET_EVENT_RESULT.
    Real("network_set_config", 1, 1);
    const int32_t client = static_cast<int32_t>(Real("network_create_socket", NET_TCP));
    const double r = Real("network_connect_raw", client, "127.0.0.1", port);
    // Some systems refuse a local connect inside the call. No result event is left to wait for
    // then, so the case cannot be tested.
    if (r != 0) GTEST_SKIP() << "the system refused the connect at once";
    EXPECT_TRUE(events_.empty()) << "the result comes by event";
    ASSERT_TRUE(TickUntilEvents(1));
    EXPECT_EQ(events_[0].type(), NET_EVENT_RESULT);
    EXPECT_EQ(events_[0].reals.at("socket"), client);
    EXPECT_EQ(events_[0].reals.at("succeeded"), 0);
}

TEST_F(NetworkTcp, ANonBlockingConnectReportsSuccessAfterTheStepwiseHandshake) {
    const int32_t server = Server(NET_TCP, 4);
    Real("network_set_config", 1, 1);
    const int32_t client = static_cast<int32_t>(Real("network_create_socket", NET_TCP));
    EXPECT_EQ(Real("network_connect", client, "127.0.0.1", ServerPort(server)), 0);
    // Waits for the kind of event, not for a count, because the server's connect event arrives in
    // the same list and its place relative to the result is not fixed.
    ASSERT_TRUE(TickUntil([&] {
        for (const Seen& e : events_)
            if (e.type() == NET_EVENT_RESULT) return true;
        return false;
    }));
    bool connected = false, succeeded = false;
    for (const Seen& e : events_) {
        // The |= keeps a connect event found earlier in the list when later events are of other
        // kinds.
        connected |= e.type() == NET_EVENT_CONNECT;
        if (e.type() == NET_EVENT_RESULT) succeeded = e.reals.at("succeeded") == 1;
    }
    EXPECT_TRUE(connected);
    EXPECT_TRUE(succeeded);
    EXPECT_NE(LogText().find("handshake start"), std::string::npos);
}

TEST_F(NetworkTcp, TheStepwiseHandshakeFailsWhenMoreThanTheHelloIsWaiting) {
    // A listener of the test's own that sends the hello and more.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the system choose a free port, which LocalPort reads back for the connect.
    sockaddr_in a = Peer::Address(0);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    Real("network_set_config", 1, 1);
    const int32_t client = static_cast<int32_t>(Real("network_create_socket", NET_TCP));
    // No accept has run yet: the listen queue is enough for the system to complete the connection.
    ASSERT_EQ(Real("network_connect", client, "127.0.0.1", Peer::LocalPort(listener)), 0);
    const int accepted = accept(listener, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    // Hello and surplus go out in a single send, 18 + 5 = 23 bytes, so that the extra ones are
    // already waiting when the client reads the hello.
    const std::string more = std::string(NET_HELLO, 18) + "extra";
    // MSG_NOSIGNAL keeps a connection closed by the client from ending the test program with
    // SIGPIPE.
    send(accepted, more.data(), more.size(), MSG_NOSIGNAL);
    ASSERT_TRUE(TickUntilEvents(1));
    EXPECT_EQ(events_[0].type(), NET_EVENT_RESULT);
    EXPECT_EQ(events_[0].reals.at("succeeded"), 0);
    // The slot keeps its socket object after the failure; only the descriptor in it turns
    // negative.
    EXPECT_LT(g_NetSlots[client].socket->m_socket, 0) << "closed";
    close(accepted);
    close(listener);
}

TEST_F(NetworkTcp, ADataEventsBufferIsGoneAfterTheEvent) {
    Peer peer;
    RawServerWithPeer(peer);
    peer.Send(Framed("x"));
    ASSERT_TRUE(TickUntilEvents(2));
    // The fixture took its own copy of the bytes during the event, so they can be read although
    // the buffer no longer exists.
    EXPECT_EQ(events_[1].bytes, "x");
    EXPECT_EQ(Buffer_Get(static_cast<int32_t>(events_[1].reals.at("buffer"))), nullptr);
    // -1 again, so code that runs outside an event finds no data of an old one.
    EXPECT_EQ(g_AsyncLoad, -1);
}

TEST_F(NetworkTcp, AnEventThatDestroysItsOwnSocketEndsItsDeliveriesSafely) {
    Peer peer;
    const int32_t server = RawServerWithPeer(peer);
    // The handler runs in the middle of a delivery: the first packet destroys the socket while
    // more packets of the same read are waiting.
    onEvent_ = [this](const Seen& e) {
        if (e.type() == NET_EVENT_DATA) Real("network_destroy", e.reals.at("id"));
    };
    peer.Send(Framed("one") + Framed("two") + Framed("three"));
    ASSERT_TRUE(TickUntilEvents(2));
    Settle();
    // The packets read in that poll are delivered; the socket is gone.
    EXPECT_EQ(events_[1].bytes, "one");
    // Only the server is left; the client's slot was released although its deliveries were under
    // way.
    EXPECT_EQ(SlotsInUse(), 1);
    Real("network_destroy", server);
    EXPECT_EQ(SlotsInUse(), 0);
}

TEST_F(NetworkTcp, DestroyingAServerLeavesItsClientsOpenInTheirSlots) {
    Peer peer;
    const int32_t server = RawServerWithPeer(peer);
    const int32_t accepted = static_cast<int32_t>(events_[0].reals.at("socket"));
    Real("network_destroy", server);
    EXPECT_FALSE(g_NetSlots[server].inUse);
    ASSERT_TRUE(g_NetSlots[accepted].inUse);
    // The flag is cleared because no server counts this client any more. From now on the slot is
    // an ordinary socket that the game has to destroy itself.
    EXPECT_FALSE(g_NetSlots[accepted].accepted);
    // Still open: the game can send on it, and destroying it closes it.
    EXPECT_EQ(Real("network_send_raw", accepted, BufferOf("bye"), 3), 3);
    EXPECT_EQ(peer.Receive(3), "bye");
    Real("network_destroy", accepted);
    EXPECT_TRUE(peer.ClosedByPeer());
    EXPECT_EQ(SlotsInUse(), 0);
}

TEST_F(NetworkTcp, AUdpServersDataEventCarriesTheServerIdAndTheSender) {
    const int32_t server = Server(NET_UDP, 4);
    ASSERT_GE(server, 0);
    Peer peer;
    const int port = peer.BindUdp();
    peer.SendTo(ServerPort(server), Framed("datagram"));
    // A UDP server has no handshake and reports no connect, so the data event is the very first
    // one.
    ASSERT_TRUE(TickUntilEvents(1));
    // Datagrams get no slot for each client, so the id is the server's own, and ip and port are
    // the only way to tell senders apart.
    EXPECT_EQ(events_[0].reals.at("id"), server);
    EXPECT_EQ(events_[0].bytes, "datagram");
    EXPECT_EQ(events_[0].texts.at("ip"), "127.0.0.1");
    EXPECT_EQ(events_[0].reals.at("port"), port);
}

TEST_F(NetworkTcp, UdpSocketsSendWithAndWithoutTheHeader) {
    const int32_t udp = static_cast<int32_t>(Real("network_create_socket", NET_UDP));
    Peer peer;
    const int port = peer.BindUdp();
    // 12 + 3 = 15: with the header the result counts it too, unlike the reliable mode, which
    // returns the payload length.
    EXPECT_EQ(Real("network_send_udp", udp, "127.0.0.1", port, BufferOf("abc"), 3), 15);
    EXPECT_EQ(peer.ReceiveDatagram(), Framed("abc"));
    EXPECT_EQ(Real("network_send_udp_raw", udp, "127.0.0.1", port, BufferOf("abc"), 3), 3);
    EXPECT_EQ(peer.ReceiveDatagram(), "abc");
    // And what comes back is a data event of the socket.
    peer.SendTo(SocketPort(udp), "reply");
    ASSERT_TRUE(TickUntilEvents(1));
    EXPECT_EQ(events_[0].reals.at("id"), udp);
    EXPECT_EQ(events_[0].bytes, "reply");
}

}  // namespace
