// Path and folder utilities the file built-ins stand on. Paths are UTF-8;
// '\' and '/' are both taken as separators. Every returned string is a new
// memory-manager block that the caller frees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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

// The bytes this process may still write on the file system that holds `path`
// (its nearest existing folder when it does not exist yet); the largest value
// when that cannot be told.
uint64_t File_FreeSpace(const char* path);

// Attribute bits of folder entries, as game code sees them.
enum : int {
    FILE_ATTR_READONLY = 1,  // not writable by this process
    FILE_ATTR_HIDDEN = 2,    // a name that begins with '.'
    FILE_ATTR_SYSTEM = 4,    // never set here
    FILE_ATTR_DIRECTORY = 16,
    FILE_ATTR_ARCHIVE = 32,  // a regular file
};
// The attribute bits of the entry at `path` (a link describes itself, it is not
// followed); 0 when there is none.
int File_GetAttributes(const char* path);
// True when an entry of that name exists, a link included (even one that points nowhere).
bool File_EntryExists(const char* path);
// Deletes the entry unless it is a folder; a link is removed as a link, never
// followed. True when it was deleted.
bool File_DeleteEntry(const char* path);
// The size of an open file that is a regular file; -1 for anything else (a pipe,
// a device, a folder) or when it cannot be told.
int64_t File_RegularFileSize(std::FILE* file);

// A regular file read at any offset (zip archives are read so). A path that does
// not open, or that names no regular file, reads as an empty file.
class CFileReader {
public:
    explicit CFileReader(const char* path);
    ~CFileReader();
    CFileReader(const CFileReader&) = delete;
    CFileReader& operator=(const CFileReader&) = delete;

    uint64_t Size() const { return m_size; }
    // Exactly `length` bytes at `offset` into `out`, or false.
    bool Read(uint64_t offset, size_t length, std::vector<uint8_t>* out) const;

private:
    int m_fd = -1;
    uint64_t m_size = 0;
};

// Deletes the folder and everything in it. Symbolic links are removed as links:
// nothing they point to is touched, and a link given as the folder itself is
// refused. Stops at the first failure (false), leaving what remains.
bool File_DeleteDirectoryTree(const char* path);
bool File_DeleteDirectory(const char* path);

// The game's temporary folder: made private (mode 0700, a unique name
// "tw_ttt_XXXXXX") under $TMPDIR, else /tmp, at start-up, deleted with all it
// holds at exit.
void File_InitTempDirectory();
void File_CreateTempDirectory();
// A new memory-manager copy of the folder's path, or null when there is none.
char* File_GetTempDirectory();
void File_DeleteTempDirectory();

// Starts `program` (looked up on PATH when it holds no '/') with `arguments`
// split into words the way Windows splits a command line (blanks separate,
// double quotes group, backslashes escape a quote). Never through a shell: no
// text becomes shell syntax. With `wait` it returns only after the program has
// ended, pumping the window's messages every 50 ms meanwhile. The folder is the
// program's working folder (null: this process's). False when it did not start.
bool File_RunProcess(const char* program, const char* arguments, const char* folder, bool wait);
// Hands the file to the desktop's opener (xdg-open), without a shell; false when
// that could not be started.
bool File_ShellExecute(const char* file, const char* parameters, const char* folder);
// The words of a command-line text, split as File_RunProcess does.
std::vector<std::string> File_SplitArguments(const char* text);
// Collects the programs started without waiting that have ended meanwhile.
void File_ReapChildren();
