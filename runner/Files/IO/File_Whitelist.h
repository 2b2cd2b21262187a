// The allowed-file lists: paths outside the game folder and the save area that
// the player chose (files picked in a dialog, whole folders of installed items)
// and that the path mappings therefore let through.
#pragma once

struct AllowedPath {
    AllowedPath* next;
    char* path;   // own copy
    bool prefix;  // a folder: every path below it matches
};

// The read list (files picked to open) and the write list (files picked to save,
// allowed folders).
extern AllowedPath* g_AllowedReadList;
extern AllowedPath* g_AllowedWriteList;

// Pushes a copy of the path at the head of the list.
void File_AddToWhitelist(AllowedPath** head, const char* path, bool prefix);
// True when an entry matches, ignoring ASCII case and taking '\' and '/' as the
// same separator: a whole-path entry the whole path, a prefix entry the folder
// itself or any path below it (never a sibling whose name merely begins the same).
bool File_IsWhitelisted(const AllowedPath* head, const char* path);
// The same test limited to prefix entries.
bool File_IsUnderAllowedPrefix(const AllowedPath* head, const char* path);
// Frees every entry and empties the list.
void File_ClearWhitelist(AllowedPath** head);
