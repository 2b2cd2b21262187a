// CList: a growable array of pointers that holds each entry once. It starts
// with room for 32 entries and doubles when an entry is added to a full list.
#pragma once

#include <cstdint>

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
    }
    // Removes the item, keeping the order of the others; false when absent.
    bool Remove(const T* item) {
        for (int32_t i = 0; i < m_Count; ++i) {
            if (m_pItems[i] != item) continue;
            for (int32_t j = i + 1; j < m_Count; ++j) m_pItems[j - 1] = m_pItems[j];
            --m_Count;
            return true;
        }
        return false;
    }
    // Empties the list; the storage stays.
    void Clear() { m_Count = 0; }
    // Frees the storage; all fields 0.
    void Free() {
        MemoryManager_Free(m_pItems);
        m_pItems = nullptr;
        m_Capacity = m_Count = 0;
    }

    T** m_pItems = nullptr;
    int32_t m_Capacity = 0;
    int32_t m_Count = 0;
};
