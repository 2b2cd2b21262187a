// The socket table, the per-step network poll and the delivery of networking events.
#include "Files/Network/Networking_Manager.h"

#include <cstring>
#include <deque>

#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/IO/Async_Requests.h"
#include "Files/IO/Service_Ticks.h"
#include "Files/Network/Network_Reliable.h"
#include "Files/Network/Network_Socket.h"
#include "Files/Object/Event_Main.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Support/Support_Data_Structures.h"

NetSocketSlot g_NetSlots[NET_SLOT_COUNT];

namespace {

// One past the highest slot ever taken: the slots past it were never in use, so
// the step's poll stops there rather than reading the whole table every step.
int32_t g_SlotsEnd = 0;

constexpr int32_t EV_OTHER = 7;

struct NetEvent {
    int32_t type;
    int32_t id;      // server id (connect, disconnect) or receiving socket id (data)
    int32_t socket;  // the client's or the connecting socket's id
    int32_t port;
    std::string address;
    bool succeeded;
    std::vector<uint8_t> data;
};

std::deque<NetEvent> g_Queue;
size_t g_QueuedBytes = 0;
int32_t g_EventMap = -1;

// The map of the next event: made the first time, emptied for every later one
// (made again when game code destroyed it).
int32_t PrepareMap() {
    if (g_EventMap >= 0 && DS_GetMap(g_EventMap)) DS_ClearMap(g_EventMap);
    else g_EventMap = DS_CreateMap();
    return g_EventMap;
}

void Perform(const NetEvent& e) {
    EventObjectList* list = Object_GetEventList(EV_OTHER, NET_EVENT_KIND);
    if (!list || list->count == 0) return;
    const int32_t map = PrepareMap();
    int32_t buffer = -1;
    IBuffer* made = nullptr;
    switch (e.type) {
        case NET_EVENT_CONNECT:
        case NET_EVENT_DISCONNECT:
            DS_MapAddReal(map, "type", e.type);
            DS_MapAddReal(map, "id", e.id);
            DS_MapAddReal(map, "socket", e.socket);
            DS_MapAddReal(map, "port", e.port);
            DS_MapAddString(map, "ip", e.address.c_str());
            break;
        case NET_EVENT_RESULT:
            DS_MapAddReal(map, "type", e.type);
            DS_MapAddReal(map, "socket", e.socket);
            DS_MapAddReal(map, "succeeded", e.succeeded ? 1 : 0);
            DS_MapAddString(map, "ip", e.address.c_str());
            DS_MapAddReal(map, "port", e.port);
            break;
        default:
            buffer = Buffer_Create(static_cast<int32_t>(e.data.size()), BUFFER_FIXED, 1);
            made = Buffer_Get(buffer);
            if (made && !e.data.empty()) std::memcpy(made->GetData(), e.data.data(), e.data.size());
            DS_MapAddReal(map, "type", e.type);
            DS_MapAddReal(map, "id", e.id);
            DS_MapAddReal(map, "buffer", buffer);
            DS_MapAddReal(map, "size", static_cast<double>(e.data.size()));
            DS_MapAddString(map, "ip", e.address.c_str());
            DS_MapAddReal(map, "port", e.port);
            break;
    }
    // An event performed inside another asynchronous event (a connect made from it) gives its map back after.
    const int32_t outer = g_AsyncLoad;
    g_AsyncLoad = map;
    for (int32_t n = 0; n < list->count; ++n) {
        CObject* object = Object_Lookup(list->indices[n]);
        if (!object) continue;
        for (auto* node = object->m_Instances.m_pFirst; node;) {
            auto* next = node->m_pNext;
            CInstance* i = node->m_pItem;
            if (!i->m_marked && !i->m_deactivated) {
                if (e.type == NET_EVENT_DATA) PerformEvent(i, i, list->indices[n], EV_OTHER, NET_EVENT_KIND);
                else Event_Perform(i, i, EV_OTHER, NET_EVENT_KIND);
            }
            node = next;
        }
    }
    g_AsyncLoad = outer;
    // The packet's buffer lives for the event only (unless the event freed it already).
    if (made && Buffer_Get(buffer) == made) Buffer_Free(buffer);
}

void Queue(NetEvent&& e) {
    g_QueuedBytes += e.data.size() + sizeof(NetEvent);
    g_Queue.push_back(std::move(e));
}

}  // namespace

int32_t NetSocket_AllocSlot() {
    for (int32_t i = 0; i < NET_SLOT_COUNT; ++i)
        if (!g_NetSlots[i].inUse) {
            g_NetSlots[i] = NetSocketSlot{};
            g_NetSlots[i].inUse = true;
            if (i >= g_SlotsEnd) g_SlotsEnd = i + 1;
            return i;
        }
    return -1;
}

int32_t NetSocket_FreeSlotOfSocket(vvSocket* socket) {
    if (!socket) return -1;
    for (int32_t i = 0; i < NET_SLOT_COUNT; ++i) {
        NetSocketSlot& slot = g_NetSlots[i];
        if (slot.inUse && slot.socket == socket) {
            delete slot.socket;
            delete slot.server;
            slot = NetSocketSlot{};
            return i;
        }
    }
    return -1;
}

void NetSocket_Destroy(int32_t index) {
    if (index < 0 || index >= NET_SLOT_COUNT || !g_NetSlots[index].inUse) return;
    NetSocketSlot& slot = g_NetSlots[index];
    slot.inUse = false;
    slot.accepted = false;
    if (vvServer* server = slot.server) {
        // Its clients keep their slots and stay open until they are destroyed themselves.
        for (NetSocketSlot& other : g_NetSlots)
            if (other.accepted && other.socket && server->RemoveClient(other.socket)) other.accepted = false;
        delete server;
    } else if (vvSocket* socket = slot.socket) {
        for (NetSocketSlot& other : g_NetSlots)
            if (other.inUse && other.server) other.server->RemoveClient(socket);
        socket->CloseSocket();
        socket->m_state = NET_STATE_CLOSED;
        delete socket;
    }
    slot = NetSocketSlot{};
}

void Network_DestroyAllSockets() {
    for (int32_t i = 0; i < NET_SLOT_COUNT; ++i) NetSocket_Destroy(i);
    g_Queue.clear();
    g_QueuedBytes = 0;
    Net_ReliableReset();
    g_EventMap = -1;
}

vvSocket* NetSocket_SendingSocket(int32_t id) {
    if (id < 0 || id >= NET_SLOT_COUNT || !g_NetSlots[id].inUse) return nullptr;
    const NetSocketSlot& slot = g_NetSlots[id];
    if (slot.server) return slot.server->m_listener;
    return slot.socket;
}

void Network_PollServers() {
    for (NetSocketSlot& slot : g_NetSlots)
        if (slot.inUse && slot.server) slot.server->Poll();
}

void Network_Tick() {
    for (int32_t i = 0; i < g_SlotsEnd; ++i) {
        NetSocketSlot& slot = g_NetSlots[i];
        if (!slot.inUse) continue;
        if (slot.socket) slot.socket->PollConnect();
        if (!slot.server) {
            vvSocket* s = slot.socket;
            if (s && !s->m_receive.empty() && !slot.accepted && !s->m_connecting && !s->m_handshaking) {
                if (s->m_type == NET_UDP) {
                    s->ReceiveUdp();
                } else if (s->m_socket >= 0 && !s->ReadPackets(nullptr) && s->Readable()) {
                    // The peer closed, or sent a packet this side refuses.
                    s->CloseSocket();
                    s->m_state = NET_STATE_CLOSED;
                }
            }
        } else {
            slot.server->Poll();
        }
        Network_FlushEvents();
    }
    Net_ReliablePass();
}

bool Network_QueueFull() { return g_QueuedBytes >= NET_QUEUE_LIMIT; }

void Network_SendConnectEvent(int32_t serverId, int32_t socketId, int32_t port, const std::string& address,
                              bool connected) {
    Queue({connected ? NET_EVENT_CONNECT : NET_EVENT_DISCONNECT, serverId, socketId, port, address, false, {}});
}

void Network_SendConnectResult(const vvSocket* socket, bool succeeded) {
    Queue({NET_EVENT_RESULT,
           socket->m_socketId,
           socket->m_socketId,
           socket->m_peerPort,
           socket->m_peerAddress,
           succeeded,
           {}});
}

void Network_SendData(const vvSocket* socket, const uint8_t* data, int32_t size) {
    NetEvent e{
        NET_EVENT_DATA, socket->m_socketId, socket->m_socketId, socket->m_peerPort, socket->m_peerAddress, false, {}};
    if (size > 0) e.data.assign(data, data + size);
    Queue(std::move(e));
}

void Network_FlushEvents() {
    // An event may poll again (a blocking connect) and queue more: they follow in order.
    while (!g_Queue.empty()) {
        NetEvent e = std::move(g_Queue.front());
        g_Queue.pop_front();
        g_QueuedBytes -= e.data.size() + sizeof(NetEvent);
        Perform(e);
    }
}

size_t Network_QueuedEvents() { return g_Queue.size(); }

int32_t Network_EventMap() { return g_EventMap; }
