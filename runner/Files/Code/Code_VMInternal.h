// What the interpreter's own files share: stack access, the handler signature,
// the failure path and the call and with handlers.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Files/Base/Form_State.h"
#include "Files/Code/Code_Bytecode.h"
#include "Files/Code/Code_Node.h"  // the instance codes of a variable (TARGET_SELF ...)
#include "Files/Code/Code_VM.h"

// A handler gets the instruction word, the stack pointer (the top item) and the
// address just after the word (its operand); it returns the new stack pointer.
using VMHandler = uint8_t* (*)(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);

// Items are read and written through memcpy: the code's operands are only
// 4-byte aligned, and this keeps every access well defined.
template <typename T>
inline T VM_Read(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <typename T>
inline void VM_Write(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}
// A 4-byte item in its slot: written sign-extended so that the slot is defined.
inline void VM_WriteInt(uint8_t* p, int32_t v) { VM_Write<int64_t>(p, v); }
inline int32_t VM_ReadInt(const uint8_t* p) { return VM_Read<int32_t>(p); }

inline int32_t VM_OperandSize(uint32_t word) { return static_cast<int32_t>(VM_OperandBytes(word)); }

inline uint8_t* VM_StackEnd(const VMExecContext* c) { return c->stackBase + c->stackSize; }

// Bytes of items the current run may still pop: everything down to the frame
// of the running call (or, outermost, down to where the run started).
inline int64_t VM_Available(const VMExecContext* c, const uint8_t* sp) { return c->framePtr - sp; }

// Reports an interpreter error and stops the run after the current
// instruction; the frames are unwound when the loop ends.
void VM_Fail(VMExecContext* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
// "Stack underflow": an instruction wants more items than the stack holds.
uint8_t* VM_Underflow(VMExecContext* context, uint8_t* sp);

// Wrapping integer arithmetic (unsigned, so that overflow is defined).
inline int32_t Wrap32(uint32_t v) { return static_cast<int32_t>(v); }
inline int64_t Wrap64(uint64_t v) { return static_cast<int64_t>(v); }

// Text `index` of the running code's string table (null when there is none).
// Code compiled at run time carries its own literals; other code uses the data file's.
inline const char* StringConstant(const VMExecContext* c, uint32_t index) {
    const VMBuffer* code = c->code;
    return code && code->m_pStrings
               ? (index < static_cast<uint32_t>(code->m_stringCount) ? code->m_pStrings[index] : nullptr)
               : Form_GetString(index);
}
// Releases an item of the type that lies at p (strings freed, Values released).
void VM_ReleaseItem(uint8_t type, uint8_t* p);

// Verifies code about to run (VM_VerifyCode); a refusal is reported as the
// run's error and false returned.
bool VM_CheckCode(VMExecContext* context, VMBuffer* code);

// The item kinds on the stack around one instruction of verified code, deepest
// first: the VMType numbers of the items and VM_KIND_WITH for the words of a
// with-statement in progress.
constexpr uint8_t VM_KIND_WITH = 8;
struct VMStackShape {
    std::vector<uint8_t> before;  // as the instruction begins
    std::vector<uint8_t> after;   // once it has run and falls through
    size_t untouched = 0;         // how many of `before` it neither pops nor changes
    bool call = false;            // the instruction is a call
};
// The shape at the instruction at pc, worked out once per code buffer and
// instruction; null when no path of the verified code reaches pc.
const VMStackShape* VM_GetStackShape(VMBuffer* code, int32_t pc);

// Calls, returns and with-statements (Code_VMCall.cpp).
uint8_t* DoCall(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoRet(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
// A call word of a quiet built-in (Code_FunctionQuiet.h), run as DoCall runs
// it, with context->pc past the operand; null, with nothing changed, for every
// other call (its handler runs it). A quiet routine runs no code and moves no
// variable: what the fast loop has looked up still holds after it.
uint8_t* VM_QuietBuiltinCall(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoExit(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoPushEnv(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
uint8_t* DoPopEnv(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);
// The fast loop's script call or ret at pc: the new stack pointer, with the
// context switched (pc, code, frame), or null when the handler must run it.
// A call's script is found first by VM_FastCallee (the word and the operand
// `index`): null when the handler must run the call. What it found holds
// while no handler runs (only a handler loads, compiles or verifies code, or
// sets the trace switch).
class CCode;
CCode* VM_FastCallee(uint32_t word, int32_t index);
// VM_FastCall and VM_FastReturn themselves are inline (Code_VMFrame.h).
// A script's code ran off its end, or exit inside a script: the call yields 0.
uint8_t* VM_PopFrame(VMExecContext* context, uint8_t* sp);
// The running code ended with items still on its frame (it ran off its end):
// what they own is released, all but the top one when it is kept as the result.
void VM_FreeItemsAtEnd(VMExecContext* context, uint8_t* sp, bool keepTop);
// After a failure: every call frame popped, every with-statement ended.
void VM_UnwindAll(VMExecContext* context);
// Ends the with-statements of the current call depth (their lists freed).
void VM_DropWithFrames(VMExecContext* context, int32_t depth);
// Moves the stack block when fewer than VM_STACK_MARGIN bytes remain; false
// when it may not grow further.
bool VM_GrowStack(VMExecContext* context, uint8_t** sp);

// ---- The tiers ----------------------------------------------------------------------
// The reference loop (VM_ExecLoop, Code_VMExec.cpp) runs every instruction
// through VM_Dispatch; while no debugger is active it hands verified code to the
// fast loop (Code_VMFast.cpp), which runs the common instructions and the fused
// forms (Code_VMFused.cpp) itself and sends everything else to VM_Dispatch.

// Steps 7 and 8 of the loop for the instruction at c->curPc: the operand, then the handler.
uint8_t* VM_Dispatch(uint32_t word, uint8_t* sp, VMExecContext* context);
// Runs from context->pc until the code ends, the stack needs to grow, the run
// stops or a debugger becomes active; the reference loop then goes on from
// context->pc. *lastOuterWord is the last instruction of the outermost code.
uint8_t* VM_FastLoop(VMExecContext* context, uint8_t* sp, uint32_t* lastOuterWord);
// The fused forms of verified code: one table entry per code word.
// The argument (0 .. 15) of the running script that a push.v word with
// reference `ref` reads as the fused forms read it, else -1.
int32_t VM_PushedArgument(uint32_t word, uint32_t ref);
std::shared_ptr<struct VMFastCode> VM_TranslateFused(const VMBuffer* code);
// The debugger is stepping or asked to break: only the reference loop runs. A
// connected debugger's breakpoints are break words, which the fast loop hands
// to their handler like any word it does not run itself.
inline bool VM_DebugActive() { return g_VMDebug.stepMode != -1 || g_VMDebug.breakRequest; }
// Breakpoint words are written into the code: the fused forms (made from the
// code as it was) are not used while any is in place.
extern bool g_VMBreakpointsApplied;
