// Helpers of the texture tests: the log captured, page entries and PNGs made in code.
#pragma once

#include <png.h>

#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "GraphicsFixture.h"

namespace gfx {

// A corrupt-data report turned into an exception (Form_SetCorruptHandler(ThrowCorrupt)),
// so that a test sees the message and the process lives on.
struct Corrupt {
    std::string message;
};
[[noreturn]] inline void ThrowCorrupt(const char* message) { throw Corrupt{message}; }

// Everything the runner's consoles print while it lives.
class LogCapture {
public:
    LogCapture() {
        Text().clear();
        Console_SetDebuggerSink([](const char* text, size_t n) { Text().append(text, n); });
    }
    ~LogCapture() { Console_SetDebuggerSink(nullptr); }
    static std::string& Text() {
        static std::string text;
        return text;
    }
    static int Count(const std::string& what) {
        int n = 0;
        for (size_t at = Text().find(what); at != std::string::npos; at = Text().find(what, at + 1)) ++n;
        return n;
    }
};

// The recording device's pixels of a device texture.
inline const std::vector<uint32_t>& PixelsOf(RecordingDevice* dev, const DeviceTexture* t) {
    static const std::vector<uint32_t> none;
    auto it = dev->textures.find(t->gpu.id);
    return it == dev->textures.end() ? none : it->second;
}

// A PNG written by libpng itself: colour type, bit depth, rows of raw samples, and
// an optional palette / transparency.
inline std::vector<uint8_t> LibpngEncode(int w, int h, int colourType, int depth, const std::vector<uint8_t>& samples,
                                         const std::vector<png_color>& palette = {},
                                         const std::vector<uint8_t>& trans = {}, bool interlace = false) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t n) {
            auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, w, h, depth, colourType, interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!trans.empty()) png_set_tRNS(png, info, trans.data(), static_cast<int>(trans.size()), nullptr);
    png_write_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> rows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) rows[static_cast<size_t>(y)] = const_cast<png_bytep>(samples.data()) + rowBytes * y;
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace gfx
