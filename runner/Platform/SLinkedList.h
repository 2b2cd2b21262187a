// CSLinkedList: a linked list of item pointers; walkers follow m_pNext from
// m_pFirst and read m_pItem. Nodes come from the memory manager. An index
// beside the chain (Platform/KeyIndex.h) leads from an item to its first node,
// so finding or removing an item costs the same however long the list is.
#pragma once

#include <cstdint>

#include "Platform/KeyIndex.h"
#include "Platform/MemoryManager.h"

template <typename T>
struct SLinkedListNode {
    SLinkedListNode* m_pNext;
    SLinkedListNode* m_pPrev;
    T* m_pItem;
};

template <typename T>
class CSLinkedList {
public:
    using Node = SLinkedListNode<T>;

    CSLinkedList() = default;
    CSLinkedList(const CSLinkedList&) = delete;
    CSLinkedList& operator=(const CSLinkedList&) = delete;
    ~CSLinkedList() { Clear(); }

    int32_t GetCount() const { return m_Count; }

    Node* Add(T* item) {
        auto* node = static_cast<Node*>(MemoryManager_Alloc(sizeof(Node), __FILE__, __LINE__, true));
        node->m_pItem = item;
        node->m_pPrev = m_pLast;
        if (m_pLast) m_pLast->m_pNext = node;
        else m_pFirst = node;
        m_pLast = node;
        ++m_Count;
        m_Index.Add(item, node);
        return node;
    }
    // The first node of the item, or null.
    Node* Find(const T* item) const {
        auto* slot = m_Index.Find(item);
        return slot ? slot->node : nullptr;
    }
    void RemoveNode(Node* node) { Unchain(node, m_Index.Find(node->m_pItem)); }
    // Removes the first node of the item; false when absent.
    bool Remove(const T* item) {
        auto* slot = m_Index.Find(item);
        if (!slot) return false;
        Unchain(slot->node, slot);
        return true;
    }
    // Frees every node; the items are left alone.
    void Clear() {
        for (Node* n = m_pFirst; n;) {
            Node* next = n->m_pNext;
            MemoryManager_Free(n);
            n = next;
        }
        m_pFirst = m_pLast = nullptr;
        m_Count = 0;
        m_Index.Reset();
    }

    Node* m_pFirst = nullptr;
    Node* m_pLast = nullptr;
    int32_t m_Count = 0;

private:
    // Takes the node out of the chain and the index (slot: its item's entry).
    void Unchain(Node* node, typename KeyIndex<const T*, Node>::Slot* slot) {
        if (slot) {
            if (slot->node == node) {
                if (slot->count > 1) {
                    // The item's next node along the list becomes its first.
                    Node* next = node->m_pNext;
                    while (next->m_pItem != node->m_pItem) next = next->m_pNext;
                    slot->node = next;
                    --slot->count;
                } else {
                    m_Index.Erase(slot);
                }
            } else {
                --slot->count;  // a later node of the item
            }
        }
        if (node->m_pPrev) node->m_pPrev->m_pNext = node->m_pNext;
        else m_pFirst = node->m_pNext;
        if (node->m_pNext) node->m_pNext->m_pPrev = node->m_pPrev;
        else m_pLast = node->m_pPrev;
        MemoryManager_Free(node);
        --m_Count;
    }

    KeyIndex<const T*, Node> m_Index;
};
