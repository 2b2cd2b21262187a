// The numbered file handles of game code: the binary table (file_bin_*), the
// text table (file_text_*) and the one legacy text file (file_open_* and the
// other file_* routines). Ids 1 to 31 are handed out; record 0 of the text table
// is the legacy file. Every name goes through the save-area and game-folder
// mappings; what was written is stored when its file is closed.
//
// The routines report what went wrong as a FileStatus; the built-ins turn it
// into their messages.
#pragma once

#include <cstdint>
#include <string>

enum FileStatus {
    FILE_OK = 0,
    FILE_MAXIMUM,      // ids 1 to 31 are all in use
    FILE_NOT_OPEN,     // the id is outside 1 to 31 or its record is not open
    FILE_READ_ERROR,   // a byte read on a write-only file or past the end
    FILE_NOT_READING,  // the record is not open for reading
    FILE_NOT_WRITING,  // the record is not open for writing
    FILE_OPEN_FAILED,  // the file could not be opened (logged)
    FILE_NO_NAME,      // no name was given
};

constexpr int FILE_HANDLE_COUNT = 32;

// Empty both tables (at each registration of the file built-ins).
void File_InitBinaryTable();
void File_InitTextTable();
// At game end: every open binary file is closed (writable ones stored), and so
// is every text file open for writing, so nothing written is lost.
void File_CloseAll();

// Binary files. Modes: 0 read, 1 write (starts empty), anything else read and
// write (recorded as 2).
FileStatus File_BinOpen(const char* name, int mode, int* id);
FileStatus File_BinRewrite(int id);
FileStatus File_BinClose(int id);
FileStatus File_BinPosition(int id, int64_t* position);
FileStatus File_BinSize(int id, int64_t* size);
FileStatus File_BinSeek(int id, int64_t position);
FileStatus File_BinReadByte(int id, int* byte);
// Nothing happens (and FILE_OK) on a file opened for reading only.
FileStatus File_BinWriteByte(int id, int byte);

// Text files.
FileStatus File_TextOpenFromString(const char* text, int* id);
FileStatus File_TextOpenRead(const char* name, int* id);
FileStatus File_TextOpenWrite(const char* name, int* id);
// A file that is only in the game folder is first copied into the save area.
FileStatus File_TextOpenAppend(const char* name, int* id);
// An id from 1 to 31 that is not open is only marked closed.
FileStatus File_TextClose(int id);
// Up to the line end, which stays unread; at or past the end the one-byte text 255.
FileStatus File_TextReadString(int id, std::string* out);
// Up to and including the next LF; at or past the end the one-byte text 255.
FileStatus File_TextReadln(int id, std::string* out);
FileStatus File_TextReadReal(int id, double* out);
FileStatus File_TextEof(int id, bool* out);
FileStatus File_TextEoln(int id, bool* out);
FileStatus File_TextWriteString(int id, const char* text);
FileStatus File_TextWriteReal(int id, double value);
FileStatus File_TextWriteln(int id);

// "%g " as the game expects it: six significant digits, an exponent of at least
// three digits (1e+006), then one space.
std::string File_FormatReal(double value);

// The legacy file (record 0). It reads and writes like a C stream in text mode
// (CR LF read as LF, LF written as CR LF), but over the same mappings as the
// other files: a file to read is looked for in the save area, then the game
// folder; a file to write goes to the save area and is stored when it is closed.
void File_LegacyOpenRead(const char* name);
FileStatus File_LegacyOpenWrite(const char* name);
FileStatus File_LegacyOpenAppend(const char* name);
void File_LegacyClose();
FileStatus File_LegacyEof(bool* out);
FileStatus File_LegacyReadString(std::string* out);
FileStatus File_LegacyReadln(std::string* out);
FileStatus File_LegacyReadReal(double* out);
FileStatus File_LegacyWriteString(const char* text);
FileStatus File_LegacyWriteReal(double value);
FileStatus File_LegacyWriteln();
