// PNG writing with libpng: 8-bit RGBA images encoded in memory, then stored as a
// save-area file in one piece.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Graphics_API/Image_Codecs.h"
#include "Files/IO/LoadSave.h"
#include "Files/Platform/Image_Limits.h"
#include "Platform/MemoryManager.h"

namespace {

// Encodes pixels to PNG in memory and then saves the result. PNG_Encode lets libpng append its
// output to a PngOutput through Png_Write, then copies the finished bytes into a MemoryManager
// block that the caller must free. write_png_file wraps this: it checks the name, encodes, writes
// the save file and frees the block. A libpng error goes through Png_Error, which jumps back into
// PNG_Encode.
struct PngOutput {
    std::vector<uint8_t> bytes;
};

void Png_Write(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<PngOutput*>(png_get_io_ptr(png));
    out->bytes.insert(out->bytes.end(), data, data + length);
}
// Given a null flush function, libpng would use its default, which treats the io pointer as a C
// FILE, so an empty one is supplied.
void Png_Flush(png_structp) {}
void Png_Error(png_structp png, png_const_charp message) {
    LogConsole.Output("libpng: %s\n", message);
    png_longjmp(png, 1);
}
void Png_Warning(png_structp, png_const_charp) {}

// Each step has its own message, logged when libpng fails inside it.
enum PngStage { STAGE_INIT_IO, STAGE_HEADER, STAGE_BYTES, STAGE_END };
// Indexed by PngStage, so both lists must keep the same order.
const char* const STAGE_MESSAGES[] = {
    "[write_png_file] Error during init_io\n",
    "[write_png_file] Error during writing header\n",
    "[write_png_file] Error during writing bytes",
    "[write_png_file] Error during end of write",
};

}  // namespace

// The pixels must be tightly packed rows in R, G, B, A byte order. Rows as ReadPNG leaves them,
// blue first, would come out with red and blue exchanged.
uint8_t* PNG_Encode(const void* pixels, int32_t width, int32_t height, size_t* sizeOut) {
    if (sizeOut) *sizeOut = 0;
    if (!pixels || !Image_SizeAllowed(width, height)) return nullptr;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Png_Error, Png_Warning);
    if (!png) {
        LogConsole.Output("[write_png_file] png_create_write_struct failed\n");
        return nullptr;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        LogConsole.Output("[write_png_file] png_create_info_struct failed\n");
        png_destroy_write_struct(&png, nullptr);
        return nullptr;
    }
    // Both containers are built before setjmp, so a jump skips no destructor and either return
    // releases them.
    PngOutput output;
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    // The stage lives in memory libpng cannot clobber across the jump.
    volatile int stage = STAGE_INIT_IO;
    if (setjmp(png_jmpbuf(png))) {
        LogConsole.Output("%s", STAGE_MESSAGES[stage]);
        png_destroy_write_struct(&png, &info);
        return nullptr;
    }
    png_set_write_fn(png, &output, Png_Write, Png_Flush);
    stage = STAGE_HEADER;
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    stage = STAGE_BYTES;
    auto* base = static_cast<png_bytep>(const_cast<void*>(pixels));
    // The offset is computed in size_t to avoid 32-bit overflow; at width 100, row 3 starts at
    // byte 1200.
    for (int32_t i = 0; i < height; ++i) rows[size_t(i)] = base + size_t(i) * size_t(width) * 4;
    png_write_image(png, rows.data());
    stage = STAGE_END;
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);

    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(output.bytes.size(), "JPEG_Main", __LINE__, false));
    std::memcpy(block, output.bytes.data(), output.bytes.size());
    if (sizeOut) *sizeOut = output.bytes.size();
    return block;
}

bool write_png_file(const char* name, const void* pixels, int32_t width, int32_t height) {
    if (!name || !*name) return false;
    char path[2048];
    // The path serves only as a check here: a name that gives no save path fails before any
    // encoding. The write itself takes the name.
    if (!LoadSave_MakeSavePath(path, sizeof path, name)) return false;
    size_t size = 0;
    uint8_t* png = PNG_Encode(pixels, width, height, &size);
    if (!png) return false;
    const bool ok = LoadSave_WriteSaveFile(name, png, size);
    MemoryManager_Free(png);
    return ok;
}
