// Tests of the lexer and of name resolution.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CompileTestUtil.h"
#include "Files/Code/Code_Token.h"

namespace {

// The tokens of a text as "kind:text" words ("kind" alone without text).
std::string Tokens(const std::string& text, bool* ok = nullptr) {
    // A failed run still yields a list: its tokens are read and freed whatever the tokenizer
    // returned, which lets the tests look at the token that ended a bad text.
    SourceCode source(text, false);
    TokenList list;
    bool result = Code_Phase1_Tokenize(source.code, &list);
    if (ok) *ok = result;
    std::string s;
    for (int32_t i = 0; i < list.count; ++i) {
        if (i) s += " ";
        s += std::to_string(list.tokens[i].kind);
        if (list.tokens[i].text) s += ":" + std::string(list.tokens[i].text);
        // The position is where the token's text begins, so for a string it is the character after
        // the opening quote: 'a' at the start of a text gives 2:a@1.
        s += "@" + std::to_string(list.tokens[i].position);
    }
    Code_Phase1_FreeTokens(&list);
    return s;
}

class LexerTest : public CompilerTest {};

TEST_F(LexerTest, TokenTable) {
    // Each row ends in the end token -2, placed at the length of the text, comments included: "x
    // // note" ends at 9. Keywords match only in lower case, so Begin stays a name while begin is
    // kind 11. A second dot starts a new number, so 1.2.3 becomes 1.2 and .3. The two bytes
    // \xC3\xA9 give no token of their own but still part a from b, which keeps its byte position
    // 3.
    struct Case {
        const char* text;
        const char* tokens;
    } cases[] = {
        {"", "-2@0"},
        {"a = b", "0:a@0 101:=@2 0:b@4 -2@5"},
        {"a == b", "0:a@0 206:==@2 0:b@5 -2@6"},
        {"a := b", "0:a@0 101::=@2 0:b@5 -2@6"},
        {"a<>b", "0:a@0 207:<>@1 0:b@3 -2@4"},
        {"a!=b", "0:a@0 207:!=@1 0:b@3 -2@4"},
        {"x // note", "0:x@0 -2@9"},
        {"x /* never closed", "0:x@0 -2@17"},
        {"/* a */ y", "0:y@8 -2@9"},
        {"$1F", "1:$1F@0 -2@3"},
        {"$", "1:$@0 -2@1"},
        {"'a''b'", "2:a@1 2:b@4 -2@6"},
        {"\"it's\"", "2:it's@1 -2@6"},
        {"a\xC3\xA9" "b", "0:a@0 0:b@3 -2@4"},
        {"Begin begin end", "0:Begin@0 11:begin@6 12:end@12 -2@15"},
        {"1.2.3 5. .5", "1:1.2@0 1:.3@3 1:5.@6 1:.5@9 -2@11"},
        {"< = <=", "204:<@0 101:=@2 205:<=@4 -2@6"},
        {"a.b", "0:a@0 112:.@1 0:b@2 -2@3"},
        {"and or not div mod xor globalvar If", "201:and@0 202:or@4 203:not@7 214:div@11 215:mod@15 216:xor@19 "
                                                "30:globalvar@23 0:If@33 -2@35"},
        {"&& || ^^ << >> += -= *= /= |= &= ^=",
         "201:&&@0 202:||@3 216:^^@6 221:<<@9 222:>>@12 102:+=@15 103:-=@18 104:*=@21 105:/=@24 114:|=@27 "
         "115:&=@30 116:^=@33 -2@35"},
        {"{}()[];,:~!%&|^", "11:{@0 12:}@1 106:(@2 107:)@3 110:[@4 111:]@5 108:;@6 109:,@7 113::@8 220:~@9 "
                            "203:!@10 215:%@11 218:&@12 217:|@13 219:^@14 -2@15"},
    };
    // Only the tokens are compared here; the success flag is not asked for.
    for (const Case& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

TEST_F(LexerTest, UnterminatedStringRunsToTheEnd) {
    // The rest of the text and two of the three blanks the lexer appends.
    EXPECT_EQ(Tokens("x = \"abc"), "0:x@0 101:=@2 2:abc  @5 -2@8");
}

TEST_F(LexerTest, CharactersThatStartNoToken) {
    for (const char* text : {"a # b", "a @", "?", "\\", "`"}) {
        bool ok = true;
        std::string tokens = Tokens(text, &ok);
        EXPECT_FALSE(ok) << text;
        EXPECT_EQ(LastReported(), "Unexpected symbol.") << text;
        // Picks the last token, which must be the error kind -1 in place of the end kind -2. With
        // a single token there is no blank, and npos + 1 wraps to 0, so substr starts at the
        // front.
        EXPECT_EQ(tokens.substr(tokens.rfind(' ') + 1, 2), "-1") << tokens;
    }
    Tokens("a # b");
    // The message counts from 1: the # has index 2 in the text and is reported as position 3.
    EXPECT_NE(std::string(g_ErrorPendingText).find("position 3"), std::string::npos) << g_ErrorPendingText;
}

TEST_F(LexerTest, WordsUpTo511Characters) {
    std::string word(511, 'w');
    bool ok = false;
    EXPECT_EQ(Tokens(word, &ok), "0:" + word + "@0 -2@511");
    EXPECT_TRUE(ok);
    // One more character makes 512, the first length that is refused.
    Tokens(word + "w", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(LastReported(), "Name longer than 511 characters.");
}

TEST_F(LexerTest, NumbersDigitByDigit) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {{"$ff", 255}, {"$FF", 255}, {"1.5", 1.5}, {".5", 0.5}, {"7.", 7}, {"$", 0}, {"", 0}, {"12", 12}};
    // The comparison is exact on purpose, since the last bit of the result is part of what is
    // tested. A bare $ and an empty text both give 0.
    for (const Case& c : cases) EXPECT_EQ(Code_Phase2_ResolveNumber(c.text), c.value) << c.text;
    // 3 times 0.1, not the double nearest to 0.3.
    EXPECT_EQ(Code_Phase2_ResolveNumber("0.3"), 3 * 0.1);
    // The digit 3 is multiplied by a rounded 0.1, which lands just above the double that the
    // compiler picks for the literal 0.3.
    EXPECT_NE(Code_Phase2_ResolveNumber("0.3"), 0.3);
}

// Resolution of one text: "kind[:id-or-value]" per token.
std::string Resolved(const std::string& text, bool* ok = nullptr) {
    SourceCode source(text, false);
    TokenList list;
    ResolvedTokenList resolved;
    // Names are resolved only after the text was split without error; otherwise resolved is read
    // and freed just as it was constructed.
    bool result = Code_Phase1_Tokenize(source.code, &list) && Code_Phase2_Resolve(source.code, &list, &resolved);
    if (ok) *ok = result;
    std::string s;
    for (int32_t i = 0; i < resolved.count; ++i) {
        const ResolvedToken& t = resolved.tokens[i];
        if (i) s += " ";
        s += std::to_string(t.kind);
        if (t.kind == TOKEN_CONSTANT)
            s += ":" + (t.value.Kind() == VALUE_STRING ? std::string(t.value.str) : NumberText(t.value.real));
        if (t.kind == TOKEN_FUNCTION) s += ":" + std::to_string(t.id);
        // Variables are shown by name, so the expected strings do not depend on the ids they were
        // given.
        if (t.kind == TOKEN_VARIABLE) s += std::string(":") + Code_Variable_GetName(t.id);
    }
    Code_Phase1_FreeTokens(&list);
    Code_Phase2_FreeTokens(&resolved);
    return s;
}

TEST_F(LexerTest, NamesBecomeFunctionsConstantsOrVariables) {
    // The constant has to exist before the text is resolved; o_wall then turns into the constant 3
    // instead of a variable.
    Code_Constant_AddReal("o_wall", 3);
    // The 0 after kind 6 is the function id of sum, so this string also depends on sum holding id
    // 0.
    EXPECT_EQ(Resolved("sum(1, 'x')"), "6:0 106 5:1 109 5:x 107 -2");
    EXPECT_EQ(Resolved("self other global all noone local"), "5:-1 5:-2 5:-5 5:-3 5:-4 5:-7 -2");
    EXPECT_EQ(Resolved("o_wall.hp = 0.1"), "5:3 112 7:hp 101 5:0.10000000000000001 -2");
    // A name used without a call is a user variable; calling it is an error.
    EXPECT_EQ(Resolved("sum"), "7:sum -2");
    // Ids of user variables start at VARIABLE_USER_BASE, and that holds even for a name that is
    // also a function.
    EXPECT_GE(Code_Variable_FindUser("sum"), VARIABLE_USER_BASE);
    bool ok = true;
    Resolved("x = nothing_here(1)", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(LastReported(), "Unknown function or script: nothing_here");
}

}  // namespace
