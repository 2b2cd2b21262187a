// The texture table and device textures on the recording device: power-of-two
// sizes and the device limit, render targets, raw blobs, id reuse, partial
// updates, freeing a texture the batch holds, and PNG decoding.
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "Files/Font/Font_Builtin.h"
#include "Files/Graphics/Graphics_BuiltinImages.h"
#include "Files/Graphics_API/Image_Codecs.h"
#include "FormWriter.h"
#include "TextureFixture.h"

namespace gfx {
namespace {

// Checks textures by comparing what the recording device received with the pixels that were handed
// in, and decodes PNGs with and without a device. Table tests go from an id through its entry to
// the device texture, and from there to the recorded pixels. Batch tests queue quads with
// Texture_Draw and look at the recorded draws after a flush or a free. The PngDecode tests call
// the decoder directly, so they need no device fixture, and they have to release each decoded
// record or kept block themselves.
class TextureTest : public DeviceTest {};

// Each opaque pixel carries its own row-major index in the colour bits, so a wrong offset or
// stride shows up as a wrong value. In a 100-wide image, the pixel at x 99 of row 59 holds 5999.
std::vector<uint32_t> Gradient(int w, int h) {
    std::vector<uint32_t> p(static_cast<size_t>(w * h));
    for (int i = 0; i < w * h; ++i) p[static_cast<size_t>(i)] = 0xFF000000u | static_cast<uint32_t>(i);
    return p;
}

TEST_F(TextureTest, PixelsGetAPowerOfTwoTextureWithTheImageAtItsTopLeft) {
    const auto pixels = Gradient(100, 60);
    // The last argument is a size in bytes, four for each pixel.
    const int32_t id = Texture_CreateFromData(100, 60, pixels.data(), pixels.size() * 4);
    TextureEntry* e = Texture_GetEntry(id);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->texture, nullptr);
    EXPECT_EQ(e->texture->Width(), 128);
    EXPECT_EQ(e->texture->Height(), 64);
    EXPECT_EQ(e->width, 100);
    EXPECT_EQ(e->height, 60);
    EXPECT_FLOAT_EQ(e->texelWidth, 1.0f / 128);
    EXPECT_FLOAT_EQ(e->texelHeight, 1.0f / 64);
    EXPECT_FLOAT_EQ(Texture_GetUVWidth(id), 100.0f / 128);
    EXPECT_FLOAT_EQ(Texture_GetUVHeight(id), 60.0f / 64);
    const auto& dp = PixelsOf(dev, e->texture);
    ASSERT_EQ(dp.size(), 128u * 64u);
    EXPECT_EQ(dp[0], pixels[0]);
    EXPECT_EQ(dp[99], pixels[99]);
    EXPECT_EQ(dp[100], 0u);  // beyond the image: empty
    // The texture's rows are 128 pixels long and the image's 100, so this pixel matches just when
    // the upload steps each side by its own row length.
    EXPECT_EQ(dp[59 * 128 + 99], pixels[59 * 100 + 99]);
    EXPECT_EQ(dp[60 * 128], 0u);
    // An invalid id answers 1.0.
    EXPECT_FLOAT_EQ(Texture_GetUVWidth(-1), 1.0f);
    EXPECT_FLOAT_EQ(Texture_GetUVHeight(12345), 1.0f);
}

TEST_F(TextureTest, SizesAreClampedToTheDeviceLimitNotRoundedPastIt) {
    // A small limit lets modest images reach the clamp.
    dev->caps.maxTextureSize = 256;
    EXPECT_EQ(GR_Texture_GetMaxSize(), 256);
    struct Case {
        // 129 rounds up to 256 and stays there, while 257 would round to 512 and is held at the
        // limit of 256.
        int32_t wanted, size;
    } cases[] = {{1, 1}, {2, 2}, {3, 4}, {129, 256}, {256, 256}, {257, 256}, {100000, 256}};
    for (const Case& c : cases) EXPECT_EQ(GR_Texture_PowerOfTwo(c.wanted), c.size) << c.wanted;
    // The upload copies the part that fits.
    const auto pixels = Gradient(300, 2);
    // The 300-pixel rows lose their last 44 pixels on a texture 256 wide; the two rows fit as they
    // are.
    const int32_t id = Texture_CreateFromData(300, 2, pixels.data(), pixels.size() * 4);
    DeviceTexture* t = Texture_GetDeviceTexture(id);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Width(), 256);
    EXPECT_EQ(t->Height(), 2);
    const auto& dp = PixelsOf(dev, t);
    EXPECT_EQ(dp[255], pixels[255]);
    EXPECT_EQ(dp[256], pixels[300]);  // row 1 starts with the image's row 1
    // No limit reported, and no device: 8192.
    dev->caps.maxTextureSize = 0;
    EXPECT_EQ(GR_Texture_GetMaxSize(), 8192);
    // 9000 would round up to 16384, so the fallback limit is what decides the size.
    EXPECT_EQ(GR_Texture_PowerOfTwo(9000), 8192);
}

TEST_F(TextureTest, RenderTargetsKeepTheirExactSize) {
    const int32_t id = Texture_Create(300, 200, true);
    DeviceTexture* t = Texture_GetDeviceTexture(id);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Width(), 300);
    EXPECT_EQ(t->Height(), 200);
    EXPECT_TRUE(t->renderTarget);
    // With no padding around the image, the whole texture is used and the UV extent is 1.
    EXPECT_FLOAT_EQ(Texture_GetUVWidth(id), 1.0f);
    // The same size without the render-target flag is rounded up to 512 x 256, which leaves the
    // image covering 300/512 of the width.
    const int32_t plain = Texture_Create(300, 200, false);
    EXPECT_EQ(Texture_GetDeviceTexture(plain)->Width(), 512);
    EXPECT_EQ(Texture_GetDeviceTexture(plain)->Height(), 256);
    EXPECT_FLOAT_EQ(Texture_GetUVWidth(plain), 300.0f / 512);
}

TEST_F(TextureTest, FailedCreationGivesAValidIdThatBindsNoTexture) {
    // Makes the next texture creation on the device fail.
    dev->failTextureCreations = 1;
    LogCapture log;
    const int32_t id = Texture_Create(16, 16, false);
    EXPECT_TRUE(Texture_Exists(id));
    EXPECT_EQ(Texture_GetDeviceTexture(id), nullptr);
    EXPECT_EQ(log.Count("CreateTexture failed - "), 1);
    // The draw is still accepted for an id without a device texture; its quad reaches the device
    // with a null texture.
    ASSERT_TRUE(Texture_Draw(id, 0, 0));
    GraphicsFlush();
    ASSERT_EQ(dev->draws.size(), 1u);
    EXPECT_EQ(dev->draws[0].texture, nullptr);
}

// Builds a 16-byte header, the four tag bytes and then width, height and kind as little-endian
// words, followed by the pixel bytes. The sizes are not checked against the pixels, so the tests
// can also make blobs that claim more than they hold.
std::vector<uint8_t> RawBlob(uint32_t w, uint32_t h, uint32_t kind, const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> b = {'R', 'A', 'W', ' '};
    for (uint32_t v : {w, h, kind})
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

TEST_F(TextureTest, RawBlobsAreConvertedWithoutChangingTheCallersBytes) {
    // Kind 0: red, green, blue, alpha bytes.
    auto blob = RawBlob(2, 1, 0, {0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0xCC, 0xDD});
    // A conversion done in place would alter the blob and give other pixels in the second round,
    // so the test keeps a copy and loads the same blob twice.
    const auto before = blob;
    for (int round = 0; round < 2; ++round) {
        ImageInfo info;
        DeviceTexture* t = GR_Texture_CreateFromMemory(blob.data(), blob.size(), &info, 0, 0);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(info.width, 2);
        EXPECT_EQ(info.height, 1);
        EXPECT_EQ(info.resourceKind, -1);
        EXPECT_EQ(info.depth, 32);
        const auto& dp = PixelsOf(dev, t);
        // The bytes 11 22 33 44 are red, green, blue and alpha; as a word with alpha on top they
        // read 0x44112233.
        EXPECT_EQ(dp[0], 0x44112233u) << round;  // the same pixels every time
        EXPECT_EQ(dp[1], 0xDDAABBCCu);
        EXPECT_EQ(blob, before);
        GR_Texture_Free(t);
    }
    // Kind 1: alpha in bits 0-3, red 4-7, green 8-11, blue 12-15.
    auto blob16 = RawBlob(1, 1, 1, {0x3F, 0x9C});  // 0x9C3F: alpha F, red 3, green C, blue 9
    ImageInfo info;
    DeviceTexture* t = GR_Texture_CreateFromMemory(blob16.data(), blob16.size(), &info, 0, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(info.depth, 16);
    EXPECT_EQ(t->formatCode, TFC_A4R4G4B4);
    // Each 4-bit value is repeated to fill 8 bits: red 3 becomes 33, green C becomes CC, blue 9
    // becomes 99 and alpha F becomes FF.
    EXPECT_EQ(PixelsOf(dev, t)[0], 0xFF33CC99u);
    GR_Texture_Free(t);
    // Kind 2, and blobs too short for their pixels: no texture.
    auto kind2 = RawBlob(1, 1, 2, {1, 2, 3, 4});
    EXPECT_EQ(GR_Texture_CreateFromMemory(kind2.data(), kind2.size(), &info, 0, 0), nullptr);
    // A 4 x 4 blob of this kind needs 64 pixel bytes, and this one has 4.
    auto cut = RawBlob(4, 4, 0, {1, 2, 3, 4});
    EXPECT_EQ(GR_Texture_CreateFromMemory(cut.data(), cut.size(), &info, 0, 0), nullptr);
    // In 32-bit arithmetic this width times this height wraps around to 1, so the blob must be
    // refused on its true size and not on a wrapped product.
    auto huge = RawBlob(0xFFFFFFFF, 0xFFFFFFFF, 0, {});
    EXPECT_EQ(GR_Texture_CreateFromMemory(huge.data(), huge.size(), &info, 0, 0), nullptr);
}

TEST_F(TextureTest, FreedIdsAreReusedLowestFirst) {
    std::vector<int32_t> ids;
    for (int i = 0; i < 8; ++i) ids.push_back(Texture_Create(4, 4, false));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(ids[static_cast<size_t>(i)], i);
    Texture_Free(5);
    EXPECT_FALSE(Texture_Exists(5));
    EXPECT_EQ(Texture_GetDeviceTexture(5), nullptr);
    EXPECT_EQ(Texture_Create(4, 4, false), 5);
    // 6 is freed before 2, yet 2 is handed out first: the order follows the id, not the time of
    // freeing.
    Texture_Free(6);
    Texture_Free(2);
    Texture_Free(2);  // freeing twice changes nothing
    EXPECT_EQ(Texture_Create(4, 4, false), 2);
    EXPECT_EQ(Texture_Create(4, 4, false), 6);
    // Both gaps are filled again, so the table grows by one.
    EXPECT_EQ(Texture_Create(4, 4, false), 8);
    EXPECT_EQ(Texture_Count(), 9);
    // The device's textures follow: one per valid id.
    EXPECT_EQ(dev->textures.size(), 9u + 1u);  // and the white texture
    // Ids outside the table, negative or too large, are accepted and change nothing that the test
    // would trip over.
    Texture_Free(-1);
    Texture_Free(99);
}

TEST_F(TextureTest, UpdateRectSendsOnlyWhatLiesOnTheTexture) {
    const int32_t id = Texture_Create(8, 8, false);
    DeviceTexture* t = Texture_GetDeviceTexture(id);
    // Writes to the texture's own pixel copy; the device sees none of it until a rectangle is
    // sent.
    for (int i = 0; i < 64; ++i) t->pixels[i] = 0xFF000000u | static_cast<uint32_t>(i);
    // Counting starts here, so uploads made while creating the texture do not disturb the checks.
    dev->textureUpdates = 0;
    struct Case {
        // Rectangles that end before the texture, start at its far edge, or have a zero or
        // negative size. Nothing is left of them after clipping, which counts as success and sends
        // nothing.
        int32_t x, y, w, h;
    } outside[] = {{-10, 0, 5, 5}, {0, -10, 5, 5}, {8, 0, 2, 2}, {0, 8, 2, 2}, {2, 2, 0, 3}, {2, 2, -4, 3}};
    for (const Case& c : outside) EXPECT_TRUE(GR_Texture_UpdateRect(t, c.x, c.y, c.w, c.h));
    EXPECT_EQ(dev->textureUpdates, 0);
    // Columns 6 to 15 are cut at 8 and rows -1 to 1 are cut at 0, which leaves four pixels to
    // send.
    EXPECT_TRUE(GR_Texture_UpdateRect(t, 6, -1, 10, 3));  // clipped to (6,0)-(8,2)
    EXPECT_EQ(dev->textureUpdates, 1);
    const auto& dp = PixelsOf(dev, t);
    EXPECT_EQ(dp[6], t->pixels[6]);
    EXPECT_EQ(dp[8 + 7], t->pixels[8 + 7]);
    // Column 5 and row 2 border the clipped rectangle. They hold non-zero values in the pixel
    // copy, so a zero on the device proves they were not sent.
    EXPECT_EQ(dp[5], 0u);
    EXPECT_EQ(dp[16 + 6], 0u);
    EXPECT_FALSE(GR_Texture_UpdateRect(nullptr, 0, 0, 1, 1));
}

TEST_F(TextureTest, FreeingTheBatchTextureDrawsItsQuadsFirst) {
    const int32_t id = Texture_Create(4, 4, false);
    DeviceTexture* t = Texture_GetDeviceTexture(id);
    // Kept for comparing addresses; the object behind it is gone after the free, so it must not be
    // dereferenced.
    const GpuTexture* gpu = &t->gpu;
    ASSERT_TRUE(Texture_Draw(id, 0, 0));
    Texture_Free(id);
    // No flush was asked for: the free itself sent the waiting quad while its texture still
    // existed.
    ASSERT_EQ(dev->draws.size(), 1u);
    EXPECT_EQ(dev->draws[0].texture, gpu);
    EXPECT_NE(g_VertexBatch.texture, gpu);
    // A later draw of a new texture at the same address opens its own batch.
    const int32_t again = Texture_Create(4, 4, false);
    ASSERT_TRUE(Texture_Draw(again, 0, 0));
    GraphicsFlush();
    EXPECT_EQ(dev->draws.size(), 2u);
}

TEST_F(TextureTest, CoverageBecomesWhitePixelsWithThatAlpha) {
    // Two rows of three values. The texture is 4 wide, so the second row starts at index 4 there
    // but at index 3 here.
    const uint8_t coverage[6] = {0, 0x40, 0x80, 0xC0, 0xFF, 1};
    const int32_t id = Texture_CreateFromAlpha8(3, 2, coverage);
    ASSERT_TRUE(Texture_Exists(id));
    DeviceTexture* t = Texture_GetDeviceTexture(id);
    EXPECT_EQ(t->Width(), 4);
    const auto& dp = PixelsOf(dev, t);
    // Zero coverage clears the alpha alone; the colour stays white.
    EXPECT_EQ(dp[0], 0x00FFFFFFu);
    EXPECT_EQ(dp[2], 0x80FFFFFFu);
    EXPECT_EQ(dp[4 + 1], 0xFFFFFFFFu);
    EXPECT_EQ(dp[4 + 2], 0x01FFFFFFu);
    // An empty image gets no id at all, unlike a failed device creation, which still gives one.
    EXPECT_EQ(Texture_CreateFromAlpha8(0, 2, coverage), -1);
}

TEST_F(TextureTest, BindingCountsTextureChanges) {
    DeviceTexture* a = Texture_GetDeviceTexture(Texture_Create(4, 4, false));
    DeviceTexture* b = Texture_GetDeviceTexture(Texture_Create(4, 4, false));
    // The count is compared as a difference, because it may have moved before this point.
    const int64_t before = GR_Texture_SwapCount();
    GR_Texture_Set(0, a);
    GR_Texture_Set(0, a);
    GR_Texture_Set(1, b);
    GR_Texture_Set(9, a);  // no such stage
    GR_Texture_Set(0, nullptr);
    // Five calls add just 2, so not every call counts as a change.
    EXPECT_EQ(GR_Texture_SwapCount() - before, 2);
    EXPECT_EQ(dev->boundTexture, nullptr);
}

// PNG decoding -----------------------------------------------------------------

TEST_F(TextureTest, PngPagesDecodeToBgraAtTheirOwnSize) {
    // 3x2: red, green, blue / half-transparent white, black, opaque grey.
    const std::vector<uint32_t> argb = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80FFFFFF, 0xFF000000, 0xFF808080};
    // The words go in as 0xAARRGGBB and the device must end up with the same words, which covers
    // both the encoder's and the decoder's channel order.
    const auto png = formwriter::EncodePNG(3, 2, argb);
    const int32_t id = Texture_CreateFromPNG(png.data(), png.size(), 0);
    TextureEntry* e = Texture_GetEntry(id);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->texture, nullptr);
    EXPECT_EQ(e->width, 3);
    EXPECT_EQ(e->height, 2);
    EXPECT_EQ(e->texture->Width(), 3);  // no power-of-two rounding for decoded images
    EXPECT_FLOAT_EQ(e->texelWidth, 1.0f / 3);
    EXPECT_EQ(e->texture->pixels, nullptr);  // decoded textures keep no pixel copy
    // Memory order blue, green, red, alpha is the word 0xAARRGGBB.
    EXPECT_EQ(PixelsOf(dev, e->texture), argb);
}

// Pages decoded one after another share one kept buffer: each texture still
// holds its own image exactly, whether the buffer grows for it, is larger than
// it, or an image between them failed to decode; one that lies about its size
// is refused before the buffer grows to it.
TEST_F(TextureTest, ImagesDecodedThroughTheKeptBufferEachHoldTheirOwnPixels) {
    struct Image {
        int w, h;
        std::vector<uint32_t> argb;
    };
    std::vector<Image> images;
    // These sizes need 256, 6, 256 and 35 pixels: the first sets the buffer's size, and the others
    // fill it again or leave part of an earlier image behind them.
    for (auto [w, h] : {std::pair{16, 16}, {3, 2}, {32, 8}, {5, 7}}) {
        std::vector<uint32_t> p = Gradient(w, h);
        // The widths are at most 32, so the product stays below the alpha byte: width 32 gives
        // 0x204060. Each image gets its own pattern and all of them stay opaque.
        for (uint32_t& v : p) v ^= static_cast<uint32_t>(w * 0x010203);  // each image its own colours
        images.push_back({w, h, p});
    }
    GR_Texture_KeepDecodeBuffer(true);
    std::vector<int32_t> ids;
    for (size_t i = 0; i < images.size(); ++i) {
        const auto png = formwriter::EncodePNG(images[i].w, images[i].h, images[i].argb);
        ids.push_back(Texture_CreateFromPNG(png.data(), png.size(), 0));
        // A cut image between the good ones.
        const std::vector<uint8_t> cut(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
        // Takes the decoder's messages for the cut image; it is made anew in each round, which
        // also empties the text.
        LogCapture log;
        const int32_t bad = Texture_CreateFromPNG(cut.data(), cut.size(), 0);
        // A failed decode still yields an id with an entry, and width 0 marks it as having no
        // image.
        EXPECT_EQ(Texture_GetEntry(bad)->width, 0) << i;
    }
    GR_Texture_KeepDecodeBuffer(false);
    // Checking waits until the last decode, so each earlier image has been through the later uses
    // of the shared buffer first.
    for (size_t i = 0; i < images.size(); ++i) {
        TextureEntry* e = Texture_GetEntry(ids[i]);
        ASSERT_NE(e, nullptr);
        ASSERT_NE(e->texture, nullptr);
        EXPECT_EQ(e->width, images[i].w);
        EXPECT_EQ(PixelsOf(dev, e->texture), images[i].argb) << images[i].w << "x" << images[i].h;
    }
}

TEST(PngDecode, ALyingHeaderNeverGrowsAKeptBuffer) {
    // A valid 1 x 1 image serves as the base, and a copy of it gets the false header, so the good
    // one can be decoded afterwards.
    const auto big = LibpngEncode(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4});
    std::vector<uint8_t> liar = big;
    // Writes a big-endian word, the byte order PNG uses for its numbers.
    auto be = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) liar[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    // A PNG starts with an 8-byte signature, then the header chunk's length and type, so width
    // lies at byte 16 and height at byte 20.
    be(16, 16000);
    be(20, 16000);
    // The checksum at byte 29 covers the chunk type and its 13 data bytes, 17 in all from byte 12.
    // It is computed again so that the claimed size, and not a bad checksum, is what gets tested.
    be(29, static_cast<uint32_t>(crc32(0, liar.data() + 12, 17)));
    PNGBuffer kept;
    LogCapture log;
    DecodedPNG r;
    r.data = liar.data();
    r.size = liar.size();
    // With this set, the decoder writes into the caller's buffer, and the caller keeps ownership
    // of the block.
    r.reuse = &kept;
    EXPECT_FALSE(ReadPNG(&r));
    EXPECT_EQ(kept.bytes, 0u);
    EXPECT_EQ(kept.block, nullptr);
    // A good image then grows it, and its record leaves the block to the owner.
    DecodedPNG good;
    good.data = big.data();
    good.size = big.size();
    good.reuse = &kept;
    ASSERT_TRUE(ReadPNG(&good));
    EXPECT_EQ(good.pixels, kept.block);
    // One pixel of four bytes: the buffer grows to what the image needs.
    EXPECT_EQ(kept.bytes, 4u);
    PNG_FreeRecord(&good);
    EXPECT_NE(kept.block, nullptr);
    // Freeing the record left the block alone, so its owner has to release it here.
    PNG_FreeBuffer(&kept);
}

TEST(PngDecode, EveryColourTypeGivesBgraPixels) {
    // Each case is a single row, with samples packed as PNG stores them. The 1-bit sample 0xA0
    // starts with the bits 1, 0, 1, giving white, black, white. 16-bit samples keep their high
    // byte, so 0x1234 becomes 0x12. The one transparency value belongs to palette index 0, and
    // index 1 stays opaque.
    struct Case {
        const char* name;
        int type, depth, w;
        std::vector<uint8_t> samples;
        std::vector<png_color> palette;
        std::vector<uint8_t> trans;
        std::vector<uint32_t> expected;
        bool interlace = false;
    } cases[] = {
        {"grey", PNG_COLOR_TYPE_GRAY, 8, 2, {0x10, 0xF0}, {}, {}, {0xFF101010, 0xFFF0F0F0}},
        {"grey 1-bit", PNG_COLOR_TYPE_GRAY, 1, 3, {0xA0}, {}, {}, {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}},
        {"grey alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, 1, {0x20, 0x7F}, {}, {}, {0x7F202020}},
        {"rgb", PNG_COLOR_TYPE_RGB, 8, 1, {10, 20, 30}, {}, {}, {0xFF0A141E}},
        {"rgb 16-bit", PNG_COLOR_TYPE_RGB, 16, 1, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, {}, {}, {0xFF12569A}},
        {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8, 1, {1, 2, 3, 4}, {}, {}, {0x04010203}},
        {"palette", PNG_COLOR_TYPE_PALETTE, 8, 2, {1, 0}, {{9, 8, 7}, {200, 100, 50}}, {}, {0xFFC86432, 0xFF090807}},
        {"palette with transparency", PNG_COLOR_TYPE_PALETTE, 8, 2, {1, 0}, {{9, 8, 7}, {200, 100, 50}}, {0x40},
         {0xFFC86432, 0x40090807}},
        {"interlaced rgb", PNG_COLOR_TYPE_RGB, 8, 2, {1, 2, 3, 4, 5, 6}, {}, {}, {0xFF010203, 0xFF040506}, true},
    };
    for (const Case& c : cases) {
        const auto png = LibpngEncode(c.w, 1, c.type, c.depth, c.samples, c.palette, c.trans, c.interlace);
        ASSERT_FALSE(png.empty()) << c.name;
        DecodedPNG r;
        r.data = png.data();
        r.size = png.size();
        ASSERT_TRUE(ReadPNG(&r)) << c.name;
        EXPECT_EQ(r.width, c.w) << c.name;
        EXPECT_EQ(r.height, 1) << c.name;
        std::vector<uint32_t> got(static_cast<size_t>(c.w));
        // The pixels are bytes in the order blue, green, red, alpha; copied into words on a
        // little-endian machine they read as 0xAARRGGBB. The copy also avoids reading a byte
        // buffer through a word pointer.
        std::memcpy(got.data(), r.pixels, got.size() * 4);
        EXPECT_EQ(got, c.expected) << c.name;
        // No kept buffer was given, so each record holds its own pixels and is freed before the
        // next case.
        PNG_FreeRecord(&r);
    }
}

TEST(PngDecode, TheLoaderHoldsOneImageAndNeverHandsBackAnotherOne) {
    const auto a = formwriter::EncodePNG(1, 1, {0xFF112233});
    const auto b = formwriter::EncodePNG(2, 1, {0xFF445566, 0xFF778899});
    int32_t w = 0, h = 0;
    uint8_t* p = PNG_LoadImage(a.data(), a.size(), &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, 1);
    // An equal pointer shows that the image was not decoded a second time.
    EXPECT_EQ(PNG_LoadImage(a.data(), a.size(), &w, &h), p);  // the same data: the held image
    // Other data while one is held: that image, not the held one.
    uint8_t* q = PNG_LoadImage(b.data(), b.size(), &w, &h);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(w, 2);
    uint32_t first;
    std::memcpy(&first, q, 4);
    EXPECT_EQ(first, 0xFF445566u);
    PNG_FreeImage();
    // The bytes that are not listed are zero, and the start does not match the PNG signature.
    const uint8_t junk[16] = {1, 2, 3};
    LogCapture log;
    EXPECT_EQ(PNG_LoadImage(junk, sizeof junk, &w, &h), nullptr);
    // A failed load overwrites the 2 and 1 left by the image before, so old sizes cannot pass for
    // valid ones.
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(log.Count("Not a PNG\n"), 1);
    EXPECT_EQ(log.Count("ReadPNG :: a PNG error occured\n"), 1);
    PNG_FreeImage();
}

TEST(PngDecode, TruncatedAndLyingImagesFailWithoutReadingPastTheData) {
    const auto png = formwriter::EncodePNG(64, 64, std::vector<uint32_t>(64 * 64, 0xFF336699));
    LogCapture log;
    // The cuts fall before and inside the signature, right after it, inside the header chunk,
    // right after that chunk (8 + 25 = 33 bytes), and halfway. The last removes the 12-byte end
    // chunk and one byte of the chunk before it.
    for (size_t keep : {size_t{0}, size_t{7}, size_t{8}, size_t{20}, size_t{33}, png.size() / 2, png.size() - 13}) {
        // A copy of exactly `keep` bytes: the sanitizer sees any read past it.
        std::vector<uint8_t> cut(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(keep));
        DecodedPNG r;
        r.data = cut.data();
        r.size = cut.size();
        EXPECT_FALSE(ReadPNG(&r)) << keep;
        EXPECT_EQ(r.status, 1);
        // A failure part way through must not leave a half-filled image in the record.
        EXPECT_EQ(r.pixels, nullptr);
    }
    // A header that claims 16000 x 16000 over a few bytes of data is refused
    // before a gigabyte of pixels is allocated.
    const auto big = LibpngEncode(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4});
    std::vector<uint8_t> liar = big;
    auto be = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) liar[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    be(16, 16000);
    be(20, 16000);
    be(29, static_cast<uint32_t>(crc32(0, liar.data() + 12, 17)));
    // No kept buffer this time, so the refusal has to come before the decoder's own allocation of
    // 16000 x 16000 x 4 bytes.
    DecodedPNG r;
    r.data = liar.data();
    r.size = liar.size();
    EXPECT_FALSE(ReadPNG(&r));
}

// The runner's built-in image table: the particle shapes white on transparent
// at 64 x 64, the font sheet as the built-in font draws it, nothing past the end.
TEST_F(TextureTest, TheBuiltinImagesAreTheShapesAndTheFontSheet) {
    size_t bytes = 0;
    const BuiltinImageTable* table = Graphics_BuiltinImageTable(&bytes);
    // The table stays installed for the whole test and is taken out again at the end, so later
    // tests do not find it.
    GR_Texture_SetBuiltinTable(table, bytes);
    // Returns a copy, since the device's record may go when the texture is freed. A texture that
    // could not be made gives an empty vector, which the size check then reports.
    auto pixelsOf = [&](int32_t index) {
        DeviceTexture* t = GR_Texture_CreateBuiltin(index);
        std::vector<uint32_t> p;
        if (!t) return p;
        p = PixelsOf(dev, t);
        GR_Texture_Free(t);
        return p;
    };
    constexpr size_t S = BUILTIN_IMAGE_SHAPE_SIZE;
    auto at = [](const std::vector<uint32_t>& p, size_t x, size_t y) { return p[y * S + x]; };
    for (int32_t shape = 1; shape <= BUILTIN_IMAGE_SHAPES; ++shape) {
        const auto p = pixelsOf(shape);
        ASSERT_EQ(p.size(), S * S) << shape;
        uint32_t most = 0;
        for (uint32_t c : p) {
            ASSERT_EQ(c & 0xFFFFFFu, 0xFFFFFFu) << shape;  // white everywhere
            // The top byte is alpha, so this ends as the most opaque value in the shape.
            most = std::max(most, c >> 24);
        }
        EXPECT_GT(most, 64u) << shape;  // a shape to see
    }
    const auto pixel = pixelsOf(1), disk = pixelsOf(2), square = pixelsOf(3);
    EXPECT_EQ(at(pixel, S / 2, S / 2), 0xFFFFFFFFu);
    // Three pixels right of the centre is already fully transparent, so the shape is a small dot
    // in a 64 x 64 image.
    EXPECT_EQ(at(pixel, S / 2 + 3, S / 2) >> 24, 0u);
    EXPECT_EQ(at(disk, S / 2, S / 2), 0xFFFFFFFFu);
    EXPECT_EQ(at(disk, 0, 0) >> 24, 0u);  // the corners lie outside the disk
    for (uint32_t c : square) EXPECT_EQ(c, 0xFFFFFFFFu);

    // The expected sheet is drawn by the font code itself, so the table and the font cannot drift
    // apart unnoticed.
    std::vector<uint32_t> sheet(size_t(FONT_SHEET_WIDTH) * FONT_SHEET_HEIGHT);
    Font_BuiltinSheetPixels(sheet.data());
    EXPECT_EQ(pixelsOf(BUILTIN_IMAGE_FONT), sheet);
    EXPECT_EQ(pixelsOf(0), std::vector<uint32_t>{0xFFFFFFFFu});
    // Valid indices end one below the count, so the count itself must be refused.
    EXPECT_EQ(GR_Texture_CreateBuiltin(BUILTIN_IMAGE_COUNT), nullptr);
    GR_Texture_SetBuiltinTable(nullptr, 0);
}

}  // namespace
}  // namespace gfx
