// Size limits every image decoder and bitmap applies before it allocates pixels:
// a file or a game-code call that claims a larger image is refused. Loads are
// also bounded in total: a decoded image may not take the runner past a share
// of the machine's memory.
#pragma once

#include <cstdint>

constexpr int32_t IMAGE_MAX_SIDE = 16384;
constexpr int64_t IMAGE_MAX_PIXELS = int64_t(1) << 26;  // 256 MB of 32-bit pixels

// True when width x height is a size the runner will hold as 32-bit pixels.
inline bool Image_SizeAllowed(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= IMAGE_MAX_SIDE && height <= IMAGE_MAX_SIDE &&
           width * height <= IMAGE_MAX_PIXELS;
}

// True when the runner, holding what it holds now (the memory manager's total),
// may also hold width x height 32-bit pixels within its share of memory (half
// of the machine's physical memory). The image decoders ask before they
// allocate; a refused image fails its load as a file that does not decode.
bool Image_LoadFitsInMemory(int64_t width, int64_t height);
// The bytes that share is: half of the physical memory, or the budget a test
// set (0 returns to the share).
int64_t Image_MemoryBudget();
void Image_SetMemoryBudget(int64_t bytes);
