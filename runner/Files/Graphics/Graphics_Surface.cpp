// Surfaces and the view stack that lets drawing into them nest.
#include "Files/Graphics/Graphics_Surface.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Graphics_API/Graphics_Pixels.h"
#include "Files/Graphics_API/Graphics_Target.h"
#include "Files/Graphics_API/Graphics_Textures.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Platform/TBitmap.h"
#include "Files/Value/Code_Error.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

namespace {

// Keeps drawable textures under integer ids and lets drawing be redirected into them, nested to a
// limited depth. Records sit in a hash map, each naming its texture and size. Surface_SetTarget on
// slot 0 saves the current view and slot ids as a frame on a word stack, together with a saved
// device level, and Surface_ResetTarget takes both back, so the two stacks must move in step.
// Batched vertices are flushed before a target changes, a surface is freed or resized, or its
// pixels are read.
constexpr float DEG_TO_RAD = 0.01745329238474369f;

// State shared by all functions here. wordIndex is the first free word of the frame stack, so 0
// means no view is saved. A slot holding -1 has no surface bound.
struct SurfaceState {
    CHash<SurfaceRecord>* map = nullptr;
    int32_t counter = 0;
    int32_t applicationId = SURFACE_NO_APPLICATION;
    // Size of the application surface, kept apart from its record so that it can still be answered
    // while the record is missing or being resized.
    int32_t applicationWidth = -1, applicationHeight = -1;
    int32_t slots[GR_TARGET_SLOTS] = {-1, -1, -1, -1};
    int32_t words[SURFACE_WORD_STACK] = {};
    int wordIndex = 0;
};
SurfaceState g_S;

// Created on first use and then kept; Surface_ResetAll empties the map but carries it over.
CHash<SurfaceRecord>& Map() {
    if (!g_S.map) g_S.map = new CHash<SurfaceRecord>(128);
    return *g_S.map;
}

// Records are plain C blocks: the map frees them with free().
SurfaceRecord* NewRecord(int32_t id) {
    auto* r = static_cast<SurfaceRecord*>(std::calloc(1, sizeof(SurfaceRecord)));
    // 0 is a valid texture id, so the zeroed block needs an explicit -1 for no texture.
    if (r) r->id = id, r->texture = -1;
    return r;
}

// The node's value is cleared between freeing the record and deleting the node, so the map is left
// no pointer to free a second time.
void DeleteRecord(int32_t id) {
    HashNode<SurfaceRecord>* n = Map().FindNode(id);
    if (!n) return;
    std::free(n->m_pValue);
    Map().SetValue(n, nullptr);
    Map().Delete(id);
}

// The result points into the device texture, so it must not be used after that texture is freed.
const GpuTexture* GpuOf(int32_t textureId) {
    DeviceTexture* t = Texture_GetDeviceTexture(textureId);
    return t ? &t->gpu : nullptr;
}

// Carries a float through the integer word stack bit for bit; a plain conversion would turn an
// angle of 0.5 into 0.
int32_t FloatBits(float f) {
    int32_t w;
    std::memcpy(&w, &f, sizeof w);
    return w;
}
float BitsFloat(int32_t w) {
    float f;
    std::memcpy(&f, &w, sizeof f);
    return f;
}

}  // namespace

SurfaceRecord* Surface_Get(int32_t id) { return Map().Find(id); }
bool Surface_Exists(int32_t id) { return Surface_Get(id) != nullptr; }

// A negative id makes a new surface. Any other id must already have a record, which gets a new
// texture; its old one is not freed here, so Surface_Resize releases it first. Returns the id, or
// -1 on failure.
int32_t Surface_Create(int32_t width, int32_t height, int32_t id) {
    SurfaceRecord* r;
    if (id < 0) {
        while (Map().Find(g_S.counter)) ++g_S.counter;
        // The counter moves past each id it hands out, so a freed id isn't given out again until
        // the counter is reset: after 0 and 1, the next is 2 even if 0 was freed.
        id = g_S.counter++;
        r = NewRecord(id);
        if (!r) return -1;
        Map().Insert(id, r);
    } else {
        r = Surface_Get(id);
        if (!r) return -1;
    }
    const int32_t texture = Texture_Create(width, height, true);
    if (texture >= 0) {
        r->texture = texture;
        r->width = width;
        r->height = height;
        if (id == g_S.applicationId) g_S.applicationWidth = width, g_S.applicationHeight = height;
        return id;
    }
    // Without a texture the record goes too, so a failed resize removes the surface altogether.
    DeleteRecord(id);
    if (id == g_S.applicationId) g_S.applicationWidth = g_S.applicationHeight = 1;
    return -1;
}

int32_t Surface_GetWidth(int32_t id) {
    // The application surface answers from the stored size even when it has no record; other
    // missing surfaces answer -1.
    if (id == g_S.applicationId) return g_S.applicationWidth;
    const SurfaceRecord* r = Surface_Get(id);
    return r ? r->width : -1;
}

int32_t Surface_GetHeight(int32_t id) {
    if (id == g_S.applicationId) return g_S.applicationHeight;
    const SurfaceRecord* r = Surface_Get(id);
    return r ? r->height : -1;
}

int32_t Surface_GetTexture(int32_t id) {
    const SurfaceRecord* r = Surface_Get(id);
    return r ? r->texture : -1;
}

// Frees the texture but keeps the record, which still names it on return. The caller must
// overwrite that id or delete the record.
SurfaceRecord* Surface_ReleaseTexture(int32_t id) {
    SurfaceRecord* r = Surface_Get(id);
    if (!r) return nullptr;
    for (int32_t slot : g_S.slots)
        if (slot == id) {
            // The texture must not stay bound while it is freed. The loop stops after one reset
            // even if the surface sits in several slots.
            Surface_ResetTarget();
            break;
        }
    // The texture may still sit on a saved level of the device stack.
    GR_Target_Forget(GpuOf(r->texture));
    Texture_Free(r->texture);
    return r;
}

// The application surface is freed only with force.
void Surface_Free(int32_t id, bool force) {
    if (!force && id == g_S.applicationId) return;
    // Waiting vertices may still use this texture, so they are drawn first.
    GraphicsFlush();
    if (!Surface_ReleaseTexture(id)) return;
    DeleteRecord(id);
}

// Keeps the id but not the picture, since the surface gets a new texture. False means that the id
// was unknown or that no texture could be made, and then the record is gone.
bool Surface_Resize(int32_t id, int32_t width, int32_t height) {
    GraphicsFlush();
    SurfaceRecord* r = Surface_ReleaseTexture(id);
    if (!r) return false;
    // Blanked so that the record doesn't name a freed texture while the new one is made.
    r->texture = -1;
    r->width = r->height = 0;
    if (id == g_S.applicationId) g_S.applicationWidth = g_S.applicationHeight = 1;
    return Surface_Create(width, height, id) >= 0;
}

// Works in two passes: textures go first, while every record can still be looked up by id, and the
// records are freed afterwards.
void Surface_ReleaseAll() {
    CHash<SurfaceRecord>& map = Map();
    for (int32_t b = 0; b < map.GetBucketCount(); ++b)
        for (HashNode<SurfaceRecord>* n = map.m_pBuckets[b].m_pFirst; n;) {
            HashNode<SurfaceRecord>* next = n->m_pNext;
            if (n->m_pValue) Surface_ReleaseTexture(n->m_Key);
            n = next;
        }
    for (int32_t b = 0; b < map.GetBucketCount(); ++b)
        for (HashNode<SurfaceRecord>* n = map.m_pBuckets[b].m_pFirst; n; n = n->m_pNext) {
            std::free(n->m_pValue);
            map.SetValue(n, nullptr);
        }
    // The values were freed above, so the map must drop its nodes without freeing them again.
    map.Clear(HASH_KEEP_VALUES);
    g_S.applicationId = SURFACE_NO_APPLICATION;
}

bool Surface_SetTarget(int slot, int32_t id) {
    if (slot < 0 || slot >= GR_TARGET_SLOTS || !g_GpuDevice) return false;
    GraphicsFlush();
    SurfaceRecord* r = Surface_Get(id);
    if (!r) return false;
    // Binding the surface a slot already holds succeeds without saving a level.
    if (g_S.slots[slot] == id) return true;
    const GpuTexture* texture = GpuOf(r->texture);
    if (!texture || g_S.wordIndex >= SURFACE_WORD_LIMIT) return false;
    // Higher slots save no frame of their own. Their ids are stored with the next frame pushed for
    // slot 0 and come back when that frame is reset.
    if (slot > 0) {
        g_S.slots[slot] = id;
        return GR_Target_Set(slot, texture);
    }
    const ViewPort& port = GR_D3D_GetViewPort();
    const ViewArea& area = GR_D3D_GetViewArea();
    // Frame layout: words 0-3 the view port, 4-7 the view area in whole units, 8 the bits of its
    // angle, 9 the 3D mode, and from 10 the slot ids. It is written above the top of the stack and
    // counts only once wordIndex moves, so a failed push has nothing to undo.
    int32_t* w = g_S.words + g_S.wordIndex;
    w[0] = port.x, w[1] = port.y, w[2] = port.width, w[3] = port.height;
    w[4] = static_cast<int32_t>(area.x), w[5] = static_cast<int32_t>(area.y);
    w[6] = static_cast<int32_t>(area.width), w[7] = static_cast<int32_t>(area.height);
    w[8] = FloatBits(area.angle);
    w[9] = D3D_GetMode() ? 1 : 0;
    for (int s = 0; s < GR_TARGET_SLOTS; ++s) w[10 + s] = g_S.slots[s];
    if (!GR_Target_Push()) {
        // The view frame is kept only with a saved device level, so that a later
        // reset never restores a view no level was saved for.
        Error_Show("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().",
                   false);
        return false;
    }
    g_S.wordIndex += SURFACE_FRAME_WORDS;
    if (!GR_Target_Set(0, texture)) {
        // The device refused: the saved level and frame are taken back.
        g_S.wordIndex -= SURFACE_FRAME_WORDS;
        GR_Target_Pop();
        return false;
    }
    // The view covers the surface exactly, unrotated: for one of 256 x 128, both port and area run
    // from (0, 0) over 256 x 128.
    GR_D3D_SetViewPort(0, 0, r->width, r->height);
    GR_D3D_SetViewArea(0, 0, static_cast<float>(r->width), static_cast<float>(r->height), 0);
    // Set only after the frame was written, so the frame holds the outer target's id.
    g_S.slots[0] = id;
    GR_D3D_InvalidateCullRect();
    return true;
}

namespace {
void (*g_GuiSpaceRestore)() = nullptr;
}  // namespace

// While set, the hook runs on each successful reset in place of restoring the saved view port and
// area. Passing null brings the saved view back into use.
void Surface_SetGuiSpaceRestore(void (*restore)()) { g_GuiSpaceRestore = restore; }

// Undoes the latest slot 0 change. Returns false when there is no device, no saved level or no
// frame to go with the level.
bool Surface_ResetTarget() {
    if (!g_GpuDevice) return false;
    GraphicsFlush();
    if (!GR_Target_Pop()) return false;
    if (g_S.wordIndex < SURFACE_FRAME_WORDS) {
        g_S.slots[0] = -1;
        return false;
    }
    g_S.wordIndex -= SURFACE_FRAME_WORDS;
    // Lowering the index leaves the words in place, so the frame can still be read here until
    // another is pushed over it.
    const int32_t* w = g_S.words + g_S.wordIndex;
    for (int s = 0; s < GR_TARGET_SLOTS; ++s) g_S.slots[s] = w[10 + s];
    D3D_SetMode(w[9] != 0);
    if (!g_GuiSpaceRestore) {
        GR_D3D_SetViewPort(w[0], w[1], w[2], w[3]);
        GR_D3D_SetViewArea(static_cast<float>(w[4]), static_cast<float>(w[5]), static_cast<float>(w[6]),
                           static_cast<float>(w[7]), BitsFloat(w[8]));
    } else {
        g_GuiSpaceRestore();
    }
    GR_D3D_InvalidateCullRect();
    return true;
}

int32_t Surface_GetTargetSlot(int slot) { return slot >= 0 && slot < GR_TARGET_SLOTS ? g_S.slots[slot] : -1; }
// Changes to higher slots don't show in this number, as they push no frame.
int Surface_StackWords() { return g_S.wordIndex; }

int32_t Surface_GetApplicationId() { return g_S.applicationId; }
// An id without a record leaves the previously stored size in place.
void Surface_SetApplicationId(int32_t id) {
    g_S.applicationId = id;
    // A surface that becomes the application surface answers its own size.
    if (const SurfaceRecord* r = Surface_Get(id)) g_S.applicationWidth = r->width, g_S.applicationHeight = r->height;
}
void Surface_GetApplicationSize(int32_t& width, int32_t& height) {
    width = g_S.applicationWidth;
    height = g_S.applicationHeight;
}

// A missing surface is skipped silently here, as in the other draw functions except
// Surface_DrawPart.
void Surface_Draw(int32_t id, float x, float y) {
    if (const SurfaceRecord* r = Surface_Get(id)) Texture_Draw(r->texture, x, y);
}

void Surface_DrawExt(int32_t id, float x, float y, float xscale, float yscale, float angle, int32_t colour,
                     float alpha) {
    if (const SurfaceRecord* r = Surface_Get(id))
        Texture_DrawExt(r->texture, 0, 0, x, y, xscale, yscale, angle * DEG_TO_RAD, colour, alpha);
}

void Surface_DrawStretchedExt(int32_t id, float x, float y, float width, float height, int32_t colour, float alpha) {
    const SurfaceRecord* r = Surface_Get(id);
    // Refusing empty surfaces keeps the divisions below from being by zero. Negative sizes draw
    // nothing, so this can't mirror the picture.
    if (!r || width <= 0 || height <= 0 || r->width < 1 || r->height < 1) return;
    // The wanted size becomes a scale: 200 wide from a surface 100 wide gives 2.
    Texture_DrawExt(r->texture, 0, 0, x, y, width / static_cast<float>(r->width),
                    height / static_cast<float>(r->height), 0, colour, alpha);
}

// Reports a missing surface as an error, and otherwise returns the emitter's own result.
bool Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                      float yscale, int32_t colour, float alpha) {
    const SurfaceRecord* r = Surface_Get(id);
    if (!r) {
        Error_ShowAction("Trying to use non-existing surface.", false);
        return false;
    }
    return Texture_DrawPart(r->texture, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
}

void Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xscale, float yscale, float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                         float alpha) {
    if (const SurfaceRecord* r = Surface_Get(id))
        Texture_DrawGeneral(r->texture, left, top, width, height, x, y, xscale, yscale, angle * DEG_TO_RAD, c1, c2,
                            c3, c4, alpha);
}

void Surface_DrawTiledExt(int32_t id, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                          float left, float top, float width, float height, int32_t colour, float alpha) {
    if (const SurfaceRecord* r = Surface_Get(id))
        Texture_DrawTiled(r->texture, 0, 0, x, y, xscale, yscale, htiled, vtiled, left, top, width, height, colour,
                          alpha);
}

TBitmap* Surface_CopyToBitmap(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!g_GpuDevice) return nullptr;
    // Vertices still in the batch must reach the surface before its pixels are read.
    GraphicsFlush();
    const SurfaceRecord* r = Surface_Get(id);
    DeviceTexture* texture = r ? Texture_GetDeviceTexture(r->texture) : nullptr;
    if (!texture) return nullptr;
    // A temporary block, freed below once copied; the returned bitmap is the caller's.
    uint32_t* pixels = GR_Texture_ReadPixels(texture, x, y, width, height);
    if (!pixels) return nullptr;
    TBitmap* bitmap = TBitmap_Create();
    bitmap->SetFormat(BITMAP_FORMAT_32);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    int32_t pitch = 0;
    uint8_t* rows = nullptr;
    // Copied row by row because the bitmap's pitch may exceed width * 4 bytes, while the pixels
    // read back are packed.
    if (bitmap->Lock(0, &rows, &pitch) && rows)
        for (int32_t row = 0; row < height; ++row)
            std::memcpy(rows + size_t(row) * size_t(pitch), pixels + size_t(row) * size_t(width), size_t(width) * 4);
    bitmap->Unlock(nullptr);
    MemoryManager_Free(pixels);
    return bitmap;
}

// Searches from it.bucket for the first bucket with a node, then leaves the iterator there. A
// negative bucket marks the end, so the loop is skipped and null returned.
SurfaceRecord* SurfaceMapIterator_First(SurfaceMapIterator& it) {
    CHash<SurfaceRecord>& map = Map();
    for (int32_t b = it.bucket < 0 ? map.GetBucketCount() : it.bucket; b < map.GetBucketCount(); ++b)
        if (HashNode<SurfaceRecord>* n = map.m_pBuckets[b].m_pFirst) {
            it.bucket = b;
            it.node = n;
            return n->m_pValue;
        }
    it.bucket = -1;
    it.node = nullptr;
    return nullptr;
}

// Returns a copy of the ids, so the caller may free surfaces while walking it. The order is that
// of the hash buckets, not of the ids.
std::vector<int32_t> Surface_ListIds() {
    std::vector<int32_t> ids;
    CHash<SurfaceRecord>& map = Map();
    for (int32_t b = 0; b < map.GetBucketCount(); ++b)
        for (HashNode<SurfaceRecord>* n = map.m_pBuckets[b].m_pFirst; n; n = n->m_pNext)
            if (n->m_pValue) ids.push_back(n->m_pValue->id);
    return ids;
}

// Puts the state back to its start values, including the id counter. It frees the records only;
// releasing textures is the work of Surface_ReleaseAll.
void Surface_ResetAll() {
    if (g_S.map) {
        for (int32_t b = 0; b < g_S.map->GetBucketCount(); ++b)
            for (HashNode<SurfaceRecord>* n = g_S.map->m_pBuckets[b].m_pFirst; n; n = n->m_pNext) {
                std::free(n->m_pValue);
                g_S.map->SetValue(n, nullptr);
            }
        g_S.map->Clear(HASH_KEEP_VALUES);
    }
    // Held across the assignment, which would otherwise lose the map's pointer.
    CHash<SurfaceRecord>* map = g_S.map;
    g_S = SurfaceState();
    g_S.map = map;
    // The word stack is now empty, so the saved device levels are cleared to match.
    GR_Target_Clear();
}
