// The storage step shared by the cARRAY templates.
#pragma once

#include <cstdint>
#include <cstring>

#include "Platform/MemoryManager.h"

// Resizes element storage (it never shrinks in memory) from oldLength to
// newLength (> 0) elements. The grown part is cleared explicitly: after a
// shrink the storage still holds the elements dropped then.
inline void* cARRAY_Resize(void* storage, int32_t oldLength, int32_t newLength, size_t elementSize) {
    storage = MemoryManager_ReAlloc(storage, static_cast<size_t>(newLength) * elementSize, __FILE__, __LINE__);
    if (newLength > oldLength)
        std::memset(static_cast<char*>(storage) + static_cast<size_t>(oldLength) * elementSize, 0,
                    static_cast<size_t>(newLength - oldLength) * elementSize);
    return storage;
}
