// Reliable UDP with a clock of the test's own and a test peer that drops,
// repeats and damages datagrams.
#include <algorithm>

#include "Files/Base/Crc32.h"
#include "NetworkFixture.h"
#include "Platform/Timing.h"

using namespace nettest;

namespace {

// Microseconds, since Advance adds seconds times 1e6. The value lives on between tests, so SetUp
// puts it back to 1000000. Nothing else moves it, which makes the resend and acknowledgement
// delays exact.
int64_t g_Now = 0;
int64_t TestClock() { return g_Now; }

// Lowest byte first: the loop starts at the highest byte and shifts it up, so the bytes 01 02 00
// 00 give 0x0201, or 513. The cast keeps a byte of 0x80 or more from spreading its sign over the
// result. Nothing checks the length, so at + 3 must lie inside the string.
uint32_t U32At(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
    return v;
}

// A datagram as the other side makes it: {check, type, sequence} and the body.
std::string Packet(uint32_t type, uint32_t sequence, const std::string& body) {
    // The zero only holds the place of the check, which covers everything after its own four
    // bytes. For "hello" the datagram has 17 bytes and the check is taken over the last 13.
    std::string p = U32(0) + U32(type) + U32(sequence) + body;
    const uint32_t check = Crc32_Buffer(p.data() + 4, static_cast<int64_t>(p.size() - 4));
    return U32(check) + p.substr(4);
}

// Puts one reliable socket of the game against one plain UDP peer. The peer does nothing by
// itself: each test builds its packets and decides whether an acknowledgement is ever sent, and
// then moves the clock and ticks to see what the socket does about it.
class NetworkReliable : public NetworkTest {
protected:
    void SetUp() override {
        NetworkTest::SetUp();
        // Packet and the expectations compute checks of their own, so the table has to be filled
        // before a test body runs.
        Crc32_InitTable();
        g_Now = 1000000;
        Timing_SetClock(TestClock);
        // Pending packets and known peers are kept outside the fixture, so a test would otherwise
        // start with what the one before it left.
        Net_ReliableReset();
        socket_ = static_cast<int32_t>(Real("network_create_socket_ext", NET_UDP, 0));
        // From here on, what this socket sends carries the 12-byte reliable header and waits for
        // an acknowledgement.
        Real("network_set_config", 2, socket_);
        port_ = peer_.BindUdp();
    }
    // Only changes the number. A resend or a due acknowledgement goes out at the next tick, so a
    // tick has to follow.
    void Advance(double seconds) { g_Now += static_cast<int64_t>(seconds * 1e6); }
    // Steps until the datagrams the peer sent have been read.
    void Deliver(size_t events) { ASSERT_TRUE(TickUntilEvents(events)); }

    int32_t socket_ = -1;
    // The peer's own port: the target of what the game sends, and the sender's port in events and
    // log lines.
    int port_ = 0;
    Peer peer_;
};

TEST_F(NetworkReliable, AnUnacknowledgedPacketIsSentAgainEveryThreeSecondsUntilAcknowledged) {
    // The result counts the payload alone, 5, although 17 bytes leave the socket.
    EXPECT_EQ(Real("network_send_udp", socket_, "127.0.0.1", port_, BufferOf("hello"), 5), 5);
    const std::string first = peer_.ReceiveDatagram();
    ASSERT_EQ(first.size(), 17u) << "the peer drops this one";
    EXPECT_EQ(U32At(first, 4), NET_RELY_DATA);
    EXPECT_EQ(U32At(first, 0), Crc32_Buffer(first.data() + 4, 13));
    EXPECT_EQ(first.substr(12), "hello");
    EXPECT_EQ(Net_ReliablePendingCount(), 1u);

    // 2.9 seconds lie just under the resend interval and the 0.2 added below bring it to 3.1, so
    // the two checks enclose the three seconds from both sides.
    Advance(2.9);
    Network_Tick();
    EXPECT_EQ(peer_.ReceiveDatagram(50), "") << "not due yet";
    Advance(0.2);
    Network_Tick();
    // Equal bytes mean an equal sequence number, by which a receiver can tell the repeat from a
    // new packet.
    EXPECT_EQ(peer_.ReceiveDatagram(), first) << "sent again, the same bytes";
    Advance(3.1);
    Network_Tick();
    EXPECT_EQ(peer_.ReceiveDatagram(), first) << "and again";

    // The peer acknowledges it: nothing more goes out.
    peer_.SendTo(SocketPort(socket_), Packet(NET_RELY_ACKS, 900, U32(U32At(first, 8))));
    ASSERT_TRUE(TickUntil([] { return Net_ReliablePendingCount() == 0; }));
    // Ten seconds cover three resend intervals, so a packet still held would show itself here.
    Advance(10);
    Network_Tick();
    EXPECT_EQ(peer_.ReceiveDatagram(50), "");
    EXPECT_TRUE(events_.empty()) << "an acknowledgement is no data";
}

TEST_F(NetworkReliable, ADuplicateGivesOneEventAndItsNoticeAndIsAcknowledgedAgain) {
    const std::string packet = Packet(NET_RELY_DATA, 41, "payload");
    peer_.SendTo(SocketPort(socket_), packet);
    Deliver(1);
    EXPECT_EQ(events_[0].bytes, "payload");
    EXPECT_EQ(events_[0].reals.at("port"), port_);
    peer_.SendTo(SocketPort(socket_), packet);
    // A duplicate raises no event that could be waited for, so the loop is just given time to read
    // it.
    Settle();
    EXPECT_EQ(events_.size(), 1u);
    const std::string notice = "Already received packet 41 from 127.0.0.1:" + std::to_string(port_) + "\n";
    EXPECT_NE(LogText().find(notice), std::string::npos) << LogText();

    // One second on, the acknowledgement names the number (for the first arrival and its duplicate).
    Advance(1.1);
    Network_Tick();
    const std::string ack = peer_.ReceiveDatagram();
    // The 12-byte header and at least one number of four bytes. It is a lower bound because 41 may
    // be listed once for each arrival.
    ASSERT_GE(ack.size(), 16u);
    EXPECT_EQ(U32At(ack, 4), NET_RELY_ACKS);
    EXPECT_EQ(U32At(ack, 0), Crc32_Buffer(ack.data() + 4, static_cast<int64_t>(ack.size() - 4)));
    // Bytes 8 to 11 hold the acknowledgement's own sequence number; the list of acknowledged
    // numbers starts at 12.
    EXPECT_EQ(U32At(ack, 12), 41u);
}

TEST_F(NetworkReliable, ADamagedOrShortDatagramIsDroppedWithTheCrcLine) {
    std::string damaged = Packet(NET_RELY_DATA, 5, "payload");
    // Byte 14 is the third of the payload, past the 12-byte header. The flip turns "y" into "Y"
    // and leaves the check as it was, so the two no longer agree.
    damaged[14] ^= 0x20;
    // The sizes are 19, 3, 0 and 8 bytes. Those of 3 and 0 cannot even hold a check, and the one
    // of 8 has a check of zero that does not fit its type word.
    for (const std::string& bad : {damaged, std::string("abc"), std::string(), U32(0) + U32(1)}) {
        // Without this the wait below would be satisfied at once by the line of the previous
        // round.
        LogText().clear();
        peer_.SendTo(SocketPort(socket_), bad);
        ASSERT_TRUE(TickUntil([] { return LogText().find("RELY: crc") != std::string::npos; })) << bad.size();
        const std::string line =
            "RELY: crc on incoming packet from 127.0.0.1:" + std::to_string(port_) + " does not match, discarding!\n";
        EXPECT_NE(LogText().find(line), std::string::npos);
    }
    EXPECT_TRUE(events_.empty());
}

TEST_F(NetworkReliable, UnknownTypesAndTruncatedHeadersAreDropped) {
    // The check is correct, so the packet gets past it and is dropped for its type.
    peer_.SendTo(SocketPort(socket_), Packet(9, 1, "x"));
    ASSERT_TRUE(TickUntil([] { return LogText().find("(unknown type)") != std::string::npos; }));
    // A data packet cut inside its sequence number.
    std::string cut = U32(0) + U32(NET_RELY_DATA) + "ab";
    // The check is made to fit the ten bytes, or the packet would be dropped for its check before
    // its length is looked at.
    const uint32_t check = Crc32_Buffer(cut.data() + 4, static_cast<int64_t>(cut.size() - 4));
    cut = U32(check) + cut.substr(4);
    peer_.SendTo(SocketPort(socket_), cut);
    ASSERT_TRUE(TickUntil([] { return LogText().find("(too short)") != std::string::npos; }));
    // A plain packet carries its payload from byte 8.
    std::string plain = U32(0) + U32(NET_RELY_PLAIN) + "plain";
    plain = U32(Crc32_Buffer(plain.data() + 4, static_cast<int64_t>(plain.size() - 4))) + plain.substr(4);
    peer_.SendTo(SocketPort(socket_), plain);
    // Neither dropped packet raised an event, so the plain one is the first.
    Deliver(1);
    EXPECT_EQ(events_[0].bytes, "plain");
}

TEST_F(NetworkReliable, TwoHundredFiftyFiveReceptionsAreAcknowledgedAtOnce) {
    for (uint32_t n = 1; n <= 255; ++n) peer_.SendTo(SocketPort(socket_), Packet(NET_RELY_DATA, 1000 + n, "p"));
    Deliver(255);
    // The clock has not moved: the acknowledgement went because 255 numbers waited.
    const std::string ack = peer_.ReceiveDatagram();
    // 12 + 1020 = 1032 bytes: all the numbers travel in one datagram.
    ASSERT_EQ(ack.size(), 12u + 255 * 4);
    EXPECT_EQ(U32At(ack, 4), NET_RELY_ACKS);
    // The numbers stand in order of arrival, from 1001 at byte 12 to 1255 at byte 1028.
    for (uint32_t n = 0; n < 255; ++n) EXPECT_EQ(U32At(ack, 12 + n * 4), 1001 + n);
}

TEST_F(NetworkReliable, TwoReliableSocketsOfTheGameDeliverAndAcknowledgeEachOther) {
    const int32_t other = static_cast<int32_t>(Real("network_create_socket_ext", NET_UDP, 0));
    Real("network_set_config", 2, other);
    EXPECT_EQ(Real("network_send_udp", socket_, "127.0.0.1", SocketPort(other), BufferOf("hi"), 2), 2);
    Deliver(1);
    EXPECT_EQ(events_[0].reals.at("id"), other);
    EXPECT_EQ(events_[0].bytes, "hi");
    // The data has arrived, but its acknowledgement is held back for about a second, so the sender
    // still keeps the packet.
    EXPECT_EQ(Net_ReliablePendingCount(), 1u);
    // Past the acknowledgement delay but short of the three-second resend, so it is the
    // acknowledgement that empties the list.
    Advance(1.1);
    ASSERT_TRUE(TickUntil([] { return Net_ReliablePendingCount() == 0; }));
    EXPECT_EQ(events_.size(), 1u);
    // Acknowledgements are not acknowledged in turn: the sockets fall quiet.
    for (int i = 0; i < 5; ++i) {
        // Each round passes the acknowledgement delay, and the five together, 5.5 seconds, pass
        // the resend interval too.
        Advance(1.1);
        Settle(3);
    }
    EXPECT_EQ(Net_ReliablePendingCount(), 0u);
}

TEST_F(NetworkReliable, APacketNeverAcknowledgedIsDroppedAfterItsLastResend) {
    Real("network_send_udp", socket_, "127.0.0.1", port_, BufferOf("x"), 1);
    // One round more than there are resends. With a limit of 2, rounds 0 and 1 could each resend
    // and round 2 would find none left and drop the packet.
    for (int i = 0; i <= NET_RELY_MAX_RESENDS; ++i) {
        Advance(3.1);
        Network_Tick();
    }
    EXPECT_EQ(Net_ReliablePendingCount(), 0u);
    EXPECT_NE(LogText().find("never acknowledged"), std::string::npos);
}

TEST_F(NetworkReliable, PendingPacketsAreBoundedInCountAndBytes) {
    const std::vector<uint8_t> big(60000, 7);
    // Through no socket: nothing goes out, and each still waits for its acknowledgement.
    for (int i = 0; i < 600; ++i) Net_SendReliable(-1, "127.0.0.1", port_, big.data(), 60000);
    // The header is counted with each payload, so the byte limit covers the whole stored datagram.
    EXPECT_LE(Net_ReliablePendingCount() * (60000 + NET_RELY_HEADER), NET_RELY_MAX_PENDING_BYTES);
    // Keeps the bound above from being met by a list that holds nothing.
    EXPECT_GT(Net_ReliablePendingCount(), 0u);
    const std::vector<uint8_t> small(1, 1);
    // One-byte packets weigh too little to reach the byte limit, so here it is the count that
    // stops the list, ten packets before the loop ends.
    for (size_t i = 0; i < NET_RELY_MAX_PENDING + 10; ++i) Net_SendReliable(-1, "127.0.0.1", port_, small.data(), 1);
    EXPECT_EQ(Net_ReliablePendingCount(), NET_RELY_MAX_PENDING);
}

}  // namespace

namespace {

TEST_F(NetworkReliable, APeersPacketsAreDeliveredOnceWhileItMaySendThemAgainWhateverOtherPeersCome) {
    const int port = SocketPort(socket_);
    // Both calls send the same numbers, 7000 to 7004, so the second run looks just like resends of
    // the first.
    auto sendRun = [&] {
        for (uint32_t n = 7000; n < 7005; ++n) peer_.SendTo(port, Packet(NET_RELY_DATA, n, "p" + std::to_string(n)));
    };
    auto deliveredRun = [&] {
        // rfind from position 0 matches only at the start of the text, so "p7000" counts while
        // "other" and "fresh" do not.
        return std::count_if(events_.begin(), events_.end(), [](const Seen& e) { return e.bytes.rfind("p7", 0) == 0; });
    };
    sendRun();
    Deliver(5);
    // Three hundred other source ports, more than the table holds.
    std::vector<Peer> others(300);
    for (size_t i = 0; i < others.size(); ++i) {
        others[i].BindUdp();
        // All of them use sequence 1. That is no duplicate, because numbers are remembered for
        // each sender separately.
        others[i].SendTo(port, Packet(NET_RELY_DATA, 1, "other"));
        // Reads after every fifty datagrams, at i = 49, 99 and so on, since the system drops UDP
        // datagrams once a socket's receive buffer is full.
        if (i % 50 == 49) Settle(3);
    }
    Settle();
    EXPECT_LE(Net_ReliablePeerCount(), NET_RELY_MAX_PEERS);
    // The first peer sends its packets again (its acknowledgements were lost): none is new.
    sendRun();
    Settle();
    // Still five: the first peer's record outlasted the flood. Had a newcomer pushed it out, the
    // second run would have counted as new and given ten.
    EXPECT_EQ(deliveredRun(), 5);
    EXPECT_NE(LogText().find("too many peers"), std::string::npos);

    // Once every peer has been silent past the last resend they could make, new peers are taken.
    Advance(double(NET_RELY_PEER_LIFE_US) / 1e6 + 1);
    // How many of the "other" packets were taken is not fixed here, and Deliver waits for a total,
    // so the count is read first.
    const size_t before = events_.size();
    Peer fresh;
    fresh.BindUdp();
    fresh.SendTo(port, Packet(NET_RELY_DATA, 1, "fresh"));
    Deliver(before + 1);
    EXPECT_EQ(events_.back().bytes, "fresh");
    EXPECT_LE(Net_ReliablePeerCount(), NET_RELY_MAX_PEERS);
}

}  // namespace
