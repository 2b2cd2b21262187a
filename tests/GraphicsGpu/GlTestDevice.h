// The GL device on a hidden window of its own (Mesa llvmpipe under SDL's offscreen
// driver here), started and stopped the same way for every pixel test.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Graphics_API/Graphics_Window.h"
#include "Linux/Main_CommandLine.h"

// A window state of width x height shown (no window to show: the device makes a
// hidden one of its own), no surfaces, the GL device and a frame begun. Call it
// through ASSERT_NO_FATAL_FAILURE.
inline void GlTest_StartDevice(int32_t width, int32_t height) {
    Window_ResetState();
    g_WindowState.clientWidth = g_WindowState.windowWidth = g_WindowState.requestedWidth = width;
    g_WindowState.clientHeight = g_WindowState.windowHeight = g_WindowState.requestedHeight = height;
    g_DisplayInfo = DisplayInfo();
    g_WindowState.shown = true;
    GR_D3D_SetDeviceFactory(nullptr);
    Surface_ResetAll();
    ASSERT_TRUE(GR_D3D_Init(nullptr, width, height, 0)) << SDL_GetError();
    ASSERT_NE(g_GpuDevice, nullptr);
    ASSERT_TRUE(Start_Frame());
}

// The frame ended unpresented, the device gone, surfaces, the vertex batch and the
// window state back to their start.
inline void GlTest_StopDevice() {
    if (GR_D3D_InScene()) End_Frame(false);
    GR_D3D_Shutdown();
    Surface_ResetAll();
    g_VertexBatch = VertexBatch();
    Window_ResetState();
}

// The back buffer's pixels after the pending drawing, rows top first, in the
// device's memory order (blue, green, red, alpha).
inline std::vector<uint32_t> GlTest_ReadFrame(int32_t width, int32_t height) {
    GraphicsFlush();
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    EXPECT_TRUE(g_GpuDevice->ReadPixels(0, 0, width, height, pixels.data()));
    return pixels;
}

// The same as 0xAABBGGRR words (red in the low byte).
inline std::vector<uint32_t> GlTest_ReadFrameABGR(int32_t width, int32_t height) {
    std::vector<uint32_t> pixels = GlTest_ReadFrame(width, height);
    for (uint32_t& p : pixels) p = (p & 0xFF00FF00u) | ((p & 0xFF) << 16) | ((p >> 16) & 0xFF);
    return pixels;
}
