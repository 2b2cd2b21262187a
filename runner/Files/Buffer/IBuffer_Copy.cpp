// Byte buffers: copies between buffers and plain memory, and ranges taken out.
#include <algorithm>
#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Platform/MemoryManager.h"

namespace {

int64_t Mod(int64_t a, int64_t m) {
    int64_t r = a % m;
    return r < 0 ? r + m : r;
}

// Brings the source range inside the source: a wrapping source takes its offset
// modulo its size, any other has its offset clamped inside and its count cut at
// the end. A negative count means the whole source.
void PlaceSource(int64_t size, int64_t* offset, int64_t* count, bool wraps) {
    if (*count < 0) *count = size;
    if (wraps) {
        *offset = Mod(*offset, size);
        return;
    }
    *offset = std::clamp<int64_t>(*offset, 0, size - 1);
    *count = std::min(*count, size - *offset);
}

// Places the destination range of a destination that does not grow; false when
// nothing can go there.
bool PlaceDestination(int64_t size, int64_t* offset, int64_t* count, bool wraps) {
    if (size < 1) return false;
    if (wraps) {
        *offset = Mod(*offset, size);
        return true;
    }
    if (*offset < 0) *offset = 0;
    if (*offset >= size) return false;
    *count = std::min(*count, size - *offset);
    return true;
}

// Copies the placed ranges, in one piece when neither side runs past its end,
// else in pieces that continue at byte 0 of the side that reached its end.
// Raises *used (when given) to the end of each piece. Returns the destination
// offset after the copy.
int64_t Transfer(uint8_t* dest, int64_t destSize, int32_t* used, const uint8_t* src, int64_t srcSize,
                 int64_t srcOffset, int64_t count, int64_t destOffset) {
    while (count > 0) {
        int64_t chunk = std::min({count, destSize - destOffset, srcSize - srcOffset});
        std::memmove(dest + destOffset, src + srcOffset, static_cast<size_t>(chunk));
        if (used) *used = static_cast<int32_t>(std::max<int64_t>(*used, std::min(destOffset + chunk, destSize)));
        count -= chunk;
        if (count == 0) return destOffset + chunk;
        destOffset = (destOffset + chunk) % destSize;
        srcOffset = (srcOffset + chunk) % srcSize;
    }
    return destOffset;
}

}  // namespace

int Buffer_CopyFromMemory(IBuffer* destination, const void* source, int sourceSize, int sourceOffset, int count,
                          int destOffset, bool grow, bool destWraps, bool sourceWraps) {
    if (!destination || !source || sourceSize < 1) return -1;
    int64_t srcOff = sourceOffset, n = count, dstOff = destOffset;
    PlaceSource(sourceSize, &srcOff, &n, sourceWraps);
    const auto* src = static_cast<const uint8_t*>(source);
    uint8_t* copy = nullptr;
    if (grow) {
        if (dstOff < 0) dstOff = 0;
        if (dstOff + n > destination->m_Size) {
            if (dstOff + n > static_cast<int64_t>(INT32_MAX) - destination->m_Alignment) return -1;
            // A source inside the destination (a buffer copied into itself) must
            // survive the resize.
            const uint8_t* raw = destination->m_pRawData;
            if (raw && src < raw + destination->m_AllocSize && src + sourceSize > raw) {
                copy = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(sourceSize), __FILE__, __LINE__, false));
                std::memcpy(copy, src, static_cast<size_t>(sourceSize));
                src = copy;
            }
            destination->Resize(static_cast<int32_t>(dstOff + n));
        }
        if (destination->m_Size < 1) {  // nothing to copy into an empty buffer
            MemoryManager_Free(copy);
            return static_cast<int>(dstOff);
        }
        if (destWraps) dstOff = Mod(dstOff, destination->m_Size);
    } else if (!PlaceDestination(destination->m_Size, &dstOff, &n, destWraps)) {
        return -1;
    }
    int64_t end = Transfer(destination->m_pData, destination->m_Size, &destination->m_UsedSize, src, sourceSize,
                           srcOff, n, dstOff);
    MemoryManager_Free(copy);
    return static_cast<int>(end);
}

int Buffer_CopyMemoryRegion(void* destination, int destSize, const void* source, int sourceSize, int sourceOffset,
                            int count, int destOffset, bool destWraps, bool sourceWraps) {
    if (!destination || !source || sourceSize < 1) return -1;
    int64_t srcOff = sourceOffset, n = count, dstOff = destOffset;
    PlaceSource(sourceSize, &srcOff, &n, sourceWraps);
    if (!PlaceDestination(destSize, &dstOff, &n, destWraps)) return -1;
    return static_cast<int>(Transfer(static_cast<uint8_t*>(destination), destSize, nullptr,
                                     static_cast<const uint8_t*>(source), sourceSize, srcOff, n, dstOff));
}

void IBuffer::Copy(int srcOffset, int length, IBuffer* destination, int destOffset) {
    if (!destination) return;
    Buffer_CopyFromMemory(destination, m_pData, m_Size, srcOffset, length, destOffset,
                          destination->m_Kind == BUFFER_GROW || destination->m_Size == 0,
                          destination->m_Kind == BUFFER_WRAP, m_Kind == BUFFER_WRAP);
}

int IBuffer::CopyInFromMemory(const void* source, int sourceSize, int sourceOffset, int count, int destOffset) {
    Buffer_CopyFromMemory(this, source, sourceSize, sourceOffset, count, destOffset,
                          m_Kind == BUFFER_GROW || m_Size == 0, m_Kind == BUFFER_WRAP, false);
    return 1;
}

void IBuffer::CopyRangeOut(uint8_t** outData, int* outLength, int offset, int length, bool wraps) {
    *outData = nullptr;
    *outLength = 0;
    if (m_Size <= 0) return;
    int64_t start = offset, n = length;
    PlaceSource(m_Size, &start, &n, wraps);
    if (n <= 0 || n > INT32_MAX) return;
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(n), __FILE__, __LINE__, false));
    Transfer(block, n, nullptr, m_pData, m_Size, start, n, 0);
    *outData = block;
    *outLength = static_cast<int>(n);
}
