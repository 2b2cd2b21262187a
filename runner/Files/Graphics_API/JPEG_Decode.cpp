// JPEG decoding from memory with libjpeg(-turbo). A decoding error never ends the
// process: the error manager jumps back here and the decode gives null. So does
// a warning of corrupt data (the image would be padded, not decoded).
#include <csetjmp>
#include <cstdio>

// libjpeg's headers take FILE and size_t as declared before them, and its messages
// (jerror.h) the configuration that jpeglib.h reads: they stand in this order.
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "Files/Base/Console.h"
#include "Files/Graphics_API/Image_Codecs.h"
#include "Files/Platform/Image_Limits.h"
#include "Platform/MemoryManager.h"

namespace {

// The error manager, and what the decoder allocated (freed on every way out; kept
// here, in memory the library can reach, so its values survive the jump back).
struct JpegError {
    jpeg_error_mgr standard;
    jmp_buf recovery;
    uint8_t* row = nullptr;
    uint32_t* pixels = nullptr;
};

[[noreturn]] void Jpeg_ErrorExit(j_common_ptr info) {
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    LogConsole.Output("JPEG_Decode :: %s\n", text);
    longjmp(reinterpret_cast<JpegError*>(info->err)->recovery, 1);
}

// Messages go to the log, not to standard error.
void Jpeg_OutputMessage(j_common_ptr info) {
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    LogConsole.Output("JPEG_Decode :: %s\n", text);
}

// The warnings of corrupt data: the library would go on and pad what it could
// not decode (a file cut short becomes an image of its header's size).
bool IsCorruptData(int code) {
    switch (code) {
        case JWRN_BOGUS_PROGRESSION: case JWRN_EXTRANEOUS_DATA: case JWRN_HIT_MARKER: case JWRN_HUFF_BAD_CODE:
        case JWRN_JPEG_EOF: case JWRN_MUST_RESYNC: case JWRN_NOT_SEQUENTIAL: case JWRN_BOGUS_ICC:
#if JPEG_LIB_VERSION >= 70 || defined(D_ARITH_CODING_SUPPORTED)
        case JWRN_ARITH_BAD_CODE:
#endif
            return true;
        default: return false;
    }
}

// A warning of corrupt data ends the decode as an error does; other warnings
// (an unknown revision or transform code) are logged and the decode goes on.
void Jpeg_EmitMessage(j_common_ptr info, int level) {
    if (level >= 0) return;  // trace messages
    if (IsCorruptData(info->err->msg_code)) Jpeg_ErrorExit(info);
    ++info->err->num_warnings;
    Jpeg_OutputMessage(info);
}

// The whole input is in the buffer from the start: asking for more means the
// data ended before the image did, which fails the decode.
void Jpeg_InitSource(j_decompress_ptr) {}
boolean Jpeg_FillInput(j_decompress_ptr info) {
    ERREXIT(info, JERR_INPUT_EOF);
    return FALSE;
}
void Jpeg_SkipInput(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* src = info->src;
    if (size_t(count) > src->bytes_in_buffer) ERREXIT(info, JERR_INPUT_EOF);
    src->next_input_byte += count;
    src->bytes_in_buffer -= size_t(count);
}
void Jpeg_TermSource(j_decompress_ptr) {}

}  // namespace

uint32_t* JPEG_Decode(const void* data, size_t size, int32_t* width, int32_t* height) {
    if (width) *width = -1;
    if (height) *height = -1;
    if (!data || size == 0) return nullptr;

    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.standard);
    error.standard.error_exit = Jpeg_ErrorExit;
    error.standard.output_message = Jpeg_OutputMessage;
    error.standard.emit_message = Jpeg_EmitMessage;
    JpegError& work = error;
    jpeg_source_mgr source{};

    if (setjmp(error.recovery)) {
        jpeg_destroy_decompress(&info);
        MemoryManager_Free(work.row);
        MemoryManager_Free(work.pixels);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    source.init_source = Jpeg_InitSource;
    source.fill_input_buffer = Jpeg_FillInput;
    source.skip_input_data = Jpeg_SkipInput;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = Jpeg_TermSource;
    source.next_input_byte = static_cast<const JOCTET*>(data);
    source.bytes_in_buffer = size;
    info.src = &source;

    int status;
    while ((status = jpeg_read_header(&info, TRUE)) == JPEG_HEADER_TABLES_ONLY) {
    }
    if (status != JPEG_HEADER_OK || !Image_SizeAllowed(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    jpeg_start_decompress(&info);
    const int32_t w = int32_t(info.output_width), h = int32_t(info.output_height);
    const int components = info.output_components;
    if (!Image_LoadFitsInMemory(w, h) || components < 1 || components > 4) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    work.row = static_cast<uint8_t*>(MemoryManager_Alloc(size_t(w) * size_t(components), "JPEG_Main", 111, true));
    work.pixels = static_cast<uint32_t*>(MemoryManager_Alloc(size_t(w) * size_t(h) * 4, "JPEG_Main", 114, true));
    while (info.output_scanline < info.output_height) {
        const uint32_t y = info.output_scanline;
        JSAMPROW rows[1] = {work.row};
        if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
        uint32_t* out = work.pixels + size_t(y) * size_t(w);
        const uint8_t* in = work.row;
        for (int32_t x = 0; x < w; ++x, in += components) {
            switch (components) {
                case 1: out[x] = 0xFF000000u | uint32_t(in[0]) << 16 | uint32_t(in[0]) << 8 | in[0]; break;
                case 3: out[x] = 0xFF000000u | uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2]; break;
                case 4: out[x] = uint32_t(in[3]) << 24 | uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2]; break;
                default: break;
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    MemoryManager_Free(work.row);
    if (width) *width = w;
    if (height) *height = h;
    return work.pixels;
}
