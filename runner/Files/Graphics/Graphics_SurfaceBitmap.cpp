// Copying a rectangle of a surface into a TBitmap, for sprites and backgrounds
// made from surfaces.
#include <cstring>

#include "Files/Graphics/Graphics_ReadBackStandIn.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Platform/TBitmap.h"

TBitmap* Surface_CopyToBitmap(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!g_GpuDevice || !Surface_Exists(id)) return nullptr;
    GraphicsFlush();
    DeviceTexture* texture = Texture_GetDeviceTexture(Surface_GetTexture(id));
    // Only the surface's own pixels: not the padding of a larger device texture.
    if (!texture || x < 0 || y < 0 || width <= 0 || height <= 0 || int64_t(x) + width > Surface_GetWidth(id) ||
        int64_t(y) + height > Surface_GetHeight(id))
        return nullptr;
    uint32_t* pixels = read_back_stand_in::ReadPixels(texture, x, y, width, height);
    if (!pixels) return nullptr;
    auto* bitmap = new TBitmap();
    bitmap->SetFormat(BITMAP_FORMAT_32);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    int32_t pitch = 0;
    uint8_t* data = bitmap->Lock(0, nullptr, &pitch);
    if (!data) {
        delete bitmap;
        MemoryManager_Free(pixels);
        return nullptr;
    }
    for (int32_t r = 0; r < height; ++r)
        std::memcpy(data + size_t(r) * size_t(pitch), pixels + size_t(r) * size_t(width), size_t(width) * 4);
    bitmap->Unlock(nullptr);
    MemoryManager_Free(pixels);
    return bitmap;
}
