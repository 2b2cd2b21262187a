// Growth of a memory-manager table filled an element at a time.
#pragma once

#include <cstddef>

#include "Platform/MemoryManager.h"

// Makes room in `p` for at least `count` elements of T (new memory
// zero-filled), at least doubling the block when it must grow, so n appends
// copy the table a logarithmic number of times.
template <typename T>
inline T* MemoryManager_GrowT(T*& p, size_t count, const char* file, int line) {
    const size_t have = MemoryManager_GetSize(p), need = count * sizeof(T);
    if (need > have) p = static_cast<T*>(MemoryManager_ReAlloc(p, need > 2 * have ? need : 2 * have, file, line));
    return p;
}
