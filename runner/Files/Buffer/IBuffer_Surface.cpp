// Byte buffers: moving a surface's pixels in and out.
#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Platform/MemoryManager.h"

namespace {

// Borrowed table of surface callbacks shared by the functions below. It stays null until
// Buffer_SetSurfaceAccess is called, and until then no surface exists and both transfers do
// nothing.
const BufferSurfaceAccess* g_SurfaceAccess = nullptr;

// The surface's size when it exists and its rows, `rowGap` bytes apart, fit in
// the buffer from `offset`.
bool SurfaceFits(const IBuffer& b, int surfaceId, int offset, int rowGap, int* width, int* height) {
    const BufferSurfaceAccess* a = g_SurfaceAccess;
    if (!a || !a->Exists || !a->GetSize || !a->Exists(surfaceId)) return false;
    if (offset < 0 || rowGap < 0) return false;  // would reach before the buffer
    if (!a->GetSize(surfaceId, width, height) || *width <= 0 || *height <= 0) return false;
    int64_t row = static_cast<int64_t>(*width) * 4;
    // Rows are four bytes per pixel and the last row has no gap after it. Width 2, height 3 and a
    // gap of 4 give 3 * (8 + 4) - 4 = 32 bytes. The 64-bit arithmetic keeps large sizes from
    // overflowing before the comparison.
    int64_t span = static_cast<int64_t>(*height) * (row + rowGap) - rowGap;
    return static_cast<int64_t>(offset) + span <= b.m_Size;
}

}  // namespace

bool Buffer_SurfaceExists(int surfaceId) {
    return g_SurfaceAccess && g_SurfaceAccess->Exists && g_SurfaceAccess->Exists(surfaceId);
}

void Buffer_SetSurfaceAccess(const BufferSurfaceAccess* access) { g_SurfaceAccess = access; }

void IBuffer::GetSurface(int surfaceId, int mode, int offset, int rowGap) {
    int width, height;
    // SurfaceFits has already proved that g_SurfaceAccess is not null, so only the callback itself
    // needs a test here.
    if (!SurfaceFits(*this, surfaceId, offset, rowGap, &width, &height) || !g_SurfaceAccess->ReadPixels) return;
    uint8_t* pixels = g_SurfaceAccess->ReadPixels(surfaceId);
    if (!pixels) return;
    const size_t row = static_cast<size_t>(width) * 4;
    uint8_t* to = m_pData + offset;
    // The pixel block is tightly packed, so only the buffer side steps over the gap; gap bytes
    // keep their old contents.
    for (int y = 0; y < height; ++y, to += row + static_cast<size_t>(rowGap))
        std::memcpy(to, pixels + row * static_cast<size_t>(y), row);
    MemoryManager_Free(pixels);
}

void IBuffer::SetSurface(int surfaceId, int offset, int rowGap) {
    int width, height;
    if (!SurfaceFits(*this, surfaceId, offset, rowGap, &width, &height) || !g_SurfaceAccess->WritePixels) return;
    const size_t row = static_cast<size_t>(width) * 4;
    auto* pixels = static_cast<uint8_t*>(MemoryManager_Alloc(row * static_cast<size_t>(height), __FILE__, __LINE__, false));
    const uint8_t* from = m_pData + offset;
    for (int y = 0; y < height; ++y, from += row + static_cast<size_t>(rowGap))
        std::memcpy(pixels + row * static_cast<size_t>(y), from, row);
    // The packed block is freed straight after this call, so the callback must not keep the
    // pointer.
    g_SurfaceAccess->WritePixels(surfaceId, pixels);
    MemoryManager_Free(pixels);
}
