// CFontTW: construction of the four kinds of font, the FONT entry reader and
// glyph lookup. The FreeType glyph cache is in Font_GlyphCache.cpp, the line
// drawing in Files/Graphics/Graphics_Text.cpp.
#include "Files/Font/Font_Class.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/IO/LoadSave.h"
#include "Files/Base/Form_Image.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

namespace {

// Builds fonts from a fixed glyph table, a font file, the frames of a sprite or an entry of the
// data file. Each source ends in the same shape, an array of glyph pointers in character order,
// which FindGlyph searches by halving. Text widths go through that search, and for font files it
// also passes the found position to the glyph cache. Who owns the glyph records differs by source,
// and FreeGlyphs tells the cases apart. Reloading and destruction both run Clear, FreeCacheSlots
// and FreeGlyphs, in that order.
char* CopyString(const char* text) {
    if (!text) return nullptr;
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
    std::memcpy(copy, text, length + 1);
    return copy;
}

// A 26.6 value rounded up to whole pixels.
int32_t Ceil26(FT_Pos v) { return static_cast<int32_t>((v + 63) >> 6); }

// Glyph fields are 16 bits wide, so a larger value stops at the limit instead of wrapping: 40000
// becomes 32767, not a negative number.
int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

// Field of a 22-byte page record: 0 source x, 1 source y, 2 source width,
// 3 source height, 4 target x, 5 target y, 6 target width, 7 target height,
// 8 bounding width, 9 bounding height, 10 texture.
int16_t PageField(const TexturePageEntry* entry, int field) {
    // The field is copied out byte by byte, so the record needs no particular alignment. Field 6
    // is read from bytes 12 and 13.
    int16_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(entry) + 2 * field, 2);
    return v;
}

}  // namespace

int32_t String_WideLength(const uint16_t* text) {
    if (!text) return 0;
    int32_t n = 0;
    while (text[n]) ++n;
    return n;
}

CFontTW::CFontTW() = default;

// The table has one row of x, y, width and height for each character from first to last. The width
// also serves as the shift, and the line height is that of the tallest row.
CFontTW::CFontTW(const uint8_t (*table)[4], int32_t first, int32_t last, int32_t texture) {
    m_pName = CopyString("debug");
    m_size = 10;
    m_first = first;
    m_last = last;
    // A last below first gives 0 glyphs rather than a negative count, which would turn into a huge
    // allocation size.
    m_glyphCount = std::max(0, last - first + 1);
    // The pointer array, the records and the glyph sheet's page entry in one block.
    const size_t pointers = sizeof(FontGlyph*) * size_t(m_glyphCount);
    const size_t records = sizeof(FontGlyph) * size_t(m_glyphCount);
    // One allocation keeps the release simple: freeing m_ppGlyphs frees the records and the page
    // entry too, so neither may be freed alone.
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(pointers + records + 22, __FILE__, __LINE__, true));
    m_ppGlyphs = reinterpret_cast<FontGlyph**>(block);
    m_pGlyphBlock = reinterpret_cast<FontGlyph*>(block + pointers);
    for (int32_t i = 0; i < m_glyphCount; ++i) {
        FontGlyph& g = m_pGlyphBlock[i];
        const uint8_t* row = table[i];
        g = FontGlyph{static_cast<uint16_t>(first + i), row[0], row[1], row[2], row[3], row[2], 0, 0};
        m_ppGlyphs[i] = &g;
        m_lineHeight = std::max<int32_t>(m_lineHeight, row[3]);
    }
    // The eleven fields describe a whole 256x128 page drawn at its own size, with the texture
    // last; at 2 bytes each they fill the 22 bytes reserved at the end of the block.
    const int16_t page[11] = {0, 0, 256, 128, 0, 0, 256, 128, 256, 128, static_cast<int16_t>(texture)};
    uint8_t* entry = block + pointers + records;
    std::memcpy(entry, page, sizeof page);
    m_pTPE = reinterpret_cast<TexturePageEntry*>(entry);
}

CFontTW::CFontTW(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last) {
    m_pName = CopyString(fileName);
    m_size = size;
    m_bold = bold;
    m_italic = italic;
    // The range is cut to 0 to 255 before CreateFreeType, which uses it to size the cache cells.
    // The name and the size must be set by then as well.
    m_first = std::max(first, 0);
    m_last = std::min(last, 255);
    CreateFreeType();
}

CFontTW::CFontTW(int32_t sprite, const char* characters, bool proportional, int32_t separation) {
    // Without the sprite the font keeps its default members and gets no glyphs.
    if (!Sprite_Exists(sprite)) return;
    const CSprite* s = Sprite_Get(sprite);
    m_sprite = sprite;
    std::vector<uint16_t> codes;
    codes.reserve(size_t(std::max(0, String_Utf8Length(characters))));
    bool hasSpace = false;
    for (const char* p = characters ? characters : ""; *p;) {
        const uint16_t c = String_DecodeUtf8Char(&p);
        hasSpace = hasSpace || c == 32;
        codes.push_back(c);
    }
    const int32_t frames = std::max(0, s->m_frameCount);
    // A character needs a frame, so those beyond the last frame are dropped: 5 characters on a
    // sprite of 3 frames give 3 glyphs.
    int32_t n = static_cast<int32_t>(std::min<size_t>(codes.size(), size_t(frames)));
    const bool addSpace = !hasSpace;
    // The space is added after the cut, so it is never lost to it: 5 characters without a space on
    // 3 frames end as 4 glyphs, the last being the space. hasSpace looks at the whole text,
    // including characters that were cut.
    if (addSpace) {
        codes.resize(size_t(n));
        codes.push_back(32);
        ++n;
    }
    m_glyphCount = n;
    const size_t pointers = sizeof(FontGlyph*) * size_t(n);
    auto* block = static_cast<uint8_t*>(
        MemoryManager_Alloc(pointers + sizeof(FontGlyph) * size_t(n), __FILE__, __LINE__, true));
    m_ppGlyphs = reinterpret_cast<FontGlyph**>(block);
    m_pGlyphBlock = reinterpret_cast<FontGlyph*>(block + pointers);
    int32_t widest = -999;
    for (int32_t i = 0; i < n; ++i) {
        int64_t shift = int64_t(s->m_width) + separation, offset = 0;
        // The added space can have an index past the last frame, so the index is tested before the
        // page entry is asked for.
        if (i < frames && proportional) {
            // The frame's drawn columns: its page entry's target span, or the
            // whole width for a frame without one.
            int64_t left = 0, right = s->m_width;
            if (const TexturePageEntry* tpe = s->GetTPE(i)) {
                left = PageField(tpe, 4);
                right = left + PageField(tpe, 6);
            }
            // With a target x of 4, a target width of 20 and a separation of 2, the shift is 22
            // and the offset -4. The offset takes back the empty columns on the left, so the glyph
            // starts at the pen position.
            shift = right - left + separation;
            offset = -left;
        }
        FontGlyph& g = m_pGlyphBlock[i];
        // The width field holds the frame number here. It has to travel with the record, because
        // sorting breaks the link between a glyph's position and its frame.
        g = FontGlyph{codes[size_t(i)], 0, 0, Clamp16(i), Clamp16(s->m_height), Clamp16(shift), Clamp16(offset), 0};
        m_ppGlyphs[i] = &g;
        // The added space is left out, since its own shift is replaced by the widest of the others
        // after the loop.
        if (!(addSpace && i == n - 1)) widest = std::max<int32_t>(widest, g.shift);
    }
    // The sort below moves only the pointers, so the last record of the block is the added space
    // both before and after it.
    if (addSpace) m_pGlyphBlock[n - 1].shift = Clamp16(widest);
    m_lineHeight = s->m_height;
    // The characters come in the order the caller listed them, but FindGlyph needs them ascending.
    std::stable_sort(m_ppGlyphs, m_ppGlyphs + n,
                     [](const FontGlyph* a, const FontGlyph* b) { return a->character < b->character; });
    m_first = n > 0 ? m_ppGlyphs[0]->character : 32;
    m_last = m_first + n;
}

CFontTW::~CFontTW() {
    Clear();
    FreeCacheSlots();
    FreeGlyphs();
}

// There are three cases. A set m_pGlyphBlock means one shared block; m_ownsGlyphs means that each
// record was allocated alone; with neither, the records lie in the loaded data file and only the
// pointer array is freed. The members are reset, so a second call finds nothing to free.
void CFontTW::FreeGlyphs() {
    if (m_pGlyphBlock) {
        MemoryManager_Free(m_ppGlyphs);  // array and records are one block
    } else {
        if (m_ownsGlyphs)
            for (int32_t i = 0; i < m_glyphCount; ++i) MemoryManager_Free(m_ppGlyphs[i]);
        MemoryManager_Free(m_ppGlyphs);
    }
    m_ppGlyphs = nullptr;
    m_pGlyphBlock = nullptr;
    m_ownsGlyphs = false;
    m_glyphCount = 0;
}

// Puts the settings back to their defaults and releases the name, the file data, the face and the
// texture. The glyph array and its count are not touched, so callers go on to FreeGlyphs.
void CFontTW::Clear() {
    MemoryManager_Free(m_pName);
    m_pName = nullptr;
    MemoryManager_Free(m_pFontFile);
    m_pFontFile = nullptr;
    m_fontFileSize = 0;
    if (m_cache.face) {
        FT_Done_Face(static_cast<FT_Face>(m_cache.face));
        m_cache.face = nullptr;
    }
    MemoryManager_Free(m_ppCacheSlots);
    m_ppCacheSlots = nullptr;
    FreeTexture();
    m_size = 12;
    m_bold = m_italic = false;
    m_first = 32;
    m_last = 128;
    m_sprite = -1;
    m_xScale = m_yScale = 1.0f;
    m_texelInset = 0.5f;
    m_lineHeight = 0;
}

bool CFontTW::LoadFromChunk(uint64_t entry, uint64_t chunkStart, uint64_t chunkEnd) {
    Clear();
    FreeCacheSlots();
    FreeGlyphs();
    const uint32_t page = Form_U32(entry + 28);
    if (page != 0) {
        // Page records are read as 16-bit fields: they must lie on an even offset.
        if (!Form_InImage(page, 22) || page % 2 != 0) Form_Corrupt("a font's page entry lies outside the file");
        m_pTPE = reinterpret_cast<TexturePageEntry*>(Form_Ptr(page, 22));
    }
    m_size = Form_I32(entry + 8);
    m_bold = Form_U32(entry + 12) != 0;
    m_italic = Form_U32(entry + 16) != 0;
    m_first = Form_U16(entry + 20);
    m_last = Form_I32(entry + 24);
    m_xScale = Form_F32(entry + 32);
    m_yScale = Form_F32(entry + 36);
    const int32_t count = Form_I32(entry + 40);
    // The sign is tested first, as a negative count would become huge in the unsigned sum. A count
    // of 96 needs 384 bytes of offsets after the fixed part of the entry.
    if (count < 0 || entry + FONT_ENTRY_SIZE + 4 * uint64_t(count) > chunkEnd)
        Form_Corrupt("a font's glyph table runs past the chunk");
    // Empty glyph slots are left out of the array, so that the binary search
    // only ever meets records.
    m_ppGlyphs = static_cast<FontGlyph**>(
        MemoryManager_Alloc(sizeof(FontGlyph*) * size_t(std::max(count, 1)), __FILE__, __LINE__, true));
    // The count grows only with the records really stored: 5 slots of which one is empty give 4
    // glyphs, without a gap.
    m_glyphCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t at = Form_U32(entry + FONT_ENTRY_SIZE + 4 * uint64_t(i));
        if (at == 0) continue;
        if (at < chunkStart || uint64_t(at) + 16 > chunkEnd || at % 2 != 0)
            Form_Corrupt("a glyph record lies outside the chunk");
        // The record is used where it lies in the file image and not copied, so m_ownsGlyphs stays
        // false and the image must outlive the font. The order is also taken as it comes: nothing
        // is sorted here, so FindGlyph relies on the file listing characters in ascending order.
        auto* glyph = reinterpret_cast<FontGlyph*>(Form_Ptr(at, 16));
        m_ppGlyphs[m_glyphCount++] = glyph;
        m_lineHeight = std::max<int32_t>(m_lineHeight, glyph->height);
    }
    if (const uint32_t typeface = Form_U32(entry + 4)) m_pName = CopyString(Form_String(typeface));
    return true;
}

FontGlyph* CFontTW::FindGlyph(uint16_t character) {
    int32_t low = 0, high = m_glyphCount - 1;
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        FontGlyph* g = m_ppGlyphs[middle];
        if (g->character == character) {
            // Only font files have cache slots, and a slot is addressed by the glyph's position in
            // the sorted array. A lookup is therefore not a pure read: measuring a text also
            // reaches CacheGlyph for its characters.
            if (m_ppCacheSlots) CacheGlyph(middle);
            return g;
        }
        if (g->character < character)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return nullptr;
}

// A character the font lacks takes no room, so it adds 0 to a text's width.
int32_t CFontTW::GetShift(uint16_t character) {
    const FontGlyph* g = FindGlyph(character);
    return g ? g->shift : 0;
}

int32_t CFontTW::TextWidth(const uint16_t* text) {
    if (!text) return 0;
    int32_t width = 0;
    for (; *text; ++text) width += GetShift(*text);
    return width;
}

// Each failure is logged and returns early, leaving a font without glyphs or cache slots, in which
// lookups find nothing. Whatever was already stored in the members by then is released later by
// Clear.
void CFontTW::CreateFreeType() {
    // The font file: the save area first, then the game folder.
    size_t size = 0;
    void* file = nullptr;
    if (LoadSave_SaveFileExists(m_pName))
        file = LoadSave_ReadSaveFile(m_pName, &size);
    else if (LoadSave_BundleFileExists(m_pName))
        file = LoadSave_ReadBundleFile(m_pName, &size);
    if (!file) {
        LogConsole.Output("FreeType :: unable to find font file %s\n", m_pName ? m_pName : "");
        return;
    }
    // The size is kept in 32 bits with a sign, so a larger file is refused, and freed here because
    // no member owns it yet.
    if (size > 0x7FFFFFFF) {
        MemoryManager_Free(file);
        LogConsole.Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", 0x51u, 0x51, m_pName);
        return;
    }
    // FreeType does not copy the data given to FT_New_Memory_Face, so the buffer is kept with the
    // font and not freed after opening.
    m_pFontFile = static_cast<uint8_t*>(file);
    m_fontFileSize = static_cast<int32_t>(size);

    FT_Library library = static_cast<FT_Library>(Font_GetFreeTypeLibrary());
    FT_Face face = nullptr;
    FT_Error error = library ? FT_New_Memory_Face(library, m_pFontFile, m_fontFileSize, 0, &face)
                             : FT_Err_Invalid_Library_Handle;
    if (error) {
        LogConsole.Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", unsigned(error), int(error),
                          m_pName);
        return;
    }
    m_cache.face = face;
    // The size is passed in 64ths of a point, and a resolution of 0 means 72 dpi, where a point is
    // a pixel: size 12 is passed as 768 and gives 12 pixels.
    error = FT_Set_Char_Size(face, 0, FT_F26Dot6(m_size) * 64, 0, 0);
    if (error) {
        LogConsole.Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", unsigned(error), int(error));
        return;
    }
    error = FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    if (error) {
        LogConsole.Output("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n",
                          unsigned(error), int(error));
        return;
    }
    // One record for the space, then one per character the map yields. Codes
    // above the 16-bit range cannot be asked for by the text and are left out.
    std::vector<FT_ULong> codes;
    FT_UInt index = 0;
    for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index))
        if (c <= 0xFFFF) codes.push_back(c);
    const FT_Size_Metrics& metrics = face->size->metrics;
    // The extra record is the space. If the map has a space of its own, code 32 occurs twice in
    // the array.
    m_glyphCount = static_cast<int32_t>(codes.size()) + 1;
    m_ppGlyphs = static_cast<FontGlyph**>(
        MemoryManager_Alloc(sizeof(FontGlyph*) * size_t(m_glyphCount), __FILE__, __LINE__, true));
    m_ownsGlyphs = true;
    auto record = [](uint16_t c, int16_t width, int16_t height, int16_t shift, int16_t offset, int16_t xy) {
        auto* g = static_cast<FontGlyph*>(MemoryManager_Alloc(sizeof(FontGlyph), __FILE__, __LINE__, true));
        *g = FontGlyph{c, xy, xy, width, height, shift, offset, 0};
        return g;
    };
    int16_t spaceShift = 0;
    if (FT_Load_Char(face, 32, FT_LOAD_DEFAULT) == 0) spaceShift = Clamp16(Ceil26(face->glyph->advance.x));
    m_ppGlyphs[0] = record(32, 0, 0, spaceShift, 0, 0);
    for (size_t i = 0; i < codes.size(); ++i) {
        int16_t width = 0, height = 0, shift = 0, offset = 0;
        // A character that fails to load still gets a record, with all measures 0, so it is found
        // but takes no room.
        if (FT_Load_Char(face, codes[i], FT_LOAD_DEFAULT) == 0) {
            const FT_Glyph_Metrics& m = face->glyph->metrics;
            width = Clamp16(Ceil26(m.width));
            // The height runs from the ascender line down to the bottom of the glyph, so it
            // includes the gap above it. With an ascender of 15 pixels, a top at 9 and a glyph 12
            // high, it is 12 - 9 + 15 = 18.
            height = Clamp16(Ceil26(m.height - m.horiBearingY + metrics.ascender));
            shift = Clamp16(Ceil26(m.horiAdvance));
            offset = Clamp16(Ceil26(m.horiBearingX));
        }
        m_ppGlyphs[i + 1] = record(static_cast<uint16_t>(codes[i]), width, height, shift, offset, -1);
    }
    // This must come before the cache slots are put to use, as they go by position in the sorted
    // array.
    std::stable_sort(m_ppGlyphs, m_ppGlyphs + m_glyphCount,
                     [](const FontGlyph* a, const FontGlyph* b) { return a->character < b->character; });
    m_lineHeight = Ceil26(metrics.height);
    // The cells hold the glyphs asked for (first .. last): the font's header
    // values (maximum advance, line height) only bound them, since a header can
    // claim any size. Then a cap of four times the size, so that no header
    // makes a small font's cache large.
    int32_t widest = 0, tallest = 0;
    for (int32_t i = 0; i < m_glyphCount; ++i) {
        const FontGlyph* g = m_ppGlyphs[i];
        // The range limits only the cell size; characters outside it keep their records and can
        // still be looked up.
        if (g->character < m_first || g->character > m_last) continue;
        widest = std::max<int32_t>(widest, g->width);
        tallest = std::max<int32_t>(tallest, g->height);
    }
    const int64_t cap = int64_t(m_size) * 4 + 16;
    // The smallest of three bounds wins. At size 12 the cap is 64: a maximum advance of 30 and a
    // widest glyph of 20 give 20, while 500 and 300 give 64. The 1 keeps an empty range from
    // asking for a width of 0.
    const int32_t cellWidth = int32_t(std::min<int64_t>({Ceil26(metrics.max_advance), std::max(widest, 1), cap}));
    const int32_t cellHeight = int32_t(std::min<int64_t>({m_lineHeight, std::max(tallest, 1), cap}));
    // The cache texture: at least 20 cells of (cell width + 4) x (cell height + 4).
    const int64_t cell = (int64_t(cellWidth) + 4) * (int64_t(cellHeight) + 4);
    // No larger than the device's largest texture: the cells must lie in the
    // texture the device really makes.
    const int32_t largest = GR_Texture_GetMaxSize();
    // The side doubles until 20 cells fit. A cell of 120x140 takes 124 * 144 = 17856 pixels with
    // its margin; 512x512 holds only 14 of those by area, 1024x1024 holds 58, so the side becomes
    // 1024.
    int32_t side = 512;
    while (side < largest && cell > 0 && (int64_t(side) * side) / cell < 20) side *= 2;
    // Doubling can overshoot a limit that is not a power of two, and the limit may even be below
    // 512.
    side = std::min(side, largest);
    InitGlyphCache(side, cellWidth, cellHeight);
    // Setting this array switches caching on in FindGlyph, so it follows InitGlyphCache.
    m_ppCacheSlots = static_cast<GlyphCacheSlot**>(
        MemoryManager_Alloc(sizeof(GlyphCacheSlot*) * size_t(m_glyphCount), __FILE__, __LINE__, true));
    m_texture = m_cache.texture;
    m_texelInset = 0;
}

int32_t CFontTW::GetTexture() const { return m_pTPE ? TexturePage_GetHandle(m_pTPE) : m_texture; }

// The font and its cache hold the same texture handle, so it is freed once and both copies are
// reset. A handle of -1 means none, which makes a repeated call harmless.
void CFontTW::FreeTexture() {
    if (m_texture >= 0) Texture_Free(m_texture);
    m_texture = -1;
    m_cache.texture = -1;
    m_cache.deviceTexture = nullptr;
}
