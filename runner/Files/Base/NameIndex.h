// NameIndex: the names of one table (objects, rooms, scripts, built-ins,
// constants, ...) to their positions through one hash, so finding a name costs
// the same however many names the table holds.
//
// The table stays the owner of its names and of the rule which entry a name
// finds. A table fills the index in its own order with AddFirst (the first
// entry of a name wins, as a search from the front finds it) or AddLast (the
// last one wins, as a search from the back finds it). A change the index cannot
// follow cheaply (a rename, a removal) marks it stale: the next Find refills it
// through the table's filler. Names compare exactly, or without ASCII case when
// the index is made with foldCase (as strcasecmp compares them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

class NameIndex {
public:
    explicit NameIndex(bool foldCase = false) : m_foldCase(foldCase) {}

    // Keeps an existing entry of the name.
    void AddFirst(const char* name, int32_t position);
    // Replaces an existing entry of the name.
    void AddLast(const char* name, int32_t position);
    // The position of the name, or -1. A stale index is refilled first by
    // fill(*this), which adds the table's entries in its order.
    template <typename Fill>
    int32_t Find(const char* name, Fill fill) {
        if (m_stale) {
            m_map.clear();
            m_stale = false;
            fill(*this);
        }
        return Lookup(name);
    }
    void MarkStale() { m_stale = true; }
    bool IsStale() const { return m_stale; }
    // Empty and current: for a table that has just been emptied.
    void Reset() {
        m_map.clear();
        m_stale = false;
    }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    // The key of a name: the name itself, or its ASCII lower case.
    std::string_view Key(const char* name);
    int32_t Lookup(const char* name);

    std::unordered_map<std::string, int32_t, Hash, std::equal_to<>> m_map;
    std::string m_folded;  // the last folded key
    bool m_foldCase;
    bool m_stale = true;
};
