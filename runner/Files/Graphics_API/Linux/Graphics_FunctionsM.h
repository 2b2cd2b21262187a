// Pixel read-back from the device: rectangles of the current render target as
// 32-bit pixels (memory order blue, green, red, alpha; rows from the top) in a
// cleared memory-manager block the caller frees.
#pragma once

#include <cstdint>

// Reads x, y, width, height of the current target, whose size is targetWidth x
// targetHeight. The rectangle is cut to the target (negative x and y become 0)
// and the final width and height are written back. Null when nothing is left or
// nothing could be read.
uint32_t* GR_Screen_ReadPixels(int32_t targetWidth, int32_t targetHeight, int32_t x, int32_t y, int32_t* width,
                               int32_t* height);
