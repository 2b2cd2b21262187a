// Tests of the tree check: locals, constant instances, folding and constant
// case clauses.
#include <gtest/gtest.h>

#include <string>

#include "CompileTestUtil.h"
#include "Files/Value/Value_Operator.h"

namespace {

// Compiles short pieces of source and compares the checked tree, written out as text by Tree, with
// an expected string; a failed compile comes back as "error: " and the message. In that text the
// number after @ tells where a name was resolved: -7 for a local, -6 for an undeclared name, -5
// for global and -2 for other. One test also executes a folded expression, and the last two build
// long sources in loops to test many locals and their limit.
class FoldTest : public CompilerTest {};

TEST_F(FoldTest, ConstantExpressionsFold) {
    const Case cases[] = {
        {"2 + 3 * 4", "const 14"},
        {"-5", "const -5"},
        {"'ab' + 'cd'", "const \"abcd\""},
        {"not 0", "const 1"},
        {"7 div 2 + 7 mod 2", "const 4"},
        {"1 = 1", "const 1"},
        {"(1 + 1) * a", "bin212(2,var8:a@-6)"},
    };
    // Folding works on parts as well: in (1 + 1) * a the sum becomes 2 while the product stays, as
    // a is unknown until run time.
    for (const Case& c : cases) EXPECT_EQ(Tree(c.text, true), c.expected) << c.text;
}

TEST_F(FoldTest, ConstantExpressionBecomesKindThree) {
    SourceCode source("2 + 3 * 4", true);
    ASSERT_TRUE(source.Compile());
    EXPECT_EQ(source.code->m_kind, CODE_CONSTANT);
    EXPECT_EQ(source.code->m_value.real, 14);
    // A fully folded expression has no code block; Code_Execute hands out m_value.
    EXPECT_EQ(source.code->m_pCode, nullptr);
    ScopedValue result;
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, source.code, &result.v));
    EXPECT_EQ(result.v.real, 14);
}

TEST_F(FoldTest, FoldErrorsAreCompileErrors) {
    EXPECT_EQ(Tree("v = -'text'"), "error: " + [] {
        // The unary operator routine's own message.
        ScopedValue s("text");
        // The expected message comes from the operator itself, so rewording it there does not
        // break this test.
        Operator_Unary(nullptr, 0, OPERATOR_MINUS, &s.v);
        std::string m = LastReported();
        ResetErrors();
        return m;
    }());
    EXPECT_EQ(Tree("v = 1 + 'a'").rfind("error: ", 0), 0u);
    EXPECT_EQ(Tree("v = 'a'.b"), "error: Left hand side must be a real value.");
}

TEST_F(FoldTest, LocalsAndInstances) {
    // Must exist before the sources are compiled, so that o_block.hp resolves to instance 4.
    Code_Constant_AddReal("o_block", 4);
    const Case cases[] = {
        {"var a; a = 1; b = a", "block(29(0#a),assign101(var8:a@-7,1),assign101(var8:b@-6,var8:a@-7))"},
        {"a = 1; var a; a = 2", "block(assign101(var8:a@-6,1),29(0#a),assign101(var8:a@-7,2))"},
        {"if 1 { var a } a = 1", "block(13(1,block(29(0#a))),assign101(var8:a@-7,1))"},
        {"global.g = other.h", "block(assign101(var8:g@-5,var8:h@-2))"},
        {"o_block.hp = (1 + 1).hp", "block(assign101(var8:hp@4,var8:hp@2))"},
        {"v = (0.5).a + (1.5).a + (2.5).a", "block(assign101(var8:v@-6,bin210(bin210(var8:a@0,var8:a@2),var8:a@2)))"},
        {"v = a[1]", "block(assign101(var8:v@-6,var:a(-6,1)))"},
        {"var a; v = a[1]", "block(29(0#a),assign101(var8:v@-6,var:a(-7,1)))"},
        {"v = (a).b", "block(assign101(var8:v@-6,var:b(var8:a@-6)))"},
    };
    // Fractional instances round to the nearest integer, halves to the even one: 0.5 gives 0,
    // while 1.5 and 2.5 both give 2. A var takes effect from its place in the text onwards, even
    // after the braces around it close.
    for (const Case& c : cases) EXPECT_EQ(Tree(c.text), c.expected) << c.text;
}

TEST_F(FoldTest, ConstantCaseClauses) {
    EXPECT_EQ(Tree("switch v { case 1 + 1: case a: default: }"), "block(26(var8:v@-6,31(2),27(var8:a@-6),28()))");
}

// Ten thousand locals and twice as many assignments: each name declared with
// var is the local, every other name the instance's.
TEST_F(FoldTest, ManyLocalsAreEachFound) {
    std::string text = "var";
    for (int i = 0; i < 10000; ++i) text += " loc" + std::to_string(i);
    text += ";";
    // Uses 20000 names of which the first 10000 are declared, so loc9999 is the last local and
    // loc10000 the first instance variable.
    for (int i = 19999; i >= 0; --i) text += " loc" + std::to_string(i) + " = 1;";
    const std::string tree = Tree(text);
    auto count = [&tree](const std::string& piece) {
        size_t n = 0;
        for (size_t at = tree.find(piece); at != std::string::npos; at = tree.find(piece, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("@-7,1)"), 10000u);
    EXPECT_EQ(count("@-6,1)"), 10000u);
    EXPECT_NE(tree.find("assign101(var8:loc9999@-7,1)"), std::string::npos);
    EXPECT_NE(tree.find("assign101(var8:loc10000@-6,1)"), std::string::npos);
}

TEST_F(FoldTest, TooManyLocals) {
    std::string text = "var";
    // The <= makes one name more than the limit.
    for (int i = 0; i <= CODE_MAX_LOCALS; ++i) text += " loc" + std::to_string(i);
    EXPECT_EQ(Tree(text), "error: Too many local variables.");
}

}  // namespace
