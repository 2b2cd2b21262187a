// The bytecode verifier: an abstract run of a code buffer over the kinds of its
// stack items, done once before the code first runs, so that the handlers can
// trust the items they find (a string where they read a string, a Value where
// they read a Value) and need no tags of their own.
//
// Every path from the code's start is followed. The state at an instruction is
// the list of item kinds on the stack (the VMType numbers d f i l b v s, and a
// with-statement's frame); where paths meet at a branch target the lists must
// be equal. Code that only the data file's bytes can reach is not followed:
// nothing runs it.
#include <cstdarg>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "Files/Code/Code_VMInternal.h"
#include "Files/Value/Code_Function.h"

namespace {

constexpr uint8_t KIND_WITH = VM_KIND_WITH;  // the words of a with-statement in progress
// Deeper stacks than this are refused: no generated code comes near it, and it
// bounds the verifier's own memory on hostile code.
constexpr size_t MAX_DEPTH = 16384;

using Stack = std::vector<uint8_t>;

const char* KindName(uint8_t k) {
    switch (k) {
        case VM_TYPE_DOUBLE: return "double";
        case VM_TYPE_FLOAT: return "float";
        case VM_TYPE_INT: return "int";
        case VM_TYPE_LONG: return "long";
        case VM_TYPE_BOOL: return "bool";
        case VM_TYPE_VAR: return "Value";
        case VM_TYPE_STRING: return "string";
        case KIND_WITH: return "with frame";
        default: return "no item";
    }
}

bool IsStackType(uint8_t t) { return t <= VM_TYPE_STRING; }
bool IsScalar(uint8_t k) { return k <= VM_TYPE_BOOL; }
bool IsIntLike(uint8_t k) { return k == VM_TYPE_INT || k == VM_TYPE_BOOL; }

// The kind of a binary operator's raw result (no Value operand), as the
// handler computes it; an operation the handler refuses leaves a double.
uint8_t BinaryResult(uint8_t op, uint8_t right, uint8_t left) {
    const bool rs = right == VM_TYPE_STRING, ls = left == VM_TYPE_STRING;
    if (op == VM_ADD && rs && ls) return VM_TYPE_STRING;
    if (op == VM_MUL && rs && (left == VM_TYPE_DOUBLE || left == VM_TYPE_INT)) return VM_TYPE_STRING;
    if ((op == VM_AND || op == VM_OR || op == VM_XOR) && right == VM_TYPE_BOOL && left == VM_TYPE_BOOL)
        return VM_TYPE_BOOL;
    auto number = [](uint8_t k) { return k == VM_TYPE_DOUBLE || k == VM_TYPE_INT || k == VM_TYPE_LONG; };
    if (!number(left) || !number(right)) return VM_TYPE_DOUBLE;
    if (left == VM_TYPE_DOUBLE || right == VM_TYPE_DOUBLE) return VM_TYPE_DOUBLE;
    if (left == VM_TYPE_LONG || right == VM_TYPE_LONG) return VM_TYPE_LONG;
    return VM_TYPE_INT;
}

class Verifier {
public:
    Verifier(const VMBuffer* code) : base_(code->m_pBuffer), size_(code->m_size) {}

    // Follows the code as Run does, but stops at the instruction at pc and
    // describes its stack; false when no path reaches it.
    bool Shape(uint32_t pc, VMStackShape* shape) {
        queryPc_ = pc;
        shape_ = shape;
        return Decode() && Walk() && found_;
    }

    bool Run(VMVerifyError* error) {
        bool ok = Decode() && Walk();
        if (!ok && error) {
            error->offset = errorOffset_;
            error->underflow = underflow_;
            std::snprintf(error->message, sizeof error->message, "%s", message_);
        }
        return ok;
    }

private:
    const uint8_t* base_;
    uint32_t size_;
    std::vector<uint8_t> start_;   // per word: an instruction begins here
    std::vector<uint8_t> target_;  // per word: a branch lands here
    std::vector<int32_t> stateOf_; // per word: index into states_, or -1
    std::vector<Stack> states_;
    std::vector<uint32_t> work_;
    int32_t errorOffset_ = 0;
    bool underflow_ = false;
    char message_[160] = {};
    uint32_t at_ = 0;  // the instruction being checked
    size_t low_ = 0;   // the fewest items the instruction has left alone so far
    int64_t queryPc_ = -1;
    VMStackShape* shape_ = nullptr;
    bool found_ = false;

    void Drop(Stack& s) {
        s.pop_back();
        if (s.size() < low_) low_ = s.size();
    }
    void Touch(const Stack& s, size_t count) {
        if (s.size() >= count && s.size() - count < low_) low_ = s.size() - count;
    }

    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(message_, sizeof message_, format, args);
        va_end(args);
        errorOffset_ = static_cast<int32_t>(at_);
        return false;
    }

    // The word at an offset, with a breakpoint read as the instruction it covers.
    uint32_t WordAt(uint32_t offset) const {
        uint32_t word = VM_Read<uint32_t>(base_ + offset);
        if (word != VM_BREAKPOINT_WORD) return word;
        for (const VMBreakpoint& b : g_VMDebug.breakpoints)
            if (b.address && reinterpret_cast<const uint8_t*>(b.address) == base_ + offset) return b.savedWord;
        return word;
    }

    // A branch word's target, relative to the word itself (the shared rule).
    int64_t BranchTarget(uint32_t offset, uint32_t word) const { return VM_BranchTarget(word, offset); }

    // First pass: where the instructions begin and where branches land.
    bool Decode() {
        if (size_ % 4 != 0) return Fail("the code is %u bytes, not whole words", size_);
        const uint32_t words = size_ / 4;
        start_.assign(words + 1, 0);
        target_.assign(words + 1, 0);
        stateOf_.assign(words + 1, -1);
        for (uint32_t pc = 0; pc < size_;) {
            at_ = pc;
            const uint32_t word = WordAt(pc);
            const uint32_t next = pc + 4 + static_cast<uint32_t>(VM_OperandSize(word));
            if (next > size_) return Fail("the instruction runs past the end of the code");
            // What the load-time scan checks of every instruction, reachable or not.
            if (VM_Opcode(word) == VM_CALL && !VM_CallWellFormed(word))
                return Fail("call instruction malformed");
            start_[pc / 4] = 1;
            pc = next;
        }
        start_[words] = 1;  // the end: a branch may leave the code there
        for (uint32_t pc = 0; pc < size_;) {
            at_ = pc;
            const uint32_t word = WordAt(pc);
            if (VM_HasBranchTarget(word)) {
                const int64_t t = BranchTarget(pc, word);
                if (t < 0 || t > size_ || (t & 3) || !start_[t / 4])
                    return Fail("branch to %lld does not land on an instruction", static_cast<long long>(t));
                target_[t / 4] = 1;
            }
            pc += 4 + static_cast<uint32_t>(VM_OperandSize(word));
        }
        return true;
    }

    // The state reaches a branch target: the first path sets it (and the
    // target is queued), every later one must agree.
    bool Merge(uint32_t offset, const Stack& stack) {
        if (offset >= size_) return true;  // the code ends; any items are left behind
        int32_t& index = stateOf_[offset / 4];
        if (index < 0) {
            index = static_cast<int32_t>(states_.size());
            states_.push_back(stack);
            work_.push_back(offset);
            return true;
        }
        if (states_[index] == stack) return true;
        return Fail("the stack differs where two paths meet at %u (%zu items and %zu items)", offset,
                    states_[index].size(), stack.size());
    }

    bool Need(const Stack& s, size_t count) {
        if (s.size() < count) {
            underflow_ = true;
            return Fail("stack underflow");
        }
        return true;
    }
    // Pops an item that must be of the kind (an int read also takes a bool).
    bool PopKind(Stack& s, uint8_t kind, bool intLike = false) {
        if (!Need(s, 1)) return false;
        const uint8_t k = s.back();
        if (k != kind && !(intLike && IsIntLike(k)))
            return Fail("a %s item is used as %s", KindName(k), intLike ? "an int" : KindName(kind));
        Drop(s);
        return true;
    }
    bool PushKind(Stack& s, uint8_t kind) {
        if (s.size() >= MAX_DEPTH) return Fail("the stack grows past %zu items", MAX_DEPTH);
        s.push_back(kind);
        return true;
    }
    bool PopReference(Stack& s, uint32_t ref) {
        if (!(ref & VARREF_NO_INDEX) && !PopKind(s, VM_TYPE_INT, true)) return false;
        if (!(ref & VARREF_INSTANCE_IN_WORD) && !PopKind(s, VM_TYPE_INT, true)) return false;
        return true;
    }
    // The item of the type the word names, which must have stack items.
    bool TypedPop(Stack& s, uint8_t type) {
        if (!IsStackType(type)) return Fail("type %u has no stack items", type);
        return PopKind(s, type);
    }

    bool Pop(uint32_t word, const uint8_t* operand, Stack& s) {
        const uint8_t form = VM_Type1(word), type = VM_Type2(word);
        if (form == VM_TYPE_SHORT) {
            const int32_t size = VM_GetStackItemSize(type);
            const int32_t distance = 4 * static_cast<int8_t>(word & 0xFF);
            int32_t move = 4 * static_cast<int8_t>((word >> 8) & 0xFF);
            if (size > 0 && distance == size) {
                if (!Need(s, 2)) return false;
                const uint8_t a = s[s.size() - 1], b = s[s.size() - 2];
                if (VM_GetStackItemSize(a) != size || VM_GetStackItemSize(b) != size)
                    return Fail("a stack exchange of %d-byte items meets a %s and a %s", size, KindName(a),
                                KindName(b));
                std::swap(s[s.size() - 1], s[s.size() - 2]);
                Touch(s, 2);
            }
            if (move < 0) return Fail("a stack exchange may not push");
            // The items it drops own nothing, and it drops them whole.
            while (move > 0) {
                if (!Need(s, 1)) return false;
                if (!IsScalar(s.back())) return Fail("a stack exchange drops a %s item", KindName(s.back()));
                move -= VM_STACK_SLOT;
                Drop(s);
            }
            if (move != 0) return Fail("a stack exchange drops part of an item");
            return true;
        }
        if ((form != VM_TYPE_VAR && form != VM_TYPE_INT) || !VM_HasOperand(word) || !IsStackType(type) ||
            type == VM_TYPE_FLOAT)
            return Fail("pop instruction malformed");
        const uint32_t ref = VM_Read<uint32_t>(operand);
        if (form == VM_TYPE_VAR) return PopReference(s, ref) && PopKind(s, type);
        return PopKind(s, type) && PopReference(s, ref);
    }

    bool Push(uint32_t word, const uint8_t* operand, Stack& s) {
        const uint8_t t = VM_Type1(word);
        if (t == VM_TYPE_SHORT) return PushKind(s, VM_TYPE_INT);
        if (t > VM_TYPE_DEBUGSTRING) return true;  // pushes nothing
        if (!VM_HasOperand(word)) return Fail("push without its operand");
        switch (t) {
            case VM_TYPE_VAR: return PopReference(s, VM_Read<uint32_t>(operand)) && PushKind(s, VM_TYPE_VAR);
            case VM_TYPE_DEBUGSTRING: return PushKind(s, VM_TYPE_STRING);
            default: return PushKind(s, t);
        }
    }

    bool Dup(uint32_t word, Stack& s) {
        const uint8_t t = VM_Type1(word);
        if (!IsStackType(t)) return true;  // duplicates nothing
        const size_t count = (word & 0xFFFF) + 1u;
        if (!Need(s, count)) return false;
        for (size_t k = s.size() - count; k < s.size(); ++k) {
            const bool fits = t == VM_TYPE_STRING || t == VM_TYPE_VAR ? s[k] == t : IsScalar(s[k]);
            if (!fits) return Fail("dup.%s meets a %s item", KindName(t), KindName(s[k]));
        }
        if (s.size() + count > MAX_DEPTH) return Fail("the stack grows past %zu items", MAX_DEPTH);
        s.insert(s.end(), s.end() - static_cast<std::ptrdiff_t>(count), s.end());
        return true;
    }

    // Second pass: every reachable path, with its stack.
    bool Walk() {
        if (!Merge(0, Stack())) return false;
        if (size_ == 0) return true;
        while (!work_.empty()) {
            uint32_t pc = work_.back();
            work_.pop_back();
            Stack s = states_[stateOf_[pc / 4]];
            for (;;) {
                at_ = pc;
                const uint32_t word = WordAt(pc);
                const uint32_t next = pc + 4 + static_cast<uint32_t>(VM_OperandSize(word));
                bool fallsThrough = true;
                low_ = s.size();
                if (pc == queryPc_) {
                    shape_->before = s;
                    if (!Step(pc, word, base_ + pc + 4, s, &fallsThrough)) return false;
                    shape_->after = s;
                    shape_->untouched = low_;
                    shape_->call = VM_TopByte(word) != VM_TOP_BREAK && VM_Opcode(word) == VM_CALL;
                    found_ = true;
                    return true;
                }
                if (!Step(pc, word, base_ + pc + 4, s, &fallsThrough)) return false;
                if (!fallsThrough || next >= size_) break;
                if (target_[next / 4]) {
                    if (!Merge(next, s)) return false;
                    break;
                }
                pc = next;
            }
        }
        return true;
    }

    // One instruction's effect on the stack; branch targets are merged here.
    bool Step(uint32_t pc, uint32_t word, const uint8_t* operand, Stack& s, bool* fallsThrough) {
        const uint8_t op = VM_Opcode(word), t1 = VM_Type1(word), t2 = VM_Type2(word);
        if (VM_TopByte(word) == VM_TOP_BREAK) {
            switch (word & 0xFFFF) {
                case 0:
                    // A breakpoint word that covers no instruction is stepped over.
                    if (VM_OperandSize(word) != 0) return Fail("breakpoint word malformed");
                    return true;
                case 0xFFFF:  // checks the array index on top
                    if (!Need(s, 1)) return false;
                    if (!IsIntLike(s.back())) return Fail("a %s item is used as an array index", KindName(s.back()));
                    Touch(s, 1);
                    return true;
                default: return true;
            }
        }
        switch (op) {
            case VM_PUSH: return Push(word, operand, s);
            case VM_POP: return Pop(word, operand, s);
            case VM_DUP: return Dup(word, s);
            case VM_CONV:
                if (!IsStackType(t1) || !IsStackType(t2)) return Fail("conversion between types %u and %u", t1, t2);
                return PopKind(s, t1) && PushKind(s, t2);
            case VM_NEG: case VM_NOT:
                if (!IsStackType(t1)) return true;  // changes nothing
                if (!Need(s, 1)) return false;
                if (s.back() != t1) return Fail("a %s item is used as %s", KindName(s.back()), KindName(t1));
                Touch(s, 1);
                return true;
            case VM_SLT: case VM_SLE: case VM_SEQ: case VM_SNE: case VM_SGE: case VM_SGT:
                return TypedPop(s, t1) && TypedPop(s, t2) && PushKind(s, VM_TYPE_BOOL);
            case VM_B: {
                *fallsThrough = false;
                return Merge(static_cast<uint32_t>(BranchTarget(pc, word)), s);
            }
            case VM_BT: case VM_BF:
                return PopKind(s, VM_TYPE_INT, true) && Merge(static_cast<uint32_t>(BranchTarget(pc, word)), s);
            case VM_CALL: {
                if (!VM_CallWellFormed(word)) return Fail("call instruction malformed");
                const uint32_t argc = word & 0xFFFF;
                for (uint32_t k = 0; k < argc; ++k)
                    if (!PopKind(s, VM_TYPE_VAR)) return false;
                // A built-in reads as many arguments as it declares: any other
                // count would have it read past the call's items.
                const int32_t id = VM_Read<int32_t>(operand);
                if (id >= 0 && id < g_BuiltinFunctionCount && !Code_Function_TakesCount(g_BuiltinFunctions[id], argc))
                    return Fail("call of %s with %u arguments; it takes %d", g_BuiltinFunctions[id].name, argc,
                                g_BuiltinFunctions[id].argumentCount);
                return PushKind(s, VM_TYPE_VAR);
            }
            case VM_PUSHENV: {
                if (!PopKind(s, VM_TYPE_INT, true) || !PushKind(s, KIND_WITH)) return false;
                const int64_t t = BranchTarget(pc, word);
                if (t >= size_) return Fail("with statement branches to the end of the code");
                return Merge(static_cast<uint32_t>(t), s);
            }
            case VM_POPENV: {
                if (s.empty() || s.back() != KIND_WITH)
                    return Fail("popenv meets %s, not a with statement", s.empty() ? "an empty stack" : KindName(s.back()));
                if (((word >> 16) & 0xFF) != 0xF0) {
                    const int64_t t = BranchTarget(pc, word);
                    if (t >= size_) return Fail("with statement branches to the end of the code");
                    if (!Merge(static_cast<uint32_t>(t), s)) return false;
                }
                Drop(s);
                return true;
            }
            case VM_RET:
                *fallsThrough = false;
                return !IsStackType(t1) || PopKind(s, t1);
            case VM_EXIT: *fallsThrough = false; return true;
            case VM_POPZ: return !IsStackType(t1) || PopKind(s, t1);
            default: {  // the binary operators
                if (!IsStackType(t1) || !IsStackType(t2)) return Fail("operator on types %u and %u", t1, t2);
                if (!PopKind(s, t1) || !PopKind(s, t2)) return false;
                const bool value = t1 == VM_TYPE_VAR || t2 == VM_TYPE_VAR;
                return PushKind(s, value ? static_cast<uint8_t>(VM_TYPE_VAR) : static_cast<uint8_t>(BinaryResult(op, t1, t2)));
            }
        }
    }
};

}  // namespace

bool VM_VerifyCode(VMBuffer* code, VMVerifyError* error) {
    if (!code || !code->m_pBuffer) return true;  // nothing runs
    if (code->m_verdict != 0 && code->m_verifiedBase == code->m_pBuffer && code->m_verifiedSize == code->m_size &&
        (code->m_verdict > 0 || !error))
        return code->m_verdict > 0;
    Verifier verifier(code);
    const bool ok = verifier.Run(error);
    code->m_verdict = ok ? 1 : -1;
    code->m_verifiedBase = code->m_pBuffer;
    code->m_verifiedSize = code->m_size;
    return ok;
}

// What VM_GetStackShape has worked out for one code buffer, by instruction.
struct VMShapeCache {
    const uint8_t* base = nullptr;
    uint32_t size = 0;
    std::unordered_map<int32_t, VMStackShape> shapes;
};

const VMStackShape* VM_GetStackShape(VMBuffer* code, int32_t pc) {
    if (!code || !code->m_pBuffer || pc < 0 || !VM_VerifyCode(code)) return nullptr;
    if (!code->m_pShapes || code->m_pShapes->base != code->m_pBuffer || code->m_pShapes->size != code->m_size) {
        code->m_pShapes = std::make_shared<VMShapeCache>();
        code->m_pShapes->base = code->m_pBuffer;
        code->m_pShapes->size = code->m_size;
    }
    auto& shapes = code->m_pShapes->shapes;
    auto found = shapes.find(pc);
    if (found == shapes.end()) {
        VMStackShape shape;
        if (!Verifier(code).Shape(static_cast<uint32_t>(pc), &shape)) return nullptr;
        found = shapes.emplace(pc, std::move(shape)).first;
    }
    return &found->second;
}
