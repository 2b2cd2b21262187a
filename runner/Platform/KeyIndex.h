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

// KeyPages: beside a key index, a copy of the values of the keys of a window
// [first, first + span), in pages of consecutive keys, for a container whose
// keys are mostly handed out one after another (instance ids): the key index
// scatters a run of keys over its whole table, so each look-up of a run is a
// cache miss of its own, where here a run's values share lines. A key outside
// the window, or past the last page made, is not held here at all (the key
// index answers for it). A page is made at the first value put into it and
// freed when its last value leaves; the page table grows to the highest page
// made. Storage is the C heap, as the key index's.
template <typename V>
class KeyPages {
public:
    static constexpr uint32_t kPageBits = 9;
    static constexpr uint32_t kPageSize = 1u << kPageBits;

    // No window: nothing is ever held.
    KeyPages() = default;
    // The window's keys are first and the span - 1 after it (whole pages: a
    // span's part page is left to the key index).
    KeyPages(int32_t first, uint32_t span) : m_first(static_cast<uint32_t>(first)), m_span(span & ~(kPageSize - 1)) {}
    KeyPages(const KeyPages&) = delete;
    KeyPages& operator=(const KeyPages&) = delete;
    ~KeyPages() { Reset(); }

    // Whether the key's value is kept here: Get is then its value (null for a
    // key without one).
    bool Holds(int32_t key) const { return ((static_cast<uint32_t>(key) - m_first) >> kPageBits) < m_pageCount; }
    V* Get(int32_t key) const {
        const uint32_t at = static_cast<uint32_t>(key) - m_first;
        const Page* page = m_pPages[at >> kPageBits];
        return page ? page->values[at & (kPageSize - 1)] : nullptr;
    }
    // The key's value is now `value` (null: it has none); a key outside the
    // window is left to the key index.
    void Put(int32_t key, V* value) {
        const uint32_t at = static_cast<uint32_t>(key) - m_first;
        if (at >= m_span) return;
        const uint32_t p = at >> kPageBits;
        if (p >= m_pageCount) {
            if (!value) return;
            GrowTable(p + 1);
        }
        Page*& page = m_pPages[p];
        if (!page) {
            if (!value) return;
            page = static_cast<Page*>(std::calloc(1, sizeof(Page)));
            if (!page) MemoryManager_OutOfMemory();
        }
        V*& slot = page->values[at & (kPageSize - 1)];
        page->used += (value != nullptr) - (slot != nullptr);
        slot = value;
        if (page->used == 0) {
            std::free(page);
            page = nullptr;
        }
    }
    // Forgets every value and returns the storage.
    void Reset() {
        for (uint32_t p = 0; p < m_pageCount; ++p) std::free(m_pPages[p]);
        std::free(m_pPages);
        m_pPages = nullptr;
        m_pageCount = 0;
    }

private:
    struct Page {
        V* values[kPageSize];
        uint32_t used;  // how many of the values are not null
    };
    void GrowTable(uint32_t count) {
        // Doubled, so that a window filled page by page grows the table
        // seldom, and never past the window: every page of the table holds
        // only the window's keys.
        const uint32_t most = m_span >> kPageBits;
        uint32_t size = m_pageCount ? m_pageCount : 16;
        while (size < count) size *= 2;
        if (size > most) size = most;
        auto** pages = static_cast<Page**>(std::realloc(m_pPages, size * sizeof(Page*)));
        if (!pages) MemoryManager_OutOfMemory();
        for (uint32_t p = m_pageCount; p < size; ++p) pages[p] = nullptr;
        m_pPages = pages;
        m_pageCount = size;
    }

    Page** m_pPages = nullptr;
    uint32_t m_pageCount = 0;  // the page table's length
    uint32_t m_first = 0;
    uint32_t m_span = 0;
};
