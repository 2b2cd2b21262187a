// The stored form of a value in a buffer: what saves and the variable lists write and read back.
#include <cstdint>

#include "Files/Buffer/IBuffer.h"
#include "Files/Value/Value.h"
#include "Platform/MemoryManager.h"

namespace {

// Turns a value into a kind word followed by its payload, and back, through the buffer's own
// position and scratch value. Serialise and DeserialiseAt mirror each other and recurse through
// array elements, so a change to the layout has to be made in both. With alignment 1 a real takes
// 4 + 8 = 12 bytes, and an array of one row with two reals takes 4 + 4 + 4 + 2 * 12 = 36. The
// reader checks how many bytes are left before it reads, and stops at the first failure.
void WriteNumber(IBuffer* b, BufferDataType type, double d) {
    Value_SetReal(&b->m_Scratch, d);
    b->Write(type, &b->m_Scratch);
}

void WriteBits(IBuffer* b, int64_t bits) {
    // The scratch becomes a plain number before the raw bits replace its payload. WriteNumber
    // would not do here, as a double cannot hold every integer above 2 to the power 53.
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
    // The word passes through a signed integer, and a set top bit survives: 0x80000001 is written
    // as -2147483647 and the reader's casts restore it.
    WriteNumber(b, BUFFER_S32, static_cast<double>(static_cast<int32_t>(word)));
    // Marked kinds outside the flagged set are stored as the kind word alone; DeserialiseAt
    // returns at the matching point.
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
    // The bound stops a damaged count before memory is allocated for it: a count of 3 needs 12
    // bytes after it, so with 11 left it is refused. The product is a double and cannot overflow.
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
    // The count is set only once the zeroed rows exist, so if a later read fails, the rows not
    // reached have length 0.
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
    // The payload is cleared before the kind is set, so a string cut off right after its kind word
    // ends as a null text.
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

void Value_Serialise(const Value* v, IBuffer* buffer) { Serialise(v, buffer, 0); }

bool Value_Deserialise(Value* v, IBuffer* buffer) {
    // The old contents go first, because DeserialiseAt overwrites the payload without freeing it.
    Value_Free(v);
    return DeserialiseAt(v, buffer, 0);
}
