// The texture table, the data file's texture pages and page entries, and the
// handles that stand for page entries in game code.
#include "Files/Graphics/Graphics_Texture.h"

#include "Files/Graphics/Graphics_Bitmap32.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <queue>
#include <unordered_map>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Base/Form_Image.h"
#include "Platform/MemoryManager.h"

namespace {

// Hands out small integer ids for device textures and ties the data file's page entries to them.
// An id indexes g_Table, and its entry stays allocated after Texture_Free so that
// Texture_AllocEntry can give the id out again. TXTR_Load and TPAG_Load may run in either order;
// the one that finishes second makes RewritePageEntries replace page indices in the file's records
// with texture ids, which the draw code then looks up. Handles are a second numbering, for page
// entries, starting at TPE_HANDLE_BASE. TXTR_Free drops pages and handles together, while the
// table itself goes in Texture_ClearTable.
struct TextureTable {
    std::vector<TextureEntry*> entries;
    // Ids whose entries were freed, lowest first; an id here may have been made
    // valid again since, which the allocator checks.
    std::priority_queue<int32_t, std::vector<int32_t>, std::greater<int32_t>> freeIds;
};
TextureTable g_Table;

// The rewritten flag guards a change made in place: once a record holds a texture id, a second
// pass would read that id as a page index.
struct Pages {
    bool txtrSeen = false, tpagSeen = false, rewritten = false;
    std::vector<int32_t> textures;  // texture id of each TXTR page
    std::vector<uint64_t> entries;  // image offset of each TPAG entry
};
Pages g_Pages;

// The two members mirror each other: index[slots[i]] is i for a live slot. A forgotten slot stays
// as null, so the handles after it keep their numbers.
struct Handles {
    std::vector<TexturePageEntry*> slots;
    std::unordered_map<const TexturePageEntry*, int32_t> index;
};
Handles g_Handles;

// Checks the range only, not the valid flag, because SetEntry has to reach entries that are not
// valid yet. Callers that need a live texture go through Texture_GetEntry.
TextureEntry* EntryAt(int32_t id) {
    if (id < 0 || static_cast<size_t>(id) >= g_Table.entries.size()) return nullptr;
    return g_Table.entries[static_cast<size_t>(id)];
}

// Fills entry `id` for a device texture whose own size is `tw` x `th`.
void SetEntry(int32_t id, DeviceTexture* texture, int32_t width, int32_t height, double tw, double th) {
    TextureEntry* e = EntryAt(id);
    e->texture = texture;
    // The fields are 16 bits wide, so a width of 70000 is stored as 65535 instead of wrapping to
    // 4464, and a negative one becomes 0.
    e->width = static_cast<uint16_t>(std::clamp(width, 0, 0xFFFF));
    e->height = static_cast<uint16_t>(std::clamp(height, 0, 0xFFFF));
    // The reciprocal comes from the device texture, not the image: a 100 pixel image in a 128
    // pixel texture gets 1/128, so its right edge lies at 100/128 = 0.78125. A size of zero gives
    // 1 instead of a division by zero.
    e->texelWidth = tw > 0 ? static_cast<float>(1.0 / tw) : 1.0f;
    e->texelHeight = th > 0 ? static_cast<float>(1.0 / th) : 1.0f;
    e->valid = 1;
}

// Page indices in the entries become the pages' texture ids, each entry once.
void RewritePageEntries() {
    // Both loaders call this at their end, and the first call returns here because the other chunk
    // has not been seen.
    if (g_Pages.rewritten || !g_Pages.txtrSeen || !g_Pages.tpagSeen) return;
    g_Pages.rewritten = true;
    // Two table slots may name the same record. With page 0 mapped to id 1, rewriting such a
    // record twice would turn 0 into 1 and then into the id of page 1.
    std::vector<uint64_t> unique = g_Pages.entries;
    std::sort(unique.begin(), unique.end());
    unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
    const int32_t pages = static_cast<int32_t>(g_Pages.textures.size());
    for (uint64_t at : unique) {
        auto* e = reinterpret_cast<TexturePageEntry*>(Form_Ptr(at, sizeof(TexturePageEntry)));
        if (e->texture >= 0 && e->texture < pages)
            e->texture = static_cast<int16_t>(g_Pages.textures[static_cast<size_t>(e->texture)]);
        else
            LogConsole.Output("what!!!!\n");
    }
}

}  // namespace

// --- The texture table ---

int32_t Texture_AllocEntry() {
    // The returned id stays in the queue and is popped by a later call once its entry is valid.
    // With 1 and 3 free, the first call returns 1, and the next, after SetEntry, drops 1 and
    // returns 3. Without a SetEntry in between, both calls return the same id.
    while (!g_Table.freeIds.empty()) {
        const int32_t id = g_Table.freeIds.top();
        TextureEntry* e = EntryAt(id);
        if (e && !e->valid) return id;
        g_Table.freeIds.pop();
    }
    // Each entry has its own allocation, so a TextureEntry pointer held by a caller stays good
    // when the vector grows.
    auto* e = static_cast<TextureEntry*>(MemoryManager_Alloc(sizeof(TextureEntry), __FILE__, __LINE__, true));
    *e = TextureEntry();
    g_Table.entries.push_back(e);
    return static_cast<int32_t>(g_Table.entries.size() - 1);
}

// Returns an id even when the device refuses: the entry is then valid, keeps the requested size
// and has a null texture.
int32_t Texture_Create(int32_t width, int32_t height, bool renderTarget) {
    const int32_t id = Texture_AllocEntry();
    DeviceTexture* t = GR_Texture_Create(width, height, 1, renderTarget ? 1 : 0, TFC_A8R8G8B8);
    if (t)
        SetEntry(id, t, width, height, t->Width(), t->Height());
    else
        SetEntry(id, nullptr, width, height, 1, 1);
    return id;
}

int32_t Texture_CreateFromData(int32_t width, int32_t height, const void* data, size_t size) {
    ImageInfo info;
    DeviceTexture* t;
    // A byte count of exactly width * height * 4 selects the raw pixel path, such as 1024 bytes
    // for 16 x 16; other sizes go to the image decoder.
    if (width > 0 && height > 0 && size == static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        t = GR_Texture_CreateFromPixels(data, width, height, &info, TFC_A8R8G8B8);
    else
        t = GR_Texture_CreateFromMemory(data, size, &info, TFC_A8R8G8B8, 0);
    const int32_t id = Texture_AllocEntry();
    SetEntry(id, t, width, height, info.width, info.height);
    return id;
}

// Takes the size from the decoded image, unlike Texture_CreateFromData, which keeps the caller's.
// TXTR_Load reads a stored width of 0 as a failed decode.
int32_t Texture_CreateFromPNG(const void* data, size_t size, int32_t flag) {
    ImageInfo info;
    DeviceTexture* t = GR_Texture_CreateFromMemory(data, size, &info, TFC_A8R8G8B8, flag);
    const int32_t id = Texture_AllocEntry();
    SetEntry(id, t, info.width, info.height, info.width, info.height);
    return id;
}

int32_t Texture_CreateFromAlpha8(int32_t width, int32_t height, const uint8_t* coverage) {
    if (width <= 0 || height <= 0 || !coverage) return -1;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    auto* pixels = static_cast<uint32_t*>(MemoryManager_Alloc(count * 4, __FILE__, __LINE__, false));
    // The coverage byte moves into the top, alpha byte over white: 0x80 becomes 0x80FFFFFF.
    for (size_t i = 0; i < count; ++i) pixels[i] = static_cast<uint32_t>(coverage[i]) << 24 | 0xFFFFFFu;
    const int32_t id = Texture_Create(width, height, false);
    TextureEntry* e = EntryAt(id);
    const bool ok = GR_Texture_Upload(e->texture, 0, e->width, e->height, pixels);
    // Freed before the result is tested, so both ways out release the buffer.
    MemoryManager_Free(pixels);
    if (!ok) {
        Texture_Free(id);
        return -1;
    }
    return id;
}

int32_t Texture_CreateFromBitmap(const CBitmap32* bitmap) {
    if (!bitmap || !bitmap->IsValid() || bitmap->GetWidth() < 1 || bitmap->GetHeight() < 1) return -1;
    const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    const int32_t id = Texture_CreateFromData(w, h, bitmap->Pixels(), size_t(w) * size_t(h) * 4);
    if (!Texture_Exists(id)) {
        Texture_Free(id);
        return -1;
    }
    return id;
}

// The table takes the texture over: Texture_Free and Texture_FreeAll release it through the entry.
int32_t Texture_AddDeviceTexture(DeviceTexture* texture, int32_t width, int32_t height) {
    const int32_t id = Texture_AllocEntry();
    SetEntry(id, texture, width, height, width, height);
    return id;
}

TextureEntry* Texture_GetEntry(int32_t id) {
    TextureEntry* e = EntryAt(id);
    return e && e->valid ? e : nullptr;
}

bool Texture_Exists(int32_t id) { return Texture_GetEntry(id) != nullptr; }

DeviceTexture* Texture_GetDeviceTexture(int32_t id) {
    TextureEntry* e = Texture_GetEntry(id);
    return e ? e->texture : nullptr;
}

// The share of the device texture that the image covers, in texture coordinates: 0.78125 for 100
// pixels of 128. An unknown id gives 1.
float Texture_GetUVWidth(int32_t id) {
    TextureEntry* e = Texture_GetEntry(id);
    return e ? e->texelWidth * e->width : 1.0f;
}

float Texture_GetUVHeight(int32_t id) {
    TextureEntry* e = Texture_GetEntry(id);
    return e ? e->texelHeight * e->height : 1.0f;
}

void Texture_Preload(int32_t id) {
    if (DeviceTexture* t = Texture_GetDeviceTexture(id)) GR_Texture_Preload(t);
}

void Texture_SetPriority(int32_t id, uint32_t priority) {
    if (DeviceTexture* t = Texture_GetDeviceTexture(id)) GR_Texture_SetPriority(t, priority);
}

// A second call for the same id finds no valid entry and returns, so the id is not queued twice.
void Texture_Free(int32_t id) {
    TextureEntry* e = Texture_GetEntry(id);
    if (!e) return;
    GR_Texture_Free(e->texture);
    e->texture = nullptr;
    e->valid = 0;
    g_Table.freeIds.push(id);
}

void Texture_Flush() {
    for (DeviceTexture* t = GR_Texture_First(); t; t = t->next) GR_Texture_Flush(t);
}

// Pointers from Texture_GetEntry dangle after this. The page ids become -1, which matches no
// entry; otherwise a later TXTR_Free would release new textures that had been given the old
// numbers.
void Texture_ClearTable() {
    for (TextureEntry* e : g_Table.entries) MemoryManager_Free(e);
    g_Table = TextureTable();
    // The pages' ids named entries of the old table.
    std::fill(g_Pages.textures.begin(), g_Pages.textures.end(), -1);
}

void Texture_FreeAll() {
    for (TextureEntry* e : g_Table.entries)
        if (e->valid) {
            GR_Texture_Free(e->texture);
            e->texture = nullptr;
            e->valid = 0;
        }
    // Has to come last, since it frees the entries that hold the device texture pointers.
    Texture_ClearTable();
}

void Texture_Quit() { Texture_FreeAll(); }

int32_t Texture_Count() { return static_cast<int32_t>(g_Table.entries.size()); }

DeviceTexture* Texture_FromGameValue(int64_t value, bool& known) {
    known = true;
    if (value == -1) return nullptr;
    // The range is tested in 64 bits before narrowing; 4294967296 would otherwise turn into id 0.
    if (value >= 0 && value <= INT32_MAX && Texture_Exists(static_cast<int32_t>(value)))
        return Texture_GetDeviceTexture(static_cast<int32_t>(value));
    // `known` stays true for a live handle even when the entry's texture is gone and the result is
    // null.
    if (const TexturePageEntry* entry = TexturePage_FromHandle(value)) return Texture_GetDeviceTexture(entry->texture);
    known = false;
    return nullptr;
}

// --- Pages of the data file ---

void TPAG_Load(uint64_t content, uint64_t size) {
    const uint64_t end = content + size;
    if (size < 4) Form_Corrupt("the page entry table is cut short");
    const uint32_t count = Form_U32(content);
    // The sum is done in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits and
    // pass.
    if (4 + 4 * static_cast<uint64_t>(count) > size) Form_Corrupt("the page entry count does not fit in the chunk");
    g_Pages.entries.clear();
    g_Pages.entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = Form_U32(content + 4 + 4 * static_cast<uint64_t>(i));
        if (at < content || at + sizeof(TexturePageEntry) > end) {
            char what[96];
            std::snprintf(what, sizeof what, "page entry %u lies outside the chunk", i);
            Form_Corrupt(what);
        }
        g_Pages.entries.push_back(at);
    }
    g_Pages.tpagSeen = true;
    RewritePageEntries();
}

void TXTR_Load(uint64_t content, uint64_t size) {
    const uint64_t end = content + size;
    if (size < 4) Form_Corrupt("the texture page table is cut short");
    const uint32_t count = Form_U32(content);
    if (4 + 4 * static_cast<uint64_t>(count) > size) Form_Corrupt("the texture page count does not fit in the chunk");
    g_Pages.textures.clear();
    g_Pages.textures.reserve(count);
    char what[96];
    // The pages share one decode buffer, freed before the load ends either way.
    GR_Texture_KeepDecodeBuffer(true);
    // Gives the decode buffer up before reporting, so the error paths inside the loop do not leave
    // it kept.
    const auto corrupt = [](const char* message) {
        GR_Texture_KeepDecodeBuffer(false);
        Form_Corrupt(message);
    };
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = Form_U32(content + 4 + 4 * static_cast<uint64_t>(i));
        // Eight bytes are needed at the offset: the flags word and the image offset read below.
        if (at < content || at + 8 > end) {
            std::snprintf(what, sizeof what, "texture page %u lies outside the chunk", i);
            corrupt(what);
        }
        const uint32_t flags = Form_U32(at);
        const uint64_t image = Form_U32(at + 4);
        if (image < content || image >= end) {
            std::snprintf(what, sizeof what, "the image of texture page %u lies outside the chunk", i);
            corrupt(what);
        }
        // The image runs at most to the end of the chunk; the decoder stops there.
        const int32_t id = Texture_CreateFromPNG(Form_Ptr(image, end - image), end - image,
                                                 static_cast<int32_t>(flags & 1));
        // Stored before the check below, so TXTR_Free can also release the entry of a page that
        // failed.
        g_Pages.textures.push_back(id);
        if (EntryAt(id)->width == 0) {
            std::snprintf(what, sizeof what, "texture page %u is not a PNG image that decodes", i);
            corrupt(what);
        }
    }
    GR_Texture_KeepDecodeBuffer(false);
    g_Pages.txtrSeen = true;
    RewritePageEntries();
}

// Also resets the seen and rewritten flags. With `rewritten` still set, the entries of a new load
// would keep their page indices.
void TXTR_Init() { TXTR_Free(); }

void TXTR_Free() {
    for (int32_t id : g_Pages.textures) Texture_Free(id);
    g_Pages = Pages();
    // Slots may point into the data file, so the handles go with it. Numbering restarts at slot 0,
    // and handles from before must not be used again.
    g_Handles = Handles();
}

int32_t TXTR_GetPageTexture(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= g_Pages.textures.size()) return -1;
    return g_Pages.textures[static_cast<size_t>(index)];
}

int32_t TXTR_PageCount() { return static_cast<int32_t>(g_Pages.textures.size()); }

TexturePageEntry* TPAG_GetEntry(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= g_Pages.entries.size()) return nullptr;
    return reinterpret_cast<TexturePageEntry*>(Form_Ptr(g_Pages.entries[static_cast<size_t>(index)], 22));
}

int32_t TPAG_EntryCount() { return static_cast<int32_t>(g_Pages.entries.size()); }

// --- Handles ---

int32_t TexturePage_GetHandle(TexturePageEntry* entry) {
    if (!entry) return -1;
    auto it = g_Handles.index.find(entry);
    if (it != g_Handles.index.end()) return TPE_HANDLE_BASE | it->second;
    const auto slot = static_cast<int32_t>(g_Handles.slots.size());
    // Keeps the slot below the base bit, so that OR acts as addition (slot 5 gives 0x40000005) and
    // FromHandle can subtract the base to get the slot back.
    if (slot >= TPE_HANDLE_BASE) return -1;
    g_Handles.slots.push_back(entry);
    g_Handles.index.emplace(entry, slot);
    return TPE_HANDLE_BASE | slot;
}

TexturePageEntry* TexturePage_FromHandle(int64_t handle) {
    if (handle < TPE_HANDLE_BASE) return nullptr;
    const int64_t slot = handle - TPE_HANDLE_BASE;
    if (slot >= static_cast<int64_t>(g_Handles.slots.size())) return nullptr;
    return g_Handles.slots[static_cast<size_t>(slot)];
}

// Call it before the entry's memory is released: the index is keyed by address, and a new entry at
// the same address would otherwise inherit the old handle.
void TexturePage_ForgetHandle(TexturePageEntry* entry) {
    auto it = g_Handles.index.find(entry);
    if (it == g_Handles.index.end()) return;
    g_Handles.slots[static_cast<size_t>(it->second)] = nullptr;
    g_Handles.index.erase(it);
}

bool TexturePage_IsValid(const TexturePageEntry* entry) { return entry && Texture_Exists(entry->texture); }
