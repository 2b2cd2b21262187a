// Values and arrays: copying, releasing, copy on write, element reads and writes.
#include "Files/Value/Value.h"

#include <cstdarg>
#include <cstring>

#include "Files/Value/Code_Error.h"
#include "Platform/MemoryManager.h"
#include "Platform/MemoryManager_Grow.h"

TArrayAccessError ArrayAccessError{};
double g_MathEpsilon = 1e-10;
const char* g_CurrentBuiltinName = "";

namespace {

// A copy of any text (measured).
char* DuplicateString(const char* s) {
    if (!s) return nullptr;
    return String_Join(s, std::strlen(s), nullptr, 0);
}

// A copy of a string payload (its block may record its length).
char* DuplicatePayload(const char* s) {
    if (!s) return nullptr;
    return String_Join(s, String_Length(s), nullptr, 0);
}

void CopyPayloadBits(Value* dest, const Value* src) { std::memcpy(&dest->v64, &src->v64, sizeof(int64_t)); }

// tmp := src with its own string copy or one more array reference. Ownership
// is not claimed: tmp is a transit value that PlaceCopy moves into its home.
void TakeCopy(Value* tmp, const Value* src) {
    tmp->kind = src->kind;
    switch (src->Kind()) {
        case VALUE_STRING: tmp->str = DuplicatePayload(src->str); break;
        case VALUE_ARRAY:
            tmp->arr = src->arr;
            if (tmp->arr) ++tmp->arr->refCount;
            break;
        default: CopyPayloadBits(tmp, src); break;
    }
}

// Moves a value made by TakeCopy into dest, releasing what dest held; dest
// becomes the owner of an array that has none.
void PlaceCopy(Value* dest, const Value* tmp) {
    Value_Release(dest);
    CopyPayloadBits(dest, tmp);
    dest->kind = tmp->kind;
    if (tmp->Kind() == VALUE_ARRAY && tmp->arr && !tmp->arr->owner) tmp->arr->owner = dest;
}

void Array_Release(ValueArray* a, const Value* holder) {
    if (!a) return;
    if (a->owner == holder) a->owner = nullptr;
    if (--a->refCount >= 1) return;
    for (int32_t r = 0; r < a->rowCount; ++r) {
        ValueArrayRow& row = a->rows[r];
        for (int32_t c = 0; c < row.length; ++c) Value_Free(&row.elements[c]);
        MemoryManager_Free(row.elements);
    }
    MemoryManager_Free(a->rows);
    MemoryManager_Free(a);
}

void SplitIndex(int32_t index, int32_t* row, int32_t* column) {
    *row = index / ARRAY_ROW_STRIDE;
    *column = index % ARRAY_ROW_STRIDE;
}

void FillAccessError(const ValueArray* a, int32_t row, int32_t column) {
    ArrayAccessError.failed = true;
    ArrayAccessError.row = row;
    ArrayAccessError.column = column;
    ArrayAccessError.rowCount = a ? a->rowCount : 0;
    ArrayAccessError.rowLength = (a && row >= 0 && row < a->rowCount) ? a->rows[row].length : -1;
}

void GrowRows(ValueArray* a, int32_t count) {
    if (count <= a->rowCount) return;
    // Grown uncleared: rows are zeroed below as they come into use, and so are
    // elements in GrowRow.
    a->rows = static_cast<ValueArrayRow*>(MemoryManager_GrowBlock(
        a->rows, static_cast<size_t>(count) * sizeof(ValueArrayRow), false, __FILE__, __LINE__));
    std::memset(a->rows + a->rowCount, 0, static_cast<size_t>(count - a->rowCount) * sizeof(ValueArrayRow));
    a->rowCount = count;
}

void GrowRow(ValueArrayRow* row, int32_t length) {
    if (length <= row->length) return;
    const uintptr_t oldBase = reinterpret_cast<uintptr_t>(row->elements);
    row->elements = static_cast<Value*>(MemoryManager_GrowBlock(
        row->elements, static_cast<size_t>(length) * sizeof(Value), false, __FILE__, __LINE__));
    std::memset(static_cast<void*>(row->elements + row->length), 0,
                static_cast<size_t>(length - row->length) * sizeof(Value));
    // Elements that own a nested array are its owner by address: follow the move.
    if (oldBase && oldBase != reinterpret_cast<uintptr_t>(row->elements)) {
        for (int32_t c = 0; c < row->length; ++c) {
            Value& e = row->elements[c];
            if (e.Kind() == VALUE_ARRAY && e.arr &&
                reinterpret_cast<uintptr_t>(e.arr->owner) == oldBase + static_cast<uintptr_t>(c) * sizeof(Value))
                e.arr->owner = &e;
        }
    }
    row->length = length;
}

// Makes v hold an array that it may write in place and returns it: a value
// that is not an array becomes a new one; a shared array that v does not own is
// replaced by a private copy unless v holds the only reference.
ValueArray* MakeWritable(Value* v) {
    if (v->Kind() != VALUE_ARRAY || !v->arr) {
        Value_Release(v);
        v->kind = VALUE_ARRAY;
        v->arr = Array_Create(v);
        return v->arr;
    }
    ValueArray* a = v->arr;
    if (a->owner != v && a->refCount != 1) {
        ValueArray* copy = Array_Copy(a, v);
        Array_Release(a, v);
        v->arr = copy;
        return copy;
    }
    a->owner = v;
    return a;
}

// Moves tmp (made by TakeCopy) into element `index` of a, growing the array.
void StoreElement(ValueArray* a, Value* tmp, int32_t index) {
    int32_t row, column;
    SplitIndex(index, &row, &column);
    if (row < 0 || column < 0) {
        FillAccessError(a, row, column);
        Value_Release(tmp);
        return;
    }
    GrowRows(a, row + 1);
    GrowRow(&a->rows[row], column + 1);
    PlaceCopy(&a->rows[row].elements[column], tmp);
}

}  // namespace

ValueArray* Array_Create(Value* owner) {
    auto* a = static_cast<ValueArray*>(MemoryManager_Alloc(sizeof(ValueArray), __FILE__, __LINE__, true));
    a->refCount = 1;
    a->owner = owner;
    return a;
}

ValueArray* Array_Copy(const ValueArray* source, Value* owner) {
    if (!source) return nullptr;
    ValueArray* a = Array_Create(owner);
    a->rowCount = source->rowCount;
    if (a->rowCount > 0) {
        a->rows = static_cast<ValueArrayRow*>(MemoryManager_Alloc(
            static_cast<size_t>(a->rowCount) * sizeof(ValueArrayRow), __FILE__, __LINE__, true));
    }
    for (int32_t r = 0; r < a->rowCount; ++r) {
        const ValueArrayRow& from = source->rows[r];
        if (from.length <= 0) continue;
        ValueArrayRow& to = a->rows[r];
        to.length = from.length;
        to.elements = static_cast<Value*>(
            MemoryManager_Alloc(static_cast<size_t>(from.length) * sizeof(Value), __FILE__, __LINE__, true));
        for (int32_t c = 0; c < from.length; ++c) Value_Copy(&to.elements[c], &from.elements[c]);
    }
    return a;
}

void Value_ReleaseBlock(Value* v) {
    switch (v->Kind()) {
        case VALUE_STRING: MemoryManager_Free(v->str); break;
        case VALUE_ARRAY: Array_Release(v->arr, v); break;
        default: break;
    }
}

void Value_Copy(Value* dest, const Value* src) {
    if (dest == src) return;
    Value tmp;
    TakeCopy(&tmp, src);
    PlaceCopy(dest, &tmp);
}

void Value_SetString(Value* v, const char* text) {
    char* copy = DuplicateString(text);  // before the release: text may be v's own
    Value_Release(v);
    v->str = copy;
    v->kind = VALUE_STRING;
}

size_t String_Length(const char* s) {
    if (!s) return 0;
    size_t length;
    return MemoryManager_GetTextLength(s, &length) ? length : std::strlen(s);
}

char* String_Join(const char* a, size_t an, const char* b, size_t bn) {
    char* s = static_cast<char*>(MemoryManager_Alloc(an + bn + 1, __FILE__, __LINE__, false));
    if (an) std::memcpy(s, a, an);
    if (bn) std::memcpy(s + an, b, bn);
    s[an + bn] = 0;
    MemoryManager_SetTextLength(s, an + bn);
    return s;
}

void Value_AppendString(Value* v, const char* b, size_t bn) {
    char* s = v->str;
    const size_t an = String_Length(s);
    const size_t need = an + bn + 1;
    const size_t have = MemoryManager_GetSize(s);  // 0 for null and for blocks not made by the manager
    if (need > have) {
        // Where b lies inside the text it moves with the block.
        const uintptr_t from = reinterpret_cast<uintptr_t>(s), at = reinterpret_cast<uintptr_t>(b);
        const bool inside = s && at >= from && at <= from + an;
        const size_t offset = inside ? at - from : 0;
        if (have == 0) {
            char* grown = static_cast<char*>(MemoryManager_Alloc(need < 16 ? 16 : need, __FILE__, __LINE__, false));
            if (an) std::memcpy(grown, s, an);
            MemoryManager_Free(s);  // null, or a block of the C library
            s = grown;
        } else {
            s = static_cast<char*>(MemoryManager_GrowBlock(s, need, true, __FILE__, __LINE__));
        }
        if (inside) b = s + offset;
    }
    if (bn) std::memmove(s + an, b, bn);
    s[an + bn] = 0;
    MemoryManager_SetTextLength(s, an + bn);
    v->str = s;
}

void Value_CopyInto(Value* dest, const Value* src) {
    if (dest == src) return;
    // The new payload is made before anything of dest is released: src may be
    // an element of the array dest holds.
    char* oldString = dest->Kind() == VALUE_STRING ? dest->str : nullptr;
    ValueArray* oldArray = dest->Kind() == VALUE_ARRAY ? dest->arr : nullptr;
    Value next;
    next.kind = src->kind;
    switch (src->Kind()) {
        case VALUE_STRING:
            if (src->str) {
                size_t length = String_Length(src->str);
                if (!oldString || MemoryManager_GetSize(oldString) < length + 1) {
                    MemoryManager_Free(oldString);
                    oldString = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, true));
                }
                std::memcpy(oldString, src->str, length);
                oldString[length] = 0;
                MemoryManager_SetTextLength(oldString, length);
                next.str = oldString;
            } else {
                MemoryManager_Free(oldString);
                next.str = nullptr;
            }
            oldString = nullptr;
            break;
        case VALUE_ARRAY: next.arr = Array_Copy(src->arr, dest); break;
        default: CopyPayloadBits(&next, src); break;
    }
    MemoryManager_Free(oldString);
    Array_Release(oldArray, dest);
    CopyPayloadBits(dest, &next);
    dest->kind = next.kind;
}

bool Value_GetIndexed(Value* out, Value* source, int32_t index) {
    if (source->Kind() != VALUE_ARRAY) {
        if (index != ARRAY_INDEX_NONE) Error_Raise("trying to index a variable which is not an array");
        Value_Copy(out, source);
        return true;
    }
    ValueArray* a = source->arr;
    if (a && !a->owner) a->owner = source;
    if (index == ARRAY_INDEX_NONE) {
        Value_Copy(out, source);
        return true;
    }
    int32_t row, column;
    SplitIndex(index, &row, &column);
    if (a && row >= 0 && row < a->rowCount && column >= 0 && column < a->rows[row].length) {
        Value_Copy(out, &a->rows[row].elements[column]);
        return true;
    }
    FillAccessError(a, row, column);
    Value_SetReal(out, 0.0);
    return false;
}

void Value_SetIndexed(Value* target, const Value* source, int32_t index) {
    if (index == ARRAY_INDEX_NONE) {
        // Plain assignment shares an array; when the target held one, an
        // ownerless source array is claimed by the source first.
        if (target->Kind() == VALUE_ARRAY && source->Kind() == VALUE_ARRAY && source->arr && !source->arr->owner)
            source->arr->owner = const_cast<Value*>(source);
        Value_Copy(target, source);
        return;
    }
    Value tmp;
    TakeCopy(&tmp, source);  // first: making the target writable may free the source
    ValueArray* a = MakeWritable(target);
    if (tmp.Kind() == VALUE_ARRAY && tmp.arr == a) {
        // An array stored into itself would hold itself forever: store a snapshot.
        ValueArray* snapshot = Array_Copy(a, nullptr);
        Array_Release(a, &tmp);
        tmp.arr = snapshot;
    }
    StoreElement(a, &tmp, index);
}

void Value_SetArrayElement(Value* arrayValue, const Value* source, int32_t index) {
    Value tmp;
    TakeCopy(&tmp, source);
    if (arrayValue->Kind() != VALUE_ARRAY || !arrayValue->arr) {
        Value_Release(arrayValue);
        arrayValue->kind = VALUE_ARRAY;
        arrayValue->arr = Array_Create(arrayValue);
    }
    StoreElement(arrayValue->arr, &tmp, index);
}

Value* Value_GetArrayElementForWrite(Value* v, int32_t index) {
    ValueArray* a = MakeWritable(v);
    int32_t row, column;
    SplitIndex(index, &row, &column);
    if (row < 0 || column < 0) {
        FillAccessError(a, row, column);
        return nullptr;
    }
    GrowRows(a, row + 1);
    GrowRow(&a->rows[row], column + 1);
    return &a->rows[row].elements[column];
}

void Value_SetRealArray(Value* result, int count, ...) {
    if (count < 0) count = 0;
    Value_Release(result);
    result->kind = VALUE_ARRAY;
    ValueArray* a = Array_Create(result);
    result->arr = a;
    a->rowCount = 1;
    a->rows = static_cast<ValueArrayRow*>(MemoryManager_Alloc(sizeof(ValueArrayRow), __FILE__, __LINE__, true));
    a->rows[0].length = count;
    if (count > 0)
        a->rows[0].elements = static_cast<Value*>(
            MemoryManager_Alloc(static_cast<size_t>(count) * sizeof(Value), __FILE__, __LINE__, true));
    va_list args;
    va_start(args, count);
    for (int i = 0; i < count; ++i) a->rows[0].elements[i].real = va_arg(args, double);
    va_end(args);
}
