// The OpenGL 3.3 core device (libepoxy): the SDL window's context and a back
// buffer of its own that each present shows on the window.
#pragma once

#include <cstdint>

#include "Files/Graphics_API/GpuDevice.h"

struct SDL_Window;

// Makes the GL device on `window`, or, with no window, on a hidden one of its own
// (tests). Null when no 3.3 core context can be made.
GpuDevice* GpuDevice_CreateGL(SDL_Window* window, int32_t width, int32_t height, bool vsync, bool fallback);
