// The call frames of the bytecode interpreter: entering a script, ending a
// call, the local-variable pool, and the fast loop's script call and ret.
// Inline, so that the fast loop (Code_VMExec.cpp) runs them in place;
// Code_VMCall.cpp's handlers share them.
#pragma once

#include <algorithm>
#include <cstring>

#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_VMInternal.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"

// A with-statement in progress. The words on the value stack have the layout
// the debugger knows (saved self, saved other, then 0 and up to one instance,
// or the list block, its cursor and the marker -1); the record is what the
// interpreter trusts, so that code which damaged those words cannot make it
// follow a wrong pointer.
struct VMWithFrame {
    int64_t topFromEnd;  // the stack pointer between body runs, from the block's end
    int32_t callDepth;
    bool listForm;
    CInstance* savedSelf;
    CInstance* savedOther;
    CInstance** list;    // list form: {0, ...}; the cursor counts down to the 0
    int32_t cursor;
    CInstance* pending;  // inline form: the instance after the current one, or null
};

// The pool of local-variable lists, one per call level (Code_VMCall.cpp).
extern CVariableList** g_LocalsPool;
extern int32_t g_LocalsCapacity;
extern int32_t g_LocalsLevel;

namespace vmframe {

inline Value RealZero() {
    Value v;
    v.kind = VALUE_REAL;
    v.real = 0;
    return v;
}

// The item of `type` at p as a Value that takes over what the item owned.
inline Value ItemAsValue(uint8_t type, const uint8_t* p) {
    Value v;
    switch (type) {
        case VM_TYPE_DOUBLE: v.real = VM_Read<double>(p); break;
        case VM_TYPE_FLOAT: v.real = VM_Read<float>(p); break;
        case VM_TYPE_INT: case VM_TYPE_BOOL: v.real = VM_ReadInt(p); break;
        case VM_TYPE_LONG: v.real = static_cast<double>(VM_Read<int64_t>(p)); break;
        case VM_TYPE_STRING:
            v.kind = VALUE_STRING;
            v.str = VM_Read<char*>(p);
            break;
        case VM_TYPE_VAR: std::memcpy(static_cast<void*>(&v), p, sizeof v); break;
        default: break;
    }
    return v;
}

// Kinds that own nothing: released by forgetting them.
inline bool OwnsNothing(const Value& v) {
    const uint32_t k = v.Kind();
    return k != VALUE_STRING && k != VALUE_ARRAY;
}

// Copies `count` Values as bits (no ownership changes). A loop of whole
// Values: a library copy of a variable multiple of 16 bytes came out as a
// slow string-move instruction.
inline void MoveValues(Value* to, const Value* from, int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        uint64_t w[2];
        std::memcpy(w, &from[k], sizeof w);
        std::memcpy(static_cast<void*>(&to[k]), w, sizeof w);
    }
}

CVariableList* AcquireLocals();
void ReleaseLocals(CVariableList* locals);

inline CVariableList* AcquireLocals() {
    if (g_LocalsLevel >= g_LocalsCapacity) {
        // Doubles: deep recursion reallocates the pointer array a logarithmic
        // number of times, not once per new level.
        g_LocalsCapacity = std::max(g_LocalsLevel + 1, 2 * g_LocalsCapacity);
        MemoryManager_SetLengthT(g_LocalsPool, static_cast<size_t>(g_LocalsCapacity), __FILE__, __LINE__);
    }
    CVariableList*& slot = g_LocalsPool[g_LocalsLevel];
    if (!slot) slot = new CVariableList();
    else if (slot->Count() > 0) slot->Clear();
    ++g_LocalsLevel;
    return slot;
}

inline void ReleaseLocals(CVariableList* locals) {
    if (locals && locals->Count() > 0) locals->Clear();
    if (g_LocalsLevel > 0) --g_LocalsLevel;
}

// Ends the innermost call: the caller's state comes back from the frame and the
// call's area becomes `result`. Returns the new stack pointer.
[[gnu::always_inline]] inline uint8_t* EndCall(VMExecContext* c, const Value& result) {
    auto* frame = reinterpret_cast<VMCallFrame*>(c->framePtr);
    if (c->withCount > 0) VM_DropWithFrames(c, c->callDepth);
    c->callDepth -= 1;
    if (g_VMDebug.profiling) g_VMHooks.profilerPop();
    c->self = frame->self;
    c->other = frame->other;
    c->pc = frame->returnPc;
    // The caller's last instruction is the call (a word and its 4-byte operand).
    c->curPc = frame->returnPc >= 8 ? frame->returnPc - 8 : 0;
    c->code = frame->code;
    c->lineTable = frame->lineTable;
    c->source = frame->source;
    c->sourceFile = frame->sourceFile;
    c->name = frame->name;
    c->framePtr = VM_StackEnd(c) - frame->previousFrame;
    if (c->locals) ReleaseLocals(c->locals);
    c->locals = frame->locals;
    c->codeBase = c->code ? c->code->m_pBuffer : nullptr;
    c->codeLength = c->code ? static_cast<int32_t>(c->code->m_size) : 0;
    // The call's argument slots are released and the caller's come back; the
    // slots above both stay (or become again) a real 0.
    ScriptArguments.count = frame->argumentCount;
    Value* slots = ScriptArguments.values;
    const int32_t used = ScriptArguments.used, saved = frame->argumentsUsed;
    for (int32_t k = 0; k < used; ++k)
        if (!OwnsNothing(slots[k])) Value_Release(&slots[k]);
    MoveValues(slots, frame->arguments, saved);
    for (int32_t k = saved; k < used; ++k) slots[k] = RealZero();
    ScriptArguments.used = saved;
    uint8_t* sp = reinterpret_cast<uint8_t*>(frame) + sizeof(VMCallFrame) - sizeof(Value);
    std::memcpy(static_cast<void*>(sp), &result, sizeof(Value));
    return sp;
}

// Switches the context to a script whose bytecode is verified. The call's
// area holds its argc arguments from `args` up (argument 0 first) and ends at
// areaEnd. The arguments move into the script's argument slots and the
// caller's slots in use go to the frame (the rest are a real 0 already); the
// frame takes the area's place, ending where the arguments began. Returns the
// new stack pointer (the frame's start).
[[gnu::always_inline]] inline uint8_t* EnterScript(VMExecContext* c, uint8_t* args, int32_t argc, uint8_t* areaEnd, CCode* code) {
    const int32_t used = ScriptArguments.used;
    Value* slots = ScriptArguments.values;
    auto* frame = reinterpret_cast<VMCallFrame*>(areaEnd - sizeof(VMCallFrame));
    frame->returnPc = c->pc;
    frame->argumentCount = ScriptArguments.count;
    frame->previousFrame = static_cast<int32_t>(VM_StackEnd(c) - c->framePtr);
    frame->argumentsUsed = used;
    frame->self = c->self;
    frame->other = c->other;
    frame->code = c->code;
    frame->lineTable = c->lineTable;
    frame->source = c->source;
    frame->sourceFile = c->sourceFile;
    frame->name = c->name;
    frame->locals = c->locals;
    // The arguments lie at the end of the frame's slot array: the saved slots
    // are written first when they stay below them, else the arguments are set
    // aside first. Only the saved slots of the frame are written.
    const auto* incoming = reinterpret_cast<const Value*>(args);
    if (used + argc <= SCRIPT_ARGUMENT_COUNT) {
        MoveValues(frame->arguments, slots, used);
        MoveValues(slots, incoming, argc);
    } else {
        alignas(Value) uint8_t aside[sizeof(Value) * SCRIPT_ARGUMENT_COUNT];
        auto* moved = reinterpret_cast<Value*>(aside);
        MoveValues(moved, incoming, argc);
        MoveValues(frame->arguments, slots, used);
        MoveValues(slots, moved, argc);
    }
    for (int32_t k = argc; k < used; ++k) slots[k] = RealZero();
    ScriptArguments.used = argc;

    VMBuffer* bytecode = code->m_pCode;
    c->pc = 0;
    c->code = bytecode;
    c->codeBase = bytecode->m_pBuffer;
    c->codeLength = static_cast<int32_t>(bytecode->m_size);
    c->lineTable = code->m_pLineTable;
    c->source = code->m_pSource;
    c->sourceFile = code->m_pSourceFile;
    c->name = code->m_pName;
    c->framePtr = reinterpret_cast<uint8_t*>(frame);
    ScriptArguments.count = argc;
    c->locals = AcquireLocals();
    c->callDepth += 1;
    if (g_VMDebug.profiling) g_VMHooks.profilerPush(1, Code_ProfileId(code));
    return reinterpret_cast<uint8_t*>(frame);
}

// Whether the verifier's verdict on the buffer holds for its bytes now.
inline bool Verified(const VMBuffer* code) {
    return code->m_verdict == 1 && code->m_verifiedBase == code->m_pBuffer && code->m_verifiedSize == code->m_size;
}

}  // namespace vmframe

// The fast loop's call and ret: a call of a script whose bytecode is verified
// (no trace log, at most 16 arguments; VM_FastCallee found it) and a ret of a
// script call with nothing below the returned item and no with-statement
// open. They do what DoCall and DoRet do for those cases; everything else goes
// to the handlers.
[[gnu::always_inline]] inline uint8_t* VM_FastCall(uint32_t word, uint8_t* sp, int32_t pc, VMExecContext* c, CCode* code) {
    const int32_t argc = static_cast<int32_t>(word & 0xFFFF);
    if (VM_Available(c, sp) < 16ll * argc) return nullptr;
    c->curPc = pc;
    c->pc = pc + 8;
    c->operandSize = 4;
    return vmframe::EnterScript(c, sp, argc, sp + 16ll * argc, code);
}

[[gnu::always_inline]] inline uint8_t* VM_FastReturn(uint32_t word, uint8_t* sp, int32_t pc, VMExecContext* c) {
    const uint8_t t = VM_Type1(word);
    // VM_GetStackItemSize, inline.
    const int32_t size = t == VM_TYPE_VAR ? static_cast<int32_t>(sizeof(Value)) : t <= VM_TYPE_STRING ? VM_STACK_SLOT : 0;
    if (c->callDepth == 0 || size == 0 || sp + size != c->framePtr ||
        (c->withCount > 0 && c->withFrames[c->withCount - 1].callDepth >= c->callDepth))
        return nullptr;
    c->curPc = pc;
    c->operandSize = 0;
    return vmframe::EndCall(c, vmframe::ItemAsValue(t, sp));
}

