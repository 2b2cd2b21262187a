// The sprite table, loaded from the SPRT chunk.
#pragma once

#include <cstdint>

#include "Files/Sprite/Sprite_Class.h"

// Deletes every sprite and empties the table; run before SPRT is read.
void Sprite_Init();
// Reads the SPRT chunk at image offset `chunk` of `size` bytes.
bool Sprite_Load(uint64_t chunk, uint64_t size);
// Makes the textures of sprites with pixels of their own (none from the data
// file); called once by the graphics start-up.
void Sprite_InitTextures();
// The table: a slot a sprite, null for an empty one. Asked for by every instance every step (its
// frames, its mask), so the lookups below read it in place.
extern CSprite** g_ppSprites;
extern int32_t g_NumberOfSprites;
inline bool Sprite_Exists(int32_t index) { return index >= 0 && index < g_NumberOfSprites && g_ppSprites[index]; }
inline CSprite* Sprite_Get(int32_t index) {
    return index >= 0 && index < g_NumberOfSprites ? g_ppSprites[index] : nullptr;
}
// The slot's name; "<undefined>" for an empty or out-of-range slot.
const char* Sprite_GetName(int32_t index);
// The lowest index whose sprite has exactly this name; -1 when none.
int32_t Sprite_Find(const char* name);
int32_t Sprite_GetCount();
inline int32_t Sprite_GetFrameCount(int32_t index) {
    const CSprite* s = Sprite_Get(index);
    return s ? s->m_frameCount : 0;
}
// At exit: the names, then every sprite.
void Sprite_Free();
void Sprite_DeleteAll();
void Sprite_Quit();

// One sprite download (20 bytes): where the image goes and how it is cut.
// Flags: bit 0 precise, bit 1 remove background, bit 2 smooth, bit 3 preload.
struct SpriteRequest {
    int32_t index = 0;
    int32_t frames = 0;
    int32_t xOrigin = 0, yOrigin = 0;
    int32_t flags = 0;
};
static_assert(sizeof(SpriteRequest) == 20);

// Run-time sprites. File names are looked up in the save area, then in the game
// folder; a name that maps outside both is refused. New slots are named
// "__newsprite" and their index.
int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth, bool preload,
                   int32_t xOrigin, int32_t yOrigin);
bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth,
                    bool preload, int32_t xOrigin, int32_t yOrigin);
int32_t Sprite_AddAlpha(const char* name, int32_t frames, bool precise, bool preload, int32_t xOrigin,
                        int32_t yOrigin);
bool Sprite_ReplaceAlpha(int32_t index, const char* name, int32_t frames, bool precise, bool preload, int32_t xOrigin,
                         int32_t yOrigin);
bool Sprite_Delete(int32_t index);
int32_t Sprite_Duplicate(int32_t index);
bool Sprite_Assign(int32_t destination, int32_t source);
int32_t Sprite_AddEmpty();
