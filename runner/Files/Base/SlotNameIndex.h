// SlotNameIndex: the names of a resource table whose slots can be emptied
// (sprites, backgrounds, fonts) to the lowest slot holding each name, through
// one hash. Every slot that holds a name is added; removing a slot lets its
// name find the next holder. Each step costs the same however many names the
// table holds (logarithmic in the holders of one name).
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

class SlotNameIndex {
public:
    // Null names are neither added nor found.
    void Add(const char* name, int32_t slot);
    void Remove(const char* name, int32_t slot);
    // The lowest slot holding the name, or -1.
    int32_t Find(const char* name) const;
    void Clear() { m_map.clear(); }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::set<int32_t>, Hash, std::equal_to<>> m_map;
};
