// String joining and trimming, UTF-16 narrowing and UTF-8 characters.
#include "Files/Base/Common.h"

#include <cstring>

#include "Platform/MemoryManager.h"

namespace {

bool PointsInto(const char* p, const char* block, size_t size) {
    return block && p && p >= block && p < block + size;
}

}  // namespace

char* String_Combine(char* block, const char* s1, const char* s2, const char* s3, const char* s4,
                     const char* s5, const char* s6, const char* s7, const char* s8, const char* s9,
                     const char* s10) {
    const char* parts[10] = {s1, s2, s3, s4, s5, s6, s7, s8, s9, s10};
    size_t lengths[10];
    size_t total = 0;
    for (int i = 0; i < 10; ++i) {
        lengths[i] = parts[i] ? std::strlen(parts[i]) : 0;
        total += lengths[i];
    }
    if (total == 0) return nullptr;

    // The old text may be kept in place only when the block is the first string;
    // any other string that lies inside the block would be overwritten (or freed)
    // before it is read, so then the result is built in a fresh block.
    const size_t blockSize = MemoryManager_GetSize(block);
    bool aliased = false;
    for (int i = 0; i < 10; ++i) {
        if (lengths[i] == 0 || !PointsInto(parts[i], block, blockSize)) continue;
        if (!(i == 0 && parts[i] == block)) aliased = true;
    }

    char* out;
    size_t at = 0;
    int first = 0;
    if (aliased) {
        out = static_cast<char*>(MemoryManager_Alloc(total + 1, __FILE__, __LINE__, false));
    } else {
        out = static_cast<char*>(MemoryManager_ReAlloc(block, total + 1, __FILE__, __LINE__));
        if (block && parts[0] == block) {  // its text is already at the front
            at = lengths[0];
            first = 1;
        }
    }
    for (int i = first; i < 10; ++i) {
        if (lengths[i] == 0) continue;
        std::memcpy(out + at, parts[i], lengths[i]);
        at += lengths[i];
    }
    out[at] = 0;
    if (aliased) MemoryManager_Free(block);
    return out;
}

namespace {

// *destination := the `length` bytes at `begin`, terminated, in its own block
// when that is large enough. The bytes may lie inside that block.
void AssignRange(char** destination, const char* begin, size_t length) {
    char* block = *destination;
    if (!block || MemoryManager_GetSize(block) < length + 1) {
        // The text cannot lie inside a block too small to hold it, so freeing
        // the old block first is safe.
        MemoryManager_Free(block);
        block = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
    }
    std::memmove(block, begin, length);
    block[length] = 0;
    *destination = block;
}

}  // namespace

void String_AssignTrimmed(char** destination, const char* text) {
    if (!text) {
        MemoryManager_Free(*destination);
        *destination = nullptr;
        return;
    }
    const unsigned char* begin = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = begin + std::strlen(text);
    while (begin < end && *begin < 33) ++begin;
    while (end > begin && end[-1] < 33) --end;
    AssignRange(destination, reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin));
}

char* String_CopyName(const char* name, bool emptyForNull) {
    if (!name && !emptyForNull) return nullptr;
    const size_t length = name ? std::strlen(name) : 0;
    char* copy = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
    if (length) std::memcpy(copy, name, length);
    copy[length] = '\0';
    return copy;
}

void String_Assign(char** destination, const char* text) {
    if (!text) {
        MemoryManager_Free(*destination);
        *destination = nullptr;
        return;
    }
    AssignRange(destination, text, std::strlen(text));
}

char* String_NarrowFromWide(const uint16_t* wide) {
    if (!wide) return nullptr;
    size_t length = 0;
    while (wide[length]) ++length;
    char* out = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
    for (size_t i = 0; i < length; ++i) out[i] = static_cast<char>(wide[i] & 0xFF);
    out[length] = 0;
    return out;
}

uint16_t String_DecodeUtf8Char(const char** p) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(*p);
    const unsigned lead = s[0];
    if (lead == 0) return 0;
    if (lead < 0x80) {
        *p += 1;
        return static_cast<uint16_t>(lead);
    }
    // Continuation bytes are taken as they come (not checked), but a terminator
    // ends the sequence early: missing bytes count as 0 and are not stepped over.
    const int count = (lead & 0x20) == 0 ? 2 : 3;
    unsigned code = (count == 2) ? (lead & 0x1F) : lead;
    int used = 1;
    for (; used < count; ++used) {
        unsigned next = s[used];
        if (next == 0) break;
        code = code * 64 + (next & 0x3F);
    }
    for (int missing = used; missing < count; ++missing) code *= 64;
    *p += used;
    return static_cast<uint16_t>(code);
}

void String_EncodeUtf8Char(char** p, uint16_t code) {
    unsigned char* s = reinterpret_cast<unsigned char*>(*p);
    if (code < 0x80) {
        s[0] = static_cast<unsigned char>(code);
        *p += 1;
    } else if (code < 0x800) {
        s[0] = static_cast<unsigned char>(0xC0 + ((code >> 6) & 0x1F));
        s[1] = static_cast<unsigned char>(0x80 + (code & 0x3F));
        *p += 2;
    } else {
        s[0] = static_cast<unsigned char>(0xE0 + ((code >> 12) & 0x0F));
        s[1] = static_cast<unsigned char>(0x80 + ((code >> 6) & 0x3F));
        s[2] = static_cast<unsigned char>(0x80 + (code & 0x3F));
        *p += 3;
    }
}

int String_Utf8Length(const char* text) {
    if (!text) return 0;
    int count = 0;
    while (*text) {
        String_DecodeUtf8Char(&text);
        ++count;
    }
    return count;
}

int String_Utf8CompareN(const char* a, const char* b, int n) {
    if (!a) a = "";
    if (!b) b = "";
    for (int compared = 0; compared < n; ++compared) {
        // When one text ends first its missing character counts as 0 (decoding
        // the terminator gives 0 without moving).
        int ca = String_DecodeUtf8Char(&a);
        int cb = String_DecodeUtf8Char(&b);
        if (ca != cb) return ca - cb;
        if (ca == 0) return 0;  // both ended together
    }
    return 0;
}
