// The image format check: the magic number at the start of a block tells its
// format, and nothing shorter than the whole magic number passes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Graphics_API/Image_Codecs.h"
#include "Files/Platform/Image_Format.h"
#include "ImageFiles.h"
#include "Platform/MemoryManager.h"

namespace {

// Feeds whole files from the in-memory encoders, hand-written magic numbers and near misses to
// Image_FormatOf and compares its answer. Most inputs are rows of one table; separate tests cover
// a size shorter than the data, a null pointer, and a file from the program's own PNG writer.
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// One black and one white pixel: the two colours fill the smallest possible GIF palette exactly.
std::vector<uint8_t> TwoPixelGif() {
    images::GifSpec gif(2, 1);
    gif.palette = {{0, 0, 0}, {255, 255, 255}};
    gif.raster = {0, 1};
    return images::MakeGif(gif);
}

// One input and the expected answer; what is printed when the row fails.
struct FormatCase {
    const char* what;
    std::vector<uint8_t> data;
    ImageFormat format;
};

TEST(ImageFormat, MagicNumberTellsTheFormat) {
    const std::vector<uint8_t> pixel = {1, 2, 3, 255};
    const std::vector<FormatCase> cases = {
        {"a PNG file", images::MakePng(1, 1, PNG_FORMAT_RGBA, pixel), ImageFormat::PNG},
        {"the PNG signature's first four bytes", Bytes("\x89PNG"), ImageFormat::PNG},
        {"three bytes of the PNG signature", Bytes("\x89PN"), ImageFormat::Unknown},
        {"a JPEG file", images::MakeJpeg(8, 8, 3, std::vector<uint8_t>(8 * 8 * 3, 100), false), ImageFormat::JPEG},
        {"start of image and a marker", Bytes("\xFF\xD8\xFF"), ImageFormat::JPEG},
        {"start of image alone", Bytes("\xFF\xD8"), ImageFormat::Unknown},
        {"a GIF file", TwoPixelGif(), ImageFormat::GIF},
        {"GIF87a", Bytes("GIF87a"), ImageFormat::GIF},
        {"GIF without its version", Bytes("GIF"), ImageFormat::Unknown},
        {"gif in small letters", Bytes("gif89a"), ImageFormat::Unknown},
        {"a BMP file header", Bytes(std::string("BM") + std::string(12, '\0')), ImageFormat::BMP},
        {"B alone", Bytes("B"), ImageFormat::Unknown},
        {"a raw pixel blob", Bytes(std::string("RAW ") + std::string(16, '\0')), ImageFormat::Raw},
        {"RAW without its space", Bytes("RAW"), ImageFormat::Unknown},
        {"text", Bytes("hello, world"), ImageFormat::Unknown},
        {"the PNG signature one byte in", Bytes(" \x89PNG\r\n\x1a\n"), ImageFormat::Unknown},
        {"zero bytes", std::vector<uint8_t>(64, 0), ImageFormat::Unknown},
        {"nothing", {}, ImageFormat::Unknown},
    };
    for (const FormatCase& c : cases) {
        // The rows share one expectation, so the trace is what tells them apart in a failure.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Image_FormatOf(c.data.data(), c.data.size()), c.format);
    }
}

TEST(ImageFormat, ReadsOnlyTheBytesItIsGiven) {
    // A size shorter than the magic number wins over the bytes behind it, and null data is no image.
    const std::vector<uint8_t> png = Bytes("\x89PNG\r\n\x1a\n");
    // The buffer really holds the full signature, so only the size argument can make the answer
    // Unknown. The loop ends at 3 because four bytes are already enough, as a row of the table
    // shows.
    for (size_t n = 0; n < 4; ++n) EXPECT_EQ(Image_FormatOf(png.data(), n), ImageFormat::Unknown) << n;
    // The size claims 100 bytes, so the pointer has to be checked before any of them is read.
    EXPECT_EQ(Image_FormatOf(nullptr, 100), ImageFormat::Unknown);
}

TEST(ImageFormat, TheRunnersPngWriterWritesAPng) {
    const uint8_t rgba[4] = {10, 20, 30, 255};
    size_t size = 0;
    uint8_t* file = PNG_Encode(rgba, 1, 1, &size);
    // Fatal, since the next line would read through the pointer.
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Image_FormatOf(file, size), ImageFormat::PNG);
    // The buffer comes from the program's own allocator and goes back to it, not to free().
    MemoryManager_Free(file);
}

}  // namespace
