// String and conversion built-ins.
#include <chrono>
#include <cstdlib>
#include <random>

#include "BuiltinTestUtil.h"
#include "Files/Base/Common.h"
#include "Files/Base/String_Utf8.h"
#include "Files/Function/Function_String.h"

using namespace builtins;

namespace {

// Adds nothing to BuiltinTest; it just gives these tests a suite name of their own.
class BuiltinsString : public BuiltinTest {};

// Positions count from 1 and in characters, not bytes: in "h\xC3\xA9llo" the two-byte character is
// position 2, so string_copy from 2 for 2 gives it and the l after it. A count that runs past the
// end takes what is left, and an argument of the wrong kind gives an empty text.
TEST_F(BuiltinsString, TableOfTexts) {
    struct {
        const char* name;
        // The list merely points at its Args. They live as long as cases because the rows are
        // brace-initialised in place; a row built elsewhere and copied in would point at dead
        // Args.
        std::initializer_list<Arg> args;
        const char* expected;
    } cases[] = {
        {"string", {0.1}, "0.10"},
        {"string", {2.0}, "2"},
        {"string", {-3.5}, "-3.50"},
        {"string", {-0.0}, "0"},
        {"string", {1e15}, "1000000000000000"},
        {"string", {3.14159}, "3.14"},
        {"string", {NAN}, "NaN"},
        {"string", {1.0 / 0.0}, "inf"},
        {"string", {"text"}, "text"},
        {"string_format", {3.14159, 4.0, 2.0}, "  3.14"},
        {"string_format", {7.0, 3.0, 0.0}, "  7"},
        {"string_format", {"x", 3.0, 0.0}, "x"},
        {"string_format", {-1.5, -6.0, 1.0}, "-1.5 "},
        {"chr", {65.0}, "A"},
        {"chr", {233.0}, "\xC3\xA9"},
        {"chr", {8364.0}, "\xE2\x82\xAC"},
        {"chr", {0.0}, ""},
        {"chr", {-191.0}, "A"},              // the low 7 bits of a negative code
        {"chr", {65536.0 + 0x20AC}, "\xE2\x82\xAC"},  // only the low 16 bits count
        {"ansi_char", {200.0}, "\xC8"},
        {"ansi_char", {0.0}, ""},
        {"ansi_char", {256.0 + 65}, "A"},
        {"string_copy", {"hello", 0.0, 2.0}, "he"},
        {"string_copy", {"hello", 4.0, 10.0}, "lo"},
        {"string_copy", {"hello", 6.0, 1.0}, ""},
        {"string_copy", {"h\xC3\xA9llo", 2.0, 2.0}, "\xC3\xA9l"},
        {"string_copy", {"hello", 2.5, 1.5}, "el"},  // halves to even: 2 and 2
        {"string_char_at", {"h\xC3\xA9llo", 2.0}, "\xC3\xA9"},
        {"string_char_at", {"abc", 0.0}, "a"},
        {"string_char_at", {"abc", 4.0}, ""},
        {"string_delete", {"abcdef", 3.0, 2.0}, "abef"},
        {"string_delete", {"abcdef", 3.0, 0.0}, "abcdef"},
        {"string_delete", {"abc", 9.0, 1.0}, "abc"},
        {"string_delete", {"h\xC3\xA9llo", 2.0, 9.0}, "h"},
        {"string_insert", {"X", "abc", 0.0}, "Xabc"},
        {"string_insert", {"X", "abc", 99.0}, "abcX"},
        {"string_insert", {"\xC3\xA9", "abc", 2.0}, "a\xC3\xA9" "bc"},
        {"string_insert", {"", "abc", 2.0}, "abc"},
        {"string_insert", {1.0, "abc", 2.0}, ""},
        {"string_replace_all", {"aaa", "a", "aa"}, "aaaaaa"},
        {"string_replace", {"abcabc", "b", ""}, "acabc"},
        {"string_replace_all", {"h\xC3\xA9llo h\xC3\xA9llo", "\xC3\xA9", "e"}, "hello hello"},
        {"string_replace_all", {"abc", "", "x"}, "abc"},
        {"string_replace_all", {"aaaa", "aa", "b"}, "bb"},
        {"string_repeat", {"ab", 3.0}, "ababab"},
        {"string_repeat", {"ab", 0.4}, ""},
        {"string_letters", {"a1-B2\xC3\xA9"}, "aB"},
        {"string_digits", {"a1-B2\xC3\xA9"}, "12"},
        {"string_lettersdigits", {"a1-B2\xC3\xA9"}, "a1B2"},
        {"string_letters", {5.0}, ""},
        {"string_upper", {"abc"}, "ABC"},
        {"string_lower", {"ABC"}, "abc"},
        {"string_upper", {3.0}, ""},
    };
    for (auto& c : cases) EXPECT_EQ(Text(c.name, c.args), c.expected) << c.name;
    // The edge rows must stay silent too: string_copy on "hello" from 6, one past the last
    // character, gives an empty text without an error, while 7 is the first start that raises one
    // (see OutOfBoundsReports).
    EXPECT_FALSE(g_ErrorOccurred) << g_ErrorLast;
}

// string_count steps on by one character, so "aa" is found 3 times in "aaaa", whereas
// string_replace_all above consumes its matches and makes 2 replacements. string_byte_at gives a
// signed byte (0xC3 is 195, 195 - 256 = -61) and pulls an index outside the text to the nearest
// end.
TEST_F(BuiltinsString, TableOfNumbers) {
    struct {
        const char* name;
        std::initializer_list<Arg> args;
        double expected;
    } cases[] = {
        {"string_length", {"h\xC3\xA9llo"}, 5},
        {"string_byte_length", {"h\xC3\xA9llo"}, 6},
        {"string_length", {""}, 0},
        {"string_pos", {"", "abc"}, 0},
        {"string_pos", {"c", "abc"}, 3},
        {"string_pos", {"l", "h\xC3\xA9llo"}, 3},
        {"string_pos", {"\xC3\xA9l", "h\xC3\xA9llo"}, 2},
        {"string_pos", {"x", "abc"}, 0},
        {"string_pos", {"abcd", "abc"}, 0},
        {"string_count", {"aa", "aaaa"}, 3},
        {"string_count", {"", "aaaa"}, 0},
        {"string_count", {"b", "abcb"}, 2},
        {"ord", {"\xC3\xA9t\xC3\xA9"}, 233},
        {"ord", {""}, 0},
        {"string_ord_at", {"abc", 9.0}, -1},
        {"string_ord_at", {"h\xC3\xA9llo", 2.0}, 233},
        {"string_byte_at", {"\xC3\xA9", 1.0}, -61},
        {"string_byte_at", {"abc", 99.0}, 'c'},
        {"string_byte_at", {"abc", -5.0}, 'a'},
        {"string_byte_at", {"", 1.0}, 0},
        {"real", {"2.5"}, 2.5},
        {"real", {7.0}, 7},
    };
    // Exact comparison is enough, since the expected values are whole numbers or 2.5, which a
    // double holds exactly.
    for (auto& c : cases) EXPECT_EQ(Real(c.name, c.args), c.expected) << c.name;
}

TEST_F(BuiltinsString, OutOfBoundsReports) {
    Result& r = Call("string_copy", {"hello", 7.0, 1.0});
    EXPECT_EQ(r.Kind(), VALUE_STRING);
    EXPECT_EQ(r.Text(), "");
    EXPECT_EQ(LastRaised(), "string_copy(hello, 7, 1): Index is out of bounds");
    EXPECT_FALSE(g_ErrorShown);  // the game goes on
    // Clears the report so that the next LastRaised belongs to the next call.
    ResetErrors();
    // Game text in the message is text, never a format.
    Call("string_copy", {"%s%n%d", 9.0, 1.0});
    EXPECT_EQ(LastRaised(), "string_copy(%s%n%d, 9, 1): Index is out of bounds");
    ResetErrors();
    // Index 4 is one past the end of "abc". Unlike string_copy, the byte setter already reports
    // there, and it hands the text back unchanged.
    Result& set = Call("string_set_byte_at", {"abc", 4.0, 65.0});
    EXPECT_EQ(set.Text(), "abc");
    EXPECT_EQ(LastRaised(), "string_set_byte_at : index beyond end of string");
    ResetErrors();
    // Just the low byte is stored: 256 + 88 = 344, and 344 mod 256 is 88, the code of X.
    EXPECT_EQ(Text("string_set_byte_at", {"abc", 2.0, 256.0 + 'X'}), "aXc");
    EXPECT_FALSE(g_ErrorOccurred);
    // Wrong kinds give the neutral result without a report.
    EXPECT_EQ(Text("string_copy", {5.0, 1.0, 1.0}), "");
    // The neutral result differs by built-in: -1 here, 0 for string_byte_at and an empty text for
    // string_copy.
    EXPECT_EQ(Real("string_ord_at", {5.0, 1.0}), -1);
    EXPECT_EQ(Real("string_byte_at", {"abc", "1"}), 0);
    EXPECT_FALSE(g_ErrorOccurred);
}

TEST_F(BuiltinsString, ConversionsKeepTheirKinds) {
    Result& i = Call("int64", {"123"});
    EXPECT_EQ(i.Kind(), VALUE_INT64);
    EXPECT_EQ(i.v.v64, 123);
    Result& p = Call("ptr", {"ff"});
    EXPECT_EQ(p.Kind(), VALUE_PTR);
    // The text is read as hexadecimal without a prefix: 15 * 16 + 15 = 255.
    EXPECT_EQ(p.v.ptr, 255);
    Value array;
    Value_SetRealArray(&array, 2, 1.0, 2.5);
    EXPECT_EQ(Text("string", {array}), "{ { 1,2.50 },  }");
    Value_Free(&array);
    Value undefined;
    undefined.kind = VALUE_UNDEFINED;
    EXPECT_EQ(Text("string", {undefined}), "undefined");
    char* text = Value_ToString(&undefined);
    EXPECT_STREQ(text, "undefined");
    // The text from Value_ToString belongs to the caller and goes back through MemoryManager_Free.
    MemoryManager_Free(text);
}

TEST_F(BuiltinsString, CaseFollowsTheUserLocale) {
    const char* saved = std::getenv("LC_ALL");
    // Copied because setenv may invalidate the pointer that getenv returned.
    std::string keep = saved ? saved : "";
    setenv("LC_ALL", "C.UTF-8", 1);
    EXPECT_EQ(Text("string_upper", {"h\xC3\xA9llo"}), "H\xC3\x89LLO");
    EXPECT_EQ(Text("string_lower", {"\xC3\x89T\xC3\x89"}), "\xC3\xA9t\xC3\xA9");
    // A variable that was unset is removed again rather than left empty, so later tests see the
    // environment as it was.
    if (saved) setenv("LC_ALL", keep.c_str(), 1);
    else unsetenv("LC_ALL");
}

TEST_F(BuiltinsString, HugeWidthsStayBounded) {
    std::string wide = Text("string_format", {1.5, 100000.0, 2.0});
    // The field is width plus decimals, 100000 + 2, just as 4 + 2 gives the six characters of "
    // 3.14" in TableOfTexts.
    EXPECT_EQ(wide.size(), 100002u);
    EXPECT_EQ(wide.substr(wide.size() - 4), "1.50");
    // Widths beyond a million are cut, never overrun or overflow.
    std::string cut = Text("string_format", {1.0, 2147483647.0, 2147483647.0});
    // Room for two parts cut at 1 << 20 (1048576) each, plus 32 spare characters. Uncut, the two
    // arguments would overflow a 32-bit sum.
    EXPECT_LE(cut.size(), (2u << 20) + 32);
    // The lowest 32-bit integer has no positive counterpart in 32 bits, so neither negating it nor
    // adding the two is possible there.
    EXPECT_FALSE(Text("string_format", {1.0, -2147483648.0, -2147483648.0}).empty());
}

// The search's fast byte road and the character walk agree on every text,
// malformed sequences included: random bytes, and texts of whole characters
// (where the byte road answers) with odd forms mixed in.
TEST_F(BuiltinsString, SearchAgreesWithTheCharacterWalk) {
    // A fixed seed makes the texts the same on each run, so the round number printed by a failure
    // is enough to reproduce it.
    std::mt19937 gen(7);
    const char alphabet[] = {'a', 'b', '\xC3', '\xA9', '\xE2', '\x82', '\xAC', '\xC1', '\x81', 'A'};
    // Whole characters (the byte road's case) with now and then a form it leaves
    // to the walk: a 4-byte one, an overlong one, a stray or cut sequence.
    const char* const pieces[] = {"a", "b", "A", "\xC3\xA9", "\xC3\xA8", "\xE2\x82\xAC", "\xE0\xA0\x80",
                                  "\xED\xA0\x80", "\xEF\xBF\xBF", "\xDF\xBF", "\xC2\xAC", "\xF0\x9F\x98\x80", "\xE0\x82\xAC",
                                  "\xC1\x81", "\x82", "\xE2\x82"};
    bool whole = false;
    auto randomText = [&](int maxLength) {
        std::string s;
        int n = static_cast<int>(gen() % static_cast<unsigned>(maxLength + 1));
        for (int i = 0; i < n; ++i) {
            // Neither table holds a zero byte, so c_str() later passes on the whole text.
            if (!whole) s += alphabet[gen() % sizeof alphabet];
            else s += pieces[gen() % 16 < 13 ? gen() % 11 : 11 + gen() % 5];
        }
        return s;
    };
    // The reference: compare at every character position, as the game expects.
    auto reference = [](const std::string& sub, const std::string& s) {
        if (sub.empty() || s.empty()) return 0;
        int n = String_Utf8Length(sub.c_str());
        const char* p = s.c_str();
        // pos and p move together, one decoded character a turn, so pos is a character position
        // even after multi-byte or malformed sequences.
        for (int pos = 1; *p; ++pos) {
            if (String_Utf8CompareN(p, sub.c_str(), n) == 0) return pos;
            String_DecodeUtf8Char(&p);
        }
        return 0;
    };
    const auto start = std::chrono::steady_clock::now();
    // The time limit lets a slow build stop early with fewer rounds instead of hanging.
    for (int i = 0; i < 20000 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5); ++i) {
        whole = i % 2 == 1;
        // The sought text has at most 3 units against 24, so that matches turn up often; either
        // may be empty.
        std::string s = randomText(24), sub = randomText(3);
        ASSERT_EQ(String_Pos(sub.c_str(), s.c_str()), reference(sub, s)) << i;
        char* replaced = String_Replace(s.c_str(), sub.c_str(), "<>", true);
        // A null result is accepted for an empty source alone.
        ASSERT_TRUE(replaced || s.empty() || s == "" ) << i;
        MemoryManager_Free(replaced);
        // Start and count run from 0 to 7, so they include start 0 and starts past the end. The
        // copy is not compared; the call just has to cope with such input.
        char* copy = String_CopyChars(s.c_str(), gen() % 8, gen() % 8);
        MemoryManager_Free(copy);
    }
}

}  // namespace
