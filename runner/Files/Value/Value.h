// Value: the 16-byte tagged value that every variable, argument, result and
// container element holds, and ValueArray, the shared array a value of kind
// VALUE_ARRAY points to.
//
// Ownership in one paragraph: a string belongs to its value alone (copies
// duplicate it), so its owner may append to it in place; an array is shared and reference-counted. Each array records
// one owner, the value allowed to write into it in place; every other holder
// takes a private copy on its first write unless it holds the only reference.
// All storage comes from the memory manager.
#pragma once

#include <cstddef>
#include <cstdint>

struct ValueArray;

// Kinds: the low 24 bits of the kind word.
enum : uint32_t {
    VALUE_REAL = 0,    // 64-bit float
    VALUE_STRING = 1,  // owned zero-terminated UTF-8 text; null is an empty text
    VALUE_ARRAY = 2,   // shared ValueArray
    VALUE_INT64 = 3,
    VALUE_INT32 = 4,      // low 4 bytes of the payload
    VALUE_UNDEFINED = 5,  // no payload
    VALUE_PTR = 6,        // pointer-sized integer
    VALUE_VEC3 = 7,       // recognised by the type tests only
    VALUE_MATRIX = 8,
};

constexpr uint32_t VALUE_KIND_MASK = 0x00FFFFFFu;
// Markers in the top byte: the element of a ds_list holds the index of a nested
// ds_list / ds_map. Operations look at the masked kind; copies keep the markers.
constexpr uint32_t VALUE_MARK_LIST = 0x40000000u;
constexpr uint32_t VALUE_MARK_MAP = 0x80000000u;

// An element index packs row * 32000 + column into one int32 (split by a
// division that truncates towards zero). ARRAY_INDEX_NONE means "the whole value".
constexpr int32_t ARRAY_ROW_STRIDE = 32000;
constexpr int32_t ARRAY_INDEX_NONE = INT32_MIN;

// Arrays nested deeper than this (only a cycle of arrays gets there) are not
// descended into, so text, stored and debug forms stay finite.
constexpr int VALUE_MAX_NESTING = 128;

struct Value {
    union {
        double real = 0.0;
        char* str;
        ValueArray* arr;
        int64_t v64;
        int32_t v32;
        intptr_t ptr;
    };
    uint32_t flags = 0;  // never read by the core; copies leave the destination's alone
    uint32_t kind = VALUE_REAL;

    uint32_t Kind() const { return kind & VALUE_KIND_MASK; }
};
static_assert(sizeof(Value) == 16, "a Value is 16 bytes");
static_assert(offsetof(Value, flags) == 8 && offsetof(Value, kind) == 12, "payload, flags, kind");

// One row of an array: `length` elements (null when 0). Rows are independent,
// so a two-dimensional array is ragged.
struct ValueArrayRow {
    int32_t length;
    Value* elements;
};

struct ValueArray {
    int32_t refCount;     // values that refer to the array
    ValueArrayRow* rows;  // null when there are no rows
    Value* owner;         // the value that may write in place; compared by identity only
    int32_t rowCount;
};

// The last failed element access, for the interpreter's messages.
struct TArrayAccessError {
    bool failed;
    bool variableMissing;  // set and cleared by the variable lookups
    int32_t row;
    int32_t column;
    int32_t rowCount;   // 0 when the value held no array
    int32_t rowLength;  // -1 when the addressed row does not exist
};
extern TArrayAccessError ArrayAccessError;

// The comparison epsilon for reals (math_set_epsilon); shared with the
// interpreter and compiled game code.
extern double g_MathEpsilon;
// The built-in function the interpreter called last; conversion messages name it.
extern const char* g_CurrentBuiltinName;

// ---- Values and arrays --------------------------------------------------

ValueArray* Array_Create(Value* owner);
// One-level copy for copy on write: strings duplicated, nested arrays shared.
ValueArray* Array_Copy(const ValueArray* source, Value* owner);

// What Value_Release does for a string or an array, the kinds that hold a block.
void Value_ReleaseBlock(Value* v);
// Releases the payload only; kind and payload bits are left to the caller. In line: most values
// hold no block, and values are released wherever one is written.
inline void Value_Release(Value* v) {
    const uint32_t kind = v->Kind();
    if (kind == VALUE_STRING || kind == VALUE_ARRAY) Value_ReleaseBlock(v);
}
// Releases the payload and leaves the value VALUE_UNDEFINED (markers dropped,
// flags kept).
inline void Value_Free(Value* v) {
    Value_Release(v);
    v->v64 = 0;
    v->kind = VALUE_UNDEFINED;
}
// dest := a copy of src, releasing what dest held. Safe when src is dest or
// lives inside dest's array.
void Value_Copy(Value* dest, const Value* src);
// Copy that reuses dest's string block and gives dest its own copy of an array
// (variable-list copies).
void Value_CopyInto(Value* dest, const Value* src);

inline void Value_SetReal(Value* v, double d) {
    Value_Release(v);
    v->real = d;
    v->kind = VALUE_REAL;
}
// dest becomes a string holding a copy of text (null stays null).
void Value_SetString(Value* v, const char* text);

// ---- String payloads ------------------------------------------------------------
// A string payload is zero-terminated text in a memory-manager block; blocks
// made by the routines below record their text's length (MemoryManager_
// SetTextLength) and appended ones keep spare room that doubles as they grow.
// Text is what precedes the first zero byte, whatever the block holds after it.

// The length of a string payload's text (null: 0), read from its block when
// the block records it. Only for payloads (and the interpreter's string items):
// other text is measured with strlen.
size_t String_Length(const char* s);
// A new block holding a's first an bytes then b's first bn bytes (no zero
// bytes among them), zero-terminated, its length recorded.
char* String_Join(const char* a, size_t an, const char* b, size_t bn);
// v (a string) := its text followed by b's first bn bytes (no zero bytes among
// them), written in v's own block when it has room, else in one grown to at
// least twice its size. b may lie inside v's text.
void Value_AppendString(Value* v, const char* b, size_t bn);

// Reads the element `index` (or the whole value for ARRAY_INDEX_NONE) into out.
// False, with out the real 0 and ArrayAccessError filled, when it does not exist.
bool Value_GetIndexed(Value* out, Value* source, int32_t index);
// Assigns source to target (ARRAY_INDEX_NONE) or to one of its elements.
void Value_SetIndexed(Value* target, const Value* source, int32_t index);
// Writes one element of the array the value already holds, growing it.
void Value_SetArrayElement(Value* arrayValue, const Value* source, int32_t index);
// Makes the value a private writable array and returns the element's address
// (valid until the array next grows); null for a negative row or column.
Value* Value_GetArrayElementForWrite(Value* v, int32_t index);
// result becomes a one-row array of `count` reals given as doubles after count.
void Value_SetRealArray(Value* result, int count, ...);

// ---- Conversions, text, equality, serialisation ----------------------------

// Appends text to a growable block (*buffer of *capacity bytes, *cursor at its
// terminator). A null *buffer starts a new block.
void TextBuffer_Append(char** cursor, char** buffer, size_t* capacity, const char* text);
// Appends the value's text form (what string() prints).
void Value_AppendText(char** cursor, char** buffer, size_t* capacity, const Value* v);
// A new block holding the value's text form, its length recorded; null for
// the empty text.
char* Value_TextBlock(const Value* v);

// The number a real, int64, int32 or pointer value holds, without messages;
// false (and 0) for other kinds.
bool Value_GetNumber(const Value* v, double* out);
double Value_ToReal(const Value* v);
int64_t Value_ToInt64(const Value* v);
intptr_t Value_ToPointer(const Value* v);
bool Value_Equals(const Value* a, const Value* b);
