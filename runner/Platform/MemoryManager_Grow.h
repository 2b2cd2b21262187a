// Growth of a memory-manager block filled an element at a time.
#pragma once

#include <cstddef>

#include "Platform/MemoryManager.h"

// The block `p` with room for at least `bytes`: a block that must grow at least
// doubles, so n appends copy it a logarithmic number of times. The grown part is
// zero-filled when `clear`, else left for the caller to fill as it takes it into use.
inline void* MemoryManager_GrowBlock(void* p, size_t bytes, bool clear, const char* file, int line) {
    const size_t have = MemoryManager_GetSize(p);
    if (bytes <= have) return p;
    const size_t want = bytes > 2 * have ? bytes : 2 * have;
    return clear ? MemoryManager_ReAlloc(p, want, file, line) : MemoryManager_ReAllocUncleared(p, want, file, line);
}

// Makes room in `p` for at least `count` elements of T (new memory zero-filled).
template <typename T>
inline T* MemoryManager_GrowT(T*& p, size_t count, const char* file, int line) {
    p = static_cast<T*>(MemoryManager_GrowBlock(p, count * sizeof(T), true, file, line));
    return p;
}
