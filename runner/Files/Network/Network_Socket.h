// Network endpoints: vvSocket (a TCP or UDP socket of the game, or a client a
// server accepted) and vvServer (a listening TCP server with its clients, or a
// UDP server). Their system side is in Linux/Network_SocketM.cpp and
// Linux/Network_ServerM.cpp (POSIX sockets, non-blocking, polled once per step).
//
// TCP packets are framed by a 12-byte header {0xdeadc0de, 12, payload length};
// bytes that do not begin with it (a raw peer) are passed on as they came. A
// peer cannot make the runner hold more than NET_MAX_PACKET bytes for one
// packet, nor read more than NET_READ_BUDGET bytes from one socket in one poll.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t NET_PACKET_MAGIC = 0xdeadc0deu;
constexpr uint32_t NET_DEBUG_MAGIC = 0xBE11C0DEu;
constexpr uint32_t NET_DEBUG_HEADER_SIZE = 44;
constexpr int32_t NET_HEADER_SIZE = 12;
// The largest packet (header included) a peer may announce; a larger one closes
// the connection.
constexpr int64_t NET_MAX_PACKET = 16 * 1024 * 1024;
// Bytes read from one TCP socket, or datagrams from one UDP socket, per poll;
// the rest waits for the next step.
constexpr int64_t NET_READ_BUDGET = 4 * 1024 * 1024;
constexpr int32_t NET_DATAGRAM_BUDGET = 256;
constexpr int32_t NET_GAME_BUFFER = 65536;
constexpr int32_t NET_CLIENT_BUFFER = 4096;
constexpr int32_t NET_DATAGRAM_MAX = 65536;

// The connection handshake: the server's hello (17 characters and a zero), the
// client's 16-byte reply {word0, word1, 16, 0} and the server's 12-byte
// acknowledgement {word0, word1, 12}.
extern const char NET_HELLO[18];
constexpr int32_t NET_HELLO_SIZE = 18;
constexpr uint32_t NET_REPLY_WORD0 = 0x54574e31u;
constexpr uint32_t NET_REPLY_WORD1 = 0x52504c59u;
constexpr uint32_t NET_ACK_WORD0 = 0x54574e32u;
constexpr uint32_t NET_ACK_WORD1 = 0x41434b21u;
// The six bytes (no zero) a full server sends to a client it turns away.
extern const char NET_REFUSAL[6];

enum NetSocketType : int32_t { NET_TCP = 0, NET_UDP = 1, NET_BLUETOOTH = 2 };
enum NetSocketState : int32_t {
    NET_STATE_NEW = 0,
    NET_STATE_WAIT_REPLY = 1,  // a server's client that has not answered the hello yet
    NET_STATE_CONNECTED = 2,
    NET_STATE_CLOSED = 3,
};

// Process-wide settings (network_set_config).
struct NetSettings {
    int32_t timeoutMs = 50000;  // connects and handshakes
    bool nonBlocking = false;   // connects return at once and report by event
    bool debug = false;         // hex dumps of what is sent and received
};
extern NetSettings g_NetSettings;

// Little-endian words of the wire formats.
inline void Net_PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t Net_GetU32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The clock of connect time-outs, handshake steps and reliable UDP (microseconds).
int64_t Net_Now();
// Log line of a socket error (errno) in the runner's error-name form.
void Net_LogSocketError(int error);
// Dotted IPv4 text of a host ("localhost" is 127.0.0.1); empty when it cannot be resolved.
std::string Net_ResolveText(const char* host);

class vvServer;
class vvSocket;

// What a server started in debugger mode hands to the debugger link, which
// installs these (each null until then): a client that finished the handshake,
// a complete debug request (the bytes begin with the 16-byte request header,
// checked), and a client that closed, just before it is deleted.
struct NetDebugLinkHooks {
    void (*connected)(vvSocket* client) = nullptr;
    void (*request)(vvSocket* client, const uint8_t* data, int32_t size) = nullptr;
    void (*closed)(vvSocket* client) = nullptr;
};
extern NetDebugLinkHooks g_NetDebugLink;
constexpr int32_t NET_DEBUG_REQUEST_HEADER = 16;

class vvSocket {
public:
    explicit vvSocket(int32_t type);
    // A socket around an accepted handle; `allocate` gives it a client receive buffer.
    vvSocket(int handle, int32_t type, bool allocate);
    ~vvSocket();
    vvSocket(const vvSocket&) = delete;
    vvSocket& operator=(const vvSocket&) = delete;

    void AllocReceiveBuffer(int32_t size);
    // Creates the system socket when there is none and configures it; -1 on failure.
    int Init();
    bool CreateSocket();
    void CloseSocket();
    void Close();
    // Binds to the port on every local address, or on `address` (dotted IPv4) when given.
    int Bind(int32_t port, const char* address = nullptr);
    int Listen(int backlog);

    // 0, or an error code (errno); no handshake.
    int ConnectRaw(const char* host, int32_t port);
    // 0 connected (or, non-blocking, under way), -1 handshake failed, else ConnectRaw's code.
    int Connect(const char* host, int32_t port);
    // Advances a non-blocking connect and the step-by-step handshake.
    void PollConnect();
    // 0 failed (socket closed), 1 in progress, 2 connected.
    int HandshakeStep();

    int SendPacket(const void* data, int32_t size);
    int SendRaw(const void* data, int32_t size);
    // Size sent (header included when asked), -2 send failed, -3 partial, -1 no host.
    int SendTo(const char* host, int32_t port, const void* data, int32_t size, bool header);
    // 0, -1 no broadcast socket, -2 send failed, -3 partial send.
    int SendBroadcast(int32_t port, const void* data, int32_t size);
    // TCP receive; false when nothing was read (a readable socket: the peer closed,
    // or sent what this side refuses).
    bool ReadPackets(vvServer* handler);
    void ReceiveUdp();
    // Turns one received packet (or unframed chunk) into a data event.
    void DeliverData(int32_t size, const uint8_t* data);
    int SetTimeouts(int32_t receiveMs, int32_t sendMs);
    int BytesAvailable() const;
    // Reads into the receive buffer until `wanted` bytes came or `ms` passed,
    // serving the process's servers while nothing arrives. Bytes read.
    int WaitForData(int32_t ms, int32_t wanted);
    // Whether the socket is readable now (a zero-time poll).
    bool Readable() const;
    // The peer's address text, from the system (accepted sockets).
    void TakePeerAddress();

    int m_socket = -1;
    int m_broadcast = -1;
    int32_t m_type = NET_TCP;
    int32_t m_state = NET_STATE_NEW;
    bool m_debugLink = false;
    bool m_connecting = false;
    bool m_handshakeWanted = false;
    bool m_handshaking = false;
    bool m_reliable = false;
    int32_t m_handshakeStep = 0;
    int64_t m_stepStart = 0;  // also when a server's client was sent the hello
    int64_t m_connectStart = 0;
    std::vector<uint8_t> m_receive;  // its size is the capacity
    int32_t m_socketId = -1;
    std::string m_peerAddress;
    int32_t m_peerPort = 0;
    int32_t m_receiveTimeout = 120;
    int32_t m_sendTimeout = 120;
    int64_t m_packetSize = 0;  // 0 none, -1 unframed bytes, else the whole size
    int64_t m_packetReceived = 0;

private:
    // Sends every byte unless the send time-out passes first; bytes sent or -1.
    int SendAll(const void* data, size_t size);
    // The client's answer to the hello.
    bool SendReply();
    // One complete packet (or unframed chunk) to the handler or as a data event.
    void Dispatch(vvServer* handler, int32_t size);
};

class vvServer {
public:
    explicit vvServer(bool raw);
    ~vvServer();
    vvServer(const vvServer&) = delete;
    vvServer& operator=(const vvServer&) = delete;

    // 0, or an error (negative, or errno of bind or listen). `address` (dotted
    // IPv4) limits where it listens; null: every local address.
    int Start(int32_t type, int32_t port, int32_t limit, bool debugger, const char* address = nullptr);
    void Poll();
    void HandlePacket(vvSocket* socket, const uint8_t* data, int32_t size);
    bool RemoveClient(vvSocket* socket);
    void SetId(int32_t id);
    void Destroy();

    vvSocket* m_listener = nullptr;
    std::vector<vvSocket*> m_set;  // the listener first, then the clients
    std::vector<uint8_t> m_datagram;
    int32_t m_id = -1;
    bool m_raw = false;
    int32_t m_type = NET_TCP;
    int32_t m_limit = 1014;
    int32_t m_count = 0;

private:
    void PollTcp();
    void PollUdp();
    void Accept();
    void Refuse(vvSocket* client);
    void Disconnect(vvSocket* client);
    void FreeDoomed();
    // Closes and frees the clients that have not answered the hello within the
    // network time-out: a silent peer cannot hold a slot for good.
    void DropSilentClients();

    std::vector<vvSocket*> m_doomed;  // clients refused mid-read, freed after it
};
