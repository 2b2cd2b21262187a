// What the graphics benchmarks share: the device layer started at 640x480 on
// the recording device (which keeps neither vertices nor texture contents, so
// that only the runner's own work is timed) or on GL under Mesa.
#pragma once

#include <SDL.h>

#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_RecordingDevice.h"
#include "Files/Graphics_API/Graphics_Window.h"

namespace bench {

inline GpuDevice* Recording(SDL_Window*, int32_t, int32_t, bool, bool) {
    GpuCaps caps;
    caps.maxTextureSize = 8192;
    auto* d = new RecordingDevice(caps);
    d->keepVertices = false;
    d->keepTextures = false;
    return d;
}

// `factory` null: the GL device (SDL_VIDEODRIVER=offscreen gives Mesa llvmpipe).
inline bool StartDevice(GpuDeviceFactory factory) {
    Window_ResetState();
    g_WindowState.clientWidth = g_WindowState.windowWidth = g_WindowState.requestedWidth = 640;
    g_WindowState.clientHeight = g_WindowState.windowHeight = g_WindowState.requestedHeight = 480;
    g_WindowState.shown = true;
    GR_D3D_SetDeviceFactory(factory);
    return GR_D3D_Init(nullptr, 640, 480, 0) && g_GpuDevice;
}

inline void StopDevice() {
    GR_D3D_Shutdown();
    GR_D3D_SetDeviceFactory(nullptr);
}

}  // namespace bench
