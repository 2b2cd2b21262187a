// Reliable UDP: numbered, checksummed datagrams, acknowledged in batches and sent again until acknowledged.
#include "Files/Network/Network_Reliable.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <list>
#include <unordered_map>

#include "Files/Base/Console.h"
#include "Files/Base/Crc32.h"
#include "Files/Network/Network_Socket.h"
#include "Files/Network/Networking_Manager.h"

namespace {

struct Pending {
    uint32_t sequence;
    std::vector<uint8_t> packet;  // header included
    std::string address;
    int32_t port;
    int32_t socketId;
    int64_t sentAt;
    int32_t resends = 0;
};

struct Peer {
    std::string address;
    int32_t port;
    int32_t socketId;
    // The last 255 sequence numbers received, for the duplicate check.
    uint32_t seen[NET_RELY_RING] = {};
    int32_t seenNext = 0, seenCount = 0;
    // Numbers received and not acknowledged yet (at most 255).
    std::vector<uint32_t> waiting;
    int64_t flushedAt = 0;
    int64_t heardAt = 0;  // the last datagram from the peer
};

uint32_t g_Sequence = 1;
std::list<Pending> g_Pending;  // in order of (last) sending
std::unordered_map<uint32_t, std::list<Pending>::iterator> g_PendingBySequence;
std::list<Peer> g_Peers;
size_t g_PendingBytes = 0;

// One raw datagram through the socket the id names; bytes sent or a negative code.
int SendDatagram(int32_t socketId, const std::string& address, int32_t port, const std::vector<uint8_t>& packet) {
    vvSocket* s = NetSocket_SendingSocket(socketId);
    if (!s) return -1;
    return s->SendTo(address.c_str(), port, packet.data(), static_cast<int32_t>(packet.size()), false);
}

std::vector<uint8_t> MakePacket(uint32_t type, uint32_t sequence, const uint8_t* body, size_t size) {
    std::vector<uint8_t> packet(NET_RELY_HEADER + size);
    Net_PutU32(packet.data() + 4, type);
    Net_PutU32(packet.data() + 8, sequence);
    if (size) std::memcpy(packet.data() + NET_RELY_HEADER, body, size);
    Net_PutU32(packet.data(), Net_ReliableCheck(packet.data(), static_cast<int32_t>(packet.size())));
    return packet;
}

void Forget(std::list<Pending>::iterator it) {
    g_PendingBytes -= it->packet.size();
    g_PendingBySequence.erase(it->sequence);
    g_Pending.erase(it);
}

void AddPending(uint32_t sequence, std::vector<uint8_t>&& packet, const std::string& address, int32_t port,
                int32_t socketId) {
    // The oldest packets give way when too many, or too many bytes, wait.
    while (!g_Pending.empty() &&
           (g_Pending.size() >= NET_RELY_MAX_PENDING || g_PendingBytes + packet.size() > NET_RELY_MAX_PENDING_BYTES))
        Forget(g_Pending.begin());
    g_PendingBytes += packet.size();
    g_Pending.push_back({sequence, std::move(packet), address, port, socketId, Net_Now()});
    g_PendingBySequence[sequence] = std::prev(g_Pending.end());
}

void AckReceived(uint32_t sequence) {
    auto found = g_PendingBySequence.find(sequence);
    if (found != g_PendingBySequence.end()) Forget(found->second);
}

void FlushAcks(Peer& peer) {
    if (peer.waiting.empty()) return;
    std::vector<uint8_t> list(peer.waiting.size() * 4);
    for (size_t n = 0; n < peer.waiting.size(); ++n) Net_PutU32(list.data() + n * 4, peer.waiting[n]);
    SendDatagram(peer.socketId, peer.address, peer.port,
                 MakePacket(NET_RELY_ACKS, g_Sequence++, list.data(), list.size()));
    peer.waiting.clear();
    peer.flushedAt = Net_Now();
}

Peer* FindPeer(int32_t socketId, const std::string& address, int32_t port) {
    for (Peer& p : g_Peers)
        if (p.socketId == socketId && p.port == port && p.address == address) return &p;
    return nullptr;
}

// True for a sequence number not seen before from the peer; a data packet's
// number then waits for the next acknowledgement. A duplicate data packet is
// acknowledged again (its first acknowledgement may have been lost).
bool NoteReceived(int32_t socketId, const std::string& address, int32_t port, uint32_t sequence, bool acknowledge) {
    Peer* peer = FindPeer(socketId, address, port);
    if (peer) {
        peer->heardAt = Net_Now();
        for (int32_t n = 0; n < peer->seenCount; ++n)
            if (peer->seen[n] == sequence) {
                LogConsole.Output("Already received packet %d from %s:%d\n", static_cast<int>(sequence),
                                  address.c_str(), port);
                if (acknowledge &&
                    std::find(peer->waiting.begin(), peer->waiting.end(), sequence) == peer->waiting.end())
                    peer->waiting.push_back(sequence);
                if (peer->waiting.size() >= static_cast<size_t>(NET_RELY_RING)) FlushAcks(*peer);
                return false;
            }
    } else {
        // A peer record lives while its peer may still send a packet again: a
        // record forgotten earlier would take a resent packet as new. When the
        // table is full of such peers a new peer's packet is not taken (its
        // sender sends it again later).
        if (g_Peers.size() >= NET_RELY_MAX_PEERS) {
            auto quiet = std::min_element(g_Peers.begin(), g_Peers.end(),
                                          [](const Peer& a, const Peer& b) { return a.heardAt < b.heardAt; });
            if (Net_Now() - quiet->heardAt <= NET_RELY_PEER_LIFE_US) {
                LogConsole.Output("RELY: too many peers, packet %d from %s:%d not taken\n", static_cast<int>(sequence),
                                  address.c_str(), port);
                return false;
            }
            g_Peers.erase(quiet);
        }
        g_Peers.emplace_back();
        peer = &g_Peers.back();
        peer->address = address;
        peer->port = port;
        peer->socketId = socketId;
        peer->flushedAt = Net_Now();
    }
    peer->heardAt = Net_Now();
    peer->seen[peer->seenNext] = sequence;
    peer->seenNext = (peer->seenNext + 1) % NET_RELY_RING;
    if (peer->seenCount < NET_RELY_RING) ++peer->seenCount;
    if (acknowledge) {
        peer->waiting.push_back(sequence);
        // 255 numbers wait: they are acknowledged at once.
        if (peer->waiting.size() >= static_cast<size_t>(NET_RELY_RING)) FlushAcks(*peer);
    }
    return true;
}

}  // namespace

uint32_t Net_ReliableCheck(const uint8_t* datagram, int32_t size) {
    return size > 4 ? Crc32_Buffer(datagram + 4, size - 4) : 0xFFFFFFFFu;
}

int Net_SendReliable(int32_t socketId, const char* address, int32_t port, const uint8_t* data, int32_t size) {
    if (size < 0 || !address) return -4;
    const uint32_t sequence = g_Sequence++;
    std::vector<uint8_t> packet = MakePacket(NET_RELY_DATA, sequence, data, static_cast<size_t>(size));
    const int sent = SendDatagram(socketId, address, port, packet);
    AddPending(sequence, std::move(packet), address, port, socketId);
    return sent > NET_RELY_HEADER ? sent - NET_RELY_HEADER : -4;
}

const uint8_t* Net_ReliableReceive(int32_t socketId, const uint8_t* datagram, int32_t size, const std::string& sender,
                                   int32_t port, int32_t* payloadSize) {
    *payloadSize = 0;
    // Too short for its header: nothing to check.
    if (size < 8 || Net_ReliableCheck(datagram, size) != Net_GetU32(datagram)) {
        LogConsole.Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", sender.c_str(),
                          port);
        return nullptr;
    }
    const uint8_t type = datagram[4];
    if (type == NET_RELY_PLAIN) {
        *payloadSize = size - 8;
        return datagram + 8;
    }
    if ((type == NET_RELY_DATA || type == NET_RELY_ACKS) && size < NET_RELY_HEADER) {
        LogConsole.Output("RELY: malformed packet from %s:%d (too short).  discarding!\n", sender.c_str(), port);
        return nullptr;
    }
    const uint32_t sequence = Net_GetU32(datagram + 8);
    if (type == NET_RELY_DATA) {
        if (!NoteReceived(socketId, sender, port, sequence, true)) return nullptr;
        *payloadSize = size - NET_RELY_HEADER;
        return datagram + NET_RELY_HEADER;
    }
    if (type == NET_RELY_ACKS) {
        if (!NoteReceived(socketId, sender, port, sequence, false)) return nullptr;
        for (int32_t at = NET_RELY_HEADER; at + 4 <= size; at += 4) AckReceived(Net_GetU32(datagram + at));
        return nullptr;
    }
    LogConsole.Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", sender.c_str(), port);
    return nullptr;
}

void Net_ReliablePass() {
    const int64_t now = Net_Now();
    for (Peer& peer : g_Peers)
        if (now - peer.flushedAt > NET_RELY_ACK_US) FlushAcks(peer);
    if (g_Pending.empty()) return;
    auto head = g_Pending.begin();
    if (now - head->sentAt <= NET_RELY_RESEND_US) return;
    if (head->resends >= NET_RELY_MAX_RESENDS) {
        LogConsole.Output("RELY: packet %d to %s:%d never acknowledged, dropped\n", static_cast<int>(head->sequence),
                          head->address.c_str(), head->port);
        Forget(head);
        return;
    }
    // At most one packet goes again per pass; it then waits at the tail.
    SendDatagram(head->socketId, head->address, head->port, head->packet);
    head->sentAt = now;
    ++head->resends;
    g_Pending.splice(g_Pending.end(), g_Pending, head);
}

void Net_ReliableReset() {
    g_Sequence = 1;
    g_Pending.clear();
    g_PendingBySequence.clear();
    g_PendingBytes = 0;
    g_Peers.clear();
}

size_t Net_ReliablePendingCount() { return g_Pending.size(); }
size_t Net_ReliablePeerCount() { return g_Peers.size(); }
