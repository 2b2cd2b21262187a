// Pixel read-back from the device and writes into textures: rectangles of the
// current render target or of a texture as 32-bit pixels (memory order blue,
// green, red, alpha; rows from the top, no padding) in a cleared memory-manager
// block the caller frees, and copies between textures on the device. Every
// routine flushes the vertex batch first, so pending drawing is on the target.
#pragma once

#include <cstdint>

struct DeviceTexture;

// Reads x, y, width, height of the current target, whose size is targetWidth x
// targetHeight: the texture in target slot 0 when a surface is the target, else
// the back buffer. The rectangle is cut to the target and to the source
// (negative x and y become 0) and the final width and height are written back.
// Null when nothing is left or nothing could be read.
uint32_t* GR_Screen_ReadPixels(int32_t targetWidth, int32_t targetHeight, int32_t x, int32_t y, int32_t* width,
                               int32_t* height);

// A block of width x height pixels (the size asked for) holding the part of the
// rectangle that lies on the texture; the rest stays clear. Negative x and y
// become 0. Null for an empty or oversized request, or when nothing could be read.
uint32_t* GR_Texture_ReadPixels(DeviceTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
// Writes rows of `width` pixels into the rectangle, cut to the texture.
void GR_Texture_WritePixels(const uint32_t* pixels, DeviceTexture* texture, int32_t x, int32_t y, int32_t width,
                            int32_t height);
// Copies the source rectangle (sx, sy, width, height) to (x, y) of the
// destination. Negative positions move the other side and shorten the
// rectangle; it is then cut to fit both textures.
void GR_Texture_CopyRect(DeviceTexture* destination, int32_t x, int32_t y, DeviceTexture* source, int32_t sx,
                         int32_t sy, int32_t width, int32_t height);
