// vvSocket over POSIX sockets: non-blocking always, sends with MSG_NOSIGNAL
// (a closed peer never raises SIGPIPE), readiness by poll(), names by getaddrinfo.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Network/Network_Reliable.h"
#include "Files/Network/Network_Socket.h"
#include "Files/Network/Networking_Manager.h"
#include "Platform/Timing.h"

// 17 characters and the closing zero, which is sent and compared as well.
const char NET_HELLO[18] = "TW:NETWORK HELLO!";
// Six bytes without a closing zero, so it must be sent by its size and not used as a string.
const char NET_REFUSAL[6] = {'T', 'W', ':', 'B', 'Y', 'E'};
NetSettings g_NetSettings;
NetDebugLinkHooks g_NetDebugLink;

namespace {

// Real time for the waits that block the game (a test's clock must not make them endless).
int64_t WallMicroseconds() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// The flags are read first so that the others stay set. A failure is only logged, and the caller
// goes on.
void SetNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        LogConsole.Output("Error: Can't put socket into ASYNC mode\n");
}

// Fills in family and address and leaves the port 0 for the caller. A dotted address is taken as
// it stands; only other names go to getaddrinfo, which may block while it looks them up. Null and
// empty names fail.
bool Resolve(const char* host, sockaddr_in* out) {
    std::memset(out, 0, sizeof(*out));
    out->sin_family = AF_INET;
    if (!host || !*host) return false;
    if (std::strcmp(host, "localhost") == 0) host = "127.0.0.1";
    if (inet_pton(AF_INET, host, &out->sin_addr) == 1) return true;
    addrinfo hints{};
    // Asking for IPv4 alone is what makes the cast to sockaddr_in below valid. The first address
    // found is used.
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
    out->sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

std::string AddressText(const in_addr& a) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof(text));
    return text;
}

// Callers check this before narrowing to 16 bits, where 65536 would turn into port 0.
bool PortInRange(int32_t port) { return port >= 0 && port <= 65535; }

// Also true for a failed or closed connection, so the caller goes on to its next call and gets the
// actual error there. False means the time ran out or poll itself failed.
bool WaitWritable(int fd, int ms) {
    pollfd p{fd, POLLOUT, 0};
    return poll(&p, 1, ms) > 0 && (p.revents & (POLLOUT | POLLERR | POLLHUP));
}

// Reading SO_ERROR also clears it, so the result has to be kept: a second call would report 0.
int SocketError(int fd) {
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    return error;
}

void HexDump(const char* title, const uint8_t* data, int32_t size) {
    LogConsole.Output("%s", title);
    // Twenty bytes make two rows: offset 00000000 with 16 bytes and 00000010 with the remaining 4.
    for (int32_t row = 0; row < size; row += 16) {
        std::string line;
        char piece[16];
        std::snprintf(piece, sizeof(piece), "%08x :: ", row);
        line += piece;
        const int32_t end = row + 16 < size ? row + 16 : size;
        for (int32_t i = row; i < end; ++i) {
            std::snprintf(piece, sizeof(piece), " %02x", data[i]);
            line += piece;
        }
        line += '\t';
        for (int32_t i = row; i < end; ++i) {
            const char c = static_cast<char>(data[i]);
            // Anything but ASCII letters and digits prints as a dot, so control bytes in the data
            // can't break up the log line.
            const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            line += ' ';
            line += plain ? c : '.';
        }
        LogConsole.Output("%s\n", line.c_str());
    }
}

struct ErrorName {
    int error;
    const char* name;
    const char* text;
};
// Maps this system's errno values to Winsock names for the log. The search is linear and takes the
// first match.
const ErrorName kErrorNames[] = {
    {EINTR, "WSAEINTR", "interrupted system call"},
    {EBADF, "WSAEBADF", "bad file number"},
    {EACCES, "WSAEACCES", "permission denied"},
    {EFAULT, "WSAEFAULT", "bad address"},
    {EINVAL, "WSAEINVAL", "invalid argument"},
    {EMFILE, "WSAEMFILE", "too many open files"},
    {EWOULDBLOCK, "WSAEWOULDBLOCK", "operation would block"},
    {EINPROGRESS, "WSAEINPROGRESS", "operation now in progress"},
    {EALREADY, "WSAEALREADY", "operation already in progress"},
    {ENOTSOCK, "WSAENOTSOCK", "socket operation on non-socket"},
    {EDESTADDRREQ, "WSAEDESTADDRREQ", "destination address required"},
    {EMSGSIZE, "WSAEMSGSIZE", "message too long"},
    {EPROTOTYPE, "WSAEPROTOTYPE", "protocol wrong type for socket"},
    {ENOPROTOOPT, "WSAENOPROTOOPT", "bad protocol option / protocol not available"},
    {EPROTONOSUPPORT, "WSAEPROTONOSUPPORT", "protocol not suppported"},
    {EOPNOTSUPP, "WSAEOPNOTSUPP", "operation not supported on socket"},
    {ETIMEDOUT, "WSAETIMEDOUT", "Connection timed out."},
    {ECONNREFUSED, "WSAECONNREFUSED", "Connection refused."},
};

}  // namespace

// Microseconds of the runner's own clock, for the time-outs checked once a step; waits that block
// use WallMicroseconds instead.
int64_t Net_Now() { return Timing_Microseconds(); }

// An error that isn't in the table logs nothing.
void Net_LogSocketError(int error) {
    for (const ErrorName& e : kErrorNames)
        if (e.error == error) return LogConsole.Output("Error (%s): %s\n", e.name, e.text);
}

std::string Net_ResolveText(const char* host) {
    sockaddr_in a;
    if (!Resolve(host, &a)) return "";
    return AddressText(a.sin_addr);
}

vvSocket::vvSocket(int32_t type) : m_type(type) {}

// Takes over the handle: the destructor closes it.
vvSocket::vvSocket(int handle, int32_t type, bool allocate) : m_socket(handle), m_type(type) {
    if (allocate) AllocReceiveBuffer(NET_CLIENT_BUFFER);
}

vvSocket::~vvSocket() { Close(); }

// Overwrites the whole buffer with zeros, so it must not run while part of a packet is waiting in
// it; ReadPackets grows the buffer with resize instead.
void vvSocket::AllocReceiveBuffer(int32_t size) { m_receive.assign(static_cast<size_t>(size), 0); }

bool vvSocket::CreateSocket() {
    m_socket = m_type == NET_UDP ? socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP) : socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    return m_socket >= 0;
}

// Opens a socket only when there is none, so it also sets up handles that came from accept.
// Returns 0 on success.
int vvSocket::Init() {
    if (m_socket < 0 && !CreateSocket()) {
        LogConsole.Output("Error: Can't create socket\n");
        return -1;
    }
    if (m_type != NET_UDP) {
        // Without TCP_NODELAY the system may hold small packets back to join them with later ones,
        // which delays game messages.
        int on = 1;
        if (setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on)) != 0) {
            LogConsole.Output("Error (0x%8x): Could not set socket option\n", errno);
            return errno;
        }
        // With lingering off, close returns at once instead of waiting for unsent data.
        linger off{0, 0};
        if (setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &off, sizeof(off)) != 0) {
            LogConsole.Output("Error (0x%08x): Could not set socket option\n", errno);
            return errno;
        }
    }
    SetNonBlocking(m_socket);
    // Time-outs set before the socket existed were only stored; they reach the system here.
    return SetTimeouts(m_receiveTimeout, m_sendTimeout);
}

// The -1 marks the socket as closed for every other method and makes a second call harmless. The
// receive buffer is kept, because a packet handler may call this while its data still lies there.
void vvSocket::CloseSocket() {
    if (m_socket >= 0) {
        shutdown(m_socket, SHUT_RDWR);
        close(m_socket);
    }
    m_socket = -1;
}

// Also releases the receive buffer, so it must not be called while a packet from that buffer is
// being handled.
void vvSocket::Close() {
    m_receive.clear();
    m_receive.shrink_to_fit();
    CloseSocket();
    if (m_broadcast >= 0) close(m_broadcast);
    m_broadcast = -1;
}

// A null address binds all interfaces. Otherwise it must be a dotted IPv4 address: host names are
// not looked up here and give EINVAL.
int vvSocket::Bind(int32_t port, const char* address) {
    if (!PortInRange(port)) return EINVAL;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (address && inet_pton(AF_INET, address, &a.sin_addr) != 1) return EINVAL;
    a.sin_port = htons(static_cast<uint16_t>(port));
    int on = 1;
    // Lets a restarted server bind its port again while old connections on it are still in
    // TIME_WAIT.
    setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    // The fallback to -1 keeps a failure from ever reading as 0, which means success.
    if (bind(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) return errno ? errno : -1;
    return 0;
}

int vvSocket::Listen(int backlog) { return listen(m_socket, backlog) != 0 ? (errno ? errno : -1) : 0; }

int vvSocket::SetTimeouts(int32_t receiveMs, int32_t sendMs) {
    m_receiveTimeout = receiveMs;
    m_sendTimeout = sendMs;
    if (m_socket < 0) return 0;
    // Splits milliseconds into seconds and microseconds: 2500 becomes 2 s and 500,000 µs.
    timeval r{receiveMs / 1000, (receiveMs % 1000) * 1000};
    timeval s{sendMs / 1000, (sendMs % 1000) * 1000};
    if (setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &r, sizeof(r)) != 0) return -1;
    return setsockopt(m_socket, SOL_SOCKET, SO_SNDTIMEO, &s, sizeof(s)) != 0 ? -1 : 0;
}

// A closed socket, a failed query and an idle connection all give 0, so 0 alone doesn't say that
// the peer has gone.
int vvSocket::BytesAvailable() const {
    int n = 0;
    if (m_socket < 0 || ioctl(m_socket, FIONREAD, &n) != 0) return 0;
    return n;
}

// True for a closed or broken connection too, since there is an end or an error to read.
bool vvSocket::Readable() const {
    if (m_socket < 0) return false;
    pollfd p{m_socket, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLERR | POLLHUP));
}

// If the peer can't be asked any more, the address noted earlier stays.
void vvSocket::TakePeerAddress() {
    sockaddr_in a{};
    socklen_t length = sizeof(a);
    if (m_socket >= 0 && getpeername(m_socket, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        m_peerAddress = AddressText(a.sin_addr);
}

// Returns 0 or a nonzero error. With nonBlocking set, 0 means only that the attempt has started,
// and PollConnect reports the outcome later. Otherwise the connection stands on return, but
// m_state is left for the caller to set.
int vvSocket::ConnectRaw(const char* host, int32_t port) {
    sockaddr_in a;
    if (!PortInRange(port)) return EINVAL;
    if (!Resolve(host, &a)) return EHOSTUNREACH;
    a.sin_port = htons(static_cast<uint16_t>(port));
    m_peerAddress = AddressText(a.sin_addr);
    m_peerPort = port;
    if (m_socket < 0 && !CreateSocket()) {
        LogConsole.Output("Error: Can't create socket\n");
        return errno ? errno : -1;
    }
    int on = 1;
    setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    SetNonBlocking(m_socket);
    // EINPROGRESS is the usual answer of a non-blocking connect and no failure.
    if (connect(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 && errno != EINPROGRESS) {
        // Saved at once, since the logging calls below may change errno.
        const int error = errno;
        LogConsole.Output("connect failed with error: %d\n", error);
        Net_LogSocketError(error);
        CloseSocket();
        return error;
    }
    if (g_NetSettings.nonBlocking) {
        m_connecting = true;
        m_connectStart = Net_Now();
        return 0;
    }
    // The socket itself never blocks; the wait for the connection is made here, and writable means
    // the attempt has ended, well or badly.
    if (!WaitWritable(m_socket, g_NetSettings.timeoutMs)) {
        LogConsole.Output("Socket timeout connecting\n");
        CloseSocket();
        return ETIMEDOUT;
    }
    // A refused or failed connect is reported as such, not as success.
    if (const int error = SocketError(m_socket)) {
        Net_LogSocketError(error);
        CloseSocket();
        return error;
    }
    return 0;
}

// The handshake has a fixed order: the server's hello, our reply, the server's ack. In blocking
// mode all three happen here; in non-blocking mode m_handshakeWanted hands them to PollConnect and
// HandshakeStep.
int vvSocket::Connect(const char* host, int32_t port) {
    if (const int r = ConnectRaw(host, port)) return r;
    if (g_NetSettings.nonBlocking) {
        m_handshakeWanted = true;
        return 0;
    }
    if (WaitForData(5000, NET_HELLO_SIZE) != NET_HELLO_SIZE || std::memcmp(m_receive.data(), NET_HELLO, 18) != 0) {
        CloseSocket();
        return -1;
    }
    if (!SendReply()) {
        CloseSocket();
        return -1;
    }
    // Exactly one header's length is asked for, so game data sent right behind the ack stays in
    // the socket for ReadPackets.
    if (WaitForData(5000, NET_HEADER_SIZE) < NET_HEADER_SIZE || Net_GetU32(m_receive.data()) != NET_ACK_WORD0 ||
        Net_GetU32(m_receive.data() + 4) != NET_ACK_WORD1 || Net_GetU32(m_receive.data() + 8) != 12) {
        CloseSocket();
        return -1;
    }
    m_state = NET_STATE_CONNECTED;
    LogConsole.Output("Socket Connected.\n");
    return 0;
}

// Returns how many bytes lie at the start of m_receive, which may be fewer than wanted. The
// time-out covers the wait for the first bytes: once some are in, the next empty read ends the
// loop, so 10 of 18 returns 10.
int vvSocket::WaitForData(int32_t ms, int32_t wanted) {
    if (m_socket < 0 || wanted <= 0) return 0;
    // Grows with room to spare: 18 wanted bytes make a buffer of 16,402.
    if (m_receive.size() < static_cast<size_t>(wanted)) m_receive.resize(static_cast<size_t>(wanted) + 16384);
    const int64_t end = WallMicroseconds() + int64_t(ms) * 1000;
    int32_t got = 0;
    while (got < wanted) {
        const ssize_t n = recv(m_socket, m_receive.data() + got, static_cast<size_t>(wanted - got), MSG_DONTWAIT);
        if (n > 0) {
            got += static_cast<int32_t>(n);
            continue;
        }
        if (n == 0) break;  // the peer closed
        if (got > 0 || WallMicroseconds() >= end) break;
        // A server of this process may be the peer: let it answer.
        Network_PollServers();
        // Sleeps for at most a millisecond, so the loop doesn't spin and this process's servers
        // still get their turn often.
        pollfd p{m_socket, POLLIN, 0};
        poll(&p, 1, 1);
    }
    return got;
}

// Moves a non-blocking connection forward without waiting, and must be called repeatedly until it
// ends. The flags are cleared before a result is sent, so each attempt reports success or failure
// once.
void vvSocket::PollConnect() {
    if (m_socket < 0) {
        // The socket was closed while the attempt was still running: that is reported as a
        // failure.
        if (m_connecting || m_handshaking) {
            m_connecting = m_handshaking = false;
            Network_SendConnectResult(this, false);
        }
        return;
    }
    if (m_connecting) {
        pollfd p{m_socket, POLLOUT, 0};
        // A connect that failed makes the socket writable too; only SocketError tells it from one
        // that succeeded.
        const bool writable = poll(&p, 1, 0) > 0 && (p.revents & (POLLOUT | POLLERR | POLLHUP));
        const int error = writable ? SocketError(m_socket) : 0;
        // Still pending and within the time-out: with timeoutMs at 4000, up to 4,000,000 µs after
        // m_connectStart.
        if (!writable && Net_Now() - m_connectStart <= int64_t(g_NetSettings.timeoutMs) * 1000) return;
        m_connecting = false;
        if (!writable || error) {
            // Timed out, or refused: a closed port is reported at once.
            if (error) Net_LogSocketError(error);
            CloseSocket();
            Network_SendConnectResult(this, false);
            return;
        }
        // For a plain connection this is the end. Otherwise the handshake begins, and its first
        // step runs further down in this same call.
        if (m_handshakeWanted) {
            m_handshakeWanted = false;
            m_handshakeStep = 0;
            m_handshaking = true;
        } else {
            m_state = NET_STATE_CONNECTED;
            Network_SendConnectResult(this, true);
        }
    }
    if (m_handshaking) {
        // 0 is a failure, 1 asks for another call, 2 means the ack has come.
        const int r = HandshakeStep();
        if (r == 0) {
            m_connecting = m_handshaking = false;
            CloseSocket();
            Network_SendConnectResult(this, false);
        } else if (r == 2) {
            m_handshaking = false;
            m_state = NET_STATE_CONNECTED;
            Network_SendConnectResult(this, true);
        }
    }
}

// Does at most one step per call and never waits. Step 0 starts the clock, step 1 takes the hello
// and sends the reply, step 3 takes the ack; there is no step 2.
int vvSocket::HandshakeStep() {
    const int64_t now = Net_Now();
    const bool expired = now - m_stepStart > int64_t(g_NetSettings.timeoutMs) * 1000;
    // Holds the ack as well, so NET_HELLO_SIZE must not fall below NET_HEADER_SIZE.
    uint8_t bytes[NET_HELLO_SIZE];
    switch (m_handshakeStep) {
        case 0:
            m_stepStart = now;
            LogConsole.Output("handshake start %lld\n", static_cast<long long>(m_stepStart));
            m_handshakeStep = 1;
            return 1;
        case 1: {
            // Only counts the waiting bytes, so a hello that came in part stays in the socket
            // until it is whole.
            const int n = BytesAvailable();
            LogConsole.Output("handshake wait1 peek %d\n", n);
            if (expired && n == 0) {
                LogConsole.Output("handshake wait1 time_expired %lld %lld\n", static_cast<long long>(m_stepStart),
                                  static_cast<long long>(now));
                CloseSocket();
                return 0;
            }
            if (!expired && n < NET_HELLO_SIZE) {
                LogConsole.Output("handshake wait1 %d < %d\n", n, NET_HELLO_SIZE);
                return 1;
            }
            // The server sends nothing more until it has the reply, so any other count is not a
            // hello. A 6-byte refusal ends here once the time is up: until then it is too short
            // and the step keeps waiting.
            if (n != NET_HELLO_SIZE) {
                CloseSocket();
                return 0;
            }
            const ssize_t got = recv(m_socket, bytes, NET_HELLO_SIZE, MSG_DONTWAIT);
            LogConsole.Output("handshake wait1 read %d\n", static_cast<int>(got));
            if (got != NET_HELLO_SIZE || std::memcmp(bytes, NET_HELLO, NET_HELLO_SIZE) != 0) {
                CloseSocket();
                return 0;
            }
            if (!SendReply()) {
                CloseSocket();
                return 0;
            }
            // The ack gets a full time-out of its own, counted from the reply.
            m_stepStart = Net_Now();
            m_handshakeStep = 3;
            return 1;
        }
        case 3: {
            const int n = BytesAvailable();
            LogConsole.Output("handshake wait2 peek %d\n", n);
            if (expired && n == 0) {
                CloseSocket();
                return 0;
            }
            if (n < NET_HEADER_SIZE) return 1;
            // Reads no more than the ack, so packets that came right behind it are left for
            // ReadPackets.
            const ssize_t got = recv(m_socket, bytes, NET_HEADER_SIZE, MSG_DONTWAIT);
            if (got != NET_HEADER_SIZE || Net_GetU32(bytes) != NET_ACK_WORD0 ||
                Net_GetU32(bytes + 4) != NET_ACK_WORD1 || Net_GetU32(bytes + 8) != 12) {
                CloseSocket();
                return 0;
            }
            LogConsole.Output("Socket Connected.\n");
            return 2;
        }
        default: CloseSocket(); return 0;
    }
}

// Four words, 16 bytes, with that length as the third. The server's HandlePacket checks the first
// three.
bool vvSocket::SendReply() {
    uint8_t reply[16];
    Net_PutU32(reply, NET_REPLY_WORD0);
    Net_PutU32(reply + 4, NET_REPLY_WORD1);
    Net_PutU32(reply + 8, 16);
    Net_PutU32(reply + 12, 0);
    return SendAll(reply, sizeof(reply)) == 16;
}

// Returns size when everything went out, a smaller count when sending broke off midway, and -1
// when nothing was sent. Callers that need the whole message must compare the count.
int vvSocket::SendAll(const void* data, size_t size) {
    if (m_socket < 0) return -1;
    const auto* p = static_cast<const uint8_t*>(data);
    size_t sent = 0;
    while (sent < size) {
        const ssize_t n = send(m_socket, p + sent, size - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        // The system's send buffer is full: wait for room, then go on from the first unsent byte.
        // m_sendTimeout limits each such wait, not the whole send, so a slow peer can hold this
        // call longer than that.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitWritable(m_socket, m_sendTimeout)) continue;
        if (n < 0 && errno == EINTR) continue;
        return sent > 0 ? static_cast<int>(sent) : -1;
    }
    return static_cast<int>(sent);
}

// Puts three words before the payload: the magic, the header's size and the payload's size. The
// count returned includes the header, so 100 bytes give 100 + NET_HEADER_SIZE.
int vvSocket::SendPacket(const void* data, int32_t size) {
    if (size < 0) return -1;
    if (g_NetSettings.debug) HexDump("WRI : \n", static_cast<const uint8_t*>(data), size);
    // Header and payload share one buffer and go out in one call; with TCP_NODELAY, two calls
    // could travel as two small segments.
    std::vector<uint8_t> packet(static_cast<size_t>(size) + NET_HEADER_SIZE);
    Net_PutU32(packet.data(), NET_PACKET_MAGIC);
    Net_PutU32(packet.data() + 4, NET_HEADER_SIZE);
    Net_PutU32(packet.data() + 8, static_cast<uint32_t>(size));
    // An empty packet may come with null data, which memcpy must not be given.
    if (size > 0) std::memcpy(packet.data() + NET_HEADER_SIZE, data, static_cast<size_t>(size));
    return SendAll(packet.data(), packet.size());
}

int vvSocket::SendRaw(const void* data, int32_t size) {
    if (size < 0) return -1;
    return SendAll(data, static_cast<size_t>(size));
}

// Returns the bytes sent, header included, or a code: -1 for a bad port or host, -2 for a negative
// size, a socket that can't be set up or a failed send, -3 for a datagram cut short.
int vvSocket::SendTo(const char* host, int32_t port, const void* data, int32_t size, bool header) {
    if (size < 0) return -2;
    sockaddr_in a;
    if (!PortInRange(port) || !Resolve(host, &a)) return -1;
    a.sin_port = htons(static_cast<uint16_t>(port));
    // The socket is opened on the first send, so no earlier Init is needed.
    if (m_socket < 0 && (!CreateSocket() || Init() != 0)) return -2;
    std::vector<uint8_t> datagram(static_cast<size_t>(size) + (header ? NET_HEADER_SIZE : 0));
    uint8_t* p = datagram.data();
    if (header) {
        Net_PutU32(p, NET_PACKET_MAGIC);
        Net_PutU32(p + 4, NET_HEADER_SIZE);
        Net_PutU32(p + 8, static_cast<uint32_t>(size));
        p += NET_HEADER_SIZE;
    }
    if (size > 0) std::memcpy(p, data, static_cast<size_t>(size));
    const ssize_t n =
        sendto(m_socket, datagram.data(), datagram.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    if (n < 0) return -2;
    if (static_cast<size_t>(n) < datagram.size()) return -3;
    return static_cast<int>(n);
}

// Returns 0 on success, not a byte count as SendTo does.
int vvSocket::SendBroadcast(int32_t port, const void* data, int32_t size) {
    if (size < 0 || !PortInRange(port)) return -2;
    // Broadcasts have a socket of their own, made on first use and kept until Close, so they work
    // whatever type m_socket is.
    if (m_broadcast < 0) {
        m_broadcast = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        if (m_broadcast < 0) return -1;
        int on = 1;
        // Without SO_BROADCAST the system refuses to send to the broadcast address.
        setsockopt(m_broadcast, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const ssize_t n =
        sendto(m_broadcast, data, static_cast<size_t>(size), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    if (n < 0) return -2;
    return n < size ? -3 : 0;
}

// Whether the bytes can begin a packet header (its words cut short by the stream): they wait for the rest.
static bool StartsAHeader(const uint8_t* bytes, int64_t count) {
    uint8_t framed[8], debug[8];
    Net_PutU32(framed, NET_PACKET_MAGIC);
    Net_PutU32(framed + 4, NET_HEADER_SIZE);
    Net_PutU32(debug, NET_DEBUG_MAGIC);
    Net_PutU32(debug + 4, NET_DEBUG_HEADER_SIZE);
    // Compares as many bytes as there are, up to the two fixed words: 3 bytes must match the first
    // 3, and of 10 only 8 are compared. The third word is a length and could be anything.
    const size_t n = static_cast<size_t>(count < 8 ? count : 8);
    return std::memcmp(bytes, framed, n) == 0 || std::memcmp(bytes, debug, n) == 0;
}

// The handler gets a pointer into m_receive, which holds the packet only until the next read.
void vvSocket::Dispatch(vvServer* handler, int32_t size) {
    if (handler) handler->HandlePacket(this, m_receive.data(), size);
    else DeliverData(size, m_receive.data());
}

// Splits the TCP stream into packets and keeps its place between calls. m_packetSize is 0 while a
// header is awaited, the whole length with header for a framed packet, and -1 for raw bytes;
// m_packetReceived counts what is in the buffer. False means nothing was read or a length was
// refused, which a server takes as the end of the connection.
bool vvSocket::ReadPackets(vvServer* handler) {
    if (m_socket < 0) return false;
    if (m_receive.size() < static_cast<size_t>(NET_HEADER_SIZE)) AllocReceiveBuffer(NET_CLIENT_BUFFER);
    bool any = false;
    // Caps the bytes taken in one call, so a fast sender can't hold up the game step.
    int64_t budget = NET_READ_BUDGET;
    // A full queue stops the loop only after something was read; otherwise the call would return
    // false and look like a disconnect.
    while (budget > 0 && !(any && Network_QueueFull())) {
        if (m_packetSize == 0) {
            // m_packetReceived counts the bytes of a header that came in part.
            const ssize_t n = recv(m_socket, m_receive.data() + m_packetReceived,
                                   static_cast<size_t>(NET_HEADER_SIZE - m_packetReceived), MSG_DONTWAIT);
            if (n == 0 && m_packetReceived > 0) {
                // The peer closed after bytes that looked like the start of a header:
                // no header follows, they are its last raw bytes.
                const int32_t size = static_cast<int32_t>(m_packetReceived);
                // If this was the call's first read, any is still false, so the caller gets these
                // last bytes and then learns of the end.
                m_packetReceived = 0;
                Dispatch(handler, size);
                break;
            }
            // Nothing waiting, an error and a closed peer all end here.
            if (n <= 0) break;
            any = true;
            budget -= n;
            m_packetReceived += n;
            // m_packetSize stays 0, so the next call goes on filling the same header: after 5
            // bytes it reads on at offset 5.
            if (m_packetReceived < NET_HEADER_SIZE && StartsAHeader(m_receive.data(), m_packetReceived)) break;
            // Taken for raw data until a complete header proves otherwise.
            m_packetSize = -1;
            if (m_packetReceived == NET_HEADER_SIZE) {
                const uint32_t magic = Net_GetU32(m_receive.data()), second = Net_GetU32(m_receive.data() + 4);
                const uint32_t third = Net_GetU32(m_receive.data() + 8);
                int64_t whole = 0;
                // A packet's third word counts the payload alone, so the header is added; a debug
                // request's already counts everything. The sum is made in 64 bits, since a 32-bit
                // one could wrap round to a small length and pass the limit check.
                if (magic == NET_PACKET_MAGIC && second == NET_HEADER_SIZE) whole = int64_t(third) + NET_HEADER_SIZE;
                else if (magic == NET_DEBUG_MAGIC && second == NET_DEBUG_HEADER_SIZE) whole = third;
                if (whole > NET_MAX_PACKET ||
                    (magic == NET_DEBUG_MAGIC && second == NET_DEBUG_HEADER_SIZE && whole < NET_HEADER_SIZE)) {
                    // A length the runner will not hold, or one shorter than its own header,
                    // ends the connection.
                    LogConsole.Output("Packet of %lld bytes from %s refused (at most %lld)\n",
                                      static_cast<long long>(whole), m_peerAddress.c_str(),
                                      static_cast<long long>(NET_MAX_PACKET));
                    // With a server, the false returned below leads to Disconnect, which closes
                    // the client; without one the socket has to be closed here.
                    m_packetSize = m_packetReceived = 0;
                    if (!handler) {
                        CloseSocket();
                        m_state = NET_STATE_CLOSED;
                    }
                    return false;
                }
                if (whole > 0) {
                    m_packetSize = whole;
                    // The buffer gets its full size at once, so the reads below can fill it up to
                    // the packet's end.
                    if (static_cast<int64_t>(m_receive.size()) < whole) m_receive.resize(static_cast<size_t>(whole));
                }
            }
        }
        const bool framed = m_packetSize > 0;
        // For a framed packet this is what is still missing, so a read never runs into the next
        // packet's header. For raw bytes it is the free space in the buffer.
        int64_t room = (framed ? m_packetSize : static_cast<int64_t>(m_receive.size())) - m_packetReceived;
        // A packet without payload gets here straight after its header, before anything more is
        // read.
        if (framed && room == 0) {
            Dispatch(handler, static_cast<int32_t>(m_packetSize));
            m_packetSize = m_packetReceived = 0;
            if (m_socket < 0) return any;  // the handler closed it
            continue;
        }
        if (room == 0) {
            // Unframed bytes fill the buffer: it doubles, up to the packet limit.
            if (static_cast<int64_t>(m_receive.size()) * 2 > NET_MAX_PACKET) break;
            m_receive.resize(m_receive.size() * 2);
            room = static_cast<int64_t>(m_receive.size()) - m_packetReceived;
        }
        // When the budget cuts a framed packet short, its sizes stay as they are and the next call
        // asks for the rest.
        const int64_t ask = room < budget ? room : budget;
        const ssize_t n = recv(m_socket, m_receive.data() + m_packetReceived, static_cast<size_t>(ask), MSG_DONTWAIT);
        if (n <= 0) break;
        any = true;
        budget -= n;
        m_packetReceived += n;
    }
    // Catches a packet whose last byte came just as the budget ran out, before the loop could
    // deliver it. A framed packet still incomplete matches neither branch and waits.
    if (m_packetSize > 0 && m_packetReceived == m_packetSize) {
        const int32_t size = static_cast<int32_t>(m_packetSize);
        m_packetSize = m_packetReceived = 0;
        Dispatch(handler, size);
    } else if (m_packetSize == -1 && m_packetReceived > 0) {
        // Raw bytes have no boundaries: whatever this call gathered goes out as one piece, and the
        // next call looks for a header again.
        const int32_t size = static_cast<int32_t>(m_packetReceived);
        m_packetSize = m_packetReceived = 0;
        Dispatch(handler, size);
    }
    return any;
}

void vvSocket::ReceiveUdp() {
    if (m_socket < 0) return;
    // The buffer holds the largest datagram accepted, since recvfrom throws away what doesn't fit.
    if (m_receive.size() < static_cast<size_t>(NET_DATAGRAM_MAX)) m_receive.resize(NET_DATAGRAM_MAX);
    for (int32_t count = 0; count < NET_DATAGRAM_BUDGET && !Network_QueueFull(); ++count) {
        sockaddr_in from{};
        socklen_t length = sizeof(from);
        const ssize_t n = recvfrom(m_socket, m_receive.data(), m_receive.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) break;
        // Sender address and port are noted before delivery, because the event is made from this
        // socket.
        m_peerAddress = AddressText(from.sin_addr);
        m_peerPort = ntohs(from.sin_port);
        if (m_reliable) {
            int32_t payloadSize = 0;
            const uint8_t* payload = Net_ReliableReceive(m_socketId, m_receive.data(), static_cast<int32_t>(n),
                                                         m_peerAddress, m_peerPort, &payloadSize);
            // A null payload means that this datagram brings nothing to deliver.
            if (payload) DeliverData(payloadSize, payload);
        } else {
            DeliverData(static_cast<int32_t>(n), m_receive.data());
        }
    }
}

// Strips a packet header if there is one and passes everything else on unchanged, so framed and
// raw senders both get through. The payload points into the caller's buffer.
void vvSocket::DeliverData(int32_t size, const uint8_t* data) {
    if (size < 0) return;
    if (g_NetSettings.debug) HexDump("RCV : \n", data, size);
    const uint8_t* payload = data;
    int32_t length = size;
    if (size >= NET_HEADER_SIZE && Net_GetU32(data) == NET_PACKET_MAGIC && Net_GetU32(data + 4) == NET_HEADER_SIZE) {
        // The declared length never reaches past what came.
        const uint32_t declared = Net_GetU32(data + 8);
        payload = data + NET_HEADER_SIZE;
        length = size - NET_HEADER_SIZE;
        // With 50 bytes after the header, a declared 20 delivers 20 and a declared 1000 delivers
        // the 50. The comparison is unsigned, so a huge declared value can't turn negative.
        if (declared < static_cast<uint32_t>(length)) length = static_cast<int32_t>(declared);
    }
    Network_SendData(this, payload, length);
}
