// Tests of the tree interpreter ("-oldexec"). CompileDiff_test.cpp runs one
// set of programs through both interpreters.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CompileTestUtil.h"
#include "Files/Code/Code_Exec.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Instance_Main.h"
#include "Files/Object/Object_Class.h"
#include "Files/Option/Option_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Value/Value_Operator.h"

namespace {

// Points at the code that Again runs. It is borrowed from a SourceCode local to
// EndlessNestingStops, which sets it before the run and clears it before that local goes away.
CCode* g_Recursive = nullptr;
int g_RecursionFailures = 0;
int g_RecursionDepth = 0;

// again(): runs g_Recursive again for the same instances.
void Again(Value* result, CInstance* self, CInstance* other, int, Value*) {
    // Counted before the nested run and never lowered, so this is the number of calls made, not
    // the current depth.
    ++g_RecursionDepth;
    if (!Code_Execute(self, other, g_Recursive, result)) ++g_RecursionFailures;
}

// Runs program text through the tree interpreter with two bare instances as self and other. Tests
// call Run, then read variables back as text with Get or R. The fixture creates both variable
// lists in SetUp and frees them in TearDown, so values last from one Run to the next within a test
// unless the test clears them.
class TreeExecTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        // Registered before a test compiles anything, because EndlessNestingStops names again() in
        // its source.
        Code_Function_Add("again", Again, 0);
        g_Switches.useBytecode = false;
        // Off by default here: the "Unknown variable" cases in Messages depend on it, and
        // UnsetVariableOption turns it on for itself.
        g_GameOptions.unsetVariableOption = false;
        self.m_pVariables = new CVariableList();
        other.m_pVariables = new CVariableList();
        Variable_InitGlobals();
    }
    void TearDown() override {
        delete self.m_pVariables;
        delete other.m_pVariables;
        // An instance frees its own variables when it is destroyed, which for these members
        // happens after TearDown. Leaving the old pointers would free the lists twice.
        self.m_pVariables = other.m_pVariables = nullptr;
        g_GameOptions.unsetVariableOption = false;
        CompilerTest::TearDown();
    }

    // Compiles and runs a program for self and other; false when either failed.
    bool Run(const std::string& text, Value* result = nullptr) {
        // The second argument is false for a program and true for a single expression, as in
        // ResultOfAProgramAndOfAnExpression.
        SourceCode source(text, false);
        if (!source.Compile()) {
            // A compile error is recorded as a test failure of its own, so a test that expects Run
            // to return false cannot pass just because its text did not compile.
            ADD_FAILURE() << text << " does not compile: " << LastReported();
            return false;
        }
        // Takes the result when the caller passed no place for it.
        ScopedValue scratch;
        return Code_Execute(&self, &other, source.code, result ? result : &scratch.v);
    }
    // Looks the name up, reads the variable and gives its text. A variable that was never set on a
    // live instance reads as "0"; "<missing>" appears only when the read itself fails.
    static std::string Get(CInstance* instance, const char* name, int32_t index = ARRAY_INDEX_NONE) {
        ScopedValue v;
        if (!Variable_GetValue(instance, Code_Variable_Find(name), index, &v.v)) return "<missing>";
        return TextOf(&v.v);
    }
    std::string R() { return Get(&self, "r"); }

    CInstance self, other;
};

TEST_F(TreeExecTest, Programs) {
    // The cut-offs differ by statement: if takes 0.5 as false and 0.50001 as true, while takes 0.5
    // as true. Repeat counts round halves to the even number, so 2.5 runs twice and 3.5 four
    // times. The chain of compound assignments goes 2, 6, 5, 1, 9, 8, 9. In the last case the with
    // body writes r on other, so self's r stays unset and reads 0.
    const Case cases[] = {
        {"r = 0; if 0.5 r = 1", "0"},
        {"r = 0; if 0.50001 r = 1", "1"},
        {"r = 0; while 0.5 { r += 1; break }", "1"},
        {"r = 0; repeat 2.5 r += 1", "2"},
        {"r = 0; repeat 3.5 r += 1", "4"},
        {"r = 0; repeat -1 r += 1", "0"},
        {"r = 0; repeat 3 { r += 1; continue; r += 10 }", "3"},
        {"r = 0; do { r += 1; continue } until 1", "1"},
        {"r = 0; do r += 1 until r >= 4", "4"},
        {"r = 0; for (i = 0; i < 5; i += 1) { if i == 3 break; r += i }", "3"},
        {"r = 0; for (i = 0; i < 5; i += 1) { if i mod 2 continue; r += i }", "6"},
        {"s = 'b'; r = ''; switch s { case 'a': r += 'a' case 'b': r += 'b' default: r += 'd' }", "bd"},
        {"r = 0; switch 1 { case 1.0000001: r = 1 }", "0"},
        {"r = 0; v = 2; switch v { case 1 + 1: r = 5; break; case 2: r = 6 }", "5"},
        {"r = 0; v = 3; switch v { case sum(1, 2): r = 7 }", "7"},
        {"r = 0; switch 9 { case 1: r = 1 }", "0"},
        {"r = 0; repeat 3 { switch 1 { case 1: r += 1; continue } r += 100 }", "3"},
        {"r = 0; with (self) { switch 1 { case 1: r += 1; continue } r += 100 }", "1"},
        {"r = 1 + 2 * 3", "7"},
        {"r = 'a' + 'b'", "ab"},
        {"a[1, 2] = 5; r = a[1, 2]", "5"},
        {"var l; l = 4; r = l", "4"},
        {"globalvar g; g = 3; r = global.g", "3"},
        {"other.o = 2; r = other.o", "2"},
        {"r = sum(1, 2, 3)", "6"},
        {"r = 0; r += 2; r *= 3; r -= 1; r /= 5; r |= 8; r &= 12; r ^= 1", "9"},
        {"r = 0; with (noone) r = 1", "0"},
        {"r = 0; with (123456) r = 1", "0"},
        {"r = 1; exit; r = 5", "1"},
        {"r = 1; return 2; r = 5", "1"},
        {"r = never_set_here", "0"},
        {"r = 0; v = 1; repeat 3 v = -v; r = v", "-1"},
        {"var a; a = 2; with (other) r = a", "0"},
    };
    for (const Case& c : cases) {
        // Without this, an r left by the previous program could satisfy the next check. Only self
        // is cleared; other keeps what earlier programs wrote.
        self.m_pVariables->Clear();
        EXPECT_TRUE(Run(c.text)) << c.text << ": " << LastReported();
        EXPECT_EQ(R(), c.expected) << c.text;
    }
    // Two indices address element 1 * 32000 + 2.
    Run("a[1, 2] = 5");
    EXPECT_EQ(Get(&self, "a", 32002), "5");
    // A local is not a variable of self; a with over other runs with other as self.
    EXPECT_TRUE(Run("var l; l = 1; with (other) w = 3"));
    EXPECT_EQ(Get(&self, "l"), "0");
    EXPECT_EQ(Get(&other, "w"), "3");
}

TEST_F(TreeExecTest, ResultOfAProgramAndOfAnExpression) {
    ScopedValue result;
    EXPECT_TRUE(Run("r = 1; return r + 41", &result.v));
    EXPECT_EQ(TextOf(&result.v), "42");
    SourceCode expression("sum(2, 3) * r", true);
    ASSERT_TRUE(expression.Compile());
    // Set after the expression was compiled, so the 50 checked below, (2 + 3) * 10, shows that r
    // is read when the code runs.
    Run("r = 10");
    EXPECT_TRUE(Code_Execute(&self, &other, expression.code, &result.v));
    EXPECT_EQ(TextOf(&result.v), "50");
}

// A program's result is what its last statement left, also when the statements
// before it appended to strings in place.
TEST_F(TreeExecTest, ResultOfAProgramEndingInAnAssignment) {
    // Hides the shared Case type inside this test: here the second field is the run's result, not
    // the value of r.
    struct Case {
        const char* text;
        const char* result;
    } cases[] = {
        {"s = 'a'; s += 'b'", "ab"},
        {"var l; l = 'x'; l += 'y'", "xy"},
        {"s = 'a'; for (i = 0; i < 3; i += 1) s += 'b'", "3"},  // the increment wrote last
        {"s = 'q'; s += 'r'; t = 5", "5"},
        {"s = 'q'; { s += 'r'; s += 's' }", "qrs"},
        {"s = 'q'; if (1) s += 'r'", "qr"},
        {"n = 2; n += 3", "5"},
    };
    for (const Case& c : cases) {
        ScopedValue result;
        ASSERT_TRUE(Run(c.text, &result.v)) << c.text;
        EXPECT_EQ(TextOf(&result.v), c.result) << c.text;
    }
    // Many appends keep every piece (the variable's block grows in place).
    ASSERT_TRUE(Run("s = ''; for (i = 0; i < 200000; i += 1) s += 'xy'; n = 1"));
    const std::string text = Get(&self, "s");
    // 200000 appends of two characters. This must be an ASSERT, since substr below throws when the
    // text is shorter than 399998.
    ASSERT_EQ(text.size(), 400000u);
    EXPECT_EQ(text.find_first_not_of("xy"), std::string::npos);
    EXPECT_EQ(text.substr(399998), "xy");
}

TEST_F(TreeExecTest, Messages) {
    // Takes the expected text from the operator itself by adding 1 and "x" directly, so the cases
    // follow its wording. The error is reset so it is not still pending when the first case runs.
    std::string addFailure = [] {
        ScopedValue a(1.0), b("x");
        Operator_Binary(nullptr, 0, OPERATOR_PLUS, &a.v, &b.v);
        std::string m = LastReported();
        ResetErrors();
        return m;
    }();
    Error_SetExitHandler([](int) {});
    // The second index stops at 31999 because a[1, 32000] would address 1 * 32000 + 32000 = 64000,
    // the same element as a[2, 0].
    const Case cases[] = {
        {"a = 1; b = 'x'; r = a + b", addFailure.c_str()},
        {"repeat 'x' r = 1", "Repeat count must be a number"},
        {"if 'x' r = 1", "Expression expected"},
        {"while 'x' r = 1", "bool expression expected"},
        {"do r = 1 until 'x'", "bool expression expected"},
        {"for (i = 0; 'x'; i += 1) r = 1", "Expression expected"},
        {"with ('x') r = 1", "Object id expected"},
        {"with (global) r = 1", "Cannot use global in with statement."},
        {"with (local) r = 1", "Cannot use local in with statement."},
        {"s = 'x'; r = (s).a", "Wrong type of variable index"},
        {"r = a['x']", "Wrong type of array index"},
        {"r = a[-1]", "Negative array index"},
        {"r = a[1, 32000]", "Array index >= 32000"},
        {"r = (123456).a", "Unknown variable a"},
        {"r = (123456).a[2]", "Unknown variable a or array index out of bounds"},
        {"(123456).a += 1", "Unknown variable a"},
        {"(noone).a = 1", "Cannot assign to the variable"},
        {"case r: r = 1", "Case statement only allowed inside switch statement."},
        {"case 1: r = 1", "Statement expected."},  // a constant clause outside a switch
        {"default: r = 1", "Default statement only allowed inside switch statement."},
        {"; r = 1", "Statement expected."},
        {"r = 1; b = 'x'; switch b { case r + b: }", addFailure.c_str()},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Run(c.text)) << c.text;
        EXPECT_EQ(LastReported(), c.expected) << c.text;
    }
}

TEST_F(TreeExecTest, UnsetVariableOption) {
    g_GameOptions.unsetVariableOption = true;
    EXPECT_TRUE(Run("r = (123456).a"));
    EXPECT_EQ(R(), "0");
    // The 6 can only be there if the run went on past the assignment to the missing instance.
    EXPECT_TRUE(Run("r = 5; (123456).a += 1; r = 6"));
    EXPECT_EQ(R(), "6");
}

TEST_F(TreeExecTest, LocalsDoNotSurviveARun) {
    SourceCode source("var l; if first { l = 5; first = 0 } else r = l", false);
    ASSERT_TRUE(source.Compile());
    // Makes the first run take the branch that sets l to 5 and clears first. The second run of the
    // same code then takes the else branch and reads l, which fails because the 5 is gone.
    Run("first = 1");
    ScopedValue result;
    EXPECT_TRUE(Code_Execute(&self, &other, source.code, &result.v));
    EXPECT_FALSE(Code_Execute(&self, &other, source.code, &result.v));
    EXPECT_EQ(LastReported(), "Unknown variable l");
}

TEST_F(TreeExecTest, RunRefusals) {
    SourceCode uncompiled("r = 1", false);
    ScopedValue result;
    EXPECT_FALSE(Code_Execute(&self, &other, uncompiled.code, &result.v));
    EXPECT_EQ(LastReported(), "Internal Error: Executing non-compiled code->");
    SourceCode code("r = 1", false);
    ASSERT_TRUE(code.Compile());
    EXPECT_FALSE(Code_Execute(nullptr, &other, code.code, &result.v));
    EXPECT_EQ(LastReported(), "Internal Error: Executing code for nil instance.");
    EXPECT_FALSE(Code_ExecuteForResult(&self, nullptr, code.code, &result.v));
    // A refused run through this entry point still fills the result, with the text "ERROR".
    EXPECT_EQ(TextOf(&result.v), "ERROR");
    // The refusals above leave an error pending; it is cleared so that the second Compile is
    // judged on its own.
    g_ErrorPending = false;
    EXPECT_FALSE(code.Compile());
    EXPECT_EQ(LastReported(), "Internal Error: Recompiling compiled code.");
}

// Code that calls itself without end stops with an error instead of
// overflowing the stack.
TEST_F(TreeExecTest, EndlessNestingStops) {
    SourceCode source("depth_counter += 1; again()", false);
    ASSERT_TRUE(source.Compile());
    g_Recursive = source.code;
    g_RecursionFailures = g_RecursionDepth = 0;
    ScopedValue result;
    Code_Execute(&self, &other, source.code, &result.v);
    EXPECT_GT(g_RecursionDepth, 50);
    // Only the innermost nested run fails. The runs around it still return true, so the count is
    // one and not one per level.
    EXPECT_EQ(g_RecursionFailures, 1);
    EXPECT_TRUE(g_ErrorPending);
    EXPECT_EQ(LastReported(), "Stack overflow: code nested too deeply.");
    // The next run starts afresh.
    EXPECT_TRUE(Run("r = 1"));
    g_Recursive = nullptr;
}

// Adds a small world: a room whose active list holds instances 100001 to 100004, and object 7,
// which owns the first and third. The third, 100003, is marked as destroyed but stays in the list,
// the id hash and the object, so each way of reaching it has to skip it.
class TreeExecWorldTest : public TreeExecTest {
protected:
    void SetUp() override {
        TreeExecTest::SetUp();
        for (int i = 0; i < 4; ++i) {
            CInstance* inst = &instances[i];
            inst->m_id = 100001 + i;
            inst->m_pVariables = new CVariableList();
            inst->m_pNext = i < 3 ? &instances[i + 1] : nullptr;
            InstanceIdHash_Insert(inst->m_id, inst);
            if (i % 2 == 0) object.m_InstancesRecursive.Add(inst);
        }
        instances[2].m_marked = true;  // destroyed: skipped everywhere
        // The list is filled by hand, so first, last and count must agree with the m_pNext chain
        // built above.
        room.m_Active.m_pFirst = &instances[0];
        room.m_Active.m_pLast = &instances[3];
        room.m_Active.m_Count = 4;
        Run_Room = &room;
        object.m_index = 7;
        // The key must equal m_index, as with (7) finds the object through this table.
        g_ObjectHash.Insert(7, &object);
    }
    void TearDown() override {
        // The global tables and Run_Room point into this fixture's members, so the entries go
        // before the members are destroyed.
        g_ObjectHash.Delete(7);
        Run_Room = nullptr;
        for (CInstance& inst : instances) InstanceIdHash.Delete(inst.m_id);
        room.m_Active = InstanceList();  // the instances are the fixture's; each frees its own variables
        TreeExecTest::TearDown();
    }
    // One value per instance in slot order, each followed by a space. An instance the program
    // never reached shows 0.
    std::string Each(const char* name) {
        std::string s;
        for (CInstance& inst : instances) s += Get(&inst, name) + " ";
        return s;
    }
    CInstance instances[4];
    CObject object;
    CRoom room;
};

TEST_F(TreeExecWorldTest, WithVisitsLiveInstances) {
    EXPECT_TRUE(Run("r = 0; with (all) { n = 1; other.r += 1 }"));
    EXPECT_EQ(Each("n"), "1 1 0 1 ");
    EXPECT_EQ(R(), "3");
    EXPECT_TRUE(Run("with (7) m = 2"));
    // Object 7 owns slots 0 and 2, but slot 2 is the destroyed one, so only the first gets the
    // value.
    EXPECT_EQ(Each("m"), "2 0 0 0 ");
    EXPECT_TRUE(Run("with (100002) k = 3; with (100003) k = 4"));
    EXPECT_EQ(Each("k"), "0 3 0 0 ");
    EXPECT_TRUE(Run("r = 0; with (all) { other.r += 1; break }"));
    EXPECT_EQ(R(), "1");
    // Relies on the first program of this test: n is still 1 on the live instances, so each one
    // continues before reaching the assignment.
    EXPECT_TRUE(Run("r = 0; with (all) { if n continue; other.r = 9 }"));
    EXPECT_EQ(R(), "0");
    EXPECT_TRUE(Run("(100004).q = 6; r = (100004).q"));
    EXPECT_EQ(R(), "6");
    // The continue inside the switch moves the with on to its next instance, giving 1 for each of
    // three live instances. If it only left the switch, r would be 303.
    EXPECT_TRUE(Run("r = 0; with (all) { switch 1 { case 1: other.r += 1; continue } other.r += 100 }"));
    EXPECT_EQ(R(), "3");
    // A with that exits ends the whole run.
    EXPECT_TRUE(Run("r = 0; with (all) { other.r += 1; exit } r = 50"));
    EXPECT_EQ(R(), "1");
}

}  // namespace
