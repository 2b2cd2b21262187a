// The allowed-file lists.
#include "Files/IO/File_Whitelist.h"

#include <cstring>

#include "Platform/MemoryManager.h"

// Keeps linked lists of allowed paths and answers whether a path is on one of them. Callers pass
// the list head, so the same routines serve both the read and the write list. Adding an entry
// copies its text, both lookups go through one comparison, and clearing releases what adding
// allocated.
AllowedPath* g_AllowedReadList = nullptr;
AllowedPath* g_AllowedWriteList = nullptr;

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

char Fold(char c) {
    if (c == '\\') return '/';
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Case-insensitive: the first n bytes of path equal entry's n bytes.
bool SameStart(const char* entry, const char* path, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (Fold(entry[i]) != Fold(path[i])) return false;
    return true;
}

bool Matches(const AllowedPath* node, const char* path) {
    size_t n = std::strlen(node->path);
    size_t len = std::strlen(path);
    if (!node->prefix) return n == len && SameStart(node->path, path, n);
    // An empty folder entry matches nothing, and the length test keeps the comparison inside path.
    // With the entry C:/Mods, n is 7: c:\mods\a.txt matches because path[7] is a separator, while
    // C:/Mods2 fails because path[7] is '2'.
    if (n == 0 || len < n || !SameStart(node->path, path, n)) return false;
    // The folder itself, or something below it.
    return len == n || IsSeparator(node->path[n - 1]) || IsSeparator(path[n]);
}

}  // namespace

void File_AddToWhitelist(AllowedPath** head, const char* path, bool prefix) {
    if (!head || !path) return;
    auto* node = static_cast<AllowedPath*>(MemoryManager_Alloc(sizeof(AllowedPath), __FILE__, __LINE__, true));
    size_t n = std::strlen(path) + 1;
    node->path = static_cast<char*>(MemoryManager_Alloc(n, __FILE__, __LINE__, false));
    std::memcpy(node->path, path, n);
    node->prefix = prefix;
    node->next = *head;
    *head = node;
}

bool File_IsWhitelisted(const AllowedPath* head, const char* path) {
    if (!path) return false;
    for (const AllowedPath* node = head; node; node = node->next)
        if (Matches(node, path)) return true;
    return false;
}

bool File_IsUnderAllowedPrefix(const AllowedPath* head, const char* path) {
    if (!path) return false;
    for (const AllowedPath* node = head; node; node = node->next)
        if (node->prefix && Matches(node, path)) return true;
    return false;
}

void File_ClearWhitelist(AllowedPath** head) {
    if (!head) return;
    // The head moves on before its node is freed, so the list never points at released memory.
    while (AllowedPath* node = *head) {
        *head = node->next;
        MemoryManager_Free(node->path);
        MemoryManager_Free(node);
    }
}
