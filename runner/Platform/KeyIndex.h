// KeyIndex: the side index of a chained container, from a key to the first
// node that holds it and how many nodes hold it. Open addressing with linear
// probing, at most half full, doubled when it would pass that; an erase moves
// the later entries of its run back (no tombstones). The container keeps its
// own order; the index only makes "the first node of this key" cost the same
// however long the container grows. Storage is the C heap, outside the
// memory manager's count (it is the container's bookkeeping, not game data).
// A container whose nodes carry a value pointer (V) may keep the first node's
// value in its slot too, so that a lookup reads the slot and not the node; the
// container then writes the slot's value whenever that node's value or the
// key's first node changes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "Platform/MemoryManager.h"

// V for a slot that holds no value.
struct KeyIndexNoValue;

template <typename V>
struct KeyIndexValue {
    V* value;  // the value of the key's first node
};
template <>
struct KeyIndexValue<KeyIndexNoValue> {};

template <typename K, typename N, typename V = KeyIndexNoValue>
class KeyIndex {
public:
    struct Slot : KeyIndexValue<V> {
        N* node;  // null: the slot is empty
        K key;
        int32_t count;
    };

    KeyIndex() = default;
    KeyIndex(const KeyIndex&) = delete;
    KeyIndex& operator=(const KeyIndex&) = delete;
    ~KeyIndex() { std::free(m_pSlots); }

    Slot* Find(K key) const {
        if (!m_pSlots) return nullptr;
        for (uint32_t i = Home(key);; i = (i + 1) & m_mask) {
            Slot* s = &m_pSlots[i];
            if (!s->node) return nullptr;
            if (s->key == key) return s;
        }
    }
    // A node of the key was added after any other of the key: the first stays
    // the first, the count grows.
    // Returns the key's slot (valid until the next Add or Erase).
    Slot* Add(K key, N* node) {
        if (Slot* s = Find(key)) {
            ++s->count;
            return s;
        }
        if (!m_pSlots || (m_used + 1) * 2 > m_mask + 1) Grow();
        Slot entry{};
        entry.node = node;
        entry.key = key;
        entry.count = 1;
        ++m_used;
        return Place(entry);
    }
    void Erase(Slot* slot) {
        uint32_t hole = static_cast<uint32_t>(slot - m_pSlots);
        m_pSlots[hole].node = nullptr;
        --m_used;
        for (uint32_t i = (hole + 1) & m_mask; m_pSlots[i].node; i = (i + 1) & m_mask) {
            uint32_t home = Home(m_pSlots[i].key);
            // The entry stays when its home lies cyclically in (hole, i].
            bool stays = hole <= i ? (home > hole && home <= i) : (home > hole || home <= i);
            if (stays) continue;
            m_pSlots[hole] = m_pSlots[i];
            m_pSlots[i].node = nullptr;
            hole = i;
        }
    }
    // Forgets every key and returns the storage.
    void Reset() {
        std::free(m_pSlots);
        m_pSlots = nullptr;
        m_mask = m_used = 0;
    }

private:
    // Fibonacci hashing: keys in a run (indices, ids) spread over the table,
    // so runs of occupied slots stay short and an erase moves few entries.
    uint32_t Home(K key) const {
        uint64_t h;
        if constexpr (std::is_pointer_v<K>) h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
        else h = static_cast<uint32_t>(key);
        return static_cast<uint32_t>((h * 0x9E3779B97F4A7C15ull) >> 32) & m_mask;
    }
    Slot* Place(const Slot& entry) {
        uint32_t i = Home(entry.key);
        while (m_pSlots[i].node) i = (i + 1) & m_mask;
        m_pSlots[i] = entry;
        return &m_pSlots[i];
    }
    void Grow() {
        uint32_t old = m_pSlots ? m_mask + 1 : 0;
        uint32_t size = old ? old * 2 : 16;
        Slot* previous = m_pSlots;
        m_pSlots = static_cast<Slot*>(std::calloc(size, sizeof(Slot)));
        if (!m_pSlots) MemoryManager_OutOfMemory();
        m_mask = size - 1;
        for (uint32_t i = 0; i < old; ++i)
            if (previous[i].node) Place(previous[i]);
        std::free(previous);
    }

    Slot* m_pSlots = nullptr;
    uint32_t m_mask = 0;
    uint32_t m_used = 0;
};
