// WELL512a with its seeding.
#include "Files/Base/Random.h"

namespace {

constexpr RandomState SeededState(uint32_t seed) {
    RandomState s{};
    s.seed = seed;
    uint32_t x = seed;
    for (uint32_t& word : s.state) {
        x = ((x * 214013u + 2531011u) >> 16) & 0x7FFFu;
        word = x;
    }
    s.index = 0;
    return s;
}

}  // namespace

// Constant-initialised, so the generator is ready before any other static
// object could ask it for a number.
constinit RandomState g_RandomState = SeededState(0);

uint32_t Random_SetSeed(uint32_t seed) {
    g_RandomState = SeededState(seed);
    return seed;
}

uint32_t Random_GetSeed() { return g_RandomState.seed; }

uint32_t Random_Int(int32_t n) {
    // |INT32_MIN| does not fit an int32, so the magnitude is taken unsigned.
    uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    uint32_t r = Random_Next();
    return magnitude == 0 ? 0 : r % magnitude;
}

int64_t Random_Int64Below(int64_t n) {
    const uint64_t low = Random_Next();
    const uint64_t high = Random_Next();
    const uint64_t bits = ((high << 32) | low) & ~(1ull << 63);
    const uint64_t magnitude = n < 0 ? 0ull - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    if (magnitude == 0) return 0;
    const int64_t r = static_cast<int64_t>(bits % magnitude);
    return n < 0 ? -r : r;
}
