// Tests of the common string, UTF-8, random and CRC routines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Base/Crc32.h"
#include "Files/Base/Random.h"
#include "Files/Base/SlotNameIndex.h"
#include "Platform/MemoryManager.h"

namespace {

// Checks the shared text, name lookup, number, checksum and random routines against fixed results,
// mostly through tables of inputs. Block supplies text in memory from the memory manager, which
// the routines that replace a caller's string in place need, since they may resize or release it.
// The string tests therefore also fix who owns each block and when a pointer must be replaced by
// the result. The random tests share one global state and seed it before relying on its sequence.
char* Block(const char* text) {
    char* b = static_cast<char*>(MemoryManager_Alloc(std::strlen(text) + 1, __FILE__, __LINE__, false));
    std::strcpy(b, text);
    return b;
}

TEST(Common, StringCombine) {
    char* joined = String_Combine(nullptr, "ab", "", "c");
    EXPECT_STREQ(joined, "abc");
    // Pieces that are null or empty add nothing, and when nothing is left the result is null
    // rather than an empty string.
    EXPECT_EQ(String_Combine(nullptr, "", nullptr, ""), nullptr);
    // Null here does not mean the old block was freed. Assigning this result to joined would lose
    // the only pointer to it.
    EXPECT_EQ(String_Combine(joined, "", ""), nullptr);  // block left alone
    EXPECT_STREQ(joined, "abc");

    // The first argument is the block to be replaced and may also be one of the pieces. After a
    // call that returns text, only the returned pointer may be used.
    joined = String_Combine(joined, joined, "def");  // the usual append
    EXPECT_STREQ(joined, "abcdef");
    joined = String_Combine(joined, "<", joined, ">");  // the block in another place
    EXPECT_STREQ(joined, "<abcdef>");
    // From "<abcdef>", joined + 1 reads "abcdef>" and joined the whole text. Both pieces must be
    // read before the block they lie in is overwritten or moved.
    joined = String_Combine(joined, joined + 1, joined);  // a pointer inside the block
    EXPECT_STREQ(joined, "abcdef><abcdef>");
    MemoryManager_Free(joined);

    char* all = String_Combine(nullptr, "1", "2", "3", "4", "5", "6", "7", "8", "9", "10");
    EXPECT_STREQ(all, "12345678910");
    MemoryManager_Free(all);
}

TEST(Common, CopyNameOwnsItsBlockAndChoosesWhatNullGives) {
    char* text = String_CopyName("spr_player");
    EXPECT_STREQ(text, "spr_player");
    char* empty = String_CopyName("");
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(String_CopyName(nullptr), nullptr);
    // With true as second argument, null gives an empty string in a block of its own, which the
    // caller frees like any other copy.
    char* fromNull = String_CopyName(nullptr, true);
    ASSERT_NE(fromNull, nullptr);
    EXPECT_STREQ(fromNull, "");
    for (char* p : {text, empty, fromNull}) MemoryManager_Free(p);
}

TEST(Common, SlotNamesFindTheLowestHolderThroughRemovals) {
    SlotNameIndex names;
    names.Add("a", 4);
    names.Add("a", 2);
    names.Add("a", 7);
    names.Add("b", 1);
    names.Add(nullptr, 3);
    // The answer is the smallest slot, not the first or last one added: the slots came in as 4, 2,
    // 7. The null name added above cannot be found.
    EXPECT_EQ(names.Find("a"), 2);
    EXPECT_EQ(names.Find("A"), -1);  // exact names
    EXPECT_EQ(names.Find(nullptr), -1);
    names.Remove("a", 4);  // not the lowest: the lowest stays
    EXPECT_EQ(names.Find("a"), 2);
    names.Remove("a", 2);  // the next holder takes over
    EXPECT_EQ(names.Find("a"), 7);
    names.Remove("a", 9);  // a slot that never held the name
    names.Remove("zz", 1);
    EXPECT_EQ(names.Find("a"), 7);
    names.Remove("a", 7);
    EXPECT_EQ(names.Find("a"), -1);
    EXPECT_EQ(names.Find("b"), 1);
    names.Clear();
    EXPECT_EQ(names.Find("b"), -1);
}

// Blank text is stored as an empty string, not as null; only a null source makes the destination
// null.
TEST(Common, AssignTrimmed) {
    struct Case {
        const char* text;
        const char* stored;
    };
    const Case cases[] = {
        {"   ", ""},
        {"", ""},
        {"\thello world\r\n", "hello world"},
        {"x", "x"},
        {" \xC3\xA9 ", "\xC3\xA9"},  // bytes from 0x80 up are not blanks
    };
    for (const Case& c : cases) {
        char* dest = Block("an old and longer text");
        String_AssignTrimmed(&dest, c.text);
        ASSERT_NE(dest, nullptr);
        EXPECT_STREQ(dest, c.stored);
        MemoryManager_Free(dest);
    }
    char* dest = Block("  in place  ");
    char* before = dest;
    // Source and destination are the same block here. The 8 trimmed characters fit where 12 stood,
    // so the pointer must not change.
    String_AssignTrimmed(&dest, dest);
    EXPECT_EQ(dest, before);
    EXPECT_STREQ(dest, "in place");
    char* small = Block("a");
    // A block made for "a" cannot hold "longer", so the routine may move it. That is why it takes
    // the address of the pointer.
    String_AssignTrimmed(&small, " longer ");
    EXPECT_STREQ(small, "longer");
    String_AssignTrimmed(&small, nullptr);
    EXPECT_EQ(small, nullptr);
    MemoryManager_Free(dest);
}

TEST(Common, NarrowFromWide) {
    // Each unit keeps only its low byte, so 0x20AC becomes 0xAC. This is a cut, not a conversion
    // to UTF-8.
    const uint16_t wide[] = {'A', 0x00E9, 0x20AC, 0};
    char* narrow = String_NarrowFromWide(wide);
    EXPECT_STREQ(narrow, "A\xE9\xAC");
    MemoryManager_Free(narrow);
    EXPECT_EQ(String_NarrowFromWide(nullptr), nullptr);
}

// The text in a heap block of exactly its size, so a read past the terminator
// is caught by AddressSanitizer.
std::vector<char> Exact(const std::string& bytes) { return std::vector<char>(bytes.c_str(), bytes.c_str() + bytes.size() + 1); }

TEST(Common, Utf8Decode) {
    struct Case {
        std::string bytes;
        uint16_t code;
        int advance;
    };
    // Missing bytes count as zero bits. A lone C3 gives 3 << 6 = 0xC0, and E2 82 gives 0x2000 +
    // 0x80 = 0x2080. In the four-byte case 9F adds 0x7C0 and 98 adds 0x18, making 0x7D8 with one
    // byte left over.
    const Case cases[] = {
        {"A", 0x41, 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0x07D8, 3},  // read as three bytes, cut to 16 bits
        {"", 0, 0},
        {"\xC3", 0xC0, 1},          // truncated: stops at the terminator
        {"\xE2\x82", 0x2080, 2},
        {"\xE2", 0x2000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        std::vector<char> text = Exact(c.bytes);
        const char* p = text.data();
        EXPECT_EQ(String_DecodeUtf8Char(&p), static_cast<uint16_t>(c.code));
        EXPECT_EQ(p - text.data(), c.advance);
        // Whatever follows, decoding ends exactly at the terminator and stays there.
        while (String_DecodeUtf8Char(&p) != 0) {
        }
        EXPECT_EQ(p, text.data() + c.bytes.size());
        EXPECT_EQ(String_DecodeUtf8Char(&p), 0);
        EXPECT_EQ(p, text.data() + c.bytes.size());
    }
}

TEST(Common, Utf8EncodeRoundTrips) {
    struct Case {
        uint16_t code;
        std::string bytes;
    };
    const Case cases[] = {{0x41, "A"}, {0xE9, "\xC3\xA9"}, {0x7FF, "\xDF\xBF"}, {0x20AC, "\xE2\x82\xAC"}, {0xFFFF, "\xEF\xBF\xBF"}};
    for (const Case& c : cases) {
        // Zeroed so that the text is already terminated for the decode below. Three bytes are the
        // most a 16-bit code needs, which leaves the fourth as terminator.
        char out[4] = {};
        char* p = out;
        String_EncodeUtf8Char(&p, c.code);
        EXPECT_EQ(std::string(out, static_cast<size_t>(p - out)), c.bytes);
        const char* q = out;
        EXPECT_EQ(String_DecodeUtf8Char(&q), c.code);
    }
}

TEST(Common, Utf8LengthAndCompare) {
    EXPECT_EQ(String_Utf8Length("a\xC3\xA9\xE2\x82\xAC"), 3);
    EXPECT_EQ(String_Utf8Length(""), 0);
    EXPECT_EQ(String_Utf8Length(nullptr), 0);
    std::vector<char> truncated = Exact("ab\xE2\x82");
    // The cut-off sequence at the end counts as one character, giving a, b and the remainder.
    EXPECT_EQ(String_Utf8Length(truncated.data()), 3);

    struct Case {
        const char* a;
        const char* b;
        int n;
        int result;
    };
    // The result is the difference between the first two codes that differ, and a string that ends
    // early supplies 0. The count is in characters: with n = 1 the pair E9 and E8 gives 1, whereas
    // comparing one byte would find them equal.
    const Case cases[] = {
        {"abc", "abd", 3, 'c' - 'd'},
        {"abc", "abd", 2, 0},
        {"ab", "abc", 5, -'c'},
        {"abc", "ab", 5, 'c'},
        {"ab", "ab", 5, 0},
        {"\xC3\xA9", "\xC3\xA8", 1, 1},
        {"x", "y", 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(String_Utf8CompareN(c.a, c.b, c.n), c.result) << c.a << " " << c.b;
}

// Halves round to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Values out of range, and
// NaN, give the smallest integer instead of being clamped to the nearer end.
TEST(Common, IntegerRules) {
    EXPECT_EQ(Common_RoundToInt32(2.5), 2);
    EXPECT_EQ(Common_RoundToInt32(3.5), 4);
    EXPECT_EQ(Common_RoundToInt32(-2.5), -2);
    EXPECT_EQ(Common_RoundToInt32(1e20), INT32_MIN);
    EXPECT_EQ(Common_TruncToInt32(-2.7), -2);
    EXPECT_EQ(Common_TruncToInt32(2147483648.0), INT32_MIN);
    EXPECT_EQ(Common_TruncToInt32(__builtin_nan("")), INT32_MIN);
    EXPECT_EQ(Common_TruncToInt64(-1e300), INT64_MIN);
}

TEST(Common, Crc32) {
    Crc32_InitTable();
    // This is the bitwise complement of the usual CRC-32 check value 0xCBF43926, because the final
    // inversion is not applied. For the same reason empty, null or negative-length input returns
    // the starting value 0xFFFFFFFF.
    EXPECT_EQ(Crc32_Buffer("123456789", 9), 0x340BC6D9u);
    EXPECT_EQ(Crc32_String("123456789"), 0x340BC6D9u);
    EXPECT_EQ(Crc32_String(""), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32_String(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32_Buffer("x", 0), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32_Buffer("x", -4), 0xFFFFFFFFu);
}

TEST(Common, RandomSeedingAndSequence) {
    EXPECT_EQ(Random_SetSeed(0), 0u);
    EXPECT_EQ(g_RandomState.state[0], 38u);
    EXPECT_EQ(g_RandomState.state[1], 162u);
    EXPECT_EQ(g_RandomState.state[2], 567u);
    EXPECT_EQ(g_RandomState.index, 0u);
    // The first outputs of WELL512a from that state.
    EXPECT_EQ(Random_Next(), 0x27C5F82Du);
    EXPECT_EQ(Random_Next(), 0x15B1730Fu);
    EXPECT_EQ(Random_Next(), 0xB48C6B74u);

    Random_SetSeed(12345);
    EXPECT_EQ(Random_GetSeed(), 12345u);
    uint32_t first = Random_Next();
    // Seeding again with the same number restarts the sequence, even after values have been drawn.
    Random_SetSeed(12345);
    EXPECT_EQ(Random_Next(), first);

    for (int i = 0; i < 10000; ++i) {
        double r = Random_Real(1.0);
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        // A negative bound works by its size: -7 gives results from 0 to 6.
        ASSERT_LT(Random_Int(-7), 7u);
    }
    EXPECT_EQ(Random_Int(0), 0u);  // no division by zero
    // INT32_MIN has no positive counterpart in 32 signed bits, so taking its size is an edge case.
    // The call only has to return; its result is not checked.
    Random_Int(INT32_MIN);
}

}  // namespace
