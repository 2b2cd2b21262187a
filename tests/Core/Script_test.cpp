// The script table read from a data file, running scripts with arguments, and
// a whole data file with reference chains run through Code_Execute.
#include <gtest/gtest.h>

#include "Files/Script/Script_Class.h"
#include "Files/Variable/Variable_Main.h"
#include "VMGameUtil.h"

namespace {

class Scripts : public VMGame {
protected:
    void SetUp() override {
        VMGame::SetUp();
        AddScript("s_arg", "push.e 0\nconv.i.v\ncall.i vmtest_arg 1\nret.v");
        form_.addEmptySlot("SCPT");
        AddScript("s_five", "push.e 5\nconv.i.v\ncall.i vmtest_arg 1\nret.v");
        AddScript("s_last", "push.e 15\nconv.i.v\ncall.i vmtest_arg 1\nret.v");
        AddScript("S_arg", "push.e 1\nconv.i.v\nret.v");
        AddScript("s_arg", "push.e 2\nconv.i.v\nret.v");  // a second script of the same name
        AddScript("s_bad", "push.e 1\npush.e 0\nmod.i.i");
        Load();
    }
    // Runs a script with real arguments 1, 2, 3 ...
    std::string Execute(const char* name, int argc, bool* ok = nullptr) {
        std::vector<Value> args(static_cast<size_t>(argc > 0 ? argc : 1));
        for (int k = 0; k < argc; ++k) Value_SetReal(&args[k], k + 1);
        Value result;
        bool done = Script_Execute(Script_Find(name), nullptr, nullptr, argc, &result, args.data());
        if (ok) *ok = done;
        std::string text = Describe(result);
        Value_Free(&result);
        return text;
    }
};

TEST_F(Scripts, TableSlotsAndNames) {
    EXPECT_EQ(Script_GetCount(), 7);
    EXPECT_TRUE(Script_Exists(0));
    EXPECT_FALSE(Script_Exists(1));
    EXPECT_EQ(std::string(Script_GetName(1)), "<undefined>");
    EXPECT_EQ(std::string(Script_GetName(99)), "<undefined>");
    EXPECT_EQ(std::string(Script_GetName(2)), "s_five");
    EXPECT_EQ(Script_Get(1), nullptr);
    EXPECT_EQ(Script_Get(-1), nullptr);
    EXPECT_NE(Script_Get(2), nullptr);
    EXPECT_NE(Script_Get(2)->GetCode(), nullptr);
}

TEST_F(Scripts, FindIsExactAndTakesTheFirst) {
    EXPECT_EQ(Script_Find("s_arg"), 0);
    EXPECT_EQ(Script_Find("S_arg"), 4);
    EXPECT_EQ(Script_Find("s_ARG"), -1);
    EXPECT_EQ(Script_Find(nullptr), -1);
}

TEST_F(Scripts, ArgumentsAreSeenAndTheCallersPutBack) {
    Value_SetString(&ScriptArguments.values[0], "mine");
    ScriptArguments.Touch(0);  // a slot written directly is marked in use
    Value_SetString(&ScriptArguments.values[5], "mine too");
    ScriptArguments.Touch(5);  // a slot written directly is marked in use
    ScriptArguments.count = 2;
    EXPECT_EQ(Execute("s_arg", 3), "real 1");
    EXPECT_EQ(Execute("s_five", 3), "real 0");  // slots past the arguments are 0
    EXPECT_EQ(Describe(ScriptArguments.values[0]), "string mine");
    EXPECT_EQ(Describe(ScriptArguments.values[5]), "string mine too");
    EXPECT_EQ(ScriptArguments.count, 2);
}

// A script that writes a text into a slot above its arguments and above the
// caller's: the text is released, the slot is a real 0 again, and the
// caller's slots and the count of slots in use come back.
TEST_F(Scripts, SlotsWrittenByTheScriptAreReleasedAndZeroAgain) {
    Script_Free();
    Form_Free();
    form_ = formwriter::Form();
    Variable_InitBuiltIns();
    const std::string slot7 = std::to_string(Code_Variable_Find("argument7"));
    AddScript("s_write7", "call.i vmtest_text 0\npop.v.v builtin.#" + slot7 + "\npush.e 0\nconv.i.v\n"
                          "call.i vmtest_arg 1\nret.v");
    Load();
    // Slots as at start-up: a real 0 each, none in use (they own nothing now).
    for (Value& v : ScriptArguments.values) v = Value();
    ScriptArguments.used = 0;
    Value_SetString(&ScriptArguments.values[1], "mine");
    ScriptArguments.Touch(1);
    Execute("s_write7", 1);  // the pools a first run fills stay
    const int64_t before = MemoryManager_GetTotal();
    EXPECT_EQ(Execute("s_write7", 1), "real 1");
    EXPECT_EQ(MemoryManager_GetTotal(), before);
    EXPECT_EQ(Describe(ScriptArguments.values[1]), "string mine");
    EXPECT_EQ(Describe(ScriptArguments.values[7]), "real 0");
    EXPECT_EQ(ScriptArguments.used, 2);
}

TEST_F(Scripts, SixteenArgumentsAndNoMore) {
    EXPECT_EQ(Execute("s_last", 16), "real 16");
    // More than the slots hold: the first 16 are passed.
    EXPECT_EQ(Execute("s_last", 40), "real 16");
    EXPECT_EQ(Execute("s_arg", 0), "real 0");
}

TEST_F(Scripts, FailureGivesErrorAndNamesTheScript) {
    bool ok = true;
    EXPECT_EQ(Execute("s_bad", 1, &ok), "string ERROR");
    EXPECT_FALSE(ok);
    ASSERT_NE(g_ErrorPendingText, nullptr);
    EXPECT_EQ(std::string(g_ErrorPendingText), "In script s_bad:\nDoMod :: Divide by zero");
}

TEST_F(Scripts, UnknownScriptIsFalse) {
    Value result;
    EXPECT_FALSE(Script_Execute(1, nullptr, nullptr, 0, &result, nullptr));
    EXPECT_FALSE(Script_Execute(77, nullptr, nullptr, 0, &result, nullptr));
}

TEST_F(Scripts, WholeFileWithReferenceChains) {
    // Code entries that name variables and functions, scripts included, through
    // the VARI and FUNC chains; run through Code_Execute.
    VMGame::TearDown();
    form_ = formwriter::Form();
    VMGame::SetUp();
    AddScript("s_double", "push.e 0\nconv.i.v\ncall.i vmtest_arg 1\ndup.v\nadd.v.v\nret.v");
    int32_t main = AddCode("main",
                           "push.e 5\npop.v.i global.score\n"
                           "push.v global.score\npush.e 2\nconv.i.v\ncall.i @vmtest_sum 2\n"  // 2 + 2 * 5
                           "call.i @s_double 1\n"                                             // 24
                           "push.s \"!\"\nconv.s.v\npop.v.v global.mark\n"
                           "push.v global.score\nadd.v.v\nret.v");
    int32_t other = AddCode("other", "push.v global.mark\npush.s \"?\"\nconv.s.v\nadd.v.v\nret.v");
    Load();
    EXPECT_EQ(RunEntry(main), "real 29");
    EXPECT_EQ(RunEntry(other), "string !?");
    EXPECT_EQ(LastVMError(), "");
}

TEST_F(Scripts, SourceTextsAreCompiledAtPreparation) {
    VMGame::TearDown();
    form_ = formwriter::Form();
    VMGame::SetUp();
    form_.addScript({.name = "s_src", .source = "return )"});
    formwriter::Image image = form_.build();
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(image.size(), __FILE__, __LINE__, false));
    std::memcpy(block, image.data(), image.size());
    g_Form.image = block;
    g_Form.imageSize = image.size();
    Form_GetHeaderInformation(block, image.size());
    Form_ProcessChunks(block, image.size());
    ASSERT_NE(Script_Get(0), nullptr);
    EXPECT_EQ(std::string(Script_Get(0)->GetText()), "return )");
    EXPECT_FALSE(Script_Prepare());
    ASSERT_NE(g_ErrorLast, nullptr);
    EXPECT_EQ(std::string(g_ErrorLast).rfind("COMPILATION ERROR in Script: s_src\n", 0), 0u) << g_ErrorLast;
}

using ScriptsDeathTest = VMGame;

TEST_F(ScriptsDeathTest, CodeNamingNoVariableIsACorruptFile) {
    AddCode("main", "push.v self.#5000\nret.v");
    formwriter::Image image = form_.build();
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(image.size(), __FILE__, __LINE__, false));
    std::memcpy(block, image.data(), image.size());
    g_Form.image = block;
    g_Form.imageSize = image.size();
    EXPECT_EXIT(
        {
            Form_GetHeaderInformation(block, image.size());
            Form_ProcessChunks(block, image.size());
        },
        ::testing::ExitedWithCode(1), "a variable reference names no variable");
}

}  // namespace
