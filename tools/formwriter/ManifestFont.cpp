// A font's glyph sheet, rasterised with FreeType from a TrueType file.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

#include "ManifestAssets.h"

namespace formwriter {

// Rasterises a range of a font's characters into one sheet of white pixels, with each glyph's
// coverage in the alpha byte, and uses such sheets to draw a centred text label onto a picture.
// The sheet is made in stages: glyph bitmaps are copied out of FreeType, given places in rows,
// then painted while their records are written. The label code asks for a new sheet at each
// smaller size until the text fits, then blends it using the positions and offsets in the records.
bool Assets_RasteriseFont(FontSpec& font, Picture& sheet, std::string& error) {
    Font& r = font.record;
    if (r.size < 1 || r.size > 512) return error = "size must be 1 to 512", false;
    if (r.first > r.last || r.last > 0xFFFF) return error = "first must not be above last (at most 65535)", false;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return error = "FreeType does not start", false;
    FT_Face face = nullptr;
    if (FT_New_Face(library, font.file.c_str(), 0, &face) != 0) {
        FT_Done_FreeType(library);
        return error = "cannot read the font file " + font.file, false;
    }
    // Sizes are points at 96 dots per inch, as the window shows them.
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(r.size) * 64, 96, 96);
    // FreeType gives these metrics in 64ths of a pixel, and the descender is negative below the
    // baseline. Both round up so that no part of a row is lost: 925 / 64 = 14.45 gives 15 rows.
    const int32_t ascent = static_cast<int32_t>(std::ceil(face->size->metrics.ascender / 64.0));
    const int32_t descent = static_cast<int32_t>(std::ceil(-face->size->metrics.descender / 64.0));
    const int32_t lineHeight = std::max(1, ascent + descent);
    const FT_Int32 flags =
        FT_LOAD_RENDER | (r.antialias ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME);

    // A copy of one glyph, needed because the next FT_Load_Glyph overwrites the face's single
    // glyph slot.
    struct Cell {
        uint16_t character;
        int32_t width, left, top, advance;
        std::vector<uint8_t> coverage;  // width x rows
        int32_t rows;
    };
    std::vector<Cell> cells;
    for (int32_t c = r.first; c <= r.last; ++c) {
        FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(c));
        // Index 0 means the font has no such character; it gets no record, except for the space,
        // which goes on to be loaded.
        if (index == 0 && c != ' ') continue;
        if (FT_Load_Glyph(face, index, flags) != 0) continue;
        const FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& b = g->bitmap;
        Cell cell{static_cast<uint16_t>(c),
                  static_cast<int32_t>(b.width),
                  g->bitmap_left,
                  g->bitmap_top,
                  static_cast<int32_t>((g->advance.x + 63) / 64),
                  {},
                  static_cast<int32_t>(b.rows)};
        cell.coverage.assign(static_cast<size_t>(b.width) * b.rows, 0);
        for (unsigned y = 0; y < b.rows; ++y)
            for (unsigned x = 0; x < b.width; ++x) {
                // Rows lie pitch bytes apart, which can differ from the width because of padding.
                const unsigned char* row = b.buffer + static_cast<ptrdiff_t>(y) * b.pitch;
                // Monochrome bitmaps pack eight pixels to a byte, leftmost in the highest bit: x =
                // 10 is bit 5 of byte 1. The bit becomes 0 or 255, so both modes give the same
                // kind of coverage.
                uint8_t v = b.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x / 8] >> (7 - x % 8)) & 1) * 255 : row[x];
                cell.coverage[y * b.width + x] = v;
            }
        cells.push_back(std::move(cell));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    // Cells of a line's height in rows of at most 512 pixels; each glyph's box keeps its bitmap
    // at the baseline (ascent rows down), its left bearing as the offset.
    int32_t sheetWidth = 512;
    // A glyph wider than 512 widens the sheet, so each cell fits in a row of its own.
    for (const Cell& c : cells) sheetWidth = std::max(sheetWidth, c.width);
    int32_t x = 0, y = 0;
    std::vector<std::pair<int32_t, int32_t>> at;
    for (const Cell& c : cells) {
        int32_t w = std::max(1, c.width);
        // Cells are one pixel apart both ways. With cells 20 wide, the 24th starts at 483 and ends
        // within 512; the next would need 504 + 20 = 524 and starts a new row.
        if (x + w > sheetWidth) {
            x = 0;
            y += lineHeight + 1;
        }
        at.push_back({x, y});
        x += w + 1;
    }
    // Glyph records hold 16-bit positions; the pages take at most 16384 rows.
    if (y + lineHeight > 16384) return error = "the glyph sheet would be taller than 16384 pixels", false;
    sheet = Picture{sheetWidth, y + lineHeight, {}};
    sheet.pixels.assign(static_cast<size_t>(sheet.width) * sheet.height, 0x00FFFFFFu);
    r.glyphs.clear();
    for (size_t i = 0; i < cells.size(); ++i) {
        const Cell& c = cells[i];
        auto [gx, gy] = at[i];
        for (int32_t row = 0; row < c.rows; ++row) {
            int32_t sy = gy + ascent - c.top + row;
            // Rows above or below the line's cell are dropped, since they would run into another
            // row of the sheet.
            if (sy < gy || sy >= gy + lineHeight) continue;
            for (int32_t col = 0; col < c.width; ++col)
                sheet.pixels[static_cast<size_t>(sy) * sheet.width + gx + col] =
                    static_cast<uint32_t>(c.coverage[static_cast<size_t>(row) * c.width + col]) << 24 | 0xFFFFFFu;
        }
        auto s = [](int32_t v) { return static_cast<int16_t>(v); };
        r.glyphs.push_back(
            Glyph{c.character, s(gx), s(gy), s(std::max(1, c.width)), s(lineHeight), s(c.advance), s(c.left), {}});
    }
    return true;
}

bool Assets_Label(Picture& picture, const std::string& text, int32_t size, std::string& error) {
    // Each pass takes three quarters of the size: 16, 12, 9, 6, 4. A starting size below 4 draws
    // nothing and still succeeds.
    for (; size >= 4; size = size * 3 / 4) {
        FontSpec font;
        font.record.size = size;
        font.record.first = 32;
        font.record.last = 127;
        Picture sheet;
        if (!Assets_RasteriseFont(font, sheet, error)) return false;
        auto glyphOf = [&](unsigned char c) -> const Glyph* {
            for (const std::optional<Glyph>& g : font.record.glyphs)
                if (g && g->character == c) return &*g;
            return nullptr;
        };
        int32_t width = 0, height = 0;
        for (unsigned char c : text)
            if (const Glyph* g = glyphOf(c)) {
                width += g->shift;
                height = std::max<int32_t>(height, g->height);
            }
        // Two pixels stay free on each side. The last size is drawn even when the text does not
        // fit, and the clipping below cuts it.
        if ((width > picture.width - 4 || height > picture.height) && size * 3 / 4 >= 4) continue;
        int32_t x = (picture.width - width) / 2;
        const int32_t y = (picture.height - height) / 2;
        for (unsigned char c : text) {
            const Glyph* g = glyphOf(c);
            if (!g) continue;
            for (int32_t gy = 0; gy < g->height; ++gy)
                for (int32_t gx = 0; gx < g->width; ++gx) {
                    const int32_t px = x + g->offset + gx, py = y + gy;
                    if (px < 0 || py < 0 || px >= picture.width || py >= picture.height) continue;
                    const uint32_t a = sheet.pixels[static_cast<size_t>(g->y + gy) * sheet.width + g->x + gx] >> 24;
                    uint32_t& under = picture.pixels[static_cast<size_t>(py) * picture.width + px];
                    uint32_t out = under & 0xFF000000u;
                    for (int shift : {0, 8, 16}) {
                        const uint32_t u = under >> shift & 0xFF;
                        // Moves each colour channel towards white by the coverage and leaves the
                        // picture's alpha alone: 100 at coverage 128 becomes 100 + 155 * 128 / 255
                        // = 177.
                        out |= (u + (255 - u) * a / 255) << shift;
                    }
                    under = out;
                }
            x += g->shift;
        }
        return true;
    }
    return true;
}

}  // namespace formwriter
