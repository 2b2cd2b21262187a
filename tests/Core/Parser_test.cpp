// Tests of the parser: tree shapes and every message.
#include <gtest/gtest.h>

#include <string>

#include "CompileTestUtil.h"
#include "Files/Code/Code_Token.h"

namespace {

// Snippets are parsed and their trees written out as text, so a test compares one string with the
// shape or message it expects. Parse runs the tokenizing, resolving and parsing phases by hand and
// dumps the tree before the check; the tests of positions and of wide programs go through
// SourceCode::Compile and read m_tree directly. In the dump a node is a kind or name with its
// children in parentheses: block(assign101(var:v(-6),1)) is a block holding one assignment of 1 to
// v.
class ParserTest : public CompilerTest {
protected:
    // The tree before the check, or "error: " and the message.
    static std::string Parse(const std::string& text, bool expression = false) {
        // Holds the code object whose m_tree the parser fills, so it has to live until the dump at
        // the end.
        SourceCode source(text, expression);
        TokenList list;
        ResolvedTokenList resolved;
        // The && keeps the resolver away from a token list that failed to build; the parser below
        // likewise runs only when both phases succeeded.
        bool ok = Code_Phase1_Tokenize(source.code, &list) && Code_Phase2_Resolve(source.code, &list, &resolved);
        if (ok)
            ok = expression ? Code_Phase3_ParseExpression(source.code, &resolved, &source.code->m_tree)
                            : Code_Phase3_ParseProgram(source.code, &resolved, &source.code->m_tree);
        // Both lists are freed on every path, also when a phase failed. The dump comes after this,
        // so the tree must not depend on the tokens.
        Code_Phase1_FreeTokens(&list);
        Code_Phase2_FreeTokens(&resolved);
        return ok ? DumpTree(source.code->m_tree) : "error: " + LastReported();
    }
};

TEST_F(ParserTest, Programs) {
    // Semicolons after a statement leave no node, but a leading one gives -1(). Children follow
    // source order: a for holds start, condition, step and body, and an until loop its body before
    // the condition. Case labels are not parents of their statements; labels and statements are
    // siblings under the switch node.
    const Case cases[] = {
        {"", "-2()"},
        {"{ v = 1 }", "block(assign101(var:v(-6),1))"},
        {"v = 1;;; w = 2", "block(assign101(var:v(-6),1),assign101(var:w(-6),2))"},
        {"; v = 1", "block(-1(),assign101(var:v(-6),1))"},
        {"if a = 1 then v = 1 else v = 2",
         "block(13(bin101(var:a(-6),1),assign101(var:v(-6),1),assign101(var:v(-6),2)))"},
        {"if (a = 1) v = 1; else v = 2;",
         "block(13(bin101(var:a(-6),1),assign101(var:v(-6),1),assign101(var:v(-6),2)))"},
        {"for (i = 0; i < 10; i += 1) v = i",
         "block(18(assign101(var:i(-6),0),bin204(var:i(-6),10),assign102(var:i(-6),1),assign101(var:v(-6),var:i(-6)))"
         ")"},
        {"while a do v := 1", "block(16(var:a(-6),assign101(var:v(-6),1)))"},
        {"do v += 1 until v > 3", "block(17(assign102(var:v(-6),1),bin209(var:v(-6),3)))"},
        {"repeat 3 { sum(1) }", "block(20(3,block(call:0(1))))"},
        {"with (a) exit", "block(24(var:a(-6),21()))"},
        {"switch v { case 1: break; default: continue }", "block(26(var:v(-6),27(1),22(),28(),23()))"},
        {"var a, b; globalvar g", "block(29(0#a,0#b),30(0#g))"},
        {"return 1 + 2", "block(25(bin210(1,2)))"},
        {"v |= 1 v &= 2 v ^= 3 v -= 4 v *= 5 v /= 6",
         "block(assign114(var:v(-6),1),assign115(var:v(-6),2),assign116(var:v(-6),3),assign103(var:v(-6),4),"
         "assign104(var:v(-6),5),assign105(var:v(-6),6))"},
        {"none() one(2)", "block(call:2(),call:1(2))"},
    };
    for (const Case& c : cases) EXPECT_EQ(Parse(c.text), c.expected) << c.text;
}

TEST_F(ParserTest, Expressions) {
    // Operators of one level group from the left, even where other languages rank them: 1 | 2 & 3
    // is (1 | 2) & 3, and and, or and xor share a level too. In a variable node the owner is the
    // first child and array indices follow it, so a.b.c nests a innermost and a[1, 2] gives
    // var:a(-6,1,2).
    const Case cases[] = {
        {"", "0"},
        {"1 < 2 < 3", "bin204(bin204(1,2),3)"},
        {"1 + 2 * 3", "bin210(1,bin212(2,3))"},
        {"1 | 2 & 3", "bin218(bin217(1,2),3)"},
        {"a - b - c", "bin211(bin211(var:a(-6),var:b(-6)),var:c(-6))"},
        {"-a * b", "bin212(unary211(var:a(-6)),var:b(-6))"},
        {"not a and b", "bin201(unary203(var:a(-6)),var:b(-6))"},
        {"- - a", "unary211(unary211(var:a(-6)))"},
        {"~a << 2 >> 1", "bin222(bin221(unary220(var:a(-6)),2),1)"},
        {"a.b.c", "var:c(var:b(var:a(-6)))"},
        {"(a + 1).b[2]", "var:b(bin210(var:a(-6),1),2)"},
        {"a[1, 2] + a[]", "bin210(var:a(-6,1,2),var:a(-6))"},
        {"a or b xor c && d", "bin201(bin216(bin202(var:a(-6),var:b(-6)),var:c(-6)),var:d(-6))"},
        {"a mod 2 div 3 % 4 / 5", "bin213(bin215(bin214(bin215(var:a(-6),2),3),4),5)"},
        {"'t' + \"u\"", "bin210(\"t\",\"u\")"},
        {"1 2 3", "1"},  // tokens after the expression are not looked at
    };
    for (const Case& c : cases) EXPECT_EQ(Parse(c.text, true), c.expected) << c.text;
}

TEST_F(ParserTest, PositionsOfNodes) {
    // The doubled spaces keep the offsets apart: v is at 4, w at 7 and = at 9.
    SourceCode source("if  v  w = 1", false);
    // The lines below index into children, so a failed compile has to end the test here.
    ASSERT_TRUE(source.Compile());
    const CodeNode& ifNode = source.code->m_tree.children[0];
    EXPECT_EQ(ifNode.position, 4);                                      // the token after the keyword
    EXPECT_EQ(ifNode.children[1].position, 7);                          // the assignment's first token
    EXPECT_EQ(ifNode.children[1].children[0].children[0].position, 9);  // the -6 at the next token
}

TEST_F(ParserTest, Messages) {
    std::string seventeen = "v = sum(";
    // The first argument goes in without a comma, giving sum(1,1,...,1) with 17 ones.
    for (int i = 0; i < 17; ++i) seventeen += i ? ",1" : "1";
    seventeen += ")";
    // How far the parser got decides the message. A bare if lacks its condition, while if 1 has
    // one and lacks the statement; sum(1, needs another expression after the comma, while sum(1
    // only needs its closing bracket.
    const Case cases[] = {
        {"{ v = 1 } w = 2", "Program ends before end of the code."},
        {"if", "Unexpected symbol in expression."},
        {"if 1", "Unexpected end of code reached."},
        {"{ v = 1", "Symbol  } expected."},
        {"switch v case 1:", "Symbol {  expected."},
        {"switch v { case 1: v = 2", "Symbol  } expected."},
        {"switch v { case 1 v = 2 }", "Symbol : expected."},
        {"switch v { default v = 2 }", "Symbol : expected."},
        {"for v = 1", "Symbol ( expected."},
        {"for (;;) v = 1", "Unexpected symbol in expression."},
        {"for (v = 1; v < 2; v += 1 w = 1", "Symbol ) expected."},
        {"v = sum(1 2)", "Symbol , or ) expected."},
        {"v = sum(1,", "Unexpected symbol in expression."},
        {"v = sum(1", "Symbol ) expected."},
        {"v = a[1 2]", "Symbol , or ] expected."},
        {"v = a[1", "Symbol ] expected."},
        {"v = (1", "Symbol ) expected."},
        {"do v = 1 while 1", "Keyword until expected."},
        {"1 = 2", "Variable name expected."},
        // A lone constant's (or resource's) name on the left is named.
        {"pi = 3", "Variable name expected: \"pi\" is the name of a resource or constant, which cannot be assigned."},
        {"c_red += 1",
         "Variable name expected: \"c_red\" is the name of a resource or constant, which cannot be assigned."},
        {"pi.x = 1; 2 = 3", "Variable name expected."},
        {"v = a. 1", "Variable name expected."},
        {"v = a.(b)", "Variable name expected."},
        {"a == 1", "Assignment operator expected."},
        {"v = a[1, 2, 3]", "Only 1- and 2-dimensional arrays are supported."},
        {seventeen.c_str(), "Wrong number of arguments to function or script."},
        {"v = one()", "Wrong number of arguments to function or script."},
        {"none(1)", "Wrong number of arguments to function or script."},
        {"return;", "Unexpected symbol in expression."},
        {"var v = 1", "Unexpected symbol in expression."},
        {"v = )", "Unexpected symbol in expression."},
    };
    for (const Case& c : cases) EXPECT_EQ(Parse(c.text), std::string("error: ") + c.expected) << c.text;
}

// A built-in with optional arguments is called with or without them; more is an error.
TEST_F(ParserTest, OptionalArgumentsOfABuiltin) {
    // One required and one optional argument: calls with 1 or 2 pass, calls with 0 or 3 are
    // refused.
    Code_Function_AddOptional("opt", compile_test::Nothing, 1, 1);
    // rfind from position 0 matches only a leading "error", so this accepts any tree and does not
    // pin its shape.
    EXPECT_EQ(Parse("opt(1)").rfind("error", 0), std::string::npos) << Parse("opt(1)");
    EXPECT_EQ(Parse("opt(1, 2)").rfind("error", 0), std::string::npos) << Parse("opt(1, 2)");
    EXPECT_EQ(Parse("opt()"), "error: Wrong number of arguments to function or script.");
    EXPECT_EQ(Parse("opt(1, 2, 3)"), "error: Wrong number of arguments to function or script.");
}

TEST_F(ParserTest, BuiltinVariablesCannotBeDeclared) {
    // Has to come before the parses, which must find x and speed among the builtin names.
    Variable_InitBuiltIns();
    EXPECT_EQ(Parse("var x"), "error: Cannot redeclare a builtin variable.");
    EXPECT_EQ(Parse("globalvar speed"), "error: Cannot redeclare a builtin variable.");
    // var followed by a keyword declares nothing.
    EXPECT_EQ(Parse("var exit"), "block(29(),21())");
}

// Hostile nesting is a compile error, never a stack overflow.
TEST_F(ParserTest, DeepNestingIsRefused) {
    // Far beyond the depth allowed, while the 100 brackets at the end of this test still parse.
    const int n = 5000;
    const std::string deep[] = {
        "v = " + std::string(n, '(') + "1" + std::string(n, ')'),
        "v = " + std::string(n, '-') + "1",
        std::string(n, '{') + std::string(n, '}'),
        [] {
            std::string s = "v = 1";
            // No brackets here, but left grouping makes each + the parent of the sum before it, so
            // the tree deepens by one level per operator.
            for (int i = 0; i < n; ++i) s += "+1";
            return s;
        }(),
        [] {
            std::string s = "v = a";
            // Each further .a takes the whole chain before it as its owner, which again nests one
            // level per step.
            for (int i = 0; i < n; ++i) s += ".a";
            return s;
        }(),
        [] {
            std::string s;
            // Each if is the body of the one before it; only the innermost gets the assignment.
            for (int i = 0; i < n; ++i) s += "if 1 ";
            return s + "v = 1";
        }(),
    };
    // The texts run to thousands of characters, so a failure prints just the first 20.
    for (const std::string& text : deep)
        EXPECT_EQ(Parse(text), "error: Code is nested too deeply.") << text.substr(0, 20);
    // Moderate nesting is fine.
    EXPECT_EQ(Parse("v = " + std::string(100, '(') + "1" + std::string(100, ')')), "block(assign101(var:v(-6),1))");
}

TEST_F(ParserTest, WideTreesParse) {
    std::string text;
    // Siblings in one block, four times as many as the levels refused above: the limit is on
    // depth, not on the number of nodes.
    for (int i = 0; i < 20000; ++i) text += "v = 1;";
    SourceCode source(text, false);
    ASSERT_TRUE(source.Compile());
    // The exact count also shows that the 20000 semicolons added no nodes of their own.
    EXPECT_EQ(source.code->m_tree.childCount, 20000);
}

}  // namespace
