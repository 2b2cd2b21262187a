// Objects: the object table.
#include "Files/Object/Object_Class.h"

CHash<CObject> g_ObjectHash(512);
int32_t g_ObjectCount = 0;

CObject* Object_Lookup(int32_t index) { return g_ObjectHash.Find(index); }

const char* Object_GetName(int index) {
    CObject* o = Object_Lookup(index);
    return o && o->m_pName ? o->m_pName : "<undefined>";
}
