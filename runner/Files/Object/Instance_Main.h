// Instances by id, the room instance lists with their depth order, and the
// changes that wait for the end of an event pass.
#pragma once

#include <cstdint>
#include <map>

#include "Platform/Hash.h"
#include "Platform/List.h"

class CInstance;

// A room's instances: chained through CInstance::m_pNext / m_pPrev.
struct InstanceList {
    CInstance* m_pFirst = nullptr;
    CInstance* m_pLast = nullptr;
    int32_t m_Count = 0;
    // The instance the last depth insert placed (null once it leaves): the
    // place of the next insert of the same depth, found without a walk.
    CInstance* m_pHint = nullptr;
    // For a list kept in depth order: the last instance of each sorted depth
    // (the end of its run), so that a depth insert finds its place without a
    // walk. It stands for the list while m_indexedCount equals m_Count (every
    // change since it was made kept it); else the next depth insert makes it
    // again from the list. Never made while a depth is not a number.
    std::map<float, CInstance*> m_runEnds;
    int32_t m_indexedCount = -1;
};

extern CHash<CInstance> InstanceIdHash;
extern CList<CInstance> PendingObjectChanges;
extern CList<CInstance> PendingDepthChanges;
extern CList<CInstance> PendingActivationChanges;

// Appends a node for the id (no test for an existing key).
void InstanceIdHash_Insert(int32_t id, CInstance* instance);
// The instance of an id; null for a negative id or when absent.
inline CInstance* Instance_Lookup(int32_t id) { return id < 0 ? nullptr : InstanceIdHash.Find(id); }
// Unlinks the id's first node: mode HASH_FREE_VALUES_C also deletes its
// instance. False when the id is absent.
bool InstanceIdHash_Remove(CHash<CInstance>* hash, int32_t id, int mode);
void InstanceIdHash_Clear(CHash<CInstance>* hash, int mode);
struct InstanceIdHashIterator {
    int32_t bucket = -1;
    HashNode<CInstance>* node = nullptr;
    CHash<CInstance>* hash = nullptr;
};
// The first node of the hash (bucket -1 and no node when it is empty).
InstanceIdHashIterator InstanceIdHash_Begin(CHash<CInstance>* hash);
// Moves to the first node of the next non-empty bucket; past the last bucket
// the index becomes -1 and the node null.
void InstanceIdHash_NextBucket(InstanceIdHashIterator* it);
// Deletes every instance the hash holds and empties it.
void InstanceIdHash_DeleteAll();

// Inserts before the first instance whose sorted depth is greater than the
// instance's depth (equal depths keep their order); the sorted depth becomes
// the depth.
void InstanceList_InsertByDepth(InstanceList* list, CInstance* instance);
void InstanceList_Append(InstanceList* list, CInstance* instance);
// Joins the instance's neighbours; its own links are left as they were.
void InstanceList_Unlink(InstanceList* list, CInstance* instance);
// True when the instance is chained into this list.
bool InstanceList_Contains(const InstanceList* list, const CInstance* instance);
// Deletes every instance of the list (the id hash is not touched); the list
// ends empty.
void InstanceList_DeleteAll(InstanceList* list);
bool InstanceList_AddUnique(CList<CInstance>* list, CInstance* instance);

// Instance ids: a new instance takes the last id given out plus one. The
// header sets the last id to the highest id of the data file.
void Instance_SetNextId(int32_t lastId);
int32_t Instance_GetLastId();
int32_t Instance_TakeNextId();
