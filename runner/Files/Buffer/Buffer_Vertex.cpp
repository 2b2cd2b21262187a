// The vertex-buffer table and the records' storage, freezing and release.
#include "Files/Buffer/Buffer_Vertex.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Graphics_API/Graphics_VertexFormat.h"
#include "Platform/MemoryManager.h"

namespace {

// Keeps vertex buffer records in slots whose index is the id, each record starting with its
// vertices in plain memory. Creation takes the lowest empty slot, growth enlarges the memory
// block, and freezing copies the vertices into a device buffer and frees the block. Device buffers
// are also counted in g_VertexBatch, so releasing one has to lower those totals too.
std::vector<VertexBufferRecord*> g_Buffers;  // slots; empty ones null

void ReleaseDevice(VertexBufferRecord* r) {
    if (!r->deviceBuffer) return;
    r->deviceBuffer->Release();
    --g_VertexBatch.poolCount;
    // The size is read from the device buffer itself, so this has to come before the delete.
    g_VertexBatch.poolBytes -= static_cast<int64_t>(r->deviceBuffer->memory.size());
    delete r->deviceBuffer;
    r->deviceBuffer = nullptr;
}

}  // namespace

VertexBufferRecord* VertexBuffer_Get(int32_t id) {
    return id >= 0 && static_cast<size_t>(id) < g_Buffers.size() ? g_Buffers[static_cast<size_t>(id)] : nullptr;
}

int32_t VertexBuffer_Create(uint32_t capacity) {
    if (capacity > 0x7FFFFFFFu) return -1;
    size_t slot = 0;
    while (slot < g_Buffers.size() && g_Buffers[slot]) ++slot;
    if (slot == g_Buffers.size()) g_Buffers.resize(g_Buffers.empty() ? 32 : g_Buffers.size() * 2, nullptr);
    auto* r = new VertexBufferRecord();
    // A capacity of 0 still gets a one-byte block, because VertexBuffer_Grow and
    // VertexBuffer_Freeze refuse a record whose data is null.
    r->data = static_cast<uint8_t*>(MemoryManager_Alloc(capacity ? capacity : 1, __FILE__, __LINE__, true));
    r->capacity = capacity;
    g_Buffers[slot] = r;
    GR_D3D_AddBufferReleaseHook(VertexBuffer_ReleaseDeviceBuffers);
    return static_cast<int32_t>(slot);
}

bool VertexBuffer_Reserve(VertexBufferRecord* r, int32_t stride) { return VertexBuffer_Grow(r, stride, stride); }

bool VertexBuffer_Grow(VertexBufferRecord* r, int32_t bytes, int32_t stride) {
    if (!r || !r->data || bytes < 0 || stride < 0 || r->writeOffset < 0) return false;
    const uint64_t needed = static_cast<uint64_t>(r->writeOffset) + static_cast<uint64_t>(bytes);
    if (r->capacity >= needed) return true;
    // With capacity 100, write offset 90 and one vertex of 24 bytes, needed is 114 and grown is
    // 100 + 50 + 24 = 174. For 500 bytes needed is 590, which then wins.
    uint64_t grown = static_cast<uint64_t>(r->capacity) + r->capacity / 2 + static_cast<uint64_t>(stride);
    if (grown < needed) grown = needed;
    if (grown > 0x7FFFFFFFu) return false;
    r->data = static_cast<uint8_t*>(MemoryManager_ReAlloc(r->data, static_cast<size_t>(grown), __FILE__, __LINE__));
    // The added tail is zeroed so that bytes not yet written read as zero, as in a new buffer.
    std::memset(r->data + r->capacity, 0, static_cast<size_t>(grown - r->capacity));
    r->capacity = static_cast<uint32_t>(grown);
    return true;
}

bool VertexBuffer_Freeze(VertexBufferRecord* r) {
    const VertexFormat* f = r ? VertexFormat_Get(r->format) : nullptr;
    if (!f || r->frozen || !r->data || !g_GpuDevice) return false;
    auto* device = new DynamicVertexBuffer();
    device->Init(r->format, r->vertexCount, 0);
    // Without a device buffer the attempt is undone, pool totals included. The record keeps its
    // data and stays unfrozen, so freezing can be tried again.
    if (!device->buffer.id) {
        device->Release();
        --g_VertexBatch.poolCount;
        g_VertexBatch.poolBytes -= static_cast<int64_t>(device->memory.size());
        delete device;
        return false;
    }
    const uint64_t bytes = static_cast<uint64_t>(r->vertexCount) * static_cast<uint64_t>(f->stride);
    // An unfinished vertex is left out: 3 vertices of 20 bytes send 60 bytes even when the write
    // offset is 68.
    device->Update(r->data, static_cast<int32_t>(std::min<uint64_t>(bytes, static_cast<uint64_t>(r->writeOffset))));
    r->deviceBuffer = device;
    r->frozen = 1;
    MemoryManager_Free(r->data);
    r->data = nullptr;
    return true;
}

void VertexBuffer_Destroy(VertexBufferRecord* r) {
    if (!r) return;
    MemoryManager_Free(r->data);
    r->data = nullptr;
    ReleaseDevice(r);
}

bool VertexBuffer_Delete(int32_t id) {
    VertexBufferRecord* r = VertexBuffer_Get(id);
    if (!r) return false;
    VertexBuffer_Destroy(r);
    delete r;
    g_Buffers[static_cast<size_t>(id)] = nullptr;
    return true;
}

// The records stay in the table with frozen still set and data null, so their vertices are gone
// and VertexBuffer_Freeze refuses them from then on.
void VertexBuffer_ReleaseDeviceBuffers() {
    for (VertexBufferRecord* r : g_Buffers)
        if (r) ReleaseDevice(r);
}

void VertexBuffer_FreeAll() {
    for (size_t i = 0; i < g_Buffers.size(); ++i) VertexBuffer_Delete(static_cast<int32_t>(i));
    g_Buffers.clear();
    g_Buffers.shrink_to_fit();
}

int32_t VertexBuffer_SlotCount() { return static_cast<int32_t>(g_Buffers.size()); }
