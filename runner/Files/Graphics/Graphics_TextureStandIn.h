// Stand-in for the texture table until the texture module lands: just enough
// of its interface (same names) for surfaces to make, find and free the
// render-target textures they draw into. Removed when the real table arrives.
#pragma once

#include <cstdint>

#include "Files/Graphics_API/GpuDevice.h"

struct DeviceTexture {
    GpuTexture gpu;
    bool renderTarget = false;
};

int32_t Texture_Create(int32_t width, int32_t height, bool renderTarget);
bool Texture_Exists(int32_t id);
DeviceTexture* Texture_GetDeviceTexture(int32_t id);
void Texture_Free(int32_t id);
