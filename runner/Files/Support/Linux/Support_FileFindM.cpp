// Folder listing for file_find_* on POSIX.
#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "Files/Support/Support_File.h"
#include "Files/Support/Support_FileFind.h"
#include "Files/Support/Support_SaveTemporary.h"

namespace {

// Builds the name list behind file_find_*. FileFind_Collect empties the list, then runs
// FileFind_AddMatches on the save pattern and after it on the bundle pattern; each run reads one
// folder, filters its entries by mask and attributes, sorts them and appends the new ones. Both
// runs share the list's record of seen names, so a name found in both places appears once, in its
// save position.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Classic '*' / '?' matching with one back-tracking point: linear in practice.
bool Glob(const char* mask, const char* name) {
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        // The test against '*' keeps a star in the mask from being used up as a plain character
        // when the name itself holds a '*'.
        if (*mask == '?' || (*mask && *mask != '*' && Lower(*mask) == Lower(*name))) {
            ++mask;
            ++name;
        } else if (*mask == '*') {
            star = mask++;
            resume = name;
        } else if (star) {
            mask = star + 1;
            // After a mismatch the last star swallows one more character and matching restarts
            // behind it. Mask "*ab" on "aab" fails at the second 'a', resumes there and then
            // succeeds.
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*mask == '*') ++mask;
    return *mask == '\0';
}

}  // namespace

void FileFindList::Clear() {
    names.clear();
    seen.clear();
    index = 0;
    active = false;
}

bool FileFind_MaskMatches(const char* mask, const char* name) {
    if (!mask || !name) return false;
    if (std::strcmp(mask, "*.*") == 0) return true;
    if (Glob(mask, name)) return true;
    // "name.*" also matches "name".
    size_t n = std::strlen(mask);
    // "save.*" is cut to "save" and matched again, but only for names without a dot.
    if (n >= 2 && mask[n - 2] == '.' && mask[n - 1] == '*' && !std::strchr(name, '.')) {
        std::string stem(mask, n - 2);
        return Glob(stem.c_str(), name);
    }
    return false;
}

void FileFind_AddMatches(FileFindList* list, const std::string& pattern, int attributes) {
    if (pattern.empty()) return;
    size_t slash = pattern.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : pattern.substr(0, slash));
    std::string mask = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    if (mask.empty()) return;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> found;
    const int wanted = attributes & ~FILE_ATTR_DIRECTORY;
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (File_IsSaveTemporary(name)) continue;  // a write's temporary is no file of the game's
        if (!FileFind_MaskMatches(mask.c_str(), name)) continue;
        int bits = File_GetAttributes((folder + "/" + name).c_str());
        // Folders need the directory bit. Other entries all pass when no other bit is asked for,
        // else they must share at least one.
        bool take = (bits & FILE_ATTR_DIRECTORY) ? (attributes & FILE_ATTR_DIRECTORY) != 0
                                                 : (wanted == 0 || (bits & attributes) != 0);
        if (take) found.emplace_back(name);
    }
    closedir(dir);
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
        int c = strcasecmp(a.c_str(), b.c_str());
        // The byte comparison settles names that differ only in case, so the order does not depend
        // on readdir.
        return c != 0 ? c < 0 : a < b;
    });
    for (std::string& name : found)
        if (list->seen.insert(name).second) list->names.push_back(std::move(name));
}

void FileFind_Collect(FileFindList* list, const std::string& savePattern, const std::string& bundlePattern,
                      int attributes) {
    list->Clear();
    FileFind_AddMatches(list, savePattern, attributes);
    FileFind_AddMatches(list, bundlePattern, attributes);
}
