// The magic numbers of the image formats the runner reads (see Image_Format.h).
#include "Files/Platform/Image_Format.h"

#include <cstring>

namespace {

struct Magic {
    ImageFormat format;
    const char* bytes;
    size_t length;
};

// A new format is a new row; no magic number here is the start of another.
constexpr Magic MAGIC[] = {
    {ImageFormat::PNG, "\x89PNG", 4},        // the signature's first four bytes
    {ImageFormat::JPEG, "\xFF\xD8\xFF", 3},  // start of image, then the first marker
    {ImageFormat::GIF, "GIF8", 4},           // "GIF87a" and "GIF89a"
    {ImageFormat::BMP, "BM", 2},
    {ImageFormat::Raw, "RAW ", 4},  // the runner's own blob of raw pixels
};

}  // namespace

ImageFormat Image_FormatOf(const void* data, size_t size) {
    if (!data) return ImageFormat::Unknown;
    for (const Magic& m : MAGIC)
        if (size >= m.length && std::memcmp(data, m.bytes, m.length) == 0) return m.format;
    return ImageFormat::Unknown;
}
