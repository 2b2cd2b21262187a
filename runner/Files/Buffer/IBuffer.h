// Byte buffers: a block of memory with a read/write position through which
// game code, game saves and the value serialiser move binary data.
//
// IBuffer holds the behaviour of every kind; Buffer_Standard is the class of
// the fixed, grow, wrap and vbuffer kinds and adds nothing to it. Multi-byte
// values are little-endian.
#pragma once

#include <cstdint>

#include "Files/Value/Value.h"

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
// The power of two a requested alignment gives (its low nine bits rounded up,
// at least 1).
int32_t Buffer_AlignmentFor(int32_t requested);
// Whether a buffer of `size` bytes with the alignment fits its 32-bit
// allocation size (size + alignment), computed in 64 bits.
bool Buffer_SizeFits(int64_t size, int32_t alignment);
// The bytes a value is stored as: a number is converted into `scratch`, a text
// is used in place (*bytes points into it). BUFFER_ERROR_TYPE for f16, codes
// outside 1..13 and a string or text type whose value holds no text.
int Buffer_EncodeValue(int type, const Value* value, uint8_t scratch[8], const uint8_t** bytes, int64_t* length);
// Decodes Buffer_TypeSize(type) bytes into out's payload (a real, or the raw
// payload for u64); false for f16 and codes outside 1..12.
bool Buffer_DecodeValue(int type, const uint8_t* bytes, Value* out);

// Results of Write and Read.
constexpr int BUFFER_OK = 0;
constexpr int BUFFER_ERROR_TYPE = -1;     // bad type, f16, or no text to write
constexpr int BUFFER_ERROR_NO_ROOM = -2;  // a write that does not fit a fixed buffer
constexpr double BUFFER_READ_PAST_END = -3.0;  // the value a read past the end gives
constexpr int BUFFER_ERROR_FAST_TYPE = -4;     // Buffer_Fast: any type but u8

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
    // Reads or writes one value at an offset without moving the position or
    // aligning. Out of range (or a negative offset) reads the real 0 and writes
    // nothing; Peek of the string, text and u64 types gives 0; Poke refuses f16
    // and u64. The wrap kind takes the offset modulo the size.
    virtual void Peek(int offset, BufferDataType type, Value* out);
    virtual void Poke(int offset, BufferDataType type, Value* value);
    // Writes the range (negative length: everything) as the whole save-area file
    // `fileName`. True when the file was written.
    virtual bool Save(const char* fileName, int offset, int length);
    // Copies `count` bytes (negative: all) from `srcOffset` of the file (save
    // area first, then the game folder) to `destOffset`. False for a URL or a
    // file found in neither place.
    virtual bool Load(const char* fileName, int srcOffset, int count, int destOffset);
    // out becomes the base64 text of the range.
    virtual void Base64Encode(Value* out, int offset, int length);
    // Decodes the text into the buffer at `destOffset` (exactly the decoded
    // bytes, at most `count` of them, negative: all). False for a null text.
    virtual bool Base64Decode(const char* text, int destOffset, int count);
    // out becomes the lower-case hex digest of the range; the wrap kind reads
    // `length` bytes from the offset round the end. MD5 of a buffer of size 0
    // leaves out alone; SHA1 gives the digest of no bytes.
    virtual void MD5(Value* out, int offset, int length);
    virtual void SHA1(Value* out, int offset, int length);
    // New size; min(old, new) bytes kept, the rest zero. The buffer then owns its
    // block. A negative size is refused.
    virtual void Resize(int32_t newSize);
    // Copies a range of this buffer into `destination` at `destOffset`, growing a
    // grow-kind (or empty) destination and wrapping round wrap-kind sides.
    virtual void Copy(int srcOffset, int length, IBuffer* destination, int destOffset);
    // Repeats one value over a range (negative length: the whole buffer). With a
    // stride of 0 or less the values start at multiples of the alignment, else
    // every `stride` bytes from the offset; the bytes between values are zeroed
    // when `zeroGaps` is set. The position does not move.
    virtual void Fill(int offset, int length, BufferDataType type, Value* value, int stride, bool zeroGaps);
    // Copies a surface's pixels (4 bytes each, row after row, `rowGap` bytes
    // skipped after each row) into the buffer at `offset`, or back. Nothing
    // happens for a surface that does not exist, negative offsets or gaps, or
    // pixels that do not fit. `mode` plays no part.
    virtual void GetSurface(int surfaceId, int mode, int offset, int rowGap);
    virtual void SetSurface(int surfaceId, int offset, int rowGap);

    void* GetData() const { return m_pData; }
    // Writes the text with type string through the scratch value; null is
    // written as the one-character text of byte 4.
    int WriteString(const char* text);
    // Reads a string into a new memory-manager block for the caller; the
    // one-character text of byte 4 (or no text at all) gives null.
    char* ReadString();
    // fwrite- and fread-style transfers of elementSize x count bytes at the
    // position (no alignment); the grow kind grows to exactly what is needed, the
    // wrap kind wraps round, other kinds stop at the end. Returns the bytes moved.
    int WriteBlock(const void* source, int elementSize, int count);
    int ReadBlock(void* destination, int elementSize, int count);
    // A new memory-manager block holding a range of the buffer (negative offset:
    // 0, one at or past the end: the last byte, negative length: the whole size,
    // cut at the end; with `wraps` the offset is taken modulo the size and the
    // range runs round the end). Null with length 0 for an empty buffer.
    void CopyRangeOut(uint8_t** outData, int* outLength, int offset, int length, bool wraps);
    // Copies plain memory in through Buffer_CopyFromMemory; always 1.
    int CopyInFromMemory(const void* source, int sourceSize, int sourceOffset, int count, int destOffset);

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

// The fast kind: single bytes (u8) only; never aligns, grows, wraps or touches
// the used size. Write and Read return BUFFER_ERROR_FAST_TYPE for any other type
// and BUFFER_ERROR_NO_ROOM at the end.
class Buffer_Fast : public IBuffer {
public:
    Buffer_Fast(int32_t size, BufferKind kind, int32_t alignment) : IBuffer(size, kind, alignment) {}
    int Write(BufferDataType type, Value* value) override;
    int Read(BufferDataType type, Value* out) override;
    void Peek(int offset, BufferDataType type, Value* out) override;
    void Poke(int offset, BufferDataType type, Value* value) override;
};

// Copies `count` bytes (negative: the whole source) from plain memory into a
// buffer. A wrapping source takes its offset modulo its size and runs round its
// end; otherwise the offset is clamped inside and the count cut at the end.
// With `grow` the destination is resized to hold the copy; otherwise a wrapping
// destination runs round its end and a plain one cuts the count. Returns the
// destination offset just past the copy, or -1 (null sides, an empty source, or
// a destination offset outside a plain destination).
int Buffer_CopyFromMemory(IBuffer* destination, const void* source, int sourceSize, int sourceOffset, int count,
                          int destOffset, bool grow, bool destWraps, bool sourceWraps);
// The same between two plain blocks (no growth, no used size).
int Buffer_CopyMemoryRegion(void* destination, int destSize, const void* source, int sourceSize, int sourceOffset,
                            int count, int destOffset, bool destWraps, bool sourceWraps);

// How buffers reach surfaces; the graphics layer installs it. Pixels are 4 bytes
// each, rows top to bottom without padding; ReadPixels returns a new
// memory-manager block the caller frees.
struct BufferSurfaceAccess {
    bool (*Exists)(int surfaceId);
    bool (*GetSize)(int surfaceId, int* width, int* height);
    uint8_t* (*ReadPixels)(int surfaceId);
    void (*WritePixels)(int surfaceId, const uint8_t* pixels);
};
// Null: no surface exists.
void Buffer_SetSurfaceAccess(const BufferSurfaceAccess* access);
// True when the installed access knows the surface.
bool Buffer_SurfaceExists(int surfaceId);

// The stored form of a value (Buffer_Value.cpp). Bit set in the stored kind word
// when the value's payload follows the kind although the plain layout stores none
// (integers, pointers, marked kinds).
constexpr uint32_t VALUE_SERIAL_PAYLOAD = 0x10000000u;
void Value_Serialise(const Value* v, IBuffer* buffer);
// Reads a value written by Value_Serialise, replacing what v held. False when
// the stored data is truncated or corrupt (v then holds what could be read).
bool Value_Deserialise(Value* v, IBuffer* buffer);
