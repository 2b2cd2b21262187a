// The font table: fonts of the FONT chunk and fonts added at run time, by
// index and by name, and the back ends of the font resource built-ins.
#pragma once

#include <cstdint>

#include "Files/Font/Font_Class.h"

// Starts FreeType (once) and empties the table; run before FONT is read.
void Font_Init();
// Reads the FONT chunk at image offset `chunk` of `size` bytes.
bool Font_Load(uint64_t chunk, uint64_t size);
bool Font_Exists(int32_t index);
CFontTW* Font_Get(int32_t index);
// The slot's name; "<undefined>" for an empty or out-of-range slot.
const char* Font_GetName(int32_t index);
// The lowest index whose slot holds a font of exactly this name; -1 when none.
int32_t Font_Find(const char* name);
int32_t Font_GetCount();

int32_t Font_Add(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
// Character i is the code-page map's entry for first + i.
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation);
bool Font_Replace(int32_t index, const char* fileName, int32_t size, bool bold, bool italic, int32_t first,
                  int32_t last);
// Character i is the code first + i itself.
bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation);
bool Font_Delete(int32_t index);
// Graphics start-up hook; the table is empty then, so it has nothing to do.
void Font_InitTextures();
// At exit: every font's texture, then the table.
void Font_Free();

// The character code of a byte through the FONT chunk's code-page map; the byte
// itself when no map was loaded.
uint16_t Font_CodePage(uint8_t byte);
// The FreeType library handle (FT_Library), started on first use when no data
// file's FONT chunk started it; null when FreeType did not start.
void* Font_GetFreeTypeLibrary();
// For tests: the routine that starts FreeType (null: FT_Init_FreeType), which
// returns FreeType's error code. Empties the table and stops the running
// library, so that the next Font_Init starts FreeType again through it.
void Font_SetFreeTypeStarter(int (*start)(void** library));
// The table's capacity (grows by 5 slots at a time).
int32_t Font_GetCapacity();
