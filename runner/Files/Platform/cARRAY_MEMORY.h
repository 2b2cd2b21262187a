// A growable array of memory-manager blocks that it owns: emptying it frees
// every block. Storage never shrinks; elements past the old length read as
// null after growing.
#pragma once

#include <cstdint>
#include <cstring>

#include "Files/Platform/cARRAY_Storage.h"
#include "Platform/MemoryManager.h"

template <typename T>
class cARRAY_MEMORY {
public:
    cARRAY_MEMORY() = default;
    cARRAY_MEMORY(const cARRAY_MEMORY&) = delete;
    cARRAY_MEMORY& operator=(const cARRAY_MEMORY&) = delete;
    ~cARRAY_MEMORY() { SetLength(0); }

    int32_t GetLength() const { return m_Length; }
    T*& operator[](int32_t i) { return m_pElements[i]; }
    T* Get(int32_t i) const { return (i >= 0 && i < m_Length) ? m_pElements[i] : nullptr; }

    // Length 0 frees every element and the storage. Every element is a block of
    // the memory manager or null: the array owns them, so nothing has to guess
    // whether a pointer is one of the manager's.
    void SetLength(int32_t length) {
        if (length < 0) length = 0;
        if (length == 0) {
            for (int32_t i = 0; i < m_Length; ++i) MemoryManager_Free(m_pElements[i]);
            MemoryManager_Free(m_pElements);
            m_pElements = nullptr;
            m_Length = 0;
            return;
        }
        m_pElements = static_cast<T**>(cARRAY_Resize(m_pElements, m_Length, length, sizeof(T*)));
        m_Length = length;
    }

    // Grows by one and stores element at index (clamped to 0 ... length); the
    // elements from index on move up one place.
    void Insert(int32_t index, T* element) {
        if (index < 0) index = 0;
        if (index > m_Length) index = m_Length;
        SetLength(m_Length + 1);
        std::memmove(static_cast<void*>(m_pElements + index + 1), m_pElements + index,
                     static_cast<size_t>(m_Length - 1 - index) * sizeof(T*));
        m_pElements[index] = element;
    }

    int32_t m_Length = 0;
    T** m_pElements = nullptr;
};

// Owned strings.
using StringArray = cARRAY_MEMORY<char>;
inline void StringArray_Init(StringArray* a) {
    a->m_Length = 0;
    a->m_pElements = nullptr;
}
inline void StringArray_Clear(StringArray* a) { a->SetLength(0); }
inline void StringArray_Destroy(StringArray* a) { a->SetLength(0); }
