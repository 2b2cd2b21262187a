// Path and folder utilities the file built-ins stand on. Paths are UTF-8;
// '\' and '/' are both taken as separators. Every returned string is a new
// memory-manager block that the caller frees.
#pragma once

#include <cstddef>

// True when the path names an existing entry that is neither a folder nor a device.
bool File_Exists(const char* path);
bool File_DirectoryExists(const char* path);
char* File_GetCurrentDirectory();

// The last occurrence of a character (a code point) in UTF-8 text, found by
// walking back over whole sequences; null when there is none.
const char* String_FindLastUtf8Char(const char* text, unsigned int character);

// The text before the last separator; empty when there is none or it is the
// first character ("/file" and "file" both give "").
char* File_ExtractDirectory(const char* path);
// The text after the last separator, else the whole path.
char* File_ExtractFileName(const char* path);
// The last path component's last dot to the end, dot included; empty without a dot.
char* File_GetExtension(const char* path);
// Always empty: Linux paths have no drive part.
char* File_GetDrive(const char* path);
// Removes one trailing separator in place from a path of at least two characters.
void File_StripTrailingBackslash(char* path);

// Creates this one folder; true when it was created.
bool File_CreateDirectory(const char* path);
// The folder and every missing parent exist afterwards.
bool File_CreateDirectoryTree(const char* path);
// Creates the folders of the path's directory part.
void File_CreateDirectoryOfPath(const char* path);
