// The memory stream and its zlib inflation.
#include "Files/Support/Support_Stream.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Platform/TBitmap.h"
#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"

namespace {

// Implements a growable byte buffer with one position shared by reading and writing, and the file,
// hex text and zlib steps built on it. Write goes through Reserve, which enlarges the buffer or
// turns a borrowed view into an owned copy. m_external marks a view of another stream's bytes,
// made by CopyFrom; the view does not free them, so the source must keep its block for as long as
// the view is used. ZDecompressStream wraps compressed data in such a view and lets Inflate write
// the result into a new stream.
constexpr int64_t INFLATE_CHUNK = 16384;
constexpr int64_t MAX_STREAM_SIZE = INT32_MAX;  // sizes and positions are kept to 32 bits

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

voidpf CStream_ZAlloc(voidpf, uInt items, uInt size) {
    // Two 32-bit factors can overflow 32 bits, so the product is formed in 64.
    uint64_t bytes = static_cast<uint64_t>(items) * size;
    return MemoryManager_Alloc(static_cast<size_t>(bytes), __FILE__, __LINE__, true);
}

void CStream_ZFree(voidpf, voidpf block) { MemoryManager_Free(block); }

}  // namespace

// A size of zero or less allocates nothing; the first successful Write then makes the block.
CStream::CStream(int64_t initialSize) {
    if (initialSize > MAX_STREAM_SIZE) initialSize = MAX_STREAM_SIZE;
    if (initialSize > 0) {
        m_size = initialSize;
        m_data = static_cast<unsigned char*>(
            MemoryManager_Alloc(static_cast<size_t>(initialSize), __FILE__, __LINE__, true));
    }
}

CStream::~CStream() {
    if (!m_external) MemoryManager_Free(m_data);
}

// The position is kept, so a Write after this lands at the old offset unless Seek comes first. A
// view is left untouched.
void CStream::Free() {
    if (m_external) return;
    MemoryManager_Free(m_data);
    m_data = nullptr;
    m_size = 0;
}

// The position is not clamped. Below zero, Read and Write both do nothing; past the end, Read
// gives 0 while Write enlarges the buffer to reach it.
int64_t CStream::Seek(int64_t offset, int origin) {
    switch (origin) {
        case 0: m_position = offset; break;
        case 1: m_position += offset; break;
        case 2: m_position = m_size + offset; break;
        default: break;
    }
    return m_position;
}

// Makes room for count bytes at the position. On failure it returns false with the data, size and
// ownership as they were.
bool CStream::Reserve(int64_t count) {
    // Subtracting from the limit, instead of adding count to the position, keeps a huge count from
    // overflowing.
    if (m_position < 0 || count > MAX_STREAM_SIZE - m_position) return false;
    if (count <= m_size - m_position) return true;
    // Takes the larger of the need and twice the old size: 20 bytes at position 90 of 100 give
    // max(110, 200) = 200. After growth m_size is therefore capacity, and can exceed the bytes
    // written.
    int64_t newSize = std::min(std::max(m_position + count, 2 * m_size), MAX_STREAM_SIZE);
    unsigned char* block;
    if (m_external) {
        // A view never grows the data it shares: it takes a copy of its own.
        block = static_cast<unsigned char*>(MemoryManager_Alloc(static_cast<size_t>(newSize), __FILE__, __LINE__, true));
        if (block && m_size > 0) std::memcpy(block, m_data, static_cast<size_t>(m_size));
    } else {
        block = static_cast<unsigned char*>(MemoryManager_ReAlloc(m_data, static_cast<size_t>(newSize), __FILE__, __LINE__));
        // The block may have been large enough already (after FromHexText): bytes
        // beyond the old size were never written and must read as zero.
        if (block) std::memset(block + m_size, 0, static_cast<size_t>(newSize - m_size));
    }
    if (!block) return false;
    m_data = block;
    m_size = newSize;
    m_external = false;
    return true;
}

int64_t CStream::Read(void* destination, int64_t count) {
    if (!destination || count <= 0 || m_position < 0 || m_position >= m_size) return 0;
    int64_t n = std::min(count, m_size - m_position);
    std::memcpy(destination, m_data + m_position, static_cast<size_t>(n));
    m_position += n;
    return n;
}

int64_t CStream::Write(const void* source, int64_t count) {
    // All or nothing: when Reserve fails, no byte is written and the position stays.
    if (!source || count < 1 || !Reserve(count)) return 0;
    std::memcpy(m_data + m_position, source, static_cast<size_t>(count));
    m_position += count;
    return count;
}

int32_t CStream::ReadInteger() {
    // With fewer than 4 bytes left nothing is consumed and the result is 0, the same as for a
    // stored zero.
    if (m_position < 0 || m_size - m_position < 4) return 0;
    const unsigned char* p = m_data + m_position;
    uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    m_position += 4;
    return static_cast<int32_t>(v);
}

double CStream::ReadReal() {
    if (m_position < 0 || m_size - m_position < 8) return 0.0;
    uint64_t bits = 0;
    // Runs from the last byte down so that the first byte in the stream ends up lowest, the order
    // WriteReal uses whatever the host's byte order.
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | m_data[m_position + i];
    m_position += 8;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void CStream::WriteInteger(int32_t value) {
    unsigned char bytes[4];
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(v >> (8 * i));
    Write(bytes, 4);
}

void CStream::WriteReal(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
    Write(bytes, 8);
}

// Stores a 4-byte length and then the bytes, without a terminating zero. Null is stored like an
// empty text, as length 0.
void CStream::WriteString(const char* text) {
    size_t length = text ? std::strlen(text) : 0;
    if (length > static_cast<size_t>(MAX_STREAM_SIZE)) return;
    WriteInteger(static_cast<int32_t>(length));
    if (length > 0) Write(text, static_cast<int64_t>(length));
}

void CStream::ReadString(char** out) {
    if (!out) return;
    *out = nullptr;
    int64_t length = ReadInteger();
    // A stored length longer than what is left only ever yields what is left (the
    // rest of the text would read as zero bytes), so a corrupt length allocates no
    // more than the stream holds.
    int64_t left = m_position >= 0 && m_position < m_size ? m_size - m_position : 0;
    // A stored empty text therefore reads back as null, so callers have to accept null.
    if (length <= 0) return;
    char* text = static_cast<char*>(
        MemoryManager_Alloc(static_cast<size_t>(std::min(length, left)) + 1, __FILE__, __LINE__, true));
    Read(text, std::min(length, left));
    *out = text;
}

void CStream::ToHexText(char** out) {
    if (!out) return;
    *out = nullptr;
    // Only bytes before the position are converted, since the rest may be unused capacity: at
    // position 3 the text has 6 digits.
    int64_t n = std::min(m_position, m_size);
    if (n <= 0) return;
    static const char digits[] = "0123456789ABCDEF";
    char* text = static_cast<char*>(MemoryManager_Alloc(static_cast<size_t>(2 * n + 1), __FILE__, __LINE__, false));
    for (int64_t i = 0; i < n; ++i) {
        text[2 * i] = digits[m_data[i] >> 4];
        text[2 * i + 1] = digits[m_data[i] & 15];
    }
    text[2 * n] = '\0';
    *out = text;
}

void CStream::FromHexText(const char* text) {
    if (!text || !*text) return;
    size_t length = std::strlen(text);
    int64_t pairs = 0;
    for (size_t i = 0; i + 1 < length; i += 2)
        if (HexDigit(text[i]) >= 0 && HexDigit(text[i + 1]) >= 0) ++pairs;
    pairs = std::min(pairs, MAX_STREAM_SIZE);
    // A borrowed pointer has to be dropped before the reallocation below, which would otherwise
    // resize a block that belongs to another stream.
    if (m_external) {
        m_data = nullptr;
        m_external = false;
    }
    if (pairs > 0)
        m_data = static_cast<unsigned char*>(MemoryManager_ReAlloc(m_data, static_cast<size_t>(pairs), __FILE__, __LINE__));
    m_size = pairs;
    m_position = 0;
    // A pair with a character that is no hex digit decodes as zero bits for it.
    for (int64_t i = 0; i < pairs; ++i) {
        int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
        m_data[i] = static_cast<unsigned char>(((hi < 0 ? 0 : hi) << 4) | (lo < 0 ? 0 : lo));
    }
}

// Copies from the source's position and moves it past what was taken. A count of 0 instead means
// the whole source from its first byte, and is a real copy even when share is set.
void CStream::CopyFrom(CStream* source, int64_t count, bool share) {
    if (!source || source == this || count < 0) return;
    if (count == 0) {
        Write(source->m_data, source->m_size);
        source->m_position = source->m_size;
        return;
    }
    int64_t left = source->m_position >= 0 && source->m_position < source->m_size
                       ? source->m_size - source->m_position
                       : 0;
    int64_t n = std::min(count, left);
    unsigned char* from = n > 0 ? source->m_data + source->m_position : nullptr;
    if (share) {
        // A view of the source's bytes; never more than the source holds.
        if (!m_external) MemoryManager_Free(m_data);
        m_data = from;
        m_size = n;
        // The position ends up behind the bytes, as after a Write, so a reader of the view has to
        // go back to 0 first.
        m_position = n;
        m_external = true;
    } else {
        // With nothing left in the source, from is null and Write does nothing.
        Write(from, n);
    }
    source->m_position += n;
}

// Drops the present contents first, so a name found nowhere leaves the stream without data. A save
// file is preferred to a bundle file of the same name.
void CStream::LoadFromFile(const char* name, int64_t offset) {
    if (!m_external) MemoryManager_Free(m_data);
    m_data = nullptr;
    m_size = 0;
    m_external = false;
    size_t length = 0;
    void* block = nullptr;
    if (LoadSave_SaveFileExists(name))
        block = LoadSave_ReadSaveFile(name, &length);
    else if (LoadSave_BundleFileExists(name))
        block = LoadSave_ReadBundleFile(name, &length);
    if (!block) return;
    int64_t total = static_cast<int64_t>(std::min(length, static_cast<size_t>(MAX_STREAM_SIZE)));
    int64_t from = std::clamp<int64_t>(offset, 0, total);  // an offset past the end gives an empty stream
    if (total - from > 0) {
        m_size = total - from;
        m_data = static_cast<unsigned char*>(MemoryManager_Alloc(static_cast<size_t>(m_size), __FILE__, __LINE__, false));
        std::memcpy(m_data, static_cast<unsigned char*>(block) + from, static_cast<size_t>(m_size));
    }
    MemoryManager_Free(block);
}

// Inflates from the source's position to the destination's. Returns 0 only when zlib reports the
// end of its data, otherwise a zlib error code, or -1 when the destination cannot take the output.
// Output written before a failure stays in the destination.
int CStream::Inflate(CStream* source, CStream* destination) {
    if (!source || !destination) return Z_STREAM_ERROR;
    z_stream zs{};
    zs.zalloc = CStream_ZAlloc;
    zs.zfree = CStream_ZFree;
    int ret = inflateInit(&zs);
    if (ret != Z_OK) return ret;
    unsigned char in[INFLATE_CHUNK];
    unsigned char out[INFLATE_CHUNK];
    do {
        int64_t got = source->Read(in, INFLATE_CHUNK);
        // Input that runs out before zlib's end leaves ret short of Z_STREAM_END, so the last line
        // reports Z_DATA_ERROR.
        if (got == 0) break;
        zs.next_in = in;
        zs.avail_in = static_cast<uInt>(got);
        // A completely filled out buffer may mean that zlib holds more output, so inflate runs
        // again before new input overwrites in.
        do {
            zs.next_out = out;
            zs.avail_out = static_cast<uInt>(INFLATE_CHUNK);
            ret = inflate(&zs, Z_NO_FLUSH);
            // No preset dictionary is ever supplied, so a request for one counts as bad data.
            if (ret == Z_NEED_DICT) ret = Z_DATA_ERROR;
            if (ret == Z_MEM_ERROR || ret == Z_DATA_ERROR || ret == Z_STREAM_ERROR) {
                inflateEnd(&zs);
                return ret;
            }
            int64_t have = INFLATE_CHUNK - zs.avail_out;
            if (have > 0 && destination->Write(out, have) != have) {
                inflateEnd(&zs);
                return -1;
            }
        } while (zs.avail_out == 0);
    } while (ret != Z_STREAM_END);
    inflateEnd(&zs);
    return ret == Z_STREAM_END ? 0 : Z_DATA_ERROR;
}

// Expects a 4-byte length followed by that many bytes of zlib data. The caller owns the returned
// stream. Once the length is accepted the source is moved past the block, even if inflating it
// then fails.
CStream* ZDecompressStream(CStream* source) {
    if (!source) return nullptr;
    int64_t left = source->GetSize() - source->GetPosition();
    int32_t length = left >= 4 ? source->ReadInteger() : 0;
    LogConsole.Output("ZDecompressStream %d\n", length);
    // An empty block holds no zlib data, and a length beyond the source's end
    // would make the view reach past it: both are refused.
    if (length <= 0 || length > source->GetSize() - source->GetPosition()) return nullptr;
    CStream view(0);
    // The length is above zero here, which matters because a count of 0 would copy the whole
    // source instead of making a view.
    view.CopyFrom(source, length, true);
    view.SetPosition(0);
    auto* result = new CStream(0);
    if (CStream::Inflate(&view, result) != 0) {
        delete result;
        return nullptr;
    }
    LogConsole.Output("Done ZDecompressStream\n");
    result->m_size = result->m_position;  // the inflated length, not the grown capacity
    result->m_position = 0;
    return result;
}

// A BMP file read from a stream. It lives with the stream so that the bitmap,
// a bottom-layer type, needs nothing above it.
bool TBitmap::LoadFromStream(CStream* stream) {
    FreeBlock();
    if (!stream || stream->GetPosition() >= stream->GetSize()) return false;
    uint8_t magic[2] = {0, 0};
    if (stream->Read(magic, 2) != 2 || (magic[0] != 'B' || magic[1] != 'M')) return false;
    const int64_t fileSize = stream->GetSize();
    // Also keeps the conversion to size_t below from wrapping on a stream shorter than 2 bytes.
    if (fileSize - 2 < int64_t(BITMAP_HEADER_BYTES)) return false;
    const size_t size = size_t(fileSize - 2);
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(size, "TBitmap", 129, false));
    stream->Seek(2, 0);
    // The block is freed here only when the read or LoadBlock fails; after success this method no
    // longer touches it.
    if (stream->Read(block, int64_t(size)) != int64_t(size) || !LoadBlock(block, size)) {
        MemoryManager_Free(block);
        FreeBlock();
        return false;
    }
    return true;
}
