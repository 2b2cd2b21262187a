// Hostile bytecode: seeded random instruction sequences and mutations of sound
// programs go through the verifier and the interpreter. Each must either run
// or be reported; none may crash, read outside its code or stack, or run on
// for ever.
#include <random>

#include "Files/Code/Code_VM.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Run/Run_State.h"
#include "VMTestUtil.h"

namespace {

// The runner's own built-ins beside the test ones (their fixed argument counts
// are what the count checks guard).
void EnsureRunnerBuiltins() {
    int32_t id;
    if (!Code_Function_Find("event_perform_object", &id)) InitTWLFunctions();
}

// Ends a run after this many pumps of the message loop (4096 branches each):
// a random backward branch may loop for ever.
constexpr int kPumpBudget = 16;
int g_Pumps = 0;
void BudgetPump() {
    if (++g_Pumps > kPumpBudget && VM_CurrentContext) VM_CurrentContext->aborted = true;
}

const char* const kSeeds[] = {
    "push.e 0\npop.v.i local.sum\npush.e 1\npop.v.i local.i\n"
    "loop:\npush.v local.i\npush.e 10\nsle.i.v\nbf end\n"
    "push.v local.sum\npush.v local.i\nadd.v.v\npop.v.v local.sum\n"
    "push.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\nb loop\nend:\npush.v local.sum",
    "push.s \"ab\"\npush.s \"cd\"\nadd.s.s\nconv.s.v\npush.e 2\nconv.i.v\ncall.i vmtest_sum 2",
    "push.e 3\ndup.i\npush.e 0\nsle.i.i\nbt end\nrep:\npush.e 1\nsub.i.i\ndup.i\nconv.i.b\nbt rep\nend:\npopz.i",
    "push.e -1\npushenv pe\nbody:\ncall.i vmtest_record 0\npopz.v\npe:\npopenv body",
    "push.e -3\npushenv pe\nbody:\npush.e 1\nbf pe\nb out\npe:\npopenv body\nb done\nout:\npopenv.break\ndone:",
    "push.s \"x\"\nconv.s.v\ndup.v\nconv.v.s\npush.s \"x\"\nseq.s.s\nbt one\npopz.v\npush.e 0\nconv.i.v\nret.v\n"
    "one:\nret.v",
    "push.d 7.5\npush.e 2\nmod.i.d\nconv.d.v\npush.e 1\npush.e 5\npop.e.i 2 0\nsub.i.i\nconv.i.v\nadd.v.v",
    "push.s \"v\"\npush.e 1\npop.v.s global.arr[]\npush.e 1\npush.v global.arr[]\npopz.v\npush.l 5\nneg.l\n"
    "conv.l.s\nret.s",
    "push.b 1\nnot.b\npush.f 2\nconv.f.d\nconv.d.b\nand.b.b\nconv.b.v\npush.i 6\nconv.i.v\ncall.i vmtest_text 0\n"
    "popz.v\nsgt.v.v\nbf x\nx:\nexit",
};

class VMFuzz : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        g_VMHooks.processMessages = BudgetPump;
        BytecodeAssembler a;
        for (const char* seed : kSeeds) {
            std::vector<uint32_t> words = Assemble(seed);
            ASSERT_FALSE(words.empty()) << seed;
            seeds_.push_back(words);
        }
        // The literals of every seed share one table (they index it in order).
        for (const char* seed : kSeeds) {
            BytecodeAssembler b;
            b.Assemble(seed);
            for (const std::string& s : b.strings) strings_.push_back(s);
        }
        InstallStrings(strings_);
        // Variable references and functions the runs may use: those of the seeds
        // (user variables) and test built-ins, plus ids that exist nowhere.
        for (const auto& words : seeds_) Collect(words);
        EnsureRunnerBuiltins();
        int32_t id;
        for (const char* name : {"vmtest_record", "vmtest_text", "vmtest_sum", "vmtest_argcount"})
            if (Code_Function_Find(name, &id)) functions_.push_back(id);
        // Real built-ins of every declared count, which calls reach with any count.
        for (const char* name : {"event_perform_object", "event_perform", "event_user", "event_inherited",
                                 "variable_global_get", "variable_global_set", "variable_local_array2_set"})
            if (Code_Function_Find(name, &id)) {
                functions_.push_back(id);
                fixedCount_.push_back(id);
            }
        for (int32_t bad : {-5, 99999, 100077, 499999, 500003}) functions_.push_back(bad);
    }
    void TearDown() override {
        VM_ResetHooks();
        VMTest::TearDown();
    }

    void Collect(const std::vector<uint32_t>& words) {
        for (size_t k = 0; k < words.size();) {
            const uint32_t w = words[k];
            if (IsReference(w) && k + 1 < words.size()) refs_.push_back(words[k + 1] & VARREF_ID_MASK);
            k += VM_InstructionSize(w) / 4;
        }
    }
    static bool IsReference(uint32_t w) {
        if (!VM_HasOperand(w)) return false;
        if (VM_Opcode(w) == VM_PUSH) return VM_Type1(w) == VM_TYPE_VAR;
        return VM_Opcode(w) == VM_POP && (VM_Type1(w) == VM_TYPE_VAR || VM_Type1(w) == VM_TYPE_INT);
    }

    // Keeps the runs inside the test's world: calls reach test built-ins or
    // nothing, variable references name the seeds' user variables (their
    // instance and index flags stay random). The runner's own built-ins and
    // built-in variables are not this test's subject.
    void Tame(std::vector<uint32_t>& words, std::mt19937& rng) {
        for (size_t k = 0; k < words.size();) {
            const uint32_t w = words[k];
            const size_t size = VM_InstructionSize(w) / 4;
            if (k + 1 < words.size() && size > 1) {
                if (VM_Opcode(w) == VM_CALL)
                    words[k + 1] = static_cast<uint32_t>(functions_[rng() % functions_.size()]);
                else if (IsReference(w))
                    words[k + 1] = (words[k + 1] & ~VARREF_ID_MASK) | refs_[rng() % refs_.size()];
            }
            k += size;
        }
    }

    static uint32_t RandomWord(std::mt19937& rng) {
        static const uint8_t kTops[] = {VM_TOP_PUSH, VM_TOP_POP, VM_TOP_DUP, 0x83, 0x84, 0x88, 0x89, 0x86, 0x87,
                                        0x0D, 0x0E, 0x91, 0x93, 0x95, VM_TOP_B, VM_TOP_BT, VM_TOP_BF, VM_TOP_CALL,
                                        VM_TOP_PUSHENV, VM_TOP_POPENV, VM_TOP_RET, VM_TOP_EXIT, VM_TOP_POPZ,
                                        VM_TOP_BREAK};
        const uint8_t top = rng() % 4 == 0 ? static_cast<uint8_t>(rng()) : kTops[rng() % sizeof kTops];
        auto type = [&]() -> uint32_t { return rng() % 5 == 0 ? rng() % 16 : rng() % 7; };
        if (top & VM_FLAG_BRANCH) {
            const int32_t offset = static_cast<int32_t>(rng() % 17) - 8;
            return (static_cast<uint32_t>(top) << 24) | (static_cast<uint32_t>(offset) & 0xFFFFFF);
        }
        const uint32_t field = rng() % 3 == 0 ? rng() & 0xFFFF : rng() % 4;
        return (static_cast<uint32_t>(top) << 24) | (type() << 20) | (type() << 16) | field;
    }

    std::vector<uint32_t> RandomProgram(std::mt19937& rng) {
        std::vector<uint32_t> words;
        const size_t length = 1 + rng() % 24;
        while (words.size() < length) {
            words.push_back(RandomWord(rng));
            // Operands: small numbers, string indices, anything.
            for (uint32_t k = 1; k < VM_InstructionSize(words.back()) / 4; ++k)
                words.push_back(rng() % 2 ? rng() % 4 : static_cast<uint32_t>(rng()));
        }
        return words;
    }

    std::vector<uint32_t> Mutant(std::mt19937& rng) {
        std::vector<uint32_t> words = seeds_[rng() % seeds_.size()];
        const int edits = 1 + static_cast<int>(rng() % 3);
        for (int e = 0; e < edits && !words.empty(); ++e) {
            const size_t at = rng() % words.size();
            switch (rng() % 5) {
                case 0: words[at] ^= 1u << (rng() % 32); break;
                case 1: words[at] = RandomWord(rng); break;
                case 2: words.insert(words.begin() + static_cast<std::ptrdiff_t>(at), RandomWord(rng)); break;
                case 3: words.erase(words.begin() + static_cast<std::ptrdiff_t>(at)); break;
                default: words[at] = (words[at] & 0xFF00FFFFu) | ((rng() & 0xFF) << 16); break;  // types
            }
        }
        return words;
    }

    // One run: the verdict, then the run when the code is accepted.
    void RunOne(std::vector<uint32_t> words, bool* accepted) {
        ResetErrors();
        g_Pumps = 0;
        VMBuffer code(reinterpret_cast<uint8_t*>(words.data()), static_cast<uint32_t>(words.size() * 4));
        VMVerifyError error;
        *accepted = VM_VerifyCode(&code, &error);
        Value result;
        VM_Exec("fuzz", nullptr, nullptr, &code, &result, nullptr, nullptr);
        Value_Free(&result);
        if (!*accepted) {
            // A refused buffer never runs: its report is the verifier's.
            EXPECT_NE(LastVMError().find("at " + std::to_string(error.offset)), std::string::npos) << LastVMError();
        }
        ScriptArguments.count = 0;
        if (g_GlobalVariables) g_GlobalVariables->Clear();
        g_RunState.newRoom = -1;  // game_end may have run
        if (*accepted) RunWithCallsSwapped(words, code);
    }

    // The accepted buffer again, its calls now naming real built-ins whose
    // declared count differs from the call's (the cached verdict stands, as for
    // code changed after it was verified): the run-time check must stop each.
    void RunWithCallsSwapped(std::vector<uint32_t>& words, VMBuffer& code) {
        bool swapped = false;
        for (size_t k = 0; k + 1 < words.size(); k += VM_InstructionSize(words[k]) / 4) {
            if (VM_Opcode(words[k]) != VM_CALL || VM_InstructionSize(words[k]) != 8) continue;
            for (int32_t id : fixedCount_)
                if (g_BuiltinFunctions[id].argumentCount != static_cast<int32_t>(words[k] & 0xFFFF)) {
                    words[k + 1] = static_cast<uint32_t>(id);
                    swapped = true;
                    break;
                }
        }
        if (!swapped) return;
        ResetErrors();
        g_Pumps = 0;
        Value result;
        VM_Exec("fuzz", nullptr, nullptr, &code, &result, nullptr, nullptr);
        Value_Free(&result);
        ScriptArguments.count = 0;
        if (g_GlobalVariables) g_GlobalVariables->Clear();
        g_RunState.newRoom = -1;
        ++swappedRuns_;
    }
    int swappedRuns_ = 0;
    std::vector<int32_t> fixedCount_;

    std::vector<std::vector<uint32_t>> seeds_;
    std::vector<std::string> strings_;
    std::vector<uint32_t> refs_;
    std::vector<int32_t> functions_;
};

TEST_F(VMFuzz, SeedsAreAccepted) {
    for (size_t k = 0; k < seeds_.size(); ++k) {
        VMBuffer code(reinterpret_cast<uint8_t*>(seeds_[k].data()), static_cast<uint32_t>(seeds_[k].size() * 4));
        VMVerifyError error;
        EXPECT_TRUE(VM_VerifyCode(&code, &error)) << kSeeds[k] << "\n" << error.offset << ": " << error.message;
    }
}

// Items left on the stack by a run that stops early (an error, ret or exit
// below other items) are not released: that is a leak, not a fault of safety,
// and this test is about safety, so the runs' blocks are kept out of the leak
// report.
TEST_F(VMFuzz, RandomAndMutatedCodeRunsOrIsRefused) {
    std::mt19937 rng(20240611);
    int accepted = 0, refused = 0;
    for (int n = 0; n < 4000; ++n) {
        std::vector<uint32_t> words = n % 2 ? RandomProgram(rng) : Mutant(rng);
        Tame(words, rng);
        bool ok = false;
        RunOne(words, &ok);
        (ok ? accepted : refused) += 1;
    }
    // Both kinds of verdict are exercised, and calls of real built-ins with wrong counts.
    EXPECT_GT(accepted, 200);
    EXPECT_GT(refused, 200);
    EXPECT_GT(swappedRuns_, 50);
}

struct ScanRefusal {
    std::string message;
};
[[noreturn]] void ThrowScanRefusal(const char* message) { throw ScanRefusal{message ? message : ""}; }

// The load-time scan over one code entry holding `words`: "" when it accepts
// them, else its message.
std::string ScanRefusalOf(const std::vector<uint32_t>& words) {
    std::vector<uint32_t> chunk = {1, 8, 0, static_cast<uint32_t>(words.size() * 4)};
    chunk.insert(chunk.end(), words.begin(), words.end());
    const uint8_t* savedImage = Form_ImageBase();
    const size_t savedSize = Form_ImageSize();
    Form_SetImage(reinterpret_cast<uint8_t*>(chunk.data()), chunk.size() * 4);
    Form_SetCorruptHandler(ThrowScanRefusal);
    std::string refusal;
    try {
        CODE_Scan(0, static_cast<uint32_t>(chunk.size() * 4));
    } catch (const ScanRefusal& r) {
        refusal = r.message.empty() ? "refused" : r.message;
    }
    Form_SetCorruptHandler(nullptr);
    Form_SetImage(const_cast<uint8_t*>(savedImage), savedSize);
    return refusal;
}

// The scan at load and the verifier follow one rule for every instruction: code
// the verifier accepts is never refused by the scan (string indices aside, which
// only the scan can check against the file's table). The seeds hold a popenv
// break-out, which the scan once took for a branch out of the code.
TEST_F(VMFuzz, AcceptedCodePassesTheLoadScan) {
    std::mt19937 rng(20261215);
    int accepted = 0;
    for (int n = 0; n < 6000; ++n) {
        std::vector<uint32_t> words = n < static_cast<int>(seeds_.size()) ? seeds_[n]
                                      : n % 2                           ? RandomProgram(rng)
                                                                        : Mutant(rng);
        Tame(words, rng);
        VMBuffer code(reinterpret_cast<uint8_t*>(words.data()), static_cast<uint32_t>(words.size() * 4));
        if (!VM_VerifyCode(&code)) continue;
        ++accepted;
        const std::string refusal = ScanRefusalOf(words);
        if (refusal.find("string index") != std::string::npos) continue;
        ASSERT_EQ(refusal, "") << "program " << n;
    }
    EXPECT_GT(accepted, 300);
}

// A verdict is kept with its buffer; a buffer whose size changed is checked anew.
TEST_F(VMFuzz, VerdictIsCachedPerBuffer) {
    std::vector<uint32_t> words = Assemble("push.e 1\nconv.i.v");
    const std::vector<uint32_t> bad = Assemble("add.i.i");
    VMBuffer code(reinterpret_cast<uint8_t*>(words.data()), 8);
    EXPECT_TRUE(VM_VerifyCode(&code));
    words[0] = bad[0];
    EXPECT_TRUE(VM_VerifyCode(&code));  // the cached verdict
    code.m_size = 4;
    EXPECT_FALSE(VM_VerifyCode(&code));
    EXPECT_EQ(code.m_verdict, -1);
}

}  // namespace

namespace {

struct Refusal {
    const char* name;
    const char* program;
    const char* expected;  // the start of the report
};

// The type confusions that crashed the interpreter before code was verified,
// each refused before any of it runs.
const Refusal kRefusals[] = {
    {"IntPoppedAsString", "push.e 1\npopz.s", "Bytecode malformed at 4 - a int item is used as string"},
    {"RawIntAsValue", "push.e 1\nret.v", "Bytecode malformed at 4 - a int item is used as Value"},
    {"StringAsValueArgument", "push.s \"a\"\ncall.i vmtest_text 1",
     "Bytecode malformed at 8 - a string item is used as Value"},
    {"DupOfScalarsOverString", "push.s \"a\"\npush.e 1\ndup.i 1", "Bytecode malformed at 12 - dup.int meets a string"},
    {"JoinWithDifferentKinds", "push.b 1\nbt s\npush.e 1\nb j\ns:\npush.s \"a\"\nj:\npopz.i",
     "Bytecode malformed at 20 - the stack differs where two paths meet at 28"},
    {"LoopThatPushes", "top:\npush.e 1\nb top", "Bytecode malformed at 4 - the stack differs where two paths meet at 0"},
    {"BranchIntoOperand", "push.i 5\nword 0xB7FFFFFF\npopz.i", "Bytecode malformed at 8 - branch to 4 does not land"},
    {"ExchangeDropsString", "push.s \"a\"\npop.e.i 0 2", "Bytecode malformed at 8 - a stack exchange drops a string"},
    {"WithFrameAsInt", "push.e -1\npushenv e\nb:\npopz.i\ne:\npopenv b", "Bytecode malformed at 8 - a with frame item"},
    {"PushWithoutOperand", "word 0x00000000", "Bytecode malformed at 0 - push without its operand"},
    // A built-in called with another count than it declares would read past the call's items.
    {"BuiltinWithoutItsArguments", "call.i event_perform_object 0\npopz.v",
     "Bytecode malformed at 0 - call of event_perform_object with 0 arguments; it takes 3"},
    {"BuiltinWithTooFewArguments", "push.e 1\nconv.i.v\ncall.i vmtest_arg 0\npopz.v\npopz.v",
     "Bytecode malformed at 8 - call of vmtest_arg with 0 arguments; it takes 1"},
    {"BuiltinWithTooManyArguments", "push.e 1\nconv.i.v\npush.e 2\nconv.i.v\ncall.i vmtest_text 2\npopz.v",
     "Bytecode malformed at 16 - call of vmtest_text with 2 arguments; it takes 0"},
};

// The run-time check: a call whose function changed after the code was verified
// (the verdict is cached with the buffer) is stopped before the routine runs.
struct Swap {
    const char* name;
    const char* program;  // verified as written: vmtest_sum takes any count
    const char* to;       // then its call names this built-in
    const char* expected;
};
const Swap kSwaps[] = {
    {"NoArguments", "call.i vmtest_sum 0\nret.v", "event_perform_object",
     "DoCall :: Execution Error - event_perform_object takes 3 arguments, not 0"},
    {"TooFew", "push.e 2\nconv.i.v\npush.e 1\nconv.i.v\ncall.i vmtest_sum 2\nret.v", "event_perform_object",
     "DoCall :: Execution Error - event_perform_object takes 3 arguments, not 2"},
    {"TooMany", "push.e 2\nconv.i.v\npush.e 1\nconv.i.v\ncall.i vmtest_sum 2\nret.v", "vmtest_text",
     "DoCall :: Execution Error - vmtest_text takes 0 arguments, not 2"},
};

class VMCallCountAtRunTime : public VMTest, public ::testing::WithParamInterface<Swap> {
protected:
    void SetUp() override {
        VMTest::SetUp();
        EnsureRunnerBuiltins();
    }
};

TEST_P(VMCallCountAtRunTime, StoppedBeforeTheRoutine) {
    const Swap& c = GetParam();
    std::vector<uint32_t> words = Assemble(c.program);
    VMBuffer code(reinterpret_cast<uint8_t*>(words.data()), static_cast<uint32_t>(words.size() * 4));
    ASSERT_TRUE(VM_VerifyCode(&code));
    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Find(c.to, &id));
    words[words.size() - 2] = static_cast<uint32_t>(id);  // the call's operand
    Value result;
    VM_Exec("swapped", nullptr, nullptr, &code, &result, nullptr, nullptr);
    Value_Free(&result);
    EXPECT_EQ(LastVMError().substr(0, std::strlen(c.expected)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Calls, VMCallCountAtRunTime, ::testing::ValuesIn(kSwaps),
                         [](const ::testing::TestParamInfo<Swap>& info) { return std::string(info.param.name); });

// Compiled game code calls built-ins by index with its own count: the same check.
TEST_F(VMTest, CompiledCodeCallWithAnotherCountIsRefused) {
    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Find("vmtest_arg", &id));
    Value result;
    VM_CallBuiltin(nullptr, nullptr, &result, 0, id, nullptr);
    EXPECT_EQ(LastVMError(), "Calling built-in function vmtest_arg with 0 arguments: it takes 1");
    Value_Free(&result);
}

// The read built-ins take an optional third argument (the legacy flag) and
// ds_map_create an optional bucket count: calls with it pass the verifier, the
// interpreter and the compiled-code entry and reach the routine; one more is refused.
TEST_F(VMTest, OptionalArgumentsOfTheDataStructureBuiltinsAreAccepted) {
    EnsureRunnerBuiltins();
    DS_FreeAll();
    struct Case {
        const char* name;
        int required;
    };
    const Case cases[] = {{"ds_stack_read", 2}, {"ds_queue_read", 2},    {"ds_list_read", 2}, {"ds_map_read", 2},
                          {"ds_priority_read", 2}, {"ds_grid_read", 2}, {"ds_map_create", 0}};
    auto program = [](const char* name, int argc) {
        std::string p;
        for (int k = 0; k < argc; ++k) p += "push.e 0\nconv.i.v\n";
        return p + "call.i " + name + " " + std::to_string(argc) + "\nret.v";
    };
    for (const Case& c : cases) {
        for (int argc : {c.required, c.required + 1}) {
            std::vector<uint32_t> words = Assemble(program(c.name, argc));
            VMBuffer code(reinterpret_cast<uint8_t*>(words.data()), static_cast<uint32_t>(words.size() * 4));
            EXPECT_TRUE(VM_VerifyCode(&code)) << c.name << " with " << argc << ": " << LastVMError();
        }
        std::vector<uint32_t> words = Assemble(program(c.name, c.required + 2));
        VMBuffer code(reinterpret_cast<uint8_t*>(words.data()), static_cast<uint32_t>(words.size() * 4));
        EXPECT_FALSE(VM_VerifyCode(&code)) << c.name;
        ResetErrors();
    }

    // Through the interpreter: ds_list_read with its flag refills the list.
    CDS_List* source = new CDS_List();
    Value seven;
    seven.real = 7;
    source->Add(&seven);
    const int32_t from = g_DSLists.Alloc(source);
    Value text;
    source->WriteToString(&text);
    const int32_t into = g_DSLists.Alloc(new CDS_List());
    const std::string pushId = "push.e " + std::to_string(into) + "\nconv.i.v\n";
    const std::string pushText = "push.s \"" + std::string(text.str) + "\"\nconv.s.v\n";
    const std::string flag = "push.e 0\nconv.i.v\n";
    // Arguments go on the stack last first.
    EXPECT_EQ(Run(flag + pushText + pushId + "call.i ds_list_read 3\npopz.v"), "untouched");
    EXPECT_EQ(LastVMError(), "");
    ASSERT_EQ(g_DSLists.Get(into)->Size(), 1);
    EXPECT_EQ(g_DSLists.Get(into)->Get(0)->real, 7.0);

    // Compiled code's entry: ds_map_create with a bucket count, ds_map_read with its flag.
    int32_t create = -1, read = -1;
    ASSERT_TRUE(Code_Function_Find("ds_map_create", &create));
    ASSERT_TRUE(Code_Function_Find("ds_map_read", &read));
    Value buckets, result;
    buckets.real = 64;
    Value* one[] = {&buckets};
    VM_CallBuiltin(nullptr, nullptr, &result, 1, create, one);
    EXPECT_EQ(LastVMError(), "");
    CDS_Map* map = DS_GetMap(static_cast<int32_t>(result.real));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->BucketCount(), 64);
    Value mapId, mapText, legacy;
    mapId.real = result.real;
    Value_SetString(&mapText, "2:4008:7879");
    legacy.real = 0;
    Value* three[] = {&mapId, &mapText, &legacy};
    VM_CallBuiltin(nullptr, nullptr, &result, 3, read, three);
    EXPECT_EQ(LastVMError(), "");
    EXPECT_EQ(map->Size(), 1);
    Value* four[] = {&mapId, &mapText, &legacy, &legacy};
    VM_CallBuiltin(nullptr, nullptr, &result, 4, read, four);
    EXPECT_EQ(LastVMError(), "Calling built-in function ds_map_read with 4 arguments: it takes 2");
    Value_Free(&mapText);
    Value_Free(&text);
    Value_Free(&result);
    (void)from;
    DS_FreeAll();
}

class VMRefusals : public VMTest, public ::testing::WithParamInterface<Refusal> {
protected:
    void SetUp() override {
        VMTest::SetUp();
        EnsureRunnerBuiltins();
    }
};

TEST_P(VMRefusals, ReportedBeforeAnythingRuns) {
    const Refusal& c = GetParam();
    EXPECT_EQ(Run(std::string(c.program) + "\ncall.i vmtest_record 0\npopz.v"), "untouched");
    EXPECT_EQ(LastVMError().substr(0, std::strlen(c.expected)), c.expected) << c.program;
    EXPECT_TRUE(RecordedSelves().empty());
}

INSTANTIATE_TEST_SUITE_P(Programs, VMRefusals, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace
