// The bytecode interpreter's fast tier: runs verified code while no debugger is
// active, the common instructions and the fused forms inline, every other one
// through its handler (VM_Dispatch). It returns to the reference loop
// (VM_ExecLoop, Code_VMExec.cpp) when the code ends, the stack must grow, the
// run stops or a debugger becomes active.
#include <cstring>
#include <memory>

#include "Files/Code/Code_VMLeaf.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"

// Verified code keeps the stack sound (no underflow, items of the kinds each
// instruction reads, branches onto instructions, operands inside the code), so
// the loop below does not check any of that again. It works on the common
// forms itself: constant pushes, number operators and comparisons, branches,
// and pushes and pops of plain-number local and instance variables. Every other
// instruction, and every operand pair it does not compute, goes through the
// handler as in the general loop. The debugger's stepping and polling are
// only in the general loop: the fast loop runs while no debugger is active.

namespace {

// The fused table of the running code, or null when the fast loop goes word by word.
// *slots receives how many cache slots its forms use, *initial the cache a frame starts with.
const FusedOp* FusedTable(VMExecContext* c, int32_t* slots, Value* const** initial) {
    *slots = 0;
    *initial = nullptr;
    VMBuffer* code = c->code;
    if (g_VMRunMode != VM_RUN_FUSED || g_VMBreakpointsApplied || !code || code->m_verdict != 1 ||
        code->m_verifiedBase != code->m_pBuffer || code->m_verifiedSize != code->m_size ||
        code->m_pBuffer != c->codeBase || static_cast<int32_t>(code->m_size) != c->codeLength)
        return nullptr;
    std::shared_ptr<VMFastCode>& fast = code->m_pFast;
    if (!fast || fast->base != code->m_pBuffer || fast->size != code->m_size) fast = VM_TranslateFused(code);
    *slots = fast->slotCount;
    *initial = fast->initial.data();
    return fast->ops.data();
}

// The loop's case of each fused form (FUSED_CASES, Code_VMFastInline.h).
#define FUSED_CASE(KIND, OP)                                        \
    case FusedCode(KIND, OP):                                       \
        done = RunFusedForm<KIND, OP>(f, env, &sp, &pc);            \
        break;

}  // namespace

// Runs from c->pc until the code ends, the stack needs to grow, the run stops
// or a debugger becomes active; the general loop then goes on from c->pc.
uint8_t* VM_FastLoop(VMExecContext* c, uint8_t* sp, uint32_t* lastOuterWord) {
    const uint8_t* code = c->codeBase;
    int32_t pc = c->pc, length = c->codeLength, cur = c->curPc;
    const uint8_t* stackLimit = c->stackBase + VM_STACK_MARGIN;
    bool outer = c->callDepth == 0;
    int32_t slotCount = 0;
    Value* const* initial = nullptr;
    const FusedOp* fused = FusedTable(c, &slotCount, &initial);
    FusedEnv env;
    env.ctx = c;
    // Only the code's own slots are read, and its table's initial addresses
    // (at least 8) fill them; the first 8 are cleared for a run without a
    // table, whose slot count is 0 but whose calls copy 8. Clearing all 64 cost
    // every event run as much as the rest of its set-up.
    std::fill_n(env.cache, 8, nullptr);
    ClearCache(env, slotCount, initial);
    uint32_t lastWord = *lastOuterWord;
    // The caller's code and table across the last script call (a ret back
    // into it needs no new lookup); forgotten whenever a handler runs.
    const VMBuffer* callerCode = nullptr;
    const FusedOp* callerFused = nullptr;
    int32_t callerSlotCount = 0;
    Value* const* callerInitial = nullptr;
    // The table of the code the last script call went into, for the next call
    // of the same code; forgotten whenever a handler runs (only a handler
    // changes code or its table).
    const VMBuffer* calleeCode = nullptr;
    const FusedOp* calleeFused = nullptr;
    int32_t calleeSlotCount = 0;
    Value* const* calleeInitial = nullptr;
    // The caller's variable addresses across the last script call, for the ret
    // back into it at savedDepth (-1: none). The callee's fast paths add and
    // free no variable and its own locals are another list, so while no
    // handler runs the caller's variables stay where they were.
    Value* savedCache[kVarCacheSlots];
    const FusedOp* savedFused = nullptr;
    int32_t savedDepth = -1;
    // The script the last call word with this operand found (VM_FastCallee).
    uint32_t knownWord = 0;
    int32_t knownIndex = -1;
    CCode* knownCode = nullptr;
    // Its leaf form when it runs in place (VM_RunLeaf), else null.
    const VMLeafCode* knownLeaf = nullptr;
    for (;;) {
        if (pc + 4 > length || sp < stackLimit) break;
        if (fused) {
            const FusedOp& f = fused[pc >> 2];
            bool done = false;
            switch (f.code) {
                case 0: break;
                FUSED_CASES
                FUSED_CASES_LATER
                default: __builtin_unreachable();  // Translate makes only codes with a case
            }
            if (done) {
                cur = f.last;
                lastWord = f.lastWord;
                // pc is f.next, a whole word inside the code.
                if (!f.thenWord || sp < stackLimit) continue;
            }
        }
        const uint32_t word = VM_Read<uint32_t>(code + pc);
        const uint8_t* operand = code + pc + 4;
        uint8_t* next = nullptr;
        int32_t size = 4;
        switch (VM_TopByte(word)) {
            case VM_TOP_PUSH:
                switch (VM_Type1(word)) {
                    case VM_TYPE_DOUBLE: case VM_TYPE_LONG:
                        next = sp - VM_STACK_SLOT;
                        std::memcpy(next, operand, 8);
                        size = 12;
                        break;
                    case VM_TYPE_INT: case VM_TYPE_BOOL:
                        next = sp - VM_STACK_SLOT;
                        VM_WriteInt(next, VM_Read<int32_t>(operand));
                        size = 8;
                        break;
                    case VM_TYPE_SHORT:
                        next = sp - VM_STACK_SLOT;
                        VM_WriteInt(next, VM_Field16(word));
                        break;
                    case VM_TYPE_VAR: {
                        const uint32_t ref = VM_Read<uint32_t>(operand);
                        size = 8;
                        if (!(ref & VARREF_NO_INDEX)) {
                            next = FastPushElement(word, ref, sp, c);
                            break;
                        }
                        CVariableList* list = PlainList(word, ref, c);
                        const Value* v = list ? list->Find(static_cast<int32_t>(ref & VARREF_ID_MASK)) : nullptr;
                        if (v && PlainNumber(v->kind)) {
                            next = sp - sizeof(Value);
                            Value out;
                            out.v64 = v->v64;
                            out.kind = v->kind;
                            std::memcpy(next, &out, sizeof out);
                        }
                        break;
                    }
                    default: break;
                }
                break;
            case VM_TOP_POP:
                if (VM_Type1(word) == VM_TYPE_VAR) {
                    const uint32_t ref = VM_Read<uint32_t>(operand);
                    size = 8;
                    if (!(ref & VARREF_NO_INDEX)) {
                        next = FastPopElement(word, ref, sp, c);
                        break;
                    }
                    CVariableList* list = PlainList(word, ref, c);
                    Value* v = list ? list->Find(static_cast<int32_t>(ref & VARREF_ID_MASK)) : nullptr;
                    if (!v || !PlainNumber(v->kind)) break;
                    // The variable keeps its flags: only payload and kind change.
                    switch (VM_Type2(word)) {
                        case VM_TYPE_DOUBLE: v->real = VM_Read<double>(sp); v->kind = VALUE_REAL; next = sp + 8; break;
                        case VM_TYPE_INT: v->real = VM_ReadInt(sp); v->kind = VALUE_REAL; next = sp + 8; break;
                        case VM_TYPE_BOOL:
                            v->real = VM_ReadInt(sp) != 0 ? 1.0 : 0.0;
                            v->kind = VALUE_REAL;
                            next = sp + 8;
                            break;
                        case VM_TYPE_VAR: {
                            const auto* item = reinterpret_cast<const Value*>(sp);
                            if (!PlainNumber(item->kind)) break;
                            v->v64 = item->v64;
                            v->kind = item->kind;
                            next = sp + sizeof(Value);
                            break;
                        }
                        default: break;
                    }
                }
                break;
            case VM_ADD: case VM_SUB: case VM_MUL: case VM_DIV: case VM_REM: case VM_MOD:
                next = FastBinary(VM_TopByte(word), word, sp);
                break;
            case VM_SLT: case VM_SLE: case VM_SEQ: case VM_SNE: case VM_SGE: case VM_SGT:
                next = FastCompare(word, sp);
                break;
            case VM_CONV:
                next = FastConv(word, sp);
                break;
            case VM_AND: case VM_OR: case VM_XOR:
                next = FastBoolLogic(word, sp);
                break;
            case VM_NEG:
                next = FastNeg(word, sp);
                break;
            case VM_TOP_POPZ:
                switch (VM_Type1(word)) {
                    case VM_TYPE_DOUBLE: case VM_TYPE_INT: case VM_TYPE_LONG: case VM_TYPE_BOOL: next = sp + 8; break;
                    case VM_TYPE_VAR:
                        if (PlainNumber(reinterpret_cast<const Value*>(sp)->kind)) next = sp + sizeof(Value);
                        break;
                    default: break;
                }
                break;
            case VM_TOP_B: case VM_TOP_BT: case VM_TOP_BF: {
                if ((++g_VMBranchCount & VM_PUMP_MASK) == 0) {
                    // The message pump may start the debugger: the general loop
                    // takes the next instruction.
                    c->pc = pc;
                    c->curPc = cur;
                    --g_VMBranchCount;
                    if (outer) *lastOuterWord = lastWord;
                    return sp;
                }
                const int32_t target = pc + 4 * VM_BranchOffset(word);
                cur = pc;
                lastWord = word;
                if (VM_TopByte(word) == VM_TOP_B) {
                    pc = target;
                } else {
                    const bool taken = (VM_ReadInt(sp) != 0) == (VM_TopByte(word) == VM_TOP_BT);
                    sp += VM_STACK_SLOT;
                    pc = taken ? target : pc + 4;
                }
                continue;
            }
            case VM_TOP_CALL: case VM_TOP_RET: {
                // Script calls and returns without the handler (Code_VMCall.cpp).
                const VMBuffer* from = c->code;
                uint8_t* moved;
                if (VM_TopByte(word) == VM_TOP_CALL) {
                    const int32_t index = VM_Read<int32_t>(operand);
                    // A built-in: its handler or, when quiet, the call below.
                    if (index >= 0 && index < FUNCTION_SCRIPT_BASE) break;
                    if (word != knownWord || index != knownIndex || !knownCode) {
                        knownWord = word;
                        knownIndex = index;
                        knownCode = VM_FastCallee(word, index);
                        if (!knownCode) break;
                        knownLeaf = VM_LeafOf(knownCode->m_pCode);
                    }
                    // A leaf reading only arguments it is given runs in place:
                    // no frame, and the caller's context and cache stay as they are.
                    const int32_t argc = static_cast<int32_t>(word & 0xFFFF);
                    if (knownLeaf && knownLeaf->argumentsRead <= argc && VM_Available(c, sp) >= 16ll * argc) {
                        if (uint8_t* result = VM_RunLeaf(*knownLeaf, sp, argc)) {
                            sp = result;
                            if (outer) *lastOuterWord = word;
                            lastWord = *lastOuterWord;
                            c->operandSize = 0;
                            cur = pc;
                            pc += 8;
                            continue;
                        }
                    }
                    moved = VM_FastCall(word, sp, pc, c, knownCode);
                } else {
                    moved = VM_FastReturn(word, sp, pc, c);
                }
                if (!moved) break;
                sp = moved;
                if (outer) *lastOuterWord = word;
                lastWord = *lastOuterWord;
                code = c->codeBase;
                pc = c->pc;
                length = c->codeLength;
                cur = c->curPc;
                outer = c->callDepth == 0;
                const bool isCall = VM_TopByte(word) == VM_TOP_CALL;
                if (isCall) {
                    CopyCache(savedCache, env.cache, slotCount);
                    savedFused = fused;
                    savedDepth = c->callDepth - 1;
                }
                // The same code keeps its table; another code's table is the
                // caller's again on the ret back into it.
                if (c->code != from) {
                    if (isCall) {
                        callerCode = from;
                        callerFused = fused;
                        callerSlotCount = slotCount;
                        callerInitial = initial;
                        if (c->code != calleeCode) {
                            calleeCode = c->code;
                            calleeFused = FusedTable(c, &calleeSlotCount, &calleeInitial);
                        }
                        fused = calleeFused;
                        slotCount = calleeSlotCount;
                        initial = calleeInitial;
                    } else if (c->code == callerCode) {
                        fused = callerFused;
                        slotCount = callerSlotCount;
                        initial = callerInitial;
                    } else {
                        fused = FusedTable(c, &slotCount, &initial);
                    }
                }
                if (!isCall && savedDepth == c->callDepth && fused == savedFused) {
                    // Back in the caller whose addresses were kept at the call.
                    CopyCache(env.cache, savedCache, slotCount);
                } else {
                    // Locals and arguments are the new frame's: no cached address holds.
                    ClearCache(env, slotCount, initial);
                }
                if (!isCall) savedDepth = -1;
                continue;
            }
            case VM_TOP_PUSHENV: case VM_TOP_POPENV: {
                // A with-statement's start, next instance or end: the handler
                // runs, but code and table stay (only self and other change, so
                // only the cached variable addresses go).
                if (VM_HasOperand(word)) break;
                c->curPc = pc;
                c->pc = pc + 4;
                c->operandSize = 0;
                sp = VM_TopByte(word) == VM_TOP_PUSHENV ? DoPushEnv(word, sp, operand, c) : DoPopEnv(word, sp, operand, c);
                if (outer) *lastOuterWord = word;
                lastWord = *lastOuterWord;
                if (c->aborted) return sp;
                pc = c->pc;
                cur = c->curPc;
                ClearCache(env, slotCount, initial);
                continue;
            }
            default: break;
        }
        if (next) {
            sp = next;
            cur = pc;
            pc += size;
            lastWord = word;
            continue;
        }
        // Everything else: the instruction's handler, as the general loop runs it.
        c->curPc = pc;
        c->pc = pc + 4;
        // A quiet built-in runs here as its handler would run it, and leaves
        // the table, the cached addresses and the known callee as they are.
        uint8_t* quiet = VM_TopByte(word) == VM_TOP_CALL ? VM_QuietBuiltinCall(word, sp, operand, c) : nullptr;
        sp = quiet ? quiet : VM_Dispatch(word, sp, c);
        if (outer) *lastOuterWord = word;
        lastWord = *lastOuterWord;
        if (c->aborted || VM_DebugActive()) return sp;
        if (quiet && !g_ErrorPending) {
            pc = c->pc;
            cur = c->curPc;
            continue;
        }
        code = c->codeBase;
        pc = c->pc;
        length = c->codeLength;
        cur = c->curPc;
        stackLimit = c->stackBase + VM_STACK_MARGIN;
        outer = c->callDepth == 0;
        fused = FusedTable(c, &slotCount, &initial);
        // The handler may have added or freed variables, or changed self or the locals.
        ClearCache(env, slotCount, initial);
        callerCode = nullptr;
        calleeCode = nullptr;
        savedDepth = -1;
        knownCode = nullptr;
    }
    c->pc = pc;
    c->curPc = cur;
    if (outer) *lastOuterWord = lastWord;
    return sp;
}
