// The fields of a saved game: writers, and a reader that checks every field
// against the end of the buffer (a saved game is untrusted input).
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "Files/Buffer/IBuffer.h"
#include "Files/Value/Value.h"
#include "Platform/MemoryManager.h"

inline void SaveStream_Put(IBuffer* b, BufferDataType type, double d) {
    Value v;
    Value_SetReal(&v, d);
    b->Write(type, &v);
}
inline void SaveStream_PutS32(IBuffer* b, int32_t v) { SaveStream_Put(b, BUFFER_S32, v); }
inline void SaveStream_PutU32(IBuffer* b, uint32_t v) { SaveStream_Put(b, BUFFER_U32, v); }
inline void SaveStream_PutF32(IBuffer* b, float v) { SaveStream_Put(b, BUFFER_F32, v); }
inline void SaveStream_PutF64(IBuffer* b, double v) { SaveStream_Put(b, BUFFER_F64, v); }
inline void SaveStream_PutFlag(IBuffer* b, bool v) { SaveStream_PutS32(b, v ? 1 : 0); }
// A missing text is written as the one-byte text 0x04.
inline void SaveStream_PutText(IBuffer* b, const char* text) { b->WriteString(text); }

// Reads fields until one does not fit; from then on `ok` is false and every
// field reads 0 or no text.
struct SaveReader {
    explicit SaveReader(IBuffer* buffer) : b(buffer), ok(buffer && buffer->m_Kind != BUFFER_WRAP) {}

    bool Fits(int32_t bytes) {
        if (ok && (b->m_Position < 0 || static_cast<int64_t>(b->m_Position) + bytes > b->m_Size)) ok = false;
        return ok;
    }
    double Number(BufferDataType type, int32_t bytes) {
        if (!Fits(bytes)) return 0;
        Value v;
        double d = 0;
        if (b->Read(type, &v) != BUFFER_OK || !Value_GetNumber(&v, &d)) ok = false;
        Value_Free(&v);
        return ok ? d : 0;
    }
    int32_t S32() { return static_cast<int32_t>(Number(BUFFER_S32, 4)); }
    uint32_t U32() { return static_cast<uint32_t>(Number(BUFFER_U32, 4)); }
    float F32() { return static_cast<float>(Number(BUFFER_F32, 4)); }
    double F64() { return Number(BUFFER_F64, 8); }
    bool Flag() { return S32() != 0; }
    // A text with its terminator inside the buffer; the one-byte text 0x04 is none.
    std::optional<std::string> Text() {
        if (!Fits(1)) return std::nullopt;
        const int32_t left = b->m_Size - b->m_Position;
        const void* end = std::memchr(b->m_pData + b->m_Position, 0, static_cast<size_t>(left));
        if (!end) {
            ok = false;
            return std::nullopt;
        }
        char* text = b->ReadString();
        std::optional<std::string> result;
        if (text) result = text;
        MemoryManager_Free(text);
        return result;
    }
    // A count of records of at least `minBytes` each that the rest can hold.
    int32_t Count(int32_t minBytes) {
        const int32_t n = S32();
        if (!ok) return 0;
        if (n < 0 || static_cast<int64_t>(n) * minBytes > static_cast<int64_t>(b->m_Size) - b->m_Position) {
            ok = false;
            return 0;
        }
        return n;
    }

    IBuffer* b;
    bool ok;
};
