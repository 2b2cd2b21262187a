// Device textures: one record per texture the device holds, made from pixels,
// from encoded image data (PNG, the "RAW " blob) or empty (render targets), with
// their upload, partial update, binding and release. Records live on one list,
// newest first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Files/Graphics_API/GpuDevice.h"

// Formats a texture is asked for in (codes above 11 are passed on unchanged).
enum TextureFormatCode : int32_t {
    TFC_DEFAULT = 0,
    TFC_DXT1 = 1, TFC_DXT2, TFC_DXT3, TFC_DXT4, TFC_DXT5,
    TFC_A8R8G8B8 = 6,
    TFC_D32 = 7, TFC_D24S8 = 8, TFC_R16F = 9, TFC_R32F = 10,
    TFC_A4R4G4B4 = 11,
};

// Flag bits of a device texture.
enum : uint32_t {
    DT_PENDING = 1u << 0,       // a render target drawn into since it was last resolved
    DT_DEFAULT_POOL = 1u << 3,
    DT_MANAGED_POOL = 1u << 4,
};

struct DeviceTexture {
    int32_t formatCode = 0;
    // (width-1) in bits 0-12, (height-1) in bits 13-25, (mip levels-1) in bits 26-31.
    uint32_t packedSize = 0;
    uint32_t flags = 0;
    GpuTexture gpu;            // the device's texture; id 0 when creation failed
    bool renderTarget = false;
    uint8_t* pixelBlock = nullptr;  // the allocation behind `pixels`
    uint32_t* pixels = nullptr;     // the pixel copy, 16-byte aligned, rows of Width(); null for decoded textures
    DeviceTexture* next = nullptr;

    int32_t Width() const { return static_cast<int32_t>(packedSize & 0x1FFF) + 1; }
    int32_t Height() const { return static_cast<int32_t>((packedSize >> 13) & 0x1FFF) + 1; }
    int32_t MipLevels() const { return static_cast<int32_t>(packedSize >> 26) + 1; }
};

// What texture creation reports about the image.
struct ImageInfo {
    int32_t width = 0, height = 0;
    int32_t depth = 0;      // bit count for raw images
    int32_t mipLevels = 0;
    int32_t formatCode = 0;
    int32_t resourceKind = 0;  // -1 for raw images
    int32_t fileKind = 0;
};

// The runner's own images compiled into the program: a count, then per image
// {byte size, offset from the table's start}.
struct BuiltinImageTable {
    uint32_t count;
    struct { uint32_t size, offset; } images[1];
};

// The largest side a texture may have: the smaller of the device's limits, 8192
// when it reports none (or when there is no device).
int32_t GR_Texture_GetMaxSize();
// The power-of-two size a non-render-target texture of `wanted` pixels gets: the
// first power of two not below it, or the limit when doubling passes it.
int32_t GR_Texture_PowerOfTwo(int32_t wanted);

// An empty texture; flags bit 0 asks for a render target of exactly this size.
DeviceTexture* GR_Texture_Create(int32_t width, int32_t height, int32_t mipLevels, uint32_t flags, int32_t formatCode);
// A texture of the power-of-two size holding `pixels` (width x height, 32-bit
// B,G,R,A rows top first) at its top-left.
DeviceTexture* GR_Texture_CreateFromPixels(const void* pixels, int32_t width, int32_t height, ImageInfo* info,
                                           int32_t formatCode);
// A texture from encoded image data of `size` bytes: a "RAW " blob or a PNG. A
// PNG gets a texture of its own size. Null for a raw blob that cannot be made;
// for an image that does not decode, a record without a device texture (its
// sizes those of `info`, which then reports 0 x 0). The data are not changed.
DeviceTexture* GR_Texture_CreateFromMemory(const void* data, size_t size, ImageInfo* info, int32_t formatCode,
                                           int32_t flag);
// While on, the PNGs that GR_Texture_CreateFromMemory decodes share one decode
// buffer, kept between them (for a batch of images such as the texture pages);
// turning it off frees the buffer.
void GR_Texture_KeepDecodeBuffer(bool keep);
void GR_Texture_SetBuiltinTable(const BuiltinImageTable* table, size_t tableBytes);
DeviceTexture* GR_Texture_CreateBuiltin(int32_t index);

// Copies min(width, texture width) x min(height, texture height) pixels into
// the pixel copy and sends the whole level to the device.
bool GR_Texture_Upload(DeviceTexture* texture, int32_t level, int32_t width, int32_t height, const void* pixels);
// Sends a rectangle of the pixel copy (clipped to the texture) to the device.
bool GR_Texture_UpdateRect(DeviceTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
// Binds a texture (or none) to sampler stage 0..8.
void GR_Texture_Set(uint32_t stage, DeviceTexture* texture);
void GR_Texture_Resolve(DeviceTexture* texture);
// Stage 0 combine: on, texture times vertex colour; off, the texture alone.
void GR_Texture_SetStageModulate(bool on);
bool GR_Texture_StageModulate();
void GR_Texture_Preload(DeviceTexture* texture);
void GR_Texture_SetPriority(DeviceTexture* texture, uint32_t priority);
void GR_Texture_Flush(DeviceTexture* texture);
// Releases the texture and unlinks its record; the batch forgets it first.
void GR_Texture_Free(DeviceTexture* texture);
// Called with each texture as it is freed, before its record goes (the 3D models
// drop the recordings bound to it). One listener: a later call replaces it.
void GR_Texture_SetFreeListener(void (*listener)(DeviceTexture*));

// The newest record of the list (the rest follow through `next`).
DeviceTexture* GR_Texture_First();
// Times a binding changed the bound texture (the overlay's batching figure).
int64_t GR_Texture_SwapCount();
// Releases the device's part of every record still alive (the device is going
// away); the records stay with their owners and bind no texture from then on.
void GR_Texture_ReleaseDeviceTextures();
