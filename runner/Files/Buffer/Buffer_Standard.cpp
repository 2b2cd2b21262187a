// The byte buffer behaviour shared by the fixed, grow, wrap and vbuffer kinds.
#include <algorithm>
#include <bit>
#include <climits>
#include <cfloat>
#include <cstring>

#include "Files/Base/Common.h"
#include "Files/Buffer/IBuffer.h"
#include "Platform/MemoryManager.h"

// Stores values as bytes in a memory block and reads them back at a moving position. Write and
// Read first round the position up with AlignPosition, then convert through Buffer_EncodeValue and
// Buffer_DecodeValue and move the bytes with PutBytes and GetBytes. When room runs out, a grow
// buffer is enlarged through GrowToFit and Resize, a wrap buffer carries on at byte 0, and the
// other kinds refuse. m_UsedSize bounds text reads, and m_WrapOffset keeps alignment continuous
// across a wrap.
static_assert(std::endian::native == std::endian::little, "buffers store their bytes little-endian, as in memory");

// Rounds the low nine bits up to a power of two, which the bit masks in AlignUp and AlignPosition
// depend on: 5 gives 8, 0 gives 1, and 512 gives 1 because its low nine bits are zero.
int32_t Buffer_AlignmentFor(int32_t requested) {
    int32_t wanted = requested & 511;
    int32_t a = 1;
    while (a < wanted) a <<= 1;
    return a;
}

// The sum is taken in 64 bits, so a total past INT32_MAX is detected instead of overflowing.
bool Buffer_SizeFits(int64_t size, int32_t alignment) {
    return size >= 0 && size + Buffer_AlignmentFor(alignment) <= INT32_MAX;
}

namespace {

// Moves forward by at most alignment - 1 bytes, which is why blocks are allocated with the
// alignment added to their size. Address 0x1003 with alignment 8 becomes 0x1008.
uint8_t* AlignUp(uint8_t* p, int32_t alignment) {
    uintptr_t u = reinterpret_cast<uintptr_t>(p);
    u = (u + static_cast<uintptr_t>(alignment) - 1) & ~static_cast<uintptr_t>(alignment - 1);
    return reinterpret_cast<uint8_t*>(u);
}

double NumberOf(const Value* v) {
    double d;
    Value_GetNumber(v, &d);
    return d;
}

// Converting a double beyond the float range is undefined, so it becomes an infinity first; NaN
// passes both tests and stays NaN.
float ToFloat(double d) {
    if (d > FLT_MAX) return __builtin_inff();
    if (d < -FLT_MAX) return -__builtin_inff();
    return static_cast<float>(d);
}

// Only the upper end is cut; the callers pass positions that are not negative.
int32_t ClampToInt32(int64_t p) { return p > INT32_MAX ? INT32_MAX : static_cast<int32_t>(p); }

}  // namespace

// 0 stands for both texts, whose length depends on the value, and unknown codes.
int Buffer_TypeSize(int type) {
    switch (type) {
        case BUFFER_U8: case BUFFER_S8: case BUFFER_BOOL: return 1;
        case BUFFER_U16: case BUFFER_S16: case BUFFER_F16: return 2;
        case BUFFER_U32: case BUFFER_S32: case BUFFER_F32: return 4;
        case BUFFER_F64: case BUFFER_U64: return 8;
        default: return 0;
    }
}

IBuffer::IBuffer() = default;

IBuffer::IBuffer(int32_t size, BufferKind kind, int32_t alignment) {
    m_Alignment = Buffer_AlignmentFor(alignment);
    // The block (size + alignment) must fit the 32-bit allocation size: a size
    // that does not is cut to the largest that does.
    if (size < 0) size = 0;
    if (!Buffer_SizeFits(size, alignment)) size = INT32_MAX - m_Alignment;
    m_Kind = kind;
    m_AllocSize = size + m_Alignment;
    m_pRawData = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(m_AllocSize), __FILE__, __LINE__, true));
    // m_pData may lie inside the block, so m_pRawData is kept as the address to free.
    m_pData = AlignUp(m_pRawData, m_Alignment);
    m_Size = m_UsedSize = size;
}

// Uses the given memory in place, without aligning its start, and frees it only when owns is set.
IBuffer::IBuffer(void* data, int32_t size, BufferKind kind, int32_t alignment, bool owns) {
    if (size < 0) size = 0;
    m_Alignment = Buffer_AlignmentFor(alignment);
    m_Kind = kind;
    m_pRawData = m_pData = static_cast<uint8_t*>(data);
    m_Size = m_UsedSize = size;
    m_AllocSize = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(size) + m_Alignment, INT32_MAX));
    m_OwnsMemory = owns;
}

IBuffer::~IBuffer() {
    if (m_OwnsMemory) MemoryManager_Free(m_pRawData);
    m_pRawData = m_pData = nullptr;
    Value_Free(&m_Scratch);
}

// Alignment is counted along the whole stream, not from byte 0 of the block. In a 10-byte wrap
// buffer with alignment 4, position 9 rounds up to 12, which becomes position 2 with a wrap offset
// of 2; their sum, 4, is still a multiple of 4.
void IBuffer::AlignPosition() {
    const int64_t a = m_Alignment;
    int64_t p = m_Position;
    if (a > 1) p = ((p + m_WrapOffset + a - 1) & ~(a - 1)) - m_WrapOffset;
    if (m_Kind == BUFFER_WRAP && m_Size > 0 && p >= m_Size) {
        // Each pass round the end moves the stream's alignment by the size.
        int64_t turns = p / m_Size;
        p -= turns * m_Size;
        m_WrapOffset = static_cast<int32_t>((m_WrapOffset + (turns % a) * (m_Size % a)) % a);
    }
    m_Position = ClampToInt32(p);
}

// Outside the wrap kind nothing is checked here: Write must have made sure that count bytes fit.
void IBuffer::PutBytes(const uint8_t* bytes, int32_t count) {
    if (count <= 0) return;
    if (m_Kind != BUFFER_WRAP) {
        std::memcpy(m_pData + m_Position, bytes, static_cast<size_t>(count));
        m_Position += count;
        if (m_Position > m_UsedSize) m_UsedSize = m_Position > m_Size ? m_Size : m_Position;
        return;
    }
    // Going byte by byte lets a text longer than the buffer pass the end several times,
    // overwriting its own start.
    for (int32_t i = 0; i < count; ++i) {
        m_pData[m_Position++] = bytes[i];
        if (m_Position >= m_Size) {
            m_Position = 0;
            m_WrapOffset = (m_WrapOffset + m_Size) % m_Alignment;
            m_UsedSize = m_Size;  // the write reached the last byte
        }
    }
    if (m_Position > m_UsedSize) m_UsedSize = m_Position;
}

void IBuffer::GetBytes(uint8_t* bytes, int32_t count) {
    if (count <= 0) return;
    if (m_Kind != BUFFER_WRAP) {
        std::memcpy(bytes, m_pData + m_Position, static_cast<size_t>(count));
        m_Position += count;
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        bytes[i] = m_pData[m_Position++];
        if (m_Position >= m_Size) {
            m_Position = 0;
            m_WrapOffset = (m_WrapOffset + m_Size) % m_Alignment;
        }
    }
}

bool IBuffer::GrowToFit(int64_t needed) {
    const int64_t limit = static_cast<int64_t>(INT32_MAX) - m_Alignment;
    if (needed > limit) return false;
    // Doubling from 0 would never get anywhere, so an empty buffer starts from 1. Size 10 with 25
    // needed goes to 20, then 40.
    int64_t size = m_Size > 0 ? m_Size : 1;
    while (size < needed) size *= 2;
    // Near the limit doubling would overshoot, so the exact size is taken.
    if (size > limit) size = needed;
    Resize(static_cast<int32_t>(size));
    return true;
}

// Numbers are encoded into scratch, but for texts *bytes points into the value itself, so it must
// be used while the value is still alive.
int Buffer_EncodeValue(int type, const Value* value, uint8_t scratch[8], const uint8_t** bytes, int64_t* length) {
    *bytes = scratch;
    *length = Buffer_TypeSize(type);
    const double d = NumberOf(value);
    switch (type) {
        // Only the low byte is kept: 300 is stored as 44 and -1 as 255.
        case BUFFER_U8: case BUFFER_S8: scratch[0] = static_cast<uint8_t>(Common_TruncToInt32(d)); break;
        case BUFFER_U16: case BUFFER_S16: {
            uint16_t u = static_cast<uint16_t>(Common_TruncToInt32(d));
            std::memcpy(scratch, &u, 2);
            break;
        }
        case BUFFER_U32: {
            // Goes through 64 bits because the upper half of the range, such as 3000000000, does
            // not fit an int32.
            uint32_t u = static_cast<uint32_t>(Common_TruncToInt64(d));
            std::memcpy(scratch, &u, 4);
            break;
        }
        case BUFFER_S32: {
            int32_t s = Common_TruncToInt32(d);
            std::memcpy(scratch, &s, 4);
            break;
        }
        case BUFFER_F32: {
            float f = ToFloat(d);
            std::memcpy(scratch, &f, 4);
            break;
        }
        case BUFFER_F64: std::memcpy(scratch, &d, 8); break;
        case BUFFER_BOOL: scratch[0] = d > 0.5 ? 1 : 0; break;
        // Copies the value's own first 8 bytes without converting them to a number;
        // Buffer_DecodeValue puts them back the same way.
        case BUFFER_U64: std::memcpy(scratch, value, 8); break;
        case BUFFER_STRING: case BUFFER_TEXT:
            if (value->Kind() != VALUE_STRING || !value->str) return BUFFER_ERROR_TYPE;
            *bytes = reinterpret_cast<const uint8_t*>(value->str);
            *length = static_cast<int64_t>(std::strlen(value->str)) + (type == BUFFER_STRING ? 1 : 0);
            break;
        default: return BUFFER_ERROR_TYPE;  // f16 and unknown codes
    }
    return *length > INT32_MAX ? BUFFER_ERROR_TYPE : BUFFER_OK;
}

// Sets only the payload; the kind stays as the caller prepared it, a real in the case of
// IBuffer::Read.
bool Buffer_DecodeValue(int type, const uint8_t* b, Value* out) {
    switch (type) {
        case BUFFER_U8: out->real = b[0]; break;
        case BUFFER_S8: out->real = static_cast<int8_t>(b[0]); break;
        case BUFFER_U16: { uint16_t u; std::memcpy(&u, b, 2); out->real = u; break; }
        case BUFFER_S16: { int16_t s; std::memcpy(&s, b, 2); out->real = s; break; }
        case BUFFER_U32: { uint32_t u; std::memcpy(&u, b, 4); out->real = u; break; }
        case BUFFER_S32: { int32_t s; std::memcpy(&s, b, 4); out->real = s; break; }
        case BUFFER_F32: { float f; std::memcpy(&f, b, 4); out->real = f; break; }
        case BUFFER_F64: std::memcpy(&out->real, b, 8); break;
        case BUFFER_BOOL: out->real = b[0]; break;
        case BUFFER_U64: std::memcpy(&out->v64, b, 8); break;  // the payload bytes as they stand
        default: return false;  // f16 and unknown codes
    }
    return true;
}

int IBuffer::Write(BufferDataType type, Value* value) {
    // Runs before the checks, so even a refused write can leave the position moved up to the next
    // boundary.
    AlignPosition();
    if (m_Position >= m_Size && m_Kind != BUFFER_GROW) return BUFFER_ERROR_NO_ROOM;
    if (type < BUFFER_U8 || type > BUFFER_TEXT) return BUFFER_ERROR_TYPE;

    uint8_t scratch[8];
    const uint8_t* bytes;
    int64_t length;
    if (Buffer_EncodeValue(type, value, scratch, &bytes, &length) != BUFFER_OK) return BUFFER_ERROR_TYPE;
    if (m_Position + length > m_Size) {
        if (m_Kind == BUFFER_GROW) {
            if (!GrowToFit(m_Position + length)) return BUFFER_ERROR_NO_ROOM;
        } else if (m_Kind != BUFFER_WRAP) {
            return BUFFER_ERROR_NO_ROOM;  // a value is never written in part
        }
    }
    PutBytes(bytes, static_cast<int32_t>(length));
    return BUFFER_OK;
}

int IBuffer::Read(BufferDataType type, Value* out) {
    Value_SetReal(out, 0.0);
    AlignPosition();
    if (m_Position >= m_Size) {
        // Reading past the end is reported through this value, not through the return code.
        out->real = BUFFER_READ_PAST_END;
        return BUFFER_OK;
    }
    if (type == BUFFER_STRING || type == BUFFER_TEXT) {
        // Up to the first zero or the end of what was written, never wrapping.
        int32_t end = m_Position;
        while (end < m_UsedSize && m_pData[end] != 0) ++end;
        const int32_t length = end > m_Position ? end - m_Position : 0;
        char* text = static_cast<char*>(MemoryManager_Alloc(static_cast<size_t>(length) + 1, __FILE__, __LINE__, false));
        std::memcpy(text, m_pData + m_Position, static_cast<size_t>(length));
        text[length] = 0;
        out->str = text;
        out->kind = VALUE_STRING;
        // Steps over the terminating zero as well: a 5-character text at position 0 leaves the
        // position at 6.
        m_Position = ClampToInt32(static_cast<int64_t>(m_Position) + length + 1);
        return BUFFER_OK;
    }
    const int32_t n = Buffer_TypeSize(type);
    if (static_cast<int64_t>(m_Position) + n > m_Size && m_Kind != BUFFER_WRAP) {
        out->real = BUFFER_READ_PAST_END;
        return BUFFER_OK;
    }
    uint8_t b[8] = {};
    GetBytes(b, n);
    // f16 (its bytes consumed) and unknown codes
    return Buffer_DecodeValue(type, b, out) ? BUFFER_OK : BUFFER_ERROR_TYPE;
}

int IBuffer::Seek(int base, int offset) {
    switch (base) {
        case 0:
            // May lie beyond the end; a wrap buffer folds it back at its next Write or Read.
            m_Position = offset < 0 ? 0 : offset;
            m_WrapOffset = 0;
            break;
        case 1: {
            int64_t p = static_cast<int64_t>(m_Position) + offset;
            if (m_Kind != BUFFER_WRAP || m_Size <= 0) {
                m_Position = p < 0 ? 0 : ClampToInt32(p);
                break;
            }
            const int64_t a = m_Alignment;
            if (p < 0) {
                // Rounds up to the number of whole turns that brings p back to 0 or more. With
                // size 10, position 2 and offset -15, p is -13, two turns are added and the
                // position becomes 7.
                int64_t turns = (-p + m_Size - 1) / m_Size;
                p += turns * m_Size;
                // Going back a turn subtracts the size from the wrap offset; adding its complement
                // modulo the alignment does the same without going negative.
                m_WrapOffset = static_cast<int32_t>((m_WrapOffset + (turns % a) * ((a - m_Size % a) % a)) % a);
            } else if (p >= m_Size) {
                int64_t turns = p / m_Size;
                p -= turns * m_Size;
                m_WrapOffset = static_cast<int32_t>((m_WrapOffset + (turns % a) * (m_Size % a)) % a);
            }
            m_Position = static_cast<int32_t>(p);
            break;
        }
        case 2:
            if (offset < 0) offset = 0;
            // The offset counts backwards from the end: 3 in a 10-byte buffer gives 7, and
            // anything beyond the size gives 0.
            m_Position = m_Size - (offset < m_Size ? offset : m_Size);
            m_WrapOffset = 0;
            break;
        default: break;
    }
    return m_Position;
}

void IBuffer::Resize(int32_t newSize) {
    if (newSize < 0 || newSize > INT32_MAX - m_Alignment) return;  // refused: the buffer stays as it is
    const int32_t alloc = newSize + m_Alignment;
    auto* raw = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(alloc), __FILE__, __LINE__, true));
    uint8_t* data = AlignUp(raw, m_Alignment);
    // The old bytes must be copied before their block is freed below.
    if (m_pData) std::memcpy(data, m_pData, static_cast<size_t>(m_Size < newSize ? m_Size : newSize));
    if (m_OwnsMemory) MemoryManager_Free(m_pRawData);
    m_pRawData = raw;
    m_pData = data;
    m_AllocSize = alloc;
    m_Size = newSize;
    // The new block belongs to the buffer even if the old one was borrowed; a borrowed block is
    // left to its owner.
    m_OwnsMemory = true;
    // A position at or past the new end starts over at 0, not at the end.
    if (m_Position >= newSize) {
        m_Position = 0;
        m_WrapOffset = 0;
    }
    if (m_Position > m_UsedSize) m_UsedSize = m_Position;
    if (m_UsedSize > newSize) m_UsedSize = newSize;
}

int IBuffer::WriteString(const char* text) {
    // The scratch value lends the text to Write for the call; it owns nothing.
    Value_Release(&m_Scratch);
    // Null is stored as a text of the single character 4, which ReadString turns back into null.
    m_Scratch.str = const_cast<char*>(text ? text : "\x04");
    m_Scratch.kind = VALUE_STRING;
    int result = Write(BUFFER_STRING, &m_Scratch);
    // Turned back into a number so that a later release of the scratch value does not free the
    // caller's text.
    m_Scratch.real = 0.0;
    m_Scratch.kind = VALUE_REAL;
    return result;
}

// The caller owns the returned text. At the end of the buffer Read leaves a number instead of a
// text, and the result is null.
char* IBuffer::ReadString() {
    Read(BUFFER_STRING, &m_Scratch);
    char* text = nullptr;
    if (m_Scratch.Kind() == VALUE_STRING) text = m_Scratch.str;  // handed to the caller
    else Value_Release(&m_Scratch);
    m_Scratch.real = 0.0;
    m_Scratch.kind = VALUE_REAL;
    if (text && text[0] == 4 && text[1] == 0) {
        MemoryManager_Free(text);
        return nullptr;
    }
    return text;
}
