// CHash: a chained hash map from int32 keys to value pointers with a fixed,
// power-of-two bucket count. The bucket of a key is key AND mask; each bucket
// is a doubly linked chain, new nodes at its tail, nodes from the memory manager.
// Beside the buckets a key index (Platform/KeyIndex.h) leads from each key to
// its first node and that node's value, so a lookup costs the same however long
// the chains grow and reads neither bucket nor node; the buckets alone decide
// the order of a walk. A node's value is changed through SetValue, which keeps
// the index's copy. A hash given a window of keys (ids handed out one after
// another) also keeps those keys' first values in pages by key (KeyPages), and
// a lookup of such a key reads them there: a run of keys is then a run of
// memory rather than slots all over the index.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "Platform/KeyIndex.h"
#include "Platform/MemoryManager.h"

// What Clear and Delete do with the values they drop.
enum : int {
    HASH_KEEP_VALUES = 0,
    HASH_FREE_VALUES_C = 1,       // values made with new are deleted (void values: C heap)
    HASH_FREE_VALUES_MEMORY = 2,  // values are memory-manager blocks
};

template <typename T>
struct HashNode {
    HashNode* m_pPrev;
    HashNode* m_pNext;
    int32_t m_Key;
    T* m_pValue;  // written by CHash only (SetValue): the key index holds a copy
};

template <typename T>
struct HashBucket {
    HashNode<T>* m_pFirst;
    HashNode<T>* m_pLast;
};

template <typename T>
class CHash {
public:
    // bucketCount is rounded up to a power of two.
    explicit CHash(int32_t bucketCount) : CHash(bucketCount, 0, 0) {}
    // The keys from pagedFirst on, pagedSpan of them, are also kept in pages.
    CHash(int32_t bucketCount, int32_t pagedFirst, uint32_t pagedSpan) : m_Pages(pagedFirst, pagedSpan) {
        int32_t n = 1;
        while (n < bucketCount) n <<= 1;
        m_pBuckets = static_cast<HashBucket<T>*>(
            MemoryManager_Alloc(static_cast<size_t>(n) * sizeof(HashBucket<T>), __FILE__, __LINE__, true));
        m_CurrentMask = n - 1;
    }
    CHash(const CHash&) = delete;
    CHash& operator=(const CHash&) = delete;
    ~CHash() {
        Clear(HASH_KEEP_VALUES);
        MemoryManager_Free(m_pBuckets);
    }

    int32_t GetCount() const { return m_Count; }
    int32_t GetBucketCount() const { return m_CurrentMask + 1; }
    HashBucket<T>& Bucket(int32_t key) { return m_pBuckets[key & m_CurrentMask]; }

    void Insert(int32_t key, T* value) {
        auto* node = static_cast<HashNode<T>*>(MemoryManager_Alloc(sizeof(HashNode<T>), __FILE__, __LINE__, true));
        node->m_Key = key;
        node->m_pValue = value;
        HashBucket<T>& b = Bucket(key);
        node->m_pPrev = b.m_pLast;
        if (b.m_pLast) b.m_pLast->m_pNext = node;
        else b.m_pFirst = node;
        b.m_pLast = node;
        ++m_Count;
        auto* slot = m_Index.Add(key, node);
        if (slot->node == node) SetFirstValue(slot, value);
    }

    // The first node of the key in its bucket's chain, or null.
    HashNode<T>* FindNode(int32_t key) {
        auto* slot = m_Index.Find(key);
        return slot ? slot->node : nullptr;
    }
    // The first value stored under the key, or null.
    T* Find(int32_t key) {
        if (m_Pages.Holds(key)) return m_Pages.Get(key);
        return FindInIndex(key);
    }
    // Gives a node of this hash another value.
    void SetValue(HashNode<T>* node, T* value) {
        node->m_pValue = value;
        if (auto* slot = m_Index.Find(node->m_Key); slot && slot->node == node) SetFirstValue(slot, value);
    }

    // Unlinks the first node of the key; false when the key is absent.
    bool Delete(int32_t key, int freeMode = HASH_KEEP_VALUES) {
        auto* slot = m_Index.Find(key);
        if (!slot) return false;
        HashNode<T>* n = slot->node;
        if (slot->count > 1) {
            // The key's next node along the chain becomes its first.
            HashNode<T>* next = n->m_pNext;
            while (next->m_Key != key) next = next->m_pNext;
            slot->node = next;
            SetFirstValue(slot, next->m_pValue);
            --slot->count;
        } else {
            Erase(slot);
        }
        HashBucket<T>& b = Bucket(key);
        if (n->m_pPrev) n->m_pPrev->m_pNext = n->m_pNext;
        else b.m_pFirst = n->m_pNext;
        if (n->m_pNext) n->m_pNext->m_pPrev = n->m_pPrev;
        else b.m_pLast = n->m_pPrev;
        FreeValue(n->m_pValue, freeMode);
        MemoryManager_Free(n);
        --m_Count;
        return true;
    }

    // Empties the buckets from the last down, freeing the nodes (and the values
    // by freeMode).
    void Clear(int freeMode) {
        for (int32_t i = m_CurrentMask; i >= 0; --i) {
            HashBucket<T>& b = m_pBuckets[i];
            HashNode<T>* n = b.m_pFirst;
            b.m_pFirst = b.m_pLast = nullptr;
            // The whole chain leaves at once: none of its keys is found any more.
            for (HashNode<T>* k = n; k; k = k->m_pNext)
                if (auto* slot = m_Index.Find(k->m_Key)) Erase(slot);
            while (n) {
                HashNode<T>* next = n->m_pNext;
                FreeValue(n->m_pValue, freeMode);
                MemoryManager_Free(n);
                --m_Count;
                n = next;
            }
        }
        if (m_Count == 0) {
            m_Index.Reset();
            m_Pages.Reset();
        }
    }

    HashBucket<T>* m_pBuckets = nullptr;
    int32_t m_CurrentMask = 0;
    int32_t m_Count = 0;

private:
    using Index = KeyIndex<int32_t, HashNode<T>, T>;
    Index m_Index;
    KeyPages<T> m_Pages;

    // A key the pages do not hold, out of line: the look-up taken in line is
    // the pages' few loads.
    [[gnu::noinline]] T* FindInIndex(int32_t key) {
        auto* slot = m_Index.Find(key);
        return slot ? slot->value : nullptr;
    }
    // The key's first node, or its value, changed: both copies follow.
    void SetFirstValue(typename Index::Slot* slot, T* value) {
        slot->value = value;
        m_Pages.Put(slot->key, value);
    }
    void Erase(typename Index::Slot* slot) {
        m_Pages.Put(slot->key, nullptr);
        m_Index.Erase(slot);
    }

    static void FreeValue(T* value, int freeMode) {
        if (!value) return;
        if (freeMode == HASH_FREE_VALUES_MEMORY) {
            MemoryManager_Free(value);
        } else if (freeMode == HASH_FREE_VALUES_C) {
            // Values are made with new and destroyed with delete; untyped blocks
            // (void) come from the C heap.
            if constexpr (std::is_void_v<T>) std::free(value);
            else delete value;
        }
    }
};
