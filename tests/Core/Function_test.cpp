// Tests of the built-in function registry, the argument fetch, the constant
// table and the variable_* built-ins.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Files/Base/Common.h"
#include "Files/Function/Function_Register.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Option/Option_Main.h"
#include "Files/Value/Code_Constant.h"
#include "Files/Value/Code_ConstantTable.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"
#include "Files/Variable/Variable_Main.h"
#include "ValueTestUtil.h"

namespace {

// Tests the table of built-in functions from registration and lookup to the call, then the readers
// that fetch arguments, the constant table, and the variable_* built-ins that run on top of the
// function table. These tables are global, so the fixtures empty them before and after each test,
// and the expected ids and counts rely on that fresh start. Failures are checked through
// LastRaised, with ResetErrors between two expected errors.
void Nothing(Value*, CInstance*, CInstance*, int, Value*) {}
// A second empty routine, so that a replaced row can be told from its old state by the pointer.
void Other(Value*, CInstance*, CInstance*, int, Value*) {}

class FunctionTest : public testing::Test {
protected:
    void SetUp() override {
        ResetErrors();
        // Ids are handed out from 0 in order of registration, so rows left by another test would
        // shift every id expected here.
        Code_Function_Free();
    }
    void TearDown() override { Code_Function_Free(); }
};

TEST_F(FunctionTest, RegistryGrowsAndKeepsIds) {
    // The counts cycle through -1, 0 and 1. Each name is a temporary string that is gone after the
    // call, so the lookups below also depend on the table keeping its own copy.
    for (int i = 0; i < 501; ++i) Code_Function_Add(("f" + std::to_string(i)).c_str(), Nothing, i % 3 - 1);
    // 501 rows are one more than 500, and the table then has room for 1000.
    EXPECT_EQ(g_BuiltinFunctionCapacity, 1000);
    int32_t id = -5;
    EXPECT_TRUE(Code_Function_Find("f0", &id));
    EXPECT_EQ(id, 0);
    EXPECT_TRUE(Code_Function_Find("f500", &id));
    EXPECT_EQ(id, 500);
    EXPECT_FALSE(Code_Function_Find("", &id));
    // A failed lookup overwrites the id with -1; the 500 found before does not linger.
    EXPECT_EQ(id, -1);
    EXPECT_FALSE(Code_Function_Find(nullptr, &id));
    EXPECT_FALSE(Code_Function_Find("F0", &id));  // exact match only

    struct {
        int32_t id;
        int32_t count;
    } counts[] = {{0, -1}, {1, 0}, {2, 1}, {100005, -1}, {501, -100}, {-1, -100}, {500000, -100}};
    // -1 means that any number of arguments will do, and -100 that there is no such function. Id
    // 501 is the first one past the table, yet 100005, also past it, answers -1.
    for (auto c : counts) EXPECT_EQ(Code_Function_GetArgCount(c.id), c.count) << c.id;

    // The routine is swapped in its row, so the id stays 1.
    Code_Function_Replace("f1", Other);
    EXPECT_EQ(g_BuiltinFunctions[1].routine, Other);
    Code_Function_Replace("missing", Other);
    EXPECT_EQ(g_BuiltinFunctions[1].callCount, -1);
}

// The registration form: one table, one call, rows in table order with their
// counts. A Function_Row routine runs only with at least its count of
// arguments (the result stays as the caller made it); a plain row's routine
// gets every call and checks the count itself.
int g_CountingRuns = 0;
// Hands back argc, so a caller can see both that the routine ran and how many arguments it was
// told of. The counter is not reset between calls; compare it before and after.
void Counting(Value* result, CInstance*, CInstance*, int argc, Value*) {
    ++g_CountingRuns;
    Value_SetReal(result, argc);
}

TEST_F(FunctionTest, ATableRegistersItsRowsInOrderAndGuardsTheCount) {
    // In a Function_Row the first number is the required count and the second, if given, how many
    // more are optional. In a plain row the last value is the count.
    Function_Register({
        Function_Row<Counting, 2>("guarded"),
        {"plain", Counting, 2},
        Function_Row<Counting, 1, 2>("optional"),
        Function_Row<Counting, 0>("none"),
        {"any", Counting, -1},
    });
    const char* const order[] = {"guarded", "plain", "optional", "none", "any"};
    ASSERT_EQ(g_BuiltinFunctionCount, 5);
    for (int32_t i = 0; i < 5; ++i) EXPECT_STREQ(g_BuiltinFunctions[i].name, order[i]);

    const struct {
        const char* name;
        int32_t count, optional;
        int argc;
        // The two flags differ on purpose. The guard inside a Function_Row checks the minimum
        // alone, so "optional" runs with 4 arguments, although the callers' check takes just 1 to
        // 3.
        bool runs;      // the routine is reached when called with argc arguments
        bool accepted;  // the callers' check takes argc
    } cases[] = {
        {"guarded", 2, 0, 1, false, false}, {"guarded", 2, 0, 2, true, true},   {"plain", 2, 0, 1, true, false},
        {"plain", 2, 0, 2, true, true},     {"optional", 1, 2, 0, false, false}, {"optional", 1, 2, 3, true, true},
        {"optional", 1, 2, 4, true, false}, {"none", 0, 0, 0, true, true},       {"any", -1, 0, 7, true, true},
    };
    // Large enough for the highest argc below, 7; Counting does not read the contents.
    Value args[8];
    for (const auto& c : cases) {
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(c.name, &id)) << c.name;
        const BuiltinFunction& f = g_BuiltinFunctions[id];
        EXPECT_EQ(f.argumentCount, c.count) << c.name;
        EXPECT_EQ(f.optionalCount, c.optional) << c.name;
        EXPECT_EQ(Code_Function_TakesCount(f, c.argc), c.accepted) << c.name << " " << c.argc;
        Value result;
        // No case passes -7 arguments, so finding -7 afterwards means the routine left the result
        // alone.
        Value_SetReal(&result, -7);
        const int before = g_CountingRuns;
        // Called through the row's pointer without asking Code_Function_TakesCount first, which is
        // how "plain" is reached with one argument too few.
        f.routine(&result, nullptr, nullptr, c.argc, args);
        EXPECT_EQ(g_CountingRuns - before, c.runs ? 1 : 0) << c.name << " " << c.argc;
        EXPECT_EQ(result.real, c.runs ? c.argc : -7) << c.name << " " << c.argc;
    }
}

TEST_F(FunctionTest, ScriptExecuteOnlyForInterpretedGames) {
    int32_t id = 0;
    g_CodeIsNative = false;
    EXPECT_TRUE(Code_Function_Find("script_execute", &id));
    // The table is empty at this point, so the id is a fixed one and not the index of a registered
    // row.
    EXPECT_EQ(id, FUNCTION_SCRIPT_EXECUTE);
    g_CodeIsNative = true;
    EXPECT_FALSE(Code_Function_Find("script_execute", &id));
    // The fixture does not reset this flag, so it must go back to false here for the tests that
    // follow.
    g_CodeIsNative = false;
}

TEST_F(FunctionTest, ArgumentFetch) {
    Value args[4];
    Value_SetReal(&args[0], -2.7);
    args[1].kind = VALUE_INT32;
    args[1].v32 = -1;
    args[2].kind = VALUE_INT64;
    args[2].v64 = 0x100000005LL;
    Value_SetString(&args[3], "txt");
    // Reals are cut towards zero: -2.7 gives -2, where rounding down would give -3.
    EXPECT_EQ(Code_GetArgInt32(args, 0), -2);
    EXPECT_EQ(Code_GetArgInt64(args, 1), -1);
    // 0x100000005 does not fit in 32 bits; the low half, 5, is what remains. The pointer fetch
    // below gives 5 as well.
    EXPECT_EQ(Code_GetArgInt32(args, 2), 5);
    EXPECT_EQ(Code_GetArgPointer(args, 2), 5);
    EXPECT_DOUBLE_EQ(Code_GetArgReal(args, 1), -1.0);
    EXPECT_STREQ(Code_GetArgString(args, 3), "txt");
    EXPECT_FALSE(g_ErrorOccurred);

    // The messages name the built-in from this global. They count arguments from 1, so index 3 is
    // reported as argument 4.
    g_CurrentBuiltinName = "some_builtin";
    EXPECT_EQ(Code_GetArgInt32(args, 3), 0);
    EXPECT_EQ(LastRaised(), "some_builtin argument 4 incorrect type expecting a Number");
    ResetErrors();
    // The value returned on a wrong type depends on the fetch: 0 for an integer, -1 for a pointer
    // and null for a string. A caller that goes on after the error has to cope with it.
    EXPECT_EQ(Code_GetArgPointer(args, 3), -1);
    EXPECT_EQ(LastRaised(), "some_builtin argument 4 incorrect type expecting a Number or Pointer");
    ResetErrors();
    EXPECT_EQ(Code_GetArgString(args, 0), nullptr);
    EXPECT_EQ(LastRaised(), "some_builtin argument 1 incorrect type expecting a String");
    g_CurrentBuiltinName = nullptr;
    // These are plain Values and not ScopedValues, so the string is released by hand.
    Value_Free(&args[3]);
}

TEST_F(FunctionTest, CheckArgumentsReportsWithoutEnding) {
    Value args[2];
    Value_SetReal(&args[0], 1);
    Value_SetReal(&args[1], 2);
    // After the expected count comes one kind for each argument, so the count and the length of
    // that list must agree.
    EXPECT_TRUE(Code_CheckArguments(2, args, 2, VALUE_REAL, VALUE_REAL));
    EXPECT_FALSE(Code_CheckArguments(2, args, 1, VALUE_REAL));
    EXPECT_EQ(LastRaised(), "Illegal argument count");
    EXPECT_FALSE(g_ErrorShown);  // not fatal
    ResetErrors();
    EXPECT_FALSE(Code_CheckArguments(2, args, 2, VALUE_REAL, VALUE_STRING));
    EXPECT_EQ(LastRaised(), "Illegal argument type");
}

class ConstantTest : public testing::Test {
protected:
    void SetUp() override {
        ResetErrors();
        // Freed before Init, so that names added by other tests neither change the total nor hide
        // a constant of the same name.
        Code_Constant_Free();
        Code_Constant_Init();
    }
    void TearDown() override { Code_Constant_Free(); }
};

TEST_F(ConstantTest, RunnerConstants) {
    // The runner's 414, then the platform's 82 and the buffers' 21.
    EXPECT_EQ(std::size(RUNNER_CONSTANTS), 414u);
    // The sum is 517. A constant added to one of the three tables must be counted here too.
    EXPECT_EQ(Code_Constant_Count(), 414 + 82 + 21);
    struct {
        const char* name;
        double value;
    } cases[] = {{"self", -1},       {"local", -7},          {"C_RED", 255},         {"c_orange", 4235519},
                 {"vk_return", 13},  {"gp_axisrv", 32788},   {"phy_joint_angle", 8}, {"ugc_visiblity_private", 2},
                 {"cr_size_all", -22}, {"timezone_utc", 1},  {"ev_gui", 64}};
    for (auto c : cases) {
        // This lookup ignores case, which is why "C_RED" is found; Code_Constant_LookupResource
        // does not.
        const Value* v = Code_Constant_Find(c.name);
        ASSERT_NE(v, nullptr) << c.name;
        EXPECT_EQ(v->real, c.value) << c.name;
    }
    EXPECT_EQ(Code_Constant_Find("pi")->real, static_cast<double>(3.14159265358979f));
    // The constant went through single precision and is about 3.14159274, so replacing it with
    // M_PI would change the value that games see.
    EXPECT_NE(Code_Constant_Find("pi")->real, M_PI);
    EXPECT_EQ(Code_Constant_Find("no_such_constant"), nullptr);
}

// The platform's and the buffers' names are constants of source text, not
// unknown names that would read as 0.
TEST_F(ConstantTest, PlatformAndBufferConstants) {
    struct {
        const char* name;
        double value;
    } cases[] = {{"os_unknown", -1},         {"os_win32", 0},          {"os_windows", 0},
                 {"os_linux", 6},            {"os_llvm_winphone", 65543}, {"device_ios_unknown", -1},
                 {"device_tablet", 2},       {"device_emulator", 256}, {"browser_not_a_browser", -1},
                 {"browser_ie_mobile", 10},  {"achievement_pic_loaded", 1006}, {"asset_unknown", -1},
                 {"asset_sprite", 1},        {"asset_timeline", 8},    {"ds_type_map", 1},
                 {"ds_type_grid", 5},        {"ds_type_priority", 6},  {"fb_login_forcing_safari", 5},
                 {"buffer_fixed", 0},        {"buffer_grow", 1},       {"buffer_wrap", 2},
                 {"buffer_fast", 3},         {"buffer_vbuffer", 4},    {"buffer_u8", 1},
                 {"buffer_s16", 4},          {"buffer_f64", 9},        {"buffer_string", 11},
                 {"buffer_text", 13},        {"buffer_seek_start", 0}, {"buffer_seek_end", 2}};
    for (auto c : cases) {
        Value out;
        // Goes through the exact lookup, so each name must match in case too. Two names may share
        // a value, as os_win32 and os_windows do with 0.
        EXPECT_TRUE(Code_Constant_LookupResource(c.name, &out)) << c.name;
        EXPECT_EQ(out.real, c.value) << c.name;
    }
}

TEST_F(ConstantTest, NewestDefinitionWinsAndResourceLookupIsExact) {
    // The older c_red stays in the table; the new one is found first by both lookups.
    Code_Constant_AddReal("c_red", 1);
    EXPECT_EQ(Code_Constant_Find("c_red")->real, 1);
    Value out;
    EXPECT_TRUE(Code_Constant_LookupResource("c_red", &out));
    EXPECT_EQ(out.real, 1);
    EXPECT_FALSE(Code_Constant_LookupResource("C_RED", &out));
    // A failed lookup writes -1 to the output, replacing the 1 from the call before, so callers
    // must test the return value.
    EXPECT_EQ(out.real, -1.0);
}

TEST_F(ConstantTest, ValidNames) {
    struct {
        const char* text;
        bool valid;
    } cases[] = {{"", false},   {"1abc", false}, {"a-b", false}, {"caf\xC3\xA9", false},
                 {"_", true},   {"a123", true},  {"Z_9", true},  {nullptr, false}};
    // A name starts with a letter or an underscore and goes on with letters, digits and
    // underscores. Bytes outside ASCII are refused, and null is invalid rather than an error.
    for (auto c : cases) EXPECT_EQ(Code_Constant_IsValidName(c.text), c.valid) << (c.text ? c.text : "null");
}

TEST_F(ConstantTest, DefineTrimsAndReadsTheValueText) {
    struct {
        const char* name;
        const char* value;
        double number;
        // When this is set the constant must be a string and number is ignored.
        const char* text;
    } cases[] = {
        {"  lives_max\n", "3", 3, nullptr},  {"hexa", "$ff", 255, nullptr}, {"hexb", "0x10", 16, nullptr},
        {"frac", "-0.5", -0.5, nullptr},     {"title", "\"Hello\"", 0, "Hello"},
        {"alias", "c_blue", 16711680, nullptr}, {"words", "two words", 0, nullptr},
    };
    for (auto c : cases) {
        // The value text is read by its form: "$ff" and "0x10" are hexadecimal, quotes make a
        // string without the quotes, and the name of a known constant takes over its value. Text
        // that fits none of these, such as "two words", gives 0.
        ASSERT_TRUE(Code_Constant_Define(c.name, c.value)) << c.name;
        char* trimmed = nullptr;
        // Define stores the name without the blanks around it, so "  lives_max\n" has to be looked
        // up as "lives_max".
        String_AssignTrimmed(&trimmed, c.name);
        const Value* v = Code_Constant_Find(trimmed);
        // Freed before the ASSERT, which would leave the test at once and leak the block.
        MemoryManager_Free(trimmed);
        ASSERT_NE(v, nullptr) << c.name;
        if (c.text) {
            ASSERT_EQ(v->Kind(), VALUE_STRING);
            EXPECT_STREQ(v->str, c.text);
        } else {
            EXPECT_EQ(v->real, c.number) << c.name;
        }
    }
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Code_Constant_Define("bad-name", "1"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Constant name bad-name  is not valid."), std::string::npos);
}

TEST_F(ConstantTest, PrepareStopsAtTheFirstInvalidName) {
    const char* names[] = {"good", "1bad", "never"};
    const char* values[] = {"1", "2", "3"};
    g_GameOptions.constantCount = 3;
    // The options now point at arrays on this test's stack. ConstantTest does not reset
    // g_GameOptions, so the pointers must be cleared before the test returns.
    g_GameOptions.constantNames = const_cast<char**>(names);
    g_GameOptions.constantValues = const_cast<char**>(values);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Code_Constant_Prepare());
    // The text is not checked, but the capture has to be ended before another one can start.
    testing::internal::GetCapturedStderr();
    // Stopping does not undo earlier work: "good" stays defined, while "never" comes after the bad
    // name and is not reached.
    EXPECT_NE(Code_Constant_Find("good"), nullptr);
    EXPECT_EQ(Code_Constant_Find("never"), nullptr);
    g_GameOptions.constantCount = 0;
    g_GameOptions.constantNames = g_GameOptions.constantValues = nullptr;
}

class VariableBuiltinTest : public FunctionTest {
protected:
    void SetUp() override {
        // Has to come first: it empties the function table, and would otherwise throw away the
        // rows that InitVariableFunctions adds.
        FunctionTest::SetUp();
        InitVariableFunctions();
        Variable_InitGlobals();
    }
    // Looks a built-in up by name and runs its routine with a null other. The ASSERT leaves this
    // helper but not the calling test, so after a missing name the test goes on with an unchanged
    // result.
    void Call(const char* name, std::vector<Value*> args, Value* result, CInstance* self = nullptr) {
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(name, &id)) << name;
        // Routines take their arguments as one contiguous array, while the tests hold separate
        // ScopedValues.
        std::vector<Value> flat;
        for (Value* a : args) flat.push_back(*a);
        g_BuiltinFunctions[id].routine(result, self, nullptr, static_cast<int>(flat.size()), flat.data());
    }
};

TEST_F(VariableBuiltinTest, GlobalSetGetAndIndexLimit) {
    ScopedValue name("vb_x"), five(5.0), result, index(32000.0), one(1.0);
    Call("variable_global_set", {&name.v, &five.v}, &result.v);
    Call("variable_global_get", {&name.v}, &result.v);
    EXPECT_EQ(result.v.real, 5.0);
    Call("variable_global_exists", {&name.v}, &result.v);
    EXPECT_EQ(result.v.real, 1.0);
    // A marker: the refused read must leave it in place. Index 32000 is the first one over the
    // limit.
    Value_SetReal(&result.v, 77);
    Call("variable_global_array_get", {&name.v, &index.v}, &result.v);
    EXPECT_EQ(LastRaised(), "Array index >= 32000");
    EXPECT_EQ(result.v.real, 77);  // unchanged
    // The plain forms address element 0: a global that holds a plain number is no array.
    ResetErrors();
    // Stored without an index, unlike vb_x above, whose value variable_global_set put in element 0
    // where variable_global_get could find it.
    Variable_GlobalSet(Code_Variable_Find("vb_plain"), ARRAY_INDEX_NONE, &one.v);
    ScopedValue plain("vb_plain");
    Call("variable_global_get", {&plain.v}, &result.v);
    EXPECT_EQ(LastRaised(), "trying to index a variable which is not an array");
}

TEST_F(VariableBuiltinTest, LocalArray2SetAndGet) {
    CInstance self;
    // A new list for this instance, so neither name exists before the test sets it.
    self.m_pVariables = new CVariableList();
    ScopedValue name("vb_grid"), i(1.0), j(2.0), value(9.0), result;
    // Stores 9 at [1, 2] and nothing else, which matters for the exists check below.
    Call("variable_local_array2_set", {&name.v, &i.v, &j.v, &value.v}, &result.v, &self);
    Call("variable_local_array2_get", {&name.v, &i.v, &j.v}, &result.v, &self);
    EXPECT_EQ(result.v.real, 9.0);
    // Element 0 of the grid does not exist.
    Call("variable_local_exists", {&name.v}, &result.v, &self);
    EXPECT_EQ(result.v.real, 0.0);
    ScopedValue flat("vb_flat");
    // The plain set writes element 0, the one variable_local_exists looks for, so this name exists
    // where the grid did not.
    Call("variable_local_set", {&flat.v, &value.v}, &result.v, &self);
    Call("variable_local_exists", {&flat.v}, &result.v, &self);
    EXPECT_EQ(result.v.real, 1.0);
}

}  // namespace
