// The runner's own window icon, drawn in code: a Linux program has no resource
// section to carry one, and the icon must not depend on a file beside the program.
#pragma once

#include <array>
#include <cstdint>

struct SDL_Surface;
struct SDL_Window;

constexpr int WINDOW_ICON_SIZE = 32;

// The icon's pixels, row by row from the top, each 0xAARRGGBB.
const std::array<uint32_t, WINDOW_ICON_SIZE * WINDOW_ICON_SIZE>& Window_IconPixels();
// A new ARGB8888 surface holding the icon (the caller frees it); null when SDL cannot make one.
SDL_Surface* Window_MakeIconSurface();
// Gives the window the icon and returns the surface it was made from (kept by the window's
// state, freed with SDL_FreeSurface); null, with "Unable to load icon\n" on the debug
// console, when there is no window or no surface.
SDL_Surface* Window_SetDefaultIcon(SDL_Window* window);
