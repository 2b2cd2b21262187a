// Values as text and numbers, and equality.
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Common.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Value.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr double TWO_POW_63 = 9223372036854775808.0;

// The whole number of a real when it is one and fits an int64.
bool WholeInt64(double d, int64_t* out) {
    if (!(d >= -TWO_POW_63 && d < TWO_POW_63)) return false;
    int64_t i = static_cast<int64_t>(d);
    if (static_cast<double>(i) != d) return false;
    *out = i;
    return true;
}

// Room for the longest text of a scalar: the largest double with two
// decimals is 312 characters.
constexpr size_t SCALAR_TEXT = 512;

// The text of a real: NaN as a word, whole numbers that fit an int64 as
// integers (negative zero as 0), anything else with two decimals rounded from
// the exact binary value (infinities as inf and -inf), as "%.2f" gives it in
// the C locale. Written into `out` without a terminator; returns its length.
size_t RealText(double d, char* out) {
    int64_t whole;
    if (std::isnan(d)) {
        std::memcpy(out, "NaN", 3);
        return 3;
    }
    std::to_chars_result r = WholeInt64(d, &whole)
                                 ? std::to_chars(out, out + SCALAR_TEXT, whole)
                                 : std::to_chars(out, out + SCALAR_TEXT, d, std::chars_format::fixed, 2);
    return static_cast<size_t>(r.ptr - out);
}

// The text of a value that is not an array, in `scratch` (SCALAR_TEXT bytes)
// or in the value's own string; *length is its length.
const char* ScalarText(const Value* v, char* scratch, size_t* length) {
    const char* text = scratch;
    size_t n = 0;
    switch (v->Kind()) {
        case VALUE_REAL: n = RealText(v->real, scratch); break;
        case VALUE_STRING:
            text = v->str ? v->str : "";
            n = std::strlen(text);
            break;
        case VALUE_INT64:
            n = static_cast<size_t>(std::to_chars(scratch, scratch + SCALAR_TEXT, v->v64).ptr - scratch);
            break;
        case VALUE_INT32:
            n = static_cast<size_t>(std::to_chars(scratch, scratch + SCALAR_TEXT, v->v32).ptr - scratch);
            break;
        case VALUE_UNDEFINED:
            text = "undefined";
            n = 9;
            break;
        case VALUE_PTR: {
            int written = std::snprintf(scratch, SCALAR_TEXT, "%p", reinterpret_cast<void*>(v->ptr));
            n = written > 0 ? static_cast<size_t>(written) : 0;
            break;
        }
        default: break;  // vec3, matrix: no text
    }
    *length = n;
    return text;
}

// TextBuffer_Append of a text whose length is known.
void AppendBytes(char** cursor, char** buffer, size_t* capacity, const char* text, size_t n) {
    size_t used = 1;  // the terminator
    if (*buffer) used += static_cast<size_t>(*cursor - *buffer);
    else *capacity = 0;
    if (*capacity < n + used) {
        size_t grown = n + used + 1;
        if (*capacity * 2 > grown) grown = *capacity * 2;
        *buffer = static_cast<char*>(MemoryManager_ReAlloc(*buffer, grown, __FILE__, __LINE__));
        *capacity = grown;
        *cursor = *buffer + used - 1;
    }
    std::memcpy(*cursor, text, n);
    (*cursor)[n] = 0;
    *cursor += n;
}

void AppendText(char** cursor, char** buffer, size_t* capacity, const Value* v, int depth) {
    if (v->Kind() != VALUE_ARRAY) {
        char scratch[SCALAR_TEXT];
        size_t n;
        const char* text = ScalarText(v, scratch, &n);
        AppendBytes(cursor, buffer, capacity, text, n);
        return;
    }
    TextBuffer_Append(cursor, buffer, capacity, "{ ");
    const ValueArray* a = v->arr;
    if (a && depth >= VALUE_MAX_NESTING) {
        TextBuffer_Append(cursor, buffer, capacity, "...");
        a = nullptr;
    }
    for (int32_t r = 0; a && r < a->rowCount; ++r) {
        TextBuffer_Append(cursor, buffer, capacity, "{ ");
        for (int32_t c = 0; c < a->rows[r].length; ++c) {
            if (c > 0) TextBuffer_Append(cursor, buffer, capacity, ",");
            AppendText(cursor, buffer, capacity, &a->rows[r].elements[c], depth + 1);
        }
        TextBuffer_Append(cursor, buffer, capacity, " }, ");
    }
    TextBuffer_Append(cursor, buffer, capacity, " }");
}

// A double converted to int64 and back gives the integer it came from.
bool RoundTrips(int64_t i, double d) {
    int64_t back;
    return WholeInt64(d, &back) && back == i;
}

}  // namespace

void TextBuffer_Append(char** cursor, char** buffer, size_t* capacity, const char* text) {
    if (!text) text = "";
    AppendBytes(cursor, buffer, capacity, text, std::strlen(text));
}

void Value_AppendText(char** cursor, char** buffer, size_t* capacity, const Value* v) {
    AppendText(cursor, buffer, capacity, v, 0);
}

char* Value_TextBlock(const Value* v) {
    if (v->Kind() == VALUE_ARRAY) {
        char* buffer = nullptr;
        char* cursor = nullptr;
        size_t capacity = 0;
        AppendText(&cursor, &buffer, &capacity, v, 0);
        MemoryManager_SetTextLength(buffer, static_cast<size_t>(cursor - buffer));
        return buffer;
    }
    char scratch[SCALAR_TEXT];
    size_t n;
    const char* text = ScalarText(v, scratch, &n);
    if (n == 0) return nullptr;
    // A little room past the text, so that a short piece appended to it (a
    // separator) fits without growing the block.
    const size_t size = n + 1 < 16 ? 16 : n + 1;
    char* block = static_cast<char*>(MemoryManager_Alloc(size, __FILE__, __LINE__, false));
    std::memcpy(block, text, n);
    block[n] = 0;
    MemoryManager_SetTextLength(block, n);
    return block;
}

bool Value_GetNumber(const Value* v, double* out) {
    switch (v->Kind()) {
        case VALUE_REAL: *out = v->real; return true;
        case VALUE_INT64: *out = static_cast<double>(v->v64); return true;
        case VALUE_INT32: *out = v->v32; return true;
        case VALUE_PTR: *out = static_cast<double>(v->ptr); return true;
        default: *out = 0.0; return false;
    }
}

double Value_ToReal(const Value* v) {
    switch (v->Kind()) {
        case VALUE_REAL: return v->real;
        case VALUE_STRING: return v->str ? std::strtod(v->str, nullptr) : 0.0;
        case VALUE_INT32: return v->v32;
        case VALUE_INT64:
        case VALUE_PTR: {
            const int64_t i = v->Kind() == VALUE_INT64 ? v->v64 : static_cast<int64_t>(v->ptr);
            const double d = static_cast<double>(i);
            if (!RoundTrips(i, d)) Error_Raise("%s conversion results in loss of data", g_CurrentBuiltinName);
            return d;
        }
        default: Error_Raise("%s argument incorrect type", g_CurrentBuiltinName); return 0.0;
    }
}

int64_t Value_ToInt64(const Value* v) {
    switch (v->Kind()) {
        case VALUE_REAL: return Common_TruncToInt64(v->real);
        case VALUE_STRING: return v->str ? std::strtoll(v->str, nullptr, 10) : 0;
        case VALUE_INT64: return v->v64;
        case VALUE_INT32: return v->v32;
        case VALUE_PTR: return static_cast<int64_t>(v->ptr);
        default: Error_Raise("%s argument incorrect type", g_CurrentBuiltinName); return 0;
    }
}

intptr_t Value_ToPointer(const Value* v) {
    // Pointers keep all their bits here: nothing is cut to 32.
    switch (v->Kind()) {
        case VALUE_REAL: return static_cast<intptr_t>(Common_TruncToInt64(v->real));
        case VALUE_STRING: return v->str ? static_cast<intptr_t>(std::strtoull(v->str, nullptr, 16)) : 0;
        case VALUE_INT64: return static_cast<intptr_t>(v->v64);
        case VALUE_INT32: return v->v32;
        case VALUE_PTR: return v->ptr;
        default: Error_Raise("%s argument incorrect type", g_CurrentBuiltinName); return 0;
    }
}

bool Value_Equals(const Value* a, const Value* b) {
    const uint32_t kind = a->Kind();
    if (kind != b->Kind() || kind > VALUE_PTR) return false;
    switch (kind) {
        case VALUE_REAL: return std::fabs(a->real - b->real) < g_MathEpsilon;
        case VALUE_STRING:
            if (a->str == b->str) return true;
            return a->str && b->str && std::strcmp(a->str, b->str) == 0;
        case VALUE_INT64: return a->v64 == b->v64;
        case VALUE_INT32: return a->v32 == b->v32;
        case VALUE_PTR: return a->ptr == b->ptr;
        case VALUE_UNDEFINED: return true;
        default: return false;  // arrays never compare equal, not even to themselves
    }
}
