// A growable array of plain values (ints, small records) in memory-manager
// storage that never shrinks. Elements past the old length read as zero after
// growing.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Files/Platform/cARRAY_Storage.h"
#include "Platform/MemoryManager.h"

template <typename T>
class cARRAY_STRUCTURE {
    static_assert(std::is_trivially_copyable_v<T>, "plain values only");

public:
    cARRAY_STRUCTURE() = default;
    cARRAY_STRUCTURE(const cARRAY_STRUCTURE&) = delete;
    cARRAY_STRUCTURE& operator=(const cARRAY_STRUCTURE&) = delete;
    ~cARRAY_STRUCTURE() { SetLength(0); }

    int32_t GetLength() const { return m_Length; }
    T& operator[](int32_t i) { return m_pElements[i]; }
    const T& operator[](int32_t i) const { return m_pElements[i]; }

    void SetLength(int32_t length) {
        if (length < 0) length = 0;
        if (length == 0) {
            MemoryManager_Free(m_pElements);
            m_pElements = nullptr;
            m_Length = 0;
            return;
        }
        m_pElements = static_cast<T*>(cARRAY_Resize(m_pElements, m_Length, length, sizeof(T)));
        m_Length = length;
    }

    int32_t m_Length = 0;
    T* m_pElements = nullptr;
};
