// The fast buffer kind: single bytes, no alignment, growth or wrap.
#include "Files/Buffer/IBuffer.h"

// Moves single unsigned bytes to and from memory, Write and Read at a position that advances by
// one, Peek and Poke at a given offset that leaves the position alone.
int Buffer_Fast::Write(BufferDataType type, Value* value) {
    if (type != BUFFER_U8) return BUFFER_ERROR_FAST_TYPE;
    if (m_Position < 0 || m_Position >= m_Size) return BUFFER_ERROR_NO_ROOM;
    uint8_t scratch[8];
    const uint8_t* bytes;
    int64_t n;
    Buffer_EncodeValue(BUFFER_U8, value, scratch, &bytes, &n);
    m_pData[m_Position++] = bytes[0];
    return BUFFER_OK;
}

int Buffer_Fast::Read(BufferDataType type, Value* out) {
    // Set before the checks, so a refused read still leaves a number in the output.
    Value_SetReal(out, 0.0);
    if (type != BUFFER_U8) return BUFFER_ERROR_FAST_TYPE;
    if (m_Position < 0 || m_Position >= m_Size) return BUFFER_ERROR_NO_ROOM;
    out->real = m_pData[m_Position++];
    return BUFFER_OK;
}

void Buffer_Fast::Peek(int offset, BufferDataType type, Value* out) {
    Value_SetReal(out, 0.0);
    if (type == BUFFER_U8 && offset >= 0 && offset < m_Size) out->real = m_pData[offset];
}

void Buffer_Fast::Poke(int offset, BufferDataType type, Value* value) {
    // Unlike Write, a wrong type or offset is ignored without an error code.
    if (type != BUFFER_U8 || offset < 0 || offset >= m_Size) return;
    uint8_t scratch[8];
    const uint8_t* bytes;
    int64_t n;
    Buffer_EncodeValue(BUFFER_U8, value, scratch, &bytes, &n);
    m_pData[offset] = bytes[0];
}
