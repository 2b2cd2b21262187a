// The in-memory registry.
#include "Files/Support/Support_Registry.h"

#include <cctype>
#include <unordered_map>

namespace {

// Keeps named texts in one static map, made on first use, which is written and searched under
// lower-cased names.
std::unordered_map<std::string, std::string>& Entries() {
    static std::unordered_map<std::string, std::string> entries;
    return entries;
}

std::string Key(const char* name) {
    std::string key(name);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

}  // namespace

void Registry_WriteString(const char* name, const char* value) {
    if (!name) return;
    Entries()[Key(name)] = value ? value : "";
}

const std::string* Registry_Find(const char* name) {
    if (!name) return nullptr;
    auto it = Entries().find(Key(name));
    // The pointer leads into the map itself, so it holds only until the entries are cleared, and a
    // later write to that name changes its text.
    return it == Entries().end() ? nullptr : &it->second;
}

void Registry_FreeAll() { Entries().clear(); }
