// The MD5 digest (RFC 1321).
#include "Files/Support/Support_MD5.h"

#include <cstring>

namespace {

// Computes a 16-byte MD5 digest over input that may arrive in pieces of any size. MD5_Update
// gathers bytes in the context's 64-byte block and hands each full block to MD5_Transform, which
// folds it into the four state words. MD5_Final sends the padding and the bit count through the
// same MD5_Update path, then writes the state out lowest byte first. All progress lives in the
// context, so MD5_Init has to come first, and a finished context needs it again before another
// message.
uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Per-round shift amounts and the sine-derived constants of RFC 1321.
const int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                        5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                        4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                        6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

}  // namespace

void MD5_Init(MD5Context* context) {
    context->bits[0] = context->bits[1] = 0;
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
    std::memset(context->in, 0, sizeof context->in);
    std::memset(context->digest, 0, sizeof context->digest);
}

void MD5_Transform(uint32_t state[4], const unsigned char block[64]) {
    uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = block[4 * i] | (block[4 * i + 1] << 8) | (block[4 * i + 2] << 16) |
               (static_cast<uint32_t>(block[4 * i + 3]) << 24);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        switch (i / 16) {
            case 0: f = (b & c) | (~b & d); g = i; break;
            // From here on the 16 words are visited in other orders: i = 16 reads word (5 * 16 +
            // 1) % 16 = 1, and i = 17 reads word 6.
            case 1: f = (d & b) | (~d & c); g = (5 * i + 1) % 16; break;
            case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
            default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
        }
        uint32_t next = b + RotateLeft(a + f + kSine[i] + m[g], kShift[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void MD5_Update(MD5Context* context, const void* bytes, size_t length) {
    if (length == 0 || !bytes) return;
    const auto* p = static_cast<const unsigned char*>(bytes);
    // The bytes waiting in the block follow from the bit count, so no separate index is kept:
    // after 70 bytes the count is 560, and (560 >> 3) & 63 is 6.
    size_t used = (context->bits[0] >> 3) & 63;
    uint64_t total = ((static_cast<uint64_t>(context->bits[1]) << 32) | context->bits[0]) + (static_cast<uint64_t>(length) << 3);
    context->bits[0] = static_cast<uint32_t>(total);
    context->bits[1] = static_cast<uint32_t>(total >> 32);
    while (length > 0) {
        size_t take = length < 64 - used ? length : 64 - used;
        std::memcpy(context->in + used, p, take);
        used += take;
        p += take;
        length -= take;
        if (used == 64) {
            MD5_Transform(context->state, context->in);
            used = 0;
        }
    }
}

void MD5_Final(MD5Context* context) {
    // The count is saved before padding, because the MD5_Update calls below go on adding to bits.
    unsigned char count[8];
    for (int i = 0; i < 4; ++i) {
        count[i] = static_cast<unsigned char>(context->bits[0] >> (8 * i));
        count[4 + i] = static_cast<unsigned char>(context->bits[1] >> (8 * i));
    }
    size_t used = (context->bits[0] >> 3) & 63;
    static const unsigned char padding[64] = {0x80};
    // Fills the block up to byte 56, leaving 8 for the count, and adds at least one byte: with 3
    // used it adds 53, with 56 used it adds 64 and so runs into one more block.
    MD5_Update(context, padding, used < 56 ? 56 - used : 120 - used);
    MD5_Update(context, count, 8);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) context->digest[4 * i + j] = static_cast<unsigned char>(context->state[i] >> (8 * j));
}
