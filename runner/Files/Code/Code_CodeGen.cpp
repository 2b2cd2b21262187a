// The code generator and its write buffer.
#include "Files/Code/Code_CodeGen.h"

#include <cstring>

#include "Files/Base/Common.h"
#include "Files/Code/Code_Bytecode.h"
#include "Files/Code/Code_Node.h"
#include "Files/Code/Code_Token.h"
#include "Files/Value/Code_Error.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"

// ---- VMWriteBuffer -----------------------------------------------------------

VMWriteBuffer::VMWriteBuffer(uint32_t capacity) {
    // Reserve grows the buffer by doubling, and doubling zero would never end, so the capacity is
    // at least one word.
    if (capacity < 4) capacity = 4;
    m_size = capacity;
    m_pBuffer = static_cast<uint8_t*>(MemoryManager_Alloc(capacity, __FILE__, __LINE__, true));
    m_pWrite = m_pBuffer;
}

// Frees the string copies one by one before the array that holds them, so nobody may keep a
// pointer into either after the buffer is deleted.
VMWriteBuffer::~VMWriteBuffer() {
    MemoryManager_Free(m_pBuffer);
    for (int32_t i = 0; i < m_stringCount; ++i) MemoryManager_Free(m_pStrings[i]);
    MemoryManager_Free(m_pStrings);
}

// Makes room for the given number of bytes at the write position. Failure is sticky: once the
// limit is passed, each later write is dropped, so callers can go on emitting and test Failed() at
// the end.
bool VMWriteBuffer::Reserve(uint32_t bytes) {
    if (m_failed) return false;
    uint32_t offset = Offset();
    // The request is tested alone first, so that a huge value cannot wrap the sum and slip under
    // the limit.
    if (bytes > CODEGEN_MAX_BYTES || offset + bytes > CODEGEN_MAX_BYTES) {
        m_failed = true;
        return false;
    }
    // Doubles until the free part is large enough. With a capacity of 4, 4 bytes written and 8
    // wanted, it goes to 8 (4 free) and then to 16 (12 free).
    while (m_size - offset < bytes) {
        uint32_t capacity = m_size * 2;
        auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(capacity, __FILE__, __LINE__, true));
        std::memcpy(block, m_pBuffer, offset);
        MemoryManager_Free(m_pBuffer);
        m_pBuffer = block;
        m_size = capacity;
        // The write position pointed into the freed block, so it is rebuilt from the saved offset.
        m_pWrite = m_pBuffer + offset;
    }
    return true;
}

// The other Write methods end here, so the space check and the sticky failure apply to them too. A
// write goes in whole or not at all.
void VMWriteBuffer::WriteWords(int count, const uint32_t* words) {
    if (count <= 0 || !Reserve(static_cast<uint32_t>(count) * 4)) return;
    std::memcpy(m_pWrite, words, static_cast<size_t>(count) * 4);
    m_pWrite += static_cast<size_t>(count) * 4;
}

void VMWriteBuffer::WriteDouble(double value) {
    uint32_t words[2];
    std::memcpy(words, &value, 8);
    WriteWords(2, words);
}

void VMWriteBuffer::WriteInt32(int32_t value) {
    uint32_t word = static_cast<uint32_t>(value);
    WriteWords(1, &word);
}

// The low word goes first, as the little-endian bytecode format wants.
void VMWriteBuffer::WriteInt64(int64_t value) {
    uint32_t words[2] = {static_cast<uint32_t>(value), static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32)};
    WriteWords(2, words);
}

void VMWriteBuffer::WriteBool(bool value) { WriteInt32(value ? 1 : 0); }

// Stores a private copy of the text and returns its index, which becomes the operand of a string
// push. Equal texts are not merged: each call takes a new index. Null is stored as an empty
// string.
int32_t VMWriteBuffer::AddString(const char* text) {
    if (m_stringCount == m_stringCapacity) {
        m_stringCapacity = m_stringCapacity ? m_stringCapacity * 2 : 4;
        MemoryManager_SetLengthT(m_pStrings, static_cast<size_t>(m_stringCapacity), __FILE__, __LINE__);
    }
    char* copy = nullptr;
    String_Assign(&copy, text ? text : "");
    m_pStrings[m_stringCount] = copy;
    return m_stringCount++;
}

// Cuts m_size from the capacity down to the bytes really written, so it belongs after the last
// write.
void VMWriteBuffer::Finish() { m_size = Offset(); }

// Fixups remain only when the label was never placed, for example when generation stopped at an
// error; PlaceLabel frees those it patches.
CodeLabel::~CodeLabel() {
    for (CodeLabelFixup* f = fixups; f;) {
        CodeLabelFixup* next = f->next;
        MemoryManager_Free(f);
        f = next;
    }
}

// ---- Emitting --------------------------------------------------------------------

namespace {

constexpr int32_t T_D = VM_TYPE_DOUBLE, T_I = VM_TYPE_INT, T_L = VM_TYPE_LONG, T_B = VM_TYPE_BOOL,
                  T_V = VM_TYPE_VAR, T_S = VM_TYPE_STRING, T_E = VM_TYPE_SHORT;
// These instructions carry neither an operand nor a branch offset, so their top byte is the bare
// opcode with no flag bits.
constexpr uint8_t TOP_CONV = VM_CONV, TOP_NEG = VM_NEG, TOP_NOT = VM_NOT, TOP_SUB = VM_SUB, TOP_MUL = VM_MUL,
                  TOP_ADD = VM_ADD, TOP_SEQ = VM_SEQ, TOP_SLE = VM_SLE;

// Packs an ordinary instruction word. Top byte 0xC0, t1 = 15, t2 = 0 and low = 5 give 0xC00F0005,
// a push of the 16-bit immediate 5.
uint32_t Word(uint8_t top, int32_t t1, int32_t t2, uint32_t low) {
    return static_cast<uint32_t>(top) << 24 | static_cast<uint32_t>(t2 & 15) << 20 |
           static_cast<uint32_t>(t1 & 15) << 16 | (low & 0xFFFF);
}

// Reports only the first error. The failed flag then makes Expression and Statement return at
// once, so one mistake does not set off a chain of messages.
void Fail(CodeGen* gen, const char* message) {
    if (gen->failed) return;
    gen->failed = true;
    Code_ReportError(gen->owner, 0, message);
}

// The type stack mirrors, at compile time, the types of values the generated code will have on its
// run-time stack. It emits nothing; each emitter must keep it in step with the instructions it
// writes.
void PushType(CodeGen* gen, int32_t type) {
    if (gen->depth == gen->capacity) {
        Fail(gen, "Code is nested too deeply.");
        return;
    }
    gen->typeStack[gen->depth++] = type;
    if (gen->depth > gen->maxDepth) gen->maxDepth = gen->depth;
}

// An empty stack gives T_E instead of reading below the array; this can happen after an expression
// node that generated nothing.
int32_t PopType(CodeGen* gen) { return gen->depth > 0 ? gen->typeStack[--gen->depth] : T_E; }

void Emit(CodeGen* gen, uint8_t top, int32_t type, uint32_t low = 0) {
    uint32_t w = Word(top, type, 0, low);
    gen->code->WriteWords(1, &w);
}

void Emit2(CodeGen* gen, uint8_t top, int32_t t1, int32_t t2, uint32_t low = 0) {
    uint32_t w = Word(top, t1, t2, low);
    gen->code->WriteWords(1, &w);
}

void Conv(CodeGen* gen, int32_t from, int32_t to) { Emit2(gen, TOP_CONV, from, to); }

// Converts the top item to `to` unless it is that type already.
int32_t ConvTopTo(CodeGen* gen, int32_t to) {
    // The type is taken off and put back even when no conv is written, so the depth is unchanged
    // for the caller.
    int32_t t = PopType(gen);
    if (t != to) Conv(gen, t, to);
    PushType(gen, to);
    return to;
}

// Fills in the 24-bit offset of a branch already written, keeping its top byte. The offset counts
// words from the branch word itself: a branch at byte 8 to byte 20 gets (20 - 8) / 4 = 3, and one
// from 20 back to 8 gets -3, stored as 0xFFFFFD.
void PatchBranch(CodeGen* gen, uint32_t branchOffset, int32_t target) {
    // After a failed write the branch word may not be in the buffer at all, so nothing is patched.
    if (gen->code->Failed()) return;
    int32_t words = (target - static_cast<int32_t>(branchOffset)) / 4;
    uint32_t word;
    std::memcpy(&word, gen->code->m_pBuffer + branchOffset, 4);
    word = (word & 0xFF000000u) | (static_cast<uint32_t>(words) & 0x00FFFFFFu);
    std::memcpy(gen->code->m_pBuffer + branchOffset, &word, 4);
}

// Writes a branch to a label that may not have a position yet. A placed label (a backward jump) is
// patched at once; otherwise the branch's offset joins the label's fixup list and PlaceLabel
// patches it later.
void EmitBranch(CodeGen* gen, uint8_t top, CodeLabel* label) {
    // The offset must be read before the word is written, since both the patch and the jump
    // distance refer to the start of the branch word.
    uint32_t at = gen->code->Offset();
    uint32_t w = static_cast<uint32_t>(top) << 24;
    gen->code->WriteWords(1, &w);
    if (label->placed) {
        PatchBranch(gen, at, label->position);
        return;
    }
    auto* f = static_cast<CodeLabelFixup*>(MemoryManager_Alloc(sizeof(CodeLabelFixup), __FILE__, __LINE__, false));
    f->next = label->fixups;
    f->offset = at;
    label->fixups = f;
}

// Binds the label to the current offset, patches the forward branches waiting for it and empties
// its list. Branches emitted afterwards find the label placed and need no fixup.
void PlaceLabel(CodeGen* gen, CodeLabel* label) {
    label->position = static_cast<int32_t>(gen->code->Offset());
    label->placed = true;
    for (CodeLabelFixup* f = label->fixups; f;) {
        PatchBranch(gen, f->offset, label->position);
        CodeLabelFixup* next = f->next;
        MemoryManager_Free(f);
        f = next;
    }
    label->fixups = nullptr;
}

// Installs a continue and a break label for a construct; restored by the destructor.
struct LabelScope {
    CodeGen* gen;
    CodeLabel* savedContinue;
    CodeLabel* savedBreak;
    LabelScope(CodeGen* g, CodeLabel* cont, CodeLabel* brk)
        : gen(g), savedContinue(g->continueLabel), savedBreak(g->breakLabel) {
        cont->outer = savedContinue;
        brk->outer = savedBreak;
        g->continueLabel = cont;
        g->breakLabel = brk;
    }
    ~LabelScope() {
        gen->continueLabel = savedContinue;
        gen->breakLabel = savedBreak;
    }
};

// Orders types for the result of arithmetic: var above double and long, and those above the rest.
int Rank(int32_t type) {
    switch (type) {
        case T_V: return 16;
        case T_D: case T_L: return 8;
        default: return 4;
    }
}
// The left type wins a tie. Int with double gives double, double with long keeps double, and
// anything with var gives var.
int32_t Wider(int32_t left, int32_t right) { return Rank(right) > Rank(left) ? right : left; }

// ---- Expressions ---------------------------------------------------------------------

void Expression(CodeGen* gen, const CodeNode* node);
// Declared early because the loops, with and switch generate their bodies through Statement, which
// in turn calls them.
void Statement(CodeGen* gen, const CodeNode* node);

// Pushes a literal in the form its value allows and records the resulting type. The word and its
// operand must be written back to back, because the interpreter reads the operand directly after
// the word.
void Constant(CodeGen* gen, const Value* value) {
    switch (value->Kind()) {
        case VALUE_STRING: {
            int32_t index = gen->code->AddString(value->str);
            Emit(gen, VM_TOP_PUSH, T_S);
            gen->code->WriteInt32(index);
            PushType(gen, T_S);
            return;
        }
        case VALUE_REAL: {
            double d = value->real;
            int64_t whole = Common_TruncToInt64(d);
            // A real with no fraction is pushed as an integer in the smallest form that holds it:
            // 5 goes into the word itself, 40000 into a 4-byte int operand and 5000000000 into an
            // 8-byte long. 0.5 truncates to 0, which differs, so it stays a double.
            if (static_cast<double>(whole) == d) {
                if (whole >= -32768 && whole <= 32767) {
                    Emit(gen, VM_TOP_PUSH, T_E, static_cast<uint32_t>(whole));
                    // The 16-bit immediate is only an encoding; the value is tracked as an int, so
                    // later conversions treat it like any other int.
                    PushType(gen, T_I);
                } else if (whole >= INT32_MIN && whole <= INT32_MAX) {
                    Emit(gen, VM_TOP_PUSH, T_I);
                    gen->code->WriteInt32(static_cast<int32_t>(whole));
                    PushType(gen, T_I);
                } else {
                    Emit(gen, VM_TOP_PUSH, T_L);
                    gen->code->WriteInt64(whole);
                    PushType(gen, T_L);
                }
                return;
            }
            Emit(gen, VM_TOP_PUSH, T_D);
            gen->code->WriteDouble(d);
            PushType(gen, T_D);
            return;
        }
        case VALUE_INT32:
            Emit(gen, VM_TOP_PUSH, T_I);
            gen->code->WriteInt32(value->v32);
            PushType(gen, T_I);
            return;
        case VALUE_INT64:
        case VALUE_PTR:
            Emit(gen, VM_TOP_PUSH, T_L);
            gen->code->WriteInt64(value->Kind() == VALUE_INT64 ? value->v64 : static_cast<int64_t>(value->ptr));
            PushType(gen, T_L);
            return;
        default: Fail(gen, "A constant of this kind cannot be compiled."); return;
    }
}

void PushInt(CodeGen* gen, int32_t value) {
    Emit(gen, VM_TOP_PUSH, T_I);
    gen->code->WriteInt32(value);
    PushType(gen, T_I);
}

// The 16-bit instance field and reference flags of a constant instance; false
// when the instance does not fit in the word (it is then pushed instead).
bool InstanceInWord(int32_t instance, uint32_t* low, uint32_t* flags) {
    int64_t stored = instance;
    *flags = VARREF_INSTANCE_IN_WORD;
    // Instance ids from the base upwards are stored relative to it, with a flag telling the
    // interpreter to add it back. Base + 5 is stored as 5, while -1 is stored as 0xFFFF without
    // the flag. Base + 40000 exceeds 32767 and must be pushed.
    if (instance >= TARGET_INSTANCE_BASE) {
        stored -= TARGET_INSTANCE_BASE;
        *flags |= VARREF_INSTANCE_ID;
    }
    if (stored < -32768 || stored > 32767) return false;
    *low = static_cast<uint32_t>(stored) & 0xFFFF;
    return true;
}

// Generates what a variable instruction takes from the stack (instance and
// index) and returns the instruction's 16-bit field and reference word.
void VariableOperands(CodeGen* gen, const CodeNode* node, uint32_t* low, uint32_t* ref) {
    uint32_t id = static_cast<uint32_t>(node->id) & VARREF_ID_MASK;
    uint32_t flags = 0;
    if (node->kind == NODE_VARIABLE_CONSTANT && InstanceInWord(node->instance, low, &flags)) {
        *ref = id | flags | VARREF_NO_INDEX;
        return;
    }
    *low = 0;
    // A constant instance that did not fit in the word is pushed as an int, and the field and
    // flags that InstanceInWord may have set are left out of the reference word.
    if (node->kind == NODE_VARIABLE_CONSTANT) {
        PushInt(gen, node->instance);
    } else {
        Expression(gen, &node->children[0]);
        ConvTopTo(gen, T_I);
    }
    // The variable instruction itself will take the instance, so it leaves the type stack here
    // although no pop is emitted.
    PopType(gen);
    if (node->kind == NODE_VARIABLE && node->childCount >= 2) {
        Expression(gen, &node->children[1]);
        ConvTopTo(gen, T_I);
        // Two indexes are folded into one int as first * ARRAY_ROW_STRIDE + second, so the
        // variable instruction takes a single index in either case.
        if (node->childCount == 3) {
            PushInt(gen, ARRAY_ROW_STRIDE);
            Emit2(gen, TOP_MUL, T_I, T_I);
            // The multiplication turns two ints into one, so one entry comes off; the addition
            // below does the same.
            PopType(gen);
            Expression(gen, &node->children[2]);
            ConvTopTo(gen, T_I);
            Emit2(gen, TOP_ADD, T_I, T_I);
            PopType(gen);
        }
        PopType(gen);
        *ref = id;
        return;
    }
    *ref = id | VARREF_NO_INDEX;
}

// The operands go on the stack first, then the push instruction with its reference word. The
// result is tracked as var whatever the variable holds, as its type is not known until run time.
void PushVariable(CodeGen* gen, const CodeNode* node) {
    uint32_t low = 0, ref = 0;
    VariableOperands(gen, node, &low, &ref);
    Emit(gen, VM_TOP_PUSH, T_V, low);
    gen->code->WriteInt32(static_cast<int32_t>(ref));
    PushType(gen, T_V);
}

// Stores the value already on the stack, which lies beneath the instance and index that
// VariableOperands adds. The caller passes the value's type, read before those operands are
// generated.
void PopVariable(CodeGen* gen, const CodeNode* node, int32_t valueType) {
    uint32_t low = 0, ref = 0;
    VariableOperands(gen, node, &low, &ref);
    Emit2(gen, VM_TOP_POP, T_V, valueType, low);
    gen->code->WriteInt32(static_cast<int32_t>(ref));
    PopType(gen);  // the value
}

// Adjusts the top operand to suit the operator: logical operators want a boolean, arithmetic only
// turns a boolean into an int, and bit operators want an int. Comparisons leave it as it is.
void Coerce(CodeGen* gen, int32_t op) {
    int32_t t = gen->depth > 0 ? gen->typeStack[gen->depth - 1] : T_E;
    switch (op) {
        case OPERATOR_AND: case OPERATOR_OR: case OPERATOR_XOR:
            if (t != T_B) ConvTopTo(gen, T_B);
            break;
        case OPERATOR_PLUS: case OPERATOR_MINUS: case OPERATOR_TIMES: case OPERATOR_DIVIDE: case OPERATOR_DIV:
        case OPERATOR_MOD:
            if (t == T_B) ConvTopTo(gen, T_I);
            break;
        case OPERATOR_BIT_OR: case OPERATOR_BIT_AND: case OPERATOR_BIT_XOR: case OPERATOR_SHIFT_LEFT:
        case OPERATOR_SHIFT_RIGHT:
            if (t != T_I) ConvTopTo(gen, T_I);
            break;
        default: break;
    }
}

void Binary(CodeGen* gen, const CodeNode* node) {
    int32_t op = node->id;
    Expression(gen, &node->children[0]);
    // A conv reaches only the top of the stack, so the left operand must be converted before the
    // right one is generated.
    Coerce(gen, op);
    Expression(gen, &node->children[1]);
    Coerce(gen, op);
    // The right operand was pushed last and so comes off first. It becomes t1 of the instruction
    // and the left operand t2.
    int32_t right = PopType(gen);
    int32_t left = PopType(gen);
    uint8_t top;
    bool comparison = true;
    switch (op) {
        case OPERATOR_ASSIGN: case OPERATOR_EQUAL: top = VM_SEQ; break;
        case OPERATOR_LESS: top = VM_SLT; break;
        case OPERATOR_LESS_EQUAL: top = VM_SLE; break;
        case OPERATOR_NOT_EQUAL: top = VM_SNE; break;
        case OPERATOR_GREATER_EQUAL: top = VM_SGE; break;
        case OPERATOR_GREATER: top = VM_SGT; break;
        default:
            comparison = false;
            switch (op) {
                case OPERATOR_AND: case OPERATOR_BIT_AND: top = VM_AND; break;
                case OPERATOR_OR: case OPERATOR_BIT_OR: top = VM_OR; break;
                case OPERATOR_XOR: case OPERATOR_BIT_XOR: top = VM_XOR; break;
                case OPERATOR_PLUS: top = VM_ADD; break;
                case OPERATOR_MINUS: top = VM_SUB; break;
                case OPERATOR_TIMES: top = VM_MUL; break;
                case OPERATOR_DIVIDE: top = VM_DIV; break;
                case OPERATOR_DIV: top = VM_REM; break;
                case OPERATOR_MOD: top = VM_MOD; break;
                case OPERATOR_SHIFT_LEFT: top = VM_SHL; break;
                case OPERATOR_SHIFT_RIGHT: top = VM_SHR; break;
                default: Fail(gen, "Unknown operator."); return;
            }
    }
    Emit2(gen, top, right, left);
    // Comparisons give a boolean; the others give the wider operand type. For 1 + 0.5 the left is
    // int and the right double, so the result is tracked as double.
    PushType(gen, comparison ? T_B : Wider(left, right));
}

// The operand is replaced in place, so the type stack changes only through ConvTopTo; the
// instruction carries the type that is on top after any conversion.
void Unary(CodeGen* gen, const CodeNode* node) {
    Expression(gen, &node->children[0]);
    int32_t t = gen->depth > 0 ? gen->typeStack[gen->depth - 1] : T_E;
    switch (node->id) {
        case OPERATOR_NOT:
            if (t == T_D || t == T_I || t == T_L || t == T_V) t = ConvTopTo(gen, T_B);
            Emit(gen, TOP_NOT, t);
            break;
        case OPERATOR_MINUS: Emit(gen, TOP_NEG, t); break;
        case OPERATOR_BIT_NOT:
            if (t == T_D || t == T_V) t = ConvTopTo(gen, T_I);
            Emit(gen, TOP_NOT, t);
            break;
        default: break;  // unary plus
    }
}

void Call(CodeGen* gen, const CodeNode* node) {
    // Arguments are generated from last to first, which leaves the first one on top of the stack.
    // Their side effects therefore happen in that order too.
    for (int32_t i = node->childCount - 1; i >= 0; --i) {
        Expression(gen, &node->children[i]);
        ConvTopTo(gen, T_V);
    }
    // The call consumes its arguments, so their types go before the var result is pushed.
    for (int32_t i = 0; i < node->childCount; ++i) PopType(gen);
    // The argument count sits in the 16-bit field and the function id follows as an int operand,
    // the form VM_CallWellFormed checks for.
    Emit(gen, VM_TOP_CALL, T_I, static_cast<uint32_t>(node->childCount));
    gen->code->WriteInt32(node->id);
    PushType(gen, T_V);
}

void Expression(CodeGen* gen, const CodeNode* node) {
    if (gen->failed) return;
    switch (node->kind) {
        case NODE_CONSTANT: Constant(gen, &node->value); break;
        case NODE_CALL: Call(gen, node); break;
        case NODE_VARIABLE:
        case NODE_VARIABLE_CONSTANT: PushVariable(gen, node); break;
        case NODE_UNARY: Unary(gen, node); break;
        case NODE_BINARY: Binary(gen, node); break;
        default: break;
    }
}

// A condition, left on the stack as a boolean for bt / bf (which pop it).
void Condition(CodeGen* gen, const CodeNode* node) {
    Expression(gen, node);
    ConvTopTo(gen, T_B);
    // The branch that follows takes the boolean, so callers must emit bt or bf directly after
    // this.
    PopType(gen);
}

// ---- Statements ----------------------------------------------------------------

void Assignment(CodeGen* gen, const CodeNode* node) {
    const CodeNode* target = &node->children[0];
    const CodeNode* value = &node->children[1];
    int32_t op = node->id;
    // For a plain assignment the value comes first and the target's instance and index after it,
    // the order PopVariable relies on.
    if (op == TOKEN_ASSIGN) {
        Expression(gen, value);
        PopVariable(gen, target, gen->depth > 0 ? gen->typeStack[gen->depth - 1] : T_E);
        return;
    }
    // A compound assignment reads the target, applies the operator to it and the value, and stores
    // the result. The target is pushed first because it is the left operand.
    PushVariable(gen, target);
    Expression(gen, value);
    int32_t t = gen->depth > 0 ? gen->typeStack[gen->depth - 1] : T_E;
    uint8_t top;
    switch (op) {
        case TOKEN_ADD_ASSIGN: top = VM_ADD; break;
        case TOKEN_SUB_ASSIGN: top = VM_SUB; break;
        case TOKEN_MUL_ASSIGN: top = VM_MUL; break;
        case TOKEN_DIV_ASSIGN: top = VM_DIV; break;
        case TOKEN_OR_ASSIGN: top = VM_OR; break;
        case TOKEN_AND_ASSIGN: top = VM_AND; break;
        default: top = VM_XOR; break;
    }
    bool bitwise = op == TOKEN_OR_ASSIGN || op == TOKEN_AND_ASSIGN || op == TOKEN_XOR_ASSIGN;
    // The bit operators accept an int or a long as it is and convert the rest to int; the
    // arithmetic ones convert only a boolean.
    if (bitwise ? (t != T_I && t != T_L) : t == T_B) t = ConvTopTo(gen, T_I);
    Emit2(gen, top, t, T_V);
    // Both operands go and one var comes back. The result is var because the left operand, read
    // from the variable, is var.
    PopType(gen);
    PopType(gen);
    PushType(gen, T_V);
    PopVariable(gen, target, T_V);
}

void While(CodeGen* gen, const CodeNode* node) {
    CodeLabel repeat("Repeat"), end("End");
    // Continue jumps back to the test and break to the end.
    LabelScope scope(gen, &repeat, &end);
    PlaceLabel(gen, &repeat);
    Condition(gen, &node->children[0]);
    EmitBranch(gen, VM_TOP_BF, &end);
    Statement(gen, &node->children[1]);
    EmitBranch(gen, VM_TOP_B, &repeat);
    PlaceLabel(gen, &end);
}

// The body runs before the first test, and the loop repeats while the condition is false. Continue
// goes to the test rather than to the top of the body, so it cannot skip the condition.
void Do(CodeGen* gen, const CodeNode* node) {
    CodeLabel repeat("Repeat"), next("Next"), end("End");
    LabelScope scope(gen, &next, &end);
    PlaceLabel(gen, &repeat);
    Statement(gen, &node->children[0]);
    PlaceLabel(gen, &next);
    Condition(gen, &node->children[1]);
    EmitBranch(gen, VM_TOP_BF, &repeat);
    PlaceLabel(gen, &end);
}

void For(CodeGen* gen, const CodeNode* node) {
    // The children are start, condition, step and body. The start statement is generated before
    // the scope opens, so it runs once and lies outside this loop's labels.
    Statement(gen, &node->children[0]);
    CodeLabel start("Start"), repeat("Repeat"), end("End");
    LabelScope scope(gen, &repeat, &end);
    PlaceLabel(gen, &start);
    Condition(gen, &node->children[1]);
    EmitBranch(gen, VM_TOP_BF, &end);
    // The body is generated before the step although it comes later in the node, so control falls
    // from it into the step. Continue jumps to the step as well, or the loop variable would not
    // advance.
    Statement(gen, &node->children[3]);
    PlaceLabel(gen, &repeat);
    Statement(gen, &node->children[2]);
    EmitBranch(gen, VM_TOP_B, &start);
    PlaceLabel(gen, &end);
}

void Repeat(CodeGen* gen, const CodeNode* node) {
    Expression(gen, &node->children[0]);
    ConvTopTo(gen, T_I);  // the counter stays on the stack through the loop
    CodeLabel repeat("Repeat"), next("Next"), end("End");
    // The comparison consumes its operands, so it works on a copy and the counter survives. A
    // count of 0 or less jumps past the body to the label where the counter is dropped.
    Emit(gen, VM_TOP_DUP, T_I);
    PushInt(gen, 0);
    Emit2(gen, TOP_SLE, T_I, T_I);
    // Only the pushed 0 was tracked, not the copy made by dup, so one pop brings the type stack
    // back to the counter alone.
    PopType(gen);
    EmitBranch(gen, VM_TOP_BT, &end);
    {
        LabelScope scope(gen, &next, &end);
        PlaceLabel(gen, &repeat);
        Statement(gen, &node->children[1]);
        PlaceLabel(gen, &next);
        // Counts down and repeats while the result is not zero. With a count of 2 the body runs,
        // the counter becomes 1 and the branch is taken; it runs again, the counter becomes 0 and
        // the loop falls through.
        PushInt(gen, 1);
        Emit2(gen, TOP_SUB, T_I, T_I);
        PopType(gen);
        Emit(gen, VM_TOP_DUP, T_I);
        Conv(gen, T_I, T_B);
        EmitBranch(gen, VM_TOP_BT, &repeat);
        PlaceLabel(gen, &end);
    }
    // The early exit, a break and the normal end all arrive here with the counter still on the
    // stack, so this one popz serves them all.
    Emit(gen, VM_TOP_POPZ, T_I);
    PopType(gen);
}

// Pushenv and popenv frame the body: pushenv carries the offset of the popenv, and popenv that of
// the body's start for the next instance. Continue goes to the popenv, which moves on to the next
// instance.
void With(CodeGen* gen, const CodeNode* node) {
    Expression(gen, &node->children[0]);
    ConvTopTo(gen, T_I);
    PopType(gen);  // pushenv takes it
    CodeLabel popEnv("PopEnv"), end("End"), start("Start"), cleanUp("CleanUpEnd");
    {
        LabelScope scope(gen, &popEnv, &end);
        EmitBranch(gen, VM_TOP_PUSHENV, &popEnv);
        PlaceLabel(gen, &start);
        Statement(gen, &node->children[1]);
        PlaceLabel(gen, &popEnv);
        EmitBranch(gen, VM_TOP_POPENV, &start);
    }
    // Without a break nothing jumps to the end label, and the early-leave code is not needed.
    if (end.breakCount == 0) {
        PlaceLabel(gen, &end);
        return;
    }
    // The normal way out has already finished at popenv, so it must jump over the break-out popenv
    // below.
    EmitBranch(gen, VM_TOP_B, &cleanUp);
    PlaceLabel(gen, &end);
    // With t2 = 15 and t1 = 0, bits 23-16 are 0xF0, the form VM_HasBranchTarget knows as having no
    // branch target. The word is 0xBCF00000.
    uint32_t leave = Word(VM_TOP_POPENV, 0, 15, 0);  // leaves the with early
    gen->code->WriteWords(1, &leave);
    PlaceLabel(gen, &cleanUp);
}

bool IsClause(int32_t kind) { return kind == NODE_CASE || kind == NODE_CASE_CONSTANT || kind == NODE_DEFAULT; }

void Switch(CodeGen* gen, const CodeNode* node) {
    CodeLabel end("End");
    CodeLabel* savedBreak = gen->breakLabel;
    end.outer = savedBreak;
    // Only break is redirected. Continue still belongs to the enclosing loop, so continueLabel
    // stays as it is and Continue deals with the switch value.
    gen->breakLabel = &end;
    Expression(gen, &node->children[0]);
    // The type is taken off the compile-time stack, but the value stays on the run-time stack
    // until the popz at the end. Code that leaves the switch by another jump has to drop it too.
    int32_t t = PopType(gen);

    int32_t clauseCount = 0;
    for (int32_t i = 1; i < node->childCount; ++i)
        if (IsClause(node->children[i].kind)) ++clauseCount;
    CodeLabel* clauses = nullptr;
    if (clauseCount > 0) {
        // The labels live in raw manager memory, so they are built with placement new here and
        // destroyed by hand at the end.
        clauses = static_cast<CodeLabel*>(
            MemoryManager_Alloc(sizeof(CodeLabel) * static_cast<size_t>(clauseCount), __FILE__, __LINE__, false));
        for (int32_t c = 0; c < clauseCount; ++c) new (&clauses[c]) CodeLabel("Switch Clause");
    }

    // First pass: the tests, in text order.
    int32_t c = 0;
    for (int32_t i = 1; i < node->childCount && !gen->failed; ++i) {
        const CodeNode* child = &node->children[i];
        if (child->kind == NODE_CASE || child->kind == NODE_CASE_CONSTANT) {
            // The comparison consumes both operands, so each test works on a copy and the switch
            // value remains for the next one.
            Emit(gen, VM_TOP_DUP, t);
            PushType(gen, t);
            Expression(gen, &child->children[0]);
            int32_t caseType = PopType(gen);
            PopType(gen);
            Emit2(gen, TOP_SEQ, caseType, t);
            EmitBranch(gen, VM_TOP_BT, &clauses[c++]);
        } else if (child->kind == NODE_DEFAULT) {
            clauses[c].name = "Switch Default";
            EmitBranch(gen, VM_TOP_B, &clauses[c++]);
        }
    }
    EmitBranch(gen, VM_TOP_B, &end);

    // Second pass: the statements, each clause's label placed before the
    // statement that follows it.
    CodeGenSwitch frame{gen->switches, t, gen->continueLabel};
    // The frame lives in this function's stack memory and is linked in only while the bodies are
    // generated; it must be unlinked before returning.
    gen->switches = &frame;
    c = 0;
    int32_t firstUnplaced = 0;
    for (int32_t i = 1; i < node->childCount && !gen->failed; ++i) {
        const CodeNode* child = &node->children[i];
        if (IsClause(child->kind)) {
            ++c;
            continue;
        }
        // Adjacent clauses share one statement: for two cases followed by a statement, c is 2 and
        // both labels are placed at the same offset. Falling through from one clause to the next
        // needs no code.
        for (; firstUnplaced < c; ++firstUnplaced) PlaceLabel(gen, &clauses[firstUnplaced]);
        Statement(gen, child);
    }
    gen->switches = frame.outer;
    PlaceLabel(gen, &end);
    // Clauses with no statement after them land at the end, before the popz, so their path drops
    // the switch value as well.
    for (; firstUnplaced < c; ++firstUnplaced) PlaceLabel(gen, &clauses[firstUnplaced]);
    Emit(gen, VM_TOP_POPZ, t);
    gen->breakLabel = savedBreak;

    // Destroying a label frees fixups left behind when an error stopped the second pass; this must
    // come before the array is freed.
    for (int32_t k = 0; k < clauseCount; ++k) clauses[k].~CodeLabel();
    MemoryManager_Free(clauses);
}

void Continue(CodeGen* gen) {
    if (!gen->continueLabel) return;
    // The values of the switches between here and the loop come off first.
    for (CodeGenSwitch* s = gen->switches; s && s->continueLabel == gen->continueLabel; s = s->outer)
        Emit(gen, VM_TOP_POPZ, s->type);
    // The pops above stop at the first switch that was opened under a different continue label,
    // since that one lies outside the loop and its value must stay.
    EmitBranch(gen, VM_TOP_B, gen->continueLabel);
}

// A line-table entry for the statement about to be written: its first instruction and the
// statement's place in the text, which run-time errors and the debugger report.
void MarkStatement(CodeGen* gen, const CodeNode* node) {
    // A block writes no instruction of its own, and its statements make their own entries.
    if (node->kind == NODE_BLOCK) return;
    // Each entry is two words, the code offset and then the text position. It must be made before
    // the statement emits anything, or the offset would point past its first instruction.
    gen->lineTable->WriteInt32(static_cast<int32_t>(gen->code->Offset()));
    gen->lineTable->WriteInt32(node->position);
}

void Statement(CodeGen* gen, const CodeNode* node) {
    if (gen->failed) return;
    MarkStatement(gen, node);
    switch (node->kind) {
        case NODE_BLOCK:
            for (int32_t i = 0; i < node->childCount && !gen->failed; ++i) Statement(gen, &node->children[i]);
            break;
        case NODE_CALL:
            Call(gen, node);
            // A call used as a statement still leaves its result, which is dropped so that the
            // stack does not grow.
            Emit(gen, VM_TOP_POPZ, T_V);
            PopType(gen);
            break;
        case NODE_ASSIGN: Assignment(gen, node); break;
        case NODE_IF: {
            CodeLabel elseLabel("Else"), end("End");
            bool hasElse = node->childCount > 2;
            Condition(gen, &node->children[0]);
            EmitBranch(gen, VM_TOP_BF, &elseLabel);
            Statement(gen, &node->children[1]);
            // The jump over the else part is needed only when there is one; without it both labels
            // fall on the same offset.
            if (hasElse) EmitBranch(gen, VM_TOP_B, &end);
            PlaceLabel(gen, &elseLabel);
            if (hasElse) Statement(gen, &node->children[2]);
            PlaceLabel(gen, &end);
            break;
        }
        case NODE_WHILE: While(gen, node); break;
        case NODE_DO: Do(gen, node); break;
        case NODE_FOR: For(gen, node); break;
        case NODE_REPEAT: Repeat(gen, node); break;
        case NODE_WITH: With(gen, node); break;
        case NODE_SWITCH: Switch(gen, node); break;
        case NODE_EXIT: Emit(gen, VM_TOP_EXIT, T_I); break;
        case NODE_RETURN:
            Expression(gen, &node->children[0]);
            ConvTopTo(gen, T_V);
            Emit(gen, VM_TOP_RET, T_V);
            PopType(gen);
            break;
        case NODE_BREAK:
            if (gen->breakLabel) {
                // With reads this count to decide whether it needs its break-out code. A break
                // outside any loop, with or switch generates nothing.
                ++gen->breakLabel->breakCount;
                EmitBranch(gen, VM_TOP_B, gen->breakLabel);
            }
            break;
        case NODE_CONTINUE: Continue(gen); break;
        case NODE_GLOBALVAR:
            // The names are declared while compiling; no instruction is written for them.
            for (int32_t i = 0; i < node->childCount; ++i) Variable_DeclareGlobalVar(node->children[i].id);
            break;
        default: break;  // var, the empty statement, clauses outside a switch
    }
}

bool Done(CodeGen* gen) {
    // Writes past the size limit are dropped silently, so the buffer's failure is turned into a
    // reported error here, once generation is over.
    if (!gen->failed && gen->code->Failed()) Fail(gen, "The code is too large.");
    return !gen->failed;
}

}  // namespace

// ---- The generator's life ---------------------------------------------------------

void CodeGen_Init(CodeGen* gen, CCode* owner) {
    *gen = CodeGen();
    gen->owner = owner;
    // The type stack has a fixed size and does not grow; PushType reports an error when it is
    // full.
    gen->capacity = CODEGEN_TYPE_STACK;
    gen->typeStack = static_cast<int32_t*>(
        MemoryManager_Alloc(sizeof(int32_t) * CODEGEN_TYPE_STACK, __FILE__, __LINE__, true));
}

void CodeGen_Begin(CodeGen* gen, uint32_t codeCapacity, uint32_t lineTableCapacity) {
    // Buffers that CodeGen_Finish did not hand over are discarded, so a generator can be started
    // again after a failed attempt. The type stack and the owner are kept.
    delete gen->code;
    delete gen->lineTable;
    gen->code = new VMWriteBuffer(codeCapacity);
    gen->lineTable = new VMWriteBuffer(lineTableCapacity);
    gen->depth = gen->maxDepth = 0;
    gen->continueLabel = gen->breakLabel = nullptr;
    gen->switches = nullptr;
    gen->failed = false;
}

bool CodeGen_Program(CodeGen* gen, const CodeNode* root) {
    // The root's statements are generated one by one; a root that is not a block generates
    // nothing.
    if (root->kind == NODE_BLOCK)
        for (int32_t i = 0; i < root->childCount && !gen->failed; ++i) Statement(gen, &root->children[i]);
    return Done(gen);
}

bool CodeGen_ExpressionCode(CodeGen* gen, const CodeNode* root) {
    Expression(gen, root);
    // The result is left on the run-time stack as a var; no return or popz is added.
    ConvTopTo(gen, T_V);
    return Done(gen);
}

void CodeGen_Finish(CodeGen* gen, VMBuffer** code, VMBuffer** lineTable) {
    gen->code->Finish();
    gen->lineTable->Finish();
    *code = gen->code;
    *lineTable = gen->lineTable;
    // Ownership has passed to the caller. Clearing the pointers keeps CodeGen_Begin and
    // CodeGen_Destroy from deleting the buffers a second time.
    gen->code = gen->lineTable = nullptr;
}

void CodeGen_Destroy(CodeGen* gen) {
    MemoryManager_Free(gen->typeStack);
    gen->typeStack = nullptr;
    delete gen->code;
    delete gen->lineTable;
    gen->code = gen->lineTable = nullptr;
}
