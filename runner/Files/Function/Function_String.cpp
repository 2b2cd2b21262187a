// String and conversion built-ins, registered by InitMathFunctions. Character
// positions from game code are 1-based and rounded halves to even; the work is
// in Files/Base/String_Utf8.
#include "Files/Function/Function_String.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Base/Common.h"
#include "Files/Base/String_Utf8.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Register.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"
#include "Platform/MemoryManager.h"

namespace {

// A routine that gives text makes its result an empty string first, so one
// that stops early returns the empty string.
void BeginString(Value* result) {
    // The old value is released before its fields are overwritten. A null block with the string
    // kind is how these routines store the empty string.
    Value_Release(result);
    result->str = nullptr;
    result->kind = VALUE_STRING;
}
// The result takes the block (null: the empty string).
void SetStringBlock(Value* result, char* block) {
    // The caller's block is built before this call starts, so the arguments have been read by the
    // time the old result is released. Ownership passes to the result.
    BeginString(result);
    result->str = block;
}
void SetReal(Value* result, double d) { Value_SetReal(result, d); }

using fnarg::HoldsReal;
using fnarg::HoldsString;
using fnarg::Number;
using fnarg::StringText;
// A position or count from game code: rounded, halves to even; wide, so that
// the arithmetic on it (one less for a 1-based position) cannot overflow.
int64_t Position(const Value* args, int i) { return fnarg::RoundedNumber(args, i); }

// Inserting nothing at position 0 yields a fresh block that the caller may edit or hand to a
// result. Empty and null texts both give null, in keeping with the empty-string rule.
char* Duplicate(const char* text) { return text && *text ? String_InsertChars(text, "", 0) : nullptr; }

// ---- conversions ----

void F_Real(Value* result, CInstance*, CInstance*, int, Value* args) { SetReal(result, Value_ToReal(&args[0])); }

void F_String(Value* result, CInstance*, CInstance*, int, Value* args) {
    // The new block from Value_ToString goes straight into the result, with no further copy.
    SetStringBlock(result, Value_ToString(&args[0]));
}

void F_Int64(Value* result, CInstance*, CInstance*, int, Value* args) {
    // The conversion is finished before the result is released, so releasing cannot disturb the
    // value being read.
    const int64_t v = Value_ToInt64(&args[0]);
    Value_Release(result);
    result->v64 = v;
    result->kind = VALUE_INT64;
}

void F_Ptr(Value* result, CInstance*, CInstance*, int, Value* args) {
    // Converts first and releases second, as F_Int64 does.
    const intptr_t v = Value_ToPointer(&args[0]);
    Value_Release(result);
    result->ptr = v;
    result->kind = VALUE_PTR;
}

void F_StringFormat(Value* result, CInstance*, CInstance*, int, Value* args) {
    BeginString(result);
    // A string is given back as a copy, and the total and decimals are not read at all.
    if (HoldsString(args, 0)) {
        result->str = Duplicate(args[0].str);
        return;
    }
    const double x = Code_GetArgReal(args, 0);
    // Both counts are widened to 64 bits so that their sum cannot overflow: 2147483647 plus 2 is
    // still correct before it is clamped.
    const int64_t total = Code_GetArgInt32(args, 1);
    const int64_t decimals = Code_GetArgInt32(args, 2);
    // The width is total plus decimals (not plus one more for the point).
    int64_t width = total + decimals;
    if (width > INT32_MAX) width = INT32_MAX;
    // The lower limit is one above the smallest 32-bit number, so that the width can still be
    // negated within 32 bits.
    if (width < INT32_MIN + 1) width = INT32_MIN + 1;
    result->str = String_FormatReal(x, static_cast<int32_t>(width), static_cast<int32_t>(decimals));
}

void F_Chr(Value* result, CInstance*, CInstance*, int, Value* args) {
    // Truncates the code, where ansi_char rounds: chr(65.9) uses 65 and ansi_char(65.9) uses 66.
    SetStringBlock(result, String_FromCode(Common_TruncToInt32(Number(args, 0))));
}

void F_AnsiChar(Value* result, CInstance*, CInstance*, int, Value* args) {
    BeginString(result);
    // Only the low eight bits count: 321 is 256 plus 65, so it gives byte 65.
    const char byte = static_cast<char>(Common_RoundToInt32(Number(args, 0)) & 0xFF);
    // A zero byte would be a text of length zero, so the result stays the null block and nothing
    // is allocated.
    if (byte != 0) {
        result->str = static_cast<char*>(MemoryManager_Alloc(2, __FILE__, __LINE__, false));
        result->str[0] = byte;
        result->str[1] = 0;
    }
}

void F_Ord(Value* result, CInstance*, CInstance*, int, Value* args) {
    // The decoder receives the address of this local pointer, so it can move it without touching
    // the argument.
    const char* p = StringText(args, 0);
    SetReal(result, p ? String_DecodeUtf8Char(&p) : 0);
}

// ---- operations ----

void F_StringLength(Value* result, CInstance*, CInstance*, int, Value* args) {
    // Counts characters, not bytes: a two-byte UTF-8 character adds 1 here and 2 in
    // string_byte_length.
    SetReal(result, String_Utf8Length(StringText(args, 0)));
}

void F_StringByteLength(Value* result, CInstance*, CInstance*, int, Value* args) {
    const char* s = StringText(args, 0);
    SetReal(result, s ? static_cast<double>(std::strlen(s)) : 0.0);
}

void F_StringPos(Value* result, CInstance*, CInstance*, int, Value* args) {
    SetReal(result, String_Pos(StringText(args, 0), StringText(args, 1)));
}

void F_StringCopy(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    BeginString(result);
    // The result is already the empty string, so a wrong count or kind ends here quietly with that
    // answer.
    if (argc != 3 || !HoldsString(args, 0) || !HoldsReal(args, 1) || !HoldsReal(args, 2)) return;
    const char* s = args[0].str;
    const int64_t index = Position(args, 1), count = Position(args, 2);
    // Turns the 1-based index into a 0-based one; indexes of 1 and below all start at the first
    // character.
    const int64_t i = (index > 1 ? index : 1) - 1;
    int64_t n = count > 0 ? count : 0;
    const int64_t length = String_Utf8Length(s);
    // Cuts the count at the end of the text: for "hello", index 4 and count 5, i is 3 and n drops
    // to 5 - 3 = 2, which gives "lo".
    if (i + n > length) n = length - i;
    // Negative only when the start lies beyond the end. In "hello", index 6 gives n = 0 and a
    // quiet empty string, while index 8 gives n = -2 and the message.
    if (n < 0) {
        std::string text = "string_copy(";
        text += s ? s : "";
        text += ", " + std::to_string(index) + ", " + std::to_string(count) + "): Index is out of bounds";
        Error_ShowAction(text.c_str(), false);
        return;
    }
    result->str = String_CopyChars(s, i, n);
}

// The character index that string_char_at and string_ord_at read: index 0
// and below read the first character.
int64_t CharIndex(const Value* args) {
    const int64_t i = Position(args, 1) - 1;
    // There is no upper limit here; each caller deals with an index past the end in its own way.
    return i > 0 ? i : 0;
}

void F_StringCharAt(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    BeginString(result);
    if (argc != 2 || !HoldsString(args, 0) || !HoldsReal(args, 1)) return;
    result->str = String_CopyChars(args[0].str, CharIndex(args), 1);
}

void F_StringOrdAt(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // The -1 stands for wrong arguments and also for an index past the last character, where the
    // test below finds the terminator.
    SetReal(result, -1.0);
    if (argc != 2 || !HoldsString(args, 0) || !HoldsReal(args, 1)) return;
    const char* p = String_SkipChars(args[0].str, CharIndex(args));
    if (*p) result->real = String_DecodeUtf8Char(&p);
}

void F_StringByteAt(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    SetReal(result, 0.0);
    if (argc != 2 || !HoldsString(args, 0) || !HoldsReal(args, 1)) return;
    const char* s = args[0].str;
    const int64_t length = s ? static_cast<int64_t>(std::strlen(s)) : 0;
    // Without this return the clamping below would use length - 1 = -1 as its upper limit.
    if (length == 0) return;
    int64_t i = Position(args, 1) - 1;
    if (i < 0) i = 0;
    // Indexes outside the text read the nearest end: in "abc", 0 reads the first byte and 9 the
    // third.
    if (i > length - 1) i = length - 1;
    // The byte is read as signed, so values from 128 up come out negative: 0xE9 gives -23.
    result->real = static_cast<int8_t>(s[i]);
}

void F_StringSetByteAt(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    BeginString(result);
    // The copy is made before the checks, so wrong arguments or a bad index give the text back
    // unchanged.
    result->str = Duplicate(StringText(args, 0));
    if (argc != 3 || !HoldsString(args, 0) || !HoldsReal(args, 1) || !HoldsReal(args, 2)) return;
    const int64_t length = result->str ? static_cast<int64_t>(std::strlen(result->str)) : 0;
    const int64_t i = Position(args, 1) - 1;
    // Unlike string_byte_at, an index outside the text is reported and not clamped; with an empty
    // text each index ends here.
    if (i < 0 || i >= length) {
        Error_ShowAction("string_set_byte_at : index beyond end of string", false);
        return;
    }
    // The value is truncated and cut to eight bits: 321.7 writes byte 65. The write goes to the
    // result's own copy, not to the argument.
    result->str[i] = static_cast<char>(Common_TruncToInt32(args[2].real) & 0xFF);
}

void F_StringDelete(Value* result, CInstance*, CInstance*, int, Value* args) {
    BeginString(result);
    result->str = Duplicate(StringText(args, 0));
    const int64_t length = String_Utf8Length(result->str);
    const int64_t i = Position(args, 1) - 1, count = Position(args, 2);
    // Gives back the whole copy when there is nothing to delete. It also stops an empty text, so
    // the block is not null below.
    if (i < 0 || i >= length || count < 1) return;
    // The count is limited to what is left: "hello" with index 4 and count 10 deletes 2 characters
    // and gives "hel".
    String_DeleteChars(result->str, i, count < length - i ? count : length - i);
    // When everything was deleted the block is freed, so that the result is again the null form of
    // the empty string.
    if (!*result->str) {
        MemoryManager_Free(result->str);
        result->str = nullptr;
    }
}

void F_StringInsert(Value* result, CInstance*, CInstance*, int, Value* args) {
    BeginString(result);
    const char* sub = StringText(args, 0);
    const char* s = StringText(args, 1);
    if (!sub || !s) return;  // a missing block (not an empty text) gives the empty string
    // Only the shift from 1-based to 0-based is done here; a position outside the text is left to
    // String_InsertChars.
    result->str = String_InsertChars(s, sub, Position(args, 2) - 1);
}

template <bool upper>
void F_StringCase(Value* result, CInstance*, CInstance*, int, Value* args) {
    BeginString(result);
    // A value that is not a string is not converted: the result is the empty string.
    if (!HoldsString(args, 0)) return;
    result->str = String_ToCase(args[0].str, upper);
}

void F_StringRepeat(Value* result, CInstance*, CInstance*, int, Value* args) {
    SetStringBlock(result, String_Repeat(StringText(args, 0), Position(args, 1)));
}

// The two flags choose which classes of character are kept; the table uses three of the four
// combinations, one for each built-in.
template <bool letters, bool digits>
void F_StringFilter(Value* result, CInstance*, CInstance*, int, Value* args) {
    SetStringBlock(result, String_Filter(StringText(args, 0), letters, digits));
}

// The flag is all that separates string_replace from string_replace_all.
template <bool all>
void F_StringReplace(Value* result, CInstance*, CInstance*, int, Value* args) {
    SetStringBlock(result, String_Replace(StringText(args, 0), StringText(args, 1), StringText(args, 2), all));
}

void F_StringCount(Value* result, CInstance*, CInstance*, int, Value* args) {
    SetReal(result, String_Count(StringText(args, 0), StringText(args, 1)));
}

}  // namespace

char* Value_ToString(const Value* value) { return Value_TextBlock(value); }

void InitStringFunctions() {
    // The number in each row must cover the arguments its function reads: F_StringDelete reads
    // args 0 to 2 without testing argc, so its row has to say 3.
    Function_Register({
        Function_Row<F_Real, 1>("real"),
        Function_Row<F_String, 1>("string"),
        Function_Row<F_Int64, 1>("int64"),
        Function_Row<F_Ptr, 1>("ptr"),
        Function_Row<F_StringFormat, 3>("string_format"),
        Function_Row<F_Chr, 1>("chr"),
        Function_Row<F_AnsiChar, 1>("ansi_char"),
        Function_Row<F_Ord, 1>("ord"),
        Function_Row<F_StringLength, 1>("string_length"),
        Function_Row<F_StringPos, 2>("string_pos"),
        Function_Row<F_StringCopy, 3>("string_copy"),
        Function_Row<F_StringCharAt, 2>("string_char_at"),
        Function_Row<F_StringOrdAt, 2>("string_ord_at"),
        Function_Row<F_StringByteLength, 1>("string_byte_length"),
        Function_Row<F_StringByteAt, 2>("string_byte_at"),
        Function_Row<F_StringSetByteAt, 3>("string_set_byte_at"),
        Function_Row<F_StringDelete, 3>("string_delete"),
        Function_Row<F_StringInsert, 3>("string_insert"),
        Function_Row<F_StringCase<false>, 1>("string_lower"),
        Function_Row<F_StringCase<true>, 1>("string_upper"),
        Function_Row<F_StringRepeat, 2>("string_repeat"),
        Function_Row<F_StringFilter<true, false>, 1>("string_letters"),
        Function_Row<F_StringFilter<false, true>, 1>("string_digits"),
        Function_Row<F_StringFilter<true, true>, 1>("string_lettersdigits"),
        Function_Row<F_StringReplace<false>, 3>("string_replace"),
        Function_Row<F_StringReplace<true>, 3>("string_replace_all"),
        Function_Row<F_StringCount, 2>("string_count"),
    });
}
