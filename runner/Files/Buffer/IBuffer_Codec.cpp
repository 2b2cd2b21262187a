// Byte buffers: whole files, base64 and digests of a range.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/IO/LoadSave.h"
#include "Files/Support/Support_Base64.h"
#include "Files/Support/Support_MD5.h"
#include "Files/Support/Support_SHA1.h"
#include "Platform/MemoryManager.h"

namespace {

// Hands a new memory-manager text to the value.
void GiveText(Value* out, char* text) {
    Value_Free(out);
    out->str = text;
    out->kind = VALUE_STRING;
}

// Hands the lower-case hex of the bytes to the value.
void GiveHex(Value* out, const uint8_t* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    char* text = static_cast<char*>(MemoryManager_Alloc(2 * n + 1, __FILE__, __LINE__, false));
    for (size_t i = 0; i < n; ++i) {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 15];
    }
    text[2 * n] = '\0';
    GiveText(out, text);
}

// The digest range: the wrap kind reads `length` bytes from the offset round the
// end (a length above the size covers bytes again); other kinds are cut as a
// saved range is. `feed` receives the bytes in order, in pieces.
template <typename Feed>
void ForDigestRange(const IBuffer& b, int offset, int length, Feed feed) {
    const int64_t size = b.m_Size;
    int64_t start = offset;
    int64_t n = length < 0 ? size : length;
    if (b.m_Kind == BUFFER_WRAP) {
        start %= size;
        if (start < 0) start += size;
    } else {
        start = std::clamp<int64_t>(start, 0, size - 1);
        n = std::min(n, size - start);
    }
    // A range that runs round a small wrap buffer many times is fed from a
    // block holding the buffer's bytes over and over (from the start byte), so
    // the digest takes large pieces rather than one piece per turn.
    constexpr int64_t kTile = 64 * 1024;
    if (b.m_Kind == BUFFER_WRAP && size < kTile / 2 && n > kTile) {
        const int64_t tileLength = kTile / size * size;
        std::vector<uint8_t> tile(static_cast<size_t>(tileLength));
        for (int64_t i = 0; i < tileLength; i += size) {
            std::memcpy(tile.data() + i, b.m_pData + start, static_cast<size_t>(size - start));
            std::memcpy(tile.data() + i + size - start, b.m_pData, static_cast<size_t>(start));
        }
        for (; n > 0; n -= std::min(n, tileLength)) feed(tile.data(), static_cast<size_t>(std::min(n, tileLength)));
        return;
    }
    while (n > 0) {
        int64_t chunk = std::min(n, size - start);
        feed(b.m_pData + start, static_cast<size_t>(chunk));
        n -= chunk;
        start = 0;
    }
}

}  // namespace

bool IBuffer::Save(const char* fileName, int offset, int length) {
    uint8_t* data;
    int n;
    CopyRangeOut(&data, &n, offset, length, false);
    bool written = LoadSave_WriteSaveFile(fileName, data, static_cast<size_t>(n));
    MemoryManager_Free(data);
    return written;
}

bool IBuffer::Load(const char* fileName, int srcOffset, int count, int destOffset) {
    if (!fileName || std::strncmp(fileName, "http://", 7) == 0 || std::strncmp(fileName, "https://", 8) == 0)
        return false;
    size_t size = 0;
    void* bytes;
    if (LoadSave_SaveFileExists(fileName))
        bytes = LoadSave_ReadSaveFile(fileName, &size);
    else if (LoadSave_BundleFileExists(fileName))
        bytes = LoadSave_ReadBundleFile(fileName, &size);
    else
        return false;
    if (!bytes) return false;
    // A buffer holds at most 2 GiB: a larger file does not load.
    bool fits = size <= static_cast<size_t>(INT32_MAX);
    if (fits) CopyInFromMemory(bytes, static_cast<int>(size), srcOffset, count, destOffset);
    MemoryManager_Free(bytes);
    return fits;
}

void IBuffer::Base64Encode(Value* out, int offset, int length) {
    uint8_t* data;
    int n;
    CopyRangeOut(&data, &n, offset, length, false);
    char* text = static_cast<char*>(
        MemoryManager_Alloc(Base64_EncodedSize(static_cast<size_t>(n)), __FILE__, __LINE__, true));
    Base64_Encode(data, static_cast<size_t>(n), text);
    MemoryManager_Free(data);
    GiveText(out, text);
}

bool IBuffer::Base64Decode(const char* text, int destOffset, int count) {
    if (!text) return false;
    size_t length = std::strlen(text);
    if (length > static_cast<size_t>(INT32_MAX) / 3) return false;
    size_t capacity = 3 * length / 4 + 4;
    void* block = MemoryManager_Alloc(capacity, __FILE__, __LINE__, true);
    size_t decoded = Base64_Decode(text, capacity, block, false);
    // Exactly the decoded bytes go in, not the zero bytes after them.
    if (decoded > 0) CopyInFromMemory(block, static_cast<int>(decoded), 0, count, destOffset);
    MemoryManager_Free(block);
    return true;
}

void IBuffer::MD5(Value* out, int offset, int length) {
    if (m_Size <= 0) return;
    MD5Context context;
    MD5_Init(&context);
    ForDigestRange(*this, offset, length,
                   [&](const uint8_t* bytes, size_t n) { MD5_Update(&context, bytes, n); });
    MD5_Final(&context);
    GiveHex(out, context.digest, sizeof context.digest);
}

void IBuffer::SHA1(Value* out, int offset, int length) {
    SHA1Context context;
    SHA1_Reset(&context);
    if (m_Size > 0)
        ForDigestRange(*this, offset, length,
                       [&](const uint8_t* bytes, size_t n) { SHA1_Input(&context, bytes, n); });
    SHA1_Result(&context);
    uint8_t digest[20];  // each word highest byte first
    for (int i = 0; i < 20; ++i) digest[i] = static_cast<uint8_t>(context.digest[i / 4] >> (24 - 8 * (i % 4)));
    GiveHex(out, digest, sizeof digest);
}
