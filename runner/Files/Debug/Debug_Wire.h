// The debugger link's wire forms: a reader that never reads past the request it
// was given (a short field reads as 0 and marks the request bad), and a reply
// writer of little-endian words and texts, with a size cap past which it drops
// what it is asked to write.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace debugwire {

// No reply grows past this; a request that would make more is answered in part.
constexpr size_t REPLY_LIMIT = 32u * 1024u * 1024u;

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint32_t U32() { return Take<uint32_t>(); }
    int32_t S32() { return static_cast<int32_t>(Take<uint32_t>()); }
    uint64_t U64() { return Take<uint64_t>(); }
    double F64() { return Take<double>(); }
    // A debugger text: u32 n, then n bytes used as sent (cut at a zero).
    std::string Text() {
        const uint32_t n = U32();
        if (m_bad || n > m_size - m_pos) {
            m_bad = true;
            return {};
        }
        std::string text(reinterpret_cast<const char*>(m_data + m_pos), n);
        m_pos += n;
        const size_t zero = text.find('\0');
        if (zero != std::string::npos) text.resize(zero);
        return text;
    }
    // n raw bytes; false (and nothing taken) when fewer are left.
    bool Bytes(size_t n, std::vector<uint8_t>* out) {
        if (m_bad || n > m_size - m_pos) {
            m_bad = true;
            return false;
        }
        out->assign(m_data + m_pos, m_data + m_pos + n);
        m_pos += n;
        return true;
    }
    void Skip(size_t n) {
        if (m_bad || n > m_size - m_pos) m_bad = true;
        else m_pos += n;
    }
    bool Bad() const { return m_bad; }
    size_t Left() const { return m_size - m_pos; }

private:
    template <typename T>
    T Take() {
        T v{};
        if (m_bad || sizeof(T) > m_size - m_pos) {
            m_bad = true;
            return v;
        }
        std::memcpy(&v, m_data + m_pos, sizeof(T));
        m_pos += sizeof(T);
        return v;
    }
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_bad = false;
};

class Writer {
public:
    explicit Writer(std::vector<uint8_t>* out) : m_out(out) {}
    void U8(uint8_t v) { Put(&v, 1); }
    void U32(uint32_t v) { Put(&v, 4); }
    void S32(int32_t v) { Put(&v, 4); }
    void F32(float v) { Put(&v, 4); }
    void F64(double v) { Put(&v, 8); }
    void U64(uint64_t v) { Put(&v, 8); }
    // A runner text: u32 bytes with the zero, the bytes, the zero; null is "<null>".
    void Text(const char* text) {
        if (!text) text = "<null>";
        const size_t n = std::strlen(text) + 1;
        U32(static_cast<uint32_t>(n));
        Put(text, n);
    }
    void Put(const void* data, size_t n) {
        if (Full() || n > REPLY_LIMIT - m_out->size()) {
            m_full = true;
            return;
        }
        const auto* p = static_cast<const uint8_t*>(data);
        m_out->insert(m_out->end(), p, p + n);
    }
    size_t Position() const { return m_out->size(); }
    void PatchU32(size_t at, uint32_t v) {
        if (at + 4 <= m_out->size()) std::memcpy(m_out->data() + at, &v, 4);
    }
    // The reply reached its cap: callers stop adding entries.
    bool Full() const { return m_full || m_out->size() >= REPLY_LIMIT; }

private:
    std::vector<uint8_t>* m_out;
    bool m_full = false;
};

}  // namespace debugwire
