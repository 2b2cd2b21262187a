// CFontTW: one font. Data fonts come from the FONT chunk (glyph records and the
// glyph sheet used in place in the data file), FreeType fonts from font files
// (glyph pixels rendered on demand into a cache texture of the font's own),
// sprite fonts from the frames of a sprite, and the built-in font from the
// runner's own glyph table.
#pragma once

#include <cstdint>

struct TexturePageEntry;  // a 22-byte TPAG record, used in place in the data file
struct DeviceTexture;

// The words of a FONT entry before its glyph offsets (name to glyph count).
constexpr uint64_t FONT_ENTRY_SIZE = 11 * 4;

// One glyph: 16 bytes, as the data file holds it; a data font's records are
// followed by `kerning` 4-byte pairs, which the runner never reads.
struct FontGlyph {
    uint16_t character;
    int16_t x, y;    // top-left of the pixels on the sheet (cache: -1, -1 while not cached)
    int16_t width;   // sprite fonts: the frame that draws the glyph
    int16_t height;
    int16_t shift;   // pen advance
    int16_t offset;  // pixels' offset from the pen
    uint16_t kerning;
};
static_assert(sizeof(FontGlyph) == 16, "a glyph record is 16 bytes");

struct GlyphCacheSlot {
    GlyphCacheSlot* next = nullptr;
    GlyphCacheSlot* previous = nullptr;
    FontGlyph* glyph = nullptr;  // held glyph, null when empty
    int32_t x = 0, y = 0;        // the cell's top-left in the cache texture
    uint64_t frame = 0;          // frame at which the held glyph was last looked up
};

// The cache of a FreeType font: cells of one texture, filled in turn. The head
// is the slot filled most recently, the tail the next one to be reused.
struct GlyphCache {
    GlyphCacheSlot* head = nullptr;
    GlyphCacheSlot* tail = nullptr;
    DeviceTexture* deviceTexture = nullptr;
    int32_t texture = -1;
    int32_t slotCount = 0;
    int32_t cellWidth = 0, cellHeight = 0;
    int32_t textureWidth = 0, textureHeight = 0;
    int32_t gapX = 2, gapY = 2;
    void* face = nullptr;  // FT_Face
};

// The glyph table of the built-in font: {x, y, width, height} per character
// from 32 to 136, over a 256x128 glyph sheet.
extern const uint8_t g_BuiltinFontGlyphs[105][4];

class CFontTW {
public:
    CFontTW();
    // The built-in font over texture `texture`: characters first..last of `table`.
    CFontTW(const uint8_t (*table)[4], int32_t first, int32_t last, int32_t texture);
    // A FreeType font from a font file in the save area or the game folder.
    CFontTW(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
    // A sprite font: glyph i (character i of the UTF-8 string) draws frame i.
    CFontTW(int32_t sprite, const char* characters, bool proportional, int32_t separation);
    virtual ~CFontTW();
    CFontTW(const CFontTW&) = delete;
    CFontTW& operator=(const CFontTW&) = delete;

    void Clear();
    // Reads the FONT entry at image offset `entry`, whose first FONT_ENTRY_SIZE
    // bytes lie in the chunk [chunkStart, chunkEnd) (the chunk's table checked
    // them); a corrupt entry ends the load (Form_Corrupt).
    bool LoadFromChunk(uint64_t entry, uint64_t chunkStart, uint64_t chunkEnd);

    // Binary search by character code; null when absent. A FreeType font brings
    // the glyph into its cache and stamps the slot with the current frame.
    FontGlyph* FindGlyph(uint16_t character);
    int32_t GetShift(uint16_t character);
    int32_t TextWidth(const uint16_t* text);
    int32_t TextHeight(const uint16_t* text) const { return m_lineHeight; }
    // The page entry's handle (TexturePage_GetHandle) when the font has a sheet,
    // else the texture id.
    int32_t GetTexture() const;
    const char* GetName() const { return m_pName; }
    int32_t GetSize() const { return m_size; }
    bool GetBold() const { return m_bold; }
    bool GetItalic() const { return m_italic; }
    int32_t GetFirst() const { return m_first; }
    int32_t GetLast() const { return m_last; }
    void FreeTexture();

    // One line of UTF-16 text with its top-left at (x, y) (Graphics_Text.cpp).
    void Draw(float x, float y, const uint16_t* line, uint32_t colour, float alpha);
    void DrawTransformed(float x, float y, const uint16_t* line, float xscale, float yscale, float angle,
                         uint32_t colour, float alpha);
    void DrawColour(float x, float y, const uint16_t* line, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                    float alpha);
    void DrawTransformedColour(float x, float y, const uint16_t* line, float xscale, float yscale, float angle,
                               uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);

    char* m_pName = nullptr;
    int32_t m_size = 12;
    bool m_bold = false, m_italic = false;
    int32_t m_first = 32, m_last = 128;
    int32_t m_sprite = -1;
    int32_t m_lineHeight = 0;
    int32_t m_texture = -1;
    TexturePageEntry* m_pTPE = nullptr;
    int32_t m_glyphCount = 0;
    FontGlyph** m_ppGlyphs = nullptr;
    float m_xScale = 1.0f, m_yScale = 1.0f;
    float m_texelInset = 0.5f;
    uint8_t* m_pFontFile = nullptr;
    int32_t m_fontFileSize = 0;
    GlyphCache m_cache;
    GlyphCacheSlot** m_ppCacheSlots = nullptr;

    // Kept apart from the fields above: who owns the glyph records.
    bool m_ownsGlyphs = false;      // records allocated one by one (FreeType fonts)
    FontGlyph* m_pGlyphBlock = nullptr;  // records and array in one block (built-in, sprite fonts)

private:
    void CreateFreeType();
    // A cache texture of size x size cut into cells of the given size.
    void InitGlyphCache(int32_t size, int32_t cellWidth, int32_t cellHeight);
    void FreeCacheSlots();
    void FreeGlyphs();
    void CacheGlyph(int32_t index);
    friend struct FontTestAccess;
};

// The number of 16-bit units before the terminating 0; 0 for null.
int32_t String_WideLength(const uint16_t* text);
