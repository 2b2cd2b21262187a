// Pixel read-back from the device and writes into textures.
#include "Files/Graphics_API/Graphics_Pixels.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_Target.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Graphics_API/GpuDevice.h"
#include "Files/Platform/Image_Limits.h"
#include "Files/Graphics_API/Graphics_Textures.h"
#include "Platform/MemoryManager.h"

namespace {

// Moves rectangles of 32-bit pixels between textures, the render target and plain memory. The GR_
// functions flush queued drawing before they touch pixels, cut the rectangle to what the texture
// or target holds, and then take one of two paths: a managed texture is read and written in its
// own pixel copy, other textures through g_GpuDevice. Blocks handed back come from the memory
// manager and belong to the caller. A texture-to-texture copy tries the device first and otherwise
// runs as a read followed by a write.
uint32_t* NewBlock(int64_t width, int64_t height) {
    return static_cast<uint32_t*>(
        MemoryManager_Alloc(size_t(width) * size_t(height) * 4, "Graphics_FunctionsM", __LINE__, true));
}

// A texture whose pixels live in its own copy (not a render target): read and
// written there, and sent to the device from it.
bool Managed(const DeviceTexture* t) { return !t->renderTarget && t->pixels; }

// The texture's size as the device holds it.
void SizeOf(const DeviceTexture* t, int32_t& w, int32_t& h) {
    // A managed texture must report its own Width(), because that is the row length of its pixel
    // copy and the callers index with it.
    if (t->gpu.id && !Managed(t)) {
        w = t->gpu.width;
        h = t->gpu.height;
    } else {
        w = t->Width();
        h = t->Height();
    }
}

// x, y below 0 become 0; the width and height are cut to a w x h texture.
bool CutToTexture(int32_t tw, int32_t th, int32_t& x, int32_t& y, int64_t& w, int64_t& h) {
    // Moving the corner does not shorten the rectangle: x = -10 with w = 50 gives columns 0 to 49.
    // A corner past the far edge leaves w or h at zero or below, which returns false.
    x = std::max(x, 0);
    y = std::max(y, 0);
    w = std::min<int64_t>(w, int64_t(tw) - x);
    h = std::min<int64_t>(h, int64_t(th) - y);
    return w > 0 && h > 0;
}

}  // namespace

// Copies by way of system memory. The whole rectangle is read before anything is written, so
// source and destination may overlap in one texture. Nothing is cut here: the caller passes a
// rectangle that lies inside both textures.
bool GpuDevice::CopyTextureRect(GpuTexture& destination, int32_t x, int32_t y, const GpuTexture& source, int32_t sx,
                                int32_t sy, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return false;
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    if (!ReadTexturePixels(source, sx, sy, width, height, pixels.data())) return false;
    UpdateTexture(destination, x, y, width, height, pixels.data());
    return true;
}

// Cuts twice: to the size the caller gives for the target, then to the real size of the source.
// With targetWidth 800, x = 700 and *width = 200, w becomes 100; if the back buffer is 640 wide,
// the second cut gives -60 and the result is null.
uint32_t* GR_Screen_ReadPixels(int32_t targetWidth, int32_t targetHeight, int32_t x, int32_t y, int32_t* width,
                               int32_t* height) {
    if (!width || !height) return nullptr;
    // Pending drawing must be on the target before it is read.
    GraphicsFlush();
    x = std::max(x, 0);
    y = std::max(y, 0);
    int64_t w = std::min<int64_t>(*width, int64_t(targetWidth) - x);
    int64_t h = std::min<int64_t>(*height, int64_t(targetHeight) - y);
    if (w <= 0 || h <= 0 || !g_GpuDevice) return nullptr;
    // The source: the texture drawing goes to, else the back buffer. The
    // rectangle is cut again to its own size.
    const GpuTexture* target = GR_Target_Current(0);
    int32_t sw = 0, sh = 0;
    if (target) {
        sw = target->width;
        sh = target->height;
    } else {
        GR_D3D_GetBackBufferSize(sw, sh);
    }
    w = std::min<int64_t>(w, int64_t(sw) - x);
    h = std::min<int64_t>(h, int64_t(sh) - y);
    if (w <= 0 || h <= 0 || !Image_SizeAllowed(w, h)) return nullptr;
    *width = int32_t(w);
    *height = int32_t(h);
    uint32_t* pixels = NewBlock(w, h);
    const bool ok = target ? g_GpuDevice->ReadTexturePixels(*target, x, y, int32_t(w), int32_t(h), pixels)
                           : g_GpuDevice->ReadPixels(x, y, int32_t(w), int32_t(h), pixels);
    if (!ok) {
        // The block has not reached the caller yet, so a failed read must release it here.
        MemoryManager_Free(pixels);
        return nullptr;
    }
    return pixels;
}

// The block keeps the requested width x height even when the texture covers less of it, so the
// caller can index rows by the width it asked for. With a 64-pixel-wide texture, x = 48 and width
// = 32, each row gets 16 pixels and the other 16 stay zero.
uint32_t* GR_Texture_ReadPixels(DeviceTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!texture || width <= 0 || height <= 0 || !Image_SizeAllowed(width, height)) return nullptr;
    GraphicsFlush();
    x = std::max(x, 0);
    y = std::max(y, 0);
    int32_t tw = 0, th = 0;
    SizeOf(texture, tw, th);
    int64_t w = width, h = height;
    if (!CutToTexture(tw, th, x, y, w, h)) return nullptr;
    const bool managed = Managed(texture);
    // Checked before the block is allocated, so this exit has nothing to free.
    if (!managed && (!g_GpuDevice || !texture->gpu.id)) return nullptr;
    uint32_t* block = NewBlock(width, height);
    if (managed) {
        for (int64_t r = 0; r < h; ++r)
            std::memcpy(block + size_t(r) * size_t(width), texture->pixels + size_t(y + r) * size_t(tw) + size_t(x),
                        size_t(w) * 4);
        return block;
    }
    bool ok;
    // An uncut width means the device's tightly packed rows already match the block's row length,
    // so they can be read straight into it.
    if (w == width) {
        ok = g_GpuDevice->ReadTexturePixels(texture->gpu, x, y, int32_t(w), int32_t(h), block);
    } else {
        // The rows land at the requested row length.
        std::vector<uint32_t> rows(size_t(w) * size_t(h));
        ok = g_GpuDevice->ReadTexturePixels(texture->gpu, x, y, int32_t(w), int32_t(h), rows.data());
        for (int64_t r = 0; ok && r < h; ++r)
            std::memcpy(block + size_t(r) * size_t(width), rows.data() + size_t(r) * size_t(w), size_t(w) * 4);
    }
    if (!ok) {
        MemoryManager_Free(block);
        return nullptr;
    }
    return block;
}

// The source rows are always width pixels apart, also when the rectangle is cut. A negative x or y
// moves the target corner to 0 but still starts at the first source pixel.
void GR_Texture_WritePixels(const uint32_t* pixels, DeviceTexture* texture, int32_t x, int32_t y, int32_t width,
                            int32_t height) {
    if (!pixels || !texture || width <= 0 || height <= 0) return;
    GraphicsFlush();
    int32_t tw = 0, th = 0;
    SizeOf(texture, tw, th);
    int64_t w = width, h = height;
    if (!CutToTexture(tw, th, x, y, w, h)) return;
    if (Managed(texture)) {
        for (int64_t r = 0; r < h; ++r)
            std::memcpy(texture->pixels + size_t(y + r) * size_t(tw) + size_t(x), pixels + size_t(r) * size_t(width),
                        size_t(w) * 4);
        // The pixel copy is changed first, since the update sends its rows from there.
        GR_Texture_UpdateRect(texture, x, y, int32_t(w), int32_t(h));
        return;
    }
    if (!g_GpuDevice || !texture->gpu.id) return;
    if (w == width) {
        g_GpuDevice->UpdateTexture(texture->gpu, x, y, int32_t(w), int32_t(h), pixels);
    } else {
        // The device takes rows packed at the cut width, so the kept part of each source row is
        // gathered first.
        std::vector<uint32_t> rows(size_t(w) * size_t(h));
        for (int64_t r = 0; r < h; ++r)
            std::memcpy(rows.data() + size_t(r) * size_t(w), pixels + size_t(r) * size_t(width), size_t(w) * 4);
        g_GpuDevice->UpdateTexture(texture->gpu, x, y, int32_t(w), int32_t(h), rows.data());
    }
    texture->flags |= DT_PENDING;
}

// Unlike the read and write calls, a negative corner here shortens the rectangle, so each source
// pixel keeps its place relative to the destination.
void GR_Texture_CopyRect(DeviceTexture* destination, int32_t x, int32_t y, DeviceTexture* source, int32_t sx,
                         int32_t sy, int32_t width, int32_t height) {
    if (!destination || !source) return;
    GraphicsFlush();
    // Worked in 64 bits so that the shifts cannot overflow. For example, sx = -4, x = 10 and width
    // = 20 become ox = 0, dx = 14 and w = 16.
    int64_t dx = x, dy = y, ox = sx, oy = sy, w = width, h = height;
    // A negative source corner moves the destination on; then a negative
    // destination corner moves the source on. Either shortens the rectangle.
    if (ox < 0) dx -= ox, w += ox, ox = 0;
    if (oy < 0) dy -= oy, h += oy, oy = 0;
    if (dx < 0) ox -= dx, w += dx, dx = 0;
    if (dy < 0) oy -= dy, h += dy, dy = 0;
    int32_t dw = 0, dh = 0, sw = 0, sh = 0;
    SizeOf(destination, dw, dh);
    SizeOf(source, sw, sh);
    w = std::min({w, dw - dx, sw - ox});
    h = std::min({h, dh - dy, sh - oy});
    if (w < 1 || h < 1) return;
    // A device copy would leave a managed destination's pixel copy out of date, and a managed
    // source is read from its copy, so both must be unmanaged.
    const bool onDevice = !Managed(destination) && !Managed(source) && g_GpuDevice && destination->gpu.id &&
                          source->gpu.id;
    // A copy the device reports as failed falls through to the path through memory.
    if (onDevice && g_GpuDevice->CopyTextureRect(destination->gpu, int32_t(dx), int32_t(dy), source->gpu,
                                                 int32_t(ox), int32_t(oy), int32_t(w), int32_t(h))) {
        destination->flags |= DT_PENDING;
        return;
    }
    // Through memory, so that a texture's own pixel copy stays right.
    uint32_t* pixels = GR_Texture_ReadPixels(source, int32_t(ox), int32_t(oy), int32_t(w), int32_t(h));
    if (!pixels) return;
    // The rectangle already fits both textures, so the block's rows are exactly w pixels long, as
    // the write expects.
    GR_Texture_WritePixels(pixels, destination, int32_t(dx), int32_t(dy), int32_t(w), int32_t(h));
    MemoryManager_Free(pixels);
}
