// The game's side of networking: the table of 1024 slots that maps the socket
// ids game code sees onto sockets and servers, the per-step poll, and the
// networking events (other event 68) with their reused map in async_load.
//
// The readers never run game code: what they receive is queued, and the queue
// is delivered once the socket or server that filled it has finished its poll,
// so an event that destroys its own socket frees nothing under a reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class vvSocket;
class vvServer;

constexpr int32_t NET_SLOT_COUNT = 1024;
constexpr int32_t NET_MAX_CLIENTS = 1014;
constexpr int32_t NET_EVENT_KIND = 68;
// Bytes of received data the queue may hold: readers stop (and leave the rest
// in the system's buffers) once it holds that much.
constexpr size_t NET_QUEUE_LIMIT = 8 * 1024 * 1024;

enum NetEventType : int32_t {
    NET_EVENT_CONNECT = 1,
    NET_EVENT_DISCONNECT = 2,
    NET_EVENT_DATA = 3,
    NET_EVENT_RESULT = 4
};

struct NetSocketSlot {
    bool inUse = false;
    bool accepted = false;  // a client a server accepted
    vvSocket* socket = nullptr;
    vvServer* server = nullptr;
};

extern NetSocketSlot g_NetSlots[NET_SLOT_COUNT];

// The first free slot, marked in use with its other fields cleared; -1 when all are used.
int32_t NetSocket_AllocSlot();
// The slot holding the socket is freed and the socket deleted; its index or -1.
int32_t NetSocket_FreeSlotOfSocket(vvSocket* socket);
// network_destroy's work: a server leaves its clients' slots open, a socket leaves every server.
void NetSocket_Destroy(int32_t index);
void Network_DestroyAllSockets();
// The socket a send or a time-out uses: the slot's socket, or a server slot's
// listening socket; null when the id names no slot in use.
vvSocket* NetSocket_SendingSocket(int32_t id);

void Network_Tick();
void Network_PollServers();

// Queue an event; Network_FlushEvents performs what is queued, in order.
void Network_SendConnectEvent(int32_t serverId, int32_t socketId, int32_t port, const std::string& address,
                              bool connected);
void Network_SendConnectResult(const vvSocket* socket, bool succeeded);
void Network_SendData(const vvSocket* socket, const uint8_t* data, int32_t size);
void Network_FlushEvents();
bool Network_QueueFull();
// Events queued and not yet delivered.
size_t Network_QueuedEvents();
// The event map (-1 until the first event).
int32_t Network_EventMap();
