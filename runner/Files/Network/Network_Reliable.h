// Reliable UDP over a game socket whose reliable flag is on: datagrams go out
// numbered and checksummed (a 12-byte header {check, type, sequence}), the
// receiver drops damaged ones and duplicates and acknowledges what it took in
// batches, and the sender sends again what is not acknowledged.
//
// Check value: the CRC-32 register (not inverted) over the datagram from byte 4.
// Types: 0 plain (payload from byte 8), 1 data, 2 acknowledgements (the
// acknowledged sequence numbers, u32 each, after the header).
//
// Acknowledgements are neither resent nor acknowledged themselves (two peers
// would otherwise trade acknowledgements for ever); a lost one is made good
// because a duplicate data packet is acknowledged again. A packet is sent again
// at most NET_RELY_MAX_RESENDS times, and the lists are bounded, so a vanished
// or hostile peer cannot make them grow without end. A peer's record is kept
// while the peer may still resend (NET_RELY_PEER_LIFE_US after its last
// datagram): a full table of live peers takes no packet from a new one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t NET_RELY_HEADER = 12;
constexpr int32_t NET_RELY_RING = 255;
constexpr int64_t NET_RELY_RESEND_US = 3000000;
constexpr int64_t NET_RELY_ACK_US = 1000000;
constexpr int32_t NET_RELY_MAX_RESENDS = 10;
constexpr size_t NET_RELY_MAX_PENDING = 65536;
constexpr size_t NET_RELY_MAX_PENDING_BYTES = 32 * 1024 * 1024;
constexpr size_t NET_RELY_MAX_PEERS = 256;
// How long a peer's record outlives its last datagram: past the last resend a
// sender makes of its packets, so that no resent packet is delivered twice.
constexpr int64_t NET_RELY_PEER_LIFE_US = (NET_RELY_MAX_RESENDS + 2) * NET_RELY_RESEND_US;

enum NetReliableType : uint32_t { NET_RELY_PLAIN = 0, NET_RELY_DATA = 1, NET_RELY_ACKS = 2 };

// Payload bytes sent, or -4.
int Net_SendReliable(int32_t socketId, const char* address, int32_t port, const uint8_t* data, int32_t size);
// The payload to deliver (offset into `datagram`, its length in *payloadSize),
// or null for a damaged, duplicate, acknowledgement or unknown datagram.
const uint8_t* Net_ReliableReceive(int32_t socketId, const uint8_t* datagram, int32_t size, const std::string& sender,
                                   int32_t port, int32_t* payloadSize);
// Once per step: flushes due acknowledgements, sends again one due packet.
void Net_ReliablePass();
// Forgets every pending packet and peer, and starts the sequence again (tests, exit).
void Net_ReliableReset();
size_t Net_ReliablePendingCount();
size_t Net_ReliablePeerCount();
// The check value of a datagram (bytes from 4 to the end).
uint32_t Net_ReliableCheck(const uint8_t* datagram, int32_t size);
