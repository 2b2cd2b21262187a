// LoadSaveFile: the stdio-like handle behind the file built-ins. A file is never
// kept open: opening it for reading loads all of it into memory, writes change
// that copy, and closing a file opened for writing stores the whole copy in the
// save area in one piece (through a temporary file, so the last good file
// survives a failed write).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct LoadSaveFile {
    std::vector<uint8_t> bytes;  // the whole file; its size is the file's length
    int64_t position = 0;        // may stand past the end
    bool text = false;           // opened with "t"
    char* name = nullptr;        // where a writable file is stored on close; null otherwise
    bool writing = false;
};

// Largest size a file handle grows to (seeks and writes past it are cut).
constexpr int64_t LOADSAVE_MAX_FILE_SIZE = 0x7FFFFFFF;

// Mode letters, each counting wherever it stands: r read, w write, a append (read,
// write, position at the end), + write, t text (a UTF-8 byte-order mark is
// skipped on reading). A file to read comes from the game folder, else the save
// area. Null when only reading was asked and the file is in neither place.
LoadSaveFile* LoadSave_FOpen(const char* name, const char* mode);
// Stores a writable file (true when that worked or nothing had to be stored) and
// frees the handle. Null is ignored.
bool LoadSave_FClose(LoadSaveFile* file);
int64_t LoadSave_FTell(const LoadSaveFile* file);
// origin 0 start, 1 current, 2 end; a position before the start becomes 0. Any
// other origin leaves the position. Returns the new position.
int64_t LoadSave_FSeek(LoadSaveFile* file, int64_t offset, int origin);
bool LoadSave_FEof(const LoadSaveFile* file);
// At the end, or at a CR or LF.
bool LoadSave_FEoln(const LoadSaveFile* file);
// The byte at the position, which moves on by one; 255 at or past the end (the
// position still moves on).
int LoadSave_FGetc(LoadSaveFile* file);
// Skips white space, then reads the longest decimal number there (sign, digits,
// point, exponent) into *out and moves past it. Returns the characters consumed
// by the number; with no number *out is 0 and the position stays after the space.
int LoadSave_FReadReal(LoadSaveFile* file, double* out);
// fread / fwrite order; the bytes moved. Writing past the end grows the file,
// the gap filled with zeros.
size_t LoadSave_FRead(void* destination, size_t elementSize, size_t count, LoadSaveFile* file);
size_t LoadSave_FWrite(const void* source, size_t elementSize, size_t count, LoadSaveFile* file);
// Writes text with each LF that does not follow a CR turned into CR LF; the bytes written.
size_t LoadSave_FPuts(LoadSaveFile* file, const char* text);
