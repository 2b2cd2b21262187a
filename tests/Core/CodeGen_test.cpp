// Tests of the code generator: the instruction words it writes (listed
// readably), the string list, and a stack-height check of every path.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "CompileTestUtil.h"
#include "Files/Code/Code_Bytecode.h"
#include "Files/Code/Code_CodeGen.h"
#include "Files/Code/Code_VM.h"

namespace {

// Compiles short script texts and compares the bytecode with expected readable lines. The test
// fixture compiles a text, has CheckStack walk the paths from the first instruction, and then has
// Listing turn the words into strings for comparison. Both decoders step through the same buffer
// and must agree on instruction sizes, or operands would be taken for opcodes. The name table is
// indexed directly by opcode, so its order must follow the opcode numbers. Later tests look at the
// code object itself: its string list, its line table, what a failed compile leaves, and the
// growing write buffer.
const char* const NAMES[32] = {"push", "pop", "dup", "conv", "mul", "div", "rem", "mod", "add", "sub", "and",
                               "or", "xor", "neg", "not", "shl", "shr", "slt", "sle", "seq", "sne", "sge",
                               "sgt", "b", "bt", "bf", "call", "pushenv", "popenv", "ret", "exit", "popz"};

// Type 15 marks a push whose value sits in the low 16 bits of the word itself, so "push.e 1" has
// no operand after it. An unlisted type prints as its number, which makes it show up in a failed
// comparison.
std::string TypeLetter(int t) {
    switch (t) {
        case 0: return "d";
        case 1: return "f";
        case 2: return "i";
        case 3: return "l";
        case 4: return "b";
        case 5: return "v";
        case 6: return "s";
        case 15: return "e";
        default: return std::to_string(t);
    }
}

// The popenv that leaves a with early: type byte 0xF0, offset field otherwise 0.
bool IsLeave(uint32_t word) { return (word & 0xFFFFFFFFu) == 0xBCF00000u; }

// Only these operators carry two types. Neg (13) and not (14) lie between the two ranges and are
// left out because they take one operand; without that gap "not.b" would gain a second suffix.
bool UsesSecondType(int op) { return op == VM_POP || op == VM_CONV || (op >= 4 && op <= 12) || (op >= 15 && op <= 22); }

template <typename T>
T Read(const VMBuffer* b, uint32_t at) {
    // An operand that would run past the buffer reads as zero instead of touching memory outside
    // it. The copy through memcpy also lets an 8-byte value start at an offset that is only a
    // multiple of 4.
    T v{};
    if (at + sizeof v <= b->m_size) std::memcpy(&v, b->m_pBuffer + at, sizeof v);
    return v;
}

// The instance is either in the instruction word or on the stack, and the flag in the reference
// tells which. Instance ids are stored less 100000 to fit 16 bits: (100005).v holds 5 in the word
// and prints as v@100005.
std::string VarRef(uint32_t word, uint32_t ref) {
    std::string s = Code_Variable_GetName(static_cast<int32_t>(ref & VARREF_ID_MASK));
    if (ref & VARREF_INSTANCE_IN_WORD)
        s += "@" + std::to_string(VM_Field16(word) + ((ref & VARREF_INSTANCE_ID) ? 100000 : 0));
    else
        s += "@stack";
    // The flag says there is no index, so "[]" appears when it is clear. CheckStack reads the same
    // bit to decide whether an index is taken from the stack.
    if (!(ref & VARREF_NO_INDEX)) s += "[]";
    return s;
}

// One line per instruction: "push.e 1", "pop.v.i v@-6", "bf +4", "call.i 0,2".
std::vector<std::string> Listing(const VMBuffer* b) {
    std::vector<std::string> lines;
    if (!b) return lines;
    for (uint32_t at = 0; at + 4 <= b->m_size;) {
        uint32_t word = Read<uint32_t>(b, at);
        int op = VM_Opcode(word);
        std::string s = NAMES[op];
        // Branches show an offset instead of types. The offset counts 4-byte words from the branch
        // itself, not from the instruction after it. The leaving popenv goes nowhere, so it prints
        // a word in place of an offset.
        if (VM_IsBranch(word)) {
            if (IsLeave(word)) s += " leave";
            else s += (VM_BranchOffset(word) >= 0 ? " +" : " ") + std::to_string(VM_BranchOffset(word));
        } else {
            s += "." + TypeLetter(VM_Type1(word));
            if (UsesSecondType(op)) s += "." + TypeLetter(VM_Type2(word));
        }
        uint32_t operand = at + 4;
        if (op == VM_PUSH) {
            switch (VM_Type1(word)) {
                case VM_TYPE_SHORT: s += " " + std::to_string(VM_Field16(word)); break;
                case VM_TYPE_INT: s += " " + std::to_string(Read<int32_t>(b, operand)); break;
                case VM_TYPE_LONG: s += " " + std::to_string(Read<int64_t>(b, operand)); break;
                case VM_TYPE_DOUBLE: s += " " + NumberText(Read<double>(b, operand)); break;
                case VM_TYPE_STRING: {
                    int32_t index = Read<int32_t>(b, operand);
                    // A string push holds an index into the buffer's own string list. An index
                    // outside the list prints as "?", so a bad one fails the comparison rather
                    // than reading past the array.
                    s += " \"" + std::string(index >= 0 && index < b->m_stringCount ? b->m_pStrings[index] : "?") + "\"";
                    break;
                }
                case VM_TYPE_VAR: s += " " + VarRef(word, Read<uint32_t>(b, operand)); break;
                default: break;
            }
        } else if (op == VM_POP) {
            s += " " + VarRef(word, Read<uint32_t>(b, operand));
        } else if (op == VM_CALL) {
            s += " " + std::to_string(Read<int32_t>(b, operand)) + "," + std::to_string(word & 0xFFFF);
        }
        lines.push_back(s);
        // Branches are stepped over as exactly 4 bytes, apart from VM_InstructionSize, which
        // serves the rest. CheckStack makes the same split, and the two must stay alike.
        at += VM_IsBranch(word) ? 4 : VM_InstructionSize(word);
    }
    return lines;
}

// Follows every path through the code counting the items on the value stack
// (with-frames aside). Empty when the height is the same wherever paths meet,
// never negative, and finalHeight at the end; otherwise what went wrong.
std::string CheckStack(const VMBuffer* b, int finalHeight = 0) {
    if (!b) return "";
    std::map<uint32_t, int> seen;
    // Holds branch targets still to be followed, each with the height on arrival. The inner loop
    // runs one path straight on until it ends or reaches an offset already visited, which is also
    // what makes loops in the bytecode terminate.
    std::vector<std::pair<uint32_t, int>> work{{0, 0}};
    while (!work.empty()) {
        auto [at, depth] = work.back();
        work.pop_back();
        for (;;) {
            // Landing exactly on the size is a normal end: the bf of an if without else jumps
            // there when nothing follows it. Only this exit compares the height with finalHeight.
            if (at == b->m_size) {
                if (depth != finalHeight) return "height " + std::to_string(depth) + " at the end";
                break;
            }
            if (at > b->m_size) return "ran past the end";
            auto it = seen.find(at);
            if (it != seen.end()) {
                if (it->second != depth)
                    return "heights " + std::to_string(it->second) + " and " + std::to_string(depth) + " meet at " +
                           std::to_string(at);
                break;
            }
            seen[at] = depth;
            uint32_t word = Read<uint32_t>(b, at);
            int op = VM_Opcode(word);
            uint32_t next = at + (VM_IsBranch(word) ? 4 : VM_InstructionSize(word));
            // Worked out for every instruction but used only when jumps is set. A branch to before
            // the start wraps to a huge unsigned offset, so it is reported as having run past the
            // end.
            uint32_t target = static_cast<uint32_t>(static_cast<int32_t>(at) + 4 * VM_BranchOffset(word));
            bool jumps = false, falls = true;
            switch (op) {
                case VM_PUSH:
                case VM_POP: {
                    if (VM_Type1(word) == VM_TYPE_VAR || op == VM_POP) {
                        uint32_t ref = Read<uint32_t>(b, at + 4);
                        // An instance that is not in the word and an index that is present are
                        // each taken from the stack. Reading a@stack[] thus removes two items and
                        // adds one, for a net change of -1.
                        if (!(ref & VARREF_INSTANCE_IN_WORD)) --depth;
                        if (!(ref & VARREF_NO_INDEX)) --depth;
                    }
                    depth += op == VM_PUSH ? 1 : -1;
                    break;
                }
                // The low 16 bits hold the number of extra items copied, so a plain dup with 0
                // there adds one.
                case VM_DUP: depth += 1 + (word & 0xFFFF); break;
                case VM_CONV: case VM_NEG: case VM_NOT: break;
                case VM_B: jumps = true; falls = false; break;
                case VM_BT: case VM_BF: --depth; jumps = true; break;
                // A call takes its arguments, counted in the low 16 bits, and leaves one result.
                // For "call.i 0,2" the change is 1 - 2 = -1.
                case VM_CALL: depth += 1 - static_cast<int>(word & 0xFFFF); break;
                // Takes the instance off the value stack, then either enters the body or jumps to
                // the closing popenv when there is nobody to run it for. Both ways carry the same
                // height.
                case VM_PUSHENV: --depth; jumps = true; break;
                case VM_POPENV: jumps = !IsLeave(word); break;
                // These end the path with no height check, so a return from inside a repeat or
                // switch may leave the counter or switch value on the stack.
                case VM_RET: case VM_EXIT: falls = false; break;
                case VM_POPZ: --depth; break;
                default: --depth; break;  // binary operators
            }
            if (depth < 0) return "stack underflow at " + std::to_string(at);
            if (jumps) work.push_back({target, depth});
            if (!falls) break;
            at = next;
        }
    }
    return "";
}

class CodeGenTest : public CompilerTest {
protected:
    // The caller owns the returned source and must keep it alive while using the code reached
    // through it. The check is an EXPECT because GoogleTest's ASSERT macros cannot be used in a
    // function that returns a value.
    std::unique_ptr<SourceCode> Compile(const std::string& text, bool expression = false) {
        auto source = std::make_unique<SourceCode>(text, expression);
        EXPECT_TRUE(source->Compile()) << text << ": " << LastReported();
        return source;
    }
    std::vector<std::string> List(const std::string& text, bool expression = false) {
        auto source = Compile(text, expression);
        // A statement text must leave the stack empty, while an expression must leave exactly its
        // one value.
        EXPECT_EQ(CheckStack(source->code->m_pCode, expression ? 1 : 0), "") << text;
        return Listing(source->code->m_pCode);
    }
};

using Lines = std::vector<std::string>;

// The push form follows the size of the constant: -32768 still fits the signed 16 bits of push.e,
// 40000 needs push.i, and 5000000000 is beyond 32 bits and needs push.l.
TEST_F(CodeGenTest, AssignmentsOfConstants) {
    struct Case {
        const char* text;
        Lines lines;
    } cases[] = {
        {"v = 1", {"push.e 1", "pop.v.i v@-6"}},
        {"v = -32768", {"push.e -32768", "pop.v.i v@-6"}},
        {"v = 40000", {"push.i 40000", "pop.v.i v@-6"}},
        {"v = 5000000000", {"push.l 5000000000", "pop.v.l v@-6"}},
        {"v = 1.5", {"push.d 1.5", "pop.v.d v@-6"}},
        {"v = 'hi'", {"push.s \"hi\"", "pop.v.s v@-6"}},
        {"global.v = other.w", {"push.v w@-2", "pop.v.v v@-5"}},
        {"var l; l = 2", {"push.e 2", "pop.v.i l@-7"}},
        {"(100005).v = 1", {"push.e 1", "pop.v.i v@100005"}},
        // Instances that do not fit in the word's 16 bits go on the stack.
        {"(200000).v = 1", {"push.e 1", "push.i 200000", "pop.v.i v@stack"}},
        {"(40000).v = 1", {"push.e 1", "push.i 40000", "pop.v.i v@stack"}},
    };
    for (const Case& c : cases) EXPECT_EQ(List(c.text), c.lines) << c.text;
}

// In a two-type suffix the right operand, on top of the stack, comes first: 1.5 - a gives sub.v.d.
// A comparison yields b and is converted to i before arithmetic. Call arguments are pushed last to
// first, and an unused result is dropped by popz. Two indices become one number, i * 32000 + j.
TEST_F(CodeGenTest, OperatorsAndCoercions) {
    struct Case {
        const char* text;
        Lines lines;
    } cases[] = {
        {"v += a < b", {"push.v v@-6", "push.v a@-6", "push.v b@-6", "slt.v.v", "conv.b.i", "add.i.v", "pop.v.v v@-6"}},
        {"v |= 1.5", {"push.v v@-6", "push.d 1.5", "conv.d.i", "or.i.v", "pop.v.v v@-6"}},
        {"v = a and 1", {"push.v a@-6", "conv.v.b", "push.e 1", "conv.i.b", "and.b.b", "pop.v.b v@-6"}},
        {"v = a | 2.5", {"push.v a@-6", "conv.v.i", "push.d 2.5", "conv.d.i", "or.i.i", "pop.v.i v@-6"}},
        {"v = 1.5 - a", {"push.d 1.5", "push.v a@-6", "sub.v.d", "pop.v.v v@-6"}},
        {"v = (a < b) * 2", {"push.v a@-6", "push.v b@-6", "slt.v.v", "conv.b.i", "push.e 2", "mul.i.i", "pop.v.i v@-6"}},
        {"v = not a", {"push.v a@-6", "conv.v.b", "not.b", "pop.v.b v@-6"}},
        {"v = ~a", {"push.v a@-6", "conv.v.i", "not.i", "pop.v.i v@-6"}},
        {"v = -a", {"push.v a@-6", "neg.v", "pop.v.v v@-6"}},
        {"v = a[i, j]",
         {"push.e -6", "push.v i@-6", "conv.v.i", "push.i 32000", "mul.i.i", "push.v j@-6", "conv.v.i", "add.i.i",
          "push.v a@stack[]", "pop.v.v v@-6"}},
        {"a[1] = 2", {"push.e 2", "push.e -6", "push.e 1", "pop.v.i a@stack[]"}},
        {"sum(1, 'a')", {"push.s \"a\"", "conv.s.v", "push.e 1", "conv.i.v", "call.i 0,2", "popz.v"}},
    };
    for (const Case& c : cases) EXPECT_EQ(List(c.text), c.lines) << c.text;
    // An expression must end as type v. Adding to a variable already gives v, but the b of a
    // comparison needs a closing conversion.
    EXPECT_EQ(List("a + 1", true), (Lines{"push.v a@-6", "push.e 1", "add.i.v"}));
    EXPECT_EQ(List("a < 1", true), (Lines{"push.v a@-6", "push.e 1", "slt.i.v", "conv.b.v"}));
}

// The repeat counter stays on the stack: sle skips the loop when it is 0 or less, and continue
// jumps to the subtraction so that the count still drops. In the with that has a break, the break
// lands on "popenv leave", while the normal end jumps over it with "b +2".
TEST_F(CodeGenTest, Statements) {
    struct Case {
        const char* text;
        Lines lines;
    } cases[] = {
        {"if a v = 1", {"push.v a@-6", "conv.v.b", "bf +4", "push.e 1", "pop.v.i v@-6"}},
        {"if a v = 1 else v = 2",
         {"push.v a@-6", "conv.v.b", "bf +5", "push.e 1", "pop.v.i v@-6", "b +4", "push.e 2", "pop.v.i v@-6"}},
        {"while a break", {"push.v a@-6", "conv.v.b", "bf +3", "b +2", "b -5"}},
        {"do continue until a", {"b +1", "push.v a@-6", "conv.v.b", "bf -4"}},
        {"repeat 3 continue",
         {"push.e 3", "dup.i", "push.i 0", "sle.i.i", "bt +8", "b +1", "push.i 1", "sub.i.i", "dup.i", "conv.i.b",
          "bt -6", "popz.i"}},
        {"with (all) v = 1", {"push.e -3", "pushenv +4", "push.e 1", "pop.v.i v@-6", "popenv -3"}},
        {"with (all) break", {"push.e -3", "pushenv +2", "b +3", "popenv -1", "b +2", "popenv leave"}},
        {"exit", {"exit.i"}},
        {"return 1", {"push.e 1", "conv.i.v", "ret.v"}},
        {"var a; globalvar g; ;", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(List(c.text), c.lines) << c.text;
}

TEST_F(CodeGenTest, SwitchFallsThroughAndEndsAtItsLabel) {
    EXPECT_EQ(List("switch v { case 1: a = 1 case 2: a = 2; break; case 3: }"),
              (Lines{"push.v v@-6",                              // byte 0
                     "dup.v", "push.e 1", "seq.i.v", "bt +10",   // 8: to case 1 at 60
                     "dup.v", "push.e 2", "seq.i.v", "bt +9",    // 24: to case 2 at 72
                     "dup.v", "push.e 3", "seq.i.v", "bt +9",    // 40: to End at 88
                     "b +8",                                     // 56: no match
                     "push.e 1", "pop.v.i a@-6",                 // 60: case 1 falls through
                     "push.e 2", "pop.v.i a@-6", "b +1",         // 72: case 2, break
                     "popz.v"}));                                // 88: End, where case 3 lands
    // With only a default, "b +2" at byte 8 goes to the body at 16. The "b +4" at 12 is the
    // no-match branch and goes to the popz at 28.
    EXPECT_EQ(List("switch v { default: a = 1 }"), (Lines{"push.v v@-6", "b +2", "b +4", "push.e 1", "pop.v.i a@-6", "popz.v"}));
}

// A continue inside a switch leaves the switch value behind unless it is
// popped first: the loop's counter (repeat) or with-frame then goes wrong.
TEST_F(CodeGenTest, ContinueInsideSwitchPopsTheSwitchValue) {
    // The third text nests two switches inside one loop, so its continue must drop two values. In
    // the last, the inner repeat lies inside the outer switch, so continue drops only the value of
    // w and must leave that of v.
    const char* texts[] = {
        "repeat 3 { switch v { case 1: continue; case 2: break } a = 1 }",
        "while a { switch v { case 1: continue } }",
        "do { switch v { case 1: switch w { case 2: continue } } } until a",
        "for (i = 0; i < 3; i += 1) switch v { default: continue }",
        "with (all) switch v { case 1: continue }",
        "repeat 2 with (all) switch v { case 1: repeat 2 { switch w { case 2: continue } } }",
    };
    for (const char* text : texts) {
        auto source = Compile(text);
        EXPECT_EQ(CheckStack(source->code->m_pCode), "") << text;
    }
    // The pop comes right before the branch.
    Lines lines = List("while a switch v { case 1: continue }");
    // Stops the test here if the listing is too short, since the next checks index it directly.
    // Entries 0 to 8 are the loop test, the switch value, its one comparison and the no-match
    // branch.
    ASSERT_GE(lines.size(), 11u);
    EXPECT_EQ(lines[9], "popz.v");
    EXPECT_EQ(lines[10].substr(0, 3), "b -");
    // Without a loop, continue has nowhere to go and emits nothing.
    EXPECT_EQ(List("continue break"), Lines{});
}

TEST_F(CodeGenTest, EmptyProgramHasNoBytecode) {
    for (const char* text : {"", ";", "var a"}) {
        SourceCode source(text, false);
        ASSERT_TRUE(source.Compile()) << text;
        // Null code alone does not mean failure: m_compiled tells an empty program from one that
        // did not compile, which also leaves null code.
        EXPECT_TRUE(source.code->m_compiled);
        EXPECT_EQ(source.code->m_pCode, nullptr) << text;
    }
}

// Literals are listed in order of use with repeats kept, so "one" takes both slot 0 and slot 2.
TEST_F(CodeGenTest, StringLiteralsLiveInTheCodesOwnList) {
    auto source = Compile("a = 'one'; b = \"two\" + 'three'; c = 'one'");
    VMBuffer* code = source->code->m_pCode;
    ASSERT_NE(code, nullptr);
    ASSERT_EQ(code->m_stringCount, 3);  // "two" + "three" folded into one
    EXPECT_STREQ(code->m_pStrings[0], "one");
    EXPECT_STREQ(code->m_pStrings[1], "twothree");
    EXPECT_STREQ(code->m_pStrings[2], "one");
    EXPECT_EQ(Listing(code)[2], "push.s \"twothree\"");
    EXPECT_EQ(source->code->m_pSource, source->code->m_pText);
    // One line-table entry a statement: its first instruction and its place in the text.
    ASSERT_NE(source->code->m_pLineTable, nullptr);
    // The table's size is in bytes and its buffer is an array of VMDebugEntry, so three statements
    // give three entries.
    ASSERT_EQ(source->code->m_pLineTable->m_size, 3 * sizeof(VMDebugEntry));
    const auto* entries = reinterpret_cast<const VMDebugEntry*>(source->code->m_pLineTable->m_pBuffer);
    const std::string text = source->code->m_pText;
    EXPECT_EQ(entries[0].codeOffset, 0);
    EXPECT_EQ(entries[0].sourcePosition, 0);
    EXPECT_GT(entries[1].codeOffset, entries[0].codeOffset);
    EXPECT_EQ(entries[1].sourcePosition, static_cast<int32_t>(text.find("b =")));
    EXPECT_GT(entries[2].codeOffset, entries[1].codeOffset);
    EXPECT_EQ(entries[2].sourcePosition, static_cast<int32_t>(text.find("c =")));
}

// Arguments are generated last to first, so each level has 15 values waiting when its nested first
// argument is reached. The innermost 1 comes after 100 * 15 = 1500 of them.
TEST_F(CodeGenTest, TypeStackOverflowIsACompileError) {
    std::string text = "v = ";
    const int levels = 100;
    for (int i = 0; i < levels; ++i) text += "sum(";
    text += "1";
    for (int i = 0; i < levels; ++i) text += ",1,1,1,1,1,1,1,1,1,1,1,1,1,1,1)";
    SourceCode source(text, false);
    EXPECT_FALSE(source.Compile());
    EXPECT_EQ(LastReported(), "Code is nested too deeply.");
    EXPECT_FALSE(source.code->m_compiled);
    EXPECT_EQ(source.code->m_pCode, nullptr);
}

// The thousand words fill 4000 bytes, so a buffer begun at 16 must grow many times. The double
// then lies at 4000, the 64-bit value at 4008 and the bool, written as a full 4-byte word, at
// 4016.
TEST_F(CodeGenTest, WriteBufferGrowsAndKeepsWords) {
    VMWriteBuffer buffer(16);
    for (uint32_t i = 0; i < 1000; ++i) buffer.WriteInt32(static_cast<int32_t>(i));
    buffer.WriteDouble(1.5);
    buffer.WriteInt64(-2);
    buffer.WriteBool(true);
    buffer.Finish();
    ASSERT_EQ(buffer.m_size, 4000u + 8 + 8 + 4);
    EXPECT_EQ(Read<int32_t>(&buffer, 3996), 999);
    EXPECT_EQ(Read<double>(&buffer, 4000), 1.5);
    EXPECT_EQ(Read<int64_t>(&buffer, 4008), -2);
    EXPECT_EQ(Read<int32_t>(&buffer, 4016), 1);
    EXPECT_FALSE(buffer.Failed());
    VMWriteBuffer huge(16);
    // One byte over the limit is refused, and the refusal stays recorded in Failed for a later
    // check.
    EXPECT_FALSE(huge.Reserve(CODEGEN_MAX_BYTES + 1));
    EXPECT_TRUE(huge.Failed());
}

}  // namespace
