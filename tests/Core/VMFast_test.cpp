// The fast paths of the bytecode interpreter against its general loop and the
// tree interpreter: generated programs (expressions, loops, arrays, script
// calls) run in every mode of the bytecode loop (general, word by word, fused)
// must leave the same variables and, when they fail, raise the same report
// (message and line); the tree must agree on success and variables. A table of
// edge cases of the fused forms (int32 wrap, string operands, NaN compares,
// division by zero, argument access, shared arrays) checks the same across the
// three modes, with the expected outcome.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Files/Value/Code_FunctionQuiet.h"
#include "ProgramRunUtil.h"

namespace {

const ScriptSource kScripts[] = {
    {"s_add", "return argument0 + argument1"},
    {"s_fib", "if argument0 < 2 return argument0; return s_fib(argument0 - 1) + s_fib(argument0 - 2)"},
    {"s_arg", "return argument[argument0]"},
    {"s_count", "var n; n = 0; for (i = 0; i < argument0; i += 1) n += argument1; return n"},
    {"s_read5", "return argument5"},
    {"s_set5", "argument5 = 7; var v; v = s_read5(1); return argument5 * 10 + v"},
    // Makes a self variable on its first run (through the handler): the caller's kept addresses go.
    {"s_newvar", "nv = argument0; return argument0 * 2"},
    // Two call results added right before the ret.
    {"s_join", "return s_add(argument0, argument0) + s_add(argument1, argument1)"},
    // Moves its caller's instance: x read again after the call.
    {"s_setx", "x = argument0; return x"},
};

// A built-in that moves self by its argument, as a path or motion moves an
// instance between two reads of x.
void MoveBy(Value* result, CInstance* self, CInstance*, int, Value* args) {
    self->SetPosition(self->m_x + static_cast<float>(args[0].real), self->m_y);
    result->kind = VALUE_REAL;
    result->real = 0;
}

// Whether the text shows a number of 16 digits or more: beyond 2^53 the two
// interpreters truncate for div and mod differently, so the tree is not asked.
bool Huge(const std::string& vars) {
    int run = 0;
    for (char ch : vars) {
        run = ch >= '0' && ch <= '9' ? run + 1 : 0;
        if (run >= 16) return true;
    }
    return false;
}

// What the generators below draw from: a seeded source, the variables a, b,
// lx, ly, and a run of statements.
class RandomSource {
protected:
    explicit RandomSource(uint32_t seed) : rng_(seed) {}
    int R(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
    std::string Var() {
        static const char* const kVars[] = {"a", "b", "lx", "ly"};
        return kVars[R(4)];
    }
    // Two to six statements of depth 2, each ended by "; ".
    template <typename Statement>
    std::string Statements(Statement statement) {
        std::string s;
        const int count = 2 + R(5);
        for (int k = 0; k < count; ++k) s += statement(2) + "; ";
        return s;
    }

private:
    std::mt19937 rng_;
};

// Random programs over self variables a, b, locals lx, ly, an array arr and the
// scripts above. Loop counters are distinct per nesting depth, so every loop ends.
class ProgramGenerator : RandomSource {
public:
    explicit ProgramGenerator(uint32_t seed) : RandomSource(seed) {}

    std::string Program() {
        std::string s = "var lx, ly; lx = " + Small() + "; ly = " + Small() + "; a = " + Small() + "; b = " + Small() +
                        "; arr[0] = 1; arr[1] = 2; ";
        s += Statements([this](int depth) { return Statement(depth); });
        s += "r = a + b * 2 + lx; s = lx - ly + arr[0]; t = arr[1] + b";
        return s;
    }

private:
    std::string Small() { return std::to_string(R(21) - 5); }
    // Mostly in range, now and then past the end (a read fails). Never a
    // computed fraction: the tree refuses a negative one that bytecode truncates to 0.
    std::string Index() { return std::to_string(R(4) == 0 ? R(6) : R(2)); }
    std::string Expression(int depth) {
        if (depth == 0 || R(3) == 0) {
            switch (R(5)) {
                case 0: return Small();
                case 1: return std::to_string(R(50)) + ".5";
                case 2: return "arr[" + std::to_string(R(2)) + "]";
                default: return Var();
            }
        }
        // Comparisons stay out of operands: the two interpreters are known to
        // differ on a bool compared with a real.
        static const char* const kOps[] = {" + ", " - ", " * ", " div ", " mod ", " / "};
        switch (R(8)) {
            case 0: return "s_add(" + Expression(depth - 1) + ", " + Expression(depth - 1) + ")";
            case 1: return "s_fib(" + std::to_string(R(8)) + ")";
            default: return "(" + Expression(depth - 1) + kOps[R(6)] + Expression(depth - 1) + ")";
        }
    }
    std::string Statement(int depth) {
        static const char* const kCompare[] = {" < ", " >= ", " == ", " != ", " > ", " <= "};
        const int kind = depth > 0 ? R(8) : R(5);
        switch (kind) {
            case 0: return Var() + " = " + Expression(2);
            case 4: return Var() + " = (" + Expression(1) + kCompare[R(6)] + Expression(1) + ")";
            case 1: {
                static const char* const kAssign[] = {" += ", " -= ", " *= "};
                return Var() + kAssign[R(3)] + Expression(1);
            }
            case 2: return "arr[" + Index() + "] = " + Expression(2);
            case 3: return Var() + " += arr[" + Index() + "]";
            case 5: case 6: {
                const std::string i = "i" + std::to_string(depth);
                return "for (" + i + " = 0; " + i + " < " + std::to_string(1 + R(6)) + "; " + i + " += 1) { " +
                       Statement(depth - 1) + "; " + Var() + " += " + i + " }";
            }
            default:
                return "if " + Expression(1) + " < " + Expression(1) + " { " + Statement(depth - 1) + " } else { " +
                       Statement(depth - 1) + " }";
        }
    }
};

// Programs over one- and two-index elements whose indices are computed: a
// variable, X div K, X mod K, X + K or a constant, where X may be negative, a
// fraction or a string, so that indices leave the range, go negative and
// truncate; arrays shared before a write; constant stores and element tests.
class ElementProgramGenerator : RandomSource {
public:
    explicit ElementProgramGenerator(uint32_t seed) : RandomSource(seed) {}

    std::string Program() {
        std::string s = "var lx, ly, lg; lx = " + Value() + "; ly = " + Value() + "; a = " + Value() + "; b = " + Value() +
                        "; sv = '" + std::to_string(R(4)) + "'; t = 0; ";
        // Every array starts with a few rows, so that most reads land.
        s += "for (i9 = 0; i9 < 4; i9 += 1) for (j9 = 0; j9 < 12; j9 += 1) { g[i9, j9] = i9 * 100 + j9; lg[i9, j9] = j9; "
             "arr[i9 * 12 + j9] = j9 }; ";
        s += Statements([this](int depth) { return Statement(depth); });
        s += "r = a + b * 2 + lx + g[1, 1] + lg[2, 3]; s = lx - ly + arr[3] + g[3, 11]; t += ly";
        return s;
    }

private:
    std::string Value() {
        switch (R(6)) {
            case 0: return std::to_string(R(5) - 3);
            case 1: return std::to_string(R(30)) + ".5";
            case 2: return std::to_string(R(8) == 0 ? R(40000) : R(48));
            default: return std::to_string(R(14));
        }
    }
    // A variable of an index: now and then the string.
    std::string IndexVar() { return R(8) == 0 ? "sv" : Var(); }
    std::string Term() {
        // Mostly divisors that keep rows and columns in range; now and then -1, a fraction or 0.
        static const char* const kDivisors[] = {"3", "10", "12", "4", "1000", "-1", "0.5", "0"};
        switch (R(8)) {
            case 0: return std::to_string(R(4));
            case 1: return IndexVar() + " div " + kDivisors[R(R(5) == 0 ? 8 : 5)];
            case 2: return IndexVar() + " mod " + kDivisors[R(R(5) == 0 ? 8 : 4)];
            case 3: return IndexVar();
            case 4: return "(" + Var() + " div 10) + 1";
            default: return Var() + " mod 4";
        }
    }
    std::string Element() {
        static const char* const kArrays[] = {"g", "lg", "g", "h"};
        switch (R(5)) {
            case 0: return "arr[" + Term() + "]";
            case 1: {
                // One variable by div and mod of one divisor, as a flat index split in rows.
                static const char* const kDivisors[] = {"10", "12", "3", "-1"};
                const std::string v = Var(), k = kDivisors[R(4)];
                return std::string(kArrays[R(4)]) + "[" + v + " div " + k + ", " + v + " mod " + k + "]";
            }
            default: return std::string(kArrays[R(4)]) + "[" + Term() + ", " + Term() + "]";
        }
    }
    std::string Statement(int depth) {
        static const char* const kOps[] = {" + ", " - ", " * ", " / ", " div ", " mod "};
        const int kind = depth > 0 ? R(11) : R(8);
        switch (kind) {
            case 0: return Element() + " = " + Var() + kOps[R(6)] + std::to_string(R(5));
            case 1: return Element() + " = " + std::to_string(R(4));
            case 2: return Var() + " += " + Element();
            case 3: return Var() + " = " + Var() + kOps[R(6)] + Element();
            case 4: return "t = (" + Var() + " + 1)" + kOps[R(6)] + Element();
            case 5: return "if " + Element() + " t += 1 else t -= 1";
            case 6: return "h = g";  // shared until one is written
            case 7: return Var() + " = " + Value();
            case 8: case 9: {
                const std::string i = "i" + std::to_string(depth);
                return "for (" + i + " = 0; " + i + " < " + std::to_string(2 + R(20)) + "; " + i + " += 1) { " +
                       Var() + " = " + i + kOps[R(3)] + std::to_string(1 + R(4)) + "; " + Statement(depth - 1) + " }";
            }
            default: return "if " + Element() + " < " + Var() + " { " + Statement(depth - 1) + " }";
        }
    }
};

class VMFastTest : public ProgramRunTest {
protected:
    VMFastTest() : ProgramRunTest(kScripts) {}
    void SetUp() override {
        ProgramRunTest::SetUp();
        Code_Function_Add("sum", compile_test::Sum, -1);
        Code_Function_Add("vmfast_move", MoveBy, 1);
        // The same two as quiet built-ins, which the fast loop calls in place.
        Code_Function_Add("vmfast_qsum", compile_test::Sum, -1);
        Code_Function_Add("vmfast_qmove", MoveBy, 1);
        Code_Function_MarkQuiet({"vmfast_qsum", "vmfast_qmove"});
    }
    // Runs the programs in the three modes of the loop: each compiles, and the
    // fast modes leave the general loop's variables and whole report. Returns
    // how many failed in the general loop.
    int RunInEveryLoop(const std::vector<std::string>& programs) {
        std::vector<ProgramOutcome> outcomes[3];
        for (int m = 0; m < 3; ++m) {
            g_VMRunMode = kRunModes[m];
            for (const std::string& p : programs) outcomes[m].push_back(RunProgram(p));
        }
        int failed = 0;
        for (size_t i = 0; i < programs.size(); ++i) {
            const ProgramOutcome& general = outcomes[0][i];
            EXPECT_EQ(general.report.find("compile:"), std::string::npos) << general.report << "\n" << programs[i];
            if (!general.ok) ++failed;
            for (int m = 1; m < 3; ++m) {
                const ProgramOutcome& fast = outcomes[m][i];
                EXPECT_EQ(fast.ok, general.ok) << "mode " << m << ": " << programs[i];
                EXPECT_EQ(fast.vars, general.vars) << "mode " << m << ": " << programs[i];
                EXPECT_EQ(fast.report, general.report) << "mode " << m << ": " << programs[i];
            }
        }
        return failed;
    }
};

TEST_F(VMFastTest, GeneratedProgramsAgreeInEveryLoopAndWithTheTree) {
    std::vector<std::string> programs;
    ProgramGenerator generator(20261215);
    for (int k = 0; k < 250; ++k) programs.push_back(generator.Program());

    std::vector<ProgramOutcome> outcomes[4];  // the three bytecode modes, then the tree
    for (int m = 0; m < 4; ++m) {
        SelectInterpreter(m);
        LoadScripts();
        for (const std::string& p : programs) outcomes[m].push_back(RunProgram(p));
    }
    int failed = 0;
    for (size_t i = 0; i < programs.size(); ++i) {
        const ProgramOutcome& general = outcomes[0][i];
        if (!general.ok) ++failed;
        for (int m = 1; m < 3; ++m) {
            const ProgramOutcome& fast = outcomes[m][i];
            EXPECT_EQ(fast.ok, general.ok) << "mode " << m << ": " << programs[i];
            EXPECT_EQ(fast.vars, general.vars) << "mode " << m << ": " << programs[i];
            EXPECT_EQ(fast.report, general.report) << "mode " << m << ": " << programs[i];
        }
        const ProgramOutcome& tree = outcomes[3][i];
        if (Huge(general.vars)) continue;
        EXPECT_EQ(tree.ok, general.ok) << programs[i] << "\n bytecode: " << general.report << "\n tree: " << tree.report;
        if (tree.ok && general.ok) {
            EXPECT_EQ(tree.vars, general.vars) << programs[i];
        }
    }
    // The generator reaches both outcomes.
    EXPECT_GT(failed, 0);
    EXPECT_LT(failed, static_cast<int>(programs.size()) / 2);
}

// The fused element forms against the other two modes: reads and writes of
// computed indices, in range or not, through every variable place the forms
// take, with the same variables and the same whole report.
TEST_F(VMFastTest, GeneratedElementProgramsAgreeInEveryLoop) {
    std::vector<std::string> programs;
    ElementProgramGenerator generator(20261216);
    for (int k = 0; k < 300; ++k) programs.push_back(generator.Program());
    LoadScripts();
    const int failed = RunInEveryLoop(programs);
    EXPECT_GT(failed, 0);
    EXPECT_LT(failed, static_cast<int>(programs.size()) * 3 / 4);
}

Value Undefined() {
    Value v;
    v.kind = VALUE_UNDEFINED;
    v.v64 = 0;
    return v;
}

using EdgeCase = ModeCase;

// Each case in the three modes of the loop: the general loop's outcome as the
// case expects it, and the same variables and report in the other two.
class VMFastEdgeTest : public VMFastTest {};

TEST_F(VMFastEdgeTest, FusedFormEdgesGiveTheGeneralLoopsResultsAndMessages) {
    const EdgeCase cases[] = {
        // int32 variables wrap in add, sub and mul (var op const, var op var, compare and branch).
        {"a += 1; r = a; b = b * 3; s = b; if a < 0 t = 1 else t = 2", {{"a", Int32(2147483647)}, {"b", Int32(1 << 30)}},
         true, "r=-2147483648 s=-1073741824 t=1", nullptr},
        {"c = a - b; r = c; s = a + a; t = b - 1", {{"a", Int32(INT32_MIN)}, {"b", Int32(1)}}, true,
         "r=2147483647 s=0 t=0", nullptr},
        // A real on either side makes the result real.
        {"r = a + 0.5; s = a * b; t = a div 2", {{"a", Int32(7)}, {"b", Real(0.5)}}, true, "r=7.50 s=3.50 t=3", nullptr},
        // A string operand leaves the fused form to the handler and its message.
        {"var w; w = 1; w = 'q'; r = w + 1", {}, false, nullptr, "DoAdd :: Execution Error"},
        {"a = 'q'; r = 0; for (i = 0; i < 3; i += 1) r = a - 1", {}, false, nullptr, "Cannot operate on string type"},
        {"a = 'q'; if a < 2 r = 1", {}, false, nullptr, "DoSet :: Invalid comparison type"},
        // NaN: every comparison is false except !=... as the general loop has it.
        {"if a < 1 r = 1 else r = 2; if a > 1 s = 1 else s = 2; if a == a t = 1 else t = 2", {{"a", Real(NAN)}},
         true, "r=2 s=2 t=2", nullptr},
        {"if a != 1 r = 1 else r = 2; if a >= b s = 1 else s = 2; t = a < b", {{"a", Real(NAN)}, {"b", Real(1)}}, true,
         "r=2 s=2 t=0", nullptr},
        // Division by zero keeps its message in every fused shape.
        {"var z; z = 0; r = 5 / z", {}, false, nullptr, "DoDiv :: Divide by zero"},
        {"var z, w; z = 0; w = 5; r = w / z", {}, false, nullptr, "DoDiv :: Divide by zero"},
        {"var w; w = 5; w = w mod 0", {}, false, nullptr, "DoMod :: Divide by zero"},
        {"var w; w = 5; r = w div 0", {}, false, nullptr, "DoRem :: Divide by zero"},
        {"r = a div b", {{"a", Int32(5)}, {"b", Int32(0)}}, false, nullptr, "DoRem :: Divide by zero"},
        // Smallest int32 by -1 wraps; its remainder is 0.
        {"r = a div b; s = a mod b", {{"a", Int32(INT32_MIN)}, {"b", Int32(-1)}}, true, "r=-2147483648 s=0 t=0", nullptr},
        // Arguments read directly; argument[i] beyond the count keeps its message.
        {"r = s_add(2, 3); s = s_fib(10); t = s_count(4, 2)", {}, true, "r=5 s=55 t=8", nullptr},
        // Arguments pushed together: int32 and real variables and constants; a
        // string or a variable never set leaves the pushes to the handlers.
        {"r = s_add(a, 1.5); s = s_add(a, b); t = s_add(2, a)", {{"a", Int32(7)}, {"b", Real(0.25)}}, true,
         "r=8.50 s=7.25 t=9", nullptr},
        {"r = s_add(a, a); s = s_count(3, a)", {{"a", Int32(INT32_MAX)}}, true, "r=-2 s=6442450941 t=0", nullptr},
        {"var w; w = 'q'; r = s_add(1, w)", {}, false, nullptr, "DoAdd :: Execution Error"},
        {"var w; w = 'q'; r = s_add(w, w)", {}, true, "r=qq s=0 t=0", nullptr},
        {"var u; r = s_add(1, u); s = s_add(u, 2.5)", {}, true, nullptr, nullptr},
        {"r = s_add(1, never); s = s_add(2, noone.x)", {}, false, nullptr, "Variable Get -4.x("},
        // A call's result op'd into a variable: int32 wrap, reals, a string on
        // either side (the handler's join or message), division by zero.
        {"t = 0; for (i = 0; i < 5; i += 1) t += s_add(i, 1.5); r = t; s = 1; s -= s_add(a, a)",
         {{"a", Int32(INT32_MAX)}}, true, "r=17.50 s=3 t=17.50", nullptr},
        {"var w; w = 'q'; r = 'x'; r += s_add(w, w); s = 2; s *= s_add(a, 0)", {{"a", Int32(1 << 30)}}, true,
         "r=xqq s=2147483648 t=0", nullptr},
        {"r = 1; r += s_add('q', 'w')", {}, false, nullptr, "DoAdd :: Execution Error"},
        {"r = 1; r /= s_add(0, 0)", {}, false, nullptr, "DoDiv :: Divide by zero"},
        {"r = 7; r = r mod s_add(0, 0)", {}, false, nullptr, "DoMod :: Divide by zero"},
        // Two call results op'd right before a ret: int32 wrap, reals, strings, a mix.
        {"r = s_join(1, 2.5); s = s_join('a', 'b'); t = s_join(a, a)", {{"a", Int32(INT32_MAX)}}, true,
         "r=7 s=aabb t=-4", nullptr},
        {"r = s_join(1, 'b')", {}, false, nullptr, "DoAdd"},
        // Variables read again after calls whose callee makes a variable, loops
        // and recurses.
        {"t = 0; for (i = 0; i < 4; i += 1) t += s_newvar(i) + s_count(i, 2); r = t; s = nv", {}, true,
         "r=24 s=3 t=24", nullptr},
        {"var k; k = 3; t = 0; for (i = 0; i < 3; i += 1) { t += s_fib(k + i); k += 1 } r = t; s = k", {}, true,
         "r=20 s=6 t=20", nullptr},
        // (a message shown, the run goes on)
        {"r = s_arg(5); s = s_arg(0)", {}, true, "r=0 s=0 t=0", nullptr},
        // A slot a script wrote is 0 again in the script it calls and its own again after the call.
        {"r = s_set5(1); s = s_read5(2); t = s_set5(3) + s_read5(4)", {}, true, "r=70 s=0 t=70", nullptr},
        // Arrays: growth, reads out of range, negative index, shared rows copied on write.
        {"for (i = 0; i < 50; i += 1) arr[i] = i; r = arr[49]; s = 0; for (i = 0; i < 50; i += 1) s += arr[i]", {},
         true, "r=49 s=1225 t=0", nullptr},
        {"arr[2] = 1; r = arr[40000]", {}, false, nullptr, "out of range"},
        {"arr[0] = 1; arr[-1] = 2", {}, false, nullptr, "out of range"},
        {"var l; l[3] = 4; l[3] = l[3] * 2; r = l[3]", {}, true, "r=8 s=0 t=0", nullptr},
        {"arr[0] = 1; b = arr; b[0] = 2; r = arr[0]; s = b[0]", {}, true, "r=1 s=2 t=0", nullptr},
        {"arr[0] = 1; b = arr; arr[0] = 5; r = b[0]; s = arr[0]", {}, true, nullptr, nullptr},
        {"arr[0] = 'w'; arr[0] = 3; r = arr[0] + 1; arr[1] = 'v'; s = arr[1]", {}, true, "r=4 s=v t=0", nullptr},
        // Two-index elements through div and mod of one variable, filled, summed and tested.
        {"for (i = 0; i < 30; i += 1) g[i div 10, i mod 10] = i; r = g[2, 9]; s = 0; "
         "for (i = 0; i < 30; i += 1) s += g[i div 10, i mod 10]; t = 0; g[1, 4] = 0; "
         "for (i = 0; i < 30; i += 1) if g[i div 10, i mod 10] t += 1",
         {}, true, "r=29 s=435 t=28", nullptr},
        {"g[12, 345] = 5; r = g[a div 1000, a mod 1000]; g[a div 1000, a mod 1000] = 6; s = g[12, 345]",
         {{"a", Int32(12345)}}, true, "r=5 s=6 t=0", nullptr},
        // A negative variable: a negative row, reported as out of range.
        {"var m; m = -7; g[0, 0] = 1; r = g[m div 3, m mod 3]", {}, false, nullptr, "out of range"},
        {"g[0, 0] = 1; g[a div 3, a mod 3] = 2", {{"a", Int32(-7)}}, false, nullptr, "out of range"},
        // A fraction truncates in div and in the index of mod.
        {"var m; m = 7.5; g[2, 1] = 9; r = g[m div 3, m mod 3]; s = m mod 3", {}, true, "r=9 s=1.50 t=0", nullptr},
        // Smallest int32 by -1 as an index term wraps, and so does the row times 32000: element 0.
        {"g[0, 0] = 1; r = g[a div -1, a mod -1]", {{"a", Int32(INT32_MIN)}}, true, "r=1 s=0 t=0", nullptr},
        // A string index is read as its leading integer.
        {"var w; w = '3'; arr[3] = 7; g[3, 1] = 8; r = arr[w]; s = g[w, 1]; g[w, 2] = 4; t = g[3, 2]", {}, true,
         "r=7 s=8 t=4", nullptr},
        // An index past the end of a row read in a fused loop fails at the same place.
        {"g[0, 2] = 1; s = 0; for (i = 0; i < 5; i += 1) s += g[0, i]", {}, false, nullptr, "out of range"},
        // A shared two-index array: its owner writes in place, the other holder gets a copy.
        {"g[1, 1] = 1; h = g; g[1, 1] = 2; r = h[1, 1]; s = g[1, 1]; h[1, 1] = 3; t = g[1, 1]", {}, true,
         "r=2 s=2 t=2", nullptr},
        {"var l; l[1, 2] = 3; l[1, 2] = l[1, 2] * 2; r = l[1, 2]; s = 1 + l[1, 2]", {}, true, "r=6 s=7 t=0", nullptr},
        {"self.g[1, 2] = 4; r = self.g[1, 2] + g[1, 2]", {}, true, "r=8 s=0 t=0", nullptr},
        {"globalvar gv; gv[1, 1] = 3; r = gv[1, 1] + global.gv[1, 1]", {}, true, "r=6 s=0 t=0", nullptr},
        // An element op: a string element, a zero divisor, the item below a string.
        {"g[0, 0] = 'x'; r = 1 + g[0, 0]", {}, false, nullptr, "DoAdd :: Execution Error"},
        {"g[0, 0] = 0; r = (a + 1) / g[0, 0]", {{"a", Int32(4)}}, false, nullptr, "DoDiv :: Divide by zero"},
        {"g[0, 0] = 2; r = (a + 1) - g[0, 0]; s = 10; s -= g[0, 0]; t = s * g[0, 0]", {{"a", Int32(4)}}, true,
         "r=3 s=8 t=16", nullptr},
        // Element tests: a string element is true only as "true".
        {"f[0] = 'x'; if f[0] r = 1 else r = 2; f[1] = 0.6; if f[1] s = 1 else s = 2; f[2] = 0.5; t = 0; "
         "if !f[2] t = 3",
         {}, true, "r=2 s=1 t=3", nullptr},
        // Loop steps with their tests: a constant or a variable step, the stepped
        // variable on either side of the test, int32 wrap, reals, a test that
        // stops being numeric, another variable of the same id, and enough branches
        // to pass the message pump's count.
        {"var n, k, m; n = 10; k = 0; for (m = 0; m < n; m += 3) k += m; r = k; s = m; t = 0; "
         "for (m = 0; n > m; m += 1) t += 1",
         {}, true, "r=18 s=12 t=10", nullptr},
        {"t = 0; for (i = 0; a > 0; a += 1) t += 1; r = a", {{"a", Int32(INT32_MAX - 2)}}, true,
         "r=-2147483648 s=0 t=3", nullptr},
        {"var m; t = 0; for (m = 0.5; m < 3; m += 1) t += m; r = m; s = 0; for (m = 3; m >= 0; m += -1) s += m", {},
         true, "r=3.50 s=6 t=4.50", nullptr},
        {"var m, n; n = 5; for (m = 0; m < n; m += 1) n = 'z'", {}, false, nullptr, "DoSet :: Invalid comparison type"},
        {"var m; n = 4; for (m = 0; m < n; m += 1) n = 'z'", {}, false, nullptr, "DoSet :: Invalid comparison type"},
        {"t = 0; for (self.q = 0; q < 5; self.q += 1) t += 1; r = q", {}, true, "r=5 s=0 t=5", nullptr},
        {"var lq; lq = 0; q = 100; for (lq = 0; q > lq; lq += 40) t += 1; r = lq", {}, true, "r=120 s=0 t=3", nullptr},
        {"r = 0; for (i = 0; i < 10000; i += 1) r += i; s = 0; for (i = 0; i < 9000; i += 2) s += 1", {}, true,
         "r=49995000 s=4500 t=0", nullptr},
        // Real mod and div by whole numbers keep fmod's sign, fractions and large values.
        {"var w; w = -14; r = w mod 7; s = -7.5 mod 2; t = (3000000000 mod 7) + (-3000000000 div 7) + (7 mod -3)", {},
         true, nullptr, nullptr},
        {"r = a mod 7; s = a div 7; t = b mod 1000", {{"a", Real(-2147483647)}, {"b", Real(-0.0)}}, true, nullptr,
         nullptr},
    };
    LoadScripts();
    ExpectSameInEveryMode(cases);
}

// The forms over x and y (the instance's float position), global variables,
// comparisons joined by || and &&, and negation: float rounding on every
// store, a position moved by a built-in or a script between two reads,
// strings, undefined, arrays and variables never set on either side.
TEST_F(VMFastEdgeTest, PositionGlobalLogicAndNegationFormsGiveTheGeneralLoopsResults) {
    const EdgeCase cases[] = {
        // Every store into x or y rounds to a float; reads give that float.
        {"x = 3.7; r = x * 1000000000; x += 0.1; s = x * 1000000000; y = -2; y -= x; t = y * 1000000", {}, true,
         "r=3700000047.68 s=3799999952.32 t=-5800000.19", nullptr},
        {"x = 16777216; x += 1; r = x; y = 2; y *= 0.1; s = y * 1000000000; x = a; x += a; t = x", {{"a", Int32(3)}},
         true, "r=16777216 s=200000002.98 t=6", nullptr},
        {"x = 1; y = 2; x += y; y *= x; r = x; s = y; t = x - y", {}, true, "r=3 s=6 t=-3", nullptr},
        // x as a loop's counter: the test reads the rounded sum.
        {"t = 0; for (x = 0; x < 1; x += 0.1) t += 1; r = x * 1000000000; s = t; for (y = 10; y > x; y += -3) t += 1",
         {}, true, "r=1000000119.21 s=10 t=13", nullptr},
        // The position moved by a built-in or a script between reads.
        {"x = 1; vmfast_move(10); r = x; x += 1; vmfast_move(5); s = x; t = x + y", {}, true, "r=11 s=17 t=17", nullptr},
        {"x = 1; r = s_setx(5) + x; s = x; x += s_setx(2); t = x", {}, true, "r=10 s=5 t=7", nullptr},
        {"x = 2; with (other) x = 7; r = x; s = other.x; other.x += x; t = other.x", {}, true, "r=2 s=7 t=9", nullptr},
        // x and y pushed as a call's arguments.
        {"x = 2.5; y = 4; r = sum(x, y, 1); s = sum(y, x); t = sum(x, 0.25)", {}, true, "r=7.50 s=6.50 t=2.75",
         nullptr},
        // A string or an array into x goes to the handler (a string is 0 there).
        {"x = 5; x = 'q'; r = x; x = 3; x += 'q'", {}, false, nullptr, "DoAdd :: Execution Error"},
        {"x = 5; a = 'q'; x = a; r = x; x = 2; arr[0] = 1; x += arr", {}, false, nullptr, "illegal array use"},
        // Globals read, stepped and stored; a globalvar through both names.
        {"global.g = 5; global.g += 2; r = global.g; globalvar gv; gv = 3; gv += global.g; s = gv; t = -global.g",
         {}, true, "r=7 s=10 t=-7", nullptr},
        {"global.g = 1.5; r = 0; for (i = 0; i < global.g * 4; i += 1) r += global.g; s = global.g < 2", {}, true,
         "r=9 s=1 t=0", nullptr},
        // Variables never set read as 0 on either side.
        {"r = global.nothere + 1; x = 1; if (x < 0 || x > global.nothere) s = 1 else s = 2; "
         "if (x > 0 && never > 1) t = 1 else t = 2",
         {}, true, "r=1 s=1 t=2", nullptr},
        // Comparisons joined by || and && with the test, both sides' kinds.
        {"global.side = 10; x = 5; if (x < 0 || x > global.side) r = 1 else r = 2; x = 11; "
         "if (x < 0 || x > global.side) s = 1 else s = 2; if (x > 0 && x < global.side) t = 1 else t = 2",
         {}, true, "r=2 s=1 t=2", nullptr},
        {"if (a > 0 && a < b) r = 1 else r = 2; if (a < 0 || a >= b) s = 1 else s = 2; t = (a == 1 || b != 1)",
         {{"a", Int32(1)}, {"b", Real(1.5)}}, true, "r=1 s=2 t=1", nullptr},
        {"if (a < 1 || a > 1) r = 1 else r = 2; if (a == a && b < 2) s = 1 else s = 2; t = a < 1 || b > 1",
         {{"a", Real(NAN)}, {"b", Real(1)}}, true, "r=2 s=2 t=0", nullptr},
        // int32 compares by their wrapped difference, as the general loop does.
        {"if (a < 0 || a > b) r = 1 else r = 2; if (b > a && a < 0) s = 1 else s = 2",
         {{"a", Int32(INT32_MIN)}, {"b", Int32(1)}}, true, "r=1 s=2 t=0", nullptr},
        // Undefined is unequal to every number and neither below nor above one.
        {"x = 1; if (x > 5 || u != x) r = 1 else r = 2; if (x < 5 && u < x) s = 1 else s = 2", {{"u", Undefined()}},
         true, "r=1 s=2 t=0", nullptr},
        {"x = 1; x += u", {{"u", Undefined()}}, false, nullptr, "undefined value"},
        {"global.side = 'q'; x = 1; if (x < 0 || x > global.side) r = 1", {}, false, nullptr,
         "DoSet :: Invalid comparison type"},
        {"a = 'q'; if (1 < 0 || a < 2) r = 1", {}, false, nullptr, "DoSet :: Invalid comparison type"},
        {"arr[0] = 1; x = 1; if (x < 0 || arr > x) r = 1", {}, false, nullptr, "illegal array use"},
        // Negation stored: int32 wraps, reals keep their sign, x rounds.
        {"a = -a; r = a; b = -b; s = b; var l; l = 2.5; l = -l; t = l", {{"a", Int32(INT32_MIN)}, {"b", Real(0.125)}},
         true, "r=-2147483648 s=-0.12 t=-2.50", nullptr},
        {"x = 4.1; x = -x; r = x * 1000000000; dx = 3; x = -dx; s = x; y = -x; t = y", {}, true,
         "r=-4099999904.63 s=-3 t=3", nullptr},
        {"a = 'q'; a = -a", {}, false, nullptr, "DoNeg :: Execution Engine - Cannot operate on string type"},
        {"u = -u", {{"u", Undefined()}}, false, nullptr, "undefined value"},
        {"arr[0] = 1; arr = -arr", {}, false, nullptr, "illegal array use"},
    };
    LoadScripts();
    ExpectSameInEveryMode(cases);
}

// A call's result tested (conv.v.b and the branch after it): a real above 0.5 is true.
TEST_F(VMFastEdgeTest, TestedCallResultsGiveTheGeneralLoopsResults) {
    const EdgeCase cases[] = {
        {"if (sum(a)) r = 1 else r = 2; if (sum(b)) s = 1 else s = 2; if (sum(c)) t = 1 else t = 2",
         {{"a", Real(0.5)}, {"b", Real(1)}, {"c", Real(0.75)}},
         true,
         "r=2 s=1 t=1",
         nullptr},
        {"r = 0; while (sum(a, r) < 3) { if (sum(r)) s = r; r += 1 }; t = sum(r) > 2",
         {{"a", Real(0)}},
         true,
         "r=3 s=2 t=1",
         nullptr},
    };
    LoadScripts();
    ExpectSameInEveryMode(cases);
}

// Random programs over x, y, a self variable, a local and a global: steps,
// negations, comparisons joined by || and && and loops, with now and then a
// string stored so that a form's checks send it to the handler.
class PositionProgramGenerator : RandomSource {
public:
    explicit PositionProgramGenerator(uint32_t seed) : RandomSource(seed) {}

    std::string Program() {
        std::string s = "var lx; lx = " + Value() + "; x = " + Value() + "; y = " + Value() + "; a = " + Value() +
                        "; global.g = " + Value() + "; ";
        s += Statements([this](int depth) { return Statement(depth); });
        s += "r = x * 1000 + y; s = a + lx; t = global.g";
        return s;
    }

private:
    std::string V() {
        static const char* const kVars[] = {"x", "y", "a", "lx", "global.g"};
        return kVars[R(5)];
    }
    std::string Value() {
        switch (R(6)) {
            case 0: return std::to_string(R(7) - 3);
            case 1: return std::to_string(R(40)) + ".3";
            case 2: return R(4) == 0 ? "16777217" : "0.1";
            default: return std::to_string(R(20));
        }
    }
    std::string Operand() { return R(2) ? V() : Value(); }
    std::string Compare() {
        static const char* const kCompare[] = {" < ", " >= ", " == ", " != ", " > ", " <= "};
        return V() + kCompare[R(6)] + Operand();
    }
    std::string Test() { return Compare() + (R(2) ? " || " : " && ") + Compare(); }
    std::string Statement(int depth) {
        static const char* const kAssign[] = {" += ", " -= ", " *= "};
        const int kind = depth > 0 ? R(9) : R(6);
        switch (kind) {
            case 0: return V() + kAssign[R(3)] + Operand();
            case 1: return V() + " = -" + V();
            case 2: return V() + " = " + Operand();
            case 3: return "r = " + Test();
            case 4: return R(6) == 0 ? V() + " = 'q'" : "vmfast_move(" + Value() + ")";
            case 5: return V() + " = sum(x, y, " + Operand() + ")";
            case 6: case 7:
                return "if (" + Test() + ") { " + Statement(depth - 1) + " } else { " + Statement(depth - 1) + " }";
            default: {
                const std::string i = "i" + std::to_string(depth);
                return "for (" + i + " = 0; " + i + " < " + std::to_string(1 + R(5)) + "; " + i + " += 1) { " +
                       Statement(depth - 1) + " }";
            }
        }
    }
};

// Quiet built-ins, called in place by the fast loop, which keeps the variable
// addresses it found before the call: results read and stored around the
// call, in a loop, as arguments, with a string argument (released), no
// arguments, x moved by the routine, and a variable made right after.
TEST_F(VMFastEdgeTest, QuietBuiltinCallsGiveTheGeneralLoopsResults) {
    const EdgeCase cases[] = {
        {"a = 1; b = 2; r = vmfast_qsum(a, b) + a; a += vmfast_qsum(b, 1); s = a; t = vmfast_qsum()",
         {},
         true,
         "r=4 s=4 t=0",
         nullptr},
        {"var n; n = 0; for (i = 0; i < 5; i += 1) n += vmfast_qsum(i, n); r = n; s = i",
         {},
         true,
         "r=26 s=5 t=0",
         nullptr},
        {"r = vmfast_qsum('a', 2, a); s = vmfast_qsum(vmfast_qsum(1, 2), r); if vmfast_qsum(s, -9) t = 1 else t = 2",
         {{"a", Int32(3)}},
         true,
         "r=2 s=5 t=2",
         nullptr},
        {"x = 1; vmfast_qmove(10); r = x; x += 1; vmfast_qmove(5); s = x; t = x + y",
         {},
         true,
         "r=11 s=17 t=17",
         nullptr},
        {"r = vmfast_qsum(1.5); nq = r; s = nq + r; nq += vmfast_qsum(nq); t = nq",
         {},
         true,
         "r=1.50 s=3 t=3",
         nullptr},
        {"a = 'q'; r = vmfast_qsum(2); s = a + r", {}, false, nullptr, "DoAdd :: Execution Error"},
    };
    LoadScripts();
    ExpectSameInEveryMode(cases);
}

TEST_F(VMFastTest, ReplacingABuiltinClearsItsQuietMark) {
    // A built-in of this test's own: the registry outlives the test.
    int32_t id = -1;
    if (!Code_Function_Find("vmfast_qreplaced", &id)) {
        Code_Function_Add("vmfast_qreplaced", compile_test::Sum, -1);
        ASSERT_TRUE(Code_Function_Find("vmfast_qreplaced", &id));
    }
    Code_Function_MarkQuiet({"vmfast_qreplaced"});
    EXPECT_TRUE(Code_Function_IsQuiet(id));
    Code_Function_MarkQuiet({"vmfast_no_such_builtin", nullptr});
    EXPECT_FALSE(Code_Function_IsQuiet(-1));
    EXPECT_FALSE(Code_Function_IsQuiet(g_BuiltinFunctionCount));
    // A new routine in its place is not known to be quiet.
    Code_Function_Replace("vmfast_qreplaced", compile_test::Nothing);
    EXPECT_FALSE(Code_Function_IsQuiet(id));
}

TEST_F(VMFastTest, GeneratedPositionProgramsAgreeInEveryLoop) {
    std::vector<std::string> programs;
    PositionProgramGenerator generator(20261217);
    for (int k = 0; k < 300; ++k) programs.push_back(generator.Program());
    LoadScripts();
    const int failed = RunInEveryLoop(programs);
    EXPECT_GT(failed, 0);
    EXPECT_LT(failed, static_cast<int>(programs.size()) / 2);
}

// Code run without an instance: x, y and self variables are not there, and
// every mode reports the same failure at the same place (the forms over the
// position and self variables give way to the handlers).
TEST_F(VMFastTest, PositionAndSelfFormsWithoutAnInstanceFailAsTheGeneralLoopDoes) {
    const char* const texts[] = {
        "x += 1",
        "var l; l = 2; if (l < 0 || x > l) l = 3",
        "var l; l = x",
        "global.g = 2; global.g += x",
        "var l; l = 1; y = -l",
        "var l; l = sum(x, y)",
        "dx = 1; x += dx",
    };
    LoadScripts();
    for (const char* text : texts) {
        std::string reports[3];
        bool ok[3];
        for (int m = 0; m < 3; ++m) {
            g_VMRunMode = kRunModes[m];
            ResetErrors();
            SourceCode source(text, false);
            ASSERT_TRUE(source.Compile()) << text;
            ScopedValue result;
            ok[m] = Code_Execute(nullptr, nullptr, source.code, &result.v);
            reports[m] = g_ErrorLast ? g_ErrorLast : "";
        }
        EXPECT_FALSE(ok[0]) << text;
        for (int m = 1; m < 3; ++m) {
            EXPECT_EQ(ok[m], ok[0]) << "mode " << m << ": " << text;
            EXPECT_EQ(reports[m], reports[0]) << "mode " << m << ": " << text;
        }
    }
}

// An error after many fused iterations is reported at the same instruction in
// every mode: the code gets a line table with one line per code word, so the
// line of the report names the failing instruction's offset.
TEST_F(VMFastTest, ErrorInsideAFusedLoopReportsTheSameOffset) {
    const char* text =
        "var lx, k; lx = 0; for (k = 0; k < 1000; k += 1) { lx += k; if k == 777 lx = 'late'; lx = lx - 1 }";
    LoadScripts();
    std::string reports[3];
    for (int m = 0; m < 3; ++m) {
        g_VMRunMode = kRunModes[m];
        self.m_pVariables->Clear();
        ResetErrors();
        SourceCode source(text, false);
        ASSERT_TRUE(source.Compile());
        const uint32_t words = source.code->m_pCode->m_size / 4;
        std::vector<VMDebugEntry> entries;
        std::string lines;
        for (uint32_t w = 0; w < words; ++w) {
            entries.push_back({static_cast<int32_t>(4 * w), static_cast<int32_t>(lines.size())});
            lines += "word " + std::to_string(4 * w) + "\n";
        }
        delete source.code->m_pLineTable;  // the compiler's (empty) table
        source.code->m_pLineTable = new VMBuffer(reinterpret_cast<uint8_t*>(entries.data()),
                                                 static_cast<uint32_t>(entries.size() * sizeof(VMDebugEntry)));
        source.code->m_pSource = lines.c_str();
        ScopedValue result;
        EXPECT_FALSE(Code_Execute(&self, &other, source.code, &result.v));
        reports[m] = g_ErrorLast ? g_ErrorLast : "";
        source.code->m_pSource = nullptr;
    }
    EXPECT_NE(reports[0].find("DoSub :: Execution Engine - Cannot operate on string type"), std::string::npos)
        << reports[0];
    EXPECT_EQ(reports[0].find("line -1"), std::string::npos) << reports[0];
    EXPECT_EQ(reports[1], reports[0]);
    EXPECT_EQ(reports[2], reports[0]);
}

}  // namespace
