// Image files: JPEG and GIF decoding from memory, PNG writing, and every decoder
// fed mutated and truncated files (run under the sanitizers in CI).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>

#include "Files/FilesFixture.h"
#include "Files/Graphics_API/Image_Codecs.h"
#include "Files/Platform/Image_Limits.h"
#include "ImageFiles.h"
#include "Platform/MemoryManager.h"

namespace {

// Declared ahead of its definition beside the fuzz tests because the memory share test puts it in
// a table with JPEG_Decode and GIF_Decode, which needs the same signature.
uint32_t* DecodePngCopy(const void* data, size_t size, int32_t* w, int32_t* h);

// Owns one decoded block and frees it on leaving the scope, also when a failed ASSERT returns
// early from the test. Use one object per decode: a second result assigned to pixels would lose
// the first block. The sizes start at 0, so a -1 seen later was written by the decoder.
struct Decoded {
    uint32_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    ~Decoded() { MemoryManager_Free(pixels); }
    // The offset is added to a uint32_t pointer, so it counts pixels, and the cast then exposes
    // the four channel bytes. At width 16, Bytes(5, 3) is pixel 53, byte 212.
    const uint8_t* Bytes(int x, int y) const { return reinterpret_cast<const uint8_t*>(pixels + y * width + x); }
};

// All pixels share one colour, leaving the lossy coding no detail to lose, so the channels can be
// compared exactly. Three different values make a swapped channel show.
TEST(ImageCodecsJpeg, RgbPixelBecomesBlueGreenRedAlphaInMemory) {
    const std::vector<uint8_t> samples = [] {
        std::vector<uint8_t> s;
        for (int i = 0; i < 16 * 8; ++i) s.insert(s.end(), {10, 20, 30});
        return s;
    }();
    for (bool progressive : {false, true}) {
        const auto file = images::MakeJpeg(16, 8, 3, samples, progressive);
        Decoded d;
        d.pixels = JPEG_Decode(file.data(), file.size(), &d.width, &d.height);
        ASSERT_NE(d.pixels, nullptr);
        EXPECT_EQ(d.width, 16);
        EXPECT_EQ(d.height, 8);
        const uint8_t* p = d.Bytes(5, 3);
        EXPECT_EQ(p[0], 30);
        EXPECT_EQ(p[1], 20);
        EXPECT_EQ(p[2], 10);
        EXPECT_EQ(p[3], 255);
    }
}

TEST(ImageCodecsJpeg, GreyGivesEqualChannels) {
    const auto file = images::MakeJpeg(8, 8, 1, std::vector<uint8_t>(64, 77));
    Decoded d;
    d.pixels = JPEG_Decode(file.data(), file.size(), &d.width, &d.height);
    ASSERT_NE(d.pixels, nullptr);
    // Grey 77 is 0x4D, repeated in the three colour channels under an opaque alpha.
    EXPECT_EQ(d.pixels[9], 0xFF4D4D4Du);
}

// Failure has two signs, a null result and both sizes set to -1. The sizes start at 0 in each
// round, so a decoder that left them alone would fail too. In the empty case data() may itself be
// null, with size 0.
TEST(ImageCodecsJpeg, BrokenInputGivesNullAndKeepsTheProcess) {
    const auto file = images::MakeJpeg(32, 32, 3, std::vector<uint8_t>(32 * 32 * 3, 99));
    struct Case { const char* what; std::vector<uint8_t> bytes; } cases[] = {
        {"empty", {}},
        {"not a JPEG", {'G', 'I', 'F', '8', '9', 'a', 0, 0}},
        {"header only", std::vector<uint8_t>(file.begin(), file.begin() + 20)},
        {"ends inside the scan", std::vector<uint8_t>(file.begin(), file.end() - 40)},
    };
    for (const Case& c : cases) {
        int32_t w = 0, h = 0;
        EXPECT_EQ(JPEG_Decode(c.bytes.data(), c.bytes.size(), &w, &h), nullptr) << c.what;
        EXPECT_EQ(w, -1) << c.what;
        EXPECT_EQ(h, -1) << c.what;
    }
}

// Data that libjpeg can only read by padding or skipping (it warns of corrupt
// data and goes on) is refused: a file cut short is not an image of its
// header's size.
TEST(ImageCodecsJpeg, CorruptDataIsRefusedNotPadded) {
    // The sample values keep changing, which makes the scan data long. The cut at half the file
    // needs that to land among the scan data and not in the tables before it.
    std::vector<uint8_t> samples;
    for (int i = 0; i < 64 * 64 * 3; ++i) samples.push_back(uint8_t(i * 31));
    const auto file = images::MakeJpeg(64, 64, 3, samples);
    // The JPEG end marker. With it put back after the cut, the file ends formally as it should, so
    // the refusal has to come from the missing scan data.
    const std::vector<uint8_t> end = {0xFF, 0xD9};
    auto endedEarly = std::vector<uint8_t>(file.begin(), file.begin() + file.size() / 2);
    endedEarly.insert(endedEarly.end(), end.begin(), end.end());
    // Drops the two bytes of the end marker, so that the three stray bytes come between the scan
    // data and the marker added again below.
    auto extraneous = std::vector<uint8_t>(file.begin(), file.end() - 2);
    for (uint8_t b : {'a', 'b', 'c'}) extraneous.push_back(b);
    extraneous.insert(extraneous.end(), end.begin(), end.end());
    // A small body under a header that claims 4096 x 1024.
    auto claims = images::MakeJpeg(8, 8, 1, std::vector<uint8_t>(64, 1));
    // From the FF of the frame header marker, bytes 2 and 3 are the length, 4 the precision, 5 and
    // 6 the height, 7 and 8 the width. The loop bound keeps i + 8, the furthest byte written,
    // inside the file.
    for (size_t i = 0; i + 8 < claims.size(); ++i)
        if (claims[i] == 0xFF && claims[i + 1] == 0xC0) {
            claims[i + 5] = 0x04, claims[i + 6] = 0x00;  // height 1024
            claims[i + 7] = 0x10, claims[i + 8] = 0x00;  // width 4096
            break;
        }
    // The table holds references, so the three vectors have to outlive it.
    struct Case {
        const char* what;
        const std::vector<uint8_t>& bytes;
    } cases[] = {{"cut inside the scan, then the end marker", endedEarly},
                 {"bytes before the end marker", extraneous},
                 {"a header larger than its data", claims}};
    for (const Case& c : cases) {
        Decoded d;
        d.pixels = JPEG_Decode(c.bytes.data(), c.bytes.size(), &d.width, &d.height);
        EXPECT_EQ(d.pixels, nullptr) << c.what;
        EXPECT_EQ(d.width, -1) << c.what;
    }
    // The unedited file must decode, or the refusals above could come from the samples or the
    // writer and prove nothing about the damage.
    Decoded whole;
    whole.pixels = JPEG_Decode(file.data(), file.size(), &whole.width, &whole.height);
    EXPECT_NE(whole.pixels, nullptr);
}

// Every decoder refuses an image that would take the runner past its share of
// memory, counting what it already holds.
TEST(ImageCodecs, LoadsStayWithinTheMemoryShare) {
    EXPECT_GT(Image_MemoryBudget(), 0);
    const int side = 512;  // 1 MiB of pixels
    images::GifSpec gif(side, side);
    gif.palette = {{1, 2, 3}, {4, 5, 6}};
    gif.raster.assign(size_t(side) * side, 1);
    std::vector<uint8_t> rgba(size_t(side) * side * 4, 200);
    // Same order as the decoders below, since both arrays are read with one index. A failure
    // prints that index: 0 is JPEG, 1 GIF, 2 PNG.
    const std::vector<uint8_t> files[] = {images::MakeJpeg(side, side, 1, std::vector<uint8_t>(size_t(side) * side, 9)),
                                          images::MakeGif(gif), images::MakePng(side, side, PNG_FORMAT_RGBA, rgba)};
    uint32_t* (*decoders[])(const void*, size_t, int32_t*, int32_t*) = {JPEG_Decode, GIF_Decode, DecodePngCopy};
    for (int i = 0; i < 3; ++i) {
        // The limit is set relative to what is held now. The pixels need 512 * 512 * 4 = 1048576
        // bytes and only 524288 are left, so the load must fail; the 8 MiB allowed further down
        // has room for it.
        Image_SetMemoryBudget(MemoryManager_GetTotal() + 512 * 1024);
        Decoded refused;
        refused.pixels = decoders[i](files[i].data(), files[i].size(), &refused.width, &refused.height);
        EXPECT_EQ(refused.pixels, nullptr) << i;
        Image_SetMemoryBudget(MemoryManager_GetTotal() + 8 * 1024 * 1024);
        // Freed at the end of each round, so the next decoder's limits are worked out without this
        // block in the total.
        Decoded fits;
        fits.pixels = decoders[i](files[i].data(), files[i].size(), &fits.width, &fits.height);
        EXPECT_NE(fits.pixels, nullptr) << i;
        EXPECT_EQ(fits.width, side) << i;
    }
    // The budget outlives the test body; without this call the last limit would still apply to
    // tests run later in the same process.
    Image_SetMemoryBudget(0);
}

TEST(ImageCodecsJpeg, HugeDimensionsAreRefused) {
    auto file = images::MakeJpeg(8, 8, 1, std::vector<uint8_t>(64, 1));
    // The SOF0 marker's height and width (big-endian) follow its length and precision.
    for (size_t i = 0; i + 8 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == 0xC0) {
            // Only the high bytes change and the low ones stay 8, so each side becomes 65288. At
            // four bytes a pixel that is about 17 GB, more than a 32-bit size can hold.
            file[i + 5] = 0xFF;  // height 0xFF08
            file[i + 7] = 0xFF;  // width 0xFF08
            break;
        }
    }
    int32_t w = 0, h = 0;
    EXPECT_EQ(JPEG_Decode(file.data(), file.size(), &w, &h), nullptr);
    EXPECT_EQ(w, -1);
}

// The palette has six entries and pixel i gets index i % 6. In an image 6 wide, each column
// therefore has a single index.
images::GifSpec FourColours(int w, int h) {
    images::GifSpec s{w, h};
    s.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    for (int i = 0; i < w * h; ++i) s.raster.push_back(uint8_t(i % 6));
    return s;
}

TEST(ImageCodecsGif, TransparentIndexGetsAlphaZeroExactlyWhereItIs) {
    images::GifSpec s = FourColours(6, 4);
    s.transparent = 5;
    const auto file = images::MakeGif(s);
    Decoded d;
    d.pixels = GIF_Decode(file.data(), file.size(), &d.width, &d.height);
    ASSERT_NE(d.pixels, nullptr);
    ASSERT_EQ(d.width, 6);
    ASSERT_EQ(d.height, 4);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(d.pixels[i] >> 24, i % 6 == 5 ? 0u : 255u) << i;
    EXPECT_EQ(d.pixels[0], 0xFFFF0000u);  // red in ARGB: bytes blue, green, red, alpha
    // Pixel 3 has index 3, the colour {1, 2, 3}, whose three different values show the byte order.
    const uint8_t* p = d.Bytes(3, 0);
    EXPECT_EQ(p[0], 3);
    EXPECT_EQ(p[1], 2);
    EXPECT_EQ(p[2], 1);
    EXPECT_EQ(p[3], 255);
}

// An interlaced GIF of 9 rows stores them as 0, 8, 4, 2, 6, 1, 3, 5, 7, so all four passes are
// used. Row y has colour y % 3: a decoder that kept the stored order would put row 8's blue in row
// 1, where green is expected.
TEST(ImageCodecsGif, InterlacedRowsComeBackInOrder) {
    images::GifSpec s = FourColours(3, 9);
    s.raster.clear();
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 3; ++x) s.raster.push_back(uint8_t(y % 3));
    s.interlace = true;
    const auto file = images::MakeGif(s);
    Decoded d;
    d.pixels = GIF_Decode(file.data(), file.size(), &d.width, &d.height);
    ASSERT_NE(d.pixels, nullptr);
    // The shift turns the row number into its colour: 0 gives FF0000, 1 gives 00FF00, 2 gives
    // 0000FF. The mask leaves alpha out.
    for (int y = 0; y < 9; ++y) EXPECT_EQ(d.pixels[y * 3] & 0xFFFFFF, (0xFF0000u >> (8 * (y % 3)))) << y;
}

// The 2 x 2 image covers columns 1 and 2 of rows 2 and 3 on a 5 x 4 screen. The sizes returned are
// the screen's, and pixel (3, 3), one column past the image, must stay clear.
TEST(ImageCodecsGif, SmallerImageSitsOnTheScreenAndLocalMapServesWithoutGlobal) {
    images::GifSpec s{5, 4};
    s.left = 1;
    s.top = 2;
    s.width = 2;
    s.height = 2;
    s.localPalette = {{10, 20, 30}, {40, 50, 60}};
    s.raster = {0, 1, 1, 0};
    const auto file = images::MakeGif(s);
    Decoded d;
    d.pixels = GIF_Decode(file.data(), file.size(), &d.width, &d.height);
    ASSERT_NE(d.pixels, nullptr);
    EXPECT_EQ(d.width, 5);
    EXPECT_EQ(d.height, 4);
    EXPECT_EQ(d.pixels[0], 0u);                   // outside the image: clear
    EXPECT_EQ(d.pixels[2 * 5 + 1], 0xFF0A141Eu);  // (1, 2): index 0
    EXPECT_EQ(d.pixels[2 * 5 + 2], 0xFF28323Cu);
    EXPECT_EQ(d.pixels[3 * 5 + 3], 0u);
}

TEST(ImageCodecsGif, BadPaletteIndexAndTruncationAreRefused) {
    images::GifSpec s = FourColours(4, 4);
    s.palette.resize(2);  // a map of 2 colours, indices up to 5 used
    const auto bad = images::MakeGif(s);
    int32_t w = 0, h = 0;
    EXPECT_EQ(GIF_Decode(bad.data(), bad.size(), &w, &h), nullptr);
    EXPECT_EQ(w, -1);
    const auto good = images::MakeGif(FourColours(16, 16));
    // The cuts leave nothing, the signature alone (6 bytes), the signature and screen descriptor
    // (13), half the file, and all but its last two bytes, where the trailer is lost.
    for (size_t cut : {size_t(0), size_t(6), size_t(13), good.size() / 2, good.size() - 2}) {
        EXPECT_EQ(GIF_Decode(good.data(), cut, &w, &h), nullptr) << cut;
    }
}

TEST(ImageCodecsPng, GreyExpandsToEqualChannelsAndOpaqueAlpha) {
    const auto file = images::MakePng(3, 2, PNG_FORMAT_GRAY, {0, 50, 100, 150, 200, 250});
    int32_t w = 0, h = 0;
    // The result belongs to the loader and is released with PNG_FreeImage, so it must not go into
    // a Decoded, which would free it through MemoryManager_Free.
    const uint8_t* p = PNG_LoadImage(file.data(), file.size(), &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(p[i * 4 + 0], 50 * i);
        EXPECT_EQ(p[i * 4 + 1], 50 * i);
        EXPECT_EQ(p[i * 4 + 2], 50 * i);
        EXPECT_EQ(p[i * 4 + 3], 255);
    }
    PNG_FreeImage();
}

TEST(ImageCodecsPng, PaletteAlphaComesFromTheTransparencyChunk) {
    // Entries as RGBA; the writer stores a PLTE and, for the alpha map, a tRNS chunk.
    const std::vector<uint8_t> rgbaMap = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0};
    const std::vector<uint8_t> index = {0, 1, 2, 1};
    const auto withAlpha = images::MakePng(2, 2, PNG_FORMAT_RGBA_COLORMAP, index, rgbaMap, 3);
    int32_t w = 0, h = 0;
    const uint8_t* p = PNG_LoadImage(withAlpha.data(), withAlpha.size(), &w, &h);
    ASSERT_NE(p, nullptr);
    // Blue, green, red, alpha for indices 0, 1, 2, 1. Colours are not scaled by alpha: green stays
    // 255 at alpha 128, and the fully transparent entry keeps its blue.
    const uint8_t expected[4][4] = {{0, 0, 255, 255}, {0, 255, 0, 128}, {255, 0, 0, 0}, {0, 255, 0, 128}};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(p[i * 4 + c], expected[i][c]) << i << "," << c;
    PNG_FreeImage();
    const std::vector<uint8_t> rgbMap = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    const auto opaque = images::MakePng(2, 2, PNG_FORMAT_RGB_COLORMAP, index, rgbMap, 3);
    p = PNG_LoadImage(opaque.data(), opaque.size(), &w, &h);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p[i * 4 + 3], 255) << i;
    PNG_FreeImage();
}

TEST(ImageCodecsPng, EncodedPixelsDecodeInBlueGreenRedAlphaOrder) {
    const uint8_t rgba[8] = {10, 20, 30, 40, 200, 150, 100, 0};
    size_t size = 0;
    // Takes red, green, blue, alpha, while the loader returns blue first. The encoded file is a
    // block of the caller's, freed apart from the loader's image.
    uint8_t* file = PNG_Encode(rgba, 2, 1, &size);
    ASSERT_NE(file, nullptr);
    int32_t w = 0, h = 0;
    const uint8_t* p = PNG_LoadImage(file, size, &w, &h);
    ASSERT_NE(p, nullptr);
    const uint8_t bgra[8] = {30, 20, 10, 40, 100, 150, 200, 0};
    EXPECT_EQ(std::vector<uint8_t>(p, p + 8), std::vector<uint8_t>(bgra, bgra + 8));
    PNG_FreeImage();
    MemoryManager_Free(file);
}

class PngWriting : public FilesFixture {};

TEST_F(PngWriting, WrittenPixelsReadBackTheSame) {
    std::vector<uint8_t> rgba;
    // Each channel follows its own formula and nothing wraps: the last pixel, i = 20, is 20, 40,
    // 235, 240.
    for (int i = 0; i < 7 * 3; ++i)
        rgba.insert(rgba.end(), {uint8_t(i), uint8_t(2 * i), uint8_t(255 - i), uint8_t(i * 12)});
    ASSERT_TRUE(write_png_file("shots/out.png", rgba.data(), 7, 3));
    const std::string file = Get(save + "shots/out.png");
    int w = 0, h = 0;
    // Read back with the test helper and not PNG_LoadImage, so the writer is checked independently
    // of that decoder and in the order the pixels were given.
    const auto back = images::ReadPngRgba(std::vector<uint8_t>(file.begin(), file.end()), w, h);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(back, rgba);  // alpha kept as given
}

TEST_F(PngWriting, RefusedNamesAndSizesWriteNothing) {
    const uint32_t pixel = 0xFFFFFFFF;
    EXPECT_FALSE(write_png_file("", &pixel, 1, 1));
    EXPECT_FALSE(write_png_file("../escape.png", &pixel, 1, 1));
    EXPECT_FALSE(write_png_file("zero.png", &pixel, 0, 1));
    EXPECT_FALSE(write_png_file("null.png", nullptr, 1, 1));
    // A false result would not reveal a file created before the refusal, so the disk is checked as
    // well.
    EXPECT_FALSE(std::filesystem::exists(root + "/xdg/escape.png"));
    EXPECT_FALSE(std::filesystem::exists(save + "zero.png"));
}

// Every decoder on mutated copies of small valid files: bit flips, byte stores,
// cuts. Nothing may read or write outside its buffers, and a decode that succeeds
// must describe a block of the size it returns.
template <typename Decode>
void Mutate(const std::vector<uint8_t>& base, Decode decode, uint32_t seed) {
    // A fixed seed repeats the same edits on each run. The deadline can only end that sequence
    // sooner on a slow machine, so a failing round keeps its number.
    std::mt19937 rng(seed);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int i = 0; i < 1500 && std::chrono::steady_clock::now() < deadline; ++i) {
        // Each round starts from the valid file, so damage stays at one to five edits and many
        // files get past the header checks. The base must not be empty, as its size is used as a
        // divisor.
        std::vector<uint8_t> f = base;
        const int edits = 1 + int(rng() % 5);
        for (int k = 0; k < edits; ++k) {
            const size_t at = rng() % f.size();
            if (rng() % 2) f[at] ^= uint8_t(1u << (rng() % 8));
            else f[at] = uint8_t(rng());
        }
        // About one file in five is cut. The new length is between 1 and the current size, so the
        // file never grows or becomes empty.
        if (rng() % 5 == 0) f.resize(1 + rng() % f.size());
        int32_t w = 0, h = 0;
        uint32_t* pixels = decode(f.data(), f.size(), &w, &h);
        if (pixels) {
            // Widened before multiplying, so large sizes cannot wrap in 32 bits and pass the
            // comparison.
            ASSERT_GE(MemoryManager_GetSize(pixels), size_t(w) * size_t(h) * 4);
            MemoryManager_Free(pixels);
        } else {
            EXPECT_EQ(w, -1);
        }
    }
}

// PNG_LoadImage hands out its held image; the fuzz copies it into a block of its own.
uint32_t* DecodePngCopy(const void* data, size_t size, int32_t* w, int32_t* h) {
    const uint8_t* p = PNG_LoadImage(data, size, w, h);
    if (!p) return nullptr;
    auto* copy = static_cast<uint32_t*>(MemoryManager_Alloc(size_t(*w) * size_t(*h) * 4, __FILE__, __LINE__, false));
    // Copy before PNG_FreeImage, which ends the source's life. Mutate's size check only sees the
    // new block; it is this read of the whole held image that lets the sanitizers catch one
    // smaller than its sizes claim.
    std::memcpy(copy, p, size_t(*w) * size_t(*h) * 4);
    PNG_FreeImage();
    return copy;
}

// Three kinds of PNG take different ways through the decoder: full RGBA, a palette with alpha, and
// grey. The indices stay below the map's 4 entries, so the base file is valid, and they serve
// again as grey samples.
TEST(ImageCodecsFuzz, MutatedPngs) {
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 12 * 10 * 4; ++i) rgba.push_back(uint8_t(i * 13));
    Mutate(images::MakePng(12, 10, PNG_FORMAT_RGBA, rgba), DecodePngCopy, 5);
    const std::vector<uint8_t> map = {1, 2, 3, 255, 4, 5, 6, 0, 7, 8, 9, 100, 10, 11, 12, 255};
    std::vector<uint8_t> index;
    for (int i = 0; i < 12 * 10; ++i) index.push_back(uint8_t(i % 4));
    Mutate(images::MakePng(12, 10, PNG_FORMAT_RGBA_COLORMAP, index, map, 4), DecodePngCopy, 6);
    Mutate(images::MakePng(12, 10, PNG_FORMAT_GRAY, index), DecodePngCopy, 7);
}

TEST(ImageCodecsFuzz, MutatedJpegs) {
    std::vector<uint8_t> samples;
    for (int i = 0; i < 24 * 16 * 3; ++i) samples.push_back(uint8_t(i * 7));
    Mutate(images::MakeJpeg(24, 16, 3, samples), JPEG_Decode, 1);
    // The same picture as a progressive file, with a seed of its own.
    Mutate(images::MakeJpeg(24, 16, 3, samples, true), JPEG_Decode, 2);
}

TEST(ImageCodecsFuzz, MutatedGifs) {
    images::GifSpec s = FourColours(20, 12);
    s.transparent = 2;
    Mutate(images::MakeGif(s), GIF_Decode, 3);
    // Only the row order changes; the transparent index stays set, so the second run covers both
    // features together.
    s.interlace = true;
    Mutate(images::MakeGif(s), GIF_Decode, 4);
}

}  // namespace
