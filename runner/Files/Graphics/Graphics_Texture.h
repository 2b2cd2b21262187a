// The texture table (texture ids over device textures), the data file's texture
// pages (TXTR) and page entries (TPAG), and the textured-quad emitters that draw
// a texture or a page entry into the vertex batch.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Files/Graphics_API/Graphics_Textures.h"

// One frame's place on a texture page: a TPAG record, used in place in the data
// file (22 bytes, little-endian, packed: records may sit at any offset).
struct __attribute__((packed)) TexturePageEntry {
    int16_t sourceX, sourceY, sourceWidth, sourceHeight;  // the pixels on the page
    int16_t targetX, targetY, targetWidth, targetHeight;  // where they are drawn inside the frame
    int16_t boundingWidth, boundingHeight;                // the whole frame
    int16_t texture;  // in the file the page index; after loading the page's texture id
};
static_assert(sizeof(TexturePageEntry) == 22);

struct TextureEntry {
    DeviceTexture* texture = nullptr;  // null when creation failed or after release
    uint16_t width = 0, height = 0;    // the image's size
    float texelWidth = 1, texelHeight = 1;  // 1 / the device texture's size
    uint8_t valid = 0;
};

// --- The texture table. Ids are indices; -1 stands for none. ---
int32_t Texture_AllocEntry();
int32_t Texture_Create(int32_t width, int32_t height, bool renderTarget);
int32_t Texture_CreateFromData(int32_t width, int32_t height, const void* data, size_t size);
int32_t Texture_CreateFromPNG(const void* data, size_t size, int32_t flag);
// A coverage bitmap (width x height bytes, row by row) as white pixels with that alpha.
int32_t Texture_CreateFromAlpha8(int32_t width, int32_t height, const uint8_t* coverage);
// A texture of a CBitmap32's pixels; -1 when it cannot be made.
int32_t Texture_CreateFromBitmap(const class CBitmap32* bitmap);
int32_t Texture_AddDeviceTexture(DeviceTexture* texture, int32_t width, int32_t height);
bool Texture_Exists(int32_t id);
// The entry of a valid id, null otherwise.
TextureEntry* Texture_GetEntry(int32_t id);
DeviceTexture* Texture_GetDeviceTexture(int32_t id);
float Texture_GetUVWidth(int32_t id);
float Texture_GetUVHeight(int32_t id);
void Texture_Preload(int32_t id);
void Texture_SetPriority(int32_t id, uint32_t priority);
void Texture_Free(int32_t id);
void Texture_Flush();
// Forgets the table without releasing device textures (a new device).
void Texture_ClearTable();
// Releases every texture and empties the table.
void Texture_FreeAll();
void Texture_Quit();
// Slots in the table (valid or not).
int32_t Texture_Count();
// A texture as game code hands it over: a texture id, -1 for none, or a page
// entry's handle (never taken as an address). `known` is false for a value that
// is none of these; the result is null then and for -1.
DeviceTexture* Texture_FromGameValue(int64_t value, bool& known);

// --- The data file's pages. Loading runs through Form_Corrupt on bad data. ---
// Forgets the pages of an earlier load (freeing their textures).
void TXTR_Init();
// TPAG: checks the offset table and keeps the chunk; rewrites the entries'
// page indices when the pages are already loaded.
void TPAG_Load(uint64_t content, uint64_t size);
// TXTR: decodes every page into a texture; rewrites the page entries when TPAG
// has been seen.
void TXTR_Load(uint64_t content, uint64_t size);
// Frees the page textures and forgets the chunks (with the data file).
void TXTR_Free();
// The texture id of page `index` of the TXTR chunk, -1 when there is none.
int32_t TXTR_GetPageTexture(int32_t index);
int32_t TXTR_PageCount();
// The TPAG entry `index`, null when out of range or before TPAG was read.
TexturePageEntry* TPAG_GetEntry(int32_t index);
int32_t TPAG_EntryCount();

// --- Handles for page entries that game code holds as numbers. ---
// A handle is TPE_HANDLE_BASE | slot; the same entry always gets the same handle.
constexpr int32_t TPE_HANDLE_BASE = 0x40000000;
int32_t TexturePage_GetHandle(TexturePageEntry* entry);
// The entry of a handle, null for a number that is no live handle.
TexturePageEntry* TexturePage_FromHandle(int64_t handle);
// An entry that is going away (a run-time sprite's own entries).
void TexturePage_ForgetHandle(TexturePageEntry* entry);
bool TexturePage_IsValid(const TexturePageEntry* entry);

// --- Textured quads. Positions in pixels, angles in radians (counter-clockwise
// on screen), colours 0xBBGGRR with alpha 0..1. Each returns true when it drew.
// The corner-id switch (shader_enable_corner_id): vertex colours carry the
// corner number in bits 0 and 16.
extern bool g_CornerIdEnabled;

bool Texture_Draw(int32_t id, float x, float y);
bool TexturePage_Draw(TexturePageEntry* entry, float x, float y);
bool Texture_DrawExt(int32_t id, float ox, float oy, float x, float y, float xs, float ys, float angle,
                     uint32_t colour, float alpha);
bool TexturePage_DrawExt(TexturePageEntry* entry, float ox, float oy, float x, float y, float xs, float ys,
                         float angle, uint32_t colour, float alpha);
bool Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xs,
                      float ys, float angle, uint32_t colour, float alpha);
bool TexturePage_DrawPart(TexturePageEntry* entry, float left, float top, float width, float height, float x,
                          float y, float xs, float ys, float angle, uint32_t colour, float alpha);
bool Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y, float xs,
                         float ys, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
bool TexturePage_DrawGeneral(TexturePageEntry* entry, float left, float top, float width, float height, float x,
                             float y, float xs, float ys, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, float alpha);
bool Texture_DrawTiled(int32_t id, float ox, float oy, float x, float y, float xs, float ys, bool htiled, bool vtiled,
                       float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);
bool TexturePage_DrawTiled(TexturePageEntry* entry, float ox, float oy, float x, float y, float xs, float ys,
                           bool htiled, bool vtiled, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                           uint32_t colour, float alpha);
bool TexturePage_DrawPos(TexturePageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                         float y4, uint32_t colour, float alpha);
// Four corners (top-left, top-right, bottom-right, bottom-left), a texture
// rectangle and four ARGB colours; no checks.
bool Texture_DrawPos(DeviceTexture* texture, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                     float y4, float u0, float v0, float u1, float v1, uint32_t c1, uint32_t c2, uint32_t c3,
                     uint32_t c4);
