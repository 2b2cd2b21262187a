// The network built-ins: argument and id checks and messages; sockets, servers
// and events are in Files/Network.
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Register.h"
#include "Files/Network/Network_Reliable.h"
#include "Files/Network/Network_Socket.h"
#include "Files/Network/Networking_Manager.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"

namespace {

// Every handler in this namespace has this signature. The two instance pointers stay unnamed
// because no handler here uses them, while result, argc and args are the names the bodies rely on.
#define NET_ARGS Value *result, CInstance *, CInstance *, int argc, Value *args

using fnarg::HoldsNumber;
using fnarg::HoldsString;
using fnarg::Number;
using fnarg::RoundedNumber;
using fnarg::StringText;
using fnarg::TruncatedNumber;

// The count, then each argument's kind: 'N' a number, 'S' a string.
bool ArgumentsAre(int argc, const Value* args, const char* kinds) {
    // Comparing the count first keeps the loop below inside both the arguments and the kinds text.
    // "NSN" accepts three arguments and nothing else.
    if (argc != static_cast<int>(std::strlen(kinds))) {
        Error_ShowAction("Illegal argument count", false);
        return false;
    }
    // The first mismatch shows one message and ends the check. Any letter other than 'N' is tested
    // as a string, so a new kind needs its own branch here.
    for (int i = 0; i < argc; ++i)
        if (kinds[i] == 'N' ? !HoldsNumber(args, i) : !HoldsString(args, i)) {
            Error_ShowAction("Illegal argument type", false);
            return false;
        }
    return true;
}

// The plain socket (not a server) a slot id names, or null with "Illegal socket index".
vvSocket* GameSocket(const Value* args, int i) {
    const double id = Number(args, i);
    // The range is tested on the real before it is converted, so a huge id or a NaN becomes -1 and
    // never reaches the table as an index.
    const int32_t slot = id >= 0 && id < NET_SLOT_COUNT ? RoundedNumber(args, i) : -1;
    // The upper bound is tested again because rounding can move an accepted id up: NET_SLOT_COUNT
    // - 0.4 passes the test above and then rounds to NET_SLOT_COUNT. A slot in use without a
    // socket pointer, such as a server's, is refused too.
    if (slot < 0 || slot >= NET_SLOT_COUNT || !g_NetSlots[slot].inUse || !g_NetSlots[slot].socket) {
        Error_ShowAction("Illegal socket index", false);
        return nullptr;
    }
    return g_NetSlots[slot].socket;
}

// The socket a send goes through, or null for an id out of range or a free slot.
vvSocket* Sender(const Value* args, int i) {
    // Unlike GameSocket this shows no message. Callers treat null as a quiet failure and leave the
    // default result they stored first.
    const double id = Number(args, i);
    return id >= 0 && id < NET_SLOT_COUNT ? NetSocket_SendingSocket(RoundedNumber(args, i)) : nullptr;
}

// The bytes to send: the buffer's first `size` bytes, never more than it holds.
bool Payload(const Value* args, int bufferArg, int sizeArg, const uint8_t** data, int32_t* size) {
    IBuffer* buffer = Buffer_Get(RoundedNumber(args, bufferArg));
    if (!buffer) return false;
    const double wanted = Number(args, sizeArg);
    // Written as a negated comparison so that a NaN is refused along with negative sizes. Zero
    // passes and gives an empty payload. On a false return neither output has been written. The
    // size is compared with the buffer as a real before conversion: for a 16-byte buffer, 1e12
    // gives 16 and 10.7 gives 10.
    if (!(wanted >= 0)) return false;
    *size = wanted >= buffer->m_Size ? buffer->m_Size : TruncatedNumber(args, sizeArg);
    *data = static_cast<const uint8_t*>(buffer->GetData());
    return true;
}

// Reduces the script's type to one of two values: NET_UDP stays, and everything else becomes
// NET_TCP. Bluetooth shows its message and then also continues as TCP, so callers never have to
// handle a failure here.
int32_t SocketType(const Value* args, int i) {
    const int32_t type = RoundedNumber(args, i);
    if (type == NET_BLUETOOTH) Error_ShowAction("Error: Bluetooth not yet implemented", false);
    return type == NET_UDP ? NET_UDP : NET_TCP;
}

// Shared by both socket built-ins. The slot is reserved first, so a full table returns -1 before
// anything is allocated. The socket learns its own slot number, which SendUdp later hands to the
// reliable sender, and gets its receive buffer before the table points at it.
int32_t NewSocket(int32_t type) {
    const int32_t slot = NetSocket_AllocSlot();
    if (slot < 0) {
        Error_ShowAction("Cannot allocate any more sockets", false);
        return -1;
    }
    auto* s = new vvSocket(type);
    s->m_socketId = slot;
    s->AllocReceiveBuffer(NET_GAME_BUFFER);
    g_NetSlots[slot].socket = s;
    return slot;
}

// Stores -1 first, so every early return already reports failure. This holds for most handlers
// below, though some start from 0.
void F_NetworkCreateSocket(NET_ARGS) {
    Value_SetReal(result, -1);
    if (!ArgumentsAre(argc, args, "N")) return;
    const int32_t type = SocketType(args, 0);
    const int32_t slot = NewSocket(type);
    // Only a UDP socket is initialised at creation. A TCP one is left as constructed until a later
    // call such as network_connect uses it.
    if (slot >= 0 && type == NET_UDP) g_NetSlots[slot].socket->Init();
    Value_SetReal(result, slot);
}

// Takes a type and a port. Unlike network_create_socket it initialises the socket for either type,
// because the bind below needs an open one.
void F_NetworkCreateSocketExt(NET_ARGS) {
    Value_SetReal(result, -1);
    if (!ArgumentsAre(argc, args, "NN")) return;
    const int32_t slot = NewSocket(SocketType(args, 0));
    if (slot < 0) return;
    vvSocket* s = g_NetSlots[slot].socket;
    s->Init();
    const int32_t port = RoundedNumber(args, 1);
    // A failed bind is only logged: the script still receives the slot id. When Init left no valid
    // descriptor the bind is skipped without a message.
    if (s->m_socket >= 0 && s->Bind(port) != 0) LogConsole.Output("cannot bind port %d\n", port);
    Value_SetReal(result, slot);
}

// Common body of the two server built-ins, with the arguments type, port and maximum clients. The
// limits are checked before a slot is taken, so a refused call leaves the table unchanged.
void CreateServer(Value* result, int argc, Value* args, bool raw) {
    Value_SetReal(result, -1);
    if (!ArgumentsAre(argc, args, "NNN")) return;
    const double maximum = Number(args, 2);
    if (maximum > NET_MAX_CLIENTS) {
        char text[128];
        std::snprintf(text, sizeof(text), "Maximum number of clients for server must be less than %d on this platform",
                      NET_MAX_CLIENTS);
        return Error_ShowAction(text, false);
    }
    // The negated form also refuses a NaN. The limit is checked on the real and truncated later,
    // so 1.9 passes and starts a server for one client, while 0.9 is refused.
    if (!(maximum >= 1)) return Error_ShowAction("Maximum number of clients for server cannot be less than 1", false);
    const int32_t type = SocketType(args, 0);
    const int32_t slot = NetSocket_AllocSlot();
    if (slot < 0) return Error_ShowAction("Cannot allocate anymore sockets", false);
    auto* server = new vvServer(raw);
    // The server goes into its slot before Start runs, so the failure path below can give
    // everything back by slot number alone. The result is then still -1.
    g_NetSlots[slot].server = server;
    if (server->Start(type, RoundedNumber(args, 1), TruncatedNumber(args, 2), false) != 0) {
        NetSocket_Destroy(slot);
        return;
    }
    server->SetId(slot);
    Value_SetReal(result, slot);
}

void F_NetworkCreateServer(NET_ARGS) { CreateServer(result, argc, args, false); }
void F_NetworkCreateServerRaw(NET_ARGS) { CreateServer(result, argc, args, true); }

// Bad arguments give 0, a bad socket id gives -1, and otherwise the script gets whatever the
// chosen connect call returns. Scripts can therefore see two different failure values.
void Connect(Value* result, int argc, Value* args, bool handshake) {
    Value_SetReal(result, 0);
    if (!ArgumentsAre(argc, args, "NSN")) return;
    vvSocket* s = GameSocket(args, 0);
    if (!s) return Value_SetReal(result, -1);
    const char* host = StringText(args, 1);
    const int32_t port = RoundedNumber(args, 2);
    Value_SetReal(result, handshake ? s->Connect(host, port) : s->ConnectRaw(host, port));
    // What the servers of this process did while the connect waited.
    Network_FlushEvents();
}

void F_NetworkConnect(NET_ARGS) { Connect(result, argc, args, true); }
void F_NetworkConnectRaw(NET_ARGS) { Connect(result, argc, args, false); }

// Common body of the packet and raw sends, with the arguments socket, buffer and size. An unknown
// socket or buffer gives -1 without a message. Otherwise the socket's own return value is passed
// on unchanged.
void Send(Value* result, int argc, Value* args, bool framed) {
    Value_SetReal(result, -1);
    if (!ArgumentsAre(argc, args, "NNN")) return;
    vvSocket* s = Sender(args, 0);
    const uint8_t* data = nullptr;
    int32_t size = 0;
    if (!s || !Payload(args, 1, 2, &data, &size)) return;
    Value_SetReal(result, framed ? s->SendPacket(data, size) : s->SendRaw(data, size));
}

void F_NetworkSendPacket(NET_ARGS) { Send(result, argc, args, true); }
void F_NetworkSendRaw(NET_ARGS) { Send(result, argc, args, false); }

void F_NetworkSendBroadcast(NET_ARGS) {
    Value_SetReal(result, -1);
    if (!ArgumentsAre(argc, args, "NNNN")) return;
    vvSocket* s = Sender(args, 0);
    if (!s) return;
    const uint8_t* data = nullptr;
    int32_t size = 0;
    // Payload fails for a missing buffer or for a bad size. The second lookup tells them apart, so
    // only the missing buffer shows a message and a negative size just leaves -1.
    if (!Payload(args, 2, 3, &data, &size)) {
        if (!Buffer_Get(RoundedNumber(args, 2))) Error_ShowAction("Illegal Buffer ID", false);
        return;
    }
    const int r = s->SendBroadcast(RoundedNumber(args, 1), data, size);
    // SendBroadcast reports success as 0, but the script expects a byte count. Sending 40 bytes
    // from a 32-byte buffer yields 32, the clamped size, and a nonzero code is returned as it is.
    Value_SetReal(result, r == 0 ? size : r);
}

// Common body of the UDP sends, with the arguments socket, host, port, buffer and size. Nothing is
// sent unless both the socket and the payload are found.
void SendUdp(Value* result, int argc, Value* args, bool header) {
    Value_SetReal(result, -1);
    if (!ArgumentsAre(argc, args, "NSNNN")) return;
    vvSocket* s = Sender(args, 0);
    const uint8_t* data = nullptr;
    int32_t size = 0;
    if (!s || !Payload(args, 3, 4, &data, &size)) return;
    const char* host = StringText(args, 1);
    const int32_t port = RoundedNumber(args, 2);
    // The reliable path needs both the header form and the flag set through network_set_config. A
    // raw send ignores the flag, and the reliable sender gets the slot id instead of the socket
    // pointer.
    if (header && s->m_reliable) Value_SetReal(result, Net_SendReliable(s->m_socketId, host, port, data, size));
    else Value_SetReal(result, s->SendTo(host, port, data, size, header));
}

void F_NetworkSendUdp(NET_ARGS) { SendUdp(result, argc, args, true); }
void F_NetworkSendUdpRaw(NET_ARGS) { SendUdp(result, argc, args, false); }

// The empty string is stored first, so a call with bad arguments still returns a string and not a
// number.
void F_NetworkResolve(NET_ARGS) {
    Value_SetString(result, "");
    if (!ArgumentsAre(argc, args, "S")) return;
    Value_SetString(result, Net_ResolveText(StringText(args, 0)).c_str());
}

void F_NetworkReceivePacket(NET_ARGS) {
    Value_SetReal(result, 0);
    if (!ArgumentsAre(argc, args, "NNN")) return;
    if (!Buffer_Get(RoundedNumber(args, 1))) Error_ShowAction("Illegal Buffer ID", false);
}

// The result is -1 whether or not a slot was destroyed, so scripts cannot use it to test success.
// An id outside the table is ignored without a message.
void F_NetworkDestroy(NET_ARGS) {
    Value_SetReal(result, -1);
    if (!ArgumentsAre(argc, args, "N")) return;
    const double id = Number(args, 0);
    if (id >= 0 && id < NET_SLOT_COUNT) NetSocket_Destroy(RoundedNumber(args, 0));
}

// The result stays 0 when no sending socket is found. Both times are truncated, so 99.9 is passed
// as 99.
void F_NetworkSetTimeout(NET_ARGS) {
    Value_SetReal(result, 0);
    if (!ArgumentsAre(argc, args, "NNN")) return;
    if (vvSocket* s = Sender(args, 0))
        Value_SetReal(result, s->SetTimeouts(TruncatedNumber(args, 1), TruncatedNumber(args, 2)));
}

void F_NetworkSetConfig(NET_ARGS) {
    Value_SetReal(result, 0);
    if (argc != 2) return Error_ShowAction("Illegal argument count", false);
    if (!HoldsNumber(args, 0) && !HoldsNumber(args, 1)) return Error_ShowAction("Illegal argument type", false);
    const double value = Number(args, 1);
    // The parameter number is truncated, so 2.9 selects case 2. Recognised settings return 0, and
    // only an unknown one changes the result to -1.
    switch (TruncatedNumber(args, 0)) {
        case 0: {
            const int32_t ms = TruncatedNumber(args, 1);
            // Negative times are stored as 0, so readers of the setting never see a value below
            // zero.
            g_NetSettings.timeoutMs = ms > 0 ? ms : 0;
            return;
        }
        case 1: g_NetSettings.nonBlocking = value > 0.5; return;
        case 2:
        case 3: {
            // Only a game socket carries the flag; a server slot or a free one is left alone.
            const int32_t id = value >= 0 && value < NET_SLOT_COUNT ? RoundedNumber(args, 1) : -1;
            // Parameter 2 turns reliable sending on and 3 turns it off, with the value naming the
            // socket. Accepted connections are left out as well as servers and free slots, and an
            // id out of range has already become -1.
            if (id >= 0 && g_NetSlots[id].inUse && g_NetSlots[id].socket && !g_NetSlots[id].accepted)
                g_NetSlots[id].socket->m_reliable = TruncatedNumber(args, 0) == 2;
            return;
        }
        default: Error_ShowAction("network_set_config : unknown parameter", false); Value_SetReal(result, -1);
    }
}

}  // namespace

void InitNetworkFunctions() {
    // A new game starts with an empty table.
    Network_DestroyAllSockets();
    // The number in each row matches the argument count its handler checks for itself. Change both
    // together, or correct calls will be refused with "Illegal argument count".
    Function_Register({
        {"network_create_socket", F_NetworkCreateSocket, 1},
        {"network_create_socket_ext", F_NetworkCreateSocketExt, 2},
        {"network_create_server", F_NetworkCreateServer, 3},
        {"network_create_server_raw", F_NetworkCreateServerRaw, 3},
        {"network_connect", F_NetworkConnect, 3},
        {"network_connect_raw", F_NetworkConnectRaw, 3},
        {"network_send_packet", F_NetworkSendPacket, 3},
        {"network_send_raw", F_NetworkSendRaw, 3},
        {"network_send_broadcast", F_NetworkSendBroadcast, 4},
        {"network_send_udp", F_NetworkSendUdp, 5},
        {"network_send_udp_raw", F_NetworkSendUdpRaw, 5},
        {"network_resolve", F_NetworkResolve, 1},
        {"network_receive_packet", F_NetworkReceivePacket, 3},
        {"network_destroy", F_NetworkDestroy, 1},
        {"network_set_timeout", F_NetworkSetTimeout, 3},
        {"network_set_config", F_NetworkSetConfig, 2},
    });
}
