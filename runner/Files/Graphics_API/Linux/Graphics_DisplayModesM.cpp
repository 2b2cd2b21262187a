// The display on SDL video: modes, the cursor in screen coordinates, the work
// areas, and the display adapters the device layer lists.
#include <SDL.h>

#include <algorithm>

#include "Files/Graphics_API/Graphics_Display.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_Window.h"
#include "Files/IO/IO_Main.h"

// Answers display questions from SDL video and falls back to the stored g_DisplayInfo when video
// is not initialised. Mode tests and changes share one search over the first display's modes, and
// a successful change is only written to g_DisplayInfo; no call here switches the real screen.
// Cursor positions are in desktop coordinates, while work areas and adapters are rebuilt from SDL
// on each call into the caller's vector.
bool g_VectorAntiAlias = false;
float g_VectorAntiAliasLevel = 1.0f;

namespace {

bool VideoUp() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

// A wanted field (above 0) must equal the mode's.
bool Fits(int32_t wanted, int32_t have) { return wanted <= 0 || wanted == have; }

// Takes the first mode that fits, so a field left at 0 or below gets whatever that mode has. An
// SDL error gives a negative count, which skips the loop and reports no match.
bool Offered(int32_t width, int32_t height, int32_t frequency, int32_t bits, DisplayInfo& found) {
    if (!VideoUp()) {
        // Headless: the only mode is the stored one.
        found = g_DisplayInfo;
        return Fits(width, found.width) && Fits(height, found.height) && Fits(frequency, found.refresh) &&
               Fits(bits, found.bitsPerPixel);
    }
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0) continue;
        // Counts storage bytes rather than colour bits: a format with 24 colour bits packed in 4
        // bytes counts as 32.
        const int32_t modeBits = SDL_BYTESPERPIXEL(mode.format) * 8;
        if (Fits(width, mode.w) && Fits(height, mode.h) && Fits(frequency, mode.refresh_rate) && Fits(bits, modeBits)) {
            found = DisplayInfo{mode.w, mode.h, modeBits, mode.refresh_rate};
            return true;
        }
    }
    return false;
}

}  // namespace

int32_t Display_GetFrequency() { return g_DisplayInfo.refresh; }

bool Display_TestMode(int32_t width, int32_t height, int32_t frequency, int32_t bits) {
    DisplayInfo found;
    return Offered(width, height, frequency, bits, found);
}

// The fields are matched together against a single mode, and on failure g_DisplayInfo stays
// untouched. Passing 0, 0, 60, 0 needs some 60 Hz mode but stores only the refresh rate, not that
// mode's size.
bool Display_SetMode(int32_t width, int32_t height, int32_t frequency, int32_t bits) {
    DisplayInfo found;
    if (!Offered(width, height, frequency, bits, found)) return false;
    // Only the fields asked for change.
    if (width > 0) g_DisplayInfo.width = found.width;
    if (height > 0) g_DisplayInfo.height = found.height;
    if (frequency > 0) g_DisplayInfo.refresh = found.refresh;
    if (bits > 0) g_DisplayInfo.bitsPerPixel = found.bitsPerPixel;
    return true;
}

bool Display_SetSize(int32_t width, int32_t height) { return Display_SetMode(width, height, 0, 0); }
bool Display_SetColordepth(int32_t bits) { return Display_SetMode(0, 0, 0, bits); }
bool Display_SetFrequency(int32_t frequency) { return Display_SetMode(0, 0, frequency, 0); }

int32_t Display_MouseGetX() {
    if (VideoUp() && g_WindowState.window) {
        int x = 0, y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        return x;
    }
    // Without a window to ask SDL about, the desktop position is the window's origin plus the
    // mouse offset inside it.
    return Window_GetX() + IO_GetMouseX(0);
}

int32_t Display_MouseGetY() {
    if (VideoUp() && g_WindowState.window) {
        int x = 0, y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        return y;
    }
    return Window_GetY() + IO_GetMouseY(0);
}

void Display_MouseSet(int32_t x, int32_t y) {
    if (!g_WindowState.focus || !VideoUp() || !g_WindowState.window) return;
    SDL_WarpMouseGlobal(x, y);
}

// Writes eight doubles per area: the overlap's left, top, right and bottom, then the area's own.
// For 100,100 to 900,700 on an 800 by 600 area at the origin, that is 100, 100, 800, 600, 0, 0,
// 800, 600. Rectangles that merely touch count as no overlap and give four zeros.
int32_t Window_GetVisibleRects(int32_t x1, int32_t y1, int32_t x2, int32_t y2, std::vector<double>& out) {
    out.clear();
    std::vector<SDL_Rect> areas;
    if (VideoUp()) {
        const int count = SDL_GetNumVideoDisplays();
        for (int i = 0; i < count; ++i) {
            SDL_Rect r{0, 0, 0, 0};
            // A display that fails the query keeps an empty slot, so positions in the output still
            // match SDL's display indices.
            if (SDL_GetDisplayUsableBounds(i, &r) != 0) r = SDL_Rect{0, 0, 0, 0};
            areas.push_back(r);
        }
    }
    if (areas.empty()) areas.push_back(SDL_Rect{0, 0, g_DisplayInfo.width, g_DisplayInfo.height});
    for (const SDL_Rect& r : areas) {
        const int32_t left = r.x, top = r.y, right = r.x + r.w, bottom = r.y + r.h;
        if (x2 > left && right > x1 && y2 > top && bottom > y1) {
            out.insert(out.end(), {double(std::max(x1, left)), double(std::max(y1, top)), double(std::min(x2, right)),
                                   double(std::min(y2, bottom))});
        } else {
            out.insert(out.end(), {0.0, 0.0, 0.0, 0.0});
        }
        out.insert(out.end(), {double(left), double(top), double(right), double(bottom)});
    }
    return int32_t(areas.size());
}

void Display_ListAdapters(std::vector<DisplayAdapter>& adapters) {
    adapters.clear();
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        DisplayAdapter a;
        a.ordinal = i;
        const char* name = SDL_GetDisplayName(i);
        a.deviceName = name ? std::string(name).substr(0, 511) : std::string();
        a.description = a.deviceName;
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(i, &mode) == 0) {
            // Prefilled so that a failed bounds query leaves the desktop at the origin.
            SDL_Rect bounds{0, 0, mode.w, mode.h};
            SDL_GetDisplayBounds(i, &bounds);
            a.desktopX = bounds.x, a.desktopY = bounds.y;
            a.desktopWidth = mode.w, a.desktopHeight = mode.h;
            a.desktopBits = 8 * SDL_BYTESPERPIXEL(mode.format);
            // SDL reports 0 for an unspecified refresh rate.
            a.desktopRefresh = mode.refresh_rate ? mode.refresh_rate : 60;
        }
        const int modes = SDL_GetNumDisplayModes(i);
        for (int m = 0; m < modes; ++m) {
            SDL_DisplayMode dm;
            if (SDL_GetDisplayMode(i, m, &dm) != 0) break;
            const int bits = 8 * SDL_BYTESPERPIXEL(dm.format);
            // Skipped modes leave gaps, but each stored entry keeps m, its index in SDL's own
            // list.
            if (bits != 16 && bits != 32) continue;
            a.modes.push_back(DisplayMode{static_cast<uint16_t>(dm.w), static_cast<uint16_t>(dm.h),
                                          static_cast<uint8_t>(bits), static_cast<uint8_t>(dm.refresh_rate),
                                          static_cast<uint16_t>(m), static_cast<uint32_t>(i)});
        }
        // Bit 0 marks a desktop taller than it is wide.
        if (a.desktopWidth < a.desktopHeight) a.flags |= 1;
        adapters.push_back(std::move(a));
    }
}
