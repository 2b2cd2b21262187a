// The bytecode interpreter's fused forms: the translator that, on verified
// code's first run in the fast tier, finds the common instruction sequences and
// makes the table of fused forms the fast loop (Code_VMFast.cpp) runs them from.
// The forms themselves run inline in the fast loop (Code_VMFastInline.h).
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Files/Code/Code_VMFastInline.h"

// Matches verified bytecode against known instruction patterns and builds a table with one entry
// per code word, which a runner can index by byte offset / 4. VM_TranslateFused first lists where
// the instructions start, then tries the patterns at each one, using the small word tests and the
// Parse helpers. A second pass over the finished table joins a stored step with the loop test its
// branch leads to. A third gives the variables shared cache slots and empties entries that got no
// slot or have no handled code. The order matters: joining needs all targets filled in, and slots
// need the final forms.
int g_VMRunMode = VM_RUN_FUSED;

namespace {


// The argument number of built-in variable `id` when it is argument0 .. argument15, else -1.
int32_t ArgumentNumber(int32_t id) {
    // An id outside the table or a row without a name is simply no argument, so callers may pass
    // an id taken straight from a reference.
    if (id < 0 || id >= g_BuiltinVariableCount || !g_BuiltinVariables[id].name) return -1;
    const char* name = g_BuiltinVariables[id].name;
    if (std::strncmp(name, "argument", 8) != 0) return -1;
    const char* d = name + 8;
    // The prefix alone is not enough: a name such as argument_count has no digit here and gives
    // -1.
    if (d[0] < '0' || d[0] > '9') return -1;
    int32_t n = d[0] - '0';
    // A second digit must end the name and may not follow a zero. "argument12" gives 1, then 1 *
    // 10 + 2 = 12, while "argument05" and "argument123" give -1.
    if (d[1]) {
        if (d[1] < '0' || d[1] > '9' || d[2] || d[0] == '0') return -1;
        n = n * 10 + (d[1] - '0');
    }
    return n < SCRIPT_ARGUMENT_COUNT ? n : -1;
}

// A plain reference (instance in the word, no index) that a fused form may use:
// a local, a user variable of self, a global user variable, x or y of self,
// or (read only) one of the script's arguments.
bool DecodeVar(uint32_t word, uint32_t ref, bool write, VarRef* out) {
    // Both wanted bits must be set and VARREF_INSTANCE_ID clear, so that the word and the
    // reference alone name the variable and nothing has to be taken from the stack. *out is filled
    // in along the way and means something only when true is returned.
    if ((ref & (VARREF_INSTANCE_IN_WORD | VARREF_NO_INDEX | VARREF_INSTANCE_ID)) !=
        (VARREF_INSTANCE_IN_WORD | VARREF_NO_INDEX))
        return false;
    const int32_t id = static_cast<int32_t>(ref & VARREF_ID_MASK);
    const int16_t instance = VM_Field16(word);
    out->id = id;
    if (instance == TARGET_LOCAL) {
        out->where = Where::Local;
        return true;
    }
    if (instance == TARGET_GLOBAL) {
        out->where = Where::Global;
        // A global with a built-in id is refused, although *out has been written by then.
        return id >= VARIABLE_BUILTIN_LIMIT;
    }
    if (instance != TARGET_NONE_GIVEN && instance != TARGET_SELF) return false;
    if (id >= VARIABLE_BUILTIN_LIMIT) {
        // With no instance given, whether self or global is meant is not settled here; the
        // separate place value keeps that choice open for the moment the variable is looked up.
        out->where = instance == TARGET_NONE_GIVEN ? Where::SelfUnlessGlobal : Where::Self;
        return true;
    }
    // A built-in row's own instance: x and y are the instance's position.
    const int32_t axis = Variable_PositionAxis(id);
    if (axis >= 0) {
        out->where = axis == 0 ? Where::PosX : Where::PosY;
        return true;
    }
    // A write skips the argument lookup and so fails here: a store into an argument never becomes
    // part of a fused form.
    const int32_t n = write ? -1 : ArgumentNumber(id);
    if (n < 0) return false;
    out->where = Where::Argument;
    // From here on the id is the argument number and no longer the built-in id, so it has a
    // meaning only together with Where::Argument.
    out->id = n;
    return true;
}


// Past the last instruction this yields an all-ones word instead of reading, so the matchers can
// look several instructions ahead without a bounds check each time. That works as long as no
// pattern accepts this word; operands are read only after their word has matched.
uint32_t WordAt(const uint8_t* base, const std::vector<int32_t>& at, size_t k) {
    return k < at.size() ? VM_Read<uint32_t>(base + at[k]) : 0xFFFFFFFFu;
}

// Writes *k and *type only when it returns true. The operand is read for int and double pushes
// alone, so a caller may pass null along with a word that is neither.
bool IsConstPush(uint32_t word, const uint8_t* operand, Num* k, uint8_t* type) {
    if (VM_TopByte(word) != VM_TOP_PUSH) return false;
    switch (VM_Type1(word)) {
        // A short lies in the instruction word itself and is an int once pushed, so the operator
        // after it must name int, not short, as its right type.
        case VM_TYPE_SHORT: k->isInt = true; k->i = VM_Field16(word); *type = VM_TYPE_INT; return true;
        case VM_TYPE_INT: k->isInt = true; k->i = VM_Read<int32_t>(operand); *type = VM_TYPE_INT; return true;
        case VM_TYPE_DOUBLE: k->isInt = false; k->d = VM_Read<double>(operand); *type = VM_TYPE_DOUBLE; return true;
        default: return false;
    }
}

// Type1 is the type of the right operand, the item pushed last, and Type2 that of the left one.
// The left must be a Value because these patterns begin with a variable push.
bool IsArith(uint32_t word, uint8_t right) {
    switch (VM_TopByte(word)) {
        case VM_ADD: case VM_SUB: case VM_MUL: case VM_DIV: case VM_REM: case VM_MOD:
            return VM_Type1(word) == right && VM_Type2(word) == VM_TYPE_VAR;
        default: return false;
    }
}

// An operator on the top item (d, i or a Value) and a right operand of type `right`.
bool IsArithOnTop(uint32_t word, uint8_t right) {
    switch (VM_TopByte(word)) {
        case VM_ADD: case VM_SUB: case VM_MUL: case VM_DIV: case VM_REM: case VM_MOD: {
            const uint8_t left = VM_Type2(word);
            return VM_Type1(word) == right &&
                   (left == VM_TYPE_DOUBLE || left == VM_TYPE_INT || left == VM_TYPE_VAR);
        }
        default: return false;
    }
}

// An operator on two number items of d, i or v.
bool IsArithOfNumbers(uint32_t word) {
    switch (VM_TopByte(word)) {
        case VM_ADD: case VM_SUB: case VM_MUL: case VM_DIV: case VM_REM: case VM_MOD: {
            auto number = [](uint8_t t) { return t == VM_TYPE_DOUBLE || t == VM_TYPE_INT || t == VM_TYPE_VAR; };
            return number(VM_Type1(word)) && number(VM_Type2(word));
        }
        default: return false;
    }
}
// The same with one of them a Value (its result a Value).
bool IsArithOfValue(uint32_t word) {
    return IsArithOfNumbers(word) && (VM_Type1(word) == VM_TYPE_VAR || VM_Type2(word) == VM_TYPE_VAR);
}

bool IsCompare(uint32_t word, uint8_t right) {
    const uint8_t top = VM_TopByte(word);
    // The range test relies on the comparison opcodes being numbered without gaps from VM_SLT to
    // VM_SGT.
    return top >= VM_SLT && top <= VM_SGT && VM_Type1(word) == right && VM_Type2(word) == VM_TYPE_VAR;
}

// and.b.b or or.b.b: two bool items joined.
bool IsBoolLogic(uint32_t word) {
    return (VM_TopByte(word) == VM_AND || VM_TopByte(word) == VM_OR) && VM_Type1(word) == VM_TYPE_BOOL &&
           VM_Type2(word) == VM_TYPE_BOOL;
}

bool IsConvVarToInt(uint32_t word) {
    return VM_TopByte(word) == VM_CONV && VM_Type1(word) == VM_TYPE_VAR && VM_Type2(word) == VM_TYPE_INT;
}

// Supported is asked about a form before it is entered in the table. HandledCode is asked about
// the final code at the very end, when joined steps have received a new one.
bool Supported(FusedKind kind, uint8_t op);
bool HandledCode(uint16_t code);

bool IsPushInt(uint32_t word, const uint8_t* operand, int32_t* value) {
    Num k;
    uint8_t type = 0;
    if (!IsConstPush(word, operand, &k, &type) || type != VM_TYPE_INT) return false;
    *value = k.i;
    return true;
}

bool IsIntOp(uint32_t word, uint8_t op) {
    return VM_TopByte(word) == op && VM_Type1(word) == VM_TYPE_INT && VM_Type2(word) == VM_TYPE_INT;
}

// An index term at instruction k: how many instructions it takes, 0 when none starts there.
size_t ParseTerm(const uint8_t* base, const std::vector<int32_t>& at, size_t k, IndexTerm* t) {
    if (k >= at.size()) return 0;
    const uint32_t w = WordAt(base, at, k);
    const uint8_t* operand = base + at[k] + 4;
    int32_t constant = 0;
    // A constant needs no conversion and takes one instruction. On a return of 0 further down,
    // parts of *t may already be written, so the caller has to drop it.
    if (IsPushInt(w, operand, &constant)) {
        t->form = IndexTerm::CONST;
        t->k.isInt = true;
        t->k.i = constant;
        return 1;
    }
    if (VM_TopByte(w) != VM_TOP_PUSH || VM_Type1(w) != VM_TYPE_VAR ||
        !DecodeVar(w, VM_Read<uint32_t>(operand), false, &t->x))
        return 0;
    const uint32_t w1 = WordAt(base, at, k + 1);
    // A bare variable as index takes two instructions, the push and its conversion to int, since
    // the index on the stack must be an int.
    if (IsConvVarToInt(w1)) {
        t->form = IndexTerm::VAR;
        return 2;
    }
    uint8_t right = 0;
    // Variable, constant, operator and conversion make four instructions, as for an index like `i
    // + 1`. The bound on k + 3 comes first because the constant's operand address is worked out
    // from at[k + 1].
    if (k + 3 < at.size() && IsConstPush(w1, base + at[k + 1] + 4, &t->k, &right) &&
        IsArith(WordAt(base, at, k + 2), right) && IsConvVarToInt(WordAt(base, at, k + 3))) {
        t->form = IndexTerm::VAR_K_OP;
        t->op = VM_TopByte(WordAt(base, at, k + 2));
        return 4;
    }
    return 0;
}

// An element access at instruction n: push.i I (I local, self or self unless
// global); the index (a term, or term * stride + term); push.v or pop.v of a
// user variable's element with the instance on the stack. *k receives the
// position of the element instruction.
bool ParseElement(const uint8_t* base, const std::vector<int32_t>& at, size_t n, FusedOp* f, size_t* k) {
    *f = FusedOp();
    if (n >= at.size()) return false;
    int32_t instance = 0;
    // *f is filled in piece by piece and is left half done when false is returned, so callers
    // parse into a spare FusedOp and copy it only on success. *k is set on success alone.
    if (!IsPushInt(WordAt(base, at, n), base + at[n] + 4, &instance)) return false;
    if (instance != TARGET_LOCAL && instance != TARGET_NONE_GIVEN && instance != TARGET_SELF) return false;
    size_t m = n + 1;
    const size_t first = ParseTerm(base, at, m, &f->t1);
    if (!first) return false;
    m += first;
    int32_t stride = 0;
    // An index of two terms is t1 * stride + t2. If both terms are variables of two instructions
    // each, the stride is at n + 3, the mul at n + 4, the second term at n + 5, the add at n + 7
    // and the element instruction at n + 8.
    if (m + 1 < at.size() && IsPushInt(WordAt(base, at, m), base + at[m] + 4, &stride) &&
        IsIntOp(WordAt(base, at, m + 1), VM_MUL)) {
        const size_t second = ParseTerm(base, at, m + 2, &f->t2);
        // Once a stride and its mul are seen there is no way back to the one-term reading, as the
        // element instruction would have to stand where the stride is.
        if (!second || !IsIntOp(WordAt(base, at, m + 2 + second), VM_ADD)) return false;
        f->twoTerms = true;
        f->stride = stride;
        m += 2 + second + 1;
    }
    if (m >= at.size()) return false;
    const uint32_t w = WordAt(base, at, m);
    const uint32_t ref = VM_Read<uint32_t>(base + at[m] + 4);
    const int32_t id = static_cast<int32_t>(ref & VARREF_ID_MASK);
    // None of the three flags may be set, as instance and index both come from the stack here, the
    // opposite of what DecodeVar asks for. Built-in ids are refused as well.
    if ((ref & (VARREF_NO_INDEX | VARREF_INSTANCE_IN_WORD | VARREF_INSTANCE_ID)) || id < VARIABLE_BUILTIN_LIMIT)
        return false;
    if (VM_TopByte(w) == VM_TOP_PUSH && VM_Type1(w) == VM_TYPE_VAR) {
        f->kind = FUSE_ELEM_PUSH;
    } else if (VM_TopByte(w) == VM_TOP_POP && VM_Type1(w) == VM_TYPE_VAR) {
        const uint8_t type = VM_Type2(w);
        // Only number, bool and Value items may be stored; a pop of any other item type, such as a
        // string, gets no element form.
        if (type != VM_TYPE_DOUBLE && type != VM_TYPE_INT && type != VM_TYPE_BOOL && type != VM_TYPE_VAR) return false;
        f->kind = FUSE_ELEM_POP;
        f->itemType = type;
    } else {
        return false;
    }
    f->a.id = id;
    // The instance constant that was pushed is folded into the place of the array variable, so the
    // form need not push it.
    f->a.where = instance == TARGET_LOCAL ? Where::Local : instance == TARGET_NONE_GIVEN ? Where::SelfUnlessGlobal : Where::Self;
    *k = m;
    return true;
}


// A conv a pushed item of stack type `from` may take in a fused form (FastConv never fails on it).
bool IsPlainConv(uint32_t word, uint8_t from) {
    // The conversion must name exactly the type just pushed as its source, otherwise it does not
    // belong to that push.
    if (VM_TopByte(word) != VM_CONV || VM_Type1(word) != from) return false;
    const uint8_t to = VM_Type2(word);
    return to == VM_TYPE_DOUBLE || to == VM_TYPE_INT || to == VM_TYPE_BOOL || to == VM_TYPE_VAR;
}

// A run of at least two instructions from n that push constants or plain
// variables (each optionally followed by a conv) and end right before a call.
// *last receives the position of its last instruction.
bool ParseArgPushes(const uint8_t* base, const std::vector<int32_t>& at, size_t n, std::vector<PushItem>* items,
                    int32_t* depth, size_t* last) {
    items->clear();
    size_t k = n;
    int32_t used = 0, most = 0;
    // At kMaxPushItems the run stops, and if no call follows right there the whole run is refused.
    // The outer loop then tries again from the next instruction, so the tail of a long run can
    // still be fused.
    while (k < at.size() && static_cast<int32_t>(items->size()) < kMaxPushItems) {
        const uint32_t w = WordAt(base, at, k);
        const uint8_t* operand = base + at[k] + 4;
        PushItem item;
        Num num;
        uint8_t type = 0;
        if (IsConstPush(w, operand, &num, &type)) {
            // The item is built downwards from `end`; the space above it lets the conversion's
            // number reader look at a whole Value's width without leaving the block.
            alignas(8) uint8_t scratch[48] = {};
            uint8_t* end = scratch + 32;
            uint8_t* sp = PlaceNum(end, num.isInt, num.i, num.d, false);
            // The depth counts the item before its conversion, which may be larger than after it.
            // With 8 bytes used, an item of 16 that becomes 8 leaves `used` at 16 but `most` at
            // 24, and the stack must have room for the 24.
            most = std::max(most, used + static_cast<int32_t>(end - sp));
            const uint32_t next = WordAt(base, at, k + 1);
            if (k + 1 < at.size() && IsPlainConv(next, type)) {
                // A constant is converted here, once, so that only its finished bytes need copying
                // when the form runs.
                sp = FastConv(next, sp);
                if (!sp) return false;
                ++k;
            }
            item.size = static_cast<int32_t>(end - sp);
            // The bytes are set against the end of item.bytes, because stack items grow downwards
            // and end at their highest address.
            std::memcpy(item.bytes + sizeof item.bytes - item.size, sp, static_cast<size_t>(item.size));
        } else if (VM_TopByte(w) == VM_TOP_PUSH && VM_Type1(w) == VM_TYPE_VAR &&
                   DecodeVar(w, VM_Read<uint32_t>(operand), false, &item.x)) {
            item.isVar = true;
            item.size = static_cast<int32_t>(sizeof(Value));
            most = std::max(most, used + item.size);
            const uint32_t next = WordAt(base, at, k + 1);
            if (k + 1 < at.size() && IsPlainConv(next, VM_TYPE_VAR)) {
                // A variable's value is not known yet, so its conversion word is kept for the run,
                // while the size already is that of the converted item.
                item.conv = next;
                item.size = ItemSize(VM_Type2(next));
                ++k;
            }
        } else {
            break;
        }
        used += item.size;
        most = std::max(most, used);
        items->push_back(item);
        ++k;
    }
    // The minimum of two counts instructions, not items: one push with its conversion qualifies. k
    // stands on the first instruction not taken, which must be the call.
    if (k >= at.size() || k < n + 2 || VM_TopByte(WordAt(base, at, k)) != VM_TOP_CALL) return false;
    *depth = most;
    *last = k - 1;
    return true;
}

}  // namespace

// The code must have been verified: instruction sizes and branch offsets are used without checks.
// The table keeps a pointer into the code's own buffer, not a copy, so the buffer must stay in
// place and unchanged while the table is in use.
std::shared_ptr<VMFastCode> VM_TranslateFused(const VMBuffer* code) {
    auto fast = std::make_shared<VMFastCode>();
    const uint8_t* base = code->m_pBuffer;
    const uint32_t size = code->m_size;
    fast->base = base;
    fast->size = size;
    // Entries that fall on operand words stay empty. The extra one lets a branch to the very end
    // of the code be looked up: with size 40 there are 11 entries, and target 40 finds the empty
    // entry 10.
    fast->ops.resize(size / 4 + 1);
    std::vector<int32_t> at;
    at.reserve(size / 4);
    for (uint32_t off = 0; off + 4 <= size;) {
        at.push_back(static_cast<int32_t>(off));
        off += VM_InstructionSize(VM_Read<uint32_t>(base + off));
    }
    // The offset just past instruction k, which for the last instruction is the end of the code.
    auto end = [&](size_t k) { return k + 1 < at.size() ? at[k + 1] : static_cast<int32_t>(size); };
    auto operand = [&](size_t k) { return base + at[k] + 4; };
    auto readRef = [&](size_t k) { return VM_Read<uint32_t>(operand(k)); };
    std::vector<PushItem> run;
    // n moves on by one instruction even after a long match, so the forms overlap. A branch into
    // the middle of a fused sequence therefore finds an entry made for exactly that place.
    for (size_t n = 0; n < at.size(); ++n) {
        const uint32_t w0 = WordAt(base, at, n);
        const uint32_t w1 = WordAt(base, at, n + 1), w2 = WordAt(base, at, n + 2), w3 = WordAt(base, at, n + 3);
        FusedOp f;
        // Records how far the form reaches: the offset at which execution goes on, and the offset
        // and word of the last instruction covered. A longer match calls it again and overwrites
        // the shorter one.
        auto ends = [&](size_t k, uint32_t word) {
            f.next = end(k);
            f.last = at[k];
            f.lastWord = word;
        };
        uint8_t right = 0;
        size_t element = 0;
        FusedOp e;
        int32_t depth = 0;
        size_t lastPush = 0;
        // Tried before the single pushes below, or a run beginning with a variable would be taken
        // as a lone FUSE_VAR.
        if (ParseArgPushes(base, at, n, &run, &depth, &lastPush)) {
            f.kind = FUSE_ARG_PUSH;
            // An index and not a pointer, because fast->pushes still grows and may move its
            // storage; the pointer is set in the last pass.
            f.itemFirst = static_cast<int32_t>(fast->pushes.size());
            f.itemCount = static_cast<int32_t>(run.size());
            f.pushDepth = depth;
            for (size_t i = 0; i < run.size(); ++i)
                if (run[i].isVar) f.varItems |= 1u << i;
            fast->pushes.insert(fast->pushes.end(), run.begin(), run.end());
            ends(lastPush, WordAt(base, at, lastPush));
        } else if (ParseElement(base, at, n, &e, &element)) {
            f = e;
            ends(element, WordAt(base, at, element));
            const uint32_t w = WordAt(base, at, element + 1);
            const uint32_t wb = WordAt(base, at, element + 2);
            if (f.kind == FUSE_ELEM_PUSH && VM_TopByte(w) == VM_CONV && VM_Type1(w) == VM_TYPE_VAR &&
                VM_Type2(w) == VM_TYPE_BOOL && (VM_TopByte(wb) == VM_TOP_BT || VM_TopByte(wb) == VM_TOP_BF)) {
                f.kind = FUSE_ELEM_BR;
                f.branchIfTrue = VM_TopByte(wb) == VM_TOP_BT;
                ends(element + 2, wb);
                // A branch offset counts words from the branch instruction itself, not from the
                // start of the form: a branch at byte 40 with offset -3 goes to 40 - 12 = 28.
                f.target = at[element + 2] + 4 * VM_BranchOffset(wb);
            } else if (f.kind == FUSE_ELEM_PUSH && IsArithOnTop(w, VM_TYPE_VAR)) {
                // The element is the right operand of the item below it.
                f.op = VM_TopByte(w);
                f.top = VM_Type2(w);
                f.kind = FUSE_ELEM_PUSH_OP;
                ends(element + 1, w);
                // If the result is also stored into a plain variable, the store is taken in too.
                // DecodeVar may leave f.z written when it refuses, which does no harm as the
                // shorter form does not use it.
                const uint32_t w4 = WordAt(base, at, element + 2);
                if (VM_TopByte(w4) == VM_TOP_POP && VM_Type1(w4) == VM_TYPE_VAR && VM_Type2(w4) == VM_TYPE_VAR &&
                    DecodeVar(w4, readRef(element + 2), true, &f.z)) {
                    f.kind = FUSE_ELEM_PUSH_OP_POP;
                    ends(element + 2, w4);
                }
            }
        } else if (IsConstPush(w0, operand(n), &f.k, &right) && ParseElement(base, at, n + 1, &e, &element) &&
                   e.kind == FUSE_ELEM_POP && e.itemType == right) {
            // A constant stored into an element.
            const Num k = f.k;
            f = e;
            f.k = k;
            f.kind = FUSE_K_ELEM_POP;
            ends(element, WordAt(base, at, element));
        } else if (VM_TopByte(w0) == VM_TOP_PUSH && VM_Type1(w0) == VM_TYPE_VAR && DecodeVar(w0, readRef(n), false, &f.x) &&
                   ParseElement(base, at, n + 1, &e, &element) && e.kind == FUSE_ELEM_PUSH &&
                   IsArith(WordAt(base, at, element + 1), VM_TYPE_VAR) &&
                   VM_TopByte(WordAt(base, at, element + 2)) == VM_TOP_POP &&
                   VM_Type1(WordAt(base, at, element + 2)) == VM_TYPE_VAR &&
                   VM_Type2(WordAt(base, at, element + 2)) == VM_TYPE_VAR &&
                   DecodeVar(WordAt(base, at, element + 2), readRef(element + 2), true, &e.z)) {
            // X op an element, stored into Z.
            e.x = f.x;
            f = e;
            f.kind = FUSE_VAR_ELEM_OP_POP;
            f.op = VM_TopByte(WordAt(base, at, element + 1));
            ends(element + 2, WordAt(base, at, element + 2));
        } else if (VM_TopByte(w0) == VM_TOP_B) {
            f.kind = FUSE_B;
            ends(n, w0);
            f.target = at[n] + 4 * VM_BranchOffset(w0);
        } else if (VM_TopByte(w0) == VM_CONV && VM_Type1(w0) == VM_TYPE_VAR && VM_Type2(w0) == VM_TYPE_BOOL &&
                   (VM_TopByte(w1) == VM_TOP_BT || VM_TopByte(w1) == VM_TOP_BF)) {
            // The test of the Value on top (a call's result, most often).
            f.kind = FUSE_TOP_BR;
            f.branchIfTrue = VM_TopByte(w1) == VM_TOP_BT;
            ends(n + 1, w1);
            f.target = at[n + 1] + 4 * VM_BranchOffset(w1);
        } else if (IsConstPush(w0, operand(n), &f.k, &right)) {
            // The top item (a number of any stack type) op a constant.
            if (!IsArithOnTop(w1, right)) continue;
            f.kind = FUSE_K_OP_TOP;
            f.op = VM_TopByte(w1);
            // Here `top` is the type of the left operand, the item already lying on the stack
            // below the constant.
            f.top = VM_Type2(w1);
            ends(n + 1, w1);
        } else if (VM_TopByte(w0) == VM_TOP_PUSH && VM_Type1(w0) == VM_TYPE_VAR &&
                   DecodeVar(w0, readRef(n), false, &f.x)) {
            // The lone push is the fallback. Each longer pattern below replaces the kind and the
            // end, so the entry is complete even if none of them fits.
            f.kind = FUSE_VAR;
            ends(n, w0);
            bool second = false, byVar = false;
            // Four instructions for `x += "text"`. The target must be the very variable that was
            // read, and x and y of the instance are left out, so that the form can append to one
            // variable in place.
            if (VM_TopByte(w1) == VM_TOP_PUSH && VM_Type1(w1) == VM_TYPE_STRING && VM_TopByte(w2) == VM_ADD &&
                VM_Type1(w2) == VM_TYPE_STRING && VM_Type2(w2) == VM_TYPE_VAR && VM_TopByte(w3) == VM_TOP_POP &&
                VM_Type1(w3) == VM_TYPE_VAR && VM_Type2(w3) == VM_TYPE_VAR &&
                DecodeVar(w3, readRef(n + 3), true, &f.z) && f.z.where == f.x.where && f.z.id == f.x.id &&
                !IsPosition(f.x.where)) {
                f.kind = FUSE_VAR_S_APPEND;
                f.text = VM_Read<uint32_t>(operand(n + 1));
                // Without a next instruction there is no operand to point to, hence the null.
                ends(n + 3, w3);
            } else if (IsConstPush(w1, n + 1 < at.size() ? operand(n + 1) : nullptr, &f.k, &right)) {
                second = true;
            } else if (VM_TopByte(w1) == VM_TOP_PUSH && VM_Type1(w1) == VM_TYPE_VAR &&
                       DecodeVar(w1, readRef(n + 1), false, &f.y)) {
                second = byVar = true;
                right = VM_TYPE_VAR;
            } else if (IsConvVarToInt(w1)) {
                // The variable, made an int, is the right operand of the item below it; if no such
                // operator follows, the push and the conversion still form a pair.
                if (IsArithOnTop(w2, VM_TYPE_INT)) {
                    f.kind = FUSE_VAR_I_OP_TOP;
                    f.op = VM_TopByte(w2);
                    f.top = VM_Type2(w2);
                    ends(n + 2, w2);
                } else {
                    f.kind = FUSE_VAR_CONV_I;
                    ends(n + 1, w1);
                }
            } else if (IsArithOnTop(w1, VM_TYPE_VAR)) {
                f.kind = FUSE_VAR_OP_TOP;
                f.op = VM_TopByte(w1);
                f.top = VM_Type2(w1);
                ends(n + 1, w1);
            }
            if (second && IsArith(w2, right)) {
                f.op = VM_TopByte(w2);
                // With a store behind it, `z = x + y` is one form of four instructions. Otherwise
                // the result stays on the stack, after a conversion to int if one follows.
                if (VM_TopByte(w3) == VM_TOP_POP && VM_Type1(w3) == VM_TYPE_VAR && VM_Type2(w3) == VM_TYPE_VAR &&
                    DecodeVar(w3, readRef(n + 3), true, &f.z)) {
                    f.kind = byVar ? FUSE_VAR_VAR_OP_POP : FUSE_VAR_K_OP_POP;
                    ends(n + 3, w3);
                } else {
                    f.kind = byVar ? FUSE_VAR_VAR_OP : FUSE_VAR_K_OP;
                    f.toInt = IsConvVarToInt(w3);
                    if (f.toInt) ends(n + 3, w3);
                    else ends(n + 2, w2);
                }
            } else if (second && IsCompare(w2, right) && (VM_TopByte(w3) == VM_TOP_BT || VM_TopByte(w3) == VM_TOP_BF)) {
                f.kind = byVar ? FUSE_VAR_VAR_CMP_BR : FUSE_VAR_K_CMP_BR;
                f.op = VM_TopByte(w2);
                f.branchIfTrue = VM_TopByte(w3) == VM_TOP_BT;
                ends(n + 3, w3);
                f.target = at[n + 3] + 4 * VM_BranchOffset(w3);
            } else if (second && IsCompare(w2, right)) {
                f.op = VM_TopByte(w2);
                const uint32_t w4 = WordAt(base, at, n + 4);
                if (IsBoolLogic(w3) && (VM_TopByte(w4) == VM_TOP_BT || VM_TopByte(w4) == VM_TOP_BF)) {
                    // The right side of `a || b` or `a && b` and its test.
                    f.kind = byVar ? FUSE_VAR_VAR_CMP_LOGIC_BR : FUSE_VAR_K_CMP_LOGIC_BR;
                    f.logicOr = VM_TopByte(w3) == VM_OR;
                    f.branchIfTrue = VM_TopByte(w4) == VM_TOP_BT;
                    ends(n + 4, w4);
                    f.target = at[n + 4] + 4 * VM_BranchOffset(w4);
                } else {
                    f.kind = byVar ? FUSE_VAR_VAR_CMP : FUSE_VAR_K_CMP;
                    ends(n + 2, w2);
                }
            } else if (!second && VM_TopByte(w1) == VM_NEG && VM_Type1(w1) == VM_TYPE_VAR &&
                       VM_TopByte(w2) == VM_TOP_POP && VM_Type1(w2) == VM_TYPE_VAR && VM_Type2(w2) == VM_TYPE_VAR &&
                       DecodeVar(w2, readRef(n + 2), true, &f.z)) {
                f.kind = FUSE_VAR_NEG_POP;
                ends(n + 2, w2);
            }
        } else if (IsArithOfValue(w0) && VM_TopByte(w1) == VM_TOP_POP && VM_Type1(w1) == VM_TYPE_VAR &&
                   VM_Type2(w1) == VM_TYPE_VAR && DecodeVar(w1, readRef(n + 1), true, &f.z)) {
            // The two top items op'd and stored: `t += f(x)` after the call's ret.
            f.kind = FUSE_OP_POP;
            f.op = VM_TopByte(w0);
            // In this form and in FUSE_OP `top` is the type of the right operand and itemType that
            // of the left, unlike the forms ending in _OP_TOP, where `top` is the left one.
            f.top = VM_Type1(w0);
            f.itemType = VM_Type2(w0);
            ends(n + 1, w1);
        } else if (IsArithOfNumbers(w0)) {
            // Alone (as FastBinary runs it): so that a ret or call after it follows at once.
            f.kind = FUSE_OP;
            f.op = VM_TopByte(w0);
            f.top = VM_Type1(w0);
            f.itemType = VM_Type2(w0);
            ends(n, w0);
        } else {
            continue;
        }
        // Leaving here keeps the entry empty, even if a shorter form would have been supported.
        if (!Supported(f.kind, f.op)) continue;
        // Marks an index whose two terms divide the same variable by the same int constant, VM_REM
        // first and VM_MOD second, so both can be had together. The constants 0 and -1 are kept
        // out: in C++ integer division by 0 is undefined, and so is the smallest int divided by
        // -1.
        if (f.twoTerms && f.t1.form == IndexTerm::VAR_K_OP && f.t2.form == IndexTerm::VAR_K_OP &&
            f.t1.op == VM_REM && f.t2.op == VM_MOD && f.t1.x.where == f.t2.x.where && f.t1.x.id == f.t2.x.id &&
            f.t1.k.isInt && f.t2.k.isInt && f.t1.k.i == f.t2.k.i && f.t1.k.i != 0 && f.t1.k.i != -1)
            f.divMod = true;
        switch (f.kind) {
            case FUSE_VAR_K_OP_POP: case FUSE_VAR_VAR_OP_POP: case FUSE_ELEM_PUSH_OP_POP: case FUSE_ELEM_POP:
            case FUSE_K_ELEM_POP: case FUSE_VAR_ELEM_OP_POP: {
                // The store's next instruction is a b: the form takes it.
                const size_t k = static_cast<size_t>(std::lower_bound(at.begin(), at.end(), f.last) - at.begin());
                const uint32_t w = WordAt(base, at, k + 1);
                if (VM_TopByte(w) == VM_TOP_B) {
                    f.thenBranch = true;
                    // f.next now lies behind the b, while execution goes on at f.target;
                    // thenBranch tells which of the two counts.
                    ends(k + 1, w);
                    f.target = at[k + 1] + 4 * VM_BranchOffset(w);
                }
                break;
            }
            default: break;
        }
        // Computed only now that kind and op are settled. thenBranch is not part of the code, so
        // the form has to test it.
        f.code = FusedCode(f.kind, f.op);
        switch (f.kind) {
            case FUSE_B: case FUSE_ELEM_BR: case FUSE_VAR_K_CMP_BR: case FUSE_VAR_VAR_CMP_BR:
            case FUSE_VAR_K_CMP_LOGIC_BR: case FUSE_VAR_VAR_CMP_LOGIC_BR:
                break;
            default:
                // Forms that end in a branch have no single successor and are passed over. For the
                // rest, a whole word must still fit at f.next before it is read.
                if (!f.thenBranch && f.kind != FUSE_TOP_BR && f.next + 4 <= static_cast<int32_t>(size)) {
                    const uint8_t top = VM_TopByte(VM_Read<uint32_t>(base + f.next));
                    f.thenWord = top == VM_TOP_CALL || top == VM_TOP_RET;
                }
                break;
        }
        fast->ops[static_cast<size_t>(at[n]) / 4] = f;
    }
    // A step stored into X followed by a b onto a test: one form. The test's
    // variables are X itself or variables of other ids (read before the store).
    for (FusedOp& f : fast->ops) {
        if (!f.code || !f.thenBranch || (f.kind != FUSE_VAR_K_OP_POP && f.kind != FUSE_VAR_VAR_OP_POP) ||
            f.op != VM_ADD || f.z.where != f.x.where || f.z.id != f.x.id)
            continue;
        const FusedOp& g = fast->ops[static_cast<size_t>(f.target) / 4];
        if (!g.code || (g.kind != FUSE_VAR_K_CMP_BR && g.kind != FUSE_VAR_VAR_CMP_BR)) continue;
        auto same = [&](const VarRef& r) { return r.where == f.x.where && r.id == f.x.id; };
        const bool byVar = g.kind == FUSE_VAR_VAR_CMP_BR;
        // The same id in another place might still be the same variable at run time, for instance
        // self against self unless global. Its value read before the store would then be out of
        // date, so such a pair is not joined.
        if (!same(g.x) && g.x.id == f.x.id) continue;
        if (byVar && !same(g.y) && g.y.id == f.x.id) continue;
        FusedOp step = f;
        // The first letter tells what is added, the second what is compared against: `i += 1` with
        // `i < n` becomes FUSE_STEP_K_V, and with `i < 10` FUSE_STEP_K_K.
        step.kind = f.kind == FUSE_VAR_K_OP_POP ? (byVar ? FUSE_STEP_K_V : FUSE_STEP_K_K)
                                                 : (byVar ? FUSE_STEP_V_V : FUSE_STEP_V_K);
        // From here op is the comparison. The addition needs no field, because nothing but VM_ADD
        // gets this far.
        step.op = g.op;
        step.cx = g.x;
        step.cy = g.y;
        step.cIsX = same(g.x);
        step.dIsX = byVar && same(g.y);
        step.ck = g.k;
        step.testIfTrue = g.branchIfTrue;
        // The test's two ways out are kept apart from f.next and f.target, which still belong to
        // the b after the store.
        step.testTarget = g.target;
        step.testNext = g.next;
        step.last = g.last;
        step.lastWord = g.lastWord;
        step.code = FusedCode(step.kind, step.op);
        // Only the entry of the step is replaced. The test keeps its own, which is needed when the
        // loop is first entered.
        f = step;
    }
    // Cache slots, one per variable (place and id) the forms use, as many as there are slots.
    std::vector<std::pair<uint64_t, int8_t>> slots;
    bool placed = true;
    auto slotOf = [&](VarRef* r) {
        if (IsPosition(r->where)) return;  // read and written in place
        // The place is the upper half of the key and the id the lower, so local 5 and global 5 get
        // different slots, while every use of the same pair shares one.
        const uint64_t key = (static_cast<uint64_t>(r->where) << 32) | static_cast<uint32_t>(r->id);
        for (const auto& entry : slots)
            if (entry.first == key) {
                r->slot = entry.second;
                return;
            }
        // Slots go out in code order, so the first variables met get them. A later form is still
        // kept if all its variables already have one.
        if (static_cast<int>(slots.size()) >= kVarCacheSlots) {
            placed = false;
            return;
        }
        r->slot = static_cast<int8_t>(slots.size());
        slots.emplace_back(key, r->slot);
    };
    for (FusedOp& f : fast->ops) {
        placed = true;
        switch (f.kind) {
            case FUSE_NONE: case FUSE_B: case FUSE_K_OP_TOP: case FUSE_OP: break;
            case FUSE_ARG_PUSH:
                // The list of pushes has its final size now, so a pointer into it stays good as
                // long as nothing more is added.
                f.items = fast->pushes.data() + f.itemFirst;
                for (int32_t i = 0; i < f.itemCount; ++i)
                    if (f.items[i].isVar) slotOf(&f.items[i].x);
                break;
            case FUSE_STEP_K_K: case FUSE_STEP_K_V: case FUSE_STEP_V_K: case FUSE_STEP_V_V:
                // X is both read and stored, so z gets no slot here and the slot in f.x serves for
                // both. Test operands that are X again are skipped for the same reason.
                slotOf(&f.x);
                if (f.kind == FUSE_STEP_V_K || f.kind == FUSE_STEP_V_V) slotOf(&f.y);
                if (!f.cIsX) slotOf(&f.cx);
                if ((f.kind == FUSE_STEP_K_V || f.kind == FUSE_STEP_V_V) && !f.dIsX) slotOf(&f.cy);
                break;
            case FUSE_VAR_VAR_OP_POP: slotOf(&f.y); [[fallthrough]];
            case FUSE_VAR_K_OP_POP: slotOf(&f.z); slotOf(&f.x); break;
            case FUSE_OP_POP: slotOf(&f.z); break;
            case FUSE_VAR_VAR_OP: case FUSE_VAR_VAR_CMP_BR: case FUSE_VAR_VAR_CMP: case FUSE_VAR_VAR_CMP_LOGIC_BR:
                slotOf(&f.y);
                [[fallthrough]];
            case FUSE_VAR: case FUSE_VAR_CONV_I: case FUSE_VAR_OP_TOP: case FUSE_VAR_I_OP_TOP: case FUSE_VAR_K_OP:
            case FUSE_VAR_K_CMP_BR: case FUSE_VAR_S_APPEND: case FUSE_VAR_K_CMP: case FUSE_VAR_K_CMP_LOGIC_BR:
                // For the append form too, x alone is enough, since its target was checked to be
                // the same variable.
                slotOf(&f.x);
                break;
            case FUSE_VAR_NEG_POP: slotOf(&f.z); slotOf(&f.x); break;
            case FUSE_VAR_ELEM_OP_POP: slotOf(&f.x); [[fallthrough]];
            case FUSE_ELEM_PUSH_OP_POP: slotOf(&f.z); [[fallthrough]];
            case FUSE_ELEM_PUSH: case FUSE_ELEM_PUSH_OP: case FUSE_ELEM_POP: case FUSE_K_ELEM_POP: case FUSE_ELEM_BR:
                slotOf(&f.a);
                // A constant term has no variable; giving its unused x a slot would waste one.
                if (f.t1.form != IndexTerm::CONST) slotOf(&f.t1.x);
                if (f.twoTerms && f.t2.form != IndexTerm::CONST) slotOf(&f.t2.x);
                break;
        }
        // A form whose variables do not all have a slot is not used; nor is one the loop has no case for.
        if (!placed || !HandledCode(f.code)) f = FusedOp();
    }
    fast->slotCount = static_cast<int32_t>(slots.size());
    fast->initial.assign(std::max<size_t>(slots.size(), 8), nullptr);
    for (const auto& entry : slots)
        if (static_cast<Where>(entry.first >> 32) == Where::Argument)
            fast->initial[static_cast<size_t>(entry.second)] = &ScriptArguments.values[static_cast<uint32_t>(entry.first)];
    return fast;
}

namespace {

bool Supported(FusedKind kind, uint8_t op) {
    // Relies on the arithmetic opcodes being numbered in one block from VM_MUL to VM_SUB.
    const bool arith = op >= VM_MUL && op <= VM_SUB;
    if (kind == FUSE_TOP_BR) return true;
    switch (kind) {
        case FUSE_VAR: case FUSE_VAR_CONV_I: case FUSE_B: case FUSE_ELEM_PUSH: case FUSE_ELEM_POP: case FUSE_K_ELEM_POP:
        case FUSE_ELEM_BR: case FUSE_VAR_S_APPEND: case FUSE_ARG_PUSH: case FUSE_VAR_NEG_POP:
            return true;
        case FUSE_VAR_K_OP: case FUSE_VAR_VAR_OP: case FUSE_VAR_K_OP_POP: case FUSE_VAR_VAR_OP_POP: case FUSE_K_OP_TOP:
        case FUSE_VAR_OP_TOP: case FUSE_VAR_I_OP_TOP: case FUSE_ELEM_PUSH_OP: case FUSE_ELEM_PUSH_OP_POP:
        case FUSE_VAR_ELEM_OP_POP: case FUSE_OP_POP: case FUSE_OP:
            return arith;
        case FUSE_VAR_K_CMP_BR: case FUSE_VAR_VAR_CMP_BR: case FUSE_VAR_K_CMP: case FUSE_VAR_VAR_CMP:
        case FUSE_VAR_K_CMP_LOGIC_BR: case FUSE_VAR_VAR_CMP_LOGIC_BR:
            return op >= VM_SLT && op <= VM_SGT;
        // The FUSE_STEP kinds end up here as well, but they are made after this check and are
        // tested by HandledCode alone.
        default: return false;
    }
}



// A table filled at compile time from the lists of cases in FUSED_CASES and FUSED_CASES_LATER. A
// form missing from both is dropped by the translator, so a new one has to be listed there before
// it can take effect.
struct HandledCodes {
    bool codes[kFusedCodes] = {};
    constexpr HandledCodes() {
#define FUSED_CASE(KIND, OP) codes[FusedCode(KIND, OP)] = true;
        FUSED_CASES
        FUSED_CASES_LATER
#undef FUSED_CASE
    }
};
constexpr HandledCodes kHandledCodes;

// Code 0 marks an empty entry and never counts as handled; the range check comes before the table
// is indexed.
bool HandledCode(uint16_t code) { return code != 0 && code < kFusedCodes && kHandledCodes.codes[code]; }


}  // namespace

int32_t VM_PushedArgument(uint32_t word, uint32_t ref) {
    VarRef r;
    // Decodes with the same rules as the translator, so both agree on what an argument is: a read
    // of argument3 gives 3, and any other variable or a refused reference gives -1. The word is
    // not checked to be a push; that is up to the caller.
    return DecodeVar(word, ref, false, &r) && r.where == Where::Argument ? r.id : -1;
}
