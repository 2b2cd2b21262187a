// The vertex batcher: every 2D draw asks it for room for N vertices of a
// primitive type, texture and layout, writes them, and returns. Requests with the
// same type, texture and layout and no state change in between land in one run
// of a pooled dynamic vertex buffer and are drawn with one call when the batch is
// flushed.
#pragma once

#include <cstdint>
#include <vector>

#include "Files/Graphics_API/GpuDevice.h"

struct VertexColour {
    float x, y, z;
    uint32_t colour;  // ARGB
};
struct VertexTexColour {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
struct Vertex3D {
    float x, y, z, nx, ny, nz;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(VertexColour) == 16 && sizeof(VertexTexColour) == 24 && sizeof(Vertex3D) == 36);

// Primitive types.
enum : int { PR_POINTLIST = 1, PR_LINELIST, PR_LINESTRIP, PR_TRIANGLELIST, PR_TRIANGLESTRIP, PR_TRIANGLEFAN };
// Lock flags, as the device would take them.
enum : uint32_t { LOCK_DISCARD = 0x2000, LOCK_NOOVERWRITE = 0x1000 };

// One pooled vertex buffer: the vertices are written into `memory` and sent to
// the device's buffer when the batch is drawn.
struct DynamicVertexBuffer {
    DynamicVertexBuffer* previous = nullptr;
    DynamicVertexBuffer* next = nullptr;
    uint32_t flags = 0;  // bit 0 locked, bit 1 dynamic, bit 2 locked since the frame began
    GpuBuffer buffer;
    uint32_t format = 0;
    int32_t stride = 0;
    int32_t first = 0;
    int32_t used = 0;
    int32_t capacity = 0;
    uint8_t* lockedData = nullptr;
    uint64_t stamp = 0;
    uint32_t lastLockFlags = 0;  // flags of the last lock, for tests
    std::vector<uint8_t> memory;

    bool Init(uint32_t format, int32_t vertexCount, uint32_t flags);
    void Lock();
    void Unlock();
    void Update(const void* data, int32_t bytes);
    void Release();
    bool IsValid() const { return true; }
};

struct VertexBatch {
    int primitiveType = -1;
    const GpuTexture* texture = nullptr;
    int32_t stride = 0;
    DynamicVertexBuffer* buffer = nullptr;
    uint8_t* data = nullptr;
    bool noAppend = true;
    int64_t triangles = 0;
    int64_t drawCalls = 0;
    int32_t largestBatch = 0;
    uint64_t frameCounter = 10;
    int32_t minimumCapacity = 16384;
    DynamicVertexBuffer* head = nullptr;
    DynamicVertexBuffer* tail = nullptr;
    int32_t poolCount = 0;
    int64_t poolBytes = 0;
};
extern VertexBatch g_VertexBatch;
// Set by "-intel" or the adapter test: each batch takes a buffer of its own.
extern bool g_OneBatchPerBuffer;

// Bytes per vertex of an FVF code.
int32_t GR_FVF_GetStride(uint32_t format);
// Room for `count` vertices; `stride` is 16, 24, 36 or an FVF code.
void* GR_Batch_AllocVerts(int type, const GpuTexture* texture, uint32_t stride, int32_t count);
void GR_Batch_ReturnVerts(int32_t count);
constexpr int32_t GR_Batch_MaxVerts() { return 65536; }
// Draws the open batch and sends the pending render states.
void GraphicsFlush();
void GR_Batch_EndFrame();
void GR_Batch_FreePool();
// Draws a frozen vertex buffer in one call.
void GR_DrawVertexBuffer(int type, int32_t vertexCount, const GpuTexture* texture, DynamicVertexBuffer* buffer);
// The texture a flush leaves in the batch: no texture equals it.
const GpuTexture* GR_Batch_FlushedMarker();
