// Strings that grow by appending: the owner's block grows in place, every
// other holder keeps its own text. Game programs run in each mode of the
// bytecode loop and in the tree interpreter must give the same texts; the
// string built-ins, comparisons, conversions and ds_map keys must read the
// appended texts as any other. The payload routines are checked on their own
// (recorded lengths, growth, blocks that record none, text inside the block).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Value/Value.h"
#include "Platform/MemoryManager.h"
#include "ProgramRunUtil.h"
#include "ValueTestUtil.h"

namespace {

class StringAppendTest : public ProgramRunTest {
protected:
    void SetUp() override {
        ProgramRunTest::SetUp();
        int32_t id;
        if (!Code_Function_Find("event_perform_object", &id)) InitTWLFunctions();
        LoadScripts();
    }

    // r, s and t after the run, or the failure's report.
    std::string Run(const std::string& text) {
        ProgramOutcome out = RunProgram(text);
        if (!out.compiled) return out.report;
        return out.ok ? out.vars : "failed: " + out.report;
    }
};

struct Case {
    const char* text;
    const char* expected;  // r, s, t as every interpreter leaves them
};

// The programs each run in the general loop, word by word, with the fused
// forms, and in the tree interpreter.
const Case kCases[] = {
    // Appending to one holder leaves the other's text alone, either way round.
    {"a = 'ab'; b = a; b += 'c'; r = a; s = b", "r=ab s=abc t=0"},
    {"a = 'ab'; b = a; a += 'c'; a += 'd'; r = a; s = b", "r=abcd s=ab t=0"},
    {"var l, m; l = 'x'; m = l; l += 'y'; m += 'z'; r = l; s = m; t = l + m", "r=xy s=xz t=xyxz"},
    // The same text in an array element and in a variable.
    {"a = 'p'; arr[0] = a; a += 'q'; arr[0] += 'r'; r = a; s = arr[0]; t = arr[0] + a", "r=pq s=pr t=prpq"},
    {"arr[0] = 'e'; a = arr[0]; for (i = 0; i < 5; i += 1) a += 'f'; r = arr[0]; s = a", "r=e s=efffff t=0"},
    // Appends after a copy, and copies after appends, many times over.
    {"a = ''; for (i = 0; i < 300; i += 1) { a += 'x'; if i == 99 b = a } b += 'y'; a += 'z'; "
     "r = string_length(a); s = string_length(b); t = string_copy(b, 99, 3)",
     "r=301 s=101 t=xxy"},
    {"var l; l = ''; for (i = 0; i < 200; i += 1) { l += 'ab'; c = l; c += '!' } r = string_length(c); "
     "s = string_copy(c, 399, 3); t = string_length(l)",
     "r=401 s=ab! t=400"},
    // Locals given a finished text take it whole; the texts stay apart after.
    {"var l, m; l = string(12) + ','; m = l; l += string(-0.5); m += string(100000 * 100000 * 100000 * 100000); r = l; "
     "s = m; t = l + m",
     "r=12,-0.50 s=12,100000000000000000000.00 t=12,-0.5012,100000000000000000000.00"},
    {"var l, m; m = ''; for (i = 0; i < 3; i += 1) { l = string(i) + ':'; l += string(i / 4); m += l } r = l; s = m",
     "r=2:0.50 s=0:01:0.252:0.50 t=0"},
    // A string appended to itself, and joined with itself.
    {"a = 'ab'; a += a; a += a; r = a; b = a + a; s = string_length(b)", "r=abababab s=16 t=0"},
    // A long text: its length, its parts, where a piece is, and how it compares.
    {"a = ''; for (i = 0; i < 20000; i += 1) a += 'x'; a += 'yz'; b = string_repeat('x', 20000) + 'yz'; "
     "r = string_length(a); s = string_pos('yz', a); t = (a == b) * 100 + (a < b + 'a') * 10 + (a > b)",
     "r=20002 s=20001 t=110"},
    {"a = 'b'; a += 'c'; r = a < 'bd'; s = a == 'bc'; t = a != 'b'", "r=1 s=1 t=1"},
    // Built-ins on appended texts.
    {"a = 'Hel'; a += 'lo'; r = string_upper(a); s = string_delete(a, 2, 3); t = string_insert('-', a, 3)",
     "r=HELLO s=Ho t=He-llo"},
    {"a = 'ab'; a += 'ab'; r = string_count('ab', a); s = string_replace_all(a, 'b', 'c'); t = string_char_at(a, 4)",
     "r=2 s=acac t=b"},
    // Numbers read from and written into appended texts.
    {"a = '1'; a += '2'; a += '.5'; r = real(a) + 1; s = string(r) + 'x'; s += 'y'", "r=13.50 s=13.50xy t=0"},
    // ds_map keys made by appending: found by an equal text, not changed by later appends.
    {"m = ds_map_create(); k = 'ke'; k += 'y'; ds_map_add(m, k, 5); r = ds_map_find_value(m, 'key'); k += 'z'; "
     "s = ds_map_find_value(m, 'key'); t = ds_map_exists(m, 'keyz') * 10 + ds_map_exists(m, k); ds_map_destroy(m)",
     "r=5 s=5 t=0"},
    // A zero byte written into a text ends it: what follows is not part of it.
    {"a = string_set_byte_at('abc', 2, 0); a += 'd'; r = a; s = string_length(a); t = string_byte_length(a)",
     "r=ad s=2 t=2"},
    // The empty text, appended to and appending.
    {"a = ''; a += ''; r = string_length(a); b = 'q'; b += ''; s = b; c = ''; c += 'w'; t = c", "r=0 s=q t=w"},
};

TEST_F(StringAppendTest, EveryInterpreterGivesTheSameTexts) {
    for (const Case& c : kCases) {
        for (int m = 0; m <= kTreeRun; ++m) {
            SelectInterpreter(m);
            EXPECT_EQ(Run(c.text), c.expected) << (m < 3 ? "bytecode mode " : "tree ") << m << ": " << c.text;
        }
    }
}

// Adding a number to a text keeps its message in every mode.
TEST_F(StringAppendTest, AppendingANumberKeepsItsMessage) {
    std::string reports[3];
    for (int m = 0; m < 3; ++m) {
        g_VMRunMode = kRunModes[m];
        reports[m] = Run("a = 'q'; a += 'r'; a += 1");
    }
    EXPECT_NE(reports[0].find("failed: "), std::string::npos) << reports[0];
    EXPECT_EQ(reports[1], reports[0]);
    EXPECT_EQ(reports[2], reports[0]);
}

// ---- The payload routines ----

TEST(StringPayload, AppendsGrowTheBlockGeometricallyAndRecordTheLength) {
    ScopedValue v;
    Value_SetString(&v.v, "");
    std::string expected;
    size_t lastSize = 0;
    int sizes = 0;
    for (int i = 0; i < 20000; ++i) {
        const char piece[2] = {static_cast<char>('a' + i % 26), 0};
        Value_AppendString(&v.v, piece, 1);
        expected += piece;
        const size_t size = MemoryManager_GetSize(v.v.str);
        if (size != lastSize) ++sizes;
        lastSize = size;
        ASSERT_GE(size, expected.size() + 1);
    }
    EXPECT_EQ(std::string(v.v.str), expected);
    size_t recorded = 0;
    ASSERT_TRUE(MemoryManager_GetTextLength(v.v.str, &recorded));
    EXPECT_EQ(recorded, expected.size());
    EXPECT_EQ(String_Length(v.v.str), expected.size());
    // A few dozen sizes for 20,000 appends, and at most about twice the text.
    EXPECT_LE(sizes, 20);
    EXPECT_LE(lastSize, 2 * (expected.size() + 1));

    // A copy is a block of its own with the length recorded; appends to either stay apart.
    ScopedValue copy;
    Value_Copy(&copy.v, &v.v);
    ASSERT_NE(copy.v.str, v.v.str);
    EXPECT_EQ(String_Length(copy.v.str), expected.size());
    Value_AppendString(&copy.v, "!", 1);
    EXPECT_EQ(std::string(v.v.str), expected);
    EXPECT_EQ(std::string(copy.v.str), expected + "!");
}

TEST(StringPayload, BlocksThatRecordNoLengthAreMeasuredUpToTheirFirstZero) {
    // A block made elsewhere, with a zero byte inside.
    ScopedValue v;
    char* block = static_cast<char*>(MemoryManager_Alloc(6, __FILE__, __LINE__, false));
    std::memcpy(block, "ab\0cd", 6);
    v.v.kind = VALUE_STRING;
    v.v.str = block;
    size_t recorded;
    EXPECT_FALSE(MemoryManager_GetTextLength(block, &recorded));
    EXPECT_EQ(String_Length(v.v.str), 2u);
    Value_AppendString(&v.v, "xyz", 3);
    EXPECT_STREQ(v.v.str, "abxyz");
    EXPECT_EQ(String_Length(v.v.str), 5u);

    // A block of the C library is replaced by one of ours (and released).
    ScopedValue f;
    f.v.kind = VALUE_STRING;
    f.v.str = static_cast<char*>(std::malloc(4));
    std::memcpy(f.v.str, "foo", 4);
    Value_AppendString(&f.v, "bar", 3);
    EXPECT_STREQ(f.v.str, "foobar");
    EXPECT_TRUE(MemoryManager_IsAllocated(f.v.str));

    // Null is the empty text.
    ScopedValue n;
    n.v.kind = VALUE_STRING;
    n.v.str = nullptr;
    EXPECT_EQ(String_Length(nullptr), 0u);
    Value_AppendString(&n.v, "q", 1);
    EXPECT_STREQ(n.v.str, "q");
}

TEST(StringPayload, MegabytesOfAppendsKeepEveryPiece) {
    ScopedValue v;
    Value_SetString(&v.v, "<");
    std::string piece(4095, '.');
    for (int i = 0; i < 600; ++i) {
        piece[0] = static_cast<char>('A' + i % 26);
        Value_AppendString(&v.v, piece.c_str(), piece.size());
    }
    Value_AppendString(&v.v, ">", 1);
    ASSERT_EQ(String_Length(v.v.str), 600u * 4095 + 2);
    ASSERT_EQ(std::strlen(v.v.str), 600u * 4095 + 2);
    for (int i = 0; i < 600; ++i) ASSERT_EQ(v.v.str[1 + static_cast<size_t>(i) * 4095], 'A' + i % 26) << i;
    EXPECT_EQ(v.v.str[600u * 4095 + 1], '>');
}

TEST(StringPayload, TextFromInsideTheBlockIsAppendedWhileItGrows) {
    ScopedValue v;
    Value_SetString(&v.v, "abc");
    for (int i = 0; i < 12; ++i) Value_AppendString(&v.v, v.v.str, String_Length(v.v.str));
    EXPECT_EQ(String_Length(v.v.str), 3u << 12);
    for (size_t i = 0; i < (3u << 12); ++i) ASSERT_EQ(v.v.str[i], "abc"[i % 3]) << i;
    // Its own tail.
    Value_AppendString(&v.v, v.v.str + 1, 2);
    EXPECT_EQ(std::string(v.v.str).substr((3u << 12) - 3), "abcbc");
}

// Text that is not a payload (a literal, a pointer into other data) is
// measured, whatever the bytes before it look like.
TEST(StringPayload, TextAfterBytesThatLookLikeARecordIsMeasured) {
    alignas(16) unsigned char data[64] = {};
    MemoryBlockHeader fake{1000, 500, MEMORY_GUARD_TEXT};
    std::memcpy(data, &fake, sizeof fake);
    std::memcpy(data + sizeof fake, "abc", 4);
    ScopedValue v;
    Value_SetString(&v.v, reinterpret_cast<const char*>(data + sizeof fake));
    EXPECT_STREQ(v.v.str, "abc");
    EXPECT_EQ(String_Length(v.v.str), 3u);
    // A misaligned pointer is never one of the manager's blocks.
    size_t n;
    EXPECT_FALSE(MemoryManager_GetTextLength(reinterpret_cast<const char*>(data + sizeof fake + 1), &n));
}

TEST(StringPayload, CopyIntoABiggerBlockRecordsTheShorterLength) {
    ScopedValue dest, src;
    Value_SetString(&dest.v, "a much longer text than the source");
    Value_SetString(&src.v, "hi");
    char* block = dest.v.str;
    Value_CopyInto(&dest.v, &src.v);
    EXPECT_EQ(dest.v.str, block);  // the block is reused
    EXPECT_EQ(String_Length(dest.v.str), 2u);
    Value_AppendString(&dest.v, "!", 1);
    EXPECT_STREQ(dest.v.str, "hi!");
}

TEST(StringPayload, RecordedLengthsFollowTheBlockAndLeaveTheTotalsAlone) {
    const int64_t before = MemoryManager_GetTotal();
    char* p = static_cast<char*>(MemoryManager_Alloc(8, __FILE__, __LINE__, true));
    std::memcpy(p, "abc", 4);
    MemoryManager_SetTextLength(p, 3);
    size_t n = 0;
    ASSERT_TRUE(MemoryManager_GetTextLength(p, &n));
    EXPECT_EQ(n, 3u);
    EXPECT_TRUE(MemoryManager_IsAllocated(p));
    EXPECT_EQ(MemoryManager_GetSize(p), 8u);
    // Moved by growth with it.
    p = static_cast<char*>(MemoryManager_ReAlloc(p, 4096, __FILE__, __LINE__));
    ASSERT_TRUE(MemoryManager_GetTextLength(p, &n));
    EXPECT_EQ(n, 3u);
    // A length that does not fit the block, or whose byte is not the end, is no record.
    MemoryManager_SetTextLength(p, 4096);
    EXPECT_FALSE(MemoryManager_GetTextLength(p, &n));
    MemoryManager_SetTextLength(p, 2);
    EXPECT_FALSE(MemoryManager_GetTextLength(p, &n));  // p[2] is 'c'
    MemoryManager_SetTextLength(p, MEMORY_NO_TEXT_LENGTH);
    EXPECT_FALSE(MemoryManager_GetTextLength(p, &n));
    EXPECT_TRUE(MemoryManager_IsAllocated(p));
    MemoryManager_SetTextLength(p, 3);
    MemoryManager_Free(p);
    EXPECT_EQ(MemoryManager_GetTotal(), before);
}

}  // namespace
