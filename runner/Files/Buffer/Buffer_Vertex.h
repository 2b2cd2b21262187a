// Vertex buffers: blocks of vertices that game code writes element by element
// in the layout of a vertex format, drawn through the vertex batch, or, once
// frozen, from a device buffer of their own. Ids are table slots.
#pragma once

#include <cstdint>

struct DynamicVertexBuffer;
struct VertexFormat;

struct VertexBufferRecord {
    uint8_t* data = nullptr;  // zero-filled when made; null once frozen
    uint32_t capacity = 0;
    int32_t writeOffset = 0;       // checked builder: start of the vertex being written; unchecked: next byte
    int32_t elementsWritten = 0;   // unchecked builder: elements of the current vertex
    int32_t elementsPerVertex = 0;
    uint32_t elementBits = 0;      // checked builder: elements of the current vertex written
    int32_t vertexCount = 0;
    uint8_t frozen = 0;
    // The formats by handle (0 none): a format deleted meanwhile is looked up
    // as missing, never used through a stale pointer.
    uint32_t buildingFormat = 0;
    uint32_t format = 0;
    DynamicVertexBuffer* deviceBuffer = nullptr;
};

VertexBufferRecord* VertexBuffer_Get(int32_t id);
// A new buffer of `capacity` zero bytes in the lowest empty slot; -1 when it cannot be made.
int32_t VertexBuffer_Create(uint32_t capacity);
// Room for one more vertex of `stride` bytes at the write offset.
bool VertexBuffer_Reserve(VertexBufferRecord* record, int32_t stride);
// Room for `bytes` more at the write offset, growing by half the capacity plus
// `stride` (or to just what is needed when that is more); false when it cannot.
bool VertexBuffer_Grow(VertexBufferRecord* record, int32_t bytes, int32_t stride);
bool VertexBuffer_Freeze(VertexBufferRecord* record);
bool VertexBuffer_Delete(int32_t id);
void VertexBuffer_Destroy(VertexBufferRecord* record);
// At device shut-down: every frozen buffer's device buffer goes (it then draws nothing).
void VertexBuffer_ReleaseDeviceBuffers();
// Deletes every buffer and empties the table (tests and shut-down).
void VertexBuffer_FreeAll();
int32_t VertexBuffer_SlotCount();
