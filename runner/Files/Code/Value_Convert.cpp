// Values as text and numbers, equality, and the stored form of a value.
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Common.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Value.h"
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

// ---- stored form ----

void WriteNumber(IBuffer* b, BufferDataType type, double d) {
    Value_SetReal(&b->m_Scratch, d);
    b->Write(type, &b->m_Scratch);
}

void WriteBits(IBuffer* b, int64_t bits) {
    Value_SetReal(&b->m_Scratch, 0.0);
    b->m_Scratch.v64 = bits;
    b->Write(BUFFER_U64, &b->m_Scratch);
    b->m_Scratch.real = 0.0;
}

double ReadNumber(IBuffer* b, BufferDataType type) {
    b->Read(type, &b->m_Scratch);
    double d = b->m_Scratch.Kind() == VALUE_REAL ? b->m_Scratch.real : 0.0;
    Value_SetReal(&b->m_Scratch, 0.0);
    return d;
}

int64_t ReadBits(IBuffer* b) {
    b->Read(BUFFER_U64, &b->m_Scratch);
    int64_t bits = b->m_Scratch.v64;
    Value_SetReal(&b->m_Scratch, 0.0);
    return bits;
}

int64_t Remaining(const IBuffer* b) { return static_cast<int64_t>(b->m_Size) - b->m_Position; }

void Serialise(const Value* v, IBuffer* b, int depth) {
    const uint32_t kind = v->Kind();
    const bool marked = (v->kind & ~VALUE_KIND_MASK) != 0;
    // The plain layout stores no payload for integers, pointers and marked
    // kinds; those are stored with VALUE_SERIAL_PAYLOAD and their payload.
    const bool flagged =
        kind == VALUE_INT64 || kind == VALUE_INT32 || kind == VALUE_PTR || (marked && kind <= VALUE_ARRAY);
    const uint32_t word = v->kind | (flagged ? VALUE_SERIAL_PAYLOAD : 0u);
    WriteNumber(b, BUFFER_S32, static_cast<double>(static_cast<int32_t>(word)));
    if (marked && !flagged) return;
    switch (kind) {
        case VALUE_REAL: WriteNumber(b, BUFFER_F64, v->real); break;
        case VALUE_STRING: b->WriteString(v->str); break;
        case VALUE_ARRAY: {
            // A value with no array (or one nested too deep) stores an empty one,
            // so the reader finds the row count it expects.
            const ValueArray* a = depth < VALUE_MAX_NESTING ? v->arr : nullptr;
            WriteNumber(b, BUFFER_S32, a ? a->rowCount : 0);
            for (int32_t r = 0; a && r < a->rowCount; ++r) {
                WriteNumber(b, BUFFER_S32, a->rows[r].length);
                for (int32_t c = 0; c < a->rows[r].length; ++c) Serialise(&a->rows[r].elements[c], b, depth + 1);
            }
            break;
        }
        case VALUE_INT32: WriteNumber(b, BUFFER_S32, v->v32); break;
        case VALUE_INT64: WriteBits(b, v->v64); break;
        case VALUE_PTR: WriteBits(b, static_cast<int64_t>(v->ptr)); break;
        default: break;
    }
}

// Reads a count that is followed by at least 4 bytes per counted item.
bool ReadCount(IBuffer* b, int32_t* count) {
    if (Remaining(b) < 4) return false;
    double d = ReadNumber(b, BUFFER_S32);
    if (d < 0 || d * 4 > static_cast<double>(Remaining(b))) return false;
    *count = static_cast<int32_t>(d);
    return true;
}

bool DeserialiseAt(Value* v, IBuffer* b, int depth);

bool ReadArray(Value* v, IBuffer* b, int depth) {
    ValueArray* a = Array_Create(v);
    v->arr = a;
    int32_t rows;
    if (depth >= VALUE_MAX_NESTING || !ReadCount(b, &rows)) return false;
    if (rows > 0)
        a->rows = static_cast<ValueArrayRow*>(
            MemoryManager_Alloc(static_cast<size_t>(rows) * sizeof(ValueArrayRow), __FILE__, __LINE__, true));
    a->rowCount = rows;
    for (int32_t r = 0; r < rows; ++r) {
        int32_t length;
        if (!ReadCount(b, &length)) return false;
        ValueArrayRow& row = a->rows[r];
        if (length > 0)
            row.elements = static_cast<Value*>(
                MemoryManager_Alloc(static_cast<size_t>(length) * sizeof(Value), __FILE__, __LINE__, true));
        row.length = length;
        for (int32_t c = 0; c < length; ++c) {
            if (!DeserialiseAt(&row.elements[c], b, depth + 1)) return false;
        }
    }
    return true;
}

bool DeserialiseAt(Value* v, IBuffer* b, int depth) {
    if (Remaining(b) < 4) return false;
    uint32_t word = static_cast<uint32_t>(static_cast<int32_t>(ReadNumber(b, BUFFER_S32)));
    const bool flagged = (word & VALUE_SERIAL_PAYLOAD) != 0;
    word &= ~VALUE_SERIAL_PAYLOAD;
    v->v64 = 0;
    v->kind = word;
    // The plain layout chooses by the whole kind word: only 0, 1 and 2 carry more.
    if (!flagged && word > VALUE_ARRAY) return true;
    switch (word & VALUE_KIND_MASK) {
        case VALUE_REAL:
            if (Remaining(b) < 8) return false;
            v->real = ReadNumber(b, BUFFER_F64);
            return true;
        case VALUE_STRING:
            if (Remaining(b) < 1) return false;
            v->str = b->ReadString();
            return true;
        case VALUE_ARRAY: return ReadArray(v, b, depth);
        case VALUE_INT32:
            if (Remaining(b) < 4) return false;
            v->v32 = static_cast<int32_t>(ReadNumber(b, BUFFER_S32));
            return true;
        case VALUE_INT64:
        case VALUE_PTR:
            if (Remaining(b) < 8) return false;
            v->v64 = ReadBits(b);
            return true;
        default: return true;
    }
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

void Value_Serialise(const Value* v, IBuffer* buffer) { Serialise(v, buffer, 0); }

bool Value_Deserialise(Value* v, IBuffer* buffer) {
    Value_Free(v);
    return DeserialiseAt(v, buffer, 0);
}
