// NameIndex: names to table positions through one hash.
#include "Files/Base/NameIndex.h"

// Turns a name into a lookup key, folding it into one shared buffer when case is ignored, and
// keeps the first or last position added.
std::string_view NameIndex::Key(const char* name) {
    if (!m_foldCase) return std::string_view(name);
    m_folded.assign(name);
    for (char& c : m_folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return m_folded;
}

void NameIndex::AddFirst(const char* name, int32_t position) {
    if (!name) return;
    std::string_view key = Key(name);
    // The key may view m_folded, which the next folded name overwrites, so the map stores its own
    // string.
    if (m_map.find(key) == m_map.end()) m_map.emplace(std::string(key), position);
}

void NameIndex::AddLast(const char* name, int32_t position) {
    if (!name) return;
    std::string_view key = Key(name);
    auto found = m_map.find(key);
    if (found == m_map.end()) m_map.emplace(std::string(key), position);
    else found->second = position;
}

int32_t NameIndex::Lookup(const char* name) {
    if (!name) return -1;
    auto found = m_map.find(Key(name));
    return found == m_map.end() ? -1 : found->second;
}
