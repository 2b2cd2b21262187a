// Growable arrays of pointers to objects: cARRAY_CLASS owns its objects (made
// with new) and deletes them when emptied; cARRAY_CLASS_NO_DELETE holds
// pointers to objects owned elsewhere.
//
// The element storage comes from the memory manager and never shrinks; only
// the length does. Elements past the old length read as null after growing.
#pragma once

#include "Files/Platform/cARRAY_Storage.h"

template <typename T>
using cARRAY_CLASS = cARRAY_POINTERS<T, cARRAY_Release::Delete>;
template <typename T>
using cARRAY_CLASS_NO_DELETE = cARRAY_POINTERS<T, cARRAY_Release::None>;

// A pointer array whose elements are owned elsewhere.
using PointerArray = cARRAY_CLASS_NO_DELETE<void>;
inline void PointerArray_Init(PointerArray* a) {
    a->m_Length = 0;
    a->m_pElements = nullptr;
}
// Frees the storage, not the elements.
inline void PointerArray_Destroy(PointerArray* a) { a->SetLength(0); }
