// The object table, the per-event object lists and the collision pairs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/Hash.h"

class CObject;

// The object table: index -> CObject, 512 buckets (index AND 511).
extern CHash<CObject> g_ObjectHash;
// The number of object indices given out (OBJT's entry count, then object_add).
extern int32_t g_ObjectCount;
// Set when an OBJT entry's sprite word carried the marker bit.
extern uint32_t g_ObjectMarker;

// Moves on with every change of an object's events, of a parent or of the
// object table: an event found for an object stays the one to run while it
// stands (a pass looks its event up once per object, not per instance).
extern uint64_t g_ObjectEventsVersion;

void Object_Init();
void Object_Free();
// The OBJT reader.
bool Object_Load(uint32_t content, uint32_t size);
bool Object_Prepare();
void Object_LinkParents();
bool Object_Exists(int32_t index);
// The object with that index, or null.
inline CObject* Object_Lookup(int32_t index) { return g_ObjectHash.Find(index); }
// The object's name, or "<undefined>" for an empty or out-of-range index.
const char* Object_GetName(int index);
int32_t Object_Find(const char* name);
int32_t Object_Add();
bool Object_Delete(int32_t index);
// Gives the object a new parent index (negative: none), keeping the instance
// lists of the ancestors in step. A parent that would close a cycle is
// refused: the object keeps its old parent and the result is false. The
// per-event lists must be rebuilt afterwards.
bool Object_SetParent(int32_t index, int32_t parent);
void Object_ClearInstanceLists();

// What the step's passes may find in an object's own instance list, a word an
// object index, beside the objects so that a pass tells an object it has
// nothing to do for without reading the object: bit a (0 to 11) that an
// instance of the list may have alarm a set, OBJECT_HINT_INSTANCES that the
// list may hold an instance. A bit is set by every change that could make it
// so (CObject::AddInstance, and for the alarms CInstance's writes of them),
// and cleared only by a pass whose walk of the list found it otherwise, so a
// clear bit is never wrong. An index past the table has none set.
constexpr uint16_t OBJECT_HINT_INSTANCES = 1u << 15;
extern std::vector<uint16_t> g_ObjectListHints;
inline uint16_t Object_ListHints(int32_t index) {
    return static_cast<size_t>(index) < g_ObjectListHints.size() ? g_ObjectListHints[index] : 0;
}
void Object_NoteListHints(int32_t index, uint16_t bits);
inline void Object_ClearListHints(int32_t index, uint16_t bits) {
    if (static_cast<size_t>(index) < g_ObjectListHints.size()) g_ObjectListHints[index] &= static_cast<uint16_t>(~bits);
}

// Per-event object lists, for every (kind, sub-kind 0..255): the ascending
// indices of the objects that have the event themselves or through a parent.
constexpr int32_t EVENT_LIST_SUBKINDS = 256;
struct EventObjectList {
    int32_t capacity = 0;
    int32_t* indices = nullptr;
    int32_t count = 0;
};
extern EventObjectList g_EventObjectLists[12 * EVENT_LIST_SUBKINDS];
// The list of (kind, subKind); null outside 0..11 x 0..255.
EventObjectList* Object_GetEventList(int32_t kind, int32_t subKind);

// Collision pairs: each unordered pair of objects with a collision event between
// them, once.
struct CollisionPair {
    int32_t a, b;
    CObject* objectA;
    CObject* objectB;  // null when b does not exist
};
extern CollisionPair* g_CollisionPairs;
extern int32_t g_CollisionPairCount;
extern int32_t g_CollisionPairCapacity;

void Object_BuildEventLists();
void Object_FreeEventLists();
