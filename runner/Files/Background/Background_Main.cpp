// The background table and the background draws.
#include "Files/Background/Background_Main.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Base/Form_Image.h"
#include "Files/Base/SlotNameIndex.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/IO/Http_Requests.h"
#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"

namespace {

// Keeps backgrounds in a table by index and draws them from a texture page or from their own
// texture. Background_Load fills the table from the data file; later additions take a new slot at
// the end, which a file, a download or a copy then fills. Deleting a background empties its slot
// without moving the others, so indices stay valid as handles. Records, names and the name index
// must change together: a single slot's name leaves the index before its string is freed, because
// the removal reads it.
constexpr double PI_F = 3.1415927410125732;  // pi as a 32-bit float
// A BGND entry: name, transparent, smooth, preload and page entry words.
constexpr uint64_t BACKGROUND_ENTRY_SIZE = 5 * 4;

// Two parallel arrays, indexed alike. A null record marks an empty slot, which still counts
// towards the number of backgrounds.
CBackground** g_ppBackgrounds = nullptr;
char** g_ppBackgroundNames = nullptr;
int32_t g_NumberOfBackgrounds = 0;
int32_t g_BackgroundItems = 0;  // kept equal to the count on every resize
// Name -> lowest index holding a background of that name.
SlotNameIndex& Names() {
    // Made on first use, so it does not depend on the order in which static objects are
    // initialised.
    static SlotNameIndex index;
    return index;
}

int32_t g_BackgroundCapacity = 0;  // slots allocated; run-time additions grow it by half

// Growing one at a time from nothing gives capacities 4, 10 and 19: for the fifth slot, 4 + 2 + 4
// = 10. A first request for 100 allocates exactly 100. A smaller count other than 0 keeps the
// storage, while 0 sets the capacity to 0.
void Resize(int32_t count) {
    if (count > g_BackgroundCapacity || count == 0) {
        const int32_t capacity = count == 0 ? 0 : std::max(count, g_BackgroundCapacity + g_BackgroundCapacity / 2 + 4);
        MemoryManager_SetLength(reinterpret_cast<void**>(&g_ppBackgrounds), sizeof(CBackground*) * size_t(capacity),
                                __FILE__, __LINE__);
        MemoryManager_SetLength(reinterpret_cast<void**>(&g_ppBackgroundNames), sizeof(char*) * size_t(capacity),
                                __FILE__, __LINE__);
        // The new slots must start as null: Background_AppendSlot frees the name it finds in its
        // slot before making a new one.
        for (int32_t i = g_BackgroundCapacity; i < capacity; ++i) {
            g_ppBackgrounds[i] = nullptr;
            g_ppBackgroundNames[i] = nullptr;
        }
        g_BackgroundCapacity = capacity;
    }
    g_NumberOfBackgrounds = g_BackgroundItems = count;
}

// Forgets slot `index` in the name index (the name then finds its next holder).
void UnindexName(int32_t index) { Names().Remove(g_ppBackgroundNames[index], index); }

// Drops the last slot again after a failed load into it.
void DropLastSlot() {
    // Meant for a slot just appended, which is the last one. The capacity is kept, so the next
    // addition uses the same place again, and both pointers are cleared for it.
    const int32_t last = g_NumberOfBackgrounds - 1;
    UnindexName(last);
    delete g_ppBackgrounds[last];
    g_ppBackgrounds[last] = nullptr;
    MemoryManager_Free(g_ppBackgroundNames[last]);
    g_ppBackgroundNames[last] = nullptr;
    g_NumberOfBackgrounds = g_BackgroundItems = last;
}

// The record of a slot inside the table, made when the slot is empty.
CBackground* SlotRecord(int32_t index) {
    if (!g_ppBackgrounds[index]) {
        g_ppBackgrounds[index] = new CBackground();
        if (!g_ppBackgroundNames[index]) {
            // Slot 7 becomes "__newbackground7". A slot that already holds a record returns it
            // untouched, so its name is not entered in the index twice.
            const std::string name = "__newbackground" + std::to_string(index);
            g_ppBackgroundNames[index] = String_CopyName(name.c_str());
        }
        Names().Add(g_ppBackgroundNames[index], index);
    }
    return g_ppBackgrounds[index];
}

// Worked out in double precision with the single-precision pi, and rounded once at the end.
float Radians(float degrees) { return static_cast<float>(double(degrees) * PI_F / 180.0); }

}  // namespace

// The -1 marks that no texture is held, so a second call, such as the destructor's after
// Background_Delete, frees nothing.
void CBackground::FreeTexture() {
    if (m_texture >= 0) Texture_Free(m_texture);
    m_texture = -1;
}

CBackground::~CBackground() { Reset(); }

// Deletes what the background owns, its bitmap and texture. The page entry is just forgotten,
// because it points into the loaded data file. The flags are cleared too, so a caller must copy
// its options in afterwards.
void CBackground::Reset() {
    delete m_pBitmap;
    m_pBitmap = nullptr;
    m_width = m_height = 0;
    m_transparent = m_smooth = m_preload = false;
    m_pTPE = nullptr;
    FreeTexture();
}

// Reads the words after the name, which Background_Load takes from offset 0. No texture is made:
// the page entry is enough for drawing. An entry without a page record keeps a size of 0 by 0.
bool CBackground::LoadFromChunk(uint64_t entry) {
    Reset();
    m_transparent = Form_U32(entry + 4) != 0;
    m_smooth = Form_U32(entry + 8) != 0;
    m_preload = Form_U32(entry + 12) != 0;
    const uint32_t tpe = Form_U32(entry + 16);
    if (tpe != 0) {
        // The 22-byte record must lie in the image: it is read in place.
        m_pTPE = reinterpret_cast<TexturePageEntry*>(Form_Ptr(tpe, 22));
        m_width = static_cast<int16_t>(Form_U16(tpe + 16));
        m_height = static_cast<int16_t>(Form_U16(tpe + 18));
    }
    return true;
}

// As in the other draws, a page entry goes before the background's own texture, so a background
// given its own pixels must have m_pTPE cleared.
void CBackground::Draw(float x, float y) {
    if (m_pTPE) TexturePage_Draw(m_pTPE, x, y);
    else Texture_Draw(m_texture, x, y);
}

// The angle comes in degrees and is turned into radians here, as in DrawGeneral; callers must not
// convert it first.
void CBackground::DrawExt(float x, float y, float xscale, float yscale, float angle, int32_t colour, float alpha) {
    const float a = Radians(angle);
    if (m_pTPE) TexturePage_DrawExt(m_pTPE, 0, 0, x, y, xscale, yscale, a, colour, alpha);
    else Texture_DrawExt(m_texture, 0, 0, x, y, xscale, yscale, a, colour, alpha);
}

void CBackground::DrawStretched(float x, float y, float width, float height, int32_t colour, float alpha) {
    // Written as a negated test so that a NaN size is refused as well. The check on the
    // background's own size prevents a division by zero below.
    if (!(width > 0) || !(height > 0) || m_width <= 0 || m_height <= 0) return;
    // The target size becomes a scale: a background 64 wide drawn 160 wide gets 160 / 64 = 2.5.
    const float xs = width / static_cast<float>(m_width), ys = height / static_cast<float>(m_height);
    if (m_pTPE) TexturePage_DrawExt(m_pTPE, 0, 0, x, y, xs, ys, 0, colour, alpha);
    else Texture_DrawExt(m_texture, 0, 0, x, y, xs, ys, 0, colour, alpha);
}

void CBackground::DrawPart(float left, float top, float width, float height, float x, float y, float xscale,
                           float yscale, int32_t colour, float alpha) {
    if (m_pTPE) TexturePage_DrawPart(m_pTPE, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
    else Texture_DrawPart(m_texture, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
}

void CBackground::DrawGeneral(float left, float top, float width, float height, float x, float y, float xscale,
                              float yscale, float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float alpha) {
    const float a = Radians(angle);
    if (m_pTPE)
        TexturePage_DrawGeneral(m_pTPE, left, top, width, height, x, y, xscale, yscale, a, c1, c2, c3, c4, alpha);
    else
        Texture_DrawGeneral(m_texture, left, top, width, height, x, y, xscale, yscale, a, c1, c2, c3, c4, alpha);
}

void CBackground::DrawTiled(float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float left,
                            float top, float width, float height, int32_t colour, float alpha) {
    // The tiling emitter covers the cull rectangle as it stands: bring it up to date.
    if (GR_D3D_GetCullRect().stale) GR_D3D_UpdateCullRect();
    if (m_pTPE)
        TexturePage_DrawTiled(m_pTPE, 0, 0, x, y, xscale, yscale, htiled, vtiled, left, top, width, height, colour,
                              alpha);
    else
        Texture_DrawTiled(m_texture, 0, 0, x, y, xscale, yscale, htiled, vtiled, left, top, width, height, colour,
                          alpha);
}

// Each record's destructor releases its bitmap and texture, and deleting an empty slot's null does
// nothing. The strings must be freed beforehand, as Background_Init and Background_Free do, since
// the array that points to them goes here.
void Background_DeleteAll() {
    for (int32_t i = 0; i < g_NumberOfBackgrounds; ++i) delete g_ppBackgrounds[i];
    MemoryManager_Free(g_ppBackgrounds);
    g_ppBackgrounds = nullptr;
    MemoryManager_Free(g_ppBackgroundNames);  // the names themselves are freed by their owners first
    g_ppBackgroundNames = nullptr;
    g_NumberOfBackgrounds = g_BackgroundItems = 0;
    g_BackgroundCapacity = 0;
    Names().Clear();
}

// Brings the table back to empty, and is harmless when it already is. Background_Load calls it
// first, so a second load replaces the backgrounds of the first.
void Background_Init() {
    for (int32_t i = 0; i < g_NumberOfBackgrounds; ++i) {
        MemoryManager_Free(g_ppBackgroundNames[i]);
        g_ppBackgroundNames[i] = nullptr;
    }
    Background_DeleteAll();
}

bool Background_Load(uint64_t chunk, uint64_t size) {
    const CFormTable table = Form_Table(chunk, size, "background");
    const uint32_t count = table.Count();
    Background_Init();
    Resize(static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
        g_ppBackgrounds[i] = nullptr;
        g_ppBackgroundNames[i] = nullptr;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // The size passed covers the five words read from an entry.
        const uint32_t offset = table.Entry(i, BACKGROUND_ENTRY_SIZE);
        // The slot stays empty but keeps its place, so that the later backgrounds hold the indices
        // the data file gave them.
        if (offset == 0) continue;
        auto* b = new CBackground();
        g_ppBackgrounds[i] = b;
        b->LoadFromChunk(offset);
        // The entry's first word is the offset of its name, which is copied, so the table can free
        // it like the names made at run time.
        g_ppBackgroundNames[i] = String_CopyName(Form_String(Form_U32(offset)), true);
        Names().Add(g_ppBackgroundNames[i], static_cast<int32_t>(i));
    }
    return true;
}

void Background_InitTextures() {
    // Data-file backgrounds draw from the texture pages: no texture of their own.
}

bool Background_Exists(int32_t index) {
    // The bounds are tested before the slot is read, so any integer may be passed.
    return index >= 0 && index < g_NumberOfBackgrounds && g_ppBackgrounds[index] != nullptr;
}

CBackground* Background_Get(int32_t index) { return Background_Exists(index) ? g_ppBackgrounds[index] : nullptr; }

// The text returned belongs to the table and lasts until the slot's name is freed; callers must
// not free it.
const char* Background_GetName(int32_t index) {
    if (!Background_Exists(index) || !g_ppBackgroundNames[index]) return "<undefined>";
    return g_ppBackgroundNames[index];
}

int32_t Background_Find(const char* name) {
    return Names().Find(name);
}

// Counts slots, not live backgrounds: after deleting index 1 of three, the result is still 3.
// Loops over the table should therefore test Background_Exists.
int32_t Background_GetCount() { return g_NumberOfBackgrounds; }

// The slot is left empty and the count unchanged. Background_AppendSlot does not fill such gaps,
// but Background_Replace and Background_Assign can put a new background there.
bool Background_Delete(int32_t index) {
    if (!Background_Exists(index)) return false;
    UnindexName(index);
    g_ppBackgrounds[index]->FreeTexture();
    delete g_ppBackgrounds[index];
    g_ppBackgrounds[index] = nullptr;
    MemoryManager_Free(g_ppBackgroundNames[index]);
    g_ppBackgroundNames[index] = nullptr;
    return true;
}

// The new slot comes back with an empty record and a generated name already in the index. Growing
// may move the arrays, so a pointer into them must not be kept across this call; the records
// themselves stay where they are.
int32_t Background_AppendSlot() {
    const int32_t index = g_NumberOfBackgrounds;
    Resize(index + 1);
    g_ppBackgrounds[index] = nullptr;
    MemoryManager_Free(g_ppBackgroundNames[index]);
    g_ppBackgroundNames[index] = nullptr;
    SlotRecord(index);
    return index;
}

int32_t Background_AddEmpty() { return Background_AppendSlot(); }

namespace {

// One background download: the slot it goes to and how it is loaded.
struct BackgroundRequest {
    // An index rather than a pointer, because the background may be deleted while the download
    // runs.
    int32_t index;
    bool removeBackground, smooth, preload;
};

constexpr int32_t EVENT_IMAGE_LOADED = 60;

// The image-loaded event of a download; a complete reply (status 200, some
// bytes) is decoded into the background when its slot still holds one. The
// event's status says whether an image came: it is made after the decoding.
int32_t Background_HttpLoaded(HTTP_REQ_CONTEXT* request, void* user, int32_t* outMap) {
    const auto* r = static_cast<const BackgroundRequest*>(user);
    const char* url = request->m_url ? request->m_url : "";
    bool decoded = false;
    // The slot is checked again when the reply comes: the table may have shrunk or the slot been
    // emptied since the request. In that case nothing is decoded, but the event is still reported.
    if (Http_ReplyComplete(request) && r->index < g_NumberOfBackgrounds && g_ppBackgrounds[r->index]) {
        decoded =
            g_ppBackgrounds[r->index]->LoadFromData(url, request->m_data, size_t(request->m_received),
                                                    r->removeBackground, r->smooth, r->preload, !r->removeBackground);
        if (!decoded) LogConsole.Output("Failed to decode data in Background_Add %s\n", url);
    }
    *outMap = Http_MakeImageLoadedMap(request, r->index, decoded);
    return EVENT_IMAGE_LOADED;
}

void Background_HttpCleanup(HTTP_REQ_CONTEXT* request) {
    // Frees the request made by StartDownload; the pointer is then cleared, so that a repeated
    // cleanup would delete null.
    delete static_cast<BackgroundRequest*>(request->m_user);
    request->m_user = nullptr;
}

void StartDownload(const char* url, int32_t index, bool removeBackground, bool smooth, bool preload) {
    auto* r = new BackgroundRequest{index, removeBackground, smooth, preload};
    // Once the request has started, Background_HttpCleanup frees the record. When Http_Get
    // refuses, it is freed here instead.
    if (!Http_Get(url, Background_HttpLoaded, Background_HttpCleanup, r)) delete r;
}

}  // namespace

// A URL name starts a download and gives the new, empty background at once;
// the image-loaded event follows.
int32_t Background_Add(const char* name, bool removeBackground, bool smooth, bool preload) {
    if (Http_IsHttpUrl(name)) {
        const int32_t index = Background_AppendSlot();
        StartDownload(name, index, removeBackground, smooth, preload);
        return index;
    }
    // Checked before a slot is taken, so a missing file leaves the table as it was.
    if (!LoadSave_LocalFileExists(name)) return -1;
    const int32_t index = Background_AppendSlot();
    // Alpha from the file is kept exactly when no background removal is asked for. On failure the
    // slot just added is dropped again, so the next addition gets the same index.
    if (g_ppBackgrounds[index]->LoadFromFile(name, removeBackground, smooth, preload, !removeBackground)) return index;
    DropLastSlot();
    return -1;
}

bool Background_Replace(int32_t index, const char* name, bool removeBackground, bool smooth, bool preload) {
    // The index must lie within the table, but the slot may be empty: SlotRecord then makes the
    // record to load into.
    if (index < 0 || index >= g_NumberOfBackgrounds) return false;
    if (Http_IsHttpUrl(name)) {
        // The download replaces the background later; the call itself replaced nothing.
        SlotRecord(index);
        StartDownload(name, index, removeBackground, smooth, preload);
        return false;
    }
    if (!LoadSave_LocalFileExists(name)) return false;
    return SlotRecord(index)->LoadFromFile(name, removeBackground, smooth, preload, !removeBackground);
}

// Adds a local file with its own alpha kept. The background is marked transparent, yet no colour
// is removed from the pixels, because keepAlpha takes precedence in CreateFromBitmap.
int32_t Background_AddAlpha(const char* name, bool preload) {
    if (!LoadSave_LocalFileExists(name)) return -1;
    const int32_t index = Background_AppendSlot();
    if (g_ppBackgrounds[index]->LoadFromFile(name, true, false, preload, true)) return index;
    DropLastSlot();
    return -1;
}

// Loads as Background_AddAlpha does, but into an existing slot, which may be empty. A failed load
// does not drop the slot, since others may lie after it.
bool Background_ReplaceAlpha(int32_t index, const char* name, bool preload) {
    if (index < 0 || index >= g_NumberOfBackgrounds || !LoadSave_LocalFileExists(name)) return false;
    return SlotRecord(index)->LoadFromFile(name, true, false, preload, true);
}

int32_t Background_Duplicate(int32_t index) {
    if (!Background_Exists(index)) return -1;
    const int32_t copy = Background_AppendSlot();
    // Both records are looked up after the append, which may have moved the array.
    g_ppBackgrounds[copy]->Assign(g_ppBackgrounds[index]);
    // A copy of a data-file background gets its own pixels here, so that they can be changed. A
    // copy that already has a bitmap is left as it is, and if reading fails it goes on drawing
    // from the shared page entry.
    g_ppBackgrounds[copy]->ReadBack();
    return copy;
}

// The destination keeps its own name, or gets a generated one if its slot was empty. Giving the
// same index twice succeeds and changes nothing.
bool Background_Assign(int32_t destination, int32_t source) {
    if (!Background_Exists(source) || destination < 0 || destination >= g_NumberOfBackgrounds) return false;
    SlotRecord(destination)->Assign(g_ppBackgrounds[source]);
    return true;
}

// Frees the names before Background_DeleteAll drops the array that holds them. The textures
// released here are already marked -1 when the destructors run, so they are not freed twice.
void Background_Free() {
    for (int32_t i = 0; i < g_NumberOfBackgrounds; ++i) {
        MemoryManager_Free(g_ppBackgroundNames[i]);
        g_ppBackgroundNames[i] = nullptr;
        if (g_ppBackgrounds[i]) g_ppBackgrounds[i]->FreeTexture();
    }
    Background_DeleteAll();
}
