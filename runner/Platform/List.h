// CList: a growable array of pointers that holds each entry once. It starts
// with room for 32 entries and doubles when an entry is added to a full list.
// An index of the entries beside the array (Platform/KeyIndex.h) answers
// "is it in the list" at the same cost however long the list is, so adding
// without repeats and removing an absent entry need no walk.
#pragma once

#include <cstdint>

#include "Platform/KeyIndex.h"
#include "Platform/MemoryManager.h"

template <typename T>
class CList {
public:
    static constexpr int32_t INITIAL_CAPACITY = 32;

    CList() {
        m_pItems = static_cast<T**>(
            MemoryManager_Alloc(INITIAL_CAPACITY * sizeof(T*), __FILE__, __LINE__, true));
        m_Capacity = INITIAL_CAPACITY;
    }
    CList(const CList&) = delete;
    CList& operator=(const CList&) = delete;
    ~CList() { Free(); }

    int32_t GetCount() const { return m_Count; }
    T* operator[](int32_t i) const { return m_pItems[i]; }

    bool Contains(const T* item) const {
        if (item) return m_Index.Find(item) != nullptr;
        for (int32_t i = 0; i < m_Count; ++i)
            if (m_pItems[i] == item) return true;
        return false;
    }
    // Adds the item unless it is already present; false when it was.
    bool AddUnique(T* item) {
        if (Contains(item)) return false;
        AddAbsent(item);
        return true;
    }
    // Adds an item the caller knows is not present (no search).
    void AddAbsent(T* item) {
        if (m_Count == m_Capacity) {
            m_Capacity = m_Capacity > 0 ? m_Capacity * 2 : INITIAL_CAPACITY;
            m_pItems = static_cast<T**>(
                MemoryManager_ReAlloc(m_pItems, static_cast<size_t>(m_Capacity) * sizeof(T*), __FILE__, __LINE__));
        }
        m_pItems[m_Count++] = item;
        if (item) m_Index.Add(item, item);
    }
    // Removes the item, keeping the order of the others; false when absent.
    bool Remove(const T* item) {
        if (item) {
            auto* slot = m_Index.Find(item);
            if (!slot) return false;
            if (slot->count > 1) --slot->count;
            else m_Index.Erase(slot);
        }
        for (int32_t i = 0; i < m_Count; ++i) {
            if (m_pItems[i] != item) continue;
            for (int32_t j = i + 1; j < m_Count; ++j) m_pItems[j - 1] = m_pItems[j];
            --m_Count;
            return true;
        }
        return false;
    }
    // Empties the list; the storage stays.
    void Clear() {
        // Entry by entry: the cost follows what the list held, and the index
        // keeps its storage for the next filling, as the array does.
        for (int32_t i = 0; i < m_Count; ++i)
            if (auto* slot = m_pItems[i] ? m_Index.Find(m_pItems[i]) : nullptr) m_Index.Erase(slot);
        m_Count = 0;
    }
    // Frees the storage; all fields 0.
    void Free() {
        MemoryManager_Free(m_pItems);
        m_pItems = nullptr;
        m_Capacity = m_Count = 0;
        m_Index.Reset();
    }

    T** m_pItems = nullptr;
    int32_t m_Capacity = 0;
    int32_t m_Count = 0;

private:
    // The entries (each with how many times it is held); the slot's node is
    // only a non-null marker.
    KeyIndex<const T*, T> m_Index;
};
