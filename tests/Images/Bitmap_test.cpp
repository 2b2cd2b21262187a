// In-memory bitmaps: CBitmap32's editing operations, TBitmap's BMP reading and
// the loader that hands images out.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Platform/TBitmap.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"

namespace {

// Pixels are stored row by row with no padding, so the index is y * width + x. Nothing checks the
// range: x and y must lie inside a valid bitmap. Values read as 0xAARRGGBB.
uint32_t At(const CBitmap32& b, int x, int y) { return b.Pixels()[y * b.GetWidth() + x]; }
void Set(CBitmap32& b, int x, int y, uint32_t p) { b.Pixels()[y * b.GetWidth() + x] = p; }

// Gives left, top, right, bottom, with right and bottom inclusive. GetBoundingBox hands over an
// allocated array, so the four values are copied out before it is freed through the memory
// manager.
std::vector<int32_t> Box(const CBitmap32& b) {
    int32_t* box = b.GetBoundingBox();
    std::vector<int32_t> out(box, box + 4);
    MemoryManager_Free(box);
    return out;
}

// A BMP file: 40-byte information header, optional palette, rows bottom-up padded to 4 bytes.
std::vector<uint8_t> MakeBmp(int32_t width, int32_t height, uint16_t bits, const std::vector<uint8_t>& palette,
                             const std::vector<std::vector<uint8_t>>& rowsTopDown) {
    // Bits per row rounded up to whole 32-bit words, then turned into bytes: width 3 at 24 bits is
    // 72 bits, (72 + 31) / 32 = 3 words, 12 bytes.
    const uint32_t pitch = (uint32_t(bits) * uint32_t(width) + 31) / 32 * 4;
    const uint32_t offset = 14 + 40 + uint32_t(palette.size());
    std::vector<uint8_t> f(offset + pitch * uint32_t(height), 0);
    // memcpy because the header fields are not 4-byte aligned in the buffer (the file size sits at
    // offset 2).
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, uint32_t(f.size()));
    put32(10, offset);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    f[26] = 1;
    f[28] = uint8_t(bits);
    // The count of colours used, at 4 bytes an entry. Left at zero it would mean the full 256 for
    // 8-bit files, far more than the short palettes written here.
    if (!palette.empty()) put32(46, uint32_t(palette.size() / 4));
    if (!palette.empty()) std::memcpy(&f[54], palette.data(), palette.size());
    for (int32_t y = 0; y < height; ++y) {
        const auto& row = rowsTopDown[size_t(y)];
        // The top row goes last: with height 2, row 0 lands one pitch after the offset and row 1
        // at the offset itself. Padding bytes keep the zero they were created with.
        std::memcpy(&f[offset + pitch * uint32_t(height - 1 - y)], row.data(), row.size());
    }
    return f;
}

bool LoadBmp(TBitmap& bitmap, const std::vector<uint8_t>& file) {
    CStream stream;
    stream.Write(file.data(), int64_t(file.size()));
    // Writing leaves the position at the end, so the stream is rewound before the bitmap reads
    // from it.
    stream.Seek(0, 0);
    return bitmap.LoadFromStream(&stream);
}

TEST(Bitmap32, ColourConstructorClampsToOneByOneAndIsOpaque) {
    CBitmap32 b(0, 0, 0x3366FF);  // 0xBBGGRR
    ASSERT_TRUE(b.IsValid());
    EXPECT_EQ(b.GetWidth(), 1);
    EXPECT_EQ(b.GetHeight(), 1);
    EXPECT_EQ(b.GetByteSize(), 4);
    EXPECT_EQ(At(b, 0, 0), 0xFFFF6633u);
}

TEST(Bitmap32, HugeSizesAreRefused) {
    // At 4 bytes a pixel this would be 40,000,000,000 bytes, more than a 32-bit size can hold.
    CBitmap32 b(100000, 100000, 0);
    EXPECT_FALSE(b.IsValid());
    EXPECT_EQ(b.Pixels(), nullptr);
}

TEST(Bitmap32, SubRectangleMustFitTheSource) {
    CBitmap32 src(4, 4, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) Set(src, x, y, uint32_t(y * 4 + x));
    // Columns 1..3 of rows 2..3: the first pixel is 2 * 4 + 1 = 9, the last 3 * 4 + 3 = 15.
    CBitmap32 part(src, 1, 2, 3, 2);
    ASSERT_TRUE(part.IsValid());
    EXPECT_EQ(At(part, 0, 0), 9u);
    EXPECT_EQ(At(part, 2, 1), 15u);
    // One broken limit each: 2 + 3 > 4 across, 3 + 2 > 4 down, negative x, negative y, zero width.
    // The rectangle is refused, not clipped to the source.
    struct Case { int x, y, w, h; } bad[] = {{2, 0, 3, 1}, {0, 3, 1, 2}, {-1, 0, 2, 2}, {0, -1, 2, 2}, {0, 0, 0, 1}};
    for (const Case& c : bad) {
        CBitmap32 b(src, c.x, c.y, c.w, c.h);
        EXPECT_FALSE(b.IsValid()) << c.x << "," << c.y << " " << c.w << "x" << c.h;
        EXPECT_EQ(b.Pixels(), nullptr);
    }
}

TEST(Bitmap32, NearestResizeTakesEveryOtherPixel) {
    CBitmap32 b(4, 4, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) Set(b, x, y, uint32_t(y * 4 + x));
    b.Resize(2, 2);
    EXPECT_EQ(b.GetByteSize(), 16);
    EXPECT_EQ(At(b, 0, 0), 0u);
    EXPECT_EQ(At(b, 1, 0), 2u);
    EXPECT_EQ(At(b, 0, 1), 8u);
    EXPECT_EQ(At(b, 1, 1), 10u);
    // Works on the 2x2 result (0, 2, 8, 10), not the first image. Source column is x * 2 / 3
    // rounded down: 0, 0, 1.
    b.Resize(3, 1);  // enlarging and shrinking axes at once
    EXPECT_EQ(At(b, 0, 0), 0u);
    EXPECT_EQ(At(b, 1, 0), 0u);
    EXPECT_EQ(At(b, 2, 0), 2u);
}

TEST(Bitmap32, RemoveBackgroundKeysOnTheBottomLeftColourAndBleeds) {
    // Magenta (0xFFFF00FF in ARGB) frames a 2x2 block: green and blue.
    CBitmap32 b(4, 3, 0xFF00FF);
    Set(b, 1, 1, 0xFF00FF00);
    Set(b, 2, 1, 0xFF0000FF);
    // The key is read at (0, 2), which is magenta. Matching pixels get alpha 0, then borrow the
    // colour of an opaque side neighbour. Diagonals do not count, nor do pixels that only borrowed
    // a colour: (0, 0) touches green at a corner and still keeps magenta.
    b.RemoveBackground();
    EXPECT_EQ(At(b, 1, 1), 0xFF00FF00u);
    EXPECT_EQ(At(b, 2, 1), 0xFF0000FFu);
    EXPECT_EQ(At(b, 0, 1), 0x0000FF00u);  // left neighbour of green: takes its colour
    EXPECT_EQ(At(b, 3, 1), 0x000000FFu);  // right of blue
    EXPECT_EQ(At(b, 2, 0), 0x000000FFu);  // above blue (left and right are transparent)
    EXPECT_EQ(At(b, 0, 0), 0x00FF00FFu);  // touches nothing opaque: keeps the key colour
    EXPECT_EQ(At(b, 0, 2), 0x00FF00FFu);
}

TEST(Bitmap32, SoftenTakes32PerTransparentNeighbour) {
    CBitmap32 b(3, 1, 0xFFFFFF);
    Set(b, 0, 0, 0x00FFFFFF);
    Set(b, 2, 0, 0x00FFFFFF);
    b.SoftenEdges();
    // Two transparent neighbours: 255 - 2 * 32 = 191. The missing rows above and below are not
    // counted as transparent, or the result would be lower.
    EXPECT_EQ(At(b, 1, 0) >> 24, 191u);
    CBitmap32 low(2, 1, 0);
    Set(low, 0, 0, 0);
    // Alpha 31 has a transparent neighbour, but taking 32 from it would go below zero.
    Set(low, 1, 0, 0x1F000000);  // below 32: left alone
    low.SoftenEdges();
    EXPECT_EQ(At(low, 1, 0), 0x1F000000u);
}

TEST(Bitmap32, BoundingBox) {
    CBitmap32 clear(10, 10, 0);
    // The colour constructor makes every pixel opaque, so alpha has to be cleared by hand to get
    // an empty bitmap.
    std::fill(clear.Pixels(), clear.Pixels() + 100, 0u);
    // With no visible pixel the box comes back inverted, left and top at size - 1 and right and
    // bottom at 0, so callers can tell it by left > right.
    EXPECT_EQ(Box(clear), (std::vector<int32_t>{9, 9, 0, 0}));
    // Alpha 1 is enough to count as visible. The two pixels give x from 3 to 6 and y from 2 to 4.
    Set(clear, 3, 4, 0x01000000);
    Set(clear, 6, 2, 0xFF000000);
    EXPECT_EQ(Box(clear), (std::vector<int32_t>{3, 2, 6, 4}));
    CBitmap32 invalid(clear, 5, 5, 10, 10);
    EXPECT_EQ(Box(invalid), (std::vector<int32_t>{0, 0, 0, 0}));
}

TEST(Bitmap32, AlphaFromAnotherBitmapOverTheCommonArea) {
    CBitmap32 b(3, 2, 0xFFFFFF);
    CBitmap32 mask(2, 3, 0);
    Set(mask, 0, 0, 0xFF0030C0);  // (0 + 0x30 + 0xC0) / 3 = 80
    Set(mask, 1, 1, 0xFFFFFFFF);
    // The common area is 2x2. Alpha becomes the mean of the mask's three colour channels; the
    // mask's own alpha plays no part, as its opaque black pixel at (1, 0) gives 0.
    b.SetAlphaFromBitmap(mask);
    EXPECT_EQ(At(b, 0, 0) >> 24, 80u);
    EXPECT_EQ(At(b, 1, 1) >> 24, 255u);
    EXPECT_EQ(At(b, 1, 0) >> 24, 0u);
    EXPECT_EQ(At(b, 2, 0) >> 24, 255u);  // outside the mask
}

// Plain gradients use t = position / size, so the last of 4 pixels is at 3/4 and never reaches the
// second colour. Double ones measure from the nearer end over half the size: row 2 of 6 is 2/3,
// giving 170. An unknown kind such as 7 gives the first colour.
TEST(Bitmap32, GradientKinds) {
    // Black to white over 4 pixels: channel values round(255 * t).
    struct Case { int kind, w, h, x, y; uint32_t grey; } cases[] = {
        {GRADIENT_HORIZONTAL, 4, 1, 0, 0, 0},   {GRADIENT_HORIZONTAL, 4, 1, 2, 0, 128},  // 127.5 -> 128
        {GRADIENT_HORIZONTAL, 4, 1, 3, 0, 191}, {GRADIENT_VERTICAL, 1, 4, 0, 1, 64},     // 63.75
        {GRADIENT_RECTANGLE, 5, 5, 0, 3, 0},    {GRADIENT_RECTANGLE, 5, 5, 2, 2, 204},   // 2/2.5
        {GRADIENT_DOUBLE_HORIZONTAL, 4, 1, 3, 0, 0}, {GRADIENT_DOUBLE_HORIZONTAL, 4, 1, 1, 0, 128},
        {GRADIENT_DOUBLE_VERTICAL, 1, 6, 0, 2, 170}, {GRADIENT_ELLIPSE, 9, 9, 0, 0, 0},    // corner: c1
        {GRADIENT_ELLIPSE, 9, 9, 4, 4, 170},    {GRADIENT_ELLIPSE, 9, 9, 4, 0, 0},       // centre (4.5, 4.5): ring 3 of 4.5
        {7, 2, 2, 1, 1, 0},
    };
    for (const Case& c : cases) {
        CBitmap32 g(c.w, c.h, 0x000000, 0xFFFFFF, c.kind);
        ASSERT_TRUE(g.IsValid());
        const uint32_t p = At(g, c.x, c.y);
        EXPECT_EQ(p, 0xFF000000u | c.grey << 16 | c.grey << 8 | c.grey)
            << "kind " << c.kind << " at " << c.x << "," << c.y;
    }
    // The channels of the two colours stay apart: red to blue (0xBBGGRR).
    CBitmap32 rb(2, 1, 0x0000FF, 0xFF0000, GRADIENT_HORIZONTAL);
    EXPECT_EQ(At(rb, 0, 0), 0xFFFF0000u);
    // Halfway, red and blue are both 127.5 and round up to 0x80.
    EXPECT_EQ(At(rb, 1, 0), 0xFF800080u);
}

TEST(Bitmap32, CreateTBitmapGivesRedGreenBlueAlphaBytes) {
    CBitmap32 b(2, 1, 0);
    Set(b, 0, 0, 0x80112233);
    TBitmap* t = b.CreateTBitmap();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetFormat(), BITMAP_FORMAT_32);
    // Bytes in memory run red, green, blue, alpha, while a 0xAARRGGBB value on a little-endian
    // machine would start with blue. The caller owns the new TBitmap and deletes it.
    const uint8_t* d = t->Lock(0, nullptr, nullptr);
    EXPECT_EQ(d[0], 0x11);
    EXPECT_EQ(d[1], 0x22);
    EXPECT_EQ(d[2], 0x33);
    EXPECT_EQ(d[3], 0x80);
    delete t;
}

TEST(TBitmapBmp, TwentyFourBitRowsArePaddedAndTurnedTopDown) {
    // Width 3: 9 bytes of pixels per row, 12 in the file.
    const std::vector<std::vector<uint8_t>> rows = {
        {1, 2, 3, 4, 5, 6, 7, 8, 9}, {11, 12, 13, 14, 15, 16, 17, 18, 19}};
    TBitmap t;
    ASSERT_TRUE(LoadBmp(t, MakeBmp(3, 2, 24, {}, rows)));
    EXPECT_EQ(t.GetFormat(), BITMAP_FORMAT_24);
    uint8_t* row1 = nullptr;
    int32_t pitch = 0;
    t.Lock(1, &row1, &pitch);
    EXPECT_EQ(pitch, 12);
    EXPECT_EQ(row1[0], 11);
    EXPECT_EQ(row1[8], 19);
    CBitmap32 b(&t, false, false);
    ASSERT_TRUE(b.IsValid());
    // The file's bytes are blue, green, red, so 1, 2, 3 becomes 0x030201 with full alpha added.
    // Pixel (2, 1) is made of 17, 18, 19.
    EXPECT_EQ(At(b, 0, 0), 0xFF030201u);
    EXPECT_EQ(At(b, 2, 1), 0xFF131211u);
    // A copy keeps the file's row layout.
    TBitmap copy;
    copy.CopyFrom(&t);
    // The last pixel starts at byte 12 + 6 = 18. If the copy took rows as 9 bytes, it would be
    // read from byte 15.
    CBitmap32 c(&copy, false, false);
    ASSERT_TRUE(c.IsValid());
    EXPECT_EQ(At(c, 2, 1), 0xFF131211u);
}

TEST(TBitmapBmp, EightBitGoesThroughThePalette) {
    const std::vector<uint8_t> palette = {0x10, 0x20, 0x30, 0, 0xA0, 0xB0, 0xC0, 0};
    TBitmap t;
    ASSERT_TRUE(LoadBmp(t, MakeBmp(2, 1, 8, palette, {{1, 0}})));
    EXPECT_EQ(t.GetFormat(), BITMAP_FORMAT_32);
    const auto* p = reinterpret_cast<const uint32_t*>(t.Lock(0, nullptr, nullptr));
    // Index 1 picks the second entry, stored blue, green, red, unused. That fourth byte is 0, yet
    // the pixel comes out opaque.
    EXPECT_EQ(p[0], 0xFFC0B0A0u);
    EXPECT_EQ(p[1], 0xFF302010u);
    // An index past the palette is refused.
    TBitmap bad;
    EXPECT_FALSE(LoadBmp(bad, MakeBmp(2, 1, 8, palette, {{2, 0}})));
    EXPECT_EQ(bad.GetBlock(), nullptr);
}

TEST(TBitmapBmp, BadFilesAreRefused) {
    const auto good = MakeBmp(3, 2, 24, {}, {{0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}});
    struct Case { const char* what; size_t at; uint32_t value; } cases[] = {
        {"pixel offset past the end", 10, 5000}, {"width larger than the rows", 18, 300},
        {"negative height", 22, 0xFFFFFFFE},     {"compressed", 30, 1},
        {"huge width", 18, 0x7FFFFFFF},          {"offset inside the header", 10, 20},
    };
    // Each case overwrites one 4-byte header field of a valid 78-byte file, so a refusal can only
    // come from that field. A failed load must also leave no block behind.
    for (const Case& c : cases) {
        auto f = good;
        std::memcpy(&f[c.at], &c.value, 4);
        TBitmap t;
        EXPECT_FALSE(LoadBmp(t, f)) << c.what;
        EXPECT_EQ(t.GetBlock(), nullptr) << c.what;
    }
    TBitmap t;
    EXPECT_FALSE(LoadBmp(t, std::vector<uint8_t>(good.begin(), good.begin() + 40)));  // truncated
    EXPECT_FALSE(LoadBmp(t, {'P', 'K', 3, 4}));
}

TEST(TBitmapBmp, MutatedFilesNeverReadOutside) {
    const std::vector<uint8_t> palette(16 * 4, 0x40);
    const auto base = MakeBmp(5, 4, 8, palette, std::vector<std::vector<uint8_t>>(4, {1, 2, 3, 4, 5}));
    // A fixed seed makes every run try the same 3000 files, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i) {
        auto f = base;
        const int flips = 1 + int(rng() % 4);
        for (int k = 0; k < flips; ++k) f[rng() % f.size()] ^= uint8_t(1u << (rng() % 8));
        // About one file in four is also cut short, possibly down to nothing.
        if (rng() % 4 == 0) f.resize(rng() % f.size());
        TBitmap t;
        // Loading may succeed or fail, as a flip in the pixel data can leave a valid file. Neither
        // is asserted; a bad read has to show itself as a crash or in a memory checker.
        if (LoadBmp(t, f)) {
            CBitmap32 b(&t, true, true);  // touches every pixel the bitmap claims
            (void)b;
        }
    }
}

TEST(TBitmapLoader, HandsOutOneImage) {
    const uint32_t pixels[6] = {1, 2, 3, 4, 5, 0xFF000006};
    BitmapLoader* loader = BitmapLoader_Create(pixels, 3, 2);
    ASSERT_NE(loader, nullptr);
    EXPECT_FALSE(loader->IsMultiImage());
    EXPECT_EQ(loader->GetImageCount(), 1);
    EXPECT_EQ(loader->GetImage(1), nullptr);
    TBitmap* image = loader->GetImage(0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 3);
    EXPECT_EQ(image->GetHeight(), 2);
    CBitmap32 b(image, false, false, true);
    ASSERT_TRUE(b.IsValid());
    EXPECT_EQ(At(b, 2, 1), 0xFF000006u);
    // The caller owns both the image and the loader, and deletes each.
    delete image;
    delete loader;
    EXPECT_EQ(BitmapLoader_Create(pixels, 0, 2), nullptr);
}

TEST(TBitmapLoader, LockMakesABlockForTheSetSize) {
    TBitmap t;
    EXPECT_EQ(t.GetChangeCount(), -1);
    t.SetFormat(BITMAP_FORMAT_24);
    t.SetWidth(5);
    t.SetHeight(2);
    // The count starts at -1 and each of the three setters adds one.
    EXPECT_EQ(t.GetChangeCount(), 2);
    uint8_t* row = nullptr;
    int32_t pitch = 0;
    uint8_t* data = t.Lock(1, &row, &pitch);
    ASSERT_NE(data, nullptr);
    // A block made here has unpadded rows, 5 * 3 = 15 bytes, unlike the 4-byte multiple of a
    // loaded BMP. Lock returns the start of the pixels whichever row is asked for; the row pointer
    // comes separately.
    EXPECT_EQ(pitch, 15);
    EXPECT_EQ(row, data + 15);
    EXPECT_EQ(t.GetBlockSize(), 15u * 2 + 52);
    // Only rows 0 and 1 exist, so the row pointer is set to null instead of keeping its old value.
    t.Lock(2, &row, nullptr);
    EXPECT_EQ(row, nullptr);
    TBitmap huge;
    huge.SetWidth(1 << 20);
    huge.SetHeight(1 << 20);
    // 2^20 * 2^20 is 2^40 pixels, which would wrap to 0 in 32-bit arithmetic and pass for a tiny
    // block.
    EXPECT_EQ(huge.Lock(0, nullptr, nullptr), nullptr);
}

}  // namespace
