// Common routines shared across the runner: joining and trimming strings,
// UTF-16 narrowing, UTF-8 characters, and the number-to-integer rules.
//
// UTF-8 here carries 16-bit character codes in sequences of one to three
// bytes. Every reader stops at the terminating zero, even inside a sequence.
#pragma once

#include <cmath>
#include <cstdint>

// Joins the non-empty strings among s1 ... s10 into `block` (reallocated; null
// gives a new one) and returns it; null, with the block left alone, when all
// are empty. The block may be passed among the strings: String_Combine(a, a, b)
// appends b to a.
char* String_Combine(char* block, const char* s1, const char* s2 = nullptr, const char* s3 = nullptr,
                     const char* s4 = nullptr, const char* s5 = nullptr, const char* s6 = nullptr,
                     const char* s7 = nullptr, const char* s8 = nullptr, const char* s9 = nullptr,
                     const char* s10 = nullptr);
// *destination := text without leading and trailing characters below code 33
// (its block reused when large enough). A null text frees it and stores null.
void String_AssignTrimmed(char** destination, const char* text);
// *destination := a copy of text (its block reused when large enough). A null
// text frees it and stores null.
void String_Assign(char** destination, const char* text);
// A new block holding a copy of name with its terminator. A null name gives
// null, or a new empty string when emptyForNull.
char* String_CopyName(const char* name, bool emptyForNull = false);
// A new block holding the low byte of each UTF-16 unit; null gives null.
char* String_NarrowFromWide(const uint16_t* wide);

// Decodes one character at *p and advances past it; at the terminator it
// returns 0 and does not advance.
uint16_t String_DecodeUtf8Char(const char** p);
// Writes the character's one to three bytes at *p and advances.
void String_EncodeUtf8Char(char** p, uint16_t code);
int String_Utf8Length(const char* text);
// Compares up to n characters: the difference of the first differing codes, a
// missing character counting as 0; 0 when n characters matched.
int String_Utf8CompareN(const char* a, const char* b, int n);

// Numbers the runner needs as integers. A result outside the int32 (int64)
// range, or NaN, gives the most negative integer, as the processor does.
inline int32_t Common_TruncToInt32(double d) {
    if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(d);
}
inline int64_t Common_TruncToInt64(double d) {
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(d);
}
// Nearest integer, halves to even.
inline int32_t Common_RoundToInt32(double d) {
    double r = std::nearbyint(d);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return INT32_MIN;
    return static_cast<int32_t>(r);
}
