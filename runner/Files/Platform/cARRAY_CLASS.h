// Growable arrays of pointers to objects: cARRAY_CLASS owns its objects (made
// with new) and deletes them when emptied; cARRAY_CLASS_NO_DELETE holds
// pointers to objects owned elsewhere.
//
// The element storage comes from the memory manager and never shrinks; only
// the length does. Elements past the old length read as null after growing.
#pragma once

#include <cstdint>
#include <cstring>

#include "Files/Platform/cARRAY_Storage.h"
#include "Platform/MemoryManager.h"

template <typename T, bool OWNS>
class cARRAY_POINTERS {
public:
    cARRAY_POINTERS() = default;
    cARRAY_POINTERS(const cARRAY_POINTERS&) = delete;
    cARRAY_POINTERS& operator=(const cARRAY_POINTERS&) = delete;
    ~cARRAY_POINTERS() { SetLength(0); }

    int32_t GetLength() const { return m_Length; }
    T*& operator[](int32_t i) { return m_pElements[i]; }
    T* Get(int32_t i) const { return (i >= 0 && i < m_Length) ? m_pElements[i] : nullptr; }

    // Length 0 (owning flavour): every live object is deleted and the storage
    // freed, so emptying an empty array again does nothing. Other lengths keep
    // the objects of dropped elements alive.
    void SetLength(int32_t length) {
        if (length < 0) length = 0;
        if (length == m_Length && (length != 0 || !m_pElements)) return;
        if (length == 0) {
            if constexpr (OWNS) {
                for (int32_t i = 0; i < m_Length; ++i) {
                    T* object = m_pElements[i];
                    m_pElements[i] = nullptr;
                    delete object;
                }
            }
            MemoryManager_Free(m_pElements);
            m_pElements = nullptr;
            m_Length = 0;
            return;
        }
        m_pElements = static_cast<T**>(cARRAY_Resize(m_pElements, m_Length, length, sizeof(T*)));
        m_Length = length;
    }

    int32_t m_Length = 0;
    T** m_pElements = nullptr;
};

template <typename T>
using cARRAY_CLASS = cARRAY_POINTERS<T, true>;
template <typename T>
using cARRAY_CLASS_NO_DELETE = cARRAY_POINTERS<T, false>;

// A pointer array whose elements are owned elsewhere.
using PointerArray = cARRAY_CLASS_NO_DELETE<void>;
inline void PointerArray_Init(PointerArray* a) {
    a->m_Length = 0;
    a->m_pElements = nullptr;
}
// Frees the storage, not the elements.
inline void PointerArray_Destroy(PointerArray* a) { a->SetLength(0); }
