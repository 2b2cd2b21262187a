// The vertex batcher and its pool of dynamic vertex buffers.
#include "Files/Graphics_API/Graphics_VertexBatch.h"

#include <algorithm>
#include <cstring>

#include "Files/Graphics_API/Graphics_Profile.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "Files/Graphics_API/Graphics_VertexFormat.h"
#include "Files/Value/Code_Error.h"

// Gathers vertices that share a primitive type, texture and stride, and draws them with one device
// call. GR_Batch_AllocVerts hands out room in the open batch or, when something differs, closes it
// through GraphicsFlush and takes another range from a pool buffer. GraphicsFlush draws the
// vertices from `first` up to `used`, then sends the changed render states. GR_Batch_EndFrame
// rewinds the buffers the frame locked and stamps them, which keeps FindPoolBuffer away from them
// for a few frames.
VertexBatch g_VertexBatch;
// When on, a flush marks its buffer as full, so the next batch that needs room goes to another
// buffer.
bool g_OneBatchPerBuffer = false;

namespace {

// Only its address matters. Null is a valid texture for a batch, so a closed batch needs a
// different value; Draw binds no texture for it.
const GpuTexture g_FlushedMarker{};

// Turns a vertex size into a format word whose stride is that size again: 24 gives 0x142, which
// GR_FVF_GetStride adds up as 12 + 4 + 8. Other values pass unchanged, so a format word or handle
// can be given in place of a size.
uint32_t FormatOf(uint32_t stride) {
    switch (stride) {
        case 16: return 0x42;
        case 24: return 0x142;
        case 36: return 0x152;
        default: return stride;
    }
}

// The format word the device draws with: an FVF code as it is, a vertex-format
// handle as its declaration (0, which draws nothing, once the format is gone).
uint32_t DeviceFormat(uint32_t format) {
    if (format < VERTEX_FORMAT_HANDLE_BIT) return format;
    const VertexFormat* f = VertexFormat_Get(format);
    return f && f->declaration ? GPU_DECLARATION_BIT | f->declaration : 0;
}

// Incomplete primitives are dropped: 7 vertices make 2 listed triangles, or 5 in a strip. A strip
// with too few vertices gives zero or less, so callers test for less than 1.
int32_t PrimitiveCount(int type, int32_t n) {
    switch (type) {
        case PR_POINTLIST: return n;
        case PR_LINELIST: return n / 2;
        case PR_LINESTRIP: return n - 1;
        case PR_TRIANGLELIST: return n / 3;
        case PR_TRIANGLESTRIP:
        case PR_TRIANGLEFAN: return n - 2;
        default: return 0;
    }
}

// Makes the device buffer; on failure the fatal error. The vertices always have
// memory, so a caller never writes through null even when the error returns.
// Without a device (a headless run) there is nothing to make: the vertices stay
// in memory and are never drawn.
bool CreateDeviceBuffer(DynamicVertexBuffer& b, bool dynamic) {
    if (!g_GpuDevice) return false;
    // Multiplied in 64 bits so that a huge request cannot wrap to a small size; the device call
    // takes only 32 bits.
    const uint64_t bytes = static_cast<uint64_t>(b.capacity) * static_cast<uint64_t>(b.stride);
    if (bytes <= 0xFFFFFFFFull) {
        if (g_GpuDevice->CreateVertexBuffer(b.buffer, static_cast<uint32_t>(bytes), dynamic)) {
            if (dynamic) b.flags |= 2;
            return true;
        }
        // Second try as a plain buffer. Flag 2 stays unset then, and Lock records no discard or
        // no-overwrite mode.
        if (g_GpuDevice->CreateVertexBuffer(b.buffer, static_cast<uint32_t>(bytes), false)) return true;
    }
    Error_Raise("Fatal Error: Can not create vertex buffer of size %d bytes\n%d vertex buffers allocated with total "
                "size of %d KB\n",
                static_cast<int>(std::min<uint64_t>(bytes, 0x7FFFFFFF)), g_VertexBatch.poolCount,
                static_cast<int>(g_VertexBatch.poolBytes / 1024));
    return false;
}

DynamicVertexBuffer* CreatePoolBuffer(int32_t count, uint32_t format) {
    VertexBatch& vb = g_VertexBatch;
    auto* b = new DynamicVertexBuffer();
    b->format = format;
    b->stride = GR_FVF_GetStride(format);
    // The minimum lets many small batches share one buffer.
    b->capacity = std::max(count, vb.minimumCapacity);
    b->memory.resize(static_cast<size_t>(b->capacity) * static_cast<size_t>(b->stride));
    CreateDeviceBuffer(*b, true);
    b->previous = vb.tail;
    if (vb.tail)
        vb.tail->next = b;
    else
        vb.head = b;
    vb.tail = b;
    // Backdated to be usable at once: in frame 100 the stamp is 93, and 93 + 4 is below 100.
    b->stamp = vb.frameCounter - 7;
    ++vb.poolCount;
    vb.poolBytes += static_cast<int64_t>(b->memory.size());
    return b;
}

DynamicVertexBuffer* FindPoolBuffer(int32_t count, uint32_t format) {
    for (DynamicVertexBuffer* b = g_VertexBatch.head; b; b = b->next)
        // A vertex-format handle can be handed out again with another stride.
        if (b->format == format && b->stride == GR_FVF_GetStride(format) && b->capacity - b->used >= count &&
            b->stamp + 4 < g_VertexBatch.frameCounter)
            return b;
    return CreatePoolBuffer(count, format);
}

void Draw(int type, DynamicVertexBuffer& b, const GpuTexture* texture) {
    VertexBatch& vb = g_VertexBatch;
    const int32_t n = b.used - b.first;
    g_GpuDevice->SetTexture(g_RenderSettings.baseStage, texture == &g_FlushedMarker ? nullptr : texture);
    const int32_t primitives = PrimitiveCount(type, n);
    if (type >= PR_TRIANGLELIST && primitives > 0) vb.triangles += primitives;
    if (primitives < 1) return;
    b.Unlock();
    // In bytes: a batch starting at vertex 100 with stride 24 begins at 2400. Only the batch's own
    // range is uploaded, as the vertices before it belong to earlier batches.
    const uint32_t offset = static_cast<uint32_t>(b.first) * static_cast<uint32_t>(b.stride);
    if (b.buffer.id)
        g_GpuDevice->UpdateVertexBuffer(b.buffer, offset, b.memory.data() + offset,
                                        static_cast<uint32_t>(n) * static_cast<uint32_t>(b.stride));
    g_GpuDevice->DrawPrimitive(static_cast<uint32_t>(type), b.buffer, DeviceFormat(b.format), offset,
                               static_cast<uint32_t>(b.stride),
                               static_cast<uint32_t>(primitives));
    ++vb.drawCalls;
}

}  // namespace

const GpuTexture* GR_Batch_FlushedMarker() { return &g_FlushedMarker; }

int32_t GR_FVF_GetStride(uint32_t format) {
    if (format >= VERTEX_FORMAT_HANDLE_BIT) {
        const VertexFormat* f = VertexFormat_Get(format);
        return f ? f->stride : 0;
    }
    int32_t stride = 0;
    // Tested first because 0x4002 contains bit 0x2 and would otherwise count as 12 bytes.
    if ((format & 0x4002) == 0x4002)
        stride += 16;
    else if (format & 0x2)
        stride += 12;
    else if (format & 0x4)
        stride += 16;
    if (format & 0x10) stride += 12;
    if (format & 0x40) stride += 4;
    if (format & 0x100) stride += 8;
    return stride;
}

// The buffer is counted in the pool's figures but not linked into its list, so FindPoolBuffer does
// not hand it out and GR_Batch_FreePool does not delete it. The result is true even when the
// device buffer could not be made.
bool DynamicVertexBuffer::Init(uint32_t fmt, int32_t vertexCount, uint32_t initFlags) {
    format = fmt;
    stride = GR_FVF_GetStride(fmt);
    capacity = std::max(vertexCount, 0);
    stamp = 0;
    memory.assign(static_cast<size_t>(capacity) * static_cast<size_t>(stride), 0);
    CreateDeviceBuffer(*this, (initFlags & 2) != 0);
    ++g_VertexBatch.poolCount;
    g_VertexBatch.poolBytes += static_cast<int64_t>(memory.size());
    return true;
}

// Opens a new range at `used`. Locking again while locked changes nothing, so the start of the
// open batch is kept.
void DynamicVertexBuffer::Lock() {
    if (flags & 1) return;
    first = used;
    uint32_t lockFlags = 0;
    // Flag 4 means locked since the last frame end; the first lock of a frame discards, later ones
    // promise not to overwrite vertices already in use.
    if (!(flags & 4)) {
        flags |= 4;
        if (flags & 2) lockFlags = LOCK_DISCARD;
    } else if (flags & 2) {
        lockFlags = used == 0 ? LOCK_DISCARD : LOCK_NOOVERWRITE;
    }
    lastLockFlags = lockFlags;
    lockedData = memory.data() + static_cast<size_t>(used) * static_cast<size_t>(stride);
    flags |= 1;
}

void DynamicVertexBuffer::Unlock() {
    if (!(flags & 1)) return;
    flags &= ~1u;
    lockedData = nullptr;
}

// Replaces the contents from the start, cut to the buffer's size; ignored while the buffer is
// locked.
void DynamicVertexBuffer::Update(const void* data, int32_t bytes) {
    if ((flags & 1) || !data || bytes <= 0) return;
    const size_t n = std::min(static_cast<size_t>(bytes), memory.size());
    std::memcpy(memory.data(), data, n);
    if (g_GpuDevice && buffer.id) g_GpuDevice->UpdateVertexBuffer(buffer, 0, memory.data(), static_cast<uint32_t>(n));
}

void DynamicVertexBuffer::Release() {
    if (g_GpuDevice && buffer.id) g_GpuDevice->ReleaseVertexBuffer(buffer);
    buffer = GpuBuffer();
}

void* GR_Batch_AllocVerts(int type, const GpuTexture* texture, uint32_t stride, int32_t count) {
    VertexBatch& vb = g_VertexBatch;
    if (count < 0) count = 0;
    DynamicVertexBuffer* b = vb.buffer;
    // After a flush `noAppend` is set, so the next request opens a new batch. A changed render
    // state also ends the batch, because vertices already queued must be drawn with the old
    // states.
    if (!(texture == vb.texture && type == vb.primitiveType && stride == static_cast<uint32_t>(vb.stride) &&
          !g_RenderStateCache.AnyDirty() && !vb.noAppend && b && b->used + count <= b->capacity)) {
        GraphicsFlush();
        vb.primitiveType = type;
        vb.texture = texture;
        const uint32_t format = FormatOf(stride);
        vb.stride = GR_FVF_GetStride(format);
        b = FindPoolBuffer(count, format);
        vb.buffer = b;
        b->Lock();
        vb.data = b->lockedData;
        // Strips and fans connect each vertex to earlier ones, so a second shape appended to the
        // batch would be joined to the first.
        vb.noAppend = type == PR_LINESTRIP || type == PR_TRIANGLESTRIP || type == PR_TRIANGLEFAN;
    }
    // `data` points at the batch's first vertex: with `first` 100 and `used` 106, the caller gets
    // the place 6 strides further on.
    uint8_t* result = vb.data + static_cast<size_t>(b->used - b->first) * static_cast<size_t>(b->stride);
    b->used += count;
    return result;
}

// For callers that reserve the worst case: after taking 100 vertices and writing 60, they return
// 40. It must come before the next flush, which closes the batch.
void GR_Batch_ReturnVerts(int32_t count) {
    DynamicVertexBuffer* b = g_VertexBatch.buffer;
    if (!b || g_VertexBatch.primitiveType < 0 || count <= 0) return;
    b->used = std::max(b->first, b->used - count);  // never back into an earlier batch
}

void GraphicsFlush() {
    VertexBatch& vb = g_VertexBatch;
    if (vb.primitiveType >= 0 && vb.buffer) {
        ProfileScope mark(PROFILE_SECTION, PROFILE_GRAPHICS_FLUSH);
        DynamicVertexBuffer& b = *vb.buffer;
        vb.largestBatch = std::max(vb.largestBatch, b.used);
        if (g_GpuDevice) Draw(vb.primitiveType, b, vb.texture);
        if (g_OneBatchPerBuffer) b.used = b.capacity;
        b.Unlock();
        // The next batch in this buffer starts behind the vertices just drawn.
        b.first = b.used;
    }
    vb.primitiveType = -1;
    vb.noAppend = true;
    vb.texture = &g_FlushedMarker;
    vb.stride = 0;
    // Sent after the draw, so the finished batch still used the previous states.
    g_RenderStateCache.Flush();
}

// Draws nothing: a batch still open is dropped here, so GraphicsFlush has to come first.
void GR_Batch_EndFrame() {
    VertexBatch& vb = g_VertexBatch;
    vb.triangles = 0;
    for (DynamicVertexBuffer* b = vb.head; b; b = b->next) {
        b->Unlock();
        // Only buffers locked during this frame are rewound and stamped; idle ones keep their
        // older stamp and stay available.
        if (b->flags & 4) {
            b->used = 0;
            b->first = 0;
            b->stamp = vb.frameCounter;
            b->flags &= ~4u;
        }
    }
    ++vb.frameCounter;
    vb.buffer = nullptr;
    vb.primitiveType = -1;
    vb.noAppend = true;
    if (g_OneBatchPerBuffer) vb.minimumCapacity = 4096;
}

// Pointers handed out by GR_Batch_AllocVerts die with the buffers.
void GR_Batch_FreePool() {
    VertexBatch& vb = g_VertexBatch;
    for (DynamicVertexBuffer* b = vb.head; b;) {
        DynamicVertexBuffer* next = b->next;
        b->Release();
        delete b;
        b = next;
    }
    vb.head = vb.tail = nullptr;
    vb.buffer = nullptr;
    vb.primitiveType = -1;
    vb.noAppend = true;
    vb.poolCount = 0;
    vb.poolBytes = 0;
}

void GR_DrawVertexBuffer(int type, int32_t vertexCount, const GpuTexture* texture, DynamicVertexBuffer* buffer) {
    if (!buffer || vertexCount < 1) return;
    // Batched vertices were queued earlier and must be drawn first to keep the drawing order.
    GraphicsFlush();
    if (!g_GpuDevice) return;
    g_GpuDevice->SetTexture(g_RenderSettings.baseStage, texture);
    const int32_t n = std::min(vertexCount, buffer->capacity);
    const int32_t primitives = PrimitiveCount(type, n);
    if (type >= PR_TRIANGLELIST && primitives > 0) g_VertexBatch.triangles += primitives;
    if (primitives < 1) return;
    buffer->Unlock();
    // Nothing is uploaded here; the device buffer must already hold the vertices, for example
    // through Update.
    g_GpuDevice->DrawPrimitive(static_cast<uint32_t>(type), buffer->buffer, DeviceFormat(buffer->format),
                               static_cast<uint32_t>(buffer->first) * static_cast<uint32_t>(buffer->stride),
                               static_cast<uint32_t>(buffer->stride), static_cast<uint32_t>(primitives));
    ++g_VertexBatch.drawCalls;
}
