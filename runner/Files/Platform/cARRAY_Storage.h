// The storage step and the pointer-array shape shared by the cARRAY templates.
#pragma once

#include <cstdint>
#include <cstring>

#include "Platform/MemoryManager.h"
#include "Platform/MemoryManager_Grow.h"

// Resizes element storage (it never shrinks in memory) from oldLength to
// newLength (> 0) elements; storage that must grow at least doubles, so
// growing by one element at a time copies it a logarithmic number of times.
// The grown part is cleared explicitly: after a shrink the storage still holds
// the elements dropped then.
inline void* cARRAY_Resize(void* storage, int32_t oldLength, int32_t newLength, size_t elementSize) {
    storage = MemoryManager_GrowBlock(storage, static_cast<size_t>(newLength) * elementSize, true, __FILE__, __LINE__);
    if (newLength > oldLength)
        std::memset(static_cast<char*>(storage) + static_cast<size_t>(oldLength) * elementSize, 0,
                    static_cast<size_t>(newLength - oldLength) * elementSize);
    return storage;
}

// What emptying a pointer array does with its elements.
enum class cARRAY_Release {
    Delete,     // objects made with new: destroyed and deleted
    FreeBlock,  // memory-manager blocks: freed
    None,       // owned elsewhere: left alone
};

// {length; element pointers}: the shape of cARRAY_CLASS, cARRAY_CLASS_NO_DELETE
// and cARRAY_MEMORY.
template <typename T, cARRAY_Release RELEASE>
class cARRAY_POINTERS {
public:
    cARRAY_POINTERS() = default;
    cARRAY_POINTERS(const cARRAY_POINTERS&) = delete;
    cARRAY_POINTERS& operator=(const cARRAY_POINTERS&) = delete;
    ~cARRAY_POINTERS() { SetLength(0); }

    int32_t GetLength() const { return m_Length; }
    T*& operator[](int32_t i) { return m_pElements[i]; }
    T* Get(int32_t i) const { return (i >= 0 && i < m_Length) ? m_pElements[i] : nullptr; }

    // Length 0 releases every element as RELEASE says and frees the storage, so
    // emptying an empty array again does nothing. Other lengths keep what the
    // dropped elements point at.
    void SetLength(int32_t length) {
        if (length < 0) length = 0;
        if (length == m_Length && (length != 0 || !m_pElements)) return;
        if (length == 0) {
            for (int32_t i = 0; i < m_Length; ++i) {
                T* element = m_pElements[i];
                m_pElements[i] = nullptr;
                if constexpr (RELEASE == cARRAY_Release::Delete) delete element;
                if constexpr (RELEASE == cARRAY_Release::FreeBlock) MemoryManager_Free(element);
            }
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
