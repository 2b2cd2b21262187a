// CStream: a growable block of bytes with a position, for building and parsing
// byte images in memory (the hex text of the data structures, zlib-compressed
// blocks, whole files). Numbers are little-endian; a string is a 32-bit length
// followed by its bytes without terminator.
#pragma once

#include <cstdint>

class CStream;
CStream* ZDecompressStream(CStream* source);

class CStream {
public:
    explicit CStream(int64_t initialSize = 0);
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    // Frees owned data; the stream is then empty.
    void Free();

    unsigned char* GetData() const { return m_data; }
    int64_t GetSize() const { return m_size; }
    int64_t GetPosition() const { return m_position; }
    void SetPosition(int32_t position) { m_position = position; }
    bool IsExternal() const { return m_external; }

    // Origin 0 start, 1 current, 2 end; no clamping. Returns the new position.
    int64_t Seek(int64_t offset, int origin);

    // Copies up to `count` bytes from the position; returns the count copied.
    int64_t Read(void* destination, int64_t count);
    int64_t ReadData(void* destination, int64_t count) { return Read(destination, count); }
    // Writes at the position, growing as needed; returns `count`, or 0 when nothing
    // was written.
    int64_t Write(const void* source, int64_t count);

    int32_t ReadInteger();
    double ReadReal();
    // A new memory-manager block with the text (null for a zero length).
    void ReadString(char** out);
    void WriteInteger(int32_t value);
    void WriteReal(double value);
    void WriteString(const char* text);

    // Uppercase hex of the bytes before the position (null when the position is 0).
    void ToHexText(char** out);
    // Replaces the contents with the bytes the hex text spells; position 0.
    void FromHexText(const char* text);

    // count 0: the source's whole data is written here; otherwise up to `count`
    // bytes from the source's position are copied, or, with `share`, this stream
    // becomes a view of them (the source keeps ownership).
    void CopyFrom(CStream* source, int64_t count, bool share);

    // The whole file (save area first, then the game folder) from `offset` on;
    // empty when it is in neither place.
    void LoadFromFile(const char* name, int64_t offset);

    // Inflates zlib data from the source's position into `destination`.
    // 0, or a zlib error code.
    static int Inflate(CStream* source, CStream* destination);

private:
    friend CStream* ZDecompressStream(CStream* source);

    // Makes room for `count` bytes at the position; false when it cannot.
    bool Reserve(int64_t count);

    bool m_external = false;
    int64_t m_size = 0;
    int64_t m_position = 0;
    unsigned char* m_data = nullptr;
};

// A stream holding the inflated bytes of the compressed block at the source's
// position (a 32-bit length, then that many bytes of zlib data), its size the
// inflated length; null when the block is empty, truncated or corrupt.
CStream* ZDecompressStream(CStream* source);
