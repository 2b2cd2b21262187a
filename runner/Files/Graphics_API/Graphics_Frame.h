// The graphics device layer: start-up, the display adapters and their modes, the
// frame (begin, clear, end, present), resets on window changes, read-back of the
// frame and shut-down. It drives whichever GpuDevice is installed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Files/Graphics_API/GpuDevice.h"

struct SDL_Window;

// The game's graphics option flags.
enum GraphicsInitFlags : uint32_t {
    GIF_FULLSCREEN = 0x1, GIF_VSYNC = 0x2, GIF_SOFTWARE_VERTICES = 0x4, GIF_INTERPOLATE = 0x8,
    GIF_KEEP_ASPECT = 0x10, GIF_SINGLE_PUMP = 0x4000,
};

struct DisplayMode {
    uint16_t width, height;
    uint8_t bits, refresh;
    uint16_t mode;
    uint32_t adapter;
};

struct DisplayAdapter {
    uint32_t flags = 0;  // bit 0 portrait desktop
    int32_t groupSize = 1;
    std::string description, deviceName;
    std::vector<DisplayMode> modes;
    int32_t desktopX = 0, desktopY = 0, desktopWidth = 640, desktopHeight = 480, desktopBits = 8, desktopRefresh = 60;
    int32_t ordinal = 0;
};

// Makes the device for a window with a back buffer of the given size; null when
// it cannot. `fallback` is the second attempt, with a 16-bit depth buffer.
using GpuDeviceFactory = GpuDevice* (*)(SDL_Window* window, int32_t width, int32_t height, bool vsync, bool fallback);
// Replaces the device factory (null: the OpenGL one). Tests install the recording device.
void GR_D3D_SetDeviceFactory(GpuDeviceFactory factory);
// How the fatal device-creation failure ends the process (null: std::exit).
void GR_D3D_SetExitHandler(void (*handler)(int));

bool GR_D3D_Init(SDL_Window* window, int32_t width, int32_t height, uint32_t flags);
bool GR_D3D_CreateDevice(SDL_Window* window, int32_t width, int32_t height, uint32_t flags);
void GR_D3D_EnumerateAdapters();
// The displays SDL video reports, each with its desktop mode and its 16- and 32-bit
// modes; none while video is not up (implemented in Linux/Graphics_DisplayModesM.cpp).
void Display_ListAdapters(std::vector<DisplayAdapter>& adapters);
void GR_D3D_CheckIntelAdapter();
const std::vector<DisplayAdapter>& GR_D3D_GetAdapters();
void GR_D3D_PostInit();

bool Start_Frame();
bool End_Frame(bool present);
void GR_D3D_BeginScene();
void GR_D3D_EndScene();
bool GR_D3D_Present();
bool GR_D3D_InScene();
// Clears the current targets: colour 0xAABBGGRR; flags 1 colour, 2 depth, 4 stencil.
void GR_D3D_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags);
bool GR_D3D_Reset();
bool GR_D3D_ResetDevice();
void GR_D3D_PrepareForDialog();
void GR_D3D_ApplyWindowSize();
void GR_D3D_UpdateWindowSize();
void GR_D3D_SetScreenSize(int32_t width, int32_t height);
void GR_D3D_GetScreenSize(int32_t& width, int32_t& height);
void GR_D3D_GetBackBufferSize(int32_t& width, int32_t& height);
void GR_D3D_SetMultisample(int level);
int GR_D3D_GetMultisampleMask();
void GR_D3D_SetVsync(bool on);
bool GR_D3D_ShadersSupported();
// One pixel of the frame as 0xAABBGGRR; 0 when nothing could be read.
uint32_t GR_D3D_GetScreenPixel(int32_t x, int32_t y);
// A new 32-bit bitmap of a rectangle of the current target, read within the view
// area's bounding box (a negative corner moves to 0, the size is cut to the
// area); null when nothing of it is left. Blank when the pixels could not be read.
class TBitmap;
TBitmap* GR_D3D_ScreenToBitmap(int32_t x, int32_t y, int32_t width, int32_t height);
bool GR_D3D_ShowWindowIfHidden();
void GR_D3D_ShowError(const char* text);
void GR_D3D_Shutdown();
// Called by GR_D3D_Shutdown before the device goes: the owners of device
// buffers kept across frames (frozen vertex buffers, model recordings) install
// the routines that release them. Installing one twice keeps one.
void GR_D3D_AddBufferReleaseHook(void (*hook)());
void GR_D3D_Release();
void GR_D3D_DumpFrameStats();

// Work-arounds set by "-intel" or the adapter test.
bool GR_D3D_ManualClear();
void GR_D3D_SetManualClear(bool on);
// The one-pixel white texture made at start-up.
const GpuTexture* GR_D3D_WhiteTexture();
// Microseconds the last present took.
int64_t GR_D3D_PresentTime();
// Frames presented so far.
long Graphics_PresentedFrames();
