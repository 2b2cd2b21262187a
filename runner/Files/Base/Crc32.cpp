// CRC-32, byte at a time over a 256-entry table.
#include "Files/Base/Crc32.h"

#include <array>
#include <cstring>

namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// Filled at compile time, so a CRC asked for before start-up reaches
// Crc32_InitTable is still right.
constinit std::array<uint32_t, 256> g_CrcTable = MakeTable();

uint32_t Update(uint32_t crc, const unsigned char* p, int64_t length) {
    for (int64_t i = 0; i < length; ++i) crc = g_CrcTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

}  // namespace

void Crc32_InitTable() { g_CrcTable = MakeTable(); }

uint32_t Crc32_String(const char* text) {
    if (!text) return 0xFFFFFFFFu;
    return Update(0xFFFFFFFFu, reinterpret_cast<const unsigned char*>(text), static_cast<int64_t>(std::strlen(text)));
}

uint32_t Crc32_Buffer(const void* data, int64_t length) {
    if (!data || length < 1) return 0xFFFFFFFFu;
    return Update(0xFFFFFFFFu, static_cast<const unsigned char*>(data), length);
}
