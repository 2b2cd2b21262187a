// The bytecode interpreter: instructions, conversions, comparisons, the stack,
// the message pump, breakpoints and the messages of malformed code.
#include <gtest/gtest.h>

#include "Files/Code/Code_VM.h"
#include "Files/Option/Option_Main.h"
#include "Files/Variable/Variable_Main.h"
#include "VMTestUtil.h"

namespace {

// Runs small assembler programs through the bytecode interpreter and checks, as text, the value a
// program leaves behind and the last error it reported. Most programs are rows of two tables, one
// for results and one for error messages, and each row becomes a test of its own. The other tests
// arrange what a program can't set up by itself: globals of unusual kinds, the comparison epsilon,
// the message pump and the debugger hooks. Those settings are process-wide variables, so a test
// gives the ones it depends on known values before it runs a program, and several are put back
// afterwards.
struct Case {
    // Becomes the last part of the test's name, so it must be unique within its table and hold
    // only letters, digits and underscores, or GoogleTest rejects it.
    const char* name;
    // One instruction per line; a line ending in a colon is a label that branches can name.
    const char* program;
    // In kResults the whole result, kind first, such as "real 5", or "untouched" when the program
    // leaves no result. In kErrors just the start of the message.
    const char* expected;
};

class VMResults : public VMTest, public ::testing::WithParamInterface<Case> {};

TEST_P(VMResults, Run) {
    const Case& c = GetParam();
    EXPECT_EQ(Run(c.program), c.expected) << c.program;
    // The right value isn't enough: a program that also reports an error fails here.
    EXPECT_EQ(LastVMError(), "");
}

// The operand pushed first is the left one, and the type letters name the top item first: 5, 0.5,
// div.d.i is 5 / 0.5 = 10. rem gives a quotient after cutting both operands to integers: 9.9 and
// 2.5 become 9 / 2 = 4. dup.i 1 repeats the two top ints, so 1, 10 becomes 1, 10, 1, 10 and the
// subtractions give -9, 19 and -18. An int shift count wraps at 32 (33 shifts by 1), but a long
// shifted left by 64 gives 0.
const Case kResults[] = {
    // Integer division, remainder and modulo, with their edge cases.
    {"RemTruncates", "push.e 7\npush.e -2\nrem.i.i\nconv.i.v", "real -3"},
    {"ModKeepsLeftSign", "push.e 7\npush.e -2\nmod.i.i\nconv.i.v", "real 1"},
    {"ModNegativeLeft", "push.e -7\npush.e 2\nmod.i.i\nconv.i.v", "real -1"},
    {"ModReal", "push.d 7.5\npush.e 2\nmod.i.d\nconv.d.v", "real 1.5"},
    {"DivByHalf", "push.e 5\npush.d 0.5\ndiv.d.i\nconv.d.v", "real 10"},
    {"DivIntegers", "push.e -7\npush.e 2\ndiv.i.i\nconv.i.v", "real -3"},
    {"RemOfReals", "push.d 9.9\npush.d 2.5\nrem.d.d\nconv.d.v", "real 4"},
    {"Int32MinDivMinusOne", "push.i -2147483648\npush.e -1\ndiv.i.i\nconv.i.v", "real -2147483648"},
    {"Int32MinRemMinusOne", "push.i -2147483648\npush.e -1\nrem.i.i\nconv.i.v", "real -2147483648"},
    {"Int32MinModMinusOne", "push.i -2147483648\npush.e -1\nmod.i.i\nconv.i.v", "real 0"},
    {"Int64MinDivMinusOne", "push.l -9223372036854775808\npush.e -1\ndiv.i.l\nconv.l.s\nconv.s.v",
     "string -9223372036854775808"},
    {"Int64MinModMinusOne", "push.l -9223372036854775808\npush.l -1\nmod.l.l\nconv.l.v", "real 0"},
    {"Int32Wraps", "push.i 2147483647\npush.e 1\nadd.i.i\nconv.i.v", "real -2147483648"},
    {"IntPlusLongIsLong", "push.e 2\npush.l 5000000000\nadd.l.i\nconv.l.s\nconv.s.v", "string 5000000002"},
    {"IntPlusDouble", "push.e 2\npush.d 0.25\nadd.d.i\nconv.d.v", "real 2.25"},
    // Strings.
    {"NumberTimesString", "push.e 3\npush.s \"ab\"\nmul.s.i\nconv.s.v", "string ababab"},
    {"ZeroTimesString", "push.d -1\npush.s \"ab\"\nmul.s.d\nconv.s.v", "string "},
    // A huge count of the empty text ends at once (it looped over the count).
    {"HugeTimesEmptyString", "push.d 4e18\npush.s \"\"\nmul.s.d\nconv.s.v", "string "},
    {"HugeIntTimesEmptyString", "push.i 2147483647\npush.s \"\"\nmul.s.i\nconv.s.v", "string "},
    {"StringsJoin", "push.s \"ab\"\npush.s \"cd\"\nadd.s.s\nconv.s.v", "string abcd"},
    {"StringValuesJoin", "push.s \"ab\"\nconv.s.v\npush.s \"cd\"\nconv.s.v\nadd.v.v", "string abcd"},
    // Logic and bits.
    {"BoolAnd", "push.b 1\npush.b 0\nand.b.b\nconv.b.v", "real 0"},
    {"BoolOr", "push.b 1\npush.b 0\nor.b.b\nconv.b.v", "real 1"},
    {"BoolXor", "push.b 1\npush.b 1\nxor.b.b\nconv.b.v", "real 0"},
    {"RealsAndAsIntegers", "push.d 6.9\npush.d 3.2\nand.d.d\nconv.d.v", "real 2"},
    {"IntShiftCountModulo32", "push.e 1\npush.e 33\nshl.i.i\nconv.i.v", "real 2"},
    {"LongShiftBy64IsZero", "push.l 1\npush.e 64\nshl.i.l\nconv.l.v", "real 0"},
    {"LongShiftRightKeepsSign", "push.l -8\npush.e 70\nshr.i.l\nconv.l.v", "real -1"},
    {"IntShiftByDoubleGivesDouble", "push.e -16\npush.d 2\nshr.d.i\nconv.d.v", "real -4"},
    {"NotInt", "push.e 5\nnot.i\nconv.i.v", "real -6"},
    {"NotBool", "push.b 0\nnot.b\nconv.b.v", "real 1"},
    {"NotDouble", "push.d 5.7\nnot.d\nconv.d.v", "real -6"},
    {"NegDouble", "push.d 2.5\nneg.d\nconv.d.v", "real -2.5"},
    {"NegTrueBoolIsMinusOne", "push.b 1\nneg.b\nconv.b.i\nconv.i.v", "real 1"},
    {"NegValue", "push.e 4\nconv.i.v\nneg.v", "real -4"},
    // Comparisons within the epsilon.
    {"EpsilonEqual", "push.d 0.1\npush.d 0.2\nadd.d.d\npush.d 0.3\nseq.d.d\nconv.b.v", "real 1"},
    {"LessInts", "push.e 2\npush.e 3\nslt.i.i\nconv.b.v", "real 1"},
    {"GreaterEqualMixed", "push.e 3\npush.d 3.00000000001\nsge.d.i\nconv.b.v", "real 1"},
    {"StringsOrdered", "push.s \"b\"\npush.s \"a\"\nsgt.s.s\nconv.b.v", "real 1"},
    {"StringEqualsTrue", "push.s \"x\"\npush.b 1\nseq.b.s\nconv.b.v", "real 1"},
    {"BoolWithDouble", "push.b 1\npush.d 1.5\nsle.d.b\nconv.b.v", "real 1"},
    // Conversions.
    {"StringTrueToBool", "push.s \"true\"\nconv.s.b\nconv.b.v", "real 1"},
    {"StringCapitalTrueIsFalse", "push.s \"True\"\nconv.s.b\nconv.b.v", "real 0"},
    {"StringToDouble", "push.s \"  -12.5e1xyz\"\nconv.s.d\nconv.d.v", "real -125"},
    {"StringToInt", "push.s \"42.9abc\"\nconv.s.i\nconv.i.v", "real 42"},
    {"StringWithoutNumber", "push.s \"abc\"\nconv.s.d\nconv.d.v", "real 0"},
    {"DoubleToString", "push.d 0.5\nconv.d.s\nconv.s.v", "string 0.5"},
    {"BoolToString", "push.b 1\nconv.b.s\nconv.s.v", "string true"},
    {"IntToString", "push.e -7\nconv.i.s\nconv.s.v", "string -7"},
    {"DoubleToIntTruncates", "push.d -2.7\nconv.d.i\nconv.i.v", "real -2"},
    {"HalfIsNotTrue", "push.d 0.5\nconv.d.b\nconv.b.v", "real 0"},
    {"FloatRoundTrip", "push.d 0.1\nconv.d.f\nconv.f.d\nconv.d.v", "real 0.10000000149011612"},
    {"StringValueToString", "push.s \"ab\"\nconv.s.v\nconv.v.s\nconv.s.v", "string ab"},
    {"IntToLongSignExtends", "push.e -1\nconv.i.l\nconv.l.s\nconv.s.v", "string -1"},
    // Stack instructions.
    {"DupInt", "push.e 3\ndup.i\nadd.i.i\nconv.i.v", "real 6"},
    {"DupTwoInts", "push.e 1\npush.e 10\ndup.i 1\nsub.i.i\nsub.i.i\nsub.i.i\nconv.i.v", "real -18"},
    {"DupStringValue", "push.s \"ab\"\nconv.s.v\ndup.v\nadd.v.v", "string abab"},
    {"DupString", "push.s \"xy\"\ndup.s\nadd.s.s\nconv.s.v", "string xyxy"},
    {"StackExchange", "push.e 1\npush.e 10\npop.e.i 2 0\nsub.i.i\nconv.i.v", "real 9"},
    {"PopzString", "push.e 5\nconv.i.v\npush.s \"gone\"\npopz.s", "untouched"},
    // Results: ret, exit, and what the stack holds at the end.
    {"RetAtTop", "push.e 9\nconv.i.v\nret.v\npush.e 1", "real 9"},
    {"RetRawItemBecomesValue", "push.d 2.5\nret.d", "real 2.5"},
    {"RetString", "push.s \"out\"\nret.s", "string out"},
    {"ExitLeavesResult", "push.e 9\nconv.i.v\nexit", "untouched"},
    {"RawWordsAreNoResult", "push.e 1\npush.e 2", "untouched"},
    {"TwoValuesAreNoResult", "push.e 1\nconv.i.v\npush.e 2\nconv.i.v", "untouched"},
    {"EmptyCode", "", "untouched"},
    // Built-in calls.
    {"BuiltinArguments", "push.e 2\nconv.i.v\npush.e 1\nconv.i.v\ncall.i vmtest_sum 2", "real 5"},
    {"BuiltinWithoutArguments", "call.i vmtest_text 0", "string made"},
    {"BuiltinResultReplacesArguments", "push.e 7\nconv.i.v\npush.s \"s\"\nconv.s.v\ncall.i vmtest_record 1\nadd.v.v",
     "real 8"},
    // Variables.
    {"LocalStoreAndLoad", "push.e 5\npop.v.i local.t\npush.v local.t", "real 5"},
    {"ValueAboveReference", "push.d 2.5\npop.i.d local.t\npush.v local.t", "real 2.5"},
    {"GlobalArray", "push.s \"v\"\npush.e 1\npop.v.s global.arr[]\npush.e 1\npush.v global.arr[]", "string v"},
    {"UnsetLocalReadsZeroWithLocalSelf", "push.v localself.nothing", "real 0"},
    {"LoopSum",
     "push.e 0\npop.v.i local.sum\npush.e 1\npop.v.i local.i\n"
     "loop:\npush.v local.i\npush.e 100\nsle.i.v\nbf end\n"
     "push.v local.sum\npush.v local.i\nadd.v.v\npop.v.v local.sum\n"
     "push.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\nb loop\n"
     "end:\npush.v local.sum",
     "real 5050"},
    {"ArrayIndexCheckPasses", "push.e 31999\nbreak 65535\nconv.i.v", "real 31999"},
    {"OtherBreakFieldsDoNothing", "push.e 3\nbreak 7\nconv.i.v", "real 3"},
};

// Without this name generator GoogleTest would number the rows, and a failure would show an index
// instead of a name such as Programs/VMResults.Run/DivByHalf.
INSTANTIATE_TEST_SUITE_P(Programs, VMResults, ::testing::ValuesIn(kResults),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Needs a class of its own because a table is bound to a whole suite: sharing VMResults would run
// the error rows through the result check too.
class VMErrors : public VMTest, public ::testing::WithParamInterface<Case> {};

TEST_P(VMErrors, Report) {
    const Case& c = GetParam();
    // The returned result is ignored, since only the reported message counts here.
    Run(c.program);
    // Compares only as many characters as the row gives, so a row may leave out the tail of a
    // message. Taking substr from 0 doesn't throw on a shorter message, so a missing one shows up
    // as a plain mismatch.
    EXPECT_EQ(LastVMError().substr(0, std::strlen(c.expected)), c.expected) << c.program;
}

// Offsets in the messages count bytes: push.e takes one 4-byte word and push.f two, so the pop
// after push.f 1 is at 8. Branch distances count words from the branch itself: 0xB7000010 at 0
// leads 16 words ahead to 64, and 0xB8FFFFF0 at 4 leads 16 words back to 4 - 64 = -60. In
// PopEnvAfterStackChange the popenv at 12 is reached from pushenv with 1 item and from the body,
// which pushes another, with 2.
const Case kErrors[] = {
    {"RemByHalf", "push.e 5\npush.d 0.5\nrem.d.i", "DoRem :: Divide by zero"},
    {"DivByZero", "push.e 5\npush.e 0\ndiv.i.i", "DoDiv :: Divide by zero"},
    {"DivByTinyReal", "push.e 5\npush.d 1e-11\ndiv.d.i", "DoDiv :: Divide by zero"},
    {"ModByZero", "push.d 5\npush.l 0\nmod.l.d", "DoMod :: Divide by zero"},
    {"SubString", "push.s \"a\"\npush.e 1\nsub.i.s", "DoSub :: Execution Engine - Cannot operate on string type"},
    {"NegString", "push.s \"a\"\nneg.s", "DoNeg :: Execution Engine - Cannot operate on string type"},
    {"NotStringValue", "push.s \"a\"\nconv.s.v\nnot.v", "DoNot :: Execution Engine - Cannot operate on string type"},
    {"ShlString", "push.e 1\npush.s \"a\"\nshl.s.i", "DoShl :: Execution Engine - Cannot operate on string type"},
    {"StringTimesNumber", "push.s \"ab\"\npush.e 3\nmul.i.s", "DoMul :: Execution Error"},
    {"AddBoolInt", "push.b 1\npush.e 1\nadd.i.b", "DoAdd :: Execution Error"},
    {"SubFloat", "push.f 1\npush.e 1\nsub.i.f", "DoSub:: Execution Error"},
    {"AddStringNumber", "push.s \"a\"\npush.e 1\nadd.i.s", "DoAdd :: Execution Error"},
    {"ConvOfType7", "push.e 1\nword 0x03070000", "Bytecode malformed at 4 - conversion between types 7 and 0"},
    {"CompareFloat", "push.f 1\npush.e 1\nseq.i.f", "DoSet :: Invalid comparison type"},
    {"PopForm", "push.e 1\nword 0x41330000\nword 0xA0000000\nword 0", "Bytecode malformed at 4 - pop instruction malformed"},
    {"PopFloat", "push.f 1\npop.v.f local.t", "Bytecode malformed at 8 - pop instruction malformed"},
    {"PopToAll", "push.e 1\npop.v.i all.zz", "Pop :: Execution Error - Variable references invalid object (-3).zz"},
    {"PopToNoone", "push.e 1\npop.v.i noone.zz", "Pop :: Execution Error - Variable references invalid object (-4).zz"},
    {"IndexNegative", "push.i -1\nbreak 65535", "Array index must be +'ve"},
    {"IndexTooLarge", "push.i 32000\nbreak 65535", "Array index must be < 32000"},
    {"CallType", "word 0xDA000000\nword 0\nword 0", "Bytecode malformed at 0 - call instruction malformed"},
    {"NoScript", "call.i 100077 0", "call to non-existent script\n"},
    {"NoScriptIndirect", "push.e 77\nconv.i.v\ncall.i 499999 1", "call to non-existent script\n"},
    {"WithLocal", "push.e -7\npushenv end\nend:\npopenv end", "Cannot use local in with statement"},
    {"WithGlobal", "push.e -5\npushenv end\nend:\npopenv end", "Cannot use global in with statement"},
    {"ReadUnknownObject", "push.v 33.x", "Unable to find any instance for object index '33' name '<undefined>'"},
    {"ReadNoneInstance", "push.v noone.x", "Push :: Execution Error - Variable Get -4.x("},
    {"ReadLocalWithoutSuchIndex", "push.e 1\npush.e 0\npop.v.i local.t[]\npush.e 5\npush.v local.t[]",
     "Push :: Execution Error - Variable Index [0,5] out of range"},
    // Malformed code: refused with a message, never followed.
    {"StackUnderflow", "add.i.i", "Stack underflow at 0"},
    {"UnderflowOfCallArguments", "push.e 1\nconv.i.v\ncall.i vmtest_sum 3", "Stack underflow at 8"},
    {"PopzUnderflow", "popz.v", "Stack underflow"},
    {"BranchOutOfCode", "word 0xB7000010", "Bytecode malformed at 0 - branch to 64 does not land on an instruction"},
    {"BranchBackOutOfCode", "push.e 1\nword 0xB8FFFFF0", "Bytecode malformed at 4 - branch to -60 does not land on an instruction"},
    {"StringIndexPastTable", "push.s 99", "Push :: Execution Error - string 99 is not in the string table"},
    {"BuiltinIndexPastTable", "call.i 99999 0", "DoCall :: Execution Error - 99999 is not a built-in function"},
    {"NegativeFunction", "call.i -5 0", "DoCall :: Execution Error - function index -5"},
    {"UnknownVariableId", "push.v self.#5000", "Push :: Execution Error - Variable Get -1.<unknown built-in variable>"},
    {"UnknownUserVariable", "push.e 1\npop.v.i self.#99999999", "Pop :: Execution Error - Variable set failed 99999999"},
    {"OperandPastEnd", "word 0xC0000000", "Bytecode malformed at 0 - the instruction runs past the end of the code"},
    {"PopEnvWithoutWith", "x:\npopenv x", "Bytecode malformed at 0 - popenv meets an empty stack, not a with statement"},
    {"PopEnvAfterStackChange", "push.e -1\npushenv end\nbody:\npush.e 1\nend:\npopenv body",
     "Bytecode malformed at 8 - the stack differs where two paths meet at 12 (1 items and 2 items)"},
};

// The prefix Programs can be used a second time because the suite name differs.
INSTANTIATE_TEST_SUITE_P(Programs, VMErrors, ::testing::ValuesIn(kErrors),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Values of kinds the instructions take by their kind, set up as globals.
class VMValueKinds : public VMTest {
protected:
    void SetUp() override {
        // The base is set up first here and torn down last below, so the globals exist only within
        // its lifetime.
        VMTest::SetUp();
        Value v;
        v.kind = VALUE_INT64;
        v.v64 = 5;
        Variable_GlobalSet(Code_Variable_Find("vm_big"), ARRAY_INDEX_NONE, &v);
        v.kind = VALUE_UNDEFINED;
        // The same Value is reused, so the 5 is cleared to keep it out of the undefined value.
        v.v64 = 0;
        Variable_GlobalSet(Code_Variable_Find("vm_undef"), ARRAY_INDEX_NONE, &v);
        Value element;
        Value_SetReal(&element, 1);
        Value arr;
        // Storing at index 0 turns the still empty arr into an array with one element.
        Value_SetIndexed(&arr, &element, 0);
        Variable_GlobalSet(Code_Variable_Find("vm_arr"), ARRAY_INDEX_NONE, &arr);
        // Releases only the local value. The tests read vm_arr after this point, so the global has
        // to stay usable without it.
        Value_Free(&arr);
    }
    void TearDown() override {
        // Drops the vm_ globals, and whatever else a program stored globally, so the next test
        // doesn't see them.
        g_GlobalVariables->Clear();
        VMTest::TearDown();
    }
};

TEST_F(VMValueKinds, Int64ValuePlusRealValueIsReal) {
    EXPECT_EQ(Run("push.v global.vm_big\npush.d 1.5\nconv.d.v\nadd.v.v"), "real 6.5");
    EXPECT_EQ(Run("push.v global.vm_big\npush.e 1\nadd.i.v"), "int64 6");
}

// Undefined differs from the number 0 even though it converts to 0, and it equals another
// undefined value. None of these programs may report an error, unlike the arithmetic in the next
// test.
TEST_F(VMValueKinds, UndefinedComparesUnequalToEverything) {
    EXPECT_EQ(Run("push.v global.vm_undef\npush.e 0\nseq.i.v\nconv.b.v"), "real 0");
    EXPECT_EQ(Run("push.v global.vm_undef\npush.e 0\nsne.i.v\nconv.b.v"), "real 1");
    EXPECT_EQ(Run("push.v global.vm_undef\npush.v global.vm_undef\nseq.v.v\nconv.b.v"), "real 1");
    EXPECT_EQ(Run("push.v global.vm_undef\nconv.v.d\nconv.d.v"), "real 0");
    EXPECT_EQ(LastVMError(), "");
}

TEST_F(VMValueKinds, UnusableKindsAreReported) {
    Run("push.v global.vm_undef\npush.e 1\nadd.i.v");
    EXPECT_EQ(LastVMError(), "undefined value");
    // The array programs below expect the same text, so without a reset between them a program
    // that reported nothing could pass on the message of the one before.
    ResetErrors();
    Run("push.v global.vm_arr\npush.e 1\nsub.i.v");
    EXPECT_EQ(LastVMError(), "illegal array use");
    ResetErrors();
    Run("push.v global.vm_arr\npush.e 1\nmul.i.v");
    EXPECT_EQ(LastVMError(), "illegal array use");
    ResetErrors();
    Run("push.v global.vm_arr\nnot.v");
    EXPECT_EQ(LastVMError(), "illegal array use");
}

// As doubles, 0.1 + 0.2 lies about 5.6e-17 above 0.3. The EpsilonEqual row runs the same program
// under the usual epsilon, which hides that difference, and gets 1.
TEST_F(VMTest, ZeroEpsilonMakesRoundingVisible) {
    double saved = g_MathEpsilon;
    g_MathEpsilon = 0;
    EXPECT_EQ(Run("push.d 0.1\npush.d 0.2\nadd.d.d\npush.d 0.3\nseq.d.d\nconv.b.v"), "real 0");
    // EXPECT_EQ doesn't end the test when it fails, so this line is still reached and later tests
    // compare with the usual epsilon.
    g_MathEpsilon = saved;
}

TEST_F(VMTest, StackGrowsAndKeepsEveryItem) {
    // 3000 values of 16 bytes: 48 KB, three growths; their sum checks every one.
    std::string program;
    // All pushes come before the first addition, so the 3000 values are on the stack together.
    for (int k = 1; k <= 3000; ++k) program += "push.i " + std::to_string(k) + "\nconv.i.v\n";
    // One addition fewer than there are values, 2999 for 3000, folds them into a single one. A
    // second value left over would count as no result, as the TwoValuesAreNoResult row shows. The
    // sum is 3000 * 3001 / 2 = 4501500.
    for (int k = 1; k < 3000; ++k) program += "add.v.v\n";
    EXPECT_EQ(Run(program), "real 4501500");
    EXPECT_EQ(LastVMError(), "");
}

TEST_F(VMTest, MessagesArePumpedOnceEvery4096Branches) {
    // Static because the hook is a lambda without captures and can't reach an ordinary local. A
    // static outlives the test, so it is set to 0 again for a repeated run.
    static int pumps;
    pumps = 0;
    g_VMHooks.processMessages = [] { ++pumps; };
    // Starts the count at a known place, since earlier programs have branched too and would shift
    // the moment of the pump.
    g_VMBranchCount = 0;
    // 4095 taken branches back plus the final bf: 4096 branches.
    Run("push.i 4095\npop.v.i local.n\n"
        "loop:\npush.v local.n\npush.e 0\nsgt.i.v\nbf end\n"
        "push.v local.n\npush.e 1\nsub.i.v\npop.v.v local.n\nb loop\n"
        "end:");
    // Every pass runs bf and b: 4095 * 2 + 1 branches.
    EXPECT_EQ(g_VMBranchCount, 4095u * 2 + 1);
    // 8191 branches pass 4096 once and stop one short of 8192, where a second pump would be due.
    EXPECT_EQ(pumps, 1);
    // Without this reset the single branch below would be number 8192 and would pump. From 0 it is
    // number 1 and must not.
    g_VMBranchCount = 0;
    Run("b next\nnext:");
    EXPECT_EQ(pumps, 1);
}

TEST_F(VMTest, BreakpointStopsBeforeTheInstructionAndStaysSet) {
    static int pauses;
    static VMExecContext* seen;
    pauses = 0;
    g_VMHooks.debugPause = [] {
        ++pauses;
        // Read during the pause, because the context is null again once the run has ended.
        seen = VM_CurrentContext;
    };
    g_VMDebug.connected = true;
    // The program takes seven words: push.e 1 is word 0, the pop with its operand 1 and 2, push.v
    // with its operand 3 and 4, the second push.e 5 and add 6.
    std::vector<uint32_t> words = Assemble("push.e 1\npop.v.i local.n\npush.v local.n\npush.e 1\nadd.i.v");
    // The breakpoint covers the second push.e (word 5).
    g_VMDebug.breakpoints[0] = {words[5], &words[5]};
    VM_ApplyBreakpoints();
    EXPECT_EQ(words[5], VM_BREAKPOINT_WORD);
    // 1 + 1 = 2 shows that the covered push.e still ran after the pause; skipping it would leave
    // the addition without its second operand.
    EXPECT_EQ(RunWords(words), "real 2");
    EXPECT_EQ(pauses, 1);
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(words[5], VM_BREAKPOINT_WORD);  // set again for the next run
    EXPECT_EQ(RunWords(words), "real 2");
    EXPECT_EQ(pauses, 2);
    // Comes before the slot is cleared, because the slot holds the saved word and where it
    // belongs.
    VM_RemoveBreakpoints();
    // The address points into words, which is destroyed at the end of this test, so it mustn't
    // stay in the table.
    g_VMDebug.breakpoints[0] = {0, nullptr};
    g_VMDebug.connected = false;
}

TEST_F(VMTest, BreakRequestStopsAtTheNextInstruction) {
    static int pauses;
    pauses = 0;
    g_VMHooks.debugPause = [] { ++pauses; };
    g_VMDebug.connected = true;
    // Asks for a stop without a breakpoint. The program has two instructions but pauses once, so
    // the request is used up by the first stop.
    g_VMDebug.breakRequest = true;
    EXPECT_EQ(Run("push.e 4\nconv.i.v"), "real 4");
    EXPECT_EQ(pauses, 1);
    EXPECT_FALSE(g_VMDebug.breakRequest);
    // -1 after the run: the pause alone leaves no stepping mode active that would stop later
    // instructions.
    EXPECT_EQ(g_VMDebug.stepMode, -1);
    g_VMDebug.connected = false;
}

TEST_F(VMTest, DebuggerIsPolledWhileConnected) {
    static int ticks;
    ticks = 0;
    g_VMHooks.debugTick = [] { ++ticks; };
    // A fixed clock keeps the test independent of real time.
    g_VMHooks.clock = [] { return int64_t{1000000}; };
    g_VMDebug.connected = true;
    // Starts the polling count from 0, whatever earlier runs left in it.
    g_VMDebug.pollCounter = 0;
    // Counts local.n down from 30000 to 0, one taken or final branch per round. dup.v keeps a copy
    // of the new number for the comparison, as the pop uses up the other one.
    Run("push.i 30000\npop.v.i local.n\nloop:\npush.v local.n\npush.e 1\nsub.i.v\ndup.v\npop.v.v local.n\n"
        "push.e 0\nsgt.i.v\nbt loop");
    // A lower bound only, so the polling interval can change without breaking the test as long as
    // a loop of this length still reaches it.
    EXPECT_GE(ticks, 1);
    g_VMDebug.connected = false;
}

TEST_F(VMTest, DebuggerStringsArePushedAsCopies) {
    // The second entry is null on purpose: index 1 is within the count but has no text, and must
    // read as an empty string just like an index past the count.
    const char* strings[] = {"watch", nullptr};
    g_VMDebug.debugStrings = strings;
    g_VMDebug.debugStringCount = 2;
    EXPECT_EQ(Run("push.7 0\nconv.s.v"), "string watch");
    EXPECT_EQ(Run("push.7 1\nconv.s.v"), "string ");
    EXPECT_EQ(Run("push.7 5\nconv.s.v"), "string ");  // out of range: a null string
    // The table points at a local array, so it has to be detached before the test returns.
    g_VMDebug.debugStrings = nullptr;
    g_VMDebug.debugStringCount = 0;
}

// A context or locals level left behind would make the interpreter look as if it were still inside
// a program.
TEST_F(VMTest, ContextIsClearedAfterTheRun) {
    Run("push.e 1\nconv.i.v");
    EXPECT_EQ(VM_CurrentContext, nullptr);
    EXPECT_EQ(VM_LocalsLevel(), 0);
}

TEST_F(VMTest, StackItemSizes) {
    // Indexed by type number: type 5, the full value, takes 16 bytes, the other types up to 6 take
    // 8, and numbers from 7 on have no size.
    const int32_t expected[] = {8, 8, 8, 8, 8, 16, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The cast prints the type as a number; a uint8_t would be streamed as a character.
    for (uint8_t t = 0; t < 16; ++t) EXPECT_EQ(VM_GetStackItemSize(t), expected[t]) << int(t);
}

}  // namespace
