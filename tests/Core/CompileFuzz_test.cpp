// Seeded random and mutated source texts fed to the compiler: each one either
// compiles or reports an error; none may crash, hang or leak (the test runs
// under the sanitizers). Texts that compile and hold no loop keyword and no
// call are run through the tree interpreter and, when bytecode is on, the
// bytecode interpreter too: without loops or calls every run ends.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "CompileTestUtil.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Option/Option_Main.h"

namespace {

// Text builders on the fixture turn one seeded generator into source texts: random tokens, random
// bytes, edited programs and deep nestings. FeedAll passes a text to Feed in four modes; Feed
// compiles it, checks that a failure was reported and, where HasLoopOrCall allows, executes it
// against self and other. The counters compiled and ran let tests check that texts got that far.
// Draws share one generator, so an added or removed draw changes the texts after it.
const char* const kVocabulary[] = {
    "a", "b", "v", "arr", "global", "self", "other", "all", "noone", "sum", "one", "none", "x", "_n1",
    "0", "1", "2.5", ".5", "7.", "$1F", "$", "40000", "5000000000", "1.2.3", "'s'", "\"t\"", "''", "'",
    "\"", "begin", "end", "{", "}", "if", "then", "else", "while", "do", "for", "until", "repeat", "exit",
    "break", "continue", "with", "return", "switch", "case", "default", "var", "globalvar", "=", ":=",
    "+=", "-=", "*=", "/=", "|=", "&=", "^=", "(", ")", ";", ",", "[", "]", ".", ":", "and", "or", "not",
    "&&", "||", "!", "<", "<=", "==", "!=", "<>", ">=", ">", "+", "-", "*", "/", "div", "mod", "%", "xor",
    "^^", "|", "&", "^", "~", "<<", ">>", "//", "/*", "*/", "#", "@", "?", "\\", "\xC3\xA9", "\n", " ",
};

// Valid programs whose mutations and prefixes make up part of the corpus.
const char* const kSeeds[] = {
    "v = 1 + 2 * 3; if v > 5 then a = 'big' else a = 'small'",
    "var l; l = 3; arr[l] = l * 2; arr[1, 2] = arr[l] + 1",
    "switch v { case 1: a = 1 case 2: a = 2; break; default: a = 3 }",
    "for (i = 0; i < 10; i += 1) { if i mod 2 continue; v += i }",
    "with (other) { b = self.v; other.c = -b }",
    "globalvar g; g = sum(1, 2, 3); global.h = g div 2",
    "repeat 3 { v = v << 1 | 1; if v & 4 break }",
    "do { v -= 1 } until v <= 0 || not a",
    "while a < 3 a += 1; return a ^^ b",
    "{ x = $FF xor ~2; x ^= 5; x &= 3; x /= 2; x *= 4 }",
    "a = (1 + (2 - (3 * (4 / (5 mod 6))))); b = a.c.d",
    "v = \"it's\" + 'a \"q\"'; none(); one(v); exit",
};

// Looks for whole words, with no letter, digit or underscore on either side. In "done do" the
// first match is refused because 'n' follows it, and the search resumes one character on. The last
// three words are the functions CompilerTest registers, so a built-in added there needs its name
// here.
bool HasLoopOrCall(const std::string& text) {
    // A word match is enough: a keyword inside a string only makes us skip a run.
    static const char* const kWords[] = {"while", "do", "for", "repeat", "until", "sum", "one", "none"};
    for (const char* w : kWords) {
        size_t n = std::strlen(w);
        for (size_t at = text.find(w); at != std::string::npos; at = text.find(w, at + 1)) {
            // The cast matters because isalnum is undefined for negative values other than EOF,
            // and bytes above 127 are negative where char is signed.
            bool before = at == 0 || !(std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_');
            bool after = at + n >= text.size() ||
                         !(std::isalnum(static_cast<unsigned char>(text[at + n])) || text[at + n] == '_');
            if (before && after) return true;
        }
    }
    return false;
}

class CompileFuzzTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        g_GameOptions.unsetVariableOption = false;
        self.m_pVariables = new CVariableList();
        other.m_pVariables = new CVariableList();
        Variable_InitGlobals();
    }
    void TearDown() override {
        delete self.m_pVariables;
        delete other.m_pVariables;
        self.m_pVariables = other.m_pVariables = nullptr;
        CompilerTest::TearDown();
    }

    std::string RandomTokens(int count) {
        std::string s;
        std::uniform_int_distribution<size_t> pick(0, std::size(kVocabulary) - 1);
        for (int i = 0; i < count; ++i) {
            s += kVocabulary[pick(rng)];
            // About one token in three gets no space after it, so neighbours fuse into new ones:
            // "1" then ".5" reads as 1.5.
            if (rng() % 3) s += ' ';
        }
        return s;
    }
    std::string RandomBytes(int count) {
        std::string s;
        // Yields 1 to 255 and never 0, since the text reaches the compiler through c_str() and a
        // zero byte would end it early.
        for (int i = 0; i < count; ++i) s += static_cast<char>(1 + rng() % 255);
        return s;
    }
    std::string Mutate(std::string s) {
        int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            // The position is drawn anew for each edit because the length changes. An emptied text
            // gives 0, where inserts still work and the erase and overwrite cases do nothing.
            size_t at = s.empty() ? 0 : rng() % s.size();
            switch (rng() % 5) {
                case 0: if (!s.empty()) s.erase(at, 1 + rng() % 4); break;
                case 1: s.insert(at, kVocabulary[rng() % std::size(kVocabulary)]); break;
                case 2: if (!s.empty()) s[at] = static_cast<char>(1 + rng() % 255); break;
                case 3: {
                    size_t len = rng() % 12;
                    // Doubles a piece of 0 to 11 characters: "abcdef" with at 2 and len 3 becomes
                    // "abcdecdef". A piece reaching past the end is skipped.
                    if (at + len <= s.size()) s.insert(at, s.substr(at, len));
                    break;
                }
                default: s.insert(at, " "); break;
            }
        }
        return s;
    }
    // Repeats open and close depth times around the middle: the first shape at depth 2 gives "v =
    // ((1))". Shapes with an empty close nest through prefixes alone.
    std::string Nested(int depth) {
        struct Shape {
            const char *prefix, *open, *middle, *close;
        };
        static const Shape kShapes[] = {
            {"v = ", "(", "1", ")"},          {"", "{", "v = 1", "}"},
            {"v = ", "-", "1", ""},           {"", "if 1 ", "v = 1", ""},
            {"v = ", "not ", "1", ""},        {"v = ", "a.", "b", ""},
            {"", "with (self) ", "v = 1", ""}, {"v = ", "a[", "1", "]"},
            {"", "switch 1 { case 1: ", "v = 1", "}"}, {"v = ", "1 + (", "1", ")"},
        };
        const Shape& shape = kShapes[rng() % std::size(kShapes)];
        std::string s = shape.prefix;
        for (int i = 0; i < depth; ++i) s += shape.open;
        s += shape.middle;
        for (int i = 0; i < depth; ++i) s += shape.close;
        return s;
    }

    // Compiles the text in one mode; runs it when it has no loop or call.
    void Feed(const std::string& text, bool expression, bool bytecode) {
        ResetErrors();
        g_Switches.useBytecode = bytecode;
        SourceCode source(text, expression);
        bool ok = source.Compile();
        ++compiled[ok];
        if (!ok) {
            // A failed ASSERT leaves only Feed, so callers test HasFatalFailure to stop.
            ASSERT_TRUE(g_ErrorPending) << "failed without a report: " << text;
            ASSERT_FALSE(LastReported().empty()) << text;
            return;
        }
        if (HasLoopOrCall(text)) return;
        ResetErrors();
        ScopedValue result;
        Code_Execute(&self, &other, source.code, &result.v);
        ++ran;
        // Empties both instances so that variables one text sets on them do not reach the next.
        self.m_pVariables->Clear();
        other.m_pVariables->Clear();
    }
    void FeedAll(const std::string& text) {
        for (int mode = 0; mode < 4; ++mode) {
            // Bit 0 selects expression or statements and bit 1 bytecode or tree, so mode 2 is
            // statements with bytecode.
            Feed(text, mode & 1, mode & 2);
            if (HasFatalFailure()) return;
        }
    }

    // GoogleTest builds a new fixture for each test, so every test starts from this seed whichever
    // tests ran before it.
    std::mt19937 rng{12345};
    CInstance self, other;
    int compiled[2] = {0, 0};
    int ran = 0;
};

TEST_F(CompileFuzzTest, RandomTokens) {
    for (int i = 0; i < 1500 && !HasFatalFailure(); ++i) FeedAll(RandomTokens(1 + static_cast<int>(rng() % 40)));
    // Guards against a corpus that is all valid, all broken or never run, which would pass while
    // testing little.
    EXPECT_GT(compiled[true], 0);
    EXPECT_GT(compiled[false], 0);
    EXPECT_GT(ran, 0);
}

TEST_F(CompileFuzzTest, RandomBytes) {
    for (int i = 0; i < 300 && !HasFatalFailure(); ++i) FeedAll(RandomBytes(1 + static_cast<int>(rng() % 200)));
}

TEST_F(CompileFuzzTest, MutatedAndCutOffPrograms) {
    for (const char* seed : kSeeds) {
        std::string text = seed;
        // The counter runs on over seeds and mutations, so its value before this seed is kept and
        // must be unchanged after both modes.
        int failures = compiled[false];
        Feed(text, false, true);
        Feed(text, false, false);
        ASSERT_EQ(compiled[false], failures) << "a seed does not compile: " << text << ": " << LastReported();
        // Cuts begin with the empty text and advance 1 to 3 characters, so they can fall inside
        // words and strings.
        for (size_t cut = 0; cut < text.size(); cut += 1 + rng() % 3) FeedAll(text.substr(0, cut));
        for (int i = 0; i < 150 && !HasFatalFailure(); ++i) FeedAll(Mutate(text));
    }
    EXPECT_GT(ran, 0);
}

TEST_F(CompileFuzzTest, DeepNestingAndLongWords) {
    for (int depth : {1, 10, 100, 499, 500, 501, 2000, 20000}) {
        for (int i = 0; i < 9 && !HasFatalFailure(); ++i) FeedAll(Nested(depth));
    }
    for (size_t n : {510u, 511u, 512u, 4096u, 100000u}) {
        FeedAll("v = " + std::string(n, 'w'));
        FeedAll("v = '" + std::string(n, 's') + "'");
        // Even 510 sevens exceed the largest double, about 1.8e308.
        FeedAll("v = " + std::string(n, '7'));
        FeedAll(std::string(n, ';'));
    }
    // A long flat expression and a long chain of statements.
    std::string chain = "v = 1";
    // Builds "v = 1*2+a*2+a" and so on: 30000 operators at one level, unlike the nested shapes.
    for (int i = 0; i < 30000; ++i) chain += i % 2 ? "+a" : "*2";
    FeedAll(chain);
    std::string lines;
    for (int i = 0; i < 5000; ++i) lines += "a = a + " + std::to_string(i) + "; if a > 3 b = 'x' + 'y'\n";
    FeedAll(lines);
}

}  // namespace
