// Size limits every image decoder and bitmap applies before it allocates pixels:
// a file or a game-code call that claims a larger image is refused.
#pragma once

#include <cstdint>

constexpr int32_t IMAGE_MAX_SIDE = 16384;
constexpr int64_t IMAGE_MAX_PIXELS = int64_t(1) << 26;  // 256 MB of 32-bit pixels

// True when width x height is a size the runner will hold as 32-bit pixels.
inline bool Image_SizeAllowed(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= IMAGE_MAX_SIDE && height <= IMAGE_MAX_SIDE &&
           width * height <= IMAGE_MAX_PIXELS;
}
