// The frame now drawn will end with a texture copied whole at (0, 0) onto a window
// of its own size. A device may then draw the texture's frame straight into the
// window from a clear that covers it whole, and skip the copy; the texture's
// pixels are what they would be.
#pragma once

#include "Files/Graphics_API/GpuDevice.h"

// `texture` null: no such copy is known of. A device that cannot does nothing.
void GpuDevice_SetWindowCopy(GpuDevice* device, const GpuTexture* texture);
