// Byte buffers: a block of memory with a read/write position through which
// game code, game saves and the value serialiser move binary data.
//
// IBuffer holds the behaviour of every kind; Buffer_Standard is the class of
// the fixed, grow, wrap and vbuffer kinds and adds nothing to it. Multi-byte
// values are little-endian.
#pragma once

#include <cstdint>

#include "Files/Code/Value.h"

enum BufferKind : int32_t {
    BUFFER_FIXED = 0,    // never changes size; a write that does not fit fails with -2
    BUFFER_GROW = 1,     // a write past the end doubles the size until it fits
    BUFFER_WRAP = 2,     // positions wrap round to 0 at the end
    BUFFER_FAST = 3,     // single bytes only (its own class)
    BUFFER_VBUFFER = 4,  // behaves as fixed; vertex data
};

enum BufferDataType : int32_t {
    BUFFER_U8 = 1,
    BUFFER_S8 = 2,
    BUFFER_U16 = 3,
    BUFFER_S16 = 4,
    BUFFER_U32 = 5,
    BUFFER_S32 = 6,
    BUFFER_F16 = 7,  // refused
    BUFFER_F32 = 8,
    BUFFER_F64 = 9,
    BUFFER_BOOL = 10,
    BUFFER_STRING = 11,  // the text and its terminating zero
    BUFFER_U64 = 12,     // the value's 8 payload bytes as they stand
    BUFFER_TEXT = 13,    // the text without a terminator
};

// Bytes of one value of the type; 0 for the string and text types and unknown codes.
int Buffer_TypeSize(int type);

// Results of Write and Read.
constexpr int BUFFER_OK = 0;
constexpr int BUFFER_ERROR_TYPE = -1;     // bad type, f16, or no text to write
constexpr int BUFFER_ERROR_NO_ROOM = -2;  // a write that does not fit a fixed buffer
constexpr double BUFFER_READ_PAST_END = -3.0;  // the value a read past the end gives

class IBuffer {
public:
    // No memory yet, size 0, alignment 1, grow kind: the first write grows it.
    IBuffer();
    // A zero-filled buffer of `size` bytes. The alignment becomes the smallest
    // power of two at least (alignment AND 511), never below 1.
    IBuffer(int32_t size, BufferKind kind, int32_t alignment);
    // A buffer laid over given memory; freed with the buffer only when `owns`.
    IBuffer(void* data, int32_t size, BufferKind kind, int32_t alignment, bool owns);
    virtual ~IBuffer();
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // Writes the value converted to the type at the (aligned) position and
    // advances it: 0, or BUFFER_ERROR_TYPE / BUFFER_ERROR_NO_ROOM.
    virtual int Write(BufferDataType type, Value* value);
    // Reads one value at the (aligned) position into out and advances: 0, or
    // BUFFER_ERROR_TYPE for f16 and unknown types. Past the end out is
    // BUFFER_READ_PAST_END and the result 0.
    virtual int Read(BufferDataType type, Value* out);
    // base 0 from the start, 1 relative, 2 from the end; returns the position.
    virtual int Seek(int base, int offset);
    // New size; min(old, new) bytes kept, the rest zero. The buffer then owns its block.
    virtual void Resize(int32_t newSize);

    void* GetData() const { return m_pData; }
    // Writes the text with type string through the scratch value; null is
    // written as the one-character text of byte 4.
    int WriteString(const char* text);
    // Reads a string into a new memory-manager block for the caller; the
    // one-character text of byte 4 (or no text at all) gives null.
    char* ReadString();

    uint8_t* m_pRawData = nullptr;  // the block from the memory manager
    int32_t m_AllocSize = 0;        // size + alignment
    uint8_t* m_pData = nullptr;     // the first usable byte, aligned
    int32_t m_Size = 0;
    int32_t m_Alignment = 1;
    BufferKind m_Kind = BUFFER_GROW;
    int32_t m_Position = 0;
    int32_t m_UsedSize = 0;    // high-water mark of what was written, never above m_Size
    int32_t m_WrapOffset = 0;  // wrap kind: how far the start lies past an aligned stream position
    int32_t m_UseCount = 0;
    Value m_Scratch;           // numbers and texts pass through it
    bool m_OwnsMemory = true;

protected:
    // Moves the position to the next multiple of the alignment counted from
    // the start of the logical stream; a wrap buffer brings it inside.
    void AlignPosition();
    // Copies bytes at the position, wrapping round for the wrap kind, and
    // advances it.
    void PutBytes(const uint8_t* bytes, int32_t count);
    void GetBytes(uint8_t* bytes, int32_t count);
    // Grow kind: doubles the size until `needed` bytes fit. False when that
    // size cannot be represented.
    bool GrowToFit(int64_t needed);
};

// Fixed, grow, wrap and vbuffer buffers.
class Buffer_Standard : public IBuffer {
public:
    Buffer_Standard(int32_t size, BufferKind kind, int32_t alignment) : IBuffer(size, kind, alignment) {}
};
