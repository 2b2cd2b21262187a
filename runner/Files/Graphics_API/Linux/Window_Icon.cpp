// The runner's window icon: a rounded dark square with a light arrow pointing right
// and a thin outline, computed once into a pixel table.
#include "Files/Graphics_API/Linux/Window_Icon.h"

#include <SDL.h>

#include <cmath>

#include "Files/Base/Console.h"

namespace {

// Builds the icon in two steps. DrawIcon computes the pixel table from a signed distance formula,
// and Window_IconPixels keeps that table for the life of the program. Window_MakeIconSurface then
// copies it into a new SDL surface, which Window_SetDefaultIcon hands to the window and returns to
// its caller.
constexpr uint32_t BODY = 0xFF1F3A4Du;     // dark blue-grey
constexpr uint32_t OUTLINE = 0xFF0B1820u;  // darker edge
constexpr uint32_t ARROW = 0xFFE8F1F5u;    // near white

std::array<uint32_t, WINDOW_ICON_SIZE * WINDOW_ICON_SIZE> DrawIcon() {
    std::array<uint32_t, WINDOW_ICON_SIZE * WINDOW_ICON_SIZE> pixels{};
    constexpr double n = WINDOW_ICON_SIZE;
    constexpr double radius = 6.0;  // corner rounding
    for (int y = 0; y < WINDOW_ICON_SIZE; ++y)
        for (int x = 0; x < WINDOW_ICON_SIZE; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            // Distance outside the rounded square (negative inside).
            const double qx = std::fabs(px - n / 2) - (n / 2 - 1 - radius);
            const double qy = std::fabs(py - n / 2) - (n / 2 - 1 - radius);
            // With n = 32 and radius 6 the shape spans 1 to 31. On a middle row, x = 0 gives 0.5
            // (transparent), x = 1 gives -0.5 (outline) and x = 2 gives -1.5 (body), so the
            // straight edges are one pixel wide.
            const double outside = std::hypot(std::fmax(qx, 0.0), std::fmax(qy, 0.0)) +
                                   std::fmin(std::fmax(qx, qy), 0.0) - radius;
            uint32_t colour = 0;  // transparent
            if (outside <= -1.5) colour = BODY;
            else if (outside <= 0.0) colour = OUTLINE;
            // The arrow: a triangle from (11, 8) and (11, 24) to (24, 16).
            const bool arrow = px >= 11 && px <= 24 && std::fabs(py - 16) <= (24 - px) * 8.0 / 13.0;
            // The arrow replaces body pixels only, so it cannot cut into the outline.
            if (colour == BODY && arrow) colour = ARROW;
            pixels[static_cast<size_t>(y * WINDOW_ICON_SIZE + x)] = colour;
        }
    return pixels;
}

}  // namespace

const std::array<uint32_t, WINDOW_ICON_SIZE * WINDOW_ICON_SIZE>& Window_IconPixels() {
    // Drawn on the first call; later calls return the same table, so the reference stays valid.
    static const auto pixels = DrawIcon();
    return pixels;
}

SDL_Surface* Window_MakeIconSurface() {
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, WINDOW_ICON_SIZE, WINDOW_ICON_SIZE, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return nullptr;
    const auto& pixels = Window_IconPixels();
    for (int y = 0; y < WINDOW_ICON_SIZE; ++y) {
        // Rows are stepped by pitch, in bytes, because SDL may pad a row beyond 32 * 4.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < WINDOW_ICON_SIZE; ++x) row[x] = pixels[static_cast<size_t>(y * WINDOW_ICON_SIZE + x)];
    }
    return surface;
}

SDL_Surface* Window_SetDefaultIcon(SDL_Window* window) {
    SDL_Surface* icon = window ? Window_MakeIconSurface() : nullptr;
    if (!icon) {
        DebugConsole.Output("Unable to load icon\n");
        return nullptr;
    }
    SDL_SetWindowIcon(window, icon);
    return icon;
}
