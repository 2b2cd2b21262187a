// The network built-ins' limits, argument checks and messages.
#include "NetworkFixture.h"
#include "TestWatchdog.h"

using namespace nettest;

namespace {

// Calls the network built-ins by name, as game code would, and checks their return values, the
// last error text and the socket table behind them. The fixture's Real and Call turn C++ arguments
// into values, look the function up and run it, and a returned id is used directly as an index
// into g_NetSlots. Several tests free g_ErrorLast before a call so that an earlier message cannot
// satisfy the next check. SlotsInUse shows whether a refused call left a slot taken. This constant
// exists for its initialiser, which installs the watchdog during static initialisation.
[[maybe_unused]] const bool kWatched = testsupport::InstallWatchdog();

class NetworkBuiltins : public NetworkTest {
protected:
    std::string Error() const { return LastError(); }
};

TEST_F(NetworkBuiltins, The1025thSocketIsRefusedWithItsMessage) {
    // Ids are handed out from 0 upwards in an empty table, so each id equals the loop counter.
    for (int i = 0; i < NET_SLOT_COUNT; ++i) ASSERT_EQ(Real("network_create_socket", NET_TCP), i);
    EXPECT_EQ(Real("network_create_socket", NET_TCP), -1);
    EXPECT_NE(Error().find("Cannot allocate any more sockets"), std::string::npos) << Error();
    EXPECT_EQ(Real("network_create_server", NET_TCP, 0, 4), -1);
    // The server's message spells "anymore" as one word while the socket's has two. The search is
    // for the exact text, so this match cannot come from the message left by the call before.
    EXPECT_NE(Error().find("Cannot allocate anymore sockets"), std::string::npos) << Error();
    // A freed slot is taken again.
    Real("network_destroy", 17);
    // Slot 17 is the only free one in a full table, so a new socket can get no other id.
    EXPECT_EQ(Real("network_create_socket", NET_TCP), 17);
}

TEST_F(NetworkBuiltins, TheClientLimitOfAServerIsCheckedWithItsMessages) {
    struct Case {
        double maximum;
        bool starts;
        const char* message;
    };
    // The limits are tested on both sides: 1014 and 1 start, 1015 and 0 do not. A null message
    // means that no text is checked for that row.
    const Case cases[] = {
        {1015, false, "Maximum number of clients for server must be less than 1014 on this platform"},
        {1014, true, nullptr},
        {1, true, nullptr},
        {0, false, "Maximum number of clients for server cannot be less than 1"},
        {-3, false, "Maximum number of clients for server cannot be less than 1"},
    };
    for (const Case& c : cases) {
        MemoryManager_Free(g_ErrorLast);
        g_ErrorLast = nullptr;
        // Port 0 lets the system choose a free port, so only the client limit decides whether the
        // server starts.
        const double id = Real("network_create_server", NET_TCP, 0, c.maximum);
        EXPECT_EQ(id >= 0, c.starts) << c.maximum;
        if (c.message) {
            EXPECT_NE(Error().find(c.message), std::string::npos) << c.maximum << ": " << Error();
        }
        if (id >= 0) {
            EXPECT_EQ(g_NetSlots[static_cast<int>(id)].server->m_limit, static_cast<int>(c.maximum));
            Real("network_destroy", id);
        }
    }
    // Started servers were destroyed in the loop, so a slot still in use here would come from a
    // refused start.
    EXPECT_EQ(SlotsInUse(), 0);
}

TEST_F(NetworkBuiltins, AServerOnAPortInUseFreesItsSlot) {
    const int32_t first = Server(NET_TCP, 4);
    ASSERT_GE(first, 0);
    // The second server asks for the port the first one really got. Its slot must be given back
    // when listening fails, which leaves only the first server's slot in use.
    const double second = Real("network_create_server", NET_TCP, ServerPort(first), 4);
    EXPECT_EQ(second, -1);
    EXPECT_EQ(SlotsInUse(), 1);
}

TEST_F(NetworkBuiltins, PortsOutsideTheirRangeAreRefused) {
    // 65536 + 80 would turn into port 80 if cut to 16 bits, so the range has to be checked on the
    // full number. In the same way 70000 would become 4464.
    EXPECT_EQ(Real("network_create_server", NET_TCP, 65536 + 80, 4), -1);
    EXPECT_EQ(Real("network_create_server", NET_UDP, -1, 4), -1);
    EXPECT_EQ(SlotsInUse(), 0);
    const int32_t client = static_cast<int32_t>(Real("network_create_socket", NET_TCP));
    EXPECT_NE(Real("network_connect_raw", client, "127.0.0.1", 70000), 0);
    const int32_t udp = static_cast<int32_t>(Real("network_create_socket", NET_UDP));
    EXPECT_EQ(Real("network_send_udp_raw", udp, "127.0.0.1", 70000, BufferOf("x"), 1), -1);
}

TEST_F(NetworkBuiltins, ABluetoothSocketIsReportedAndMadeAsTcp) {
    const double socket = Real("network_create_socket", NET_BLUETOOTH);
    // The request is reported as an error but still takes slot 0, and the socket made there is a
    // TCP one.
    EXPECT_EQ(socket, 0);
    EXPECT_NE(Error().find("Error: Bluetooth not yet implemented"), std::string::npos);
    EXPECT_EQ(g_NetSlots[0].socket->m_type, NET_TCP);
}

TEST_F(NetworkBuiltins, ABroadcastWithoutItsBufferOrWithABadPortSendsNothing) {
    // Nothing here reaches the network: the checks come before any send.
    const int32_t udp = static_cast<int32_t>(Real("network_create_socket", NET_UDP));
    EXPECT_EQ(Real("network_send_broadcast", udp, 9, 555, 1), -1);
    EXPECT_NE(Error().find("Illegal Buffer ID"), std::string::npos);
    // A bad port gives -2, while a missing buffer or socket gives -1, so the two kinds of failure
    // can be told apart.
    EXPECT_EQ(Real("network_send_broadcast", udp, 70000, BufferOf("x"), 1), -2);
    EXPECT_EQ(Real("network_send_broadcast", 999, 9, BufferOf("x"), 1), -1) << "no such socket";
}

TEST_F(NetworkBuiltins, ASocketWhosePortIsTakenIsStillMadeAndTheBindFailureLogged) {
    const int32_t server = Server(NET_TCP, 4);
    const double socket = Real("network_create_socket_ext", NET_TCP, ServerPort(server));
    // The server holds slot 0, so the socket gets 1. A failed bind goes to the log only and does
    // not make the call fail.
    EXPECT_EQ(socket, 1);
    EXPECT_NE(LogText().find("cannot bind port " + std::to_string(ServerPort(server))), std::string::npos);
    EXPECT_EQ(Real("network_set_timeout", socket, 250, 250), 0);
    EXPECT_EQ(g_NetSlots[1].socket->m_receiveTimeout, 250);
}

TEST_F(NetworkBuiltins, IdsThatNameNoSocketAreRefused) {
    const int32_t server = Server(NET_TCP, 4);
    const int32_t buffer = BufferOf("abc");
    // network_connect and network_connect_raw need a socket of the game: never a server, a free slot or a
    // number out of range.
    for (const char* name : {"network_connect", "network_connect_raw"})
        for (double id : {-1.0, 1024.0, 5000.0, 300.0, double(server), 1e300}) {
            MemoryManager_Free(g_ErrorLast);
            g_ErrorLast = nullptr;
            EXPECT_EQ(Real(name, id, "127.0.0.1", 1), -1) << name << " " << id;
            EXPECT_NE(Error().find("Illegal socket index"), std::string::npos) << name << " " << id;
        }
    // Sends on an id that names nothing send nothing.
    for (double id : {-1.0, 1024.0, 300.0}) {
        EXPECT_EQ(Real("network_send_packet", id, buffer, 3), -1) << id;
        EXPECT_EQ(Real("network_send_raw", id, buffer, 3), -1) << id;
        EXPECT_EQ(Real("network_send_udp", id, "127.0.0.1", 9, buffer, 3), -1) << id;
        EXPECT_EQ(Real("network_send_udp_raw", id, "127.0.0.1", 9, buffer, 3), -1) << id;
        // Setting a time-out gives 0 for an unknown id as well, the same value as on success, so a
        // caller cannot learn from it whether the socket exists.
        EXPECT_EQ(Real("network_set_timeout", id, 10, 10), 0) << id;
        EXPECT_EQ(Real("network_destroy", id), -1) << id;
    }
    // network_set_config's reliable flag is for game sockets only.
    EXPECT_EQ(Real("network_set_config", 2, server), 0);
    EXPECT_EQ(Real("network_set_config", 2, 900), 0);
}

TEST_F(NetworkBuiltins, ArgumentsOfTheWrongCountOrKindAreReported) {
    struct Case {
        const char* name;
        std::vector<Value> args;
        // The value a built-in returns when its arguments are refused: 0 for network_connect and
        // network_set_config, -1 for the others listed.
        double neutral;
        const char* message;
    };
    std::vector<Case> cases;
    cases.push_back({"network_create_socket", Values("tcp"), -1, "Illegal argument type"});
    cases.push_back({"network_create_socket", Values(0, 1), -1, "Illegal argument count"});
    cases.push_back({"network_create_socket_ext", Values(0), -1, "Illegal argument count"});
    // The rows that expect a type error pass the right number of arguments, so the count check
    // lets them through and the kind check has to catch them.
    cases.push_back({"network_create_server", Values(0, "80", 4), -1, "Illegal argument type"});
    cases.push_back({"network_connect", Values(0, 1, 2), 0, "Illegal argument type"});
    cases.push_back({"network_send_packet", Values(0, 1), -1, "Illegal argument count"});
    cases.push_back({"network_send_udp", Values(0, 1, 2, 3, 4), -1, "Illegal argument type"});
    cases.push_back({"network_set_config", Values("a", "b"), 0, "Illegal argument type"});
    cases.push_back({"network_destroy", Values("0"), -1, "Illegal argument type"});
    for (Case& c : cases) {
        MemoryManager_Free(g_ErrorLast);
        g_ErrorLast = nullptr;
        // CallWith presets the result to -999, so the neutral value must have been written by the
        // built-in itself. It also frees the arguments, which is why each case can be run only
        // once.
        EXPECT_EQ(RealOf(c.name, std::move(c.args)), c.neutral) << c.name;
        EXPECT_NE(Error().find(c.message), std::string::npos) << c.name << ": " << Error();
    }
    EXPECT_EQ(SlotsInUse(), 0);
}

TEST_F(NetworkBuiltins, NetworkSetConfigSetsTheTimeOutTheConnectModeAndTheReliableFlag) {
    // The fraction is dropped, not rounded: 1234.9 gives 1234.
    EXPECT_EQ(Real("network_set_config", 0, 1234.9), 0);
    EXPECT_EQ(g_NetSettings.timeoutMs, 1234);
    // A real counts as true only above 0.5, so 0.6 turns the mode on and exactly 0.5 turns it off.
    EXPECT_EQ(Real("network_set_config", 1, 0.6), 0);
    EXPECT_TRUE(g_NetSettings.nonBlocking);
    EXPECT_EQ(Real("network_set_config", 1, 0.5), 0);
    EXPECT_FALSE(g_NetSettings.nonBlocking);
    const int32_t udp = static_cast<int32_t>(Real("network_create_socket", NET_UDP));
    // Parameters 2 and 3 both take the socket's id as their value; 2 sets its reliable flag and 3
    // clears it.
    Real("network_set_config", 2, udp);
    EXPECT_TRUE(g_NetSlots[udp].socket->m_reliable);
    Real("network_set_config", 3, udp);
    EXPECT_FALSE(g_NetSlots[udp].socket->m_reliable);
    EXPECT_EQ(Real("network_set_config", 7, 1), -1);
    EXPECT_NE(Error().find("network_set_config : unknown parameter"), std::string::npos);
}

TEST_F(NetworkBuiltins, ASendNeverReadsPastItsBuffer) {
    // A raw server does no handshake, so its connect event comes as soon as the connection is
    // accepted and is the first of the two events awaited here.
    const int32_t server = Server(NET_TCP, 4, true);
    const int32_t client = static_cast<int32_t>(Real("network_create_socket", NET_TCP));
    ASSERT_EQ(Real("network_connect_raw", client, "127.0.0.1", ServerPort(server)), 0);
    ASSERT_TRUE(TickUntilEvents(1));
    const int32_t buffer = BufferOf("four");
    // A size past the buffer sends what the buffer holds; a negative one sends nothing.
    EXPECT_EQ(Real("network_send_packet", client, buffer, 1e9), 16);
    EXPECT_EQ(Real("network_send_packet", client, buffer, -5), -1);
    EXPECT_EQ(Real("network_send_packet", client, buffer + 40, 4), -1) << "no such buffer";
    ASSERT_TRUE(TickUntilEvents(2));
    // The extra ticks give any stray packet from the two refused sends time to arrive, so a count
    // of exactly two events proves that neither sent anything.
    Settle();
    ASSERT_EQ(events_.size(), 2u);
    EXPECT_EQ(events_[1].bytes, "four");
}

TEST_F(NetworkBuiltins, NetworkResolveGivesTheDottedAddressOrTheEmptyText) {
    Value r = Call("network_resolve", "localhost");
    ASSERT_EQ(r.Kind(), VALUE_STRING);
    EXPECT_STREQ(r.str, "127.0.0.1");
    // The returned text belongs to the caller and has to be freed before r takes the next result.
    Value_Free(&r);
    r = Call("network_resolve", "10.1.2.3");
    EXPECT_STREQ(r.str, "10.1.2.3");
    Value_Free(&r);
    // No name at all (a test asks no name server outside the machine).
    r = Call("network_resolve", "");
    EXPECT_STREQ(r.str, "");
    Value_Free(&r);
}

TEST_F(NetworkBuiltins, NetworkReceivePacketOnlyChecksItsBuffer) {
    // The result is 0 even for a buffer that does not exist; only the error message shows that the
    // id was looked at.
    EXPECT_EQ(Real("network_receive_packet", 0, 77, 1), 0);
    EXPECT_NE(Error().find("Illegal Buffer ID"), std::string::npos);
}

TEST_F(NetworkBuiltins, TheBuiltInsAreRegisteredWithTheirCounts) {
    // Each row pairs a name with the argument count it must be registered with, so a changed
    // signature has to be changed here as well.
    const std::pair<const char*, int> rows[] = {
        {"network_create_socket", 1},     {"network_create_socket_ext", 2}, {"network_create_server", 3},
        {"network_create_server_raw", 3}, {"network_connect", 3},           {"network_connect_raw", 3},
        {"network_send_packet", 3},       {"network_send_raw", 3},          {"network_send_broadcast", 4},
        {"network_send_udp", 5},          {"network_send_udp_raw", 5},      {"network_resolve", 1},
        {"network_receive_packet", 3},    {"network_destroy", 1},           {"network_set_timeout", 3},
        {"network_set_config", 2},
    };
    for (const auto& [name, count] : rows) {
        int32_t id = -1;
        // The assertion ends the test when a name is not found, so the id of -1 is never used as
        // an index.
        ASSERT_TRUE(Code_Function_Find(name, &id)) << name;
        EXPECT_EQ(g_BuiltinFunctions[id].argumentCount, count) << name;
    }
}

}  // namespace
