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
bool Sprite_Exists(int32_t index);
CSprite* Sprite_Get(int32_t index);
// The slot's name; "<undefined>" for an empty or out-of-range slot.
const char* Sprite_GetName(int32_t index);
// The lowest index whose sprite has exactly this name; -1 when none.
int32_t Sprite_Find(const char* name);
int32_t Sprite_GetCount();
int32_t Sprite_GetFrameCount(int32_t index);
// At exit: the names, then every sprite.
void Sprite_Free();
void Sprite_DeleteAll();
void Sprite_Quit();
