// The list behind file_find_first / file_find_next: the names of the entries that
// match a mask, from the save area first and then from the game folder.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

struct FileFindList {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;  // the names listed, for the duplicate test
    size_t index = 0;
    bool active = false;

    void Clear();
};

// True when `name` matches the mask with the rules of Windows file masks: '*'
// any run of characters, '?' one character, letters compared ignoring ASCII case,
// "*.*" matching every name, and a mask ending in ".*" also matching the name
// without any extension.
bool FileFind_MaskMatches(const char* mask, const char* name);

// Adds the bare names of the entries the pattern (folder/mask) finds: a folder
// only when `attributes` holds 16, any other entry when the attributes hold
// nothing but 16 or share a bit with the entry's. "." and "..", and names
// already listed, are left out. An empty pattern finds nothing. Each folder's
// names come sorted, ignoring case, so the order is the same on every machine.
void FileFind_AddMatches(FileFindList* list, const std::string& pattern, int attributes);
// Empties the list and fills it from both patterns, the save area's first.
void FileFind_Collect(FileFindList* list, const std::string& savePattern, const std::string& bundlePattern,
                      int attributes);
