// The SHA-1 digest (FIPS 180-1). Call SHA1_Reset, any number of SHA1_Input,
// SHA1_Result; the digest is the five words, each written highest byte first.
#pragma once

#include <cstddef>
#include <cstdint>

struct SHA1Context {
    uint32_t digest[5];
    uint32_t lengthLow;   // bits taken in so far
    uint32_t lengthHigh;
    unsigned char block[64];
    int32_t blockIndex;   // bytes waiting in the block
    int32_t computed;     // set once the result has been made
    int32_t corrupted;    // set on misuse or length overflow
};

void SHA1_Reset(SHA1Context* context);
// Input after SHA1_Result, or into a corrupted context, marks it corrupted.
void SHA1_Input(SHA1Context* context, const void* bytes, size_t length);
// 1 on success, 0 when the context is corrupted. The first call pads the message.
int SHA1_Result(SHA1Context* context);
void SHA1_ProcessBlock(SHA1Context* context);
void SHA1_PadMessage(SHA1Context* context);
