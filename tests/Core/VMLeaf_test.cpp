// Scripts the fast loop runs in place at their call (leaf scripts: arithmetic
// on their arguments, then a ret) against the general loop, the word-by-word
// loop and the tree: the same variables and, when a run fails, the same
// report, including for calls that must leave the in-place road (an argument
// that is no number, a divisor of 0, an argument not given) and for the
// scripts around them that are no leaves (with, exit, argument_count,
// script_execute, recursion). Which scripts are leaves is checked on its own.
#include <gtest/gtest.h>

#include <string>

#include "Files/Code/Code_VMLeaf.h"
#include "Files/Script/Script_Class.h"
#include "ProgramRunUtil.h"

namespace {

const ScriptSource kLeafScripts[] = {
    {"s_add", "return argument0 + argument1"},
    {"s_fib", "if argument0 < 2 return argument0; return s_fib(argument0 - 1) + s_fib(argument0 - 2)"},
    {"s_div", "return argument0 / argument1"},
    {"s_mix", "return argument1 * 2 - 0.5 + argument0 div 3 + argument0 mod 4 + 70000 + 2147483647"},
    {"s_twice", "return argument0 * 2"},
    {"s_const", "return 2.5 * 4"},
    {"s_read3", "return argument3"},
    {"s_argc", "return argument_count"},
    {"s_with", "with (other) seen = argument0; return argument0 + 1"},
    {"s_exit", "if argument0 exit; return 5"},
    {"s_outer", "return s_div(argument0, argument1) + 1"},
    {"s_local", "var l; l = argument0; return l"},
    {"s_index", "return argument[0] + 1"},
};

class VMLeafTest : public ProgramRunTest {
protected:
    VMLeafTest() : ProgramRunTest(kLeafScripts) {}
};

TEST_F(VMLeafTest, InPlaceCallsGiveTheGeneralLoopsResultsAndReports) {
    const ModeCase cases[] = {
        // int32 and real arithmetic, constants of each push, div and mod, wrap.
        {"r = s_mix(7, 2.25); s = s_mix(a, a); t = s_add(a, 1) + s_twice(a)",
         {{"a", Int32(INT32_MAX)}},
         true,
         "r=2147553656 s=2863381529.50 t=2147483646",
         nullptr},
        // No arguments; more arguments than it reads, one a text and one an
        // array (released with the call, the caller's array intact).
        {"arr[0] = 4; r = s_const() + s_const(1, 'x'); s = s_twice(3, 'unused', arr) + arr[0]; t = s_twice(arr[0], "
         "arr)",
         {},
         true,
         "r=20 s=10 t=8",
         nullptr},
        // Arguments the in-place run does not take: texts, a value never set.
        {"r = s_add('p', 'q'); s = s_twice(a)", {{"a", Int32(5)}}, true, "r=pq s=10 t=0", nullptr},
        {"var u; r = s_twice(u)", {}, true, nullptr, nullptr},
        {"r = s_div('a', 2)", {}, false, nullptr, "DoDiv :: Execution Engine - Cannot operate on string type"},
        // A divisor of 0, directly and one call deeper: the report names the scripts.
        {"r = s_div(1, 0)", {}, false, nullptr, "DoDiv :: Divide by zero"},
        {"r = s_outer(6, 4); s = s_outer(6, 0)",
         {},
         false,
         nullptr,
         "Script.s_div (line 1)\ncalled from - Script.s_outer (line 1) - return s_div(argument0, argument1) + 1"},
        // An argument it reads but is not given: the slot's 0 from the call.
        {"r = s_read3(1, 2, 3, 4); s = s_read3(1); t = s_add(1)", {}, true, "r=4 s=0 t=1", nullptr},
        // Scripts around the leaves that are none.
        {"r = s_argc(1, 2, 3); s = s_argc(); t = script_execute(s_add, 2, 3) + script_execute(s_div, 9, 3)",
         {},
         true,
         "r=3 s=0 t=8",
         nullptr},
        {"r = s_with(4); s = other.seen; t = s_exit(1) + s_exit(0)", {}, true, "r=5 s=4 t=5", nullptr},
        {"r = s_local(3) + s_index(4); s = s_fib(15) + s_add(s_fib(3), s_twice(4)); t = s_twice(s_twice(s_twice(1)))",
         {},
         true,
         "r=8 s=620 t=8",
         nullptr},
        // A call as a statement; in a loop whose other calls leave the road.
        {"s_twice(2); r = 0; for (i = 0; i < 20; i += 1) { r += s_twice(i); if i == 10 r += s_add('', 1) }",
         {},
         false,
         nullptr,
         "DoAdd"},
        {"t = 0; for (i = 0; i < 50; i += 1) t += s_add(i, 1) + s_div(i, 2); r = t; s = i",
         {},
         true,
         "r=1887.50 s=50 t=1887.50",
         nullptr},
    };
    LoadScripts();
    ExpectSameInEveryMode(cases);
}

// The tree interpreter agrees with the in-place runs on what they compute.
TEST_F(VMLeafTest, InPlaceCallsAgreeWithTheTree) {
    const char* const programs[] = {
        "r = s_mix(7, 2.25); s = s_const() + s_const(1, 'x'); t = s_twice(s_add(3, 0.5))",
        "arr[0] = 4; r = s_twice(3, 'unused', arr) + arr[0]; s = s_read3(1, 2, 3, 4); t = s_outer(6, 4)",
        "t = 0; for (i = 0; i < 50; i += 1) t += s_add(i, 1) + s_div(i, 2); r = t; s = i",
    };
    ProgramOutcome outcomes[2][std::size(programs)];
    for (int tree = 0; tree < 2; ++tree) {
        SelectInterpreter(tree ? kTreeRun : 2);
        LoadScripts();
        for (size_t k = 0; k < std::size(programs); ++k) outcomes[tree][k] = RunProgram(programs[k]);
    }
    for (size_t k = 0; k < std::size(programs); ++k) {
        EXPECT_TRUE(outcomes[0][k].ok) << programs[k] << "\n" << outcomes[0][k].report;
        EXPECT_EQ(outcomes[1][k].ok, outcomes[0][k].ok) << programs[k];
        EXPECT_EQ(outcomes[1][k].vars, outcomes[0][k].vars) << programs[k];
    }
}

// Which scripts run in place, and which arguments they read.
TEST_F(VMLeafTest, LeavesAreStraightLineArithmeticOnArguments) {
    struct Expect {
        const char* name;
        bool leaf;
        int32_t argumentsRead;
    };
    const Expect expects[] = {
        {"s_add", true, 2},    {"s_div", true, 2},      {"s_mix", true, 2},     {"s_twice", true, 1},
        {"s_const", true, 0},  {"s_read3", true, 4},    {"s_fib", false, 0},    {"s_argc", false, 0},
        {"s_with", false, 0},  {"s_exit", false, 0},    {"s_outer", false, 0},  {"s_local", false, 0},
        {"s_index", false, 0},
    };
    LoadScripts();
    for (const Expect& e : expects) {
        int32_t index = -1;
        for (size_t k = 0; k < std::size(kLeafScripts); ++k)
            if (std::string(kLeafScripts[k].name) == e.name) index = static_cast<int32_t>(k);
        ASSERT_GE(index, 0) << e.name;
        CScript* script = Script_Get(index);
        ASSERT_NE(script, nullptr) << e.name;
        VMBuffer* code = script->GetCode()->m_pCode;
        ASSERT_TRUE(VM_VerifyCode(code)) << e.name;
        const VMLeafCode* leaf = VM_LeafOf(code);
        EXPECT_EQ(leaf != nullptr, e.leaf) << e.name;
        if (leaf && e.leaf) {
            EXPECT_EQ(leaf->argumentsRead, e.argumentsRead) << e.name;
        }
        // Only the fused mode runs leaves in place.
        g_VMRunMode = VM_RUN_WORDS;
        EXPECT_EQ(VM_LeafOf(code), nullptr) << e.name;
        g_VMRunMode = VM_RUN_FUSED;
    }
}

}  // namespace
