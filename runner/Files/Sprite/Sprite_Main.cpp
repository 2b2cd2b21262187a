// The sprite table: loading from SPRT, lookups by index and name, freeing.
#include "Files/Sprite/Sprite_Main.h"

#include <cstring>
#include <map>
#include <string>
#include <unordered_map>

#include "Files/Runner/Form_Image.h"
#include "Platform/MemoryManager.h"

namespace {

CSprite** g_ppSprites = nullptr;
char** g_ppSpriteNames = nullptr;
int32_t g_NumberOfSprites = 0;
int32_t g_SpriteItems = 0;  // kept equal to the count whenever the arrays are resized
// Name -> lowest index holding a sprite of that name.
std::unordered_map<std::string, int32_t>& NameIndex() {
    static std::unordered_map<std::string, int32_t> index;
    return index;
}

void Resize(int32_t count) {
    MemoryManager_SetLength(reinterpret_cast<void**>(&g_ppSprites), sizeof(CSprite*) * size_t(count), __FILE__, __LINE__);
    MemoryManager_SetLength(reinterpret_cast<void**>(&g_ppSpriteNames), sizeof(char*) * size_t(count), __FILE__, __LINE__);
    g_NumberOfSprites = g_SpriteItems = count;
}

void RebuildNameIndex() {
    NameIndex().clear();
    for (int32_t i = 0; i < g_NumberOfSprites; ++i)
        if (g_ppSprites[i] && g_ppSpriteNames[i]) NameIndex().emplace(g_ppSpriteNames[i], i);
}

}  // namespace

void Sprite_Init() {
    for (int32_t i = 0; i < g_NumberOfSprites; ++i) {
        delete g_ppSprites[i];
        MemoryManager_Free(g_ppSpriteNames[i]);
    }
    MemoryManager_Free(g_ppSprites);
    MemoryManager_Free(g_ppSpriteNames);
    g_ppSprites = nullptr;
    g_ppSpriteNames = nullptr;
    g_NumberOfSprites = g_SpriteItems = 0;
    NameIndex().clear();
}

bool Sprite_Load(uint64_t chunk, uint64_t size) {
    const uint64_t end = chunk + size;
    if (size < 4) Form_Corrupt("the sprite table is truncated");
    const uint32_t count = Form_U32(chunk);
    if (uint64_t(count) * 4 > size - 4) Form_Corrupt("the sprite count runs past the chunk");
    Sprite_Init();
    Resize(static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
        g_ppSprites[i] = nullptr;
        g_ppSpriteNames[i] = nullptr;
        const uint32_t offset = Form_U32(chunk + 4 + 4 * uint64_t(i));
        if (offset == 0) continue;
        auto* sprite = new CSprite();
        g_ppSprites[i] = sprite;
        sprite->LoadFromChunk(offset, chunk, end);
        const char* name = Form_String(Form_U32(offset));
        const size_t length = name ? std::strlen(name) : 0;
        char* copy = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, true));
        if (length) std::memcpy(copy, name, length);
        g_ppSpriteNames[i] = copy;
    }
    for (int32_t i = 0; i < g_NumberOfSprites; ++i)
        if (CSprite* s = g_ppSprites[i]) {
            s->m_index = i;
            s->m_pName = g_ppSpriteNames[i];
        }
    RebuildNameIndex();
    return true;
}

void Sprite_InitTextures() {
    // Data-file sprites draw from the texture pages; sprites with pixels of
    // their own come with the image loaders.
}

bool Sprite_Exists(int32_t index) { return index >= 0 && index < g_NumberOfSprites && g_ppSprites[index]; }

CSprite* Sprite_Get(int32_t index) { return index >= 0 && index < g_NumberOfSprites ? g_ppSprites[index] : nullptr; }

const char* Sprite_GetName(int32_t index) {
    if (!Sprite_Exists(index) || !g_ppSpriteNames[index]) return "<undefined>";
    return g_ppSpriteNames[index];
}

int32_t Sprite_Find(const char* name) {
    if (!name) return -1;
    auto it = NameIndex().find(name);
    return it == NameIndex().end() ? -1 : it->second;
}

int32_t Sprite_GetCount() { return g_NumberOfSprites; }

int32_t Sprite_GetFrameCount(int32_t index) {
    CSprite* s = Sprite_Get(index);
    return s ? s->m_frameCount : 0;
}

void Sprite_Free() {
    for (int32_t i = 0; i < g_NumberOfSprites; ++i) {
        MemoryManager_Free(g_ppSpriteNames[i]);
        g_ppSpriteNames[i] = nullptr;
        if (g_ppSprites[i]) g_ppSprites[i]->m_pName = nullptr;
    }
    MemoryManager_Free(g_ppSpriteNames);
    g_ppSpriteNames = nullptr;
    NameIndex().clear();
    Sprite_DeleteAll();
}

void Sprite_DeleteAll() {
    for (int32_t i = 0; i < g_NumberOfSprites; ++i) delete g_ppSprites[i];
    MemoryManager_Free(g_ppSprites);
    g_ppSprites = nullptr;
    MemoryManager_Free(g_ppSpriteNames);  // already freed by Sprite_Free on the exit path
    g_ppSpriteNames = nullptr;
    g_NumberOfSprites = g_SpriteItems = 0;
    NameIndex().clear();
}

void Sprite_Quit() {}
