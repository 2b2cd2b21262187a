// The display as game code sees it: the desktop mode and its changes, the
// cursor in screen coordinates, the monitors' work areas, and the two switches
// of vector-sprite anti-aliasing. Without SDL video (headless) every answer
// comes from the stored display state. Implemented in Linux/Graphics_DisplayModesM.cpp.
#pragma once

#include <cstdint>
#include <vector>

int32_t Display_GetFrequency();
// A mode change of the fields above 0 (width, height, refresh rate, bits per
// pixel). The runner never switches the desktop itself: a mode the display
// offers is accepted and becomes the reported mode; anything else is refused
// and changes nothing.
bool Display_SetMode(int32_t width, int32_t height, int32_t frequency, int32_t bits);
// Whether the display offers the mode; nothing changes.
bool Display_TestMode(int32_t width, int32_t height, int32_t frequency, int32_t bits);
bool Display_SetSize(int32_t width, int32_t height);
bool Display_SetColordepth(int32_t bits);
bool Display_SetFrequency(int32_t frequency);
// The cursor in screen coordinates; Display_MouseSet moves it only while the
// game window has the focus.
int32_t Display_MouseGetX();
int32_t Display_MouseGetY();
void Display_MouseSet(int32_t x, int32_t y);

// Per monitor 8 reals: the part of (x1, y1)-(x2, y2) in its work area (all 0
// when the rectangle misses it), then the work area itself.
int32_t Window_GetVisibleRects(int32_t x1, int32_t y1, int32_t x2, int32_t y2, std::vector<double>& out);

// Vector-sprite anti-aliasing (read by vector sprite drawing).
extern bool g_VectorAntiAlias;
extern float g_VectorAntiAliasLevel;  // 0..1
