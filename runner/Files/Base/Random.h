// The random generator behind random(), irandom(), choose() and the particles:
// WELL512a over 16 words, seeded through a small linear congruential step.
#pragma once

#include <cstdint>

struct RandomState {
    uint32_t state[16];
    uint32_t index;  // 0 ... 15
    uint32_t seed;   // the seed last set
};

// The one process-wide generator; seeded with 0 before the program starts.
extern RandomState g_RandomState;

uint32_t Random_SetSeed(uint32_t seed);
uint32_t Random_GetSeed();
// One step of WELL512a. In line: random() in compiled game code draws here many times a step.
// The index is read once and written once; the word written first is never the one read after
// it (15 apart), so the sequence is the step's own.
[[gnu::always_inline]] inline uint32_t Random_Next() {
    uint32_t* state = g_RandomState.state;
    const uint32_t index = g_RandomState.index;
    uint32_t a = state[index];
    uint32_t c = state[(index + 13) & 15];
    const uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    c = state[(index + 9) & 15];
    c ^= (c >> 11);
    a = b ^ c;
    state[index] = a;
    const uint32_t d = a ^ ((a << 5) & 0xDA442D24u);
    const uint32_t next = (index + 15) & 15;
    a = state[next];
    const uint32_t out = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    state[next] = out;
    g_RandomState.index = next;
    return out;
}
// Uniform in [0, x).
[[gnu::always_inline]] inline double Random_Real(double x) {
    return static_cast<double>(Random_Next()) * (1.0 / 4294967296.0) * x;
}
// Random_Next() modulo |n|; 0 for n == 0.
uint32_t Random_Int(int32_t n);
// Two outputs as one 63-bit number (first the low word, then the high word),
// modulo |n|, with the sign of n: 0 .. n-1 for n > 0, -(|n|-1) .. 0 for n < 0;
// 0 for n == 0.
int64_t Random_Int64Below(int64_t n);
