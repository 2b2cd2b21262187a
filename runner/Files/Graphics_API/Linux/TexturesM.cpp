// Device textures over the GpuDevice: creation, upload, partial update, binding
// and release, and the built-in image table.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Graphics_API/Graphics_Textures.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Graphics_API/Image_Codecs.h"
#include "Files/Platform/Image_Format.h"
#include "Files/Profile/DebugOverlay.h"
#include "Platform/MemoryManager.h"

namespace {

// Keeps every device texture as a DeviceTexture record in one linked list and pairs it with a
// GpuTexture on the device. Textures made by GR_Texture_Create also hold a pixel copy in memory,
// from which uploads and partial updates are sent; decoded images go straight to the device
// without one. Image data enters through GR_Texture_CreateFromMemory, which tells the raw format
// from PNG. The list, the last bound texture, the swap count and the shared decode buffer all live
// in g_T. Freeing a texture first draws what is queued with it, then tells the listener, then
// releases the device texture and the record.
struct TextureLayer {
    DeviceTexture* head = nullptr;
    // Compared by address to count texture changes; it is cleared when that texture is freed,
    // since a later record could get the same address.
    const GpuTexture* lastBound = nullptr;
    int64_t swaps = 0;
    bool modulate = true;
    // Not owned: the table's memory must outlive its use by GR_Texture_CreateBuiltin.
    const BuiltinImageTable* builtins = nullptr;
    size_t builtinBytes = 0;
    void (*freeListener)(DeviceTexture*) = nullptr;
    // The decode buffer kept between images while GR_Texture_KeepDecodeBuffer is on.
    bool keepDecodeBuffer = false;
    PNGBuffer decodeBuffer;
};
TextureLayer g_T;

constexpr int32_t MAX_SIDE = 8192;  // what the packed size can hold

// Bits 0-12 hold width - 1, bits 13-25 height - 1 and bits 26-31 the level count - 1, so 8192 just
// fits as 8191. A 256 x 128 texture with one level packs to 0xFE0FF. The sides must be 1 to 8192,
// or they spill into their neighbours; a level count of 0 is taken as 1.
uint32_t PackSize(int32_t w, int32_t h, int32_t mips) {
    const uint32_t levels = static_cast<uint32_t>(std::clamp(mips, 1, 64) - 1);
    return static_cast<uint32_t>(w - 1) | static_cast<uint32_t>(h - 1) << 13 | levels << 26;
}

// The record joins the front of the list at once, so a creation that fails later must go through
// DestroyRecord and not a plain delete.
DeviceTexture* NewRecord(int32_t formatCode, int32_t w, int32_t h, int32_t mips) {
    auto* t = new DeviceTexture();
    t->formatCode = formatCode;
    t->packedSize = PackSize(w, h, mips);
    t->next = g_T.head;
    g_T.head = t;
    return t;
}

void Unlink(DeviceTexture* t) {
    // Walking the links rather than the records lets the head be removed like any other entry.
    for (DeviceTexture** p = &g_T.head; *p; p = &(*p)->next)
        if (*p == t) {
            *p = t->next;
            return;
        }
}

void FreePixelCopy(DeviceTexture* t) {
    // The block is what was allocated; pixels is an aligned address inside it and must not be
    // freed itself.
    MemoryManager_Free(t->pixelBlock);
    t->pixelBlock = nullptr;
    t->pixels = nullptr;
}

void DestroyRecord(DeviceTexture* t) {
    FreePixelCopy(t);
    Unlink(t);
    delete t;
}

// Sends rows [y, y+h) of columns [x, x+w) of the pixel copy to the device.
void SendRect(DeviceTexture* t, int32_t x, int32_t y, int32_t w, int32_t h) {
    // The rectangle is not checked here: callers cut it to the texture first.
    if (!g_GpuDevice || !t->gpu.id || !t->pixels) return;
    const int32_t tw = t->Width();
    // Full-width rows lie one after another in the pixel copy and can be sent in place; a narrower
    // rectangle has to be gathered into packed rows.
    if (x == 0 && w == tw) {
        g_GpuDevice->UpdateTexture(t->gpu, 0, y, w, h, t->pixels + static_cast<size_t>(y) * tw);
        return;
    }
    std::vector<uint32_t> rect(static_cast<size_t>(w) * h);
    for (int32_t r = 0; r < h; ++r)
        std::memcpy(rect.data() + static_cast<size_t>(r) * w, t->pixels + static_cast<size_t>(y + r) * tw + x,
                    static_cast<size_t>(w) * 4);
    g_GpuDevice->UpdateTexture(t->gpu, x, y, w, h, rect.data());
}

// A texture of the image's own size from 32-bit B,G,R,A pixels, without a pixel copy.
DeviceTexture* CreateDecoded(const uint32_t* pixels, int32_t w, int32_t h, int32_t formatCode) {
    // Width and height are capped so that they fit the packed size. The record is returned even
    // when the image is too large or the device fails, so callers get an entry with no device
    // texture instead of null.
    DeviceTexture* t = NewRecord(formatCode, std::min(w, MAX_SIDE), std::min(h, MAX_SIDE), 1);
    if (w > GR_Texture_GetMaxSize() || h > GR_Texture_GetMaxSize()) {
        LogConsole.Output("CreateTexture failed - %08x\n", 0x8876086Cu);
        return t;
    }
    if (g_GpuDevice) {
        if (g_GpuDevice->CreateTexture(t->gpu, w, h, pixels))
            t->flags = DT_MANAGED_POOL;
        else {
            t->gpu = GpuTexture();
            LogConsole.Output("CreateTexture failed - %08x\n", 0x8876086Cu);
        }
    }
    return t;
}

// Reads a 16-byte header, with width at byte 4, height at byte 8 and the pixel kind at byte 12,
// followed by the pixels: four bytes each for kind 0, two for kind 1.
DeviceTexture* CreateFromRaw(const uint8_t* data, size_t size, ImageInfo* info) {
    if (size < 16) return nullptr;
    uint32_t w, h, kind;
    std::memcpy(&w, data + 4, 4);
    std::memcpy(&h, data + 8, 4);
    std::memcpy(&kind, data + 12, 4);
    // Filled before the checks, so a refused image still reports the size its header claims.
    if (info) *info = ImageInfo{static_cast<int32_t>(w), static_cast<int32_t>(h), 0, 0, 0, -1, 0};
    // The side limit also bounds the pixel count, so the byte count below stays at or under 256
    // MiB.
    if (w == 0 || h == 0 || w > MAX_SIDE || h > MAX_SIDE || kind > 1) return nullptr;
    const size_t count = static_cast<size_t>(w) * h;
    const size_t bytes = count * (kind == 0 ? 4 : 2);
    // Size is at least 16 here, so the subtraction cannot wrap.
    if (size - 16 < bytes) return nullptr;
    if (info) {
        info->depth = kind == 0 ? 32 : 16;
        info->formatCode = info->fileKind = kind == 0 ? TFC_A8R8G8B8 : TFC_A4R4G4B4;
    }
    // Converted into a copy: the caller's bytes stay as they are, so the same
    // blob gives the same image every time.
    std::vector<uint32_t> pixels(count);
    const uint8_t* src = data + 16;
    if (kind == 0) {
        // Bytes 0 and 2 change places: the first byte of each source pixel goes to bits 16-23 and
        // the third to bits 0-7.
        for (size_t i = 0; i < count; ++i, src += 4)
            pixels[i] = static_cast<uint32_t>(src[2]) | static_cast<uint32_t>(src[1]) << 8 |
                        static_cast<uint32_t>(src[0]) << 16 | static_cast<uint32_t>(src[3]) << 24;
    } else {
        // Alpha in bits 0-3, red 4-7, green 8-11, blue 12-15; each nibble widened to a byte.
        for (size_t i = 0; i < count; ++i, src += 2) {
            const uint32_t p = static_cast<uint32_t>(src[0]) | static_cast<uint32_t>(src[1]) << 8;
            // Multiplying by 17 repeats the nibble, so 0 stays 0 and 15 becomes 255. For p =
            // 0x123F, a = 255, r = 51, g = 34 and b = 17, which gives 0xFF332211.
            const uint32_t a = (p & 0xF) * 17, r = ((p >> 4) & 0xF) * 17, g = ((p >> 8) & 0xF) * 17,
                           b = ((p >> 12) & 0xF) * 17;
            pixels[i] = b | g << 8 | r << 16 | a << 24;
        }
    }
    // The texture may be larger than the image, as its sides are rounded up to powers of two; the
    // image then fills the top left corner.
    DeviceTexture* t = GR_Texture_Create(static_cast<int32_t>(w), static_cast<int32_t>(h), 0, 0,
                                         kind == 0 ? TFC_A8R8G8B8 : TFC_A4R4G4B4);
    if (!t) return nullptr;
    GR_Texture_Upload(t, 0, static_cast<int32_t>(w), static_cast<int32_t>(h), pixels.data());
    return t;
}

}  // namespace

int32_t GR_Texture_GetMaxSize() {
    if (!g_GpuDevice) return MAX_SIDE;
    const int32_t m = g_GpuDevice->Caps().maxTextureSize;
    if (m <= 0) return MAX_SIDE;
    return std::min(m, MAX_SIDE);
}

// Gives the smallest power of two that is at least wanted: 300 becomes 512, and 0 or less becomes
// 1. Anything that would pass the limit gets the limit itself, which need not be a power of two.
int32_t GR_Texture_PowerOfTwo(int32_t wanted) {
    const int32_t limit = GR_Texture_GetMaxSize();
    int32_t size = 1;
    while (size < wanted) {
        // Tested before doubling, so size can neither pass the limit nor overflow.
        if (size > limit / 2) return limit;
        size *= 2;
    }
    return std::min(size, limit);
}

DeviceTexture* GR_Texture_Create(int32_t width, int32_t height, int32_t mipLevels, uint32_t flags,
                                 int32_t formatCode) {
    // Bit 0 asks for a render target, which keeps its exact size and is refused when too large.
    // Other textures are rounded up and capped at the limit, so an oversized request gives a
    // smaller texture.
    const bool target = (flags & 1) != 0;
    const int32_t limit = GR_Texture_GetMaxSize();
    int32_t w, h;
    if (target) {
        w = width, h = height;
    } else {
        w = GR_Texture_PowerOfTwo(width);
        h = GR_Texture_PowerOfTwo(height);
    }
    if (w < 1 || h < 1 || w > limit || h > limit) {
        LogConsole.Output("CreateTexture failed - %08x\n", 0x8876086Cu);
        return nullptr;
    }
    DeviceTexture* t = NewRecord(formatCode, w, h, mipLevels);
    t->renderTarget = target;
    // The 16 spare bytes leave room to move the start up to a 16-byte boundary, which takes at
    // most 15.
    const size_t bytes = static_cast<size_t>(w) * h * 4 + 16;
    t->pixelBlock = static_cast<uint8_t*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, true));
    t->pixels = reinterpret_cast<uint32_t*>((reinterpret_cast<uintptr_t>(t->pixelBlock) + 15) & ~uintptr_t{15});
    // Without a device the record is still made, with its pixel copy and no device texture.
    if (g_GpuDevice && !g_GpuDevice->CreateTexture(t->gpu, w, h, t->pixels)) {
        LogConsole.Output("CreateTexture failed - %08x\n", 0x8876086Cu);
        DestroyRecord(t);
        return nullptr;
    }
    t->flags = target ? DT_DEFAULT_POOL : DT_MANAGED_POOL;
    return t;
}

DeviceTexture* GR_Texture_CreateFromPixels(const void* pixels, int32_t width, int32_t height, ImageInfo* info,
                                           int32_t formatCode) {
    const int32_t w2 = GR_Texture_PowerOfTwo(width), h2 = GR_Texture_PowerOfTwo(height);
    // The info reports the rounded texture size, not the size of the image passed in.
    if (info) *info = ImageInfo{w2, h2, 32, 0, TFC_A8R8G8B8, -1, TFC_A8R8G8B8};
    DeviceTexture* t = GR_Texture_Create(w2, h2, 0, 0, TFC_A8R8G8B8);
    if (!t) return nullptr;
    GR_Texture_Upload(t, 0, width, height, pixels);
    return t;
}

DeviceTexture* GR_Texture_CreateFromMemory(const void* data, size_t size, ImageInfo* info, int32_t formatCode,
                                           int32_t) {
    auto* bytes = static_cast<const uint8_t*>(data);
    if (Image_FormatOf(bytes, size) == ImageFormat::Raw) return CreateFromRaw(bytes, size, info);
    DecodedPNG png;
    png.data = bytes;
    png.size = size;
    // One buffer for all the images of a batch, grown to the largest: each image's
    // pixels land in memory already mapped, not in fresh pages the system zeroes
    // first. Its old contents need no clearing: every row is decoded.
    if (g_T.keepDecodeBuffer) png.reuse = &g_T.decodeBuffer;
    if (!ReadPNG(&png)) {
        if (info) *info = ImageInfo{0, 0, 0, 0, formatCode, 0, 0};
        // Data that cannot be decoded gives a 1 x 1 record with no device texture, not null; the
        // zero size in info shows the failure.
        return NewRecord(formatCode, 1, 1, 1);
    }
    if (info) *info = ImageInfo{png.width, png.height, 32, 1, formatCode, 3, 3};
    // The pixels belong to the PNG record, so the texture has to be made before that record is
    // freed.
    DeviceTexture* t = CreateDecoded(reinterpret_cast<const uint32_t*>(png.pixels), png.width, png.height, formatCode);
    PNG_FreeRecord(&png);
    return t;
}

// Switch this on before a batch of images and off after it: switching it off releases the shared
// buffer.
void GR_Texture_KeepDecodeBuffer(bool keep) {
    g_T.keepDecodeBuffer = keep;
    if (keep) return;
    PNG_FreeBuffer(&g_T.decodeBuffer);
}

void GR_Texture_SetBuiltinTable(const BuiltinImageTable* table, size_t tableBytes) {
    g_T.builtins = table;
    g_T.builtinBytes = tableBytes;
}

DeviceTexture* GR_Texture_CreateBuiltin(int32_t index) {
    const BuiltinImageTable* t = g_T.builtins;
    if (!t || index < 0 || static_cast<uint32_t>(index) >= t->count) return nullptr;
    // The table has 8 bytes in front and 8 for each entry, so 3 images need 32 bytes. This must
    // hold before an entry is read, and the 64-bit sum cannot wrap for a large count.
    if (8 + 8 * static_cast<uint64_t>(t->count) > g_T.builtinBytes) return nullptr;
    const auto& image = t->images[index];
    // Offsets count from the start of the table, so the end of the image is held against the
    // table's whole size.
    if (static_cast<uint64_t>(image.offset) + image.size > g_T.builtinBytes) return nullptr;
    ImageInfo info;
    return GR_Texture_CreateFromMemory(reinterpret_cast<const uint8_t*>(t) + image.offset, image.size, &info, 0, 1);
}

// Source rows are width pixels apart even when the texture is narrower; what does not fit is left
// out. It returns false for a texture without a pixel copy, such as a decoded PNG.
bool GR_Texture_Upload(DeviceTexture* t, int32_t level, int32_t width, int32_t height, const void* pixels) {
    if (!t) return false;
    if (!t->pixels || !pixels) return false;
    const int32_t tw = t->Width(), th = t->Height();
    const int32_t w = std::clamp(width, 0, tw), h = std::clamp(height, 0, th);
    auto* src = static_cast<const uint8_t*>(pixels);
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(t->pixels + static_cast<size_t>(y) * tw, src + static_cast<size_t>(y) * width * 4,
                    static_cast<size_t>(w) * 4);
    // The whole texture is sent, not just the part copied, which lets SendRect use the pixel copy
    // in place.
    if (level == 0) SendRect(t, 0, 0, tw, th);
    return true;
}

// Sends a part of the pixel copy the caller has already changed. True also covers having nothing
// to send, as with no device texture or a rectangle outside it.
bool GR_Texture_UpdateRect(DeviceTexture* t, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!t || !t->pixels) return false;
    if (!t->gpu.id) return true;
    const int32_t tw = t->Width(), th = t->Height();
    int64_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    // The far edges come from the uncut corner, so x = -5 with width 20 sends columns 0 to 14. The
    // 64-bit sums cannot overflow.
    int64_t x1 = static_cast<int64_t>(x) + width, y1 = static_cast<int64_t>(y) + height;
    if (x0 >= tw || y0 >= th || x1 < 0 || y1 < 0) return true;
    x1 = std::min<int64_t>(x1, tw);
    y1 = std::min<int64_t>(y1, th);
    if (x1 <= x0 || y1 <= y0) return true;
    SendRect(t, static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1 - x0),
             static_cast<int32_t>(y1 - y0));
    return true;
}

void GR_Texture_Set(uint32_t stage, DeviceTexture* t) {
    if (stage > 8 || !g_GpuDevice) return;
    DebugOverlay_CountTextureSet();
    if (t) {
        if (t->flags & DT_PENDING) GR_Texture_Resolve(t);
        g_GpuDevice->SetTexture(stage, &t->gpu);
        // One address serves all stages, and unbinding leaves it alone: binding A, nothing, then A
        // again counts one swap, while A, B, A counts three.
        if (&t->gpu != g_T.lastBound) {
            ++g_T.swaps;
            g_T.lastBound = &t->gpu;
        }
    } else {
        g_GpuDevice->SetTexture(stage, nullptr);
    }
}

// Render targets are drawn into directly: nothing waits to be copied.
void GR_Texture_Resolve(DeviceTexture* t) {
    if (t) t->flags &= ~DT_PENDING;
}

void GR_Texture_SetStageModulate(bool on) {
    // Remembered even without a device, so GR_Texture_StageModulate still answers with the last
    // setting.
    g_T.modulate = on;
    if (g_GpuDevice) g_GpuDevice->SetTextureModulate(on);
}
bool GR_Texture_StageModulate() { return g_T.modulate; }
void GR_Texture_Preload(DeviceTexture*) {}
void GR_Texture_SetPriority(DeviceTexture*, uint32_t) {}
void GR_Texture_Flush(DeviceTexture*) {}

void GR_Texture_Free(DeviceTexture* t) {
    if (!t) return;
    // Vertices queued with it are drawn first; then the batch holds no reference.
    if (g_VertexBatch.texture == &t->gpu) {
        GraphicsFlush();
        g_VertexBatch.texture = nullptr;
    }
    if (g_T.lastBound == &t->gpu) g_T.lastBound = nullptr;
    // Called while the record is still whole and in the list, so the listener can read it; the
    // pointer is dead once this function returns.
    if (g_T.freeListener) g_T.freeListener(t);
    // The device handle is stored in the record, so it must be released before the record is
    // deleted.
    if (g_GpuDevice && t->gpu.id) g_GpuDevice->FreeTexture(t->gpu);
    DestroyRecord(t);
}

// There is one listener at a time: a new one replaces the last, and null switches the call off.
void GR_Texture_SetFreeListener(void (*listener)(DeviceTexture*)) { g_T.freeListener = listener; }
DeviceTexture* GR_Texture_First() { return g_T.head; }
int64_t GR_Texture_SwapCount() { return g_T.swaps; }

// Releases the device side of every texture but keeps the records and their pixel copies, so
// pointers to them stay valid and the free listener is not called.
void GR_Texture_ReleaseDeviceTextures() {
    // Queued vertices still need their texture, so they are drawn before it goes. The marker
    // stands in the same field without being a texture to draw with.
    if (g_GpuDevice && g_VertexBatch.texture && g_VertexBatch.texture != GR_Batch_FlushedMarker()) GraphicsFlush();
    for (DeviceTexture* t = g_T.head; t; t = t->next) {
        if (g_GpuDevice && t->gpu.id) g_GpuDevice->FreeTexture(t->gpu);
        // An empty handle has id 0, which keeps later updates and GR_Texture_Free from using the
        // released texture.
        t->gpu = GpuTexture();
    }
    g_T.lastBound = nullptr;
}
