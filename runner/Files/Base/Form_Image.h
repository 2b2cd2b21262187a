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
