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
// One step of WELL512a.
uint32_t Random_Next();
// Uniform in [0, x).
double Random_Real(double x);
// Random_Next() modulo |n|; 0 for n == 0.
uint32_t Random_Int(int32_t n);
// Two outputs as one 63-bit number (first the low word, then the high word),
// modulo |n|, with the sign of n: 0 .. n-1 for n > 0, -(|n|-1) .. 0 for n < 0;
// 0 for n == 0.
int64_t Random_Int64Below(int64_t n);
