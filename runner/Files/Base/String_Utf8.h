// Character-level text operations behind the string built-ins. Texts are UTF-8
// carrying 16-bit character codes (see Common.h); positions and counts are in
// characters, 0-based here. Every routine takes null as the empty text and
// returns a new memory-manager block (null for the empty result) unless stated.
#pragma once

#include <cstddef>
#include <cstdint>

// The first place at or after `text` where the characters of `sub` occur,
// compared character by character; null when there is none or either is
// empty. *charIndex (when given) receives the place's character index.
const char* String_FindChars(const char* text, const char* sub, int* charIndex);
// 1-based character position of sub in text, 0 when none.
int String_Pos(const char* sub, const char* text);
// The address of character `index` (clamped to the end).
const char* String_SkipChars(const char* text, int64_t index);
// `count` characters from character `start`, cut to what is there.
char* String_CopyChars(const char* text, int64_t start, int64_t count);
// text with `count` characters from character `start` removed, in place.
void String_DeleteChars(char* text, int64_t start, int64_t count);
// text with sub inserted before character `index`, clamped to 0 .. length.
char* String_InsertChars(const char* text, const char* sub, int64_t index);
// text with the first (or every) occurrence of sub replaced by replacement;
// matches never overlap and inserted text is not searched again.
char* String_Replace(const char* text, const char* sub, const char* replacement, bool all);
// Places where sub occurs bytewise, overlapping ones included.
int String_Count(const char* sub, const char* text);
// text repeated `times` times.
char* String_Repeat(const char* text, int64_t times);
// Each character mapped through the user's locale's case conversion.
char* String_ToCase(const char* text, bool upper);
// Only the ASCII letters (letters), digits (digits) or both of text.
char* String_Filter(const char* text, bool letters, bool digits);
// The code as one to three UTF-8 bytes (chr): codes up to 127 (negative ones
// included) as their low 7 bits, above 2047 only the low 16 bits.
char* String_FromCode(int32_t code);
// x printed with the C format "%<width>.<precision>f", never overrunning.
char* String_FormatReal(double x, int32_t width, int32_t precision);
