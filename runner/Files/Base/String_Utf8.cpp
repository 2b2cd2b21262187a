// Character-level text operations over the runner's UTF-8.
//
// Searching compares characters, not bytes: a lead byte decides how many bytes
// follow, whatever they hold. When the text before a match and the searched text
// are well-formed UTF-8 the byte search of the C library gives the same answer
// much faster, so searches take that road first and fall back to the character
// walk otherwise.
#include "Files/Base/String_Utf8.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <locale.h>
#include <string_view>

#include "Files/Base/Common.h"
#include "Files/Base/UserLocale.h"
#include "Platform/MemoryManager.h"

namespace {

// Widths and precisions beyond this are cut: the text stays bounded.
constexpr int32_t FORMAT_LIMIT = 1 << 20;

// The byte length (1 to 3) of the well-formed character at p, 0 when the bytes
// there are not one: ASCII, C2-DF and one continuation byte, E0-EF and two (E0
// not overlong). On these the decoder gives each character its own code, so equal
// characters are equal bytes; 4-byte forms, stray continuation bytes and
// overlong forms are left to the character walk.
inline int WellFormedWidth(const unsigned char* p) {
    const unsigned c = p[0];
    if (c < 0x80) return c ? 1 : 0;
    if (c >= 0xC2 && c <= 0xDF) return (p[1] & 0xC0) == 0x80 ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if ((p[1] & 0xC0) != 0x80 || (c == 0xE0 && p[1] < 0xA0) || (p[2] & 0xC0) != 0x80) return 0;
        return 3;
    }
    return 0;
}

// The number of characters in [begin, end) when every one of them is well formed
// and whole inside it; -1 otherwise. Plain ASCII goes eight bytes at a time.
int64_t CountWellFormed(const char* begin, const char* end) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(begin);
    const unsigned char* const e = reinterpret_cast<const unsigned char*>(end);
    int64_t count = 0;
    while (p < e) {
        for (; e - p >= 8; p += 8, count += 8) {
            uint64_t w;
            std::memcpy(&w, p, sizeof w);
            if ((w & 0x8080808080808080ull) != 0) break;
        }
        if (p == e) break;
        if (*p < 0x80) {
            ++p;
            ++count;
            continue;
        }
        const int width = WellFormedWidth(p);
        if (width == 0 || width > e - p) return -1;
        p += width;
        ++count;
    }
    return count;
}

// The first byte match of sub (n bytes) in the text: the C library's fast
// character scan for sub's first byte, then a compare.
const char* FindBytes(const char* text, const char* sub, size_t n) {
    for (const char* p = std::strchr(text, sub[0]); p; p = std::strchr(p + 1, sub[0]))
        if (std::strncmp(p, sub, n) == 0) return p;
    return nullptr;
}

// Steps over one character as the decoder does (stopping at the terminator).
inline const char* NextChar(const char* p) {
    const unsigned char lead = static_cast<unsigned char>(*p);
    if (lead == 0) return p;
    if (lead < 0x80) return p + 1;
    const int count = (lead & 0x20) == 0 ? 2 : 3;
    int used = 1;
    while (used < count && p[used] != 0) ++used;
    return p + used;
}

char* NewBlock(const char* bytes, size_t length) {
    if (length == 0) return nullptr;
    char* block = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
    std::memcpy(block, bytes, length);
    block[length] = 0;
    return block;
}

// A growing text built by appending byte ranges; doubles as it grows.
struct TextBuilder {
    char* block = nullptr;
    size_t length = 0;
    size_t capacity = 0;

    // Room for `bytes` more without growing again.
    void Reserve(size_t bytes) {
        if (length + bytes + 1 <= capacity) return;
        // A fresh block and a copy of what is used: no zero-filling of the rest.
        char* grown = static_cast<char*>(MemoryManager_Alloc(length + bytes + 1, __FILE__, __LINE__, false));
        if (length > 0) std::memcpy(grown, block, length);
        MemoryManager_Free(block);
        block = grown;
        capacity = length + bytes + 1;
    }
    void Append(const char* bytes, size_t n) {
        if (n == 0) return;
        if (length + n + 1 > capacity) Reserve(n > capacity ? n + 64 : capacity + 64);
        std::memcpy(block + length, bytes, n);
        length += n;
        block[length] = 0;
    }
    // The finished text; null when empty.
    char* Take() {
        char* result = block;
        if (length == 0) {
            MemoryManager_Free(block);
            result = nullptr;
        }
        block = nullptr;
        length = capacity = 0;
        return result;
    }
};

// The character walk: the first character position whose characters equal sub's.
const char* FindByWalk(const char* text, const char* sub, int subLength, int* charIndex) {
    const char* rest = sub;
    const uint16_t first = String_DecodeUtf8Char(&rest);
    int index = 0;
    for (const char* p = text; *p; ++index) {
        const char* at = p;
        const uint16_t c = String_DecodeUtf8Char(&p);
        if (c == first && String_Utf8CompareN(p, rest, subLength - 1) == 0) {
            if (charIndex) *charIndex = index;
            return at;
        }
    }
    return nullptr;
}

}  // namespace

const char* String_FindChars(const char* text, const char* sub, int* charIndex) {
    if (!text || !sub || !*text || !*sub) return nullptr;
    const size_t subBytes = std::strlen(sub);
    if (CountWellFormed(sub, sub + subBytes) >= 0) {
        // Over well-formed text a character match is a byte match at a character
        // start and no earlier character match can exist: the byte search gives
        // the place, and counting the characters before it gives its index.
        const char* hit = FindBytes(text, sub, subBytes);
        const int64_t before = CountWellFormed(text, hit ? hit : text + std::strlen(text));
        if (before >= 0) {
            if (hit && charIndex) *charIndex = static_cast<int>(before);
            return hit;
        }
    }
    return FindByWalk(text, sub, String_Utf8Length(sub), charIndex);
}

int String_Pos(const char* sub, const char* text) {
    int index = 0;
    return String_FindChars(text, sub, &index) ? index + 1 : 0;
}

const char* String_SkipChars(const char* text, int64_t index) {
    if (!text) return "";
    const char* p = text;
    for (int64_t i = 0; i < index && *p; ++i) p = NextChar(p);
    return p;
}

char* String_CopyChars(const char* text, int64_t start, int64_t count) {
    if (!text || count <= 0 || start < 0) return nullptr;
    const char* from = String_SkipChars(text, start);
    const char* to = String_SkipChars(from, count);
    return NewBlock(from, static_cast<size_t>(to - from));
}

void String_DeleteChars(char* text, int64_t start, int64_t count) {
    if (!text || count <= 0 || start < 0) return;
    char* from = const_cast<char*>(String_SkipChars(text, start));
    const char* to = String_SkipChars(from, count);
    std::memmove(from, to, std::strlen(to) + 1);
}

char* String_InsertChars(const char* text, const char* sub, int64_t index) {
    if (!text) text = "";
    if (!sub) sub = "";
    if (index < 0) index = 0;
    const char* at = String_SkipChars(text, index);
    TextBuilder out;
    out.Append(text, static_cast<size_t>(at - text));
    out.Append(sub, std::strlen(sub));
    out.Append(at, std::strlen(at));
    return out.Take();
}

char* String_Replace(const char* text, const char* sub, const char* replacement, bool all) {
    if (!text || !*text) return nullptr;
    const int subLength = String_Utf8Length(sub);
    const size_t replacementBytes = replacement ? std::strlen(replacement) : 0;
    TextBuilder out;
    out.Reserve(std::strlen(text) + 64);
    const char* rest = text;
    while (*rest) {
        const char* hit = String_FindChars(rest, sub, nullptr);
        if (!hit) break;
        out.Append(rest, static_cast<size_t>(hit - rest));
        out.Append(replacement, replacementBytes);
        rest = String_SkipChars(hit, subLength);
        if (!all) break;
    }
    out.Append(rest, std::strlen(rest));
    return out.Take();
}

int String_Count(const char* sub, const char* text) {
    if (!sub || !text || !*sub || !*text) return 0;
    int count = 0;
    for (const char* p = std::strstr(text, sub); p; p = std::strstr(p + 1, sub)) ++count;
    return count;
}

char* String_Repeat(const char* text, int64_t times) {
    if (!text || !*text || times < 1) return nullptr;
    const size_t n = std::strlen(text);
    char* block = static_cast<char*>(MemoryManager_Alloc(n * static_cast<size_t>(times) + 1, __FILE__, __LINE__, false));
    for (int64_t i = 0; i < times; ++i) std::memcpy(block + n * static_cast<size_t>(i), text, n);
    block[n * static_cast<size_t>(times)] = 0;
    return block;
}

char* String_ToCase(const char* text, bool upper) {
    if (!text || !*text) return nullptr;
    // By the user's locale, passed to each conversion: the rest of the runner
    // keeps the "C" locale.
    locale_t user = Base_UserLocale();
    // Each character becomes at most three bytes.
    char* block = static_cast<char*>(MemoryManager_Alloc(std::strlen(text) * 3 + 1, __FILE__, __LINE__, false));
    char* out = block;
    for (const char* p = text; *p;) {
        wint_t c = String_DecodeUtf8Char(&p);
        if (user) {
            if (upper && iswlower_l(c, user)) c = towupper_l(c, user);
            else if (!upper && iswupper_l(c, user)) c = towlower_l(c, user);
        }
        String_EncodeUtf8Char(&out, static_cast<uint16_t>(c));
    }
    *out = 0;
    if (out == block) {
        MemoryManager_Free(block);
        return nullptr;
    }
    return block;
}

char* String_Filter(const char* text, bool letters, bool digits) {
    if (!text || !*text) return nullptr;
    TextBuilder out;
    for (const char* p = text; *p;) {
        const uint16_t c = String_DecodeUtf8Char(&p);
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        if ((letters && letter) || (digits && digit)) {
            const char byte = static_cast<char>(c);
            out.Append(&byte, 1);
        }
    }
    return out.Take();
}

char* String_FromCode(int32_t c) {
    char bytes[4] = {};
    if (c <= 127) {
        bytes[0] = static_cast<char>(c & 127);
    } else if (c <= 2047) {
        bytes[0] = static_cast<char>(0xC0 + ((c >> 6) & 31));
        bytes[1] = static_cast<char>(0x80 + (c & 63));
    } else {
        bytes[0] = static_cast<char>(0xE0 + ((c >> 12) & 15));
        bytes[1] = static_cast<char>(0x80 + ((c >> 6) & 63));
        bytes[2] = static_cast<char>(0x80 + (c & 63));
    }
    return NewBlock(bytes, std::strlen(bytes));
}

char* String_FormatReal(double x, int32_t width, int32_t precision) {
    if (width > FORMAT_LIMIT) width = FORMAT_LIMIT;
    if (width < -FORMAT_LIMIT) width = -FORMAT_LIMIT;
    if (precision < 0) precision = 0;
    if (precision > FORMAT_LIMIT) precision = FORMAT_LIMIT;
    const int n = std::snprintf(nullptr, 0, "%*.*f", width, precision, x);
    if (n <= 0) return nullptr;
    char* block = static_cast<char*>(MemoryManager_Alloc(static_cast<size_t>(n) + 1, __FILE__, __LINE__, false));
    std::snprintf(block, static_cast<size_t>(n) + 1, "%*.*f", width, precision, x);
    return block;
}
