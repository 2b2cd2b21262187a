// Stand-in texture table (see the header).
#include "Files/Graphics/Graphics_TextureStandIn.h"

#include <memory>
#include <vector>

#include "Files/Graphics_API/Graphics_Target.h"

namespace {
// The index is the texture id; a freed entry stays as null, so other ids keep their meaning.
std::vector<std::unique_ptr<DeviceTexture>> g_StandInTextures;
}

// Takes the lowest empty slot before growing the table: with 0 and 2 in use and 1 freed, the next
// id is 1.
int32_t Texture_Create(int32_t width, int32_t height, bool renderTarget) {
    auto t = std::make_unique<DeviceTexture>();
    t->renderTarget = renderTarget;
    // Without a device or a positive size the id is still handed out, but gpu.id stays 0 and
    // Texture_GetDeviceTexture gives null.
    if (g_GpuDevice && width > 0 && height > 0) g_GpuDevice->CreateTexture(t->gpu, width, height, nullptr);
    for (size_t i = 0; i < g_StandInTextures.size(); ++i)
        if (!g_StandInTextures[i]) {
            g_StandInTextures[i] = std::move(t);
            return static_cast<int32_t>(i);
        }
    g_StandInTextures.push_back(std::move(t));
    return static_cast<int32_t>(g_StandInTextures.size() - 1);
}

bool Texture_Exists(int32_t id) {
    return id >= 0 && static_cast<size_t>(id) < g_StandInTextures.size() && g_StandInTextures[id];
}

// The table keeps ownership; the pointer survives table growth but not Texture_Free.
DeviceTexture* Texture_GetDeviceTexture(int32_t id) {
    return Texture_Exists(id) && g_StandInTextures[id]->gpu.id ? g_StandInTextures[id].get() : nullptr;
}

void Texture_Free(int32_t id) {
    if (!Texture_Exists(id)) return;
    // Takes the record's address, so it must run before the reset below destroys it.
    GR_Target_Forget(&g_StandInTextures[id]->gpu);
    if (g_GpuDevice) g_GpuDevice->FreeTexture(g_StandInTextures[id]->gpu);
    g_StandInTextures[id].reset();
}
