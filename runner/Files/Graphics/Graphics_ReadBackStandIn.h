// Temporary: reading a rectangle of a device texture back into memory, for
// duplicating data-file sprites and backgrounds, until the texture read-back of
// the surface module lands (GR_Texture_ReadPixels takes over and this file goes).
#pragma once

#include <cstdint>
#include <cstring>

#include "Files/Graphics_API/GpuDevice.h"
#include "Files/Graphics_API/Linux/TexturesM.h"
#include "Platform/MemoryManager.h"

namespace read_back_stand_in {

// width x height pixels (B, G, R, A in memory, rows top first) from (x, y) of
// the texture, in a new memory-manager block; null when the rectangle is not
// inside the texture or nothing could be read.
inline uint32_t* ReadPixels(DeviceTexture* t, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!t || width <= 0 || height <= 0 || x < 0 || y < 0) return nullptr;
    if (int64_t(x) + width > t->Width() || int64_t(y) + height > t->Height()) return nullptr;
    auto* out = static_cast<uint32_t*>(
        MemoryManager_Alloc(size_t(width) * size_t(height) * 4, __FILE__, __LINE__, false));
    // The device first: a render target's pixel copy does not follow what was drawn into it.
    if (g_GpuDevice && t->gpu.id && g_GpuDevice->ReadTexturePixels(t->gpu, x, y, width, height, out)) return out;
    if (t->pixels && !t->renderTarget) {
        for (int32_t r = 0; r < height; ++r)
            std::memcpy(out + size_t(r) * width, t->pixels + size_t(y + r) * t->Width() + x, size_t(width) * 4);
        return out;
    }
    MemoryManager_Free(out);
    return nullptr;
}

}  // namespace read_back_stand_in
