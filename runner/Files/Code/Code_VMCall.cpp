// Calls, returns and with-statements of the bytecode interpreter, the entry of
// a bytecode run, the local-variable pool and the script arguments; and the
// entry points that natively compiled game code calls.
#include <algorithm>
#include <cstring>
#include <new>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_VMFrame.h"
#include "Files/Code/Code_VMInternal.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Instance_Main.h"
#include "Files/Object/Object_Class.h"
#include "Files/Room/Room_Class.h"
#include "Files/Script/Script_Class.h"
#include "Files/Script/Script_Main.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Code_FunctionQuiet.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/List.h"
#include "Platform/MemoryManager.h"
#include "Platform/Switches.h"

TScriptArguments ScriptArguments;

CVariableList** g_LocalsPool = nullptr;
int32_t g_LocalsCapacity = 0;
int32_t g_LocalsLevel = 0;

using namespace vmframe;

namespace {

// The instances a with-statement visits, gathered before its body first runs
// (no code runs while they are gathered, so one buffer serves every level).
CInstance** g_Collected = nullptr;
int32_t g_CollectedCapacity = 0;
// Marks the instances of the gathering in progress (CInstance::m_collectStamp).
uint64_t g_CollectStamp = 0;

// Room for `most` instances in the buffer (doubling).
void ReserveCollected(int32_t most) {
    if (most > g_CollectedCapacity) {
        g_CollectedCapacity = std::max({most, 2 * g_CollectedCapacity, 64});
        MemoryManager_SetLengthT(g_Collected, static_cast<size_t>(g_CollectedCapacity), __FILE__, __LINE__);
    }
}

// Puts the instance at position n of the buffer; returns n + 1.
int32_t PutCollected(int32_t n, CInstance* instance) {
    if (n >= g_CollectedCapacity) ReserveCollected(n + 1);
    g_Collected[n] = instance;
    return n + 1;
}

// The value stacks of finished runs, one per nesting level (VM_Exec).
struct StackBlock {
    uint8_t* base;
    int32_t size;
};
StackBlock* g_StackPool = nullptr;
int32_t g_StackPoolCapacity = 0;
int32_t g_StackLevel = 0;

// Releases `count` Values from p upwards (as Value_Free does; numbers own nothing).
void ReleaseValues(uint8_t* p, int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        auto* v = reinterpret_cast<Value*>(p + 16ll * k);
        const uint32_t kind = v->Kind();
        if (kind == VALUE_STRING || kind == VALUE_ARRAY) {
            Value_Free(v);
        } else {
            v->v64 = 0;
            v->kind = VALUE_UNDEFINED;
        }
    }
}

// Releases a call's arguments and puts its result in the last 16 bytes of its
// area; returns the new stack pointer.
uint8_t* FinishCall(uint8_t* args, int32_t argc, uint8_t* areaEnd, const Value& result) {
    ReleaseValues(args, argc);
    uint8_t* sp = areaEnd - sizeof(Value);
    std::memcpy(static_cast<void*>(sp), &result, sizeof(Value));
    return sp;
}


// Which items of a frame FreeFrameItems releases, from the shape at an instruction.
enum class Live { Before, Untouched, After };

// Releases what the running frame's first `count` items own, laid out as
// `kinds` says (deepest first from the frame's base). The words of a
// with-statement are passed over by its record. Nothing more is released once
// the layout does not fit the stack.
void FreeItems(VMExecContext* c, const std::vector<uint8_t>& kinds, size_t count) {
    uint8_t* p = c->framePtr;
    int32_t with = 0;
    while (with < c->withCount && c->withFrames[with].callDepth < c->callDepth) ++with;
    for (size_t k = 0; k < count; ++k) {
        if (kinds[k] == VM_KIND_WITH) {
            if (with >= c->withCount || c->withFrames[with].callDepth != c->callDepth) return;
            uint8_t* top = VM_StackEnd(c) - c->withFrames[with++].topFromEnd;
            if (top > p || top < c->stackBase) return;
            p = top;
            continue;
        }
        const int32_t size = VM_GetStackItemSize(kinds[k]);
        if (p - c->stackBase < size) return;
        p -= size;
        VM_ReleaseItem(kinds[k], p);
    }
}

// The frame's items as the verifier's shape of the instruction at pc has them.
void FreeFrameItems(VMExecContext* c, int32_t pc, Live which) {
    const VMStackShape* shape = VM_GetStackShape(c->code, pc);
    if (!shape) return;
    const std::vector<uint8_t>& kinds = which == Live::After ? shape->after : shape->before;
    FreeItems(c, kinds, which == Live::Untouched ? shape->untouched : kinds.size());
}

// The instances a with-statement over an object visits: the object's own and
// its descendants', then those waiting for an object or activation change,
// each once (the first time it is met), into the buffer; returns how many.
int32_t CollectObject(CObject* object, int32_t index) {
    const int32_t most = object->m_InstancesRecursive.GetCount() + PendingObjectChanges.GetCount() +
                         PendingActivationChanges.GetCount();
    ReserveCollected(most);
    const uint64_t stamp = ++g_CollectStamp;
    int32_t n = 0;
    auto add = [&](CInstance* i) {
        if (i->m_collectStamp == stamp) return;
        i->m_collectStamp = stamp;
        n = PutCollected(n, i);
    };
    for (auto* node = object->m_InstancesRecursive.m_pFirst; node; node = node->m_pNext)
        if (node->m_pItem && node->m_pItem->IsLive()) add(node->m_pItem);
    for (int32_t k = 0; k < PendingObjectChanges.GetCount(); ++k) {
        CInstance* i = PendingObjectChanges[k];
        if (i && i->IsLive() && i->m_objectIndex == index) add(i);
    }
    for (int32_t k = 0; k < PendingActivationChanges.GetCount(); ++k) {
        CInstance* i = PendingActivationChanges[k];
        if (i && i->IsLive() && i->m_objectIndex == index) add(i);
    }
    return n;
}

// The room's live instances (its active list holds each once).
int32_t CollectAll() {
    if (!Run_Room) return 0;
    ReserveCollected(Run_Room->m_Active.m_Count);
    int32_t n = 0;
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext)
        if (i->IsLive()) n = PutCollected(n, i);
    return n;
}

// A block {0, items[0], ..., items[count - 2]} of pointers.
CInstance** ListBlock(CInstance* const* items, int32_t count) {
    auto** block = static_cast<CInstance**>(
        MemoryManager_Alloc(sizeof(CInstance*) * static_cast<size_t>(count), __FILE__, __LINE__, false));
    block[0] = nullptr;
    for (int32_t k = 0; k + 1 < count; ++k) block[k + 1] = items[k];
    return block;
}

VMWithFrame* NewWithFrame(VMExecContext* c) {
    if (c->withCount == c->withCapacity) {
        c->withCapacity = c->withCapacity ? c->withCapacity * 2 : 8;
        MemoryManager_SetLengthT(c->withFrames, static_cast<size_t>(c->withCapacity), __FILE__, __LINE__);
    }
    VMWithFrame* w = &c->withFrames[c->withCount++];
    *w = VMWithFrame{};
    w->callDepth = c->callDepth;
    return w;
}

uint8_t* PushWord(uint8_t* sp, const void* word) {
    sp -= VM_STACK_SLOT;
    VM_Write<const void*>(sp, word);
    return sp;
}

// The branch of a pushenv or popenv word; false (reported) when it leaves the code.
bool EnvJump(uint32_t word, VMExecContext* c) {
    int64_t target = static_cast<int64_t>(c->curPc) + 4ll * VM_BranchOffset(word);
    if (target < 0 || target >= c->codeLength || (target & 3)) {
        VM_Fail(c, "With statement branches to %lld, outside the code (%d bytes)", static_cast<long long>(target),
                c->codeLength);
        return false;
    }
    c->pc = static_cast<int32_t>(target);
    return true;
}

}  // namespace

// ---- The local-variable pool (AcquireLocals / ReleaseLocals: Code_VMFrame.h) --------

CVariableList* VM_AcquireLocals() { return AcquireLocals(); }

void VM_ReleaseLocals(CVariableList* locals) { ReleaseLocals(locals); }

int32_t VM_LocalsLevel() { return g_LocalsLevel; }

// ---- Start-up and shutdown ---------------------------------------------------------------

void VM_Init() {
    for (VMBreakpoint& b : g_VMDebug.breakpoints) b = VMBreakpoint{0, nullptr};
    g_VMDebug.pollCounter = 0;
}

void VM_FreeInstanceList() {
    MemoryManager_Free(g_Collected);
    g_Collected = nullptr;
    g_CollectedCapacity = 0;
    // The kept value stacks go with it (shutdown); none is in use then.
    for (int32_t k = g_StackLevel; k < g_StackPoolCapacity; ++k) {
        MemoryManager_Free(g_StackPool[k].base);
        g_StackPool[k].base = nullptr;
    }
}

void VM_FreeArguments() {
    for (Value& v : ScriptArguments.values) Value_Free(&v);
    // Undefined now, not a real 0: every slot counts as in use.
    ScriptArguments.used = SCRIPT_ARGUMENT_COUNT;
}

// ---- A run -----------------------------------------------------------------------------

namespace {
void ExecRun(const char* name, CInstance* self, CInstance* other, VMBuffer* code, Value* result, VMBuffer* lineTable,
             const char* source, const char* sourceFile, CVariableList* locals);
}  // namespace

void VM_Exec(const char* name, CInstance* self, CInstance* other, VMBuffer* code, Value* result, VMBuffer* lineTable,
             const char* source, const char* sourceFile) {
    ExecRun(name, self, other, code, result, lineTable, source, sourceFile, nullptr);
}

void VM_ExecWithLocals(const char* name, CInstance* self, CInstance* other, VMBuffer* code, Value* result,
                       CVariableList* locals) {
    ExecRun(name, self, other, code, result, nullptr, nullptr, nullptr, locals);
}

namespace {
void ExecRun(const char* name, CInstance* self, CInstance* other, VMBuffer* code, Value* result, VMBuffer* lineTable,
             const char* source, const char* sourceFile, CVariableList* locals) {
    if (g_Switches.trace) LogConsole.Output("script = %s\n", name ? name : "");
    if (!code || !code->m_pBuffer) return;
    // Copied from a fresh context: a run starts with every field at its
    // default. A plain declaration clears the record with a string store,
    // whose start-up cost an event run more than the rest of its set-up; the
    // copy is a few vector moves (the empty asm hides that the source is all
    // zeros, which would make the copy that store again).
    static const VMExecContext kFresh{};
    const VMExecContext* fresh = &kFresh;
    asm("" : "+r"(fresh));
    VMExecContext c = *fresh;
    // One stack block per nesting level of runs, kept for the next run at that
    // level: an event run takes no new block (and clears none).
    const int32_t level = g_StackLevel++;
    if (level >= g_StackPoolCapacity) {
        g_StackPoolCapacity = level + 8;
        MemoryManager_SetLengthT(g_StackPool, static_cast<size_t>(g_StackPoolCapacity), __FILE__, __LINE__);
    }
    StackBlock& pooled = g_StackPool[level];
    if (!pooled.base) {
        pooled.size = VM_STACK_INITIAL_SIZE;
        pooled.base = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(pooled.size), __FILE__, __LINE__, true));
    }
    c.stackSize = pooled.size;
    c.stackBase = pooled.base;
    pooled.base = nullptr;
    c.framePtr = c.stackBase + c.stackSize - sizeof(Value);
    c.self = self;
    c.other = other;
    c.code = code;
    c.codeBase = code->m_pBuffer;
    c.codeLength = static_cast<int32_t>(code->m_size);
    c.name = name;
    c.lineTable = lineTable;
    c.source = source;
    c.sourceFile = sourceFile;
    VM_CurrentContext = &c;
    c.locals = locals ? locals : VM_AcquireLocals();
    // Code verified before (an event's, every run after its first) needs no call to say so.
    if (Verified(code) || VM_CheckCode(&c, code)) VM_ExecLoop(&c, result);
    if (!locals) VM_ReleaseLocals(c.locals);
    // The block (grown or not) goes back to its level.
    --g_StackLevel;
    g_StackPool[level].base = c.stackBase;
    g_StackPool[level].size = c.stackSize;
    // Most runs have no with-statement and return nothing: a real or an
    // undefined result owns nothing, and a null block nothing to free.
    if (c.withFrames) MemoryManager_Free(c.withFrames);
    if (const uint32_t kind = c.returnValue.Kind(); kind != VALUE_REAL && kind != VALUE_UNDEFINED)
        Value_Free(&c.returnValue);
    VM_CurrentContext = nullptr;
}
}  // namespace

void VM_DropWithFrames(VMExecContext* c, int32_t depth) {
    while (c->withCount > 0 && c->withFrames[c->withCount - 1].callDepth >= depth) {
        MemoryManager_Free(c->withFrames[c->withCount - 1].list);
        --c->withCount;
    }
}

void VM_UnwindAll(VMExecContext* c) {
    // The failing instruction cleaned up what it popped; a call has put its
    // result in place. Each caller below is in the middle of its call.
    if (c->abortedBetween) {
        FreeFrameItems(c, c->pc, Live::Before);
    } else {
        const VMStackShape* shape = VM_GetStackShape(c->code, c->curPc);
        FreeFrameItems(c, c->curPc, shape && shape->call ? Live::After : Live::Untouched);
    }
    while (c->callDepth > 0) {
        EndCall(c, RealZero());
        FreeFrameItems(c, c->curPc, Live::Untouched);
    }
    VM_DropWithFrames(c, 0);
    if (c->hasReturnValue) {
        Value_Free(&c->returnValue);
        c->hasReturnValue = false;
    }
}

bool VM_CheckCode(VMExecContext* c, VMBuffer* code) {
    // The verdict kept for these bytes: no error record to set up.
    if (code && Verified(code)) return true;
    VMVerifyError error;
    if (VM_VerifyCode(code, &error)) return true;
    if (error.underflow) VM_Fail(c, "Stack underflow at %d - bytecode malformed", error.offset);
    else VM_Fail(c, "Bytecode malformed at %d - %s", error.offset, error.message);
    return false;
}

// ---- call, ret, exit ---------------------------------------------------------------------


uint8_t* DoCall(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c) {
    if (VM_Type1(word) != VM_TYPE_INT || !VM_HasOperand(word)) {
        VM_Fail(c, "DoCall :: Execution Engine type error");
        return sp;
    }
    const int32_t index = VM_Read<int32_t>(operand);
    int32_t argc = static_cast<int32_t>(word & 0xFFFF);
    if (VM_Available(c, sp) < 16ll * argc) return VM_Underflow(c, sp);
    // The call's area: its arguments, argument 0 on top. The result takes the
    // area's last 16 bytes (a new slot when there are no arguments).
    uint8_t* args = sp;
    uint8_t* areaEnd = sp + 16ll * argc;

    if (index < 0) {
        VM_Fail(c, "DoCall :: Execution Error - function index %d", index);
        return FinishCall(args, argc, areaEnd, RealZero());
    }
    if (index < FUNCTION_SCRIPT_BASE) {
        if (index >= g_BuiltinFunctionCount || !g_BuiltinFunctions[index].routine) {
            VM_Fail(c, "DoCall :: Execution Error - %d is not a built-in function", index);
            return FinishCall(args, argc, areaEnd, RealZero());
        }
        BuiltinFunction& record = g_BuiltinFunctions[index];
        // The verifier refuses such calls; code changed since (or reached
        // another way) must not hand a routine fewer items than it reads.
        if (!Code_Function_TakesCount(record, argc)) {
            VM_Fail(c, "DoCall :: Execution Error - %s takes %d arguments, not %d", record.name, record.argumentCount,
                    argc);
            return FinishCall(args, argc, areaEnd, RealZero());
        }
        g_CurrentBuiltinName = record.name;
        if (g_Switches.trace) LogConsole.Output("func call = %s\n", record.name);
        if (g_VMDebug.profiling) g_VMHooks.profilerPush(0, index);
        Value result = RealZero();
        record.routine(&result, c->self, c->other, argc, reinterpret_cast<Value*>(args));
        if (g_VMDebug.profiling) g_VMHooks.profilerPop();
        return FinishCall(args, argc, areaEnd, result);
    }
    if (index >= FUNCTION_EXTENSION_BASE) {
        Value result = RealZero();
        g_VMHooks.extensionCall(index - FUNCTION_EXTENSION_BASE, argc, reinterpret_cast<Value*>(args), &result);
        return FinishCall(args, argc, areaEnd, result);
    }

    int32_t scriptIndex = index - FUNCTION_SCRIPT_BASE;
    if (index == FUNCTION_SCRIPT_EXECUTE) {
        if (argc < 1) {
            VM_Fail(c, "DoCall :: Execution Error - script_execute without a script");
            return FinishCall(args, argc, areaEnd, RealZero());
        }
        scriptIndex = Code_GetArgInt32(reinterpret_cast<Value*>(args), 0);
        // The script's index is not one of its arguments: it is released now.
        Value_Free(reinterpret_cast<Value*>(args));
        args += sizeof(Value);
        --argc;
    }
    CScript* script = Script_Get(scriptIndex);
    if (!script) {
        VM_Fail(c, "call to non-existent script\n");
        return FinishCall(args, argc, areaEnd, RealZero());
    }
    CCode* code = script->GetCode();
    if (!code || !code->m_pCode || !code->m_pCode->m_pBuffer || code->m_pCode->m_size == 0)
        return FinishCall(args, argc, areaEnd, RealZero());
    if (!VM_CheckCode(c, code->m_pCode)) return FinishCall(args, argc, areaEnd, RealZero());
    if (argc > SCRIPT_ARGUMENT_COUNT) {
        VM_Fail(c, "DoCall :: Execution Error - %d arguments to script %s; at most %d are allowed", argc,
                script->GetName(), SCRIPT_ARGUMENT_COUNT);
        return FinishCall(args, argc, areaEnd, RealZero());
    }
    if (g_Switches.trace) LogConsole.Output("script call = %s\n", script->GetName());

    return EnterScript(c, args, argc, areaEnd, code);
}

uint8_t* VM_QuietBuiltinCall(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c) {
    if (!VM_CallWellFormed(word) || g_Switches.trace || g_VMDebug.profiling) return nullptr;
    const int32_t index = VM_Read<int32_t>(operand);
    if (index < 0 || index >= g_BuiltinFunctionCount) return nullptr;
    const BuiltinFunction& record = g_BuiltinFunctions[index];
    const int32_t argc = static_cast<int32_t>(word & 0xFFFF);
    if (!Code_Function_IsQuiet(index) || !record.routine || !Code_Function_TakesCount(record, argc) ||
        VM_Available(c, sp) < 16ll * argc)
        return nullptr;
    // The state DoCall runs the routine in (VM_Dispatch: past the operand).
    c->operandSize = VM_OperandSize(word);
    c->pc += c->operandSize;
    VM_CurrentContext = c;
    g_CurrentBuiltinName = record.name;
    Value result = RealZero();
    record.routine(&result, c->self, c->other, argc, reinterpret_cast<Value*>(sp));
    VM_CurrentContext = c;
    return FinishCall(sp, argc, sp + 16ll * argc, result);
}

uint8_t* DoRet(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c) {
    const uint8_t t = VM_Type1(word);
    const int32_t size = VM_GetStackItemSize(t);
    if (VM_Available(c, sp) < size) return VM_Underflow(c, sp);
    Value result = size > 0 ? ItemAsValue(t, sp) : RealZero();
    // Items below the returned one (a with-statement or a switch in progress) go with the frame.
    if (sp + size != c->framePtr) FreeFrameItems(c, c->curPc, Live::Untouched);
    if (c->callDepth == 0) {
        // The run ends; its result is the returned item.
        Value_Free(&c->returnValue);
        c->returnValue = result;
        c->hasReturnValue = true;
        c->returned = true;
        c->pc = c->codeLength;
        return sp + size;
    }
    return EndCall(c, result);
}

// The script a call word of the fast loop runs without DoCall: one whose
// bytecode is verified, with no trace log and at most 16 arguments.
CCode* VM_FastCallee(uint32_t word, int32_t index) {
    if (!VM_CallWellFormed(word) || g_Switches.trace) return nullptr;
    const int32_t argc = static_cast<int32_t>(word & 0xFFFF);
    if (index < FUNCTION_SCRIPT_BASE || index >= FUNCTION_SCRIPT_EXECUTE || argc > SCRIPT_ARGUMENT_COUNT)
        return nullptr;
    CScript* script = Script_Get(index - FUNCTION_SCRIPT_BASE);
    CCode* code = script ? script->GetCode() : nullptr;
    VMBuffer* bytecode = code ? code->m_pCode : nullptr;
    if (!bytecode || !bytecode->m_pBuffer || bytecode->m_size == 0 || !Verified(bytecode)) return nullptr;
    return code;
}

uint8_t* VM_PopFrame(VMExecContext* c, uint8_t*) { return EndCall(c, RealZero()); }

void VM_FreeItemsAtEnd(VMExecContext* c, uint8_t* sp, bool keepTop) {
    if (sp == c->framePtr) return;
    const VMStackShape* shape = VM_GetStackShape(c->code, c->curPc);
    if (!shape || (keepTop && shape->after.empty())) return;
    FreeItems(c, shape->after, shape->after.size() - (keepTop ? 1 : 0));
}

uint8_t* DoExit(uint32_t, uint8_t* sp, const uint8_t*, VMExecContext* c) {
    if (sp != c->framePtr) FreeFrameItems(c, c->curPc, Live::Before);
    if (c->callDepth > 0) return VM_PopFrame(c, sp);
    c->returned = true;
    c->pc = c->codeLength;
    return sp;
}

// ---- pushenv, popenv --------------------------------------------------------------------

uint8_t* DoPushEnv(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c) {
    if (VM_Available(c, sp) < VM_STACK_SLOT) return VM_Underflow(c, sp);
    const int32_t target = VM_ReadInt(sp);
    sp += VM_STACK_SLOT;
    if (target == TARGET_LOCAL) {
        VM_Fail(c, "Cannot use local in with statement");
        return sp;
    }
    if (target == TARGET_GLOBAL) {
        VM_Fail(c, "Cannot use global in with statement");
        return sp;
    }
    VMWithFrame* w = NewWithFrame(c);
    w->savedSelf = c->self;
    w->savedOther = c->other;
    sp = PushWord(sp, c->self);
    sp = PushWord(sp, c->other);
    bool skip = false;

    // Instances of all or of an object: the body runs for each.
    auto iterate = [&](int32_t n) {
        CInstance** items = g_Collected;
        c->other = w->savedSelf;
        if (n >= 3) {
            w->listForm = true;
            w->list = ListBlock(items, n);
            w->cursor = n;
            c->self = items[n - 1];
            sp = PushWord(sp, w->list);
            sp = PushWord(sp, w->list + n);
            sp = PushWord(sp, reinterpret_cast<void*>(intptr_t{-1}));
        } else if (n == 2) {
            sp = PushWord(sp, nullptr);
            w->pending = items[1];
            sp = PushWord(sp, w->pending);
            c->self = items[0];
        } else if (n == 1) {
            sp = PushWord(sp, nullptr);
            c->self = items[0];
        } else {
            sp = PushWord(sp, nullptr);
            skip = true;
        }
    };

    if (target == TARGET_SELF || target == TARGET_NONE_GIVEN) {
        sp = PushWord(sp, nullptr);
        c->other = c->self;
    } else if (target == -2) {
        sp = PushWord(sp, nullptr);
        CInstance* s = c->self;
        c->self = c->other;
        c->other = s;
    } else if (target == -3) {
        iterate(CollectAll());
    } else if (target >= 100000) {
        sp = PushWord(sp, nullptr);
        CInstance* i = Instance_Lookup(target);
        if (i && i->IsLive()) {
            c->other = c->self;
            c->self = i;
        } else {
            skip = true;
        }
    } else if (target >= 0) {
        c->other = c->self;
        CObject* object = Object_Lookup(target);
        if (!object) {
            sp = PushWord(sp, nullptr);
            skip = true;
        } else {
            iterate(CollectObject(object, target));
        }
    } else {
        sp = PushWord(sp, nullptr);
        skip = true;
    }
    w->topFromEnd = VM_StackEnd(c) - sp;
    if (skip) EnvJump(word, c);
    return sp;
}

uint8_t* DoPopEnv(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c) {
    VMWithFrame* w = c->withCount > 0 ? &c->withFrames[c->withCount - 1] : nullptr;
    if (!w || w->callDepth != c->callDepth || VM_StackEnd(c) - sp != w->topFromEnd) {
        VM_Fail(c, "DoPopEnv :: Execution Error - no with statement to continue here");
        return sp;
    }
    const bool breakOut = ((word >> 16) & 0xFF) == 0xF0;
    if (!breakOut) {
        CInstance* next = nullptr;
        if (w->listForm) {
            // The cursor steps back; the block's first word, 0, ends the list.
            --w->cursor;
            next = w->cursor > 0 ? w->list[w->cursor] : nullptr;
            VM_Write<CInstance**>(sp + VM_STACK_SLOT, w->list + (w->cursor > 0 ? w->cursor : 0));
        } else if (w->pending) {
            next = w->pending;
            w->pending = nullptr;
            sp += VM_STACK_SLOT;
        } else {
            sp += VM_STACK_SLOT;  // the 0 word
        }
        if (next) {
            c->self = next;
            w->topFromEnd = VM_StackEnd(c) - sp;
            EnvJump(word, c);
            return sp;
        }
    } else if (!w->listForm) {
        sp += VM_STACK_SLOT * (w->pending ? 2 : 1);  // up to and including the 0 word
    }
    // The statement ends: its words go, self and other come back.
    if (w->listForm) sp += 3 * VM_STACK_SLOT;
    c->self = w->savedSelf;
    c->other = w->savedOther;
    sp += 2 * VM_STACK_SLOT;
    MemoryManager_Free(w->list);
    --c->withCount;
    return sp;
}

// ---- Entry points of natively compiled game code -------------------------------------------

namespace {

// A built-in's call: its checks, then `copy` puts the argc arguments in the
// routine's array.
template <typename Copy>
Value* CallBuiltin(CInstance* self, CInstance* other, Value* result, int argc, int32_t index, Copy copy) {
    Value_Free(result);
    if (index < 0 || index >= g_BuiltinFunctionCount || !g_BuiltinFunctions[index].routine) {
        Error_Raise("Calling built-in function %d: there is no such function", index);
        return result;
    }
    if (argc < 0) argc = 0;
    const int32_t declared = g_BuiltinFunctions[index].argumentCount;
    if (!Code_Function_TakesCount(g_BuiltinFunctions[index], argc)) {
        Error_Raise("Calling built-in function %s with %d arguments: it takes %d", g_BuiltinFunctions[index].name, argc,
                    declared);
        return result;
    }
    // The routine reads its argc values only (the interpreter hands it its stack), so the copies
    // go into room left as it is, not a cleared array of SCRIPT_ARGUMENT_COUNT values.
    alignas(Value) unsigned char local[sizeof(Value) * SCRIPT_ARGUMENT_COUNT];
    Value* array = argc <= SCRIPT_ARGUMENT_COUNT
                       ? reinterpret_cast<Value*>(local)
                       : static_cast<Value*>(
                             MemoryManager_Alloc(sizeof(Value) * static_cast<size_t>(argc), __FILE__, __LINE__, false));
    copy(array, argc);
    g_BuiltinFunctions[index].routine(result, self, other, argc, array);
    if (array != reinterpret_cast<Value*>(local)) MemoryManager_Free(array);
    return result;
}

}  // namespace

Value* VM_CallBuiltin(CInstance* self, CInstance* other, Value* result, int argc, int32_t index, Value** args) {
    return CallBuiltin(self, other, result, argc, index, [args](Value* array, int count) {
        for (int k = 0; k < count; ++k) std::memcpy(static_cast<void*>(&array[k]), args[k], sizeof(Value));
    });
}

Value* VM_CallBuiltinValues(CInstance* self, CInstance* other, Value* result, int argc, int32_t index,
                            const void* values) {
    return CallBuiltin(self, other, result, argc, index, [values](Value* array, int count) {
        if (count > 0) std::memcpy(static_cast<void*>(array), values, sizeof(Value) * static_cast<size_t>(count));
    });
}

char* String_Duplicate(const char* text) { return String_CopyName(text); }

char* String_Concat(const char* a, const char* b) {
    if (!a) return String_Duplicate(b);
    if (!b) return String_Duplicate(a);
    size_t an = std::strlen(a), bn = std::strlen(b);
    char* s = static_cast<char*>(MemoryManager_Alloc(an + bn + 1, __FILE__, __LINE__, false));
    std::memcpy(s, a, an);
    std::memcpy(s + an, b, bn + 1);
    return s;
}

void VM_Free(void* block) { MemoryManager_Free(block); }

int WithIterator_Begin(WithIterator* it, CInstance** self, CInstance** other, int32_t target) {
    it->savedSelf = *self;
    it->savedOther = *other;
    it->list = nullptr;
    it->cursor = nullptr;
    auto single = [&]() {
        it->list = static_cast<CInstance**>(MemoryManager_Alloc(sizeof(CInstance*), __FILE__, __LINE__, false));
        it->list[0] = nullptr;
        it->cursor = it->list + 1;
    };
    auto many = [&](int32_t n) {
        if (n > 0) {
            it->list = ListBlock(g_Collected, n);
            it->cursor = it->list + n;
            *other = it->savedSelf;
            *self = g_Collected[n - 1];
        }
        return n;
    };
    if (target == TARGET_LOCAL || target == TARGET_GLOBAL || target == TARGET_NOONE) return -1;
    if (target == TARGET_SELF || target == TARGET_NONE_GIVEN) {
        single();
        *other = it->savedSelf;
        return 1;
    }
    if (target == -2) {
        single();
        *self = it->savedOther;
        *other = it->savedSelf;
        return 1;
    }
    if (target == -3) return many(CollectAll());
    if (target >= 100000) {
        CInstance* i = Instance_Lookup(target);
        if (!i || !i->IsLive()) return 0;
        single();
        *self = i;
        *other = it->savedSelf;
        return 1;
    }
    if (target >= 0) {
        CObject* object = Object_Lookup(target);
        if (!object) return 0;
        return many(CollectObject(object, target));
    }
    return 0;
}

bool WithIterator_Next(WithIterator* it, CInstance** self) {
    if (!it->list || it->cursor <= it->list) return false;
    --it->cursor;
    if (!*it->cursor) return false;
    *self = *it->cursor;
    return true;
}

void WithIterator_End(WithIterator* it, CInstance** self, CInstance** other) {
    MemoryManager_Free(it->list);
    it->list = it->cursor = nullptr;
    *self = it->savedSelf;
    *other = it->savedOther;
}
