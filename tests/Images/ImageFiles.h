// Small image files made in memory for the codec tests: JPEG through libjpeg's
// compressor, GIF through giflib's encoder, PNG through libpng's simplified API.
#pragma once

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace images {

// rgb: width*height*components bytes; components 1 (grey) or 3 (RGB).
inline std::vector<uint8_t> MakeJpeg(int width, int height, int components, const std::vector<uint8_t>& samples,
                                     bool progressive = false) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // The standard handler ends the process on a fatal error, so wrong parameters stop the test
    // run instead of returning a broken file.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // With a null buffer libjpeg allocates one itself and enlarges it as needed; it is released
    // with free() below.
    jpeg_mem_dest(&c, &out, &outSize);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults are chosen from in_color_space, so that field must be set first; quality,
    // sampling and progression then change these defaults and must follow.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    // The defaults halve the colour planes in both directions. Factors of 1 keep them at full
    // size, so neighbouring pixels do not share their colour.
    if (components == 3)
        for (int i = 0; i < 3; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    // libjpeg advances next_scanline itself. samples must hold height rows of width * components
    // bytes without padding.
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + size_t(c.next_scanline) * size_t(width * components));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    // out and outSize are final only after jpeg_finish_compress.
    std::vector<uint8_t> file(out, out + outSize);
    jpeg_destroy_compress(&c);
    // jpeg_destroy_compress does not release the memory destination's buffer.
    free(out);
    return file;
}

// Output callback for giflib: UserData is the vector passed to EGifOpen. giflib takes a return
// value other than n as a failed write.
inline int GifWrite(GifFileType* gif, const GifByteType* data, int n) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + n);
    return n;
}

// What MakeGif needs for a GIF with a single image; raster holds one palette index per pixel.
struct GifSpec {
    GifSpec(int w, int h) : screenWidth(w), screenHeight(h) {}
    int screenWidth, screenHeight;
    int left = 0, top = 0, width = 0, height = 0;  // the image (0: the screen)
    std::vector<GifColorType> palette;              // global map (empty: none)
    std::vector<GifColorType> localPalette;         // the image's map (empty: none)
    // Palette index shown as transparent; -1 writes no graphics control block.
    int transparent = -1;
    bool interlace = false;
    // Rows from top to bottom, also for an interlaced image: MakeGif does the reordering.
    std::vector<uint8_t> raster;
};

// Takes the description by value because it fills in a zero width or height from the screen.
inline std::vector<uint8_t> MakeGif(GifSpec s) {
    if (s.width == 0) s.width = s.screenWidth;
    if (s.height == 0) s.height = s.screenHeight;
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, GifWrite, &error);
    // A GIF colour map has a power of two entries, at least 2, so the list is padded with black: 3
    // colours become 4.
    auto makeMap = [](const std::vector<GifColorType>& colours) -> ColorMapObject* {
        if (colours.empty()) return nullptr;
        int count = 2;
        while (count < int(colours.size())) count *= 2;
        std::vector<GifColorType> padded = colours;
        padded.resize(size_t(count), GifColorType{0, 0, 0});
        return GifMakeMapObject(count, padded.data());
    };
    ColorMapObject* global = makeMap(s.palette);
    ColorMapObject* local = makeMap(s.localPalette);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, s.screenWidth, s.screenHeight, 8, 0, global);
    if (s.transparent >= 0) {
        // The first byte is the transparency flag, the next two the delay, the last the index. The
        // block applies to the image that follows it, so it is written before the image
        // descriptor.
        GifByteType gce[4] = {1, 0, 0, GifByteType(s.transparent)};
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce);
    }
    EGifPutImageDesc(gif, s.left, s.top, s.width, s.height, s.interlace, local);
    if (s.interlace) {
        // The four GIF passes: a 6-row image is sent as rows 0, then 4, then 2, then 1, 3, 5.
        static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < s.height; y += step[pass])
                EGifPutLine(gif, s.raster.data() + size_t(y) * size_t(s.width), s.width);
    } else {
        EGifPutLine(gif, s.raster.data(), s.width * s.height);
    }
    // Writes the trailer and frees gif, so out is complete only from here on.
    EGifCloseFile(gif, &error);
    // giflib wrote from copies of the maps, so these are freed here; null is accepted.
    GifFreeMapObject(global);
    GifFreeMapObject(local);
    return out;
}

// format: PNG_FORMAT_GRAY, PNG_FORMAT_RGBA, ...; `colormap` for palette images.
inline std::vector<uint8_t> MakePng(int width, int height, png_uint_32 format, const std::vector<uint8_t>& pixels,
                                    const std::vector<uint8_t>& colormap = {}, int colours = 0) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = format;
    image.colormap_entries = png_uint_32(colours);
    png_alloc_size_t size = 0;
    const void* map = colormap.empty() ? nullptr : colormap.data();
    // The first call, without a buffer, only finds the size; the second one writes.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, map);
    std::vector<uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, map);
    out.resize(size);
    return out;
}

// Decodes a PNG to RGBA bytes with libpng alone; empty when it cannot.
inline std::vector<uint8_t> ReadPngRgba(const std::vector<uint8_t>& file, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
    // Set between begin and finish, this makes libpng convert any kind of PNG to four bytes per
    // pixel.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> out(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) return {};
    // The caller's sizes are set only after a complete read.
    width = int(image.width);
    height = int(image.height);
    return out;
}

}  // namespace images
