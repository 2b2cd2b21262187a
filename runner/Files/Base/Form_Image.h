// Checked access to the data file image.
//
// The image is untrusted: every offset, size, count and string reference read
// from it goes through these routines, which check it against the image. A
// failed check names the chunk being read and ends the process with exit code 1
// (Form_Corrupt, through the host services), so loaders can read records
// straight through.
#pragma once

#include <cstddef>
#include <cstdint>

void Form_SetImage(uint8_t* image, size_t size);
uint8_t* Form_ImageBase();
size_t Form_ImageSize();

// The chunk whose name corrupt-data messages carry ("GEN8", "ROOM" ...).
void Form_SetCurrentChunk(const char* tag);
const char* Form_CurrentChunk();

// Shows "The data file is corrupt (chunk XXXX): what" and exits with code 1.
[[noreturn]] void Form_Corrupt(const char* what);
// Ends a load that cannot go on: the handler (when set) gets the message, then
// the process exits with code 1.
[[noreturn]] void Form_Fail(const char* message);
// Called by Form_Fail before the process ends; a handler that does not return
// (a test's throws) keeps the process alive.
using FormCorruptHandler = void (*)(const char* message);
void Form_SetCorruptHandler(FormCorruptHandler handler);
FormCorruptHandler Form_GetCorruptHandler();

// True when [offset, offset + length) lies inside the image.
bool Form_InImage(uint64_t offset, uint64_t length);
// The address of `length` bytes at `offset`, checked.
uint8_t* Form_Ptr(uint64_t offset, uint64_t length);
uint32_t Form_U32(uint64_t offset);
int32_t Form_I32(uint64_t offset);
float Form_F32(uint64_t offset);
uint16_t Form_U16(uint64_t offset);
uint8_t Form_U8(uint64_t offset);
void Form_PutU32(uint64_t offset, uint32_t value);
// A string reference: the offset of its first character; the 32-bit length
// stands before it and the text ends with a zero inside the image. 0 gives null.
const char* Form_String(uint32_t reference);
// A count read from the image, checked so that `count` records of
// `recordSize` bytes starting at `offset` fit in the image.
uint32_t Form_Count(uint64_t offset, uint64_t recordSize);
// The offset of an address inside the image.
uint64_t Form_OffsetOf(const void* address);

// The table of entry offsets a resource chunk starts with: a 32-bit count, then `count` 32-bit
// offsets (from the start of the file) of the entries, 0 for an empty slot. The table is checked to
// fit in its chunk and each entry to lie inside it; `noun` names the entries in the messages
// ("sound": "the sound table is truncated", "the sound count runs past the chunk", "a sound entry
// lies outside the chunk"; "an" before a vowel). It reads only what it was given, so a loader
// thread may walk another file's table with it; the Form_ forms below fail the load instead.
class CFormTable {
public:
    // The table of the chunk of `size` bytes at offset `chunk` of `bytes`; `bytes` holds at least
    // the chunk's first 4 bytes and, when the count fits, the whole table. A table that does not fit
    // keeps a count of 0 and its message in Fault().
    CFormTable(const uint8_t* bytes, uint64_t chunk, uint64_t size, const char* noun);

    // Null when the table fits in its chunk, else the message (held by the table).
    const char* Fault() const { return m_fault[0] ? m_fault : nullptr; }
    uint32_t Count() const { return m_count; }
    // Entry i's offset as stored (i < Count()).
    uint32_t Offset(uint32_t i) const;
    // Null when the entry at `offset` is 0 (an empty slot) or its first `length` bytes lie inside
    // the chunk, else the message (held by the table until its next call).
    const char* EntryFault(uint32_t offset, uint64_t length) const;

    // Entry i's offset, 0 for an empty slot; an entry whose first `length` bytes do not lie inside
    // the chunk ends the load (Form_Corrupt).
    uint32_t Entry(uint32_t i, uint64_t length) const;

private:
    const uint8_t* m_table;
    uint64_t m_chunk;
    uint64_t m_end;
    uint32_t m_count = 0;
    const char* m_noun;
    char m_fault[96] = {};
    mutable char m_entryFault[96] = {};
};

// The table of the image's chunk at `chunk` (`size` bytes); a table that does not fit ends the
// load (Form_Corrupt).
CFormTable Form_Table(uint64_t chunk, uint64_t size, const char* noun);
