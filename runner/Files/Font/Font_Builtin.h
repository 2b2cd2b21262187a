// The built-in font's glyph sheet.
#pragma once

#include <cstdint>

constexpr int FONT_SHEET_WIDTH = 256, FONT_SHEET_HEIGHT = 128;

// Fills 256x128 pixels (white glyphs on clear; memory order blue, green, red,
// alpha) matching g_BuiltinFontGlyphs.
void Font_BuiltinSheetPixels(uint32_t* pixels);
