// Byte buffers: access at an offset (Peek, Poke, Fill) and fwrite-style blocks
// at the position.
#include <algorithm>
#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Platform/MemoryManager.h"

namespace {

// The index of a wrap buffer's byte for a stream offset (any sign).
int64_t WrapIndex(int64_t offset, int64_t size) {
    int64_t r = offset % size;
    return r < 0 ? r + size : r;
}

// A wrap buffer's fill walks the range as a chain of steps, each starting at
// a byte of the buffer: a value of `valueLength` bytes (then its stride's gap),
// or, without a stride, the gap up to the next aligned start. Which step comes
// next depends only on the byte it starts at, so past some point the chain
// repeats, and each turn of the cycle writes the same bytes again. The cycle
// is found (Brent's method, in at most three steps per byte of the buffer) and
// its turns are skipped where they only repeat the bytes later turns write.
struct FillWalk {
    int64_t size, alignment, valueLength, stride;

    int64_t StepLength(int64_t at) const {
        if (stride > 0) return stride;
        return at % alignment != 0 ? alignment - at % alignment : valueLength;
    }
    int64_t Next(int64_t at) const { return (at + StepLength(at)) % size; }

    // Where the walk from byte `start` may jump, and by how many bytes, so that
    // what is left of a `total`-byte range ends exactly as the whole would:
    // at least one full cycle and one full pass of the buffer stay to run after
    // the jump. Returns false when nothing is worth skipping.
    bool Skip(int64_t start, int64_t total, int64_t* jumpAt, int64_t* jumpBy) const {
        const int64_t longestStep = std::max({valueLength, alignment, stride});
        if (total / 4 <= size + longestStep) return false;
        int64_t power = 1, cycleSteps = 1;
        int64_t tortoise = start, hare = Next(start);
        while (tortoise != hare) {
            if (power == cycleSteps) {
                tortoise = hare;
                power *= 2;
                cycleSteps = 0;
            }
            hare = Next(hare);
            ++cycleSteps;
        }
        tortoise = hare = start;
        for (int64_t i = 0; i < cycleSteps; ++i) hare = Next(hare);
        int64_t lead = 0;  // bytes walked before the cycle begins
        while (tortoise != hare) {
            lead += StepLength(tortoise);
            tortoise = Next(tortoise);
            hare = Next(hare);
        }
        int64_t cycle = 0;  // bytes of one turn, a multiple of the size
        for (int64_t i = 0, at = tortoise; i < cycleSteps; ++i, at = Next(at)) cycle += StepLength(at);
        const int64_t keep = cycle + size + 2 * longestStep;
        if (total - lead <= keep + cycle) return false;
        *jumpAt = lead;
        *jumpBy = (total - lead - keep) / cycle * cycle;
        return true;
    }
};

}  // namespace

void IBuffer::Peek(int offset, BufferDataType type, Value* out) {
    Value_SetReal(out, 0.0);
    if (offset < 0 || m_Size <= 0 || type < BUFFER_U8 || type > BUFFER_BOOL || type == BUFFER_F16) return;
    const int n = Buffer_TypeSize(type);
    uint8_t b[8] = {};
    if (m_Kind == BUFFER_WRAP) {
        int64_t p = WrapIndex(offset, m_Size);
        for (int i = 0; i < n; ++i) b[i] = m_pData[(p + i) % m_Size];
    } else {
        if (static_cast<int64_t>(offset) + n > m_Size) return;
        std::memcpy(b, m_pData + offset, static_cast<size_t>(n));
    }
    Buffer_DecodeValue(type, b, out);
}

void IBuffer::Poke(int offset, BufferDataType type, Value* value) {
    if (offset < 0 || m_Size <= 0 || type < BUFFER_U8 || type > BUFFER_TEXT || type == BUFFER_F16 ||
        type == BUFFER_U64)
        return;
    uint8_t scratch[8];
    const uint8_t* bytes;
    int64_t n;
    // A string or text type with a number has no text to write: nothing happens.
    if (Buffer_EncodeValue(type, value, scratch, &bytes, &n) != BUFFER_OK || n <= 0) return;
    int64_t p = offset;
    if (m_Kind == BUFFER_WRAP) {
        p = WrapIndex(offset, m_Size);
        for (int64_t i = 0; i < n; ++i) m_pData[(p + i) % m_Size] = bytes[i];
    } else {
        if (p + n > m_Size) return;  // never written in part
        std::memmove(m_pData + p, bytes, static_cast<size_t>(n));
    }
    m_UsedSize = static_cast<int32_t>(std::max<int64_t>(m_UsedSize, std::min<int64_t>(p + n, m_Size)));
}

void IBuffer::Fill(int offset, int length, BufferDataType type, Value* value, int stride, bool zeroGaps) {
    if (m_Size <= 0 || type < BUFFER_U8 || type > BUFFER_TEXT || type == BUFFER_F16 || type == BUFFER_U64) return;
    uint8_t scratch[8];
    const uint8_t* bytes;
    int64_t n;
    if (Buffer_EncodeValue(type, value, scratch, &bytes, &n) != BUFFER_OK || n <= 0) return;
    const int64_t size = m_Size;
    int64_t start = offset;
    int64_t total = length < 0 ? size : length;
    if (m_Kind == BUFFER_WRAP) {
        start = WrapIndex(offset, size);
    } else {
        if (offset < 0 || offset >= size) return;
        total = std::min(total, size - start);
    }
    if (stride > 0) n = std::min<int64_t>(n, stride);

    // `done` counts the bytes of the range walked so far; byte i of the range
    // lies at (start + i) modulo the size.
    auto gap = [&](int64_t from, int64_t count) {
        if (!zeroGaps) return;
        for (int64_t i = 0; i < count; ++i) m_pData[(start + from + i) % size] = 0;
    };
    int64_t done = 0;
    int64_t jumpAt = -1, jumpBy = 0;
    if (m_Kind == BUFFER_WRAP &&
        !FillWalk{size, m_Alignment, n, stride}.Skip(start, total, &jumpAt, &jumpBy))
        jumpAt = -1;
    while (done < total) {
        if (done == jumpAt) done += jumpBy;  // whole turns of the cycle: the same bytes again
        int64_t at = (start + done) % size;
        if (stride <= 0 && at % m_Alignment != 0) {
            int64_t skip = std::min(m_Alignment - at % m_Alignment, total - done);
            gap(done, skip);
            done += skip;
            continue;
        }
        if (total - done < n) {  // too short for one more value
            gap(done, total - done);
            done = total;
            break;
        }
        for (int64_t i = 0; i < n; ++i) m_pData[(at + i) % size] = bytes[i];
        done += n;
        if (stride > 0) {
            int64_t skip = std::min<int64_t>(stride - n, total - done);
            gap(done, skip);
            done += skip;
        }
    }
    m_UsedSize = static_cast<int32_t>(std::max<int64_t>(m_UsedSize, std::min(start + done, size)));
}

int IBuffer::WriteBlock(const void* source, int elementSize, int count) {
    const int64_t bytes = static_cast<int64_t>(elementSize) * count;
    if (!source || elementSize <= 0 || count <= 0 || bytes > INT32_MAX) return 0;
    const auto* src = static_cast<const uint8_t*>(source);
    uint8_t* copy = nullptr;
    int64_t written;
    if (m_Kind == BUFFER_GROW) {
        int64_t p = m_Position < 0 ? 0 : m_Position;
        if (p + bytes > m_Size) {
            if (p + bytes > static_cast<int64_t>(INT32_MAX) - m_Alignment) return 0;
            // Bytes that lie in this buffer must survive the resize.
            if (src + bytes > m_pRawData && src < m_pRawData + m_AllocSize) {
                copy = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(bytes), __FILE__, __LINE__, false));
                std::memcpy(copy, src, static_cast<size_t>(bytes));
                src = copy;
            }
            Resize(static_cast<int32_t>(p + bytes));
        }
        std::memmove(m_pData + p, src, static_cast<size_t>(bytes));
        m_Position = static_cast<int32_t>(p + bytes);
        written = bytes;
    } else if (m_Kind == BUFFER_WRAP) {
        if (m_Size <= 0) return 0;
        int64_t p = WrapIndex(m_Position, m_Size);
        for (int64_t left = bytes; left > 0;) {
            int64_t chunk = std::min<int64_t>(left, m_Size - p);
            std::memmove(m_pData + p, src, static_cast<size_t>(chunk));
            src += chunk;
            left -= chunk;
            p += chunk;
            if (p == m_Size) {
                p = 0;
                m_UsedSize = m_Size;  // the write reached the last byte
            }
        }
        m_Position = static_cast<int32_t>(p);
        written = bytes;
    } else {
        int64_t p = m_Position < 0 ? 0 : m_Position;
        if (p >= m_Size) return 0;
        written = std::min<int64_t>(bytes, m_Size - p);
        std::memmove(m_pData + p, src, static_cast<size_t>(written));
        m_Position = static_cast<int32_t>(p + written);
    }
    MemoryManager_Free(copy);
    if (m_Position > m_UsedSize) m_UsedSize = std::min(m_Position, m_Size);
    return static_cast<int>(written);
}

int IBuffer::ReadBlock(void* destination, int elementSize, int count) {
    const int64_t bytes = static_cast<int64_t>(elementSize) * count;
    if (!destination || elementSize <= 0 || count <= 0 || bytes > INT32_MAX || m_Size <= 0) return 0;
    auto* dest = static_cast<uint8_t*>(destination);
    if (m_Kind == BUFFER_WRAP) {
        int64_t p = WrapIndex(m_Position, m_Size);
        for (int64_t left = bytes; left > 0;) {
            int64_t chunk = std::min<int64_t>(left, m_Size - p);
            std::memmove(dest, m_pData + p, static_cast<size_t>(chunk));
            dest += chunk;
            left -= chunk;
            p = (p + chunk) % m_Size;
        }
        m_Position = static_cast<int32_t>(p);
        return static_cast<int>(bytes);
    }
    int64_t p = m_Position < 0 ? 0 : m_Position;
    if (p >= m_Size) return 0;
    int64_t n = std::min<int64_t>(bytes, m_Size - p);
    std::memmove(dest, m_pData + p, static_cast<size_t>(n));
    m_Position = static_cast<int32_t>(p + n);
    return static_cast<int>(n);
}
