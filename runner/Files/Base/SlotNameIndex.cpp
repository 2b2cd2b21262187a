// SlotNameIndex: names to the lowest slot holding them.
#include "Files/Base/SlotNameIndex.h"

// Maps each name to an ordered set of the slots holding it, so adding the same pair twice changes
// nothing.
void SlotNameIndex::Add(const char* name, int32_t slot) {
    if (!name) return;
    auto found = m_map.find(std::string_view(name));
    if (found == m_map.end()) found = m_map.emplace(std::string(name), std::set<int32_t>{}).first;
    found->second.insert(slot);
}

void SlotNameIndex::Remove(const char* name, int32_t slot) {
    if (!name) return;
    auto found = m_map.find(std::string_view(name));
    if (found == m_map.end()) return;
    found->second.erase(slot);
    if (found->second.empty()) m_map.erase(found);
}

int32_t SlotNameIndex::Find(const char* name) const {
    if (!name) return -1;
    auto found = m_map.find(std::string_view(name));
    // The set is sorted, so its first element is the lowest: slots 7 and 3 give 3, then 7 once 3
    // is removed.
    return found == m_map.end() || found->second.empty() ? -1 : *found->second.begin();
}
