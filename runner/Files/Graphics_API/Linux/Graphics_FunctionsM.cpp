// Pixel read-back from the device.
#include "Files/Graphics_API/Linux/Graphics_FunctionsM.h"

#include <algorithm>

#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Graphics_API/GpuDevice.h"
#include "Files/Graphics_API/Image_Limits.h"
#include "Platform/MemoryManager.h"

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
    // The source is the back buffer: cut again to its own size.
    int32_t bw = 0, bh = 0;
    GR_D3D_GetBackBufferSize(bw, bh);
    w = std::min<int64_t>(w, int64_t(bw) - x);
    h = std::min<int64_t>(h, int64_t(bh) - y);
    if (w <= 0 || h <= 0 || !Image_SizeAllowed(w, h)) return nullptr;
    *width = int32_t(w);
    *height = int32_t(h);
    auto* pixels = static_cast<uint32_t*>(MemoryManager_Alloc(size_t(w) * size_t(h) * 4, "Graphics_FunctionsM", __LINE__, true));
    if (!g_GpuDevice->ReadPixels(x, y, int32_t(w), int32_t(h), pixels)) {
        MemoryManager_Free(pixels);
        return nullptr;
    }
    return pixels;
}
