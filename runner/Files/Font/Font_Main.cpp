// The font table: two parallel arrays (fonts, names) that grow by five slots;
// deleted slots stay empty and are never reused.
#include "Files/Font/Font_Main.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Base/SlotNameIndex.h"
#include "Files/Base/Form_Image.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"
#include "Platform/MemoryManager_Grow.h"

namespace {

CFontTW** g_ppFonts = nullptr;
char** g_ppFontNames = nullptr;
int32_t g_FontCount = 0;
int32_t g_FontCapacity = 0;
const uint8_t* g_pCodePage = nullptr;  // 256 little-endian u16 codes at the end of the FONT chunk
FT_Library g_FreeType = nullptr;
int (*g_StartFreeType)(void** library) = nullptr;  // null: FT_Init_FreeType

// Name -> the lowest index whose slot holds a font of that name.
SlotNameIndex& Names() {
    static SlotNameIndex index;
    return index;
}

void IndexName(int32_t index) { Names().Add(g_ppFontNames[index], index); }

void UnindexName(int32_t index) { Names().Remove(g_ppFontNames[index], index); }

// The table's capacity grows by five slots at a time; its blocks at least
// double when they must grow, so fonts added one at a time copy the table a
// logarithmic number of times.
void SetCapacity(int32_t capacity) {
    MemoryManager_GrowT(g_ppFonts, size_t(capacity), __FILE__, __LINE__);
    MemoryManager_GrowT(g_ppFontNames, size_t(capacity), __FILE__, __LINE__);
    for (int32_t i = g_FontCapacity; i < capacity; ++i) {
        g_ppFonts[i] = nullptr;
        g_ppFontNames[i] = nullptr;
    }
    g_FontCapacity = capacity;
}

void EmptyTable() {
    for (int32_t i = 0; i < g_FontCount; ++i) {
        delete g_ppFonts[i];
        MemoryManager_Free(g_ppFontNames[i]);
    }
    MemoryManager_Free(g_ppFonts);
    MemoryManager_Free(g_ppFontNames);
    g_ppFonts = nullptr;
    g_ppFontNames = nullptr;
    g_FontCount = g_FontCapacity = 0;
    Names().Clear();
}

int32_t Append(CFontTW* font) {
    if (g_FontCount == g_FontCapacity) SetCapacity(g_FontCapacity + 5);
    const int32_t index = g_FontCount++;
    g_ppFonts[index] = font;
    const std::string name = "__newfont" + std::to_string(index);
    g_ppFontNames[index] = String_CopyName(name.c_str());
    IndexName(index);
    return index;
}

bool Replace(int32_t index, CFontTW* font) {
    const bool hadFont = g_ppFonts[index] != nullptr;
    delete g_ppFonts[index];
    g_ppFonts[index] = font;
    // A slot emptied by a delete has lost its name: the new font gets none.
    if (!hadFont && g_ppFontNames[index]) IndexName(index);
    return true;
}

bool InRange(int32_t index) { return index >= 0 && index < g_FontCount; }

bool g_FreeTypeTried = false;  // a start was attempted (a failure is logged once)

void StartFreeType() {
    if (g_FreeType) return;
    g_FreeTypeTried = true;
    void* library = nullptr;
    const FT_Error error = g_StartFreeType ? g_StartFreeType(&library) : FT_Init_FreeType(&g_FreeType);
    if (g_StartFreeType) g_FreeType = static_cast<FT_Library>(library);
    if (error) {
        LogConsole.Output("Error while initialising FreeType %d\n", int(error));
        g_FreeType = nullptr;
    }
}

}  // namespace

void Font_Init() {
    StartFreeType();
    EmptyTable();
    g_pCodePage = nullptr;
}

void Font_SetFreeTypeStarter(int (*start)(void** library)) {
    EmptyTable();  // every face goes before its library
    if (g_FreeType) FT_Done_FreeType(g_FreeType);
    g_FreeType = nullptr;
    g_FreeTypeTried = false;
    g_StartFreeType = start;
}

bool Font_Load(uint64_t chunk, uint64_t size) {
    if (size < 4 + 512) Form_Corrupt("the font chunk is too short for its code-page map");
    // The code-page map ends the chunk: the table and its entries lie before it.
    const uint64_t map = chunk + size - 512;
    const CFormTable table = Form_Table(chunk, size - 512, "font");
    const uint32_t count = table.Count();
    EmptyTable();
    SetCapacity(static_cast<int32_t>(count));
    g_FontCount = static_cast<int32_t>(count);
    g_pCodePage = Form_Ptr(map, 512);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = table.Entry(i, FONT_ENTRY_SIZE);
        if (entry == 0) continue;
        auto* font = new CFontTW();
        g_ppFonts[i] = font;
        font->LoadFromChunk(entry, chunk, map);
        g_ppFontNames[i] = String_CopyName(Form_String(Form_U32(entry)), true);
        IndexName(static_cast<int32_t>(i));
    }
    return true;
}

bool Font_Exists(int32_t index) { return InRange(index) && g_ppFonts[index] != nullptr; }

CFontTW* Font_Get(int32_t index) { return Font_Exists(index) ? g_ppFonts[index] : nullptr; }

const char* Font_GetName(int32_t index) {
    if (!Font_Exists(index) || !g_ppFontNames[index]) return "<undefined>";
    return g_ppFontNames[index];
}

int32_t Font_Find(const char* name) {
    return Names().Find(name);
}

int32_t Font_GetCount() { return g_FontCount; }
int32_t Font_GetCapacity() { return g_FontCapacity; }

uint16_t Font_CodePage(uint8_t byte) {
    if (!g_pCodePage) return byte;
    uint16_t code;
    std::memcpy(&code, g_pCodePage + 2 * size_t(byte), 2);
    return code;
}

void* Font_GetFreeTypeLibrary() {
    // A game without a FONT chunk never ran Font_Init: the first FreeType font
    // (font_add, font_replace) starts the library.
    if (!g_FreeType && !g_FreeTypeTried) StartFreeType();
    return g_FreeType;
}

int32_t Font_Add(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last) {
    return Append(new CFontTW(fileName, size, bold, italic, first, last));
}

namespace {

// The characters first, first + 1, ... for each frame of the sprite, each
// taken through `map`, as UTF-8.
template <class Map>
std::string SpriteCharacters(int32_t sprite, int32_t first, Map map) {
    const int32_t frames = std::max(0, Sprite_GetFrameCount(sprite));
    std::string text;
    text.reserve(size_t(frames) * 3 + 1);
    char buffer[4];
    for (int32_t i = 0; i < frames; ++i) {
        char* p = buffer;
        String_EncodeUtf8Char(&p, map(int64_t(first) + i));
        text.append(buffer, size_t(p - buffer));
    }
    return text;
}

// A code outside what a 16-bit character can hold (or 0, which would end the
// string) becomes "?".
uint16_t PlainCode(int64_t code) { return code >= 1 && code <= 0xFFFF ? static_cast<uint16_t>(code) : '?'; }

uint16_t MappedCode(int64_t code) {
    if (code < 0 || code > 255) return PlainCode(code);
    const uint16_t mapped = Font_CodePage(static_cast<uint8_t>(code));
    return mapped ? mapped : '?';
}

}  // namespace

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation) {
    const std::string text = SpriteCharacters(sprite, first, MappedCode);
    return Append(new CFontTW(sprite, text.c_str(), proportional, separation));
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation) {
    return Append(new CFontTW(sprite, characters, proportional, separation));
}

bool Font_Replace(int32_t index, const char* fileName, int32_t size, bool bold, bool italic, int32_t first,
                  int32_t last) {
    if (!InRange(index)) return false;
    return Replace(index, new CFontTW(fileName, size, bold, italic, first, last));
}

bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation) {
    if (!InRange(index)) return false;
    const std::string text = SpriteCharacters(sprite, first, PlainCode);
    return Replace(index, new CFontTW(sprite, text.c_str(), proportional, separation));
}

bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation) {
    if (!InRange(index)) return false;
    return Replace(index, new CFontTW(sprite, characters, proportional, separation));
}

bool Font_Delete(int32_t index) {
    if (!Font_Exists(index)) return false;
    UnindexName(index);
    delete g_ppFonts[index];
    g_ppFonts[index] = nullptr;
    MemoryManager_Free(g_ppFontNames[index]);
    g_ppFontNames[index] = nullptr;
    return true;
}

void Font_InitTextures() {
    // Data fonts draw from the texture pages and run-time fonts make their own
    // textures: nothing is made here.
}

void Font_Free() {
    for (int32_t i = 0; i < g_FontCount; ++i)
        if (g_ppFonts[i]) g_ppFonts[i]->FreeTexture();
    EmptyTable();
    g_pCodePage = nullptr;
    if (g_FreeType) {
        FT_Done_FreeType(g_FreeType);
        g_FreeType = nullptr;
    }
}
