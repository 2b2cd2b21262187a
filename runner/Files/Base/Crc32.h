// CRC-32 (reflected polynomial 0xEDB88320) for hashing names and checking data.
// The register starts at 0xFFFFFFFF and is not inverted at the end.
#pragma once

#include <cstddef>
#include <cstdint>

void Crc32_InitTable();
// Null or empty text gives 0xFFFFFFFF.
uint32_t Crc32_String(const char* text);
// A length below 1 gives 0xFFFFFFFF.
uint32_t Crc32_Buffer(const void* data, int64_t length);
