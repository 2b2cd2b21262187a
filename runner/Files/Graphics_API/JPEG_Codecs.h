// Image decoding from memory (JPEG, GIF) and PNG writing. Decoded pixels are
// 32-bit with the memory order blue, green, red, alpha, rows from the top, in a
// memory-manager block the caller frees. Every decoder refuses input that ends
// early, images larger than the runner's limits (Image_Limits.h) and colour
// indices outside the palette: the result is then null and the sizes -1.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t* JPEG_Decode(const void* data, size_t size, int32_t* width, int32_t* height);
// The first image of a GIF on its logical screen, through the global colour map
// (the image's own map when there is none); the transparent index of the image's
// graphics-control extension gets alpha 0, and so does the screen outside the image.
uint32_t* GIF_Decode(const void* data, size_t size, int32_t* width, int32_t* height);

// Encodes width x height pixels in the byte order red, green, blue, alpha as an
// 8-bit RGBA PNG into a new memory-manager block; null on failure.
uint8_t* PNG_Encode(const void* pixels, int32_t width, int32_t height, size_t* sizeOut);
// Writes the PNG as the save-area file of that name (through a temporary file,
// so a failure keeps the old file). False on failure; the messages go to the log.
bool write_png_file(const char* name, const void* pixels, int32_t width, int32_t height);
