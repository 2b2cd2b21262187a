// The sprite table: loading from SPRT, lookups by index and name, freeing.
#include "Files/Sprite/Sprite_Main.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Base/Form_Image.h"
#include "Files/Base/SlotNameIndex.h"
#include "Files/Graphics_API/Image_Codecs.h"
#include "Files/IO/Http_Requests.h"
#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"

CSprite** g_ppSprites = nullptr;
int32_t g_NumberOfSprites = 0;

namespace {

char** g_ppSpriteNames = nullptr;
int32_t g_SpriteItems = 0;  // kept equal to the count whenever the arrays are resized
// Name -> lowest index holding a sprite of that name.
SlotNameIndex& Names() {
    static SlotNameIndex index;
    return index;
}

// A name whose extension is ".vvs" in any case: a vector sprite file.
bool IsVectorFile(const char* name) {
    const size_t n = name ? std::strlen(name) : 0;
    return n >= 4 && name[n - 4] == '.' && std::tolower(static_cast<unsigned char>(name[n - 3])) == 'v' &&
           std::tolower(static_cast<unsigned char>(name[n - 2])) == 'v' &&
           std::tolower(static_cast<unsigned char>(name[n - 1])) == 's';
}

int32_t g_SpriteCapacity = 0;  // slots allocated; run-time additions grow it by half

void Resize(int32_t count) {
    if (count > g_SpriteCapacity || count == 0) {
        const int32_t capacity = count == 0 ? 0 : std::max(count, g_SpriteCapacity + g_SpriteCapacity / 2 + 4);
        MemoryManager_SetLength(reinterpret_cast<void**>(&g_ppSprites), sizeof(CSprite*) * size_t(capacity), __FILE__,
                                __LINE__);
        MemoryManager_SetLength(reinterpret_cast<void**>(&g_ppSpriteNames), sizeof(char*) * size_t(capacity), __FILE__,
                                __LINE__);
        for (int32_t i = g_SpriteCapacity; i < capacity; ++i) {
            g_ppSprites[i] = nullptr;
            g_ppSpriteNames[i] = nullptr;
        }
        g_SpriteCapacity = capacity;
    }
    g_NumberOfSprites = g_SpriteItems = count;
}

// Forgets slot `index` in the name index (the name then finds its next holder).
void UnindexName(int32_t index) { Names().Remove(g_ppSpriteNames[index], index); }

// The sprite of a slot inside the table, made when the slot is empty; it
// carries its index and its name.
CSprite* SlotSprite(int32_t index) {
    if (!g_ppSprites[index]) {
        g_ppSprites[index] = new CSprite();
        if (!g_ppSpriteNames[index]) {
            const std::string name = "__newsprite" + std::to_string(index);
            g_ppSpriteNames[index] = String_CopyName(name.c_str());
        }
        Names().Add(g_ppSpriteNames[index], index);
    }
    return g_ppSprites[index];
}

// The loaders clear a sprite: it gets its place in the table back.
void Restore(int32_t index) {
    g_ppSprites[index]->m_index = index;
    g_ppSprites[index]->m_pName = g_ppSpriteNames[index];
}

int32_t AppendSlot() {
    const int32_t index = g_NumberOfSprites;
    Resize(index + 1);
    g_ppSprites[index] = nullptr;
    MemoryManager_Free(g_ppSpriteNames[index]);
    g_ppSpriteNames[index] = nullptr;
    SlotSprite(index);
    Restore(index);
    return index;
}

void DropLastSlot() {
    const int32_t last = g_NumberOfSprites - 1;
    UnindexName(last);
    delete g_ppSprites[last];
    g_ppSprites[last] = nullptr;
    MemoryManager_Free(g_ppSpriteNames[last]);
    g_ppSpriteNames[last] = nullptr;
    g_NumberOfSprites = g_SpriteItems = last;
}

void RebuildNameIndex() {
    Names().Clear();
    for (int32_t i = 0; i < g_NumberOfSprites; ++i)
        if (g_ppSprites[i]) Names().Add(g_ppSpriteNames[i], i);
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
    g_SpriteCapacity = 0;
    Names().Clear();
}

bool Sprite_Load(uint64_t chunk, uint64_t size) {
    const CFormTable table = Form_Table(chunk, size, "sprite");
    const uint32_t count = table.Count();
    Sprite_Init();
    Resize(static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
        g_ppSprites[i] = nullptr;
        g_ppSpriteNames[i] = nullptr;
        const uint32_t offset = table.Entry(i, SPRITE_ENTRY_SIZE);
        if (offset == 0) continue;
        auto* sprite = new CSprite();
        g_ppSprites[i] = sprite;
        sprite->LoadFromChunk(offset, chunk + size);
        g_ppSpriteNames[i] = String_CopyName(Form_String(Form_U32(offset)), true);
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

const char* Sprite_GetName(int32_t index) {
    if (!Sprite_Exists(index) || !g_ppSpriteNames[index]) return "<undefined>";
    return g_ppSpriteNames[index];
}

int32_t Sprite_Find(const char* name) {
    return Names().Find(name);
}

int32_t Sprite_GetCount() { return g_NumberOfSprites; }

void Sprite_Free() {
    for (int32_t i = 0; i < g_NumberOfSprites; ++i) {
        MemoryManager_Free(g_ppSpriteNames[i]);
        g_ppSpriteNames[i] = nullptr;
        if (g_ppSprites[i]) g_ppSprites[i]->m_pName = nullptr;
    }
    MemoryManager_Free(g_ppSpriteNames);
    g_ppSpriteNames = nullptr;
    Names().Clear();
    Sprite_DeleteAll();
}

void Sprite_DeleteAll() {
    for (int32_t i = 0; i < g_NumberOfSprites; ++i) delete g_ppSprites[i];
    MemoryManager_Free(g_ppSprites);
    g_ppSprites = nullptr;
    MemoryManager_Free(g_ppSpriteNames);  // already freed by Sprite_Free on the exit path
    g_ppSpriteNames = nullptr;
    g_NumberOfSprites = g_SpriteItems = 0;
    g_SpriteCapacity = 0;
    Names().Clear();
}

void Sprite_Quit() {}

namespace {

// One sprite download: where it goes and how it is loaded.
struct SpriteRequest {
    int32_t index, frames, xOrigin, yOrigin;
    bool precise, removeBackground, smooth;
};

constexpr int32_t EVENT_IMAGE_LOADED = 60;

// The image-loaded event of a download; a complete reply (status 200, some
// bytes) is decoded into the sprite when its slot still holds one. The event's
// status says whether an image came: it is made after the decoding.
int32_t Sprite_HttpLoaded(HTTP_REQ_CONTEXT* request, void* user, int32_t* outMap) {
    const auto* r = static_cast<const SpriteRequest*>(user);
    const char* url = request->m_url ? request->m_url : "";
    bool decoded = false;
    if (Http_ReplyComplete(request) && r->index < g_NumberOfSprites && g_ppSprites[r->index]) {
        CSprite* s = g_ppSprites[r->index];
        decoded = s->LoadFromData(request->m_data, size_t(request->m_received), r->frames, r->precise,
                                  r->removeBackground, r->smooth, r->xOrigin, r->yOrigin, !r->removeBackground);
        Restore(r->index);
        if (!decoded) LogConsole.Output("Failed to decode data in Sprite_Add %s\n", url);
    }
    *outMap = Http_MakeImageLoadedMap(request, r->index, decoded);
    return EVENT_IMAGE_LOADED;
}

void Sprite_HttpCleanup(HTTP_REQ_CONTEXT* request) {
    delete static_cast<SpriteRequest*>(request->m_user);
    request->m_user = nullptr;
}

void StartDownload(const char* url, int32_t index, int32_t frames, bool precise, bool removeBackground, bool smooth,
                   int32_t xOrigin, int32_t yOrigin) {
    auto* r = new SpriteRequest{index, frames, xOrigin, yOrigin, precise, removeBackground, smooth};
    if (!Http_Get(url, Sprite_HttpLoaded, Sprite_HttpCleanup, r)) delete r;
}

}  // namespace

// A URL name starts a download and gives the new, empty sprite at once; the
// image-loaded event follows. Names ending ".vvs" (any case) are vector sprite
// files.
int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth, bool preload,
                   int32_t xOrigin, int32_t yOrigin) {
    if (Http_IsHttpUrl(name)) {
        const int32_t index = AppendSlot();
        StartDownload(name, index, frames, precise, removeBackground, smooth, xOrigin, yOrigin);
        return index;
    }
    if (!LoadSave_LocalFileExists(name)) return -1;
    const int32_t index = AppendSlot();
    CSprite* s = g_ppSprites[index];
    const bool vector = IsVectorFile(name);
    const bool ok = vector ? s->LoadFromVectorFile(name, xOrigin, yOrigin)
                           : s->LoadFromFile(name, frames, precise, removeBackground, smooth, preload, xOrigin, yOrigin,
                                             !removeBackground);
    if (ok) {
        Restore(index);
        return index;
    }
    if (!vector) LogConsole.Output("Sprite_Add: %s refused: %s\n", name, Image_LastFailure());
    DropLastSlot();
    return -1;
}

bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth,
                    bool preload, int32_t xOrigin, int32_t yOrigin) {
    if (index < 0 || index >= g_NumberOfSprites) return false;
    if (Http_IsHttpUrl(name)) {
        // The download replaces the sprite later; the call itself replaced nothing.
        SlotSprite(index);
        StartDownload(name, index, frames, precise, removeBackground, smooth, xOrigin, yOrigin);
        return false;
    }
    if (!LoadSave_LocalFileExists(name)) return false;
    const bool ok = SlotSprite(index)->LoadFromFile(name, frames, precise, removeBackground, smooth, preload, xOrigin,
                                                    yOrigin, !removeBackground);
    Restore(index);
    return ok;
}

int32_t Sprite_AddAlpha(const char* name, int32_t frames, bool precise, bool preload, int32_t xOrigin,
                        int32_t yOrigin) {
    if (!LoadSave_LocalFileExists(name)) return -1;
    const int32_t index = AppendSlot();
    if (g_ppSprites[index]->LoadFromFile(name, frames, precise, true, false, preload, xOrigin, yOrigin, true)) {
        Restore(index);
        return index;
    }
    DropLastSlot();
    return -1;
}

bool Sprite_ReplaceAlpha(int32_t index, const char* name, int32_t frames, bool precise, bool preload, int32_t xOrigin,
                         int32_t yOrigin) {
    if (index < 0 || index >= g_NumberOfSprites || !LoadSave_LocalFileExists(name)) return false;
    const bool ok = SlotSprite(index)->LoadFromFile(name, frames, precise, true, false, preload, xOrigin, yOrigin, true);
    Restore(index);
    return ok;
}

bool Sprite_Delete(int32_t index) {
    if (!Sprite_Exists(index)) return false;
    UnindexName(index);
    delete g_ppSprites[index];
    g_ppSprites[index] = nullptr;
    MemoryManager_Free(g_ppSpriteNames[index]);
    g_ppSpriteNames[index] = nullptr;
    return true;
}

int32_t Sprite_Duplicate(int32_t index) {
    if (!Sprite_Exists(index)) return -1;
    const int32_t copy = AppendSlot();
    CSprite* s = g_ppSprites[copy];
    s->Assign(g_ppSprites[index]);
    if (s->m_bitmapCount < 1 && s->ReadBackFrames()) {
        // The copy draws from its own pixels from now on.
        MemoryManager_Free(s->m_ppTPE);
        s->m_ppTPE = nullptr;
        s->InitTexture();
        s->InitLocalTPE();
    }
    Restore(copy);
    return copy;
}

bool Sprite_Assign(int32_t destination, int32_t source) {
    if (!Sprite_Exists(source) || destination < 0 || destination >= g_NumberOfSprites) return false;
    SlotSprite(destination)->Assign(g_ppSprites[source]);
    Restore(destination);
    return true;
}

int32_t Sprite_AddEmpty() { return AppendSlot(); }
