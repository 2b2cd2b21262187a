// The ds tables, the value comparison, the value stream and nested destruction.
#include "Files/Support/Support_Data_Structures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Base/Common.h"
#include "Files/Support/Support_Stream.h"
#include "Files/Value/Value.h"
#include "Platform/MemoryManager.h"

// Holds the global tables that map ids to live containers, and the value operations those
// containers share: comparing, storing, moving, and streaming to and from hex text. Reading checks
// each count against the bytes left before allocating, and a failed read releases what it had
// built. A stored value may be marked as owning a nested list or map; its number is then the id
// and its flags hold a serial, which DS_DestroyNested checks before deleting anything. Access to
// the map table here goes through g_DSMapLock, while the other tables are used without a lock.
double DS_Precision = 1e-08;

DSTable<CDS_Stack> g_DSStacks;
DSTable<CDS_Queue> g_DSQueues;
DSTable<CDS_List> g_DSLists;
DSTable<CDS_Map> g_DSMaps;
DSTable<CDS_Priority> g_DSPriorities;
DSTable<CDS_Grid> g_DSGrids;
// Taken around each use of g_DSMaps in this code, and released before a map taken from the table
// is deleted.
std::recursive_mutex g_DSMapLock;

namespace {

// Nested arrays deeper than this are refused when read and cut when written.
constexpr int MAX_ARRAY_DEPTH = 64;

// Writes a kind word followed by the payload for that kind. The switch tests the full kind, so a
// marked value matches no payload case and only its kind word, marks included, is stored. An array
// that is null or too deep becomes one with zero rows.
void WriteValueDepth(CStream* s, const Value* v, int depth) {
    uint32_t kind = v->kind;
    if (kind == VALUE_ARRAY && (depth >= MAX_ARRAY_DEPTH || !v->arr)) {
        s->WriteInteger(VALUE_ARRAY);
        s->WriteInteger(0);
        return;
    }
    s->WriteInteger(static_cast<int32_t>(kind));
    switch (kind) {
        case VALUE_REAL: s->WriteReal(v->real); break;
        case VALUE_STRING: s->WriteString(v->str); break;
        case VALUE_ARRAY: {
            const ValueArray* a = v->arr;
            s->WriteInteger(a->rowCount);
            for (int32_t r = 0; r < a->rowCount; ++r) {
                s->WriteInteger(a->rows[r].length);
                for (int32_t c = 0; c < a->rows[r].length; ++c) WriteValueDepth(s, &a->rows[r].elements[c], depth + 1);
            }
            break;
        }
        default: break;
    }
}

int64_t BytesLeft(const CStream* s) { return s->GetSize() - s->GetPosition(); }

// A length word with at least `unit` bytes per counted item still in the stream.
bool ReadCount(CStream* s, int64_t unit, int32_t* out) {
    if (BytesLeft(s) < 4) return false;
    int32_t n = s->ReadInteger();
    // The 64-bit product matters for large counts: 600000000 items of 4 bytes would overflow 32
    // bits. Refusing here stops a corrupt length from causing a huge allocation.
    if (n < 0 || static_cast<int64_t>(n) * unit > BytesLeft(s)) return false;
    *out = n;
    return true;
}

// A length of zero succeeds with a null pointer, so callers can end up with a string value whose
// str is null. Otherwise the caller owns the buffer, which has one byte more than the length for
// the terminator.
bool ReadText(CStream* s, char** out) {
    int32_t length;
    if (!ReadCount(s, 1, &length)) return false;
    *out = nullptr;
    if (length == 0) return true;
    char* text = static_cast<char*>(MemoryManager_Alloc(static_cast<size_t>(length) + 1, __FILE__, __LINE__, true));
    s->Read(text, length);
    *out = text;
    return true;
}

// Frees the target first, then fills it. A false return can leave a partly built array in the
// target, which DS_ReadValue releases.
bool ReadValueDepth(Value* t, CStream* s, bool legacy, int depth) {
    Value_Free(t);
    if (BytesLeft(s) < 4) return false;
    uint32_t kind = static_cast<uint32_t>(s->ReadInteger());
    if (legacy) {
        // A legacy record carries both a number and a text whatever its kind: 8 bytes for the real
        // and 4 for the text length are the least that can follow.
        if (BytesLeft(s) < 12) return false;
        double real = s->ReadReal();
        char* text = nullptr;
        if (!ReadText(s, &text)) return false;
        if (kind == VALUE_STRING) {
            t->str = text;
            t->kind = VALUE_STRING;
        } else {
            // Only a number or a text can come out of legacy data.
            MemoryManager_Free(text);
            t->real = real;
            t->kind = VALUE_REAL;
        }
        return true;
    }
    uint32_t low = kind & VALUE_KIND_MASK;
    // Refuses kinds with bits outside the kind mask and the marks, and base kinds above VALUE_PTR.
    if ((kind & ~(VALUE_KIND_MASK | DS_MARKS)) != 0 || low > VALUE_PTR) return false;
    switch (kind) {
        case VALUE_REAL:
            if (BytesLeft(s) < 8) return false;
            t->real = s->ReadReal();
            t->kind = VALUE_REAL;
            return true;
        case VALUE_STRING: {
            char* text = nullptr;
            if (!ReadText(s, &text)) return false;
            t->str = text;
            t->kind = VALUE_STRING;
            return true;
        }
        case VALUE_ARRAY: {
            if (depth >= MAX_ARRAY_DEPTH) return false;
            int32_t rows;
            if (!ReadCount(s, 4, &rows)) return false;
            ValueArray* a = Array_Create(t);
            // Attached to the target before any row is read, so that a failure further down still
            // leaves the array reachable for release.
            t->arr = a;
            t->kind = VALUE_ARRAY;
            if (rows == 0) return true;
            a->rows = static_cast<ValueArrayRow*>(
                MemoryManager_Alloc(static_cast<size_t>(rows) * sizeof(ValueArrayRow), __FILE__, __LINE__, true));
            a->rowCount = rows;
            for (int32_t r = 0; r < rows; ++r) {
                int32_t length;
                // Each cell starts with a four-byte kind word, which gives the smallest possible
                // size per cell.
                if (!ReadCount(s, 4, &length)) return false;
                ValueArrayRow& row = a->rows[r];
                if (length > 0) {
                    row.elements = static_cast<Value*>(
                        MemoryManager_Alloc(static_cast<size_t>(length) * sizeof(Value), __FILE__, __LINE__, true));
                    row.length = length;
                }
                for (int32_t c = 0; c < length; ++c)
                    if (!ReadValueDepth(&row.elements[c], s, false, depth + 1)) return false;
            }
            return true;
        }
        default:
            // Integers, undefined and pointers carry no payload in the stream; a
            // marked value has lost the id it named, so it comes back owning nothing.
            if (low == VALUE_REAL) {
                t->real = 0.0;
                t->kind = VALUE_REAL;
            } else if (low >= VALUE_INT64) {
                t->v64 = 0;
                t->kind = low;
            }
            return true;
    }
}

// Accepts both letter cases; the -1 for anything else is what makes DS_DecodeHexText refuse a
// text.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Returns a pointer into the table's own storage, or null when it has no slots. The caller may
// pass a null count.
template <typename T>
T** SlotsOf(DSTable<T>& table, int32_t* count) {
    if (count) *count = table.count;
    return table.slots.empty() ? nullptr : table.slots.data();
}

template <typename T>
void FreeTable(DSTable<T>& table) {
    for (int32_t i = 0; i < table.count; ++i)
        if (table.Valid(i)) delete table.Release(i);
}

}  // namespace

// The sign is dropped, so -0.5 and 0.5 set the same tolerance.
void DS_SetPrecision(double x) { DS_Precision = std::fabs(x); }

// Returns 0 for equal, and -1 or 1 otherwise. A number sorts before every other kind. Pointers,
// and pairs with no defined order, report 1 merely to say they differ.
int32_t DS_CompareValues(const Value* a, const Value* b) {
    if (a->kind == VALUE_REAL && b->kind == VALUE_REAL) {
        // Both numbers are narrowed to float before subtracting, so 16777217 and 16777216 compare
        // as equal. A difference must be below DS_Precision to count as equal.
        float d = static_cast<float>(a->real) - static_cast<float>(b->real);
        if (DS_Precision > std::fabs(static_cast<double>(d))) return 0;
        return d < 0 ? -1 : 1;
    }
    if (a->kind == VALUE_STRING && b->kind == VALUE_STRING) {
        if (!a->str || !b->str) return 1;
        int c = std::strcmp(a->str, b->str);  // unsigned bytes
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (a->kind == VALUE_REAL) return -1;
    if (a->kind == VALUE_PTR && b->kind == VALUE_PTR) return a->ptr == b->ptr ? 0 : 1;
    return 1;
}

void DS_WriteValue(CStream* stream, const Value* value) { WriteValueDepth(stream, value, 0); }

// On failure the target is released, so callers never receive a half-read value.
bool DS_ReadValue(Value* target, CStream* stream, bool legacy) {
    if (ReadValueDepth(target, stream, legacy, 0)) return true;
    Value_Free(target);
    return false;
}

// Validates the whole text before decoding. "0A1B" becomes two bytes, while "0A1" is refused for
// its odd length and "0G" for its second character. The final size check confirms that the stream
// took every byte.
bool DS_DecodeHexText(const char* text, CStream* stream) {
    if (!text || !*text) return false;
    size_t length = 0;
    for (const char* p = text; *p; ++p, ++length)
        if (HexValue(*p) < 0) return false;
    if (length % 2 != 0 || length / 2 > static_cast<size_t>(INT32_MAX)) return false;
    stream->FromHexText(text);
    return stream->GetSize() == static_cast<int64_t>(length / 2);
}

void DS_StreamToResult(CStream* stream, Value* result) {
    char* text = nullptr;
    stream->ToHexText(&text);
    // The old contents are released before str is overwritten; the new text is handed over to
    // result rather than copied.
    Value_Release(result);
    result->str = text;
    result->kind = VALUE_STRING;
    if (!text) Value_SetString(result, "");
}

// Returns the same block when it is already big enough, and otherwise possibly a new address, so
// callers must store the result and drop old slot pointers. A block of 32 slots asked for 48 grows
// to 64.
Value* DS_GrowValues(Value* items, int64_t slots) {
    size_t need = static_cast<size_t>(slots) * sizeof(Value);
    size_t have = MemoryManager_GetSize(items);
    if (need <= have) return items;
    // At least doubled, through the C library's growth (large blocks are
    // remapped rather than copied); the new slots are cleared and read as real 0.
    return static_cast<Value*>(MemoryManager_ReAlloc(items, std::max(need, have * 2), __FILE__, __LINE__));
}

// Transfers ownership without copying text or arrays. The target must own nothing, because its
// bytes are overwritten unreleased. An array that names src as its owner is pointed at dst
// instead.
void DS_MoveValue(Value* dst, Value* src) {
    std::memcpy(static_cast<void*>(dst), static_cast<const void*>(src), sizeof(Value));
    if (src->Kind() == VALUE_ARRAY && src->arr && src->arr->owner == src) src->arr->owner = dst;
    src->v64 = 0;
    src->kind = VALUE_UNDEFINED;
}

bool DS_ReadValues(CStream* stream, int32_t n, bool legacy, std::vector<Value>* out) {
    out->clear();
    // A value takes at least its four-byte kind word, so this bounds n before the vector is sized.
    if (n < 0 || static_cast<int64_t>(n) * 4 > BytesLeft(stream)) return false;
    out->resize(static_cast<size_t>(n));
    for (auto& v : *out) {
        if (!DS_ReadValue(&v, stream, legacy)) {
            DS_FreeValues(out);
            return false;
        }
        v.flags = 0;
    }
    // The array owners must follow the values when the vector moves them.
    for (auto& v : *out)
        if (v.Kind() == VALUE_ARRAY && v.arr) v.arr->owner = nullptr;
    return true;
}

void DS_FreeValues(std::vector<Value>* values) {
    for (auto& v : *values) Value_Free(&v);
    values->clear();
}

// Flags are carried over only for marked values, where they hold the serial of the nested
// container; for the rest they are reset to 0.
void DS_StoreValue(Value* slot, const Value* source) {
    Value_Copy(slot, source);
    slot->flags = (source->kind & DS_MARKS) ? source->flags : 0;
}

// Deletes the container a marked value owns, and does nothing for unmarked values. A value with
// flags 7 whose id now belongs to a container with serial 9 is left alone, since the id has been
// reused. A serial of 0 skips that check.
void DS_DestroyNested(const Value* stored) {
    uint32_t kind = stored->kind;
    if ((kind & 0xFFFF) != 0 || (kind & DS_MARKS) == 0) return;
    int32_t id = Common_TruncToInt32(stored->real);
    uint32_t serial = stored->flags;
    if (kind & DS_MARK_MAP) {
        CDS_Map* map = nullptr;
        {
            std::lock_guard<std::recursive_mutex> lock(g_DSMapLock);
            CDS_Map* m = g_DSMaps.Get(id);
            if (m && (serial == 0 || m->m_serial == serial)) map = g_DSMaps.Release(id);
        }
        // Runs outside the lock scope above; map is null when the id or serial did not match, and
        // deleting null does nothing.
        delete map;
    } else {
        CDS_List* list = g_DSLists.Get(id);
        if (list && (serial == 0 || list->m_serial == serial)) delete g_DSLists.Release(id);
    }
}

CDS_Stack** DS_GetStacks(int32_t* count) { return SlotsOf(g_DSStacks, count); }
CDS_Queue** DS_GetQueues(int32_t* count) { return SlotsOf(g_DSQueues, count); }
CDS_Priority** DS_GetPriorities(int32_t* count) { return SlotsOf(g_DSPriorities, count); }
CDS_Grid** DS_GetGrids(int32_t* count) { return SlotsOf(g_DSGrids, count); }

bool DS_Exists(int32_t id, int32_t kind) {
    switch (kind) {
        case ds_type_map: {
            std::lock_guard<std::recursive_mutex> lock(g_DSMapLock);
            return g_DSMaps.Valid(id);
        }
        case ds_type_list: return g_DSLists.Valid(id);
        case ds_type_stack: return g_DSStacks.Valid(id);
        case ds_type_queue: return g_DSQueues.Valid(id);
        case ds_type_grid: return g_DSGrids.Valid(id);
        case ds_type_priority: return g_DSPriorities.Valid(id);
        default: return false;
    }
}

template <typename T>
void ResetTable(DSTable<T>& table) {
    table = DSTable<T>();
}

// Deletes every container, then resets the tables. The resets come last because destroying lists
// and maps can still reach into the tables.
void DS_FreeAll() {
    FreeTable(g_DSStacks);
    FreeTable(g_DSQueues);
    FreeTable(g_DSPriorities);
    FreeTable(g_DSGrids);
    // Lists and maps may own each other: destroying one can empty later slots.
    for (int32_t i = 0; i < g_DSLists.count; ++i)
        if (g_DSLists.Valid(i)) delete g_DSLists.Release(i);
    for (int32_t i = 0;; ++i) {
        CDS_Map* map = nullptr;
        {
            std::lock_guard<std::recursive_mutex> lock(g_DSMapLock);
            // The count is read again under the lock on each round, as deleting the previous map
            // happened without it.
            if (i >= g_DSMaps.count) break;
            if (g_DSMaps.Valid(i)) map = g_DSMaps.Release(i);
        }
        delete map;
    }
    // A second pass for lists that are still valid once the maps are gone.
    for (int32_t i = 0; i < g_DSLists.count; ++i)
        if (g_DSLists.Valid(i)) delete g_DSLists.Release(i);
    ResetTable(g_DSStacks);
    ResetTable(g_DSQueues);
    ResetTable(g_DSLists);
    ResetTable(g_DSPriorities);
    ResetTable(g_DSGrids);
    // Held until the function returns, so the map table is replaced under its lock.
    std::lock_guard<std::recursive_mutex> lock(g_DSMapLock);
    ResetTable(g_DSMaps);
}
