// Instances by id, the room instance lists and the pending changes.
#include "Files/Object/Instance_Main.h"

#include <iterator>

#include "Files/Object/Collision_Grid.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Instance_Destroyed.h"

// Ids are handed out one after another from 100000 (the data file's and the
// room files' ids lie there too): the ids from there on are also kept in pages,
// so that instances made one after another are looked up in nearby memory.
CHash<CInstance> InstanceIdHash(512, 100000, 1u << 26);
int32_t g_MarkedInstanceCount = 0;
CList<CInstance> PendingObjectChanges;
CList<CInstance> PendingDepthChanges;
CList<CInstance> PendingActivationChanges;

namespace {
int32_t g_LastInstanceId = 100000;
std::vector<CInstance*> g_Destroyed;
}  // namespace

void Instance_NoteDestroyed(CInstance* instance) { g_Destroyed.push_back(instance); }

void Instance_ForgetDestroyed(const CInstance* instance) {
    // Empty while the removal pass deletes (it took the list), and short otherwise.
    for (size_t k = g_Destroyed.size(); k-- > 0;)
        if (g_Destroyed[k] == instance) g_Destroyed.erase(g_Destroyed.begin() + std::ptrdiff_t(k));
}

void Instance_TakeDestroyed(std::vector<CInstance*>* out) {
    out->clear();
    out->swap(g_Destroyed);
}

void InstanceIdHash_Insert(int32_t id, CInstance* instance) { InstanceIdHash.Insert(id, instance); }

bool InstanceIdHash_Remove(CHash<CInstance>* hash, int32_t id, int mode) { return hash->Delete(id, mode); }

void InstanceIdHash_Clear(CHash<CInstance>* hash, int mode) { hash->Clear(mode); }

InstanceIdHashIterator InstanceIdHash_Begin(CHash<CInstance>* hash) {
    InstanceIdHashIterator it;
    it.hash = hash;
    it.bucket = -1;
    InstanceIdHash_NextBucket(&it);
    return it;
}

void InstanceIdHash_NextBucket(InstanceIdHashIterator* it) {
    for (int32_t b = it->bucket + 1; b < it->hash->GetBucketCount(); ++b)
        if (it->hash->m_pBuckets[b].m_pFirst) {
            it->bucket = b;
            it->node = it->hash->m_pBuckets[b].m_pFirst;
            return;
        }
    it->bucket = -1;
    it->node = nullptr;
}

void InstanceIdHash_DeleteAll() {
    // Bucket by bucket: removing a node frees it, so take the bucket's first
    // node until the bucket is empty.
    for (int32_t b = 0; b < InstanceIdHash.GetBucketCount(); ++b)
        while (HashNode<CInstance>* n = InstanceIdHash.m_pBuckets[b].m_pFirst)
            InstanceIdHash_Remove(&InstanceIdHash, n->m_Key, HASH_FREE_VALUES_C);
    InstanceIdHash_Clear(&InstanceIdHash, HASH_FREE_VALUES_C);
}

namespace {

bool IsNumber(float v) { return v == v; }

// Chains the instance in at the end of the list; the run-end index is the caller's.
void Link(InstanceList* list, CInstance* instance) {
    ++list->m_Count;
    instance->m_pList = list;
    instance->m_pNext = nullptr;
    instance->m_pPrev = list->m_pLast;
    if (list->m_pLast) list->m_pLast->m_pNext = instance;
    else list->m_pFirst = instance;
    list->m_pLast = instance;
}

// The run-end index of a list, made from the list when it no longer stands
// for it; false when a sorted depth is not a number, or the list is out of
// depth order (inserts walked past such a depth leave it so): the list is walked.
bool RunEndsReady(InstanceList* list) {
    if (list->m_indexedCount == list->m_Count) return true;
    list->m_runEnds.clear();
    list->m_indexedCount = -1;
    for (CInstance* i = list->m_pFirst; i; i = i->m_pNext) {
        if (!IsNumber(i->m_sortedDepth) || (i->m_pPrev && i->m_pPrev->m_sortedDepth > i->m_sortedDepth)) {
            list->m_runEnds.clear();
            return false;
        }
        list->m_runEnds[i->m_sortedDepth] = i;  // the last of a depth stays
    }
    list->m_indexedCount = list->m_Count;
    return true;
}

}  // namespace

void InstanceList_InsertByDepth(InstanceList* list, CInstance* instance) {
    Collision_NoteListChanged(list);
    // The list is sorted by sorted depth, so the place is after the last instance
    // whose sorted depth is not greater: the end of the run of the greatest depth
    // not above this one. The last insert's instance is tried first (instances
    // made one after another at one depth); else the index of run ends answers,
    // or, in a list with a depth that is not a number, a walk from the tail.
    const float depth = instance->m_depth;
    const bool indexed = IsNumber(depth) && RunEndsReady(list);
    CInstance* after = list->m_pLast;
    CInstance* hint = list->m_pHint;
    if (hint && hint->m_sortedDepth <= depth && (!hint->m_pNext || hint->m_pNext->m_sortedDepth > depth)) {
        after = hint;
    } else if (indexed) {
        auto above = list->m_runEnds.upper_bound(depth);
        after = above == list->m_runEnds.begin() ? nullptr : std::prev(above)->second;
    } else {
        while (after && after->m_sortedDepth > depth) after = after->m_pPrev;
    }
    instance->m_sortedDepth = depth;
    list->m_pHint = instance;
    if (after == list->m_pLast) {
        Link(list, instance);
    } else {
        CInstance* at = after ? after->m_pNext : list->m_pFirst;
        ++list->m_Count;
        instance->m_pList = list;
        instance->m_pNext = at;
        instance->m_pPrev = after;
        if (after) after->m_pNext = instance;
        else list->m_pFirst = instance;
        at->m_pPrev = instance;
    }
    // It follows every instance of its depth: the run's end now.
    if (indexed) {
        list->m_runEnds[depth] = instance;
        list->m_indexedCount = list->m_Count;
    } else {
        list->m_indexedCount = -1;
    }
}

void InstanceList_Append(InstanceList* list, CInstance* instance) {
    Collision_NoteListChanged(list);
    Link(list, instance);
    list->m_indexedCount = -1;  // out of depth order, maybe
}

void InstanceList_Unlink(InstanceList* list, CInstance* instance) {
    Collision_NoteListChanged(list);
    const bool indexed = list->m_indexedCount == list->m_Count;
    CInstance* prev = instance->m_pPrev;
    if (instance->m_pPrev) instance->m_pPrev->m_pNext = instance->m_pNext;
    else list->m_pFirst = instance->m_pNext;
    if (instance->m_pNext) instance->m_pNext->m_pPrev = instance->m_pPrev;
    else list->m_pLast = instance->m_pPrev;
    --list->m_Count;
    if (instance->m_pList == list) instance->m_pList = nullptr;
    if (list->m_pHint == instance) list->m_pHint = instance->m_pPrev;
    if (!indexed) return;
    // The run of its depth ends one earlier, or is gone.
    if (auto run = list->m_runEnds.find(instance->m_sortedDepth);
        run != list->m_runEnds.end() && run->second == instance) {
        if (prev && prev->m_sortedDepth == instance->m_sortedDepth) run->second = prev;
        else list->m_runEnds.erase(run);
    }
    list->m_indexedCount = list->m_Count;
}

bool InstanceList_Contains(const InstanceList* list, const CInstance* instance) {
    // Chained by the functions above, the instance knows its list; one
    // chained by hand is found by walking back to its list's head.
    if (instance->m_pList) return instance->m_pList == list;
    const CInstance* first = instance;
    while (first->m_pPrev) first = first->m_pPrev;
    return first == list->m_pFirst;
}

void InstanceList_DeleteAll(InstanceList* list) {
    Collision_NoteListChange();
    for (CInstance* i = list->m_pFirst; i;) {
        CInstance* next = i->m_pNext;
        delete i;
        i = next;
    }
    *list = InstanceList();
}

bool InstanceList_AddUnique(CList<CInstance>* list, CInstance* instance) { return list->AddUnique(instance); }

void Instance_SetNextId(int32_t lastId) { g_LastInstanceId = lastId; }
int32_t Instance_GetLastId() { return g_LastInstanceId; }
int32_t Instance_TakeNextId() { return ++g_LastInstanceId; }
