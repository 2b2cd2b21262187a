// The image codecs: the PNG, JPEG and GIF decoders from memory and the PNG
// writer (PNG_Decode.cpp, JPEG_Decode.cpp, GIF_Decode.cpp, PNG_Write.cpp); which
// format a block holds is told by Files/Platform/Image_Format.h. Every decoder
// gives 32-bit pixels in the memory order blue, green, red, alpha, rows top to
// bottom without padding. Input is untrusted: a decoder never reads past the
// bytes it is given and fails (null / false) on anything it cannot decode.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/MemoryManager.h"

// A PNG being decoded, or the one held by the PNG loader.
struct DecodedPNG {
    uint8_t status = 0;  // set to 1 when decoding failed
    const uint8_t* data = nullptr;
    size_t size = 0;
    int32_t width = 0, height = 0;
    void* decoder = nullptr;  // the libpng read structures
    void* info = nullptr;
    void* endInfo = nullptr;
    uint8_t* pixels = nullptr;  // height rows of width*4 bytes (C runtime allocation)
    uint8_t** rows = nullptr;   // one pointer per row into pixels
    // A block of the caller's that the pixels are decoded into, grown when too
    // small once the image has passed its checks (then `pixels` points into it
    // and the record does not free it): images decoded one after another reuse
    // memory already mapped and written instead of fresh pages.
    struct PNGBuffer* reuse = nullptr;
};

// A decode buffer kept by its owner between images (C runtime allocation).
struct PNGBuffer {
    uint8_t* block = nullptr;
    size_t bytes = 0;
};

// Decodes `record->data` (`record->size` bytes) into the record's pixels.
// Failures log "ReadPNG :: a PNG error occured" (and "Not a PNG" for a wrong
// signature), set status 1 and leave no pixels.
bool ReadPNG(DecodedPNG* record);
// Releases what ReadPNG made in the record (its pixels included, unless they
// are in the record's reused buffer).
void PNG_FreeRecord(DecodedPNG* record);
void PNG_FreeBuffer(PNGBuffer* buffer);
// Reads only the header: true with the image's size when `data` starts with a
// PNG signature and a well-formed header chunk.
bool PNG_ReadSize(const void* data, size_t size, int32_t* width, int32_t* height);

// The PNG loader: decodes into the one held image and returns its pixels; the
// same data again returns the held image. Other data replace the held image (its
// pixels are freed). On failure the sizes are -1 and the result null.
uint8_t* PNG_LoadImage(const void* data, size_t size, int32_t* width, int32_t* height);
void PNG_FreeImage();
// Why the last image that failed to load on this thread failed ("IHDR: CRC
// error", "not a PNG, JPEG or GIF image", ...), for the loaders' log lines.
const char* Image_LastFailure();
void Image_SetFailure(const char* reason);

// JPEG and GIF from memory; both refuse input that ends early, images larger
// than the runner's limits (Image_Limits.h) and colour indices outside the
// palette (null, sizes -1). Results are memory-manager blocks the caller frees.

uint32_t* JPEG_Decode(const void* data, size_t size, int32_t* width, int32_t* height);
// The first image of a GIF on its logical screen, through the global colour map
// (the image's own map when there is none); the transparent index of the image's
// graphics-control extension gets alpha 0, and so does the screen outside the image.
uint32_t* GIF_Decode(const void* data, size_t size, int32_t* width, int32_t* height);

// Decodes with `decode` (JPEG_Decode or GIF_Decode) and hands the pixels to
// use(pixels, width, height), freeing them after; false when nothing decodes,
// else what `use` gives.
template <typename Use>
bool Image_DecodeAndUse(uint32_t* (*decode)(const void*, size_t, int32_t*, int32_t*), const void* data, size_t size,
                        Use use) {
    int32_t w = 0, h = 0;
    uint32_t* pixels = decode(data, size, &w, &h);
    if (!pixels) {
        Image_SetFailure(decode == GIF_Decode ? "GIF data that do not decode" : "JPEG data that do not decode");
        return false;
    }
    const bool ok = use(static_cast<const uint32_t*>(pixels), w, h);
    MemoryManager_Free(pixels);
    return ok;
}

// Encodes width x height pixels in the byte order red, green, blue, alpha as an
// 8-bit RGBA PNG into a new memory-manager block; null on failure.
uint8_t* PNG_Encode(const void* pixels, int32_t width, int32_t height, size_t* sizeOut);
// Writes the PNG as the save-area file of that name (through a temporary file,
// so a failure keeps the old file). False on failure; the messages go to the log.
bool write_png_file(const char* name, const void* pixels, int32_t width, int32_t height);
