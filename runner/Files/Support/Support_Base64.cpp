// The base64 codec.
#include "Files/Support/Support_Base64.h"

namespace {

// Converts bytes to base64 text and back, packing three bytes into a 24-bit group that is cut into
// four 6-bit characters. DecodeChar must stay the exact inverse of this table. Base64_Encode
// checks no output size, so its buffer needs Base64_EncodedSize bytes, while Base64_Decode is
// bounded by the capacity it is given.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DecodeChar(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

// Rounds up to whole groups and adds the terminator: 4 bytes make 2 groups, so 9.
size_t Base64_EncodedSize(size_t count) { return 4 * ((count + 2) / 3) + 1; }

size_t Base64_Encode(const void* bytes, size_t count, char* out) {
    if (!out) return 0;
    const auto* p = static_cast<const unsigned char*>(bytes);
    size_t n = 0;
    if (!p) count = 0;
    for (size_t i = 0; i < count; i += 3) {
        unsigned int group = static_cast<unsigned int>(p[i]) << 16;
        size_t left = count - i;
        if (left > 1) group |= static_cast<unsigned int>(p[i + 1]) << 8;
        if (left > 2) group |= p[i + 2];
        out[n++] = kAlphabet[(group >> 18) & 63];
        out[n++] = kAlphabet[(group >> 12) & 63];
        // Missing bytes become '=': the single byte "M" (77) gives "TQ==".
        out[n++] = left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        out[n++] = left > 2 ? kAlphabet[group & 63] : '=';
    }
    out[n] = '\0';
    return n;
}

size_t Base64_Decode(const char* text, size_t capacity, void* out, bool terminate) {
    if (!text || !out) return 0;
    auto* dest = static_cast<unsigned char*>(out);
    // The test keeps a capacity of 0 from wrapping round to a huge limit.
    size_t limit = capacity > 0 ? capacity - 1 : 0;
    size_t stored = 0;
    auto put = [&](unsigned int byte) {
        // Bytes past the limit are dropped silently, and the returned count leaves them out.
        if (stored < limit) dest[stored++] = static_cast<unsigned char>(byte);
    };
    unsigned int group = 0;
    int have = 0;
    for (const char* c = text; *c; ++c) {
        int v = DecodeChar(*c);
        if (v < 0) break;  // "=", white space or any other character ends the text
        group = (group << 6) | static_cast<unsigned int>(v);
        if (++have == 4) {
            put(group >> 16);
            put((group >> 8) & 255);
            put(group & 255);
            group = 0;
            have = 0;
        }
    }
    // A last group of two or three characters gives one or two bytes.
    if (have == 2) {
        // Two characters carry 12 bits, of which the low 4 are padding: "TQ" is 19 * 64 + 16 =
        // 1232, and 1232 >> 4 = 77.
        put(group >> 4);
    } else if (have == 3) {
        put(group >> 10);
        put((group >> 2) & 255);
    }
    if (terminate && stored < limit) dest[stored] = 0;
    return stored;
}
