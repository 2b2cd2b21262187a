// Networking over loopback: framed 1 KiB packets from a client to a server of
// the same process (the handshake done first), each delivered as a networking
// event to one instance, 100,000 packets per iteration; and the reliable-UDP
// acknowledgement of a batch among many pending packets.
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchGame.h"
#include "Files/Network/Network_Reliable.h"
#include "Files/Network/Network_Socket.h"
#include "Files/Network/Networking_Manager.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_State.h"

namespace {

namespace fw = bench::fw;

int64_t g_Packets = 0;
void CountPacket(CInstance*, CInstance*) { ++g_Packets; }

void EndGame_() {
    Network_DestroyAllSockets();
    Room_End(false);
    Room_FreeLiveRooms();
    bench::FreeTables();
    g_RunState = RunState();
}

// A server and a client of the game's table, connected with the handshake; the client's slot, or -1.
int32_t ConnectPair() {
    const int32_t serverSlot = NetSocket_AllocSlot();
    auto* server = new vvServer(false);
    g_NetSlots[serverSlot].server = server;
    if (server->Start(NET_TCP, 0, 4, false) != 0) return -1;
    server->SetId(serverSlot);
    const int32_t clientSlot = NetSocket_AllocSlot();
    auto* client = new vvSocket(NET_TCP);
    client->m_socketId = clientSlot;
    client->AllocReceiveBuffer(NET_GAME_BUFFER);
    g_NetSlots[clientSlot].socket = client;
    if (client->Connect("127.0.0.1", server->m_listener->m_peerPort) != 0) return -1;
    Network_FlushEvents();
    return clientSlot;
}

void BM_FramedPacketsOverLoopback(benchmark::State& state) {
    constexpr int kPackets = 100000, kBatch = 256;
    bench::QuietRunner();
    fw::Form form;
    form.addNativeCode("count");
    form.addObject({.name = "o_net", .events = {{fw::ev_other, NET_EVENT_KIND, {0}}}});
    form.addRoom({.name = "room_net", .instances = {{.object = 0}}});
    if (!bench::LoadGame(form.build(), {CountPacket})) {
        state.SkipWithError("the loader refused the file");
        return;
    }
    StartGame();
    const int32_t client = ConnectPair();
    if (client < 0) {
        state.SkipWithError("no loopback connection");
        EndGame_();
        return;
    }
    const std::vector<uint8_t> payload(1024, 0x5a);
    vvSocket* socket = g_NetSlots[client].socket;
    for (auto _ : state) {
        g_Packets = 0;
        for (int sent = 0; sent < kPackets;) {
            const int batch = kPackets - sent < kBatch ? kPackets - sent : kBatch;
            for (int i = 0; i < batch; ++i) socket->SendPacket(payload.data(), static_cast<int32_t>(payload.size()));
            sent += batch;
            // The step reads what came; every packet of the batch reaches the instance.
            while (g_Packets < sent) Network_Tick();
        }
    }
    state.SetItemsProcessed(state.iterations() * kPackets);
    state.counters["packets_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kPackets, benchmark::Counter::kIsRate);
    EndGame_();
}
BENCHMARK(BM_FramedPacketsOverLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

// One acknowledgement of 255 numbers while `n` packets wait, through the receive path.
void BM_ReliableAckAmongPending(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    bench::QuietRunner();
    std::vector<uint8_t> ack(NET_RELY_HEADER + 255 * 4);
    const std::vector<uint8_t> payload(64, 1);
    for (auto _ : state) {
        state.PauseTiming();
        Net_ReliableReset();
        // Sent through no socket: the packets wait all the same.
        for (int i = 0; i < n; ++i) Net_SendReliable(-1, "127.0.0.1", 9, payload.data(), 64);
        Net_PutU32(ack.data() + 4, NET_RELY_ACKS);
        Net_PutU32(ack.data() + 8, 1u << 30);
        for (uint32_t k = 0; k < 255; ++k) Net_PutU32(ack.data() + 12 + k * 4, 1 + k * (n / 255 + 1));
        Net_PutU32(ack.data(), Net_ReliableCheck(ack.data(), static_cast<int32_t>(ack.size())));
        int32_t size = 0;
        state.ResumeTiming();
        Net_ReliableReceive(0, ack.data(), static_cast<int32_t>(ack.size()), "127.0.0.1", 9, &size);
    }
    Net_ReliableReset();
}
BENCHMARK(BM_ReliableAckAmongPending)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
