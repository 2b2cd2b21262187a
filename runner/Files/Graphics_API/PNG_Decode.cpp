// Image decoding from memory: PNG through libpng.
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Graphics_API/Image_Codecs.h"
#include "Files/Platform/Image_Limits.h"

namespace {

// Turns PNG bytes in memory into rows of four bytes per pixel, blue first and alpha last. ReadPNG
// does the decoding and hangs each allocation on the caller's DecodedPNG, so PNG_FreeRecord can
// release it after success or failure. A libpng error stores its message in t_Failure and jumps
// back into ReadPNG. PNG_LoadImage sits on top and holds one decoded image, g_Held, between calls,
// while PNG_ReadSize looks at the header without libpng.
constexpr uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// The largest side the decoder accepts; textures are smaller still.
constexpr uint32_t PNG_MAX_SIDE = 16384;
// Deflate cannot expand its input more than about 1032 times: an image whose
// raw rows need more than this many bytes per input byte is truncated or lies,
// and is refused before its pixels are allocated.
constexpr uint64_t INFLATE_MAX_RATIO = 1100;

struct MemoryReader {
    const uint8_t* cursor;
    size_t left;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t count) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // png_error does not return, so the copy below runs only when enough bytes are left.
    if (!reader || count > reader->left) png_error(png, "read past the end of the data");
    std::memcpy(out, reader->cursor, count);
    reader->cursor += count;
    reader->left -= count;
}

// Why the last decode on this thread failed, for the loaders' log lines.
thread_local std::string t_Failure;

// libpng requires an error handler not to return. The jump lands at the setjmp in ReadPNG, which
// then fails with the message kept here.
void QuietError(png_structp png, png_const_charp message) {
    t_Failure = message ? message : "a PNG error";
    png_longjmp(png, 1);
}
void QuietWarning(png_structp, png_const_charp) {}

DecodedPNG g_Held;
bool g_Holding = false;

}  // namespace

void PNG_FreeRecord(DecodedPNG* r) {
    if (!r) return;
    if (r->decoder) {
        auto png = static_cast<png_structp>(r->decoder);
        auto info = static_cast<png_infop>(r->info);
        auto end = static_cast<png_infop>(r->endInfo);
        png_destroy_read_struct(&png, info ? &info : nullptr, end ? &end : nullptr);
    }
    // Pixels inside a reuse buffer belong to that buffer and stay for the next decode;
    // PNG_FreeBuffer releases them.
    if (!r->reuse || r->pixels != r->reuse->block) std::free(r->pixels);
    std::free(r->rows);
    // Nulling the pointers makes a second call on the same record harmless.
    r->decoder = r->info = r->endInfo = nullptr;
    r->pixels = nullptr;
    r->rows = nullptr;
}

void PNG_FreeBuffer(PNGBuffer* buffer) {
    if (!buffer) return;
    std::free(buffer->block);
    buffer->block = nullptr;
    buffer->bytes = 0;
}

// The record must hold no earlier decode, since its pointers are overwritten. After success the
// decoder, rows and pixels stay in it until PNG_FreeRecord; after failure they are already
// released and status is 1.
bool ReadPNG(DecodedPNG* r) {
    if (!r) return false;
    t_Failure = "a PNG error";
    // The reason, when given, replaces what libpng said (or the default above).
    auto fail = [r](const char* reason = nullptr) {
        if (reason) t_Failure = reason;
        PNG_FreeRecord(r);
        r->status = 1;
        LogConsole.Output("ReadPNG :: a PNG error occured\n");
        return false;
    };
    if (!r->data || r->size < 8 || std::memcmp(r->data, PNG_SIGNATURE, 8) != 0) {
        LogConsole.Output("Not a PNG\n");
        return fail("not a PNG, JPEG or GIF image");
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
    if (!png) return fail("no memory for the decoder");
    r->decoder = png;
    png_infop info = png_create_info_struct(png);
    r->info = info;
    png_infop end = info ? png_create_info_struct(png) : nullptr;
    r->endInfo = end;
    if (!info || !end) return fail("no memory for the decoder");
    // Nothing below this point owns memory that a libpng error (longjmp) would
    // skip: everything allocated hangs off the record.
    MemoryReader reader{r->data + 8, r->size - 8};
    // A libpng error in any later step resumes here. No reason is passed, so the text from
    // QuietError survives.
    if (setjmp(png_jmpbuf(png))) return fail();
    // Set before the header is read, so that an oversized image already fails in png_read_info.
    png_set_user_limits(png, PNG_MAX_SIDE, PNG_MAX_SIDE);
    png_set_read_fn(png, &reader, ReadFromMemory);
    // The reader starts after the signature, which was compared above, so libpng must be told not
    // to expect it.
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    const int channels = png_get_channels(png, info);
    if (!Image_LoadFitsInMemory(width, height)) return fail("an image larger than the runner holds");
    // Bits rounded up to whole bytes, plus the filter byte that precedes each row: 10 pixels of 1
    // bit give 2 + 1 = 3. The 64-bit type keeps the products from overflowing.
    const uint64_t rawRow = (static_cast<uint64_t>(width) * channels * depth + 7) / 8 + 1;
    // A 1000-byte file may claim up to 1,104,096 raw bytes. A 1000 x 1000 RGBA image at 8 bits
    // needs 4,001,000 and is refused.
    if (static_cast<uint64_t>(height) * rawRow > static_cast<uint64_t>(r->size) * INFLATE_MAX_RATIO + 4096)
        return fail("an image size its data cannot hold");

    // The transforms below bring each colour type to 8-bit BGRA: palette and grey become RGB, a
    // tRNS chunk becomes alpha, and images with neither alpha nor tRNS get an opaque 0xFF.
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if ((type == PNG_COLOR_TYPE_GRAY) && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (transparency) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (!(type & PNG_COLOR_MASK_ALPHA) && !transparency) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    // Must follow the transforms, because it recomputes the row size they lead to; the check below
    // relies on that size.
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    if (rowBytes != static_cast<size_t>(width) * 4) return fail("a pixel format it cannot read");

    r->width = static_cast<int32_t>(width);
    r->height = static_cast<int32_t>(height);
    const size_t bytes = rowBytes * height;
    // The reuse buffer only grows: a block that is already large enough is kept, and bytes records
    // its capacity, not the size of the current image.
    if (r->reuse && r->reuse->bytes < bytes) {
        // No contents to keep: a fresh block, not a reallocation that copies.
        PNG_FreeBuffer(r->reuse);
        r->reuse->block = static_cast<uint8_t*>(std::malloc(bytes));
        r->reuse->bytes = r->reuse->block ? bytes : 0;
    }
    r->pixels = r->reuse ? r->reuse->block : static_cast<uint8_t*>(std::malloc(bytes));
    r->rows = static_cast<uint8_t**>(std::malloc(sizeof(uint8_t*) * height));
    if (!r->pixels || !r->rows) return fail("no memory for the pixels");
    // Rows lie top to bottom without padding, so the pixels can be read as one block.
    for (png_uint_32 y = 0; y < height; ++y) r->rows[y] = r->pixels + rowBytes * y;
    png_read_image(png, r->rows);
    return true;
}

bool PNG_ReadSize(const void* data, size_t size, int32_t* width, int32_t* height) {
    // Signature, then the IHDR chunk: length 13, tag, width, height (big-endian).
    auto* p = static_cast<const uint8_t*>(data);
    // 24 bytes are needed because the height occupies bytes 20 to 23. On failure the outputs are
    // left untouched.
    if (!p || size < 24 || std::memcmp(p, PNG_SIGNATURE, 8) != 0 || std::memcmp(p + 12, "IHDR", 4) != 0) return false;
    auto be = [p](size_t at) {
        // Most significant byte first: 00 00 01 00 gives 256.
        return static_cast<uint32_t>(p[at]) << 24 | static_cast<uint32_t>(p[at + 1]) << 16 |
               static_cast<uint32_t>(p[at + 2]) << 8 | p[at + 3];
    };
    const uint32_t w = be(16), h = be(20);
    if (w == 0 || h == 0 || w > PNG_MAX_SIDE || h > PNG_MAX_SIDE) return false;
    if (width) *width = static_cast<int32_t>(w);
    if (height) *height = static_cast<int32_t>(h);
    return true;
}

// The held image is recognised by address and size, not by content, so call PNG_FreeImage before
// decoding changed bytes at the same address. The returned pixels belong to g_Held and last until
// another image is loaded or PNG_FreeImage runs.
uint8_t* PNG_LoadImage(const void* data, size_t size, int32_t* width, int32_t* height) {
    if (g_Holding && (g_Held.data != data || g_Held.size != size)) PNG_FreeImage();
    if (!g_Holding) {
        g_Held = DecodedPNG();
        g_Held.data = static_cast<const uint8_t*>(data);
        g_Held.size = size;
        if (!ReadPNG(&g_Held)) {
            g_Held = DecodedPNG();
            if (width) *width = -1;
            if (height) *height = -1;
            return nullptr;
        }
        g_Holding = true;
    }
    if (width) *width = g_Held.width;
    if (height) *height = g_Held.height;
    return g_Held.pixels;
}

// Meaningful only after a failure, since ReadPNG puts a default text here before it starts. The
// pointer holds until the text next changes on this thread.
const char* Image_LastFailure() { return t_Failure.c_str(); }
void Image_SetFailure(const char* reason) { t_Failure = reason ? reason : ""; }

void PNG_FreeImage() {
    PNG_FreeRecord(&g_Held);
    g_Held = DecodedPNG();
    g_Holding = false;
}
