// The glyph cache of a FreeType font: a texture cut into cells, handed out in
// the order they were filled (the tail of the slot list is reused next). A
// glyph is rendered into its cell's part of the texture's pixel copy and only
// that cell is sent to the device.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

#include "Files/Font/Font_Class.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Profile.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"

namespace {

constexpr uint32_t kClearPixel = 0x00FFFFFFu;  // white with alpha 0 (bytes 255, 255, 255, 0)

// Bytes per pixel of the pixel copy for a texture format code.
int32_t BytesPerPixel(int32_t format) {
    switch (format) {
        case 6: case 7: case 8: case 10: return 4;
        case 9: case 11: return 2;
        default: return 1;
    }
}

// Coverage 0..255 of pixel (x, y) of a rendered bitmap.
uint8_t Coverage(const FT_Bitmap& b, int32_t x, int32_t y) {
    // A negative pitch stores the rows bottom first.
    const ptrdiff_t pitch = b.pitch < 0 ? -static_cast<ptrdiff_t>(b.pitch) : b.pitch;
    const ptrdiff_t line = b.pitch < 0 ? static_cast<ptrdiff_t>(b.rows) - 1 - y : y;
    const unsigned char* row = b.buffer + line * pitch;
    switch (b.pixel_mode) {
        case FT_PIXEL_MODE_MONO: return (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
        case FT_PIXEL_MODE_GRAY2: return static_cast<uint8_t>(((row[x >> 2] >> (6 - 2 * (x & 3))) & 3) * 85);
        case FT_PIXEL_MODE_GRAY4: return static_cast<uint8_t>(((row[x >> 1] >> (4 - 4 * (x & 1))) & 15) * 17);
        default: return row[x];  // 8-bit gray and the sub-pixel modes: the byte itself
    }
}

// Columns of a bitmap (for the sub-pixel mode: its bytes across).
int32_t BitmapColumns(const FT_Bitmap& b) { return static_cast<int32_t>(b.width); }

}  // namespace

void CFontTW::InitGlyphCache(int32_t size, int32_t cellWidth, int32_t cellHeight) {
    GlyphCache& cache = m_cache;
    cache.texture = Texture_Create(size, size, false);
    cache.deviceTexture = Texture_GetDeviceTexture(cache.texture);
    // The cells are laid out in the texture as made.
    if (const DeviceTexture* dt = cache.deviceTexture) size = std::min({size, dt->Width(), dt->Height()});
    cache.textureWidth = cache.textureHeight = size;
    if (DeviceTexture* dt = cache.deviceTexture; dt && dt->pixels && BytesPerPixel(dt->formatCode) == 4) {
        std::fill(dt->pixels, dt->pixels + size_t(dt->Width()) * size_t(dt->Height()), kClearPixel);
    }
    cache.cellWidth = cellWidth;
    cache.cellHeight = cellHeight;
    cache.gapX = cache.gapY = 2;
    const int32_t columns = cache.cellWidth + 2 > 0 ? (size - 4) / (cache.cellWidth + 2) : 0;
    const int32_t rows = cache.cellHeight + 2 > 0 ? (size - 4) / (cache.cellHeight + 2) : 0;
    cache.slotCount = std::max(0, columns) * std::max(0, rows);
    int32_t x = 2, y = 2;
    for (int32_t i = 0; i < cache.slotCount; ++i) {
        auto* slot = new GlyphCacheSlot();
        slot->x = x;
        slot->y = y;
        slot->previous = cache.tail;
        if (cache.tail) cache.tail->next = slot; else cache.head = slot;
        cache.tail = slot;
        x += 2 + cache.cellWidth;
        if (x > size - cache.cellWidth) {
            x = 2;
            y += 2 + cache.cellHeight;
        }
    }
}

void CFontTW::FreeCacheSlots() {
    for (GlyphCacheSlot* slot = m_cache.head; slot;) {
        GlyphCacheSlot* next = slot->next;
        delete slot;
        slot = next;
    }
    m_cache.head = m_cache.tail = nullptr;
    m_cache.slotCount = 0;
}

void CFontTW::CacheGlyph(int32_t index) {
    FontGlyph* glyph = m_ppGlyphs[index];
    const uint64_t frame = DebugOverlay_FrameNumber();
    GlyphCacheSlot* slot = m_ppCacheSlots[index];
    if (slot && slot->glyph == glyph) {
        slot->frame = frame;  // a hit refreshes the stamp; the slot keeps its place
        return;
    }
    GlyphCache& cache = m_cache;
    slot = cache.tail;
    if (!slot) return;  // no cells: the glyph stays uncached
    // The tail becomes the head.
    if (slot != cache.head) {
        cache.tail = slot->previous;
        cache.tail->next = nullptr;
        slot->previous = nullptr;
        slot->next = cache.head;
        cache.head->previous = slot;
        cache.head = slot;
    }
    if (slot->glyph) {
        // Quads queued in this frame may still show the old glyph's pixels.
        if (slot->frame == frame) GraphicsFlush();
        slot->glyph->x = slot->glyph->y = -1;
    }
    slot->glyph = glyph;
    slot->frame = frame;
    glyph->x = static_cast<int16_t>(slot->x);
    glyph->y = static_cast<int16_t>(slot->y);
    m_ppCacheSlots[index] = slot;

    DeviceTexture* dt = cache.deviceTexture;
    if (!dt || !dt->pixels || BytesPerPixel(dt->formatCode) != 4) return;
    const int32_t stride = dt->Width();
    // The cell, clipped to the texture.
    const int32_t x0 = slot->x, y0 = slot->y;
    const int32_t x1 = std::min(x0 + cache.cellWidth, dt->Width()), y1 = std::min(y0 + cache.cellHeight, dt->Height());
    if (x1 <= x0 || y1 <= y0) return;
    for (int32_t y = y0; y < y1; ++y) std::fill(dt->pixels + size_t(y) * stride + x0, dt->pixels + size_t(y) * stride + x1, kClearPixel);

    FT_Face face = static_cast<FT_Face>(cache.face);
    const FT_UInt glyphIndex = FT_Get_Char_Index(face, glyph->character);
    if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_DEFAULT) == 0 && FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
        const FT_Bitmap& b = face->glyph->bitmap;
        const int32_t top = static_cast<int32_t>(
            (face->size->metrics.ascender - face->glyph->metrics.horiBearingY + 63) >> 6);
        const int32_t columns = BitmapColumns(b);
        for (int32_t row = 0; row < static_cast<int32_t>(b.rows); ++row) {
            const int32_t y = y0 + top + row;
            if (y < y0 || y >= y1) continue;
            for (int32_t col = 0; col < columns; ++col) {
                const int32_t x = x0 + col;
                if (x >= x1) break;
                dt->pixels[size_t(y) * stride + x] = uint32_t(Coverage(b, col, row)) << 24 | 0x00FFFFFFu;
            }
        }
    }
    GR_Texture_UpdateRect(dt, x0, y0, x1 - x0, y1 - y0);
}
