// One set of programs compiled from source and run twice: as bytecode through
// the bytecode interpreter and as a tree through the tree interpreter. Both
// runs must leave the same variables and fail on the same programs. Scripts
// come from a data file whose scripts carry source text, so calls between
// compiled code and scripts are covered in both modes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProgramRunUtil.h"

namespace {

const ScriptSource kScripts[] = {
    {"s_add", "return argument0 + argument1"},
    {"s_fib", "if argument0 < 2 return argument0; return s_fib(argument0 - 1) + s_fib(argument0 - 2)"},
    {"s_greet", "return 'hi ' + argument0"},
    {"s_setself", "hp = argument0; other.seen = 1"},
    {"s_bad", "return argument0 + 'x'"},
    {"s_count", "var n; n = 0; for (i = 0; i < argument0; i += 1) n += i; return n"},
    {"s_first", "return argument0[0]"},
};

// How the two runs of a program relate. Both fail or both succeed with the
// same variables (Agree); the same and, on failure, with the same words
// (SameMessage: the two report most faults in their own words); or they differ
// in one of the ways the two interpreters are known to differ (Differs: the
// run's success, or the variables).
enum class Relation { Agree, SameMessage, Differs };
struct DiffCase {
    const char* text;
    Relation relation = Relation::Agree;
};

const DiffCase kPrograms[] = {
    // arithmetic and operators
    {"r = 1 + 2 * 3 - 4 / 8"},
    {"r = 7 div 2; s = 7 mod 3; t = -7 mod 3"},
    {"r = (1 << 10) >> 3; s = 6 & 3 | 8; t = 5 ^ 1"},
    {"r = ~0 & 255; s = -(-3); t = !1 + !0"},
    {"r = (3 > 2) + (2 >= 2) + (1 != 2) + (1 == 1) + (2 < 1) + (2 <= 1)"},
    {"r = 1 and 0; s = 1 or 0; t = 1 xor 1"},
    {"r = 0.1 + 0.2; s = 1 / 3; t = 2.5 * 4"},
    {"r = 40000 * 40000; s = 5000000000 + 1; t = -32768 - 1"},
    {"a = 3; r = a * a + a; a += 2; a *= 3; a -= 1; a /= 2; s = a; a |= 1; a &= 7; a ^= 2; t = a"},
    {"r = 1 = 1; s = 2 = 3"},
    {"r = 1 / 0"},
    {"r = 5 mod 0"},
    {"r = 5 div 0"},
    // strings
    {"r = 'ab' + \"cd\"; s = 'a' < 'b'; t = 'x' == 'x'"},
    {"r = ''; repeat 5 r += 'z'; s = r == 'zzzzz'"},
    {"a = 'abc'; b = a; b += 'd'; r = a; s = b"},
    {"r = 'a' + 1"},
    {"r = 'a' * 2"},
    {"r = -'a'"},
    {"a = 'a'; r = a + 1"},
    {"a = 'a'; r = a * 2"},
    {"a = 'a'; r = -a"},
    {"a = 0; r = 1 / a"},
    {"a = 0; r = 5 mod a"},
    {"a = 0; r = 5 div a"},
    {"a = 'x'; r = a < 2"},
    // arrays
    {"a[0] = 1; a[5] = 6; r = a[5] + a[0]; s = a[3]"},
    {"a[1, 2] = 4; r = a[1, 2] * 2; s = a[1, 2] + a[1, 2]"},
    {"for (i = 0; i < 10; i += 1) a[i] = i * i; r = 0; for (i = 0; i < 10; i += 1) r += a[i]"},
    {"a[0] = 'x'; b = a; b[0] = 'y'; r = a[0]; s = b[0]"},
    {"a[-1] = 1"},
    {"a[2] = 1; r = a[40000]"},
    // loops
    {"r = 0; while r < 10 r += 3"},
    {"r = 0; do r += 1 until r >= 4"},
    {"r = 0; do { r += 2; continue } until r > 7"},
    {"r = 0; for (i = 0; i < 10; i += 1) { if i mod 3 == 0 continue; r += i }"},
    {"r = 0; for (i = 0; i < 10; i += 1) { if i == 4 break; r += i }"},
    {"r = 0; repeat 3 r += 1; s = 0; repeat 0 s += 1; t = 0; repeat -2 t += 1"},
    {"r = 0; repeat 3 { r += 1; continue; r += 10 }"},
    {"r = 0; repeat 4 { if r == 2 break; r += 1 }"},
    {"r = 0; i = 0; while 1 { i += 1; if i > 5 break; if i mod 2 continue; r += i }"},
    {"r = 0; repeat 3 repeat 4 r += 1"},
    {"r = 0; repeat 'x' r += 1", Relation::Differs},  // the tree wants a number; bytecode converts
    // switch
    {"r = 0; switch 2 { case 1: r = 1; break; case 2: r = 2; break; default: r = 3 }"},
    {"s = 'b'; r = ''; switch s { case 'a': r += 'a' case 'b': r += 'b' default: r += 'd' }"},
    {"r = 0; switch 9 { case 1: r = 1; break; default: r = 7 }"},
    {"r = 0; v = 2; switch v { case 1 + 1: r = 5; break; case 2: r = 6 }"},
    {"r = 0; switch 3 { case 3: }; s = 1"},
    {"r = 0; repeat 3 { switch 1 { case 1: r += 1; continue } r += 100 }"},
    {"r = 0; for (i = 0; i < 4; i += 1) switch i { case 1: case 2: r += 10; break; default: r += 1 }"},
    // Bytecode compares a number with a string as a fault; the tree finds no match.
    {"r = 0; switch 1 { case 'x': r = 1; break; case 1: r = 2 }", Relation::Differs},
    // The tree compares case values exactly, bytecode within its epsilon.
    {"r = 0; switch 1 { case 1.00000000001: r = 1 }", Relation::Differs},
    // while tests at least 0.5 in single precision in the tree.
    {"r = 0; while 0.5 { r += 1; break }", Relation::Differs},
    // with
    {"r = 0; with (self) r += 1"},
    {"r = 0; with (other) o = 5; r = other.o"},
    {"r = 0; with (noone) r = 1"},
    {"r = 0; with (123456) r = 1"},
    {"r = 0; with (self) { switch 2 { case 2: r += 1; continue } r += 100 }"},
    {"r = 0; with (other) { other.r = 4; break }"},
    {"var l; l = 3; r = l * 2"},
    {"globalvar g; g = 4; r = global.g + g"},
    {"global.k = 2; r = global.k; other.z = 3; s = other.z"},
    {"r = (123456).a"},
    {"r = 1; exit; r = 5"},
    {"r = 1; return 2; r = 5"},
    {"r = never_set_here"},
    {"if 0.5 r = 1 else r = 2"},
    // scripts
    {"r = s_add(2, 3); s = s_add('a', 'b')"},
    {"r = s_fib(12)"},
    {"r = s_greet('you')"},
    {"s_setself(9); r = hp; s = other.seen"},
    {"r = s_count(10)"},
    {"r = s_bad(1)"},
    {"r = s_add(s_add(1, 2), s_fib(5)) * 2"},
    {"r = 0; repeat 3 r += s_add(r, 1)"},
    {"r = sum(1, 2, 3) + s_add(1, 1)"},
    // texts and arrays as arguments: the caller's variables keep theirs
    {"a = 'abc'; r = s_greet(a); s = a; t = s_greet(a + 'd') + a"},
    {"a[0] = 'x'; a[1] = 2; r = s_first(a); s = a[0]; t = s_add(s_first(a), 'y')"},
    {"r = script_execute(s_add, 'p', 'q'); s = script_execute(s_greet, r); t = r"},
};

class CompileDiffTest : public ProgramRunTest {
protected:
    CompileDiffTest() : ProgramRunTest(kScripts) {}
    void SetUp() override {
        ProgramRunTest::SetUp();
        Code_Function_Add("sum", compile_test::Sum, -1);
    }
};

TEST_F(CompileDiffTest, BytecodeAndTreeAgree) {
    std::vector<ProgramOutcome> outcomes[2];
    for (int tree = 0; tree < 2; ++tree) {
        g_Switches.useBytecode = tree == 0;
        LoadScripts();
        for (const DiffCase& c : kPrograms) outcomes[tree].push_back(RunProgram(c.text));
    }
    for (size_t i = 0; i < std::size(kPrograms); ++i) {
        const ProgramOutcome& vm = outcomes[0][i];
        const ProgramOutcome& tree = outcomes[1][i];
        const char* text = kPrograms[i].text;
        if (kPrograms[i].relation == Relation::Differs) {
            EXPECT_TRUE(vm.ok != tree.ok || vm.vars != tree.vars) << text << ": " << vm.vars;
            continue;
        }
        EXPECT_EQ(vm.ok, tree.ok) << text << "\n bytecode: " << vm.message << "\n tree: " << tree.message;
        if (vm.ok && tree.ok) {
            EXPECT_EQ(vm.vars, tree.vars) << text;
        }
        if (!vm.ok && !tree.ok) {
            EXPECT_NE(vm.message, "") << text;
            EXPECT_NE(tree.message, "") << text;
            if (kPrograms[i].relation == Relation::SameMessage) {
                EXPECT_EQ(vm.message, tree.message) << text;
            }
        }
    }
}

}  // namespace
