// The SHA-1 digest (FIPS 180-1).
#include "Files/Support/Support_SHA1.h"

#include <cstring>

namespace {

// Computes a SHA-1 digest over input that may arrive in pieces. SHA1_Input copies bytes into the
// context's 64-byte block and runs SHA1_ProcessBlock on each full one, which adds the block's
// effect to the five digest words. SHA1_Result pads the message once and reports success or
// corruption. The corrupted flag stays set until SHA1_Reset, which must also come before a first
// or a new message.
uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

void SHA1_Reset(SHA1Context* context) {
    context->digest[0] = 0x67452301;
    context->digest[1] = 0xefcdab89;
    context->digest[2] = 0x98badcfe;
    context->digest[3] = 0x10325476;
    context->digest[4] = 0xc3d2e1f0;
    context->lengthLow = context->lengthHigh = 0;
    context->blockIndex = 0;
    context->computed = 0;
    context->corrupted = 0;
    std::memset(context->block, 0, sizeof context->block);
}

void SHA1_ProcessBlock(SHA1Context* context) {
    static const uint32_t k[4] = {0x5a827999, 0x6ed9eba1, 0x8f1bbcdc, 0xca62c1d6};
    uint32_t w[80];
    for (int t = 0; t < 16; ++t)
        w[t] = (static_cast<uint32_t>(context->block[4 * t]) << 24) | (context->block[4 * t + 1] << 16) |
               (context->block[4 * t + 2] << 8) | context->block[4 * t + 3];
    // Each further word depends on words 3 to 16 places back, so the table has to be filled in
    // rising order.
    for (int t = 16; t < 80; ++t) w[t] = RotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    uint32_t a = context->digest[0], b = context->digest[1], c = context->digest[2], d = context->digest[3],
             e = context->digest[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f;
        if (t < 20)
            f = (b & c) | (~b & d);
        else if (t < 40 || t >= 60)
            f = b ^ c ^ d;
        else
            f = (b & c) | (b & d) | (c & d);
        uint32_t temp = RotateLeft(a, 5) + f + e + w[t] + k[t / 20];
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = temp;
    }
    context->digest[0] += a;
    context->digest[1] += b;
    context->digest[2] += c;
    context->digest[3] += d;
    context->digest[4] += e;
    context->blockIndex = 0;
}

void SHA1_Input(SHA1Context* context, const void* bytes, size_t length) {
    if (length == 0) return;
    // An empty input has already returned above, so it corrupts nothing even after the result was
    // made.
    if (!bytes || context->computed || context->corrupted) {
        context->corrupted = 1;
        return;
    }
    const auto* p = static_cast<const unsigned char*>(bytes);
    while (length > 0) {
        size_t take = 64 - static_cast<size_t>(context->blockIndex);
        if (take > length) take = length;
        // The bit length is 64 bits wide; running past it corrupts the context.
        uint64_t before = (static_cast<uint64_t>(context->lengthHigh) << 32) | context->lengthLow;
        uint64_t after = before + static_cast<uint64_t>(take) * 8;
        if (after < before) {
            context->corrupted = 1;
            return;
        }
        context->lengthLow = static_cast<uint32_t>(after);
        context->lengthHigh = static_cast<uint32_t>(after >> 32);
        std::memcpy(context->block + context->blockIndex, p, take);
        context->blockIndex += static_cast<int32_t>(take);
        p += take;
        length -= take;
        // Processing sets blockIndex back to 0, so between calls it stays below 64 and
        // SHA1_PadMessage has room for its 0x80 byte.
        if (context->blockIndex == 64) SHA1_ProcessBlock(context);
    }
}

void SHA1_PadMessage(SHA1Context* context) {
    int i = context->blockIndex;
    context->block[i++] = 0x80;
    // The bit count needs bytes 56 to 63. With 55 bytes waiting i is now 56 and one block is
    // enough; with 56 waiting it is 57, so this block is filled with zeros and the count goes into
    // a second one.
    if (i > 56) {
        while (i < 64) context->block[i++] = 0;
        SHA1_ProcessBlock(context);
        i = 0;
    }
    while (i < 56) context->block[i++] = 0;
    for (int j = 0; j < 4; ++j) {
        context->block[56 + j] = static_cast<unsigned char>(context->lengthHigh >> (24 - 8 * j));
        context->block[60 + j] = static_cast<unsigned char>(context->lengthLow >> (24 - 8 * j));
    }
    SHA1_ProcessBlock(context);
}

int SHA1_Result(SHA1Context* context) {
    if (context->corrupted) return 0;
    // Padding changes the digest, so it runs only once; later calls leave the five words alone and
    // return 1 again.
    if (!context->computed) {
        SHA1_PadMessage(context);
        std::memset(context->block, 0, sizeof context->block);
        context->lengthLow = context->lengthHigh = 0;
        context->computed = 1;
    }
    return 1;
}
