// Script calls and their frames, with-statements over instances, and the entry
// points of natively compiled game code.
#include <gtest/gtest.h>

#include "Files/Object/Instance_Main.h"
#include "Files/Object/Object_Class.h"
#include "Files/Room/Room_Class.h"
#include "Files/Script/Script_Class.h"
#include "Files/Variable/Variable_Main.h"
#include "VMGameUtil.h"
#include "WorldTestUtil.h"

namespace {

// ---- Script calls ------------------------------------------------------------------------

class VMScripts : public VMGame {
protected:
    void SetUp() override {
        VMGame::SetUp();
        // argument0 + argument1
        AddScript("s_add",
                  "push.e 1\nconv.i.v\ncall.i vmtest_arg 1\npush.e 0\nconv.i.v\ncall.i vmtest_arg 1\n"
                  "add.v.v\nret.v");
        AddScript("s_noret", "push.e 5\npop.v.i local.x");
        AddScript("s_exit", "push.e 1\npop.v.i local.x\nexit\npush.e 9\nconv.i.v\nret.v");
        AddScript("s_arg3", "push.e 3\nconv.i.v\ncall.i vmtest_arg 1\nret.v");
        AddScript("s_argc", "call.i vmtest_argcount 0\nret.v");
        AddScript("s_fib",
                  "push.e 0\nconv.i.v\ncall.i vmtest_arg 1\npop.v.v local.n\n"
                  "push.v local.n\npush.e 2\nslt.i.v\nbf rec\npush.v local.n\nret.v\n"
                  "rec:\npush.v local.n\npush.e 1\nsub.i.v\ncall.i @s_fib 1\n"
                  "push.v local.n\npush.e 2\nsub.i.v\ncall.i @s_fib 1\nadd.v.v\nret.v");
        // n > 0 ? s_deep(n - 1) + 1 : 0
        AddScript("s_deep",
                  "push.e 0\nconv.i.v\ncall.i vmtest_arg 1\npush.e 0\nsgt.i.v\nbf zero\n"
                  "push.e 0\nconv.i.v\ncall.i vmtest_arg 1\npush.e 1\nsub.i.v\ncall.i @s_deep 1\n"
                  "push.e 1\nadd.i.v\nret.v\nzero:\npush.e 0\nconv.i.v\nret.v");
        AddScript("s_empty", "");
        AddScript("s_with_exit", "push.i -3\npushenv end\nbody:\nexit\nend:\npopenv body");
        AddScript("s_bad", "push.e 1\npush.e 0\ndiv.i.i");
        AddScript("s_text", "push.s \"from the script\"\nconv.s.v\nret.v");
        // Scripts that stop with texts of their own still on the stack.
        AddScript("s_bad_items", "call.i vmtest_text 0\ncall.i vmtest_text 0\nconv.v.s\npush.e 1\npush.e 0\ndiv.i.i");
        AddScript("s_with_ret",
                  "call.i vmtest_text 0\npush.i -1\npushenv end\nbody:\ncall.i vmtest_text 0\nret.v\nend:\n"
                  "popenv body\npopz.v");
        AddScript("s_exit_items", "call.i vmtest_text 0\ncall.i vmtest_text 0\nconv.v.s\nexit");
        AddScript("s_leftover", "call.i vmtest_text 0\ncall.i vmtest_text 0\nconv.v.s");
        AddScript("s_forever_text", "call.i vmtest_text 0\ncall.i @s_forever_text 0\nret.v");
        AddMoreScripts();
        Load();
    }
    virtual void AddMoreScripts() {}
    // Code run against the loaded game: scripts are called by number, and
    // texts come from vmtest_text (the string table is the game's).
    std::string RunMain(const std::string& text) {
        words_ = Assemble(text);
        return RunWords(words_);
    }
    static std::string Call(const char* script, int argc) {
        return "call.i " + std::to_string(100000 + Script_Find(script)) + " " + std::to_string(argc);
    }
};

// Code of a loaded game with `with (...) { break; }` (a popenv break-out) and an
// array index check (break 65535): the load-time scan accepts both, as the
// verifier does, and the code runs.
class VMLoadedBreaks : public VMGame {};

TEST_F(VMLoadedBreaks, WithBreakAndIndexCheckLoadAndRun) {
    AddScript("s_with_break",
              "push.e -1\npushenv pe\nbody:\nb out\npe:\npopenv body\nb done\nout:\npopenv.break\ndone:\n"
              "push.e 5\nbreak 65535\nconv.i.v\nret.v");
    Load();
    words_ = Assemble("call.i " + std::to_string(100000 + Script_Find("s_with_break")) + " 0");
    EXPECT_EQ(RunWords(words_), "real 5");
    EXPECT_EQ(LastVMError(), "");
}

TEST_F(VMScripts, ArgumentsArriveInOrder) {
    EXPECT_EQ(RunMain("push.e 2\nconv.i.v\npush.e 40\nconv.i.v\n" + Call("s_add", 2)), "real 42");
    EXPECT_EQ(RunMain("push.e 7\nconv.i.v\npush.e 1\nconv.i.v\n" + Call("s_add", 2) + "\npush.e 1\nadd.i.v"),
              "real 9");
}

TEST_F(VMScripts, ScriptWithoutRetOrWithExitGivesZero) {
    EXPECT_EQ(RunMain(Call("s_noret", 0)), "real 0");
    EXPECT_EQ(RunMain("push.e 3\nconv.i.v\n" + Call("s_exit", 0) + "\nadd.v.v"), "real 3");
    EXPECT_EQ(VM_LocalsLevel(), 0);
}

TEST_F(VMScripts, UnusedArgumentSlotsAreZeroAndTheCallersComeBack) {
    Value_SetString(&ScriptArguments.values[3], "caller");
    ScriptArguments.Touch(3);  // a slot written directly is marked in use
    ScriptArguments.count = 5;
    EXPECT_EQ(RunMain("push.e 1\nconv.i.v\npush.e 2\nconv.i.v\n" + Call("s_arg3", 2)), "real 0");
    EXPECT_EQ(Describe(ScriptArguments.values[3]), "string caller");
    EXPECT_EQ(ScriptArguments.count, 5);
    EXPECT_EQ(RunMain("push.e 1\nconv.i.v\npush.e 2\nconv.i.v\npush.e 3\nconv.i.v\n" + Call("s_argc", 3)), "real 3");
    EXPECT_EQ(ScriptArguments.count, 5);
}

TEST_F(VMScripts, SixteenArgumentsAreSeen) {
    std::string program;
    for (int k = 15; k >= 0; --k) program += "push.e " + std::to_string(k * 10) + "\nconv.i.v\n";
    EXPECT_EQ(RunMain(program + Call("s_arg3", 16)), "real 30");
    EXPECT_EQ(RunMain(program + Call("s_argc", 16)), "real 16");
}

TEST_F(VMScripts, MoreThanSixteenArgumentsAreRefused) {
    std::string program;
    for (int k = 0; k < 17; ++k) program += "call.i vmtest_text 0\n";
    RunMain(program + Call("s_argc", 17));
    EXPECT_EQ(LastVMError(), "DoCall :: Execution Error - 17 arguments to script s_argc; at most 16 are allowed");
}

TEST_F(VMScripts, RecursionKeepsLocalsPerCall) {
    EXPECT_EQ(RunMain("push.e 15\nconv.i.v\n" + Call("s_fib", 1)), "real 610");
    EXPECT_EQ(VM_LocalsLevel(), 0);
}

TEST_F(VMScripts, DeepRecursionGrowsTheStack) {
    EXPECT_EQ(RunMain("push.i 3000\nconv.i.v\n" + Call("s_deep", 1)), "real 3000");
    EXPECT_EQ(LastVMError(), "");
}

// Each frame holds a text below its call: the leak checker sees them all released.
TEST_F(VMScripts, RunawayRecursionEndsTheRun) {
    Value_SetString(&ScriptArguments.values[0], "caller");
    ScriptArguments.Touch(0);  // a slot written directly is marked in use
    EXPECT_EQ(RunMain(Call("s_forever_text", 0)), "untouched");
    EXPECT_EQ(VM_LocalsLevel(), 0);
    EXPECT_EQ(Describe(ScriptArguments.values[0]), "string caller");
    EXPECT_TRUE(g_ErrorPending);
}

TEST_F(VMScripts, ScriptWithoutBytecodeGivesZeroForItsArguments) {
    EXPECT_EQ(RunMain("push.e 4\nconv.i.v\ncall.i vmtest_text 0\n" + Call("s_empty", 1) + "\nadd.v.v"), "real 4");
}

TEST_F(VMScripts, IndirectCallTakesTheScriptFromItsFirstArgument) {
    std::string index = std::to_string(Script_Find("s_add"));
    EXPECT_EQ(RunMain("push.e 2\nconv.i.v\npush.e 5\nconv.i.v\npush.e " + index + "\nconv.i.v\ncall.i 499999 3"),
              "real 7");
    // A text as the first argument: reported, and the text is released.
    RunMain("call.i vmtest_text 0\ncall.i 499999 1");
    EXPECT_NE(LastVMError().find("incorrect type"), std::string::npos) << LastVMError();
}

// However a run stops, what the items still on its stack own is released:
// texts as Values and as raw strings, below with-statements and in every frame.
TEST_F(VMScripts, EarlyStopsReleaseTheStack) {
    const std::string text = "call.i vmtest_text 0\n";
    const struct {
        std::string program;
        const char* result;
        bool fails;
    } cases[] = {
        {text + text + "conv.v.s\nexit", "untouched", false},
        {text + text + "conv.v.s\npush.e 1\nconv.i.v\nret.v", "real 1", false},
        {text + text + "conv.v.s\npush.e 1\npush.e 0\ndiv.i.i", "untouched", true},
        {text + text + Call("s_bad_items", 0), "untouched", true},
        {text + "push.i -1\npushenv end\nbody:\n" + text + "push.e 1\npush.e 0\ndiv.i.i\nend:\npopenv body",
         "untouched", true},
        {text + "push.i -1\npushenv end\nbody:\n" + text + "exit\nend:\npopenv body", "untouched", false},
        {text + Call("s_with_ret", 0) + "\nadd.v.v", "string mademade", false},
        {text + Call("s_exit_items", 0) + "\npopz.v\nconv.v.s\nexit", "untouched", false},
        {Call("s_leftover", 0) + "\nret.v", "real 0", false},
        {text + Call("s_leftover", 0), "untouched", false},
    };
    for (const auto& c : cases) {
        RunMain(c.program);  // the pools a first run fills stay
        ResetErrors();
        const int64_t before = MemoryManager_GetTotal();
        EXPECT_EQ(RunMain(c.program), c.result) << c.program;
        EXPECT_EQ(g_ErrorPending, c.fails) << c.program;
        ResetErrors();  // the last error's text
        EXPECT_EQ(MemoryManager_GetTotal(), before) << c.program;
        EXPECT_EQ(VM_LocalsLevel(), 0);
    }
}

TEST_F(VMScripts, ErrorInsideAScriptUnwindsEveryFrame) {
    Value_SetString(&ScriptArguments.values[1], "caller");
    ScriptArguments.Touch(1);  // a slot written directly is marked in use
    RunMain("call.i vmtest_text 0\n" + Call("s_bad", 1));
    EXPECT_EQ(LastVMError(), "DoDiv :: Divide by zero");
    EXPECT_EQ(VM_LocalsLevel(), 0);
    EXPECT_EQ(Describe(ScriptArguments.values[1]), "string caller");
}

TEST_F(VMScripts, ExitInsideAWithInsideAScriptFreesItsList) {
    CRoom room;
    CInstance instances[3];
    for (CInstance& i : instances) {
        i.m_pPrev = room.m_Active.m_pLast;
        if (room.m_Active.m_pLast) room.m_Active.m_pLast->m_pNext = &i;
        else room.m_Active.m_pFirst = &i;
        room.m_Active.m_pLast = &i;
    }
    Run_Room = &room;
    EXPECT_EQ(RunMain(Call("s_with_exit", 0)), "real 0");
    Run_Room = nullptr;
    room.m_Active = InstanceList();  // the instances are the test's, not the room's
}

TEST_F(VMScripts, StringsOfTheDataFileArePushed) {
    EXPECT_EQ(RunMain(Call("s_text", 0)), "string from the script");
}

TEST_F(VMScripts, ExtensionFunctionsStartAt500000) {
    static int32_t called;
    called = -1;
    g_VMHooks.extensionCall = [](int32_t index, int argc, Value*, Value* result) {
        called = index;
        Value_SetReal(result, argc);
        return true;
    };
    EXPECT_EQ(RunMain("push.e 1\nconv.i.v\ncall.i 500000 1"), "real 1");
    EXPECT_EQ(called, 0);
    EXPECT_EQ(RunMain("call.i 500003 0"), "real 0");
    EXPECT_EQ(called, 3);
}

TEST_F(VMScripts, ErrorReportShowsTheCallStack) {
    RunMain(Call("s_bad", 0));
    ASSERT_NE(g_ErrorLast, nullptr);
    EXPECT_NE(std::string(g_ErrorLast).find("stack frame is\ns_bad"), std::string::npos) << g_ErrorLast;
    EXPECT_NE(std::string(g_ErrorLast).find("\ntest\n"), std::string::npos) << g_ErrorLast;
}

// ---- Script calls in every loop ------------------------------------------------------------
//
// The fast loop runs script calls and returns itself; the general loop through
// DoCall / DoRet. Both must give the same results, messages, reports, argument
// slots and releases.

const int kModes[] = {VM_RUN_GENERAL, VM_RUN_WORDS, VM_RUN_FUSED};

class VMCallModes : public VMScripts {
protected:
    void TearDown() override {
        g_VMRunMode = VM_RUN_FUSED;
        VMScripts::TearDown();
    }
    void AddMoreScripts() override {
        // Arguments read as variables (the fused forms' argument path).
        // The variables by id: the data file's variable chain would name instance variables.
        Variable_InitBuiltIns();
        auto arg = [](int n) {
            return "push.v builtin.#" + std::to_string(Code_Variable_Find(("argument" + std::to_string(n)).c_str())) +
                   "\n";
        };
        AddScript("s_sum16",
                  arg(0) + arg(15) + "add.v.v\n" + arg(7) + "add.v.v\ncall.i vmtest_argcount 0\nadd.v.v\nret.v");
        AddScript("s_zero", "call.i vmtest_argcount 0\npush.e 100\nadd.i.v\nret.v");
        AddScript("s_chain", "push.e 1\nconv.i.v\npop.v.v local.y\ncall.i @s_bad 0\nret.v");
        AddScript("s_concat",
                  "push.e 1\nconv.i.v\ncall.i vmtest_arg 1\npush.e 0\nconv.i.v\ncall.i vmtest_arg 1\n"
                  "add.v.v\nret.v");
        AddScript("s_one", "push.e 1\nconv.i.v\nret.v");
        AddScript("s_two", "push.e 2\nconv.i.v\nret.v");
        AddScript("s_add3", arg(0) + arg(1) + "add.v.v\n" + arg(2) + "add.v.v\nret.v");
    }
    // What one run shows: result, message, whole report, argument slots 0..3
    // and count afterwards, memory change, locals level.
    std::string Observe(const std::string& program) {
        RunMain(program);  // the pools a first run fills stay
        ResetErrors();
        const int64_t before = MemoryManager_GetTotal();
        std::string seen = RunMain(program);
        seen += " | " + LastVMError();
        seen += " | " + std::string(g_ErrorLast ? g_ErrorLast : "");
        for (int k = 0; k < 4; ++k) seen += " | " + Describe(ScriptArguments.values[k]);
        seen += " | count " + std::to_string(ScriptArguments.count);
        seen += " | pending " + std::to_string(g_ErrorPending);
        ResetErrors();
        seen += " | memory " + std::to_string(MemoryManager_GetTotal() - before);
        seen += " | level " + std::to_string(VM_LocalsLevel());
        return seen;
    }
    // The observation in each mode; all must be the same.
    std::string SameInEveryMode(const std::string& program) {
        std::string first;
        for (int m : kModes) {
            g_VMRunMode = m;
            std::string seen = Observe(program);
            if (m == kModes[0]) first = seen;
            else EXPECT_EQ(seen, first) << "mode " << m << "\n" << program;
        }
        g_VMRunMode = VM_RUN_FUSED;
        return first;
    }
};

std::string Pushes(int count, const char* text = nullptr) {
    std::string program;
    for (int k = count - 1; k >= 0; --k)
        program += text ? std::string("call.i vmtest_text 0\n") : "push.e " + std::to_string(k * 10) + "\nconv.i.v\n";
    return program;
}

// `count` pushes of local.a, each a Value.
std::string SameVarPushes(int count) {
    std::string program;
    for (int k = 0; k < count; ++k) program += "push.v local.a\n";
    return program;
}

TEST_F(VMCallModes, ResultsMessagesAndSlotsAreTheSameInEveryLoop) {
    // The caller's own slots: a text in 1, a number in 2, its count 3.
    auto callerSlots = [] {
        Value_SetString(&ScriptArguments.values[1], "caller");
        Value_SetReal(&ScriptArguments.values[2], 9);
        ScriptArguments.Touch(2);
        ScriptArguments.count = 3;
    };
    const struct {
        std::string program;
        const char* result;  // the start of the observation
    } cases[] = {
        {Call("s_zero", 0), "real 100"},
        {"push.e 5\nconv.i.v\n" + Call("s_sum16", 1), "real 6 "},
        {Call("s_argc", 0), "real 0"},
        {Pushes(16) + Call("s_sum16", 16), "real 236"},
        {Pushes(16) + Call("s_argc", 16), "real 16"},
        {Pushes(2) + Call("s_arg3", 2), "real 0"},
        {"push.e 15\nconv.i.v\n" + Call("s_fib", 1), "real 610"},
        {"push.i 2000\nconv.i.v\n" + Call("s_deep", 1), "real 2000"},
        {Pushes(2, "text") + Call("s_concat", 2), "string mademade"},
        {Pushes(16, "text") + Call("s_arg3", 16), "string made"},
        {Call("s_chain", 0), "untouched"},
        {"call.i vmtest_text 0\n" + Call("s_bad", 1), "untouched"},
        {Call("s_noret", 0), "real 0"},
        {"push.e 3\nconv.i.v\n" + Call("s_exit", 0) + "\nadd.v.v", "real 3"},
        {"call.i vmtest_text 0\n" + Call("s_with_ret", 0) + "\nadd.v.v", "string mademade"},
        {Call("s_leftover", 0) + "\nret.v", "real 0"},
        {"push.e 4\nconv.i.v\ncall.i vmtest_text 0\n" + Call("s_empty", 1) + "\nadd.v.v", "real 4"},
        {Pushes(17, "text") + Call("s_argc", 17), "untouched"},
        {"push.e 2\nconv.i.v\npush.e 5\nconv.i.v\npush.e " + std::to_string(Script_Find("s_add")) +
             "\nconv.i.v\ncall.i 499999 3",
         "real 7"},
        {"call.i 100999 0", "untouched"},
        // Arguments from constants and variables pushed together before the call.
        {"push.e 7\nconv.i.v\npop.v.v local.a\npush.d 1.5\nconv.d.v\npush.v local.a\npush.i 100000\nconv.i.v\n" +
             Call("s_add3", 3),
         "real 100008.5"},
        {"push.d 2.25\npop.v.d local.a\npush.v local.a\npush.v local.a\npush.e 1\nconv.i.v\n" + Call("s_add3", 3),
         "real 5.5"},
        {"push.e 5\nconv.i.v\npop.v.v local.a\n" + SameVarPushes(16) + Call("s_sum16", 16), "real 31"},
        // 17 pushed together: the call's handler refuses it.
        {"push.e 5\nconv.i.v\npop.v.v local.a\n" + SameVarPushes(17) + Call("s_argc", 17), "untouched"},
        // A long stored into a variable (pop.v.l), pushed as it is among the pushes.
        {"push.l 5000000000\npop.v.l local.a\npush.v local.a\npush.e 1\nconv.i.v\npush.v local.a\n" +
             Call("s_add3", 3),
         "real 10000000001 "},
        // A variable beyond int32 pushed as it is and through conv.v.i (the smallest int32).
        {"push.l 5000000000\nconv.l.v\npop.v.v local.a\npush.v local.a\npush.e 1\nconv.i.v\npush.v local.a\n"
         "conv.v.i\nconv.i.v\n" + Call("s_add3", 3),
         "real 2852516353 "},
        {"push.e 2\nconv.i.v\npop.v.v local.a\npush.v local.a\nconv.v.i\nconv.i.v\npush.v local.a\npush.e 3\n"
         "conv.i.v\n" + Call("s_add3", 3),
         "real 7"},
        // A text argument, a local never set (read as 0) and a variable of
        // no instance (the handler's message): the pushes go one by one.
        {"call.i vmtest_text 0\npop.v.v local.s\npush.v local.s\npush.e 1\nconv.i.v\npush.e 2\nconv.i.v\npush.e 3\n"
         "conv.i.v\n" + Call("s_arg3", 4),
         "string made"},
        {"push.e 1\nconv.i.v\npush.v local.unset\npush.e 2\nconv.i.v\n" + Call("s_add3", 3), "real 3 | "},
        {"push.e 1\nconv.i.v\npush.v noone.x\npush.e 2\nconv.i.v\n" + Call("s_add3", 3),
         "untouched | Push :: Execution Error - Variable Get -4.x("},
    };
    for (const auto& c : cases) {
        callerSlots();
        std::string seen = SameInEveryMode(c.program);
        EXPECT_EQ(seen.substr(0, std::strlen(c.result)), c.result) << c.program << "\n" << seen;
        // The caller's slots come back whatever the call did.
        EXPECT_EQ(Describe(ScriptArguments.values[1]), "string caller") << c.program;
        EXPECT_EQ(Describe(ScriptArguments.values[2]), "real 9") << c.program;
        EXPECT_EQ(ScriptArguments.count, 3) << c.program;
    }
}

// An error two calls deep: the report lists both frames, the same in every loop.
TEST_F(VMCallModes, ErrorInsideACalleeReportsTheWholeCallStack) {
    std::string first;
    for (int m : kModes) {
        g_VMRunMode = m;
        ResetErrors();
        RunMain(Call("s_chain", 0));
        ASSERT_NE(g_ErrorLast, nullptr);
        std::string report = g_ErrorLast;
        EXPECT_NE(report.find("stack frame is\ns_bad"), std::string::npos) << report;
        EXPECT_NE(report.find("s_chain"), std::string::npos) << report;
        EXPECT_EQ(VM_LocalsLevel(), 0);
        if (m == kModes[0]) first = report;
        else EXPECT_EQ(report, first) << "mode " << m;
    }
}

// Each call looks its script up again: a script whose code object is swapped,
// taken away or whose table is gone is seen at once by the same caller code.
TEST_F(VMCallModes, ReplacedOrDeletedScriptsAreSeenByTheNextCall) {
    const int32_t one = Script_Find("s_one"), two = Script_Find("s_two");
    for (int m : kModes) {
        g_VMRunMode = m;
        // One caller buffer, run repeatedly: its fused table and call sites stay.
        words_ = Assemble(Call("s_one", 0) + "\n" + Call("s_one", 0) + "\nadd.v.v");
        EXPECT_EQ(RunWords(words_), "real 2");
        std::swap(Script_Get(one)->m_pCode, Script_Get(two)->m_pCode);
        EXPECT_EQ(RunWords(words_), "real 4") << m;
        std::swap(Script_Get(one)->m_pCode, Script_Get(two)->m_pCode);
        EXPECT_EQ(RunWords(words_), "real 2") << m;
        // Without code the call gives 0.
        CCode* kept = Script_Get(one)->m_pCode;
        Script_Get(one)->m_pCode = nullptr;
        EXPECT_EQ(RunWords(words_), "real 0") << m;
        Script_Get(one)->m_pCode = kept;
        // Code changed since it was verified is verified again and refused.
        VMBuffer* bytecode = kept->m_pCode;
        uint8_t* good = bytecode->m_pBuffer;
        std::vector<uint32_t> bad = Assemble("push.e 1\nadd.i.i\nret.v");
        bytecode->m_pBuffer = reinterpret_cast<uint8_t*>(bad.data());
        ResetErrors();
        EXPECT_EQ(RunWords(words_), "untouched") << m;
        EXPECT_NE(LastVMError().find("Stack underflow"), std::string::npos) << LastVMError();
        bytecode->m_pBuffer = good;
        ResetErrors();
        EXPECT_EQ(RunWords(words_), "real 2") << m;
    }
    // The table gone: the same caller reports the missing script.
    Script_Free();
    for (int m : kModes) {
        g_VMRunMode = m;
        ResetErrors();
        EXPECT_EQ(RunWords(words_), "untouched");
        EXPECT_EQ(LastVMError(), "call to non-existent script\n");
    }
}

// The deepest recursion the stack holds is the same in every loop, and one
// level more ends the run with the same message.
TEST_F(VMCallModes, RecursionDepthLimitIsTheSameInEveryLoop) {
    auto depth = [&](int n) {
        ResetErrors();
        std::string r = RunMain("push.i " + std::to_string(n) + "\nconv.i.v\n" + Call("s_deep", 1));
        return r == "real " + std::to_string(n);
    };
    g_VMRunMode = VM_RUN_GENERAL;
    int low = 1000, high = 200000;  // low succeeds, high fails
    ASSERT_TRUE(depth(low));
    ASSERT_FALSE(depth(high));
    while (high - low > 1) {
        const int mid = low + (high - low) / 2;
        (depth(mid) ? low : high) = mid;
    }
    for (int m : kModes) {
        g_VMRunMode = m;
        EXPECT_TRUE(depth(low)) << "mode " << m << " depth " << low;
        EXPECT_EQ(VM_LocalsLevel(), 0);
        ResetErrors();
        RunMain("push.i " + std::to_string(high) + "\nconv.i.v\n" + Call("s_deep", 1));
        EXPECT_TRUE(g_ErrorPending) << "mode " << m;
        EXPECT_STREQ(g_ErrorPendingText ? g_ErrorPendingText : "", "Stack overflow...") << "mode " << m;
        EXPECT_EQ(VM_LocalsLevel(), 0);
    }
}

// ---- With-statements ---------------------------------------------------------------------------

class VMWith : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        self_.m_id = 5;
        other_.m_id = 6;
        VM_Init();
    }
    void TearDown() override {
        VM_FreeInstanceList();
        VMTest::TearDown();
    }
    // The selves the body saw, then the self after the statement.
    std::vector<int32_t> With(int32_t target) {
        RecordedSelves().clear();
        Run("push.i " + std::to_string(target) +
                "\npushenv end\nbody:\ncall.i vmtest_record 0\npopz.v\nend:\npopenv body\n"
                "call.i vmtest_record 0\npopz.v",
            &self_, &other_);
        EXPECT_EQ(LastVMError(), "");
        return RecordedSelves();
    }
    using V = std::vector<int32_t>;
    TestWorld world_{false};
    CInstance* instances_ = world_.instances;
    CInstance self_, other_;
};

TEST_F(VMWith, OrderOfTheInstances) {
    EXPECT_EQ(With(-3), (V{100003, 100002, 100001, 5}));
    EXPECT_EQ(With(7), (V{100003, 100002, 100001, 5}));
    EXPECT_EQ(With(100002), (V{100002, 5}));
    EXPECT_EQ(With(-1), (V{5, 5}));
    EXPECT_EQ(With(-6), (V{5, 5}));
    EXPECT_EQ(With(-2), (V{6, 5}));
    instances_[1].m_marked = true;  // two live instances: in list order
    EXPECT_EQ(With(-3), (V{100001, 100003, 5}));
    EXPECT_EQ(With(7), (V{100001, 100003, 5}));
    EXPECT_EQ(With(100002), (V{5}));
    instances_[0].m_deactivated = true;
    EXPECT_EQ(With(-3), (V{100003, 5}));
}

TEST_F(VMWith, NothingToVisitSkipsTheBody) {
    EXPECT_EQ(With(-4), (V{5}));
    EXPECT_EQ(With(55), (V{5}));        // no such object
    EXPECT_EQ(With(100099), (V{5}));    // no such instance
    EXPECT_EQ(With(-9), (V{5}));
    for (CInstance& i : world_.instances) i.m_marked = true;
    EXPECT_EQ(With(-3), (V{5}));
    EXPECT_EQ(With(7), (V{5}));
}

TEST_F(VMWith, OtherIsTheSelfBeforeTheStatement) {
    RecordedOthers().clear();
    With(-3);
    EXPECT_EQ(RecordedOthers(), (V{5, 5, 5, 6}));
    RecordedOthers().clear();
    With(-2);
    EXPECT_EQ(RecordedOthers(), (V{5, 6}));
}

TEST_F(VMWith, PendingObjectChangesAreVisited) {
    CInstance changed;
    changed.m_id = 100010;
    changed.m_objectIndex = 7;
    PendingObjectChanges.AddUnique(&changed);
    PendingObjectChanges.AddUnique(&instances_[0]);  // already in the object's list: once
    EXPECT_EQ(With(7), (V{100010, 100003, 100002, 100001, 5}));
    // Waiting in both lists, and in the object's: still once, at its first place.
    PendingActivationChanges.AddUnique(&changed);
    PendingActivationChanges.AddUnique(&instances_[1]);
    EXPECT_EQ(With(7), (V{100010, 100003, 100002, 100001, 5}));
    // Again at the next statement: what one gathering took does not hide it from the next.
    EXPECT_EQ(With(7), (V{100010, 100003, 100002, 100001, 5}));
    PendingActivationChanges.Clear();
    PendingObjectChanges.Clear();
}

TEST_F(VMWith, InnerStatementsDoNotDisturbTheOuterList) {
    // with (A) with (B) record, in the loop the code runs in: the inner
    // statement's gathering must leave the outer one's instances as they were.
    struct Case {
        int32_t outer, inner;
        bool markSecond;  // two live instances: the inline form of the list
        V selves;
    };
    const Case cases[] = {
        {7, 7, false, {100003, 100002, 100001, 100003, 100002, 100001, 100003, 100002, 100001}},
        {-3, 7, false, {100003, 100002, 100001, 100003, 100002, 100001, 100003, 100002, 100001}},
        {7, -3, true, {100001, 100003, 100001, 100003}},
        {7, 100002, false, {100002, 100002, 100002}},
    };
    for (int mode : {VM_RUN_GENERAL, VM_RUN_WORDS, VM_RUN_FUSED})
    for (const Case& k : cases) {
        g_VMRunMode = mode;
        instances_[1].m_marked = k.markSecond;
        RecordedSelves().clear();
        Run("push.i " + std::to_string(k.outer) + "\npushenv e1\nb1:\npush.i " + std::to_string(k.inner) +
                "\npushenv e2\nb2:\ncall.i vmtest_record 0\npopz.v\ne2:\npopenv b2\ne1:\npopenv b1",
            &self_, &other_);
        EXPECT_EQ(LastVMError(), "");
        EXPECT_EQ(RecordedSelves(), k.selves) << k.outer << " " << k.inner << " mode " << mode;
    }
    g_VMRunMode = VM_RUN_FUSED;
    instances_[1].m_marked = false;
}

TEST_F(VMWith, BreakFreesTheListAndRestoresSelf) {
    Run("push.i -3\npushenv end\nbody:\ncall.i vmtest_record 0\npopz.v\nb brk\nend:\npopenv body\nb after\n"
        "brk:\npopenv.break\nafter:\ncall.i vmtest_record 0\npopz.v",
        &self_, &other_);
    EXPECT_EQ(LastVMError(), "");
    EXPECT_EQ(RecordedSelves(), (V{100003, 5}));
    EXPECT_EQ(RecordedOthers(), (V{5, 6}));
    RecordedSelves().clear();
    Run("push.i 100001\npushenv end\nbody:\ncall.i vmtest_record 0\npopz.v\nb brk\nend:\npopenv body\nb after\n"
        "brk:\npopenv.break\nafter:\ncall.i vmtest_record 0\npopz.v",
        &self_, &other_);
    EXPECT_EQ(RecordedSelves(), (V{100001, 5}));
}

TEST_F(VMWith, NestedWithStatements) {
    // with (all) with (other) record: the inner other is the outer body's self.
    Run("push.i -3\npushenv e1\nb1:\npush.i -2\npushenv e2\nb2:\ncall.i vmtest_record 0\npopz.v\n"
        "e2:\npopenv b2\ne1:\npopenv b1",
        &self_, &other_);
    EXPECT_EQ(LastVMError(), "");
    EXPECT_EQ(RecordedSelves(), (V{5, 5, 5}));
    EXPECT_EQ(RecordedOthers(), (V{100003, 100002, 100001}));
}

TEST_F(VMWith, RetInsideAWithEndsTheRun) {
    EXPECT_EQ(Run("push.i -3\npushenv end\nbody:\npush.e 4\nconv.i.v\nret.v\nend:\npopenv body", &self_, &other_),
              "real 4");
}

TEST_F(VMWith, IteratorOfCompiledCode) {
    CInstance* self = &self_;
    CInstance* other = &other_;
    WithIterator it;
    std::vector<int32_t> seen;
    ASSERT_EQ(WithIterator_Begin(&it, &self, &other, -3), 3);
    do seen.push_back(self->m_id);
    while (WithIterator_Next(&it, &self));
    EXPECT_EQ(other, &self_);
    WithIterator_End(&it, &self, &other);
    EXPECT_EQ(seen, (V{100003, 100002, 100001}));
    EXPECT_EQ(self, &self_);
    EXPECT_EQ(other, &other_);

    EXPECT_EQ(WithIterator_Begin(&it, &self, &other, -4), -1);
    WithIterator_End(&it, &self, &other);
    EXPECT_EQ(self, &self_);

    ASSERT_EQ(WithIterator_Begin(&it, &self, &other, -2), 1);
    EXPECT_EQ(self, &other_);
    EXPECT_EQ(other, &self_);
    EXPECT_FALSE(WithIterator_Next(&it, &self));
    WithIterator_End(&it, &self, &other);
    EXPECT_EQ(self, &self_);
    EXPECT_EQ(other, &other_);

    ASSERT_EQ(WithIterator_Begin(&it, &self, &other, 100002), 1);
    EXPECT_EQ(self, &instances_[1]);
    WithIterator_End(&it, &self, &other);
    EXPECT_EQ(WithIterator_Begin(&it, &self, &other, 100077), 0);
    WithIterator_End(&it, &self, &other);
    EXPECT_EQ(WithIterator_Begin(&it, &self, &other, 55), 0);
    WithIterator_End(&it, &self, &other);
    ASSERT_EQ(WithIterator_Begin(&it, &self, &other, 7), 3);
    EXPECT_EQ(self, &instances_[2]);
    WithIterator_End(&it, &self, &other);
}

// ---- Entry points of compiled code ----------------------------------------------------

TEST_F(VMTest, CallBuiltinCopiesTheArgumentsShallowly) {
    int32_t id;
    ASSERT_TRUE(Code_Function_Find("vmtest_sum", &id));
    ScopedValue a(1.0), b(2.0), result("old");
    Value* args[] = {&a.v, &b.v};
    VM_CallBuiltin(nullptr, nullptr, &result.v, 2, id, args);
    EXPECT_EQ(Describe(result.v), "real 5");
    EXPECT_EQ(Describe(a.v), "real 1");
    VM_CallBuiltin(nullptr, nullptr, &result.v, 0, -1, nullptr);
    EXPECT_EQ(LastVMError(), "Calling built-in function -1: there is no such function");
}

// The values side by side give what pointers to them give: the result, the
// caller's values untouched, past the routine's own room, and the errors.
TEST_F(VMTest, CallBuiltinWithValuesSideBySideAnswersAsWithPointers) {
    int32_t sum, text;
    ASSERT_TRUE(Code_Function_Find("vmtest_sum", &sum));
    ASSERT_TRUE(Code_Function_Find("vmtest_text", &text));
    constexpr int kCount = SCRIPT_ARGUMENT_COUNT + 4;
    Value values[kCount];
    Value* pointers[kCount];
    for (int k = 0; k < kCount; ++k) {
        Value_SetReal(&values[k], 0.5 * k - 3);
        pointers[k] = &values[k];
    }
    for (int argc : {0, 2, SCRIPT_ARGUMENT_COUNT, kCount}) {
        SCOPED_TRACE(argc);
        ScopedValue byPointers("old"), sideBySide("old");
        VM_CallBuiltin(nullptr, nullptr, &byPointers.v, argc, sum, pointers);
        VM_CallBuiltinValues(nullptr, nullptr, &sideBySide.v, argc, sum, values);
        EXPECT_EQ(Describe(sideBySide.v), Describe(byPointers.v));
        for (int k = 0; k < kCount; ++k) EXPECT_EQ(Describe(values[k]), Describe(*pointers[k]));
    }
    EXPECT_EQ(Describe(values[3]), "real -1.5");
    ScopedValue result;
    VM_CallBuiltin(nullptr, nullptr, &result.v, 1, text, pointers);
    const std::string countError = LastVMError();
    EXPECT_NE(countError.find("vmtest_text with 1 arguments"), std::string::npos) << countError;
    ResetErrors();
    VM_CallBuiltinValues(nullptr, nullptr, &result.v, 1, text, values);
    EXPECT_EQ(LastVMError(), countError);
    ResetErrors();
    VM_CallBuiltinValues(nullptr, nullptr, &result.v, 0, -1, nullptr);
    EXPECT_EQ(LastVMError(), "Calling built-in function -1: there is no such function");
}

TEST(VMStrings, DuplicateAndConcat) {
    EXPECT_EQ(String_Duplicate(nullptr), nullptr);
    EXPECT_EQ(String_Concat(nullptr, nullptr), nullptr);
    char* s = String_Concat(nullptr, "ab");
    EXPECT_STREQ(s, "ab");
    char* t = String_Concat(s, "cd");
    EXPECT_STREQ(t, "abcd");
    char* u = String_Concat("x", nullptr);
    EXPECT_STREQ(u, "x");
    VM_Free(s);
    VM_Free(t);
    VM_Free(u);
}

TEST(VMArguments, FreeArgumentsReleasesEverySlot) {
    for (Value& v : ScriptArguments.values) Value_SetString(&v, "held");
    VM_FreeArguments();
    for (Value& v : ScriptArguments.values) EXPECT_EQ(v.Kind(), VALUE_UNDEFINED);
}

}  // namespace
