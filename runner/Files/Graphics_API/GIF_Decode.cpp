// GIF decoding from memory with giflib: the first image only. The file is read
// record by record up to that image, so no later frame is ever decoded or
// allocated.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Graphics_API/Image_Codecs.h"
#include "Files/Platform/Image_Limits.h"
#include "Platform/MemoryManager.h"

namespace {

struct GifInput {
    const uint8_t* data;
    size_t size;
    size_t position;
};

// Copies at most what is left: a short read tells giflib the data ended.
int Gif_Read(GifFileType* gif, GifByteType* out, int count) {
    auto* in = static_cast<GifInput*>(gif->UserData);
    if (count <= 0) return 0;
    const size_t n = std::min(size_t(count), in->size - in->position);
    std::memcpy(out, in->data + in->position, n);
    in->position += n;
    return int(n);
}

// Reads up to the first image: its raster (deinterlaced) and the transparent index
// of the graphics-control extension before it (-1 none). False on any error.
bool Gif_ReadFirstImage(GifFileType* gif, std::vector<uint8_t>& raster, int& transparent) {
    transparent = -1;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
        if (type == TERMINATE_RECORD_TYPE) return false;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
                transparent = (block[1] & 1) ? block[4] : -1;
            while (block) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
        const GifImageDesc& desc = gif->Image;
        if (!Image_SizeAllowed(desc.Width, desc.Height)) return false;
        const size_t w = size_t(desc.Width), h = size_t(desc.Height);
        raster.assign(w * h, 0);
        if (desc.Interlace) {
            static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (size_t y = size_t(start[pass]); y < h; y += size_t(step[pass]))
                    if (DGifGetLine(gif, raster.data() + y * w, int(w)) == GIF_ERROR) return false;
        } else {
            for (size_t y = 0; y < h; ++y)
                if (DGifGetLine(gif, raster.data() + y * w, int(w)) == GIF_ERROR) return false;
        }
        return true;
    }
}

}  // namespace

uint32_t* GIF_Decode(const void* data, size_t size, int32_t* width, int32_t* height) {
    if (width) *width = -1;
    if (height) *height = -1;
    if (!data || size == 0) return nullptr;
    GifInput input{static_cast<const uint8_t*>(data), size, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&input, Gif_Read, &error);
    if (!gif) return nullptr;

    std::vector<uint8_t> raster;
    int transparent = -1;
    uint32_t* pixels = nullptr;
    if (Gif_ReadFirstImage(gif, raster, transparent)) {
        const GifImageDesc& desc = gif->Image;
        const ColorMapObject* map = gif->SColorMap ? gif->SColorMap : desc.ColorMap;
        // A screen of size 0 is taken to be the image's own size.
        int32_t w = gif->SWidth, h = gif->SHeight;
        if (w <= 0 || h <= 0) {
            w = desc.Width;
            h = desc.Height;
        }
        bool ok = map && map->Colors && map->ColorCount > 0 && Image_LoadFitsInMemory(w, h);
        // Every index the image uses must be in the colour map, or be the transparent one.
        for (size_t i = 0; ok && i < raster.size(); ++i)
            if (raster[i] >= map->ColorCount && raster[i] != transparent) ok = false;
        if (ok) {
            pixels = static_cast<uint32_t*>(MemoryManager_Alloc(size_t(w) * size_t(h) * 4, "JPEG_Main", 200, true));
            // The image at its place on the screen, cut to the screen; the rest stays clear.
            const int32_t left = desc.Left, top = desc.Top;
            for (int32_t y = 0; y < desc.Height; ++y) {
                const int32_t sy = top + y;
                if (sy < 0 || sy >= h) continue;
                for (int32_t x = 0; x < desc.Width; ++x) {
                    const int32_t sx = left + x;
                    if (sx < 0 || sx >= w) continue;
                    const uint8_t index = raster[size_t(y) * size_t(desc.Width) + size_t(x)];
                    if (index == transparent && index >= map->ColorCount) continue;
                    const GifColorType& c = map->Colors[index];
                    const uint32_t alpha = index == transparent ? 0u : 0xFFu;
                    pixels[size_t(sy) * size_t(w) + size_t(sx)] =
                        alpha << 24 | uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
                }
            }
            if (width) *width = w;
            if (height) *height = h;
        }
    }
    DGifCloseFile(gif, &error);
    return pixels;
}
