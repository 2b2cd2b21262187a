// vvServer over POSIX sockets: readiness by poll() (any number of descriptors,
// no 1024-handle set), accepted clients non-blocking like every socket here.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Network/Network_Socket.h"
#include "Files/Network/Networking_Manager.h"

namespace {

// The sockets of the set that are readable now, in set order.
std::vector<vvSocket*> ReadableOf(const std::vector<vvSocket*>& set) {
    // The two lists are filled in step, so fds[i] always belongs to sockets[i]. Null or closed
    // sockets are skipped, so an index here need not match an index in the set.
    std::vector<pollfd> fds;
    std::vector<vvSocket*> sockets;
    for (vvSocket* s : set)
        if (s && s->m_socket >= 0) {
            fds.push_back({s->m_socket, POLLIN, 0});
            sockets.push_back(s);
        }
    std::vector<vvSocket*> ready;
    if (fds.empty()) return ready;
    // A time-out of 0 makes poll return at once, so asking never holds up the game step.
    const int n = poll(fds.data(), fds.size(), 0);
    if (n < 0) Net_LogSocketError(errno);
    if (n <= 0) return ready;
    // POLLERR and POLLHUP count as readable although they were not asked for: the read that
    // follows is what notices a broken or closed connection.
    for (size_t i = 0; i < fds.size(); ++i)
        if (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) ready.push_back(sockets[i]);
    return ready;
}

}  // namespace

vvServer::vvServer(bool raw) : m_raw(raw) {}

vvServer::~vvServer() { Destroy(); }

// Returns 0, or a nonzero code on failure: -1 for an unknown type or a socket that can't be
// opened, otherwise what Bind or Listen gave. Until the last lines the listener belongs to this
// call alone, so each failing path deletes it and leaves m_listener and m_set untouched.
int vvServer::Start(int32_t type, int32_t port, int32_t limit, bool debugger, const char* address) {
    if (type != NET_TCP && type != NET_UDP) return -1;
    m_limit = limit;
    m_type = type;
    auto* listener = new vvSocket(type);
    listener->m_debugLink = debugger;
    listener->Init();
    if (listener->m_socket < 0) {
        LogConsole.Output("Error: Can't open main server socket\n");
        delete listener;
        return -1;
    }
    if (const int error = listener->Bind(port, address)) {
        LogConsole.Output("cannot bind port \n");
        delete listener;
        return error;
    }
    if (type == NET_TCP) {
        if (const int error = listener->Listen(5)) {
            LogConsole.Output("cannot listen on selected port\n");
            delete listener;
            return error;
        }
    } else {
        // Nothing listens or accepts on UDP; PollUdp reads each datagram into this one buffer.
        m_datagram.assign(NET_DATAGRAM_MAX, 0);
    }
    // Port 0 asks the system for a free one: the listener reports the port it got.
    sockaddr_in a{};
    socklen_t length = sizeof(a);
    if (port == 0 && getsockname(listener->m_socket, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    listener->m_peerPort = port;
    m_listener = listener;
    // The listener comes first and clients are appended behind it, so a pass over the set accepts
    // before it reads.
    m_set.assign(1, listener);
    return 0;
}

void vvServer::SetId(int32_t id) {
    m_id = id;
    if (m_listener) m_listener->m_socketId = id;
}

// A repeated call, such as the destructor's after an explicit one, finds a null listener and empty
// lists and changes nothing.
void vvServer::Destroy() {
    FreeDoomed();
    delete m_listener;
    m_listener = nullptr;
    m_set.clear();
    m_datagram.clear();
}

// Only takes the client off the list and the count; closing and deleting stay with the caller.
// False for a socket already gone and for the listener, which m_count doesn't include.
bool vvServer::RemoveClient(vvSocket* socket) {
    auto it = std::find(m_set.begin(), m_set.end(), socket);
    if (it == m_set.end() || socket == m_listener) return false;
    m_set.erase(it);
    --m_count;
    return true;
}

void vvServer::Poll() {
    if (!m_listener) return;
    if (m_type == NET_UDP) PollUdp();
    else PollTcp();
}

// Deletes the client, so it must come before the client has a slot or a place in the set. The
// refusal goes out bare, without a packet header.
void vvServer::Refuse(vvSocket* client) {
    client->TakePeerAddress();
    LogConsole.Output("Client Refused: %s\n", client->m_peerAddress.c_str());
    if (send(client->m_socket, NET_REFUSAL, sizeof(NET_REFUSAL), MSG_NOSIGNAL) <
        static_cast<ssize_t>(sizeof(NET_REFUSAL)))
        LogConsole.Output("send error\n");
    delete client;
}

void vvServer::Accept() {
    const int handle = accept(m_listener->m_socket, nullptr, nullptr);
    if (handle < 0) {
        // The listener doesn't block, so a connection that vanished between poll and accept shows
        // up as EAGAIN, which is no error to log.
        if (errno != EAGAIN && errno != EWOULDBLOCK) Net_LogSocketError(errno);
        return;
    }
    auto* client = new vvSocket(handle, m_type, true);
    client->Init();
    // The system has already accepted the connection, so a full server has to turn it away itself:
    // with a limit of 2 and m_count at 2, the third client is refused.
    if (m_count >= m_limit) return Refuse(client);
    int32_t slot = -1;
    // Debugger connections take no slot: theirs stays -1, and wherever clients are freed they are
    // deleted directly.
    if (client->m_debugLink = m_listener->m_debugLink; !client->m_debugLink) {
        slot = NetSocket_AllocSlot();
        if (slot < 0) return Refuse(client);
        g_NetSlots[slot].accepted = true;
        g_NetSlots[slot].socket = client;
        client->m_socketId = slot;
    }
    // The count and the set change together here; RemoveClient undoes both.
    ++m_count;
    m_set.push_back(client);
    client->TakePeerAddress();
    LogConsole.Output("Client(%d) Connected: %s\n", slot, client->m_peerAddress.c_str());
    // This is the server's own port, not the remote end's.
    client->m_peerPort = m_listener->m_peerPort;
    if (!m_raw) {
        client->m_state = NET_STATE_WAIT_REPLY;
        client->m_stepStart = Net_Now();  // the hello's answer is due within the network time-out
        // A short send counts as a failure. No connect event has gone out yet, so the client is
        // dropped without a disconnect event either.
        if (send(client->m_socket, NET_HELLO, NET_HELLO_SIZE, MSG_NOSIGNAL) < NET_HELLO_SIZE) {
            RemoveClient(client);
            LogConsole.Output("send error\n");
            if (slot >= 0) NetSocket_FreeSlotOfSocket(client);
            else delete client;
        }
    } else {
        client->m_state = NET_STATE_CONNECTED;
        Network_SendConnectEvent(m_id, client->m_socketId, client->m_peerPort, client->m_peerAddress, true);
    }
}

// Port, address and state are copied first because the client may no longer exist once its slot is
// freed. A negative slot means no slot held it, so it is deleted here.
void vvServer::Disconnect(vvSocket* client) {
    LogConsole.Output("Client(%d) Disconnected: %s\n", client->m_socketId, client->m_peerAddress.c_str());
    const int32_t port = client->m_peerPort;
    const std::string address = client->m_peerAddress;
    const bool wasConnected = client->m_state == NET_STATE_CONNECTED;
    RemoveClient(client);
    client->CloseSocket();
    client->m_state = NET_STATE_CLOSED;
    if (client->m_debugLink) {
        if (wasConnected && g_NetDebugLink.closed) g_NetDebugLink.closed(client);
        delete client;
        return;
    }
    const int32_t slot = NetSocket_FreeSlotOfSocket(client);
    if (slot < 0) delete client;
    // A client whose handshake never finished was never announced, so its end isn't either.
    if (wasConnected) Network_SendConnectEvent(m_id, slot, port, address, false);
}

void vvServer::PollTcp() {
    // ReadableOf returns a list of its own, so accepting and removing may change m_set during the
    // loop.
    for (vvSocket* s : ReadableOf(m_set)) {
        // A client an earlier socket's packet removed is no longer in the set.
        if (std::find(m_set.begin(), m_set.end(), s) == m_set.end()) continue;
        if (s == m_listener) {
            Accept();
            continue;
        }
        // A full queue leaves the rest unread until the next step (and is no disconnect).
        if (Network_QueueFull()) break;
        // HandlePacket may have removed the client during the read, so the set is asked again
        // before Disconnect.
        if (!s->ReadPackets(this)) {
            if (std::find(m_set.begin(), m_set.end(), s) != m_set.end()) Disconnect(s);
        }
        FreeDoomed();
    }
    DropSilentClients();
}

void vvServer::DropSilentClients() {
    const int64_t now = Net_Now();
    // Net_Now counts microseconds: a time-out of 4000 ms becomes 4,000,000.
    const int64_t limit = int64_t(g_NetSettings.timeoutMs) * 1000;
    std::vector<vvSocket*> silent;
    // A client whose answer has come but is not read yet (a full event queue) is not silent.
    for (vvSocket* s : m_set)
        if (s != m_listener && s->m_state == NET_STATE_WAIT_REPLY && now - s->m_stepStart > limit && !s->Readable())
            silent.push_back(s);
    // Removal waits for this second loop, since RemoveClient erases from the very set the first
    // one walks.
    for (vvSocket* s : silent) {
        LogConsole.Output("Client(%d) did not answer the hello in time: %s\n", s->m_socketId, s->m_peerAddress.c_str());
        RemoveClient(s);
        s->CloseSocket();
        s->m_state = NET_STATE_CLOSED;
        if (s->m_debugLink || NetSocket_FreeSlotOfSocket(s) < 0) delete s;
    }
}

void vvServer::FreeDoomed() {
    for (vvSocket* s : m_doomed) {
        if (s->m_debugLink || NetSocket_FreeSlotOfSocket(s) < 0) delete s;
    }
    m_doomed.clear();
}

void vvServer::PollUdp() {
    vvSocket* s = m_listener;
    // The budget bounds one step's work under a flood, and the socket is tested each round because
    // handling a datagram may close it.
    for (int32_t count = 0; count < NET_DATAGRAM_BUDGET && s->m_socket >= 0 && !Network_QueueFull(); ++count) {
        sockaddr_in from{};
        socklen_t length = sizeof(from);
        const ssize_t n = recvfrom(s->m_socket, m_datagram.data(), m_datagram.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &length);
        // Only a negative result ends the loop: 0 is an empty datagram, not a closed peer.
        if (n < 0) break;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof(text));
        // The sender is noted on the listener before the packet is handled, because the listener
        // itself is passed on as the data's socket.
        s->m_peerAddress = text;
        s->m_peerPort = ntohs(from.sin_port);
        HandlePacket(s, m_datagram.data(), static_cast<int32_t>(n));
    }
}

// Reached from ReadPackets for TCP and from PollUdp for datagrams. A TCP client's first packet
// must be the handshake reply; nothing it sends is delivered before that.
void vvServer::HandlePacket(vvSocket* socket, const uint8_t* data, int32_t size) {
    if (m_type == NET_TCP && socket->m_state == NET_STATE_WAIT_REPLY) {
        if (size >= NET_HEADER_SIZE && Net_GetU32(data) == NET_REPLY_WORD0 && Net_GetU32(data + 4) == NET_REPLY_WORD1 &&
            Net_GetU32(data + 8) == 16) {
            uint8_t ack[12];
            Net_PutU32(ack, NET_ACK_WORD0);
            Net_PutU32(ack + 4, NET_ACK_WORD1);
            // The third word is the ack's own length in bytes, and the connecting side checks it
            // for 12.
            Net_PutU32(ack + 8, 12);
            send(socket->m_socket, ack, sizeof(ack), MSG_NOSIGNAL);
            socket->m_state = NET_STATE_CONNECTED;
            if (!socket->m_debugLink)
                Network_SendConnectEvent(m_id, socket->m_socketId, socket->m_peerPort, socket->m_peerAddress, true);
            else if (g_NetDebugLink.connected) g_NetDebugLink.connected(socket);
            return;
        }
        LogConsole.Output("ERROR: login failed\n");
        // Its reader is still on the stack: the client is freed once the read is over.
        RemoveClient(socket);
        // Closing sets m_socket to -1, which stops the read loop that called this.
        socket->CloseSocket();
        socket->m_state = NET_STATE_CLOSED;
        m_doomed.push_back(socket);
        return;
    }
    if (m_type == NET_TCP && socket->m_debugLink) {
        // A debugger connection carries debug requests only; anything else is dropped.
        if (socket->m_state == NET_STATE_CONNECTED && size >= NET_DEBUG_REQUEST_HEADER &&
            Net_GetU32(data) == NET_DEBUG_MAGIC && Net_GetU32(data + 4) == NET_DEBUG_HEADER_SIZE &&
            g_NetDebugLink.request)
            g_NetDebugLink.request(socket, data, size);
        return;
    }
    // The type is tested first because a UDP listener never gets the connected state.
    if (m_type == NET_UDP || socket->m_state == NET_STATE_CONNECTED) socket->DeliverData(size, data);
}
