// Objects: the templates of instances, kept in the object table by index.
#pragma once

#include <cstdint>

#include "Platform/Hash.h"
#include "Platform/SLinkedList.h"

class CInstance;

class CObject {
public:
    uint32_t m_flags = 0;  // bit 0 solid, bit 1 visible, bit 2 persistent
    int32_t m_spriteIndex = -1;
    int32_t m_depth = 0;
    int32_t m_parent = -1;
    int32_t m_mask = -1;
    char* m_pName = nullptr;
    int32_t m_index = 0;
    CObject* m_pParentObject = nullptr;
    // The object's own instances, and those of it and every descendant.
    CSLinkedList<CInstance> m_Instances;
    CSLinkedList<CInstance> m_InstancesRecursive;
};

// The object table: index -> CObject, 512 buckets.
extern CHash<CObject> g_ObjectHash;
extern int32_t g_ObjectCount;

// The object with that index, or null.
CObject* Object_Lookup(int32_t index);
// The object's name, or "<undefined>" for an empty or out-of-range index.
const char* Object_GetName(int index);
