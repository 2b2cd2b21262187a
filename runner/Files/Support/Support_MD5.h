// The MD5 digest (RFC 1321). Call MD5_Init, any number of MD5_Update, MD5_Final;
// the 16 digest bytes are then in the context.
#pragma once

#include <cstddef>
#include <cstdint>

struct MD5Context {
    uint32_t bits[2];      // bits taken in so far, low word first
    uint32_t state[4];
    unsigned char in[64];  // the block being filled
    unsigned char digest[16];
};

void MD5_Init(MD5Context* context);
void MD5_Update(MD5Context* context, const void* bytes, size_t length);
void MD5_Final(MD5Context* context);
// One 64-byte block into the state; its 16 words are read little-endian.
void MD5_Transform(uint32_t state[4], const unsigned char block[64]);
