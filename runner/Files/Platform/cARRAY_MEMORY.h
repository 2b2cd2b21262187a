// A growable array of memory-manager blocks that it owns: emptying it frees
// every block. Every element is a block of the memory manager or null: the
// array owns them, so nothing has to guess whether a pointer is one of the
// manager's. Storage never shrinks; elements past the old length read as null
// after growing.
#pragma once

#include "Files/Platform/cARRAY_Storage.h"

template <typename T>
using cARRAY_MEMORY = cARRAY_POINTERS<T, cARRAY_Release::FreeBlock>;

// Owned strings.
using StringArray = cARRAY_MEMORY<char>;
inline void StringArray_Init(StringArray* a) {
    a->m_Length = 0;
    a->m_pElements = nullptr;
}
inline void StringArray_Clear(StringArray* a) { a->SetLength(0); }
inline void StringArray_Destroy(StringArray* a) { a->SetLength(0); }
