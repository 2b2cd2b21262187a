// The bytecode interpreter's reference tier: the general fetch loop and the
// handlers of every instruction except calls, returns and with-statements
// (Code_VMCall.cpp). VM_ExecLoop hands verified code to the fast tier
// (Code_VMFast.cpp) while no debugger is active and takes over again, one
// instruction at a time, wherever the fast tier stops.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "Files/Base/Common.h"
#include "Files/Code/Code_VMFrame.h"
#include "Files/Code/Code_VMInternal.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Value_Operator.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/Host.h"
#include "Platform/MemoryManager.h"

// Debugger state shared by VM_ExecLoop, StepStops, Breakpoint and the two breakpoint functions at
// the end of the file. A stepMode of -1 means that no stepping is under way; the loop puts it back
// to -1 when it stops.
VMDebugState g_VMDebug;
// Unsigned, so it wraps without harm. CountBranch looks only at the bits under VM_PUMP_MASK, and
// pumps when they are zero.
uint32_t g_VMBranchCount = 0;
// A negative budget means no limit. Otherwise each pump takes one off, and a pump that finds zero
// fails the run: with a budget of 2, the first two pumps bring it to 1 and then 0, and the third
// one stops the code.
int64_t g_VMPumpBudget = -1;

namespace {

void NoOp() {}
int64_t NoTime() { return 0; }
void NoProfilerPush(int, int) {}
void NoProfilerPaused(bool) {}

}  // namespace

VMHooks g_VMHooks;

// With NoTime behind both clock and debugLastUpdate their difference is 0, so the debugTick
// conditions in CountBranch and VM_ExecLoop stay false until real clocks are installed.
void VM_ResetHooks() {
    g_VMHooks.processMessages = Host_ProcessMessages;
    g_VMHooks.debugTick = NoOp;
    g_VMHooks.debugLastUpdate = NoTime;
    g_VMHooks.clock = NoTime;
    g_VMHooks.debugPause = NoOp;
    g_VMHooks.profilerPush = NoProfilerPush;
    g_VMHooks.profilerPop = NoOp;
    g_VMHooks.profilerSetPaused = NoProfilerPaused;
    g_VMHooks.extensionCall = Extension_CallFunction;
}

namespace {
// The hooks are in place before any code runs, start-up or test.
struct HookInit {
    // g_VMHooks is defined above this object in the same file and so is initialised before it. The
    // constructor here may therefore fill it in; the order of the two definitions matters.
    HookInit() { VM_ResetHooks(); }
} g_HookInit;
}  // namespace

// The stack size of an item in bytes. A raw item takes a full slot even when its payload has four
// bytes, while a Value takes its whole size. Zero marks a type that has no stack item; Pop refuses
// such a type, and LocateTwo lets it through with no bytes, to be refused by Compute.
int32_t VM_GetStackItemSize(uint8_t type) {
    switch (type) {
        case VM_TYPE_DOUBLE: case VM_TYPE_FLOAT: case VM_TYPE_INT: case VM_TYPE_LONG: case VM_TYPE_BOOL:
        case VM_TYPE_STRING: return VM_STACK_SLOT;
        case VM_TYPE_VAR: return static_cast<int32_t>(sizeof(Value));
        default: return 0;
    }
}

// Reports an error and marks the run as failed, but does not unwind anything: it returns to its
// caller. A handler that calls it must still leave the stack in a consistent state and return a
// valid stack pointer, because VM_ExecLoop looks at `aborted` only after the handler is done. A
// message longer than the buffer is cut.
void VM_Fail(VMExecContext* context, const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // The reporter's silent mode clears the call depth; the unwinding needs it.
    int32_t depth = context ? context->callDepth : 0;
    // The finished message goes through "%s", since it can hold variable names or other text with
    // percent signs, which must not be read as a format a second time.
    VM_Error(context, "%s", message);
    // The run failed: whoever ran the code learns it (Code_Execute).
    g_ErrorPending = true;
    String_Assign(&g_ErrorPendingText, message);
    if (context) {
        context->callDepth = depth;
        context->aborted = true;
    }
}

// Returns sp unchanged so that a handler can report and leave in one statement, with nothing
// popped.
uint8_t* VM_Underflow(VMExecContext* context, uint8_t* sp) {
    VM_Fail(context, "Stack underflow at %d - bytecode malformed", context->curPc);
    return sp;
}

// Frees what an item owns without moving the stack pointer; the caller pops the bytes itself.
// Numeric raw items own nothing. A raw string slot is set to null afterwards, so no pointer to the
// freed block remains on the stack.
void VM_ReleaseItem(uint8_t type, uint8_t* p) {
    if (type == VM_TYPE_STRING) {
        MemoryManager_Free(VM_Read<char*>(p));
        VM_Write<char*>(p, nullptr);
    } else if (type == VM_TYPE_VAR) {
        Value_Free(reinterpret_cast<Value*>(p));
    }
}

namespace {

// ---- Operands ---------------------------------------------------------------------

// What an operand holds once a Value operand has been taken by its kind.
enum class K : uint8_t { D, F, I, L, B, S, U, Bad };

// A read-only view of a stack item. The text pointer `s` is borrowed from the item, so the item
// may be released only after the last use of `s`. Bools share the field `i` with int32, and the
// kind tells them apart.
struct Operand {
    K k = K::Bad;
    union {
        double d;
        float f;
        int32_t i;
        int64_t l;
        const char* s;
    };
    Operand() : l(0) {}
};

enum ReadMode {
    READ_PLAIN,
    READ_CONV,  // an undefined Value reads as a bool (its payload word decides)
    READ_SET,   // a pointer Value reads as an int32, an undefined one as undefined
};

// Reads the item of `type` at p. A Value of a kind that no operation takes is
// reported (by `malformed` for kinds without a message of their own) and reads
// as Bad.
Operand ReadOperand(VMExecContext* c, uint8_t type, const uint8_t* p, ReadMode mode = READ_PLAIN,
                    const char* malformed = "Malformed variable") {
    // The operand starts as Bad and stays so in each branch that sets no kind. A type code without
    // a stack item ends in the outer default with no report, which is why Compute has to tell
    // reported failures from unreported ones.
    Operand o;
    switch (type) {
        case VM_TYPE_DOUBLE: o.k = K::D; o.d = VM_Read<double>(p); break;
        case VM_TYPE_FLOAT: o.k = K::F; o.f = VM_Read<float>(p); break;
        case VM_TYPE_INT: o.k = K::I; o.i = VM_ReadInt(p); break;
        case VM_TYPE_LONG: o.k = K::L; o.l = VM_Read<int64_t>(p); break;
        case VM_TYPE_BOOL: o.k = K::B; o.i = VM_ReadInt(p); break;
        case VM_TYPE_STRING: o.k = K::S; o.s = VM_Read<const char*>(p); break;
        case VM_TYPE_VAR: {
            const auto* v = reinterpret_cast<const Value*>(p);
            switch (v->Kind()) {
                case VALUE_REAL: o.k = K::D; o.d = v->real; break;
                case VALUE_STRING: o.k = K::S; o.s = v->str; break;
                case VALUE_INT64: o.k = K::L; o.l = v->v64; break;
                case VALUE_INT32: o.k = K::I; o.i = v->v32; break;
                case VALUE_ARRAY: VM_Fail(c, "illegal array use"); break;
                case VALUE_UNDEFINED:
                    if (mode == READ_CONV) {
                        o.k = K::B;
                        o.i = v->v32 != 0;
                    } else if (mode == READ_SET) {
                        o.k = K::U;
                        o.l = v->v64;
                    } else {
                        VM_Fail(c, "undefined value");
                    }
                    break;
                case VALUE_PTR:
                    if (mode == READ_SET) {
                        o.k = K::I;
                        o.i = static_cast<int32_t>(v->ptr);
                    } else {
                        VM_Fail(c, "illegal pointer use");
                    }
                    break;
                default: VM_Fail(c, "%s", malformed); break;
            }
            break;
        }
        default: break;
    }
    return o;
}

// Float and bool are left out of both tests on purpose of the callers' rules: Compute refuses a
// raw float, or a bool paired with a number, because IsNumber is false for them.
bool IsInteger(K k) { return k == K::I || k == K::L; }
bool IsNumber(K k) { return k == K::D || k == K::I || k == K::L; }
double AsDouble(const Operand& o) {
    switch (o.k) {
        case K::D: return o.d;
        case K::F: return o.f;
        case K::L: return static_cast<double>(o.l);
        default: return o.i;
    }
}
// Doubles and floats lose their fraction here. As in AsDouble, the default branch serves int32 and
// bool.
int64_t AsInt64(const Operand& o) {
    switch (o.k) {
        case K::D: return Common_TruncToInt64(o.d);
        case K::F: return Common_TruncToInt64(o.f);
        case K::L: return o.l;
        default: return o.i;
    }
}

// The result of an operation before it is placed on the stack.
struct Result {
    // Unlike an Operand, a Result owns its text: `s` is a block of its own that passes to the
    // stack in PlaceResult. A fresh Result is the number 0.0.
    K k = K::D;
    union {
        double d;
        int32_t i;
        int64_t l;
        char* s;
    };
    Result() : l(0) {}
};
Result MakeD(double d) { Result r; r.k = K::D; r.d = d; return r; }
Result MakeI(int32_t i) { Result r; r.k = K::I; r.i = i; return r; }
Result MakeL(int64_t l) { Result r; r.k = K::L; r.l = l; return r; }
// The payload is normalised to 0 or 1, so later integer comparisons of bools do not meet other
// values.
Result MakeB(bool b) { Result r; r.k = K::B; r.i = b ? 1 : 0; return r; }
Result MakeS(char* s) { Result r; r.k = K::S; r.s = s; return r; }

// Puts the result below `base` (the address above the consumed operands): a
// whole Value when `asValue`, else a raw item. Returns the new stack pointer.
uint8_t* PlaceResult(uint8_t* base, const Result& r, bool asValue) {
    // The stack grows downwards and operands can differ in size from the result, so the address is
    // counted down from `base` and not from the old stack pointer. The operands must have been
    // released before, since the result overwrites their bytes.
    if (asValue) {
        uint8_t* sp = base - sizeof(Value);
        Value v;
        switch (r.k) {
            case K::D: v.kind = VALUE_REAL; v.real = r.d; break;
            case K::L: v.kind = VALUE_INT64; v.v64 = r.l; break;
            case K::S: v.kind = VALUE_STRING; v.str = r.s; break;
            // Int32 and bool both become an int32 Value, so a bool loses its kind here and stays
            // as 0 or 1. The 64-bit payload is cleared first so that no stray bits remain beside
            // the 32-bit number.
            default: v.kind = VALUE_INT32; v.v64 = 0; v.v32 = r.i; break;
        }
        // Copying the bytes hands the text block over to the stack item instead of duplicating it.
        std::memcpy(sp, &v, sizeof v);
        return sp;
    }
    uint8_t* sp = base - VM_STACK_SLOT;
    switch (r.k) {
        case K::D: VM_Write<double>(sp, r.d); break;
        case K::L: VM_Write<int64_t>(sp, r.l); break;
        case K::S: VM_Write<char*>(sp, r.s); break;
        default: VM_WriteInt(sp, r.i); break;
    }
    return sp;
}

char* NewText(const char* a, size_t an, const char* b, size_t bn) { return String_Join(a, an, b, bn); }

// Returns a new block even for null, which becomes an empty text. Callers that must keep a null
// string null, such as DoDup, test for it before they call.
char* CopyText(const char* text) {
    if (!text) text = "";
    return NewText(text, std::strlen(text), nullptr, 0);
}

// ---- Binary operators ---------------------------------------------------------------------

enum BinOp { OP_MUL, OP_DIV, OP_REM, OP_MOD, OP_ADD, OP_SUB, OP_AND, OP_OR, OP_XOR, OP_SHL, OP_SHR };

// Both tables are indexed by BinOp, so their order must follow the enum exactly; a new operator
// needs an entry in each.
const char* const kOpName[] = {"DoMul", "DoDiv", "DoRem", "DoMod", "DoAdd", "DoSub",
                               "DoAnd", "DoOr",  "DoXor", "DoShl", "DoShr"};
const char* const kOpError[] = {"DoMul :: Execution Error", "DoDiv :: Execution Error", "DoRem :: Execution Error",
                                "DoMod :: Execution Error", "DoAdd :: Execution Error", "DoSub:: Execution Error",
                                "DoAnd :: Execution Error", "DoOr :: Execution Error",  "DoXor :: Execution Error",
                                "DoShl :: Execution Error", "DoShr :: Execution Error"};

// Promotion of two numbers: double, else int64, else int32.
K Promote(K a, K b) {
    // An int32 with an int64 gives int64, and a double on either side gives double. The callers
    // pass only kinds that IsNumber accepts, so the last line means two int32.
    if (a == K::D || b == K::D) return K::D;
    if (a == K::L || b == K::L) return K::L;
    return K::I;
}


// Addition and multiplication pass because text can be joined and repeated. A mix they do not
// support, such as text plus a number, passes here too and is refused by the IsNumber test in
// Compute.
bool StringRefused(BinOp op) { return op != OP_ADD && op != OP_MUL; }

// The work of one binary operator on operands already read; false with an
// error reported.
bool Compute(VMExecContext* c, BinOp op, const Operand& l, const Operand& r, Result* out) {
    if (l.k == K::Bad || r.k == K::Bad) {
        // A Value of an unusable kind has been reported; a type without stack
        // items has not.
        if (!c->aborted) VM_Fail(c, "%s", kOpError[op]);
        return false;
    }
    if ((l.k == K::S || r.k == K::S) && StringRefused(op)) {
        VM_Fail(c, "%s :: Execution Engine - Cannot operate on string type", kOpName[op]);
        return false;
    }
    const double eps = 1e-10;
    if (op == OP_ADD && l.k == K::S && r.k == K::S) {
        const char* a = l.s ? l.s : "";
        const char* b = r.s ? r.s : "";
        *out = MakeS(NewText(a, String_Length(l.s), b, String_Length(r.s)));
        return true;
    }
    // Repetition takes the count from the left operand and the text from the right one, which is
    // on top of the stack. A double count loses its fraction: 3.7 times "ab" gives "ababab". An
    // int64 count, or the text on the left, does not match and ends in the general error.
    if (op == OP_MUL && r.k == K::S && (l.k == K::D || l.k == K::I)) {
        int64_t count = l.k == K::D ? Common_TruncToInt64(l.d) : l.i;
        const char* text = r.s ? r.s : "";
        size_t length = std::strlen(text);
        // Repeating nothing gives nothing whatever the count: no loop over a huge count.
        if (count < 1 || length == 0) count = 0;
        // Dividing the limit avoids the overflow that length * count could have. With a limit of
        // 10 and a text of 3 bytes, 10 / 3 is 3: three repeats make 9 bytes and pass, four would
        // make 12 and are refused.
        if (length > 0 && count > OPERATOR_MAX_REPEAT_LENGTH / static_cast<int64_t>(length)) {
            VM_Fail(c, "DoMul :: Execution Error - string repeated %" PRId64 " times is too long", count);
            return false;
        }
        // A count of 0 gives a total of 0, and the one byte allocated then holds just the
        // terminator.
        size_t total = length * static_cast<size_t>(count);
        char* s = static_cast<char*>(MemoryManager_Alloc(total + 1, __FILE__, __LINE__, false));
        for (int64_t k = 0; k < count; ++k) std::memcpy(s + static_cast<size_t>(k) * length, text, length);
        s[total] = 0;
        *out = MakeS(s);
        return true;
    }
    // Two bools are combined logically and stay a bool. The payloads are reduced to true or false
    // first: for payloads 2 and 1, xor gives false, where a bitwise xor would give 3.
    if ((op == OP_AND || op == OP_OR || op == OP_XOR) && l.k == K::B && r.k == K::B) {
        bool a = l.i != 0, b = r.i != 0;
        *out = MakeB(op == OP_AND ? (a && b) : op == OP_OR ? (a || b) : (a != b));
        return true;
    }
    // From here on both operands are double, int32 or int64. Raw floats, a bool beside a number
    // and the unsupported text mixes stop here.
    if (!IsNumber(l.k) || !IsNumber(r.k)) {
        VM_Fail(c, "%s", kOpError[op]);
        return false;
    }
    const K p = Promote(l.k, r.k);
    switch (op) {
        case OP_ADD:
        case OP_SUB:
        case OP_MUL:
            if (p == K::D) {
                double a = AsDouble(l), b = AsDouble(r);
                *out = MakeD(op == OP_ADD ? a + b : op == OP_SUB ? a - b : a * b);
            } else if (p == K::L) {
                // Signed overflow is undefined in C++, so the arithmetic runs on unsigned values
                // and the result is turned back into a signed one that wraps.
                uint64_t a = static_cast<uint64_t>(AsInt64(l)), b = static_cast<uint64_t>(AsInt64(r));
                *out = MakeL(Wrap64(op == OP_ADD ? a + b : op == OP_SUB ? a - b : a * b));
            } else {
                // The same wrapping in 32 bits: 2147483647 + 1 gives -2147483648. Two int32
                // operands do not widen to int64 by themselves.
                uint32_t a = static_cast<uint32_t>(l.i), b = static_cast<uint32_t>(r.i);
                *out = MakeI(Wrap32(op == OP_ADD ? a + b : op == OP_SUB ? a - b : a * b));
            }
            return true;
        case OP_DIV:
        case OP_MOD: {
            const char* zero = op == OP_DIV ? "DoDiv :: Divide by zero" : "DoMod :: Divide by zero";
            // A double divisor counts as zero when its magnitude is under 1e-10, so 1e-11 is
            // refused as well; an integer divisor has to be exactly 0. This tolerance is fixed and
            // does not follow g_MathEpsilon, which DoSet uses.
            if ((r.k == K::D && std::fabs(r.d) < eps) || (IsInteger(r.k) && AsInt64(r) == 0)) {
                VM_Fail(c, "%s", zero);
                return false;
            }
            // The promoted kind decides the sort of division: 7 / 2 on two int32 gives 3, while
            // 7.0 / 2 gives 3.5. The remainder takes the sign of the left side in each kind, so -7
            // by 3 leaves -1.
            if (p == K::D) {
                double a = AsDouble(l), b = AsDouble(r);
                *out = MakeD(op == OP_DIV ? a / b : std::fmod(a, b));
            } else if (p == K::L) {
                int64_t a = AsInt64(l), b = AsInt64(r);
                // The smallest integer by -1 would trap: the quotient wraps, the remainder is 0.
                if (b == -1) *out = MakeL(op == OP_DIV ? Wrap64(0 - static_cast<uint64_t>(a)) : 0);
                else *out = MakeL(op == OP_DIV ? a / b : a % b);
            } else {
                int32_t a = l.i, b = r.i;
                if (b == -1) *out = MakeI(op == OP_DIV ? Wrap32(0u - static_cast<uint32_t>(a)) : 0);
                else *out = MakeI(op == OP_DIV ? a / b : a % b);
            }
            return true;
        }
        // The result is the whole quotient, not what is left over: 7 by 2 gives 3, and 7.5 by 2
        // becomes 7 / 2 and gives 3.0, a double because one side was a double.
        case OP_REM: {
            // Both sides truncated to integers; a double divisor of an int32 to 32 bits.
            int64_t a = AsInt64(l);
            int64_t b = r.k == K::D && l.k == K::I ? Common_TruncToInt32(r.d) : AsInt64(r);
            // The test comes after truncation, so a divisor of 0.5 has become 0 and is refused
            // here, though OP_DIV would accept it.
            if (b == 0) {
                VM_Fail(c, "DoRem :: Divide by zero");
                return false;
            }
            if (p == K::I) {
                // Both operands were int32, so the narrowing loses nothing. A divisor of -1 is
                // handled by a wrapping negation, because dividing the smallest int32 by -1
                // overflows.
                int32_t x = static_cast<int32_t>(a), y = static_cast<int32_t>(b);
                *out = MakeI(y == -1 ? Wrap32(0u - static_cast<uint32_t>(x)) : x / y);
                return true;
            }
            int64_t q = b == -1 ? Wrap64(0 - static_cast<uint64_t>(a)) : a / b;
            *out = p == K::D ? MakeD(static_cast<double>(q)) : MakeL(q);
            return true;
        }
        case OP_AND:
        case OP_OR:
        case OP_XOR: {
            // Numbers are worked on as 64-bit integers and then given back in the promoted kind:
            // 6.9 and 3 under OP_AND become 6 & 3, which is 2, returned as 2.0. Int32 values are
            // sign-extended first, so narrowing the result again is exact.
            int64_t a = AsInt64(l), b = AsInt64(r);
            int64_t v = op == OP_AND ? (a & b) : op == OP_OR ? (a | b) : (a ^ b);
            if (p == K::D) *out = MakeD(static_cast<double>(v));
            else if (p == K::L) *out = MakeL(v);
            else *out = MakeI(static_cast<int32_t>(v));
            return true;
        }
        case OP_SHL:
        case OP_SHR: {
            const bool left = op == OP_SHL;
            // An int32 on the left is shifted in 32 bits, with the count reduced to 0..31: 1
            // shifted left by 33 acts as a shift by 1 and gives 2. A double count changes only the
            // kind of the result, which is then a double.
            if (l.k == K::I && (r.k == K::I || r.k == K::D)) {
                uint32_t count = static_cast<uint32_t>(AsInt64(r)) & 31;
                int32_t v = left ? Wrap32(static_cast<uint32_t>(l.i) << count) : (l.i >> count);
                *out = r.k == K::D ? MakeD(v) : MakeI(v);
                return true;
            }
            int64_t a = AsInt64(l);
            // The remaining combinations shift in 64 bits, so 1.0 shifted left by 33 gives
            // 8589934592.0. A negative count turns into a huge unsigned one and falls under the
            // rule for 64 and more.
            uint32_t count = static_cast<uint32_t>(AsInt64(r));
            int64_t v;
            // C++ leaves a shift by 64 or more undefined. Such a shift gives 0, except that a
            // negative number shifted right leaves its sign bits, -1.
            if (count >= 64) v = left ? 0 : (a < 0 ? -1 : 0);
            else v = left ? Wrap64(static_cast<uint64_t>(a) << count) : (a >> count);
            *out = p == K::D ? MakeD(static_cast<double>(v)) : p == K::L ? MakeL(v) : MakeI(static_cast<int32_t>(v));
            return true;
        }
    }
    return false;
}

// The two operands of a binary instruction: the right one on top (first type),
// the left one below it (second type), and the address above both.
struct TwoItems {
    // `pr` is the lower address, because the top of the stack is at its low end. For an int above
    // a Value, `pl` is one slot higher than `pr`, and `base` lies sizeof(Value) above `pl`.
    uint8_t tr, tl;
    uint8_t* pr;
    uint8_t* pl;
    uint8_t* base;
};
// False, with the underflow reported, when the stack holds less than both.
bool LocateTwo(uint32_t word, uint8_t* sp, VMExecContext* c, TwoItems* t) {
    t->tr = VM_Type1(word);
    t->tl = VM_Type2(word);
    // The bytes of both items are checked together before either is read, so a handler that gets
    // true can use both pointers without further tests.
    const int32_t sr = VM_GetStackItemSize(t->tr), sl = VM_GetStackItemSize(t->tl);
    if (VM_Available(c, sp) < sr + sl) {
        VM_Underflow(c, sp);
        return false;
    }
    t->pr = sp;
    t->pl = sp + sr;
    t->base = t->pl + sl;
    return true;
}

// One instance exists per operator in kHandlers. Each one reads both operands, computes, releases
// both items and places one result, in that order, because text operands are borrowed from the
// items.
template <BinOp OP>
uint8_t* DoBinary(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c) {
    TwoItems items;
    if (!LocateTwo(word, sp, c, &items)) return sp;
    auto [tr, tl, pr, pl, base] = items;
    const char* malformed = OP == OP_MUL ? "Variable is malformed" : "Malformed variable";
    Operand r = ReadOperand(c, tr, pr, READ_PLAIN, malformed);
    // The left item is not read once the right one has failed, so one instruction does not report
    // two errors.
    Operand l = c->aborted ? Operand() : ReadOperand(c, tl, pl, READ_PLAIN, malformed);
    Result res;
    if (OP == OP_ADD && l.k == K::S && r.k == K::S && !c->aborted) {
        // The left item's block is the stack's own: the right text is appended to it.
        Value joined;
        joined.kind = VALUE_STRING;
        // The block is taken from the left item whether it is a raw string or a string Value.
        // Appending to it in place avoids building a third text for each step of a chain of joins.
        joined.str = tl == VM_TYPE_STRING ? VM_Read<char*>(pl) : reinterpret_cast<Value*>(pl)->str;
        Value_AppendString(&joined, r.s ? r.s : "", String_Length(r.s));
        // The left slot must give up its pointer before it is released below, or the release would
        // free the block that now holds the joined text.
        if (tl == VM_TYPE_STRING) VM_Write<char*>(pl, nullptr);
        else reinterpret_cast<Value*>(pl)->str = nullptr;
        // The right item is released only after its text has been appended, since `r.s` points
        // into it.
        VM_ReleaseItem(tr, pr);
        VM_ReleaseItem(tl, pl);
        return PlaceResult(base, MakeS(joined.str), tr == VM_TYPE_VAR || tl == VM_TYPE_VAR);
    }
    bool ok = !c->aborted && Compute(c, OP, l, r, &res);
    // Both items are released whether the operator succeeded or not, because their bytes are given
    // up in either case.
    VM_ReleaseItem(tr, pr);
    VM_ReleaseItem(tl, pl);
    // A failed operator leaves a zero in the place of its operands. The stack then has the same
    // shape as after a success, with nothing on it that was already freed.
    if (!ok) res = MakeD(0);
    // One Value among the operands makes the result a Value; two raw items give a raw one.
    // LeavesValue relies on the same rule.
    return PlaceResult(base, res, tr == VM_TYPE_VAR || tl == VM_TYPE_VAR);
}

// ---- Comparisons ----------------------------------------------------------------------

uint8_t* DoSet(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c) {
    // kHandlers sends the six consecutive opcodes from 17 on to this handler, and the distance
    // from 17 picks the comparison for both lambdas below.
    const int which = VM_TopByte(word) - 17;  // 0 slt, 1 sle, 2 seq, 3 sne, 4 sge, 5 sgt
    TwoItems items;
    if (!LocateTwo(word, sp, c, &items)) return sp;
    auto [tr, tl, pr, pl, base] = items;
    Operand r = ReadOperand(c, tr, pr, READ_SET);
    Operand l = ReadOperand(c, tl, pl, READ_SET);
    const double e = g_MathEpsilon;
    bool result = false;
    // Numbers within g_MathEpsilon of each other are equal for all six comparisons. With an
    // epsilon of 0.00001, a difference of 0.000001 makes seq, sle and sge true and slt, sgt and
    // sne false. A NaN difference fails each of these tests, so even sne answers false.
    auto byDiff = [&](double diff) {
        switch (which) {
            case 0: return diff < -e;
            case 1: return diff <= e;
            case 2: return diff >= -e && diff <= e;
            case 3: return diff < -e || diff > e;
            case 4: return diff >= -e;
            default: return diff > e;
        }
    };
    // Text is compared by the sign of strcmp, exactly and without a tolerance.
    auto byOrder = [&](int order) {
        switch (which) {
            case 0: return order < 0;
            case 1: return order <= 0;
            case 2: return order == 0;
            case 3: return order != 0;
            case 4: return order >= 0;
            default: return order > 0;
        }
    };
    auto isPlain = [](K k) { return k == K::D || k == K::F || k == K::I || k == K::L || k == K::B || k == K::S; };
    if (c->aborted) {
        // A Value of an unusable kind was reported already.
    } else if (IsNumber(l.k) && IsNumber(r.k)) {
        double diff;
        if (l.k == K::D || r.k == K::D) diff = AsDouble(l) - AsDouble(r);
        else if (l.k == K::L || r.k == K::L)
            diff = static_cast<double>(Wrap64(static_cast<uint64_t>(AsInt64(l)) - static_cast<uint64_t>(AsInt64(r))));
        else diff = Wrap32(static_cast<uint32_t>(l.i) - static_cast<uint32_t>(r.i));
        result = byDiff(diff);
    } else if ((l.k == K::B && (r.k == K::I || r.k == K::B)) || (l.k == K::I && r.k == K::B)) {
        result = byDiff(Wrap32(static_cast<uint32_t>(l.i) - static_cast<uint32_t>(r.i)));
    } else if ((l.k == K::B && r.k == K::D) || (l.k == K::D && r.k == K::B)) {
        // The difference is truncated before the test: true against 1.5 gives -0.5, which becomes
        // 0 and counts as equal, while true against 2.0 gives -1 and does not.
        result = byDiff(static_cast<double>(Common_TruncToInt64(AsDouble(l) - AsDouble(r))));
    } else if (l.k == K::S && r.k == K::S) {
        // A null string compares as the empty text.
        result = byOrder(std::strcmp(l.s ? l.s : "", r.s ? r.s : ""));
    } else if ((l.k == K::S && r.k == K::B) || (l.k == K::B && r.k == K::S)) {
        // Against a bool, a string counts as 1 when its pointer is not null, so a non-null empty
        // text also equals true. The characters are not looked at.
        int32_t a = l.k == K::S ? (l.s != nullptr) : l.i;
        int32_t b = r.k == K::S ? (r.s != nullptr) : r.i;
        result = byDiff(Wrap32(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)));
    } else if ((l.k == K::U && isPlain(r.k)) || (r.k == K::U && isPlain(l.k))) {
        // An undefined Value differs from each defined one: sne is true, and the other five are
        // false, sle and sge among them.
        result = which == 3;
    } else if (l.k == K::U && r.k == K::U) {
        // Two undefined Values are compared by their payload words, so they are equal when the
        // payloads are.
        result = byDiff(static_cast<double>(Wrap64(static_cast<uint64_t>(l.l) - static_cast<uint64_t>(r.l))));
    } else {
        // This is where pairs such as text against a number, or a raw float against a number, end
        // up.
        VM_Fail(c, "DoSet :: Invalid comparison type");
    }
    VM_ReleaseItem(tr, pr);
    VM_ReleaseItem(tl, pl);
    // The result is a raw bool even when Values were compared, which is the form the conditional
    // branches take from the stack.
    return PlaceResult(base, MakeB(result), false);
}

// ---- Unary operators ----------------------------------------------------------------------

// After a refused unary operation the operand gives way to a zero, so that
// nothing it owned stays on the stack of the stopped run.
uint8_t* ZeroOperand(uint8_t t, uint8_t* sp) {
    // The size of the item does not change, so the stack pointer stays valid for the caller. The
    // release has to come first, as the write below covers the pointer to the owned text.
    VM_ReleaseItem(t, sp);
    if (t == VM_TYPE_VAR) {
        auto* v = reinterpret_cast<Value*>(sp);
        v->kind = VALUE_REAL;
        v->real = 0;
    } else {
        VM_Write<uint64_t>(sp, 0);
    }
    return sp;
}

// Works in place, since the result has the type and size of the operand. The negation of integers
// is done on unsigned values, so the smallest integer wraps to itself instead of overflowing.
uint8_t* DoNeg(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c) {
    const uint8_t t = VM_Type1(word);
    if (VM_Available(c, sp) < VM_GetStackItemSize(t)) return VM_Underflow(c, sp);
    switch (t) {
        case VM_TYPE_DOUBLE: VM_Write<double>(sp, -VM_Read<double>(sp)); break;
        case VM_TYPE_FLOAT: VM_Write<float>(sp, -VM_Read<float>(sp)); break;
        // A bool is negated like an int, so true becomes -1 in a slot that still has the bool
        // type.
        case VM_TYPE_INT: case VM_TYPE_BOOL: VM_WriteInt(sp, Wrap32(0u - static_cast<uint32_t>(VM_ReadInt(sp)))); break;
        case VM_TYPE_LONG: VM_Write<int64_t>(sp, Wrap64(0 - VM_Read<uint64_t>(sp))); break;
        case VM_TYPE_STRING: VM_Fail(c, "DoNeg :: Execution Engine - Cannot operate on string type"); break;
        case VM_TYPE_VAR: {
            auto* v = reinterpret_cast<Value*>(sp);
            switch (v->Kind()) {
                case VALUE_REAL: v->real = -v->real; break;
                case VALUE_INT64: v->v64 = Wrap64(0 - static_cast<uint64_t>(v->v64)); break;
                case VALUE_INT32: v->v32 = Wrap32(0u - static_cast<uint32_t>(v->v32)); break;
                case VALUE_STRING: VM_Fail(c, "DoNeg :: Execution Engine - Cannot operate on string type"); break;
                // Called for its error message alone; the operand it returns is dropped.
                default: ReadOperand(c, t, sp); break;  // reports the kind
            }
            break;
        }
        default: break;
    }
    return c->aborted ? ZeroOperand(t, sp) : sp;
}

// Flips the bits of a number but the truth of a bool. A double goes through a 64-bit integer and a
// raw float through a 32-bit one: 5.7 becomes 5, then ~5, and ends as -6.0. Text and Values of
// other kinds are refused.
uint8_t* DoNot(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c) {
    const uint8_t t = VM_Type1(word);
    if (VM_Available(c, sp) < VM_GetStackItemSize(t)) return VM_Underflow(c, sp);
    switch (t) {
        case VM_TYPE_DOUBLE: VM_Write<double>(sp, static_cast<double>(~Common_TruncToInt64(VM_Read<double>(sp)))); break;
        case VM_TYPE_FLOAT: VM_Write<float>(sp, static_cast<float>(~Common_TruncToInt32(VM_Read<float>(sp)))); break;
        case VM_TYPE_INT: VM_WriteInt(sp, ~VM_ReadInt(sp)); break;
        case VM_TYPE_LONG: VM_Write<int64_t>(sp, ~VM_Read<int64_t>(sp)); break;
        case VM_TYPE_BOOL: VM_WriteInt(sp, VM_ReadInt(sp) == 0 ? 1 : 0); break;
        case VM_TYPE_STRING: VM_Fail(c, "DoNot :: Execution Engine - Cannot operate on string type"); break;
        case VM_TYPE_VAR: {
            auto* v = reinterpret_cast<Value*>(sp);
            switch (v->Kind()) {
                case VALUE_REAL: v->real = static_cast<double>(~Common_TruncToInt64(v->real)); break;
                case VALUE_INT64: v->v64 = ~v->v64; break;
                case VALUE_INT32: v->v32 = ~v->v32; break;
                case VALUE_STRING: VM_Fail(c, "DoNot :: Execution Engine - Cannot operate on string type"); break;
                case VALUE_ARRAY: VM_Fail(c, "illegal array use"); break;
                default: VM_Fail(c, "Malformed variable"); break;
            }
            break;
        }
        default: break;
    }
    return c->aborted ? ZeroOperand(t, sp) : sp;
}

// ---- Conversions ----------------------------------------------------------------------

// The longest prefix (after blanks) that reads as a decimal number.
double LeadingNumber(const char* s, bool integer) {
    // Scans by hand how far the number reaches and gives strtod just that part. In " -12.5e3abc"
    // the part is "-12.5e3", which reads as -12500; text without a leading digit, such as "." or
    // "abc", gives 0.
    if (!s) return 0;
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\v' || *s == '\f') ++s;
    const char* p = s;
    if (*p == '+' || *p == '-') ++p;
    const char* digits = p;
    while (*p >= '0' && *p <= '9') ++p;
    bool any = p > digits;
    if (!integer) {
        if (*p == '.') {
            const char* f = ++p;
            while (*p >= '0' && *p <= '9') ++p;
            any = any || p > f;
        }
        // An exponent counts only when digits follow it. For "1e" or "1e+" the pointer `p` stays
        // before the letter and the result is 1.
        if (any && (*p == 'e' || *p == 'E')) {
            const char* q = p + 1;
            if (*q == '+' || *q == '-') ++q;
            if (*q >= '0' && *q <= '9') {
                while (*q >= '0' && *q <= '9') ++q;
                p = q;
            }
        }
    }
    if (!any) return 0;
    // The copy ends where the scan ended. On the full text strtod would also accept forms the scan
    // leaves out, such as the hexadecimal "0x1F", which reads as 0 here. A number longer than the
    // buffer is cut to its first 399 characters.
    char buffer[400];
    size_t n = static_cast<size_t>(p - s);
    if (n >= sizeof buffer) n = sizeof buffer - 1;
    std::memcpy(buffer, s, n);
    buffer[n] = 0;
    return std::strtod(buffer, nullptr);
}

int32_t LeadingInteger(const char* s) {
    // In integer mode the scan stops at a point or an exponent, so "12.9" gives 12. "4294967297"
    // is one above 2^32 and gives 1. DoConv uses this for text converted to i and to l.
    double d = LeadingNumber(s, true);
    // Digits beyond the int32 range keep the low 32 bits of the integer they spell.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Common_TruncToInt64(d))));
}

// The attribute lets the compiler check the arguments against the format, as it does for printf.
char* Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
char* Formatted(const char* format, ...) {
    // Large enough for the single number each caller formats; the text is then copied into a block
    // that the stack can own.
    char buffer[64];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return CopyText(buffer);
}

// Replaces the top item by the same content in another type. The item may grow or shrink, so each
// path places its result relative to `base`, the address above the source. Text is converted
// before the source is released; numbers are copied into the operand and released early.
uint8_t* DoConv(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c) {
    const uint8_t from = VM_Type1(word), to = VM_Type2(word);
    // The types that can be converted are the codes up to VM_TYPE_STRING, with VM_TYPE_VAR among
    // them. A refused conversion still zeroes a source that is really on the stack, so that it
    // owns nothing when the run is unwound.
    if (from > VM_TYPE_STRING || to > VM_TYPE_STRING) {
        VM_Fail(c, "DoConv :: Execution Error");
        if (from <= VM_TYPE_STRING && VM_Available(c, sp) >= VM_GetStackItemSize(from)) ZeroOperand(from, sp);
        return sp;
    }
    const int32_t size = VM_GetStackItemSize(from);
    if (VM_Available(c, sp) < size) return VM_Underflow(c, sp);
    // READ_CONV lets an undefined Value through as a bool, so it converts by its payload instead
    // of stopping the run. An array or a pointer still fails.
    Operand o = ReadOperand(c, from, sp, READ_CONV);
    uint8_t* base = sp + size;
    if (c->aborted) {
        VM_ReleaseItem(from, sp);
        return PlaceResult(base, MakeD(0), to == VM_TYPE_VAR);
    }
    // A string source goes to s and v as it is; every other target frees it.
    if (o.k == K::S) {
        const char* text = o.s;
        Result r;
        bool keep = false;
        switch (to) {
            case VM_TYPE_DOUBLE: r = MakeD(LeadingNumber(text, false)); break;
            // The number is kept as a double for now. PlaceResult has no form for a raw float, so
            // the float is written by hand further down.
            case VM_TYPE_FLOAT: r = MakeD(LeadingNumber(text, false)); break;
            case VM_TYPE_INT: r = MakeI(LeadingInteger(text)); break;
            case VM_TYPE_LONG: r = MakeL(LeadingInteger(text)); break;
            // Only the exact text "true" is true; "True", "1" and a null string give false.
            case VM_TYPE_BOOL: r = MakeB(text && std::strcmp(text, "true") == 0); break;
            // The new Value gets a copy of the text, and the source block is freed with the source
            // item below.
            case VM_TYPE_VAR: r = MakeS(CopyText(text)); break;
            default: keep = true; break;  // s to s; a string Value to s gives up its block
        }
        if (keep) {
            if (from == VM_TYPE_VAR) {
                // The pointer is fetched and the Value emptied before the result is placed,
                // because the new slot overlaps the Value's bytes. The block changes its owner and
                // is not copied.
                auto* v = reinterpret_cast<Value*>(sp);
                char* s = v->str;
                v->str = nullptr;
                v->kind = VALUE_UNDEFINED;
                return PlaceResult(base, MakeS(s), false);
            }
            return sp;
        }
        // Released only now, as the conversions above read the text from this item.
        VM_ReleaseItem(from, sp);
        if (to == VM_TYPE_FLOAT) {
            uint8_t* out = base - VM_STACK_SLOT;
            // A float fills half of the eight bytes written here, so they are cleared first and
            // the slot holds no leftover bits.
            VM_Write<uint64_t>(out, 0);
            VM_Write<float>(out, static_cast<float>(r.d));
            return out;
        }
        return PlaceResult(base, r, to == VM_TYPE_VAR);
    }
    // The operand holds the number itself, not a pointer into the item, so the source can be
    // released before it is used.
    VM_ReleaseItem(from, sp);
    // Numbers and bools.
    const bool b = o.k == K::B;
    Result r;
    switch (to) {
        case VM_TYPE_DOUBLE:
            r = MakeD(b ? (o.i != 0 ? 1.0 : 0.0) : AsDouble(o));
            return PlaceResult(base, r, false);
        case VM_TYPE_FLOAT: {
            // An int64 goes straight to float and is rounded once; passing through a double could
            // round it twice.
            float f = b ? (o.i != 0 ? 1.0f : 0.0f)
                        : o.k == K::L ? static_cast<float>(o.l) : static_cast<float>(AsDouble(o));
            uint8_t* out = base - VM_STACK_SLOT;
            VM_Write<uint64_t>(out, 0);
            VM_Write<float>(out, f);
            return out;
        }
        case VM_TYPE_INT:
            // An int64 keeps its low 32 bits, so 4294967297 becomes 1, while doubles and floats go
            // through Common_TruncToInt32.
            if (b) r = MakeI(o.i != 0);
            else if (o.k == K::D || o.k == K::F) r = MakeI(Common_TruncToInt32(AsDouble(o)));
            else r = MakeI(static_cast<int32_t>(AsInt64(o)));
            return PlaceResult(base, r, false);
        case VM_TYPE_LONG:
            r = MakeL(b ? (o.i != 0) : AsInt64(o));
            return PlaceResult(base, r, false);
        case VM_TYPE_BOOL:
            // A fractional number is true above 0.5: 0.6 is true and 0.5 is not. Integers are true
            // above 0, so negative numbers are false in both cases.
            if (b) r = MakeB(o.i != 0);
            else if (o.k == K::D || o.k == K::F) r = MakeB(AsDouble(o) > 0.5);
            else r = MakeB(AsInt64(o) > 0);
            return PlaceResult(base, r, false);
        case VM_TYPE_VAR:
            // Any number or bool put into a Value here becomes a real, integers included, so an
            // int64 beyond 2^53 can lose its lowest digits.
            r = MakeD(b ? (o.i != 0 ? 1.0 : 0.0) : AsDouble(o));
            return PlaceResult(base, r, true);
        default:  // to s
            switch (o.k) {
                // %g keeps six significant digits: 1234567 becomes "1.23457e+06".
                case K::D: r = MakeS(Formatted("%g", o.d)); break;
                case K::F: r = MakeS(Formatted("%g", static_cast<double>(o.f))); break;
                case K::I: r = MakeS(Formatted("%d", o.i)); break;
                case K::L: r = MakeS(Formatted("%lld", static_cast<long long>(o.l))); break;
                default: r = MakeS(CopyText(o.i != 0 ? "true" : "false")); break;
            }
            return PlaceResult(base, r, false);
    }
}

// ---- Push, pop, dup, popz ---------------------------------------------------------------

// Pops the array index and the instance of a variable reference.
uint8_t* PopReference(uint32_t word, uint32_t ref, uint8_t* sp, int32_t* instance, int32_t* index) {
    *index = ARRAY_INDEX_NONE;
    // When both are on the stack, the index is on top and the instance in the slot below it.
    // Nothing is checked here: callers compare the stack with ReferenceSlots first, and both
    // functions must read the flags the same way.
    if (!(ref & VARREF_NO_INDEX)) {
        *index = VM_ReadInt(sp);
        sp += VM_STACK_SLOT;
    }
    if (ref & VARREF_INSTANCE_IN_WORD) {
        *instance = VM_Field16(word);
    } else {
        *instance = VM_ReadInt(sp);
        sp += VM_STACK_SLOT;
    }
    // The flag marks an instance number stored without its offset: 5 becomes the instance id
    // 100005.
    if (ref & VARREF_INSTANCE_ID) *instance += 100000;
    return sp;
}

int32_t ReferenceSlots(uint32_t ref) {
    // The answer is in bytes, not in a number of slots: zero, one or two times VM_STACK_SLOT.
    return (ref & VARREF_NO_INDEX ? 0 : VM_STACK_SLOT) + (ref & VARREF_INSTANCE_IN_WORD ? 0 : VM_STACK_SLOT);
}

// Ids the variable layer knows: a built-in row or a named user variable.
bool ValidVariable(int32_t id) {
    // Ids under the limit are rows of the built-in table and must lie within its count; the others
    // are user variables and have to be known by the naming layer.
    if (id < VARIABLE_BUILTIN_LIMIT) return id >= 0 && id < g_BuiltinVariableCount;
    return Code_Variable_IsUser(id);
}

void ReportIndexRange(VMExecContext* c, const char* what, int32_t instance, int32_t id, int32_t index) {
    // The row and column figures come from ArrayAccessError, so they describe the access made just
    // before. No other variable access may come between the failure and this report.
    VM_Fail(c, "%s :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)", what,
            ArrayAccessError.row, ArrayAccessError.column, ArrayAccessError.rowCount, ArrayAccessError.rowLength,
            instance, Code_Variable_GetName(id), id, index);
}

// Takes the reference off the stack and puts the variable's content there as a whole Value.
// Negative instance numbers name a scope, the others an object or an instance.
uint8_t* PushVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c) {
    const uint32_t ref = VM_Read<uint32_t>(operand);
    if (VM_Available(c, sp) < ReferenceSlots(ref)) return VM_Underflow(c, sp);
    int32_t instance, index;
    sp = PopReference(word, ref, sp, &instance, &index);
    const int32_t id = static_cast<int32_t>(ref & VARREF_ID_MASK);
    // The Value is constructed before anything can fail. On each later error path the stack then
    // holds a valid item at the returned sp, and the variable lookup has an initialised place to
    // write to.
    sp -= sizeof(Value);
    auto* v = reinterpret_cast<Value*>(sp);
    new (v) Value();
    if (!ValidVariable(id)) {
        VM_Fail(c, "Push :: Execution Error - Variable Get %d.%s(%d, %d) - no such variable", instance,
                Code_Variable_GetName(id), id, index);
        return sp;
    }
    // Cleared before the lookup, because the reports below choose their message by these flags;
    // old ones would blame the wrong cause.
    ArrayAccessError.failed = false;
    ArrayAccessError.variableMissing = false;
    bool ok = false;
    bool byTarget = false;
    switch (instance) {
        case TARGET_SELF: ok = Variable_GetValue(c->self, id, index, v); break;
        case -2: ok = Variable_GetValue(c->other, id, index, v); break;
        case TARGET_GLOBAL: ok = Variable_GlobalGet(id, index, v); break;
        case TARGET_NONE_GIVEN:
            // Without a given target, a variable declared global is read from the globals and any
            // other from the current instance. Pop applies the same rule to writes.
            ok = Variable_IsGlobalVar(id) ? Variable_GlobalGet(id, index, v) : Variable_GetValue(c->self, id, index, v);
            break;
        case TARGET_LOCAL: ok = c->locals && c->locals->Get(id, index, v); break;
        case -8:
            // A local variable comes first and the current instance second. When the local lookup
            // fails, its index error is cleared, so that only the outcome of the second lookup is
            // reported.
            ok = c->locals && c->locals->Exists(id) && c->locals->Get(id, index, v);
            if (!ok) {
                ArrayAccessError.failed = false;
                ok = Variable_GetValue(c->self, id, index, v);
            }
            break;
        case TARGET_NOONE: ok = false; break;
        default:
            byTarget = true;
            ok = Variable_GetByTarget(instance, id, index, v);
            break;
    }
    if (ok) return sp;
    // The most precise cause is reported first: a bad index, then a target for which nothing was
    // found, and last the general message.
    if (ArrayAccessError.failed) {
        ReportIndexRange(c, "Push", instance, id, index);
    } else if (byTarget && ArrayAccessError.variableMissing) {
        VM_Fail(c, "Unable to find any instance for object index '%d' name '%s'", instance, Object_GetName(instance));
    } else {
        // For the scope code of the current instance the message shows that instance's id, which
        // helps more than the code itself.
        int32_t shown = instance == TARGET_SELF && c->self ? c->self->m_id : instance;
        VM_Fail(c, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", shown, Code_Variable_GetName(id), id,
                index);
    }
    return sp;
}

const char* DebugString(int32_t index) {
    // An index outside the table gives null, and Push then places a null string without an error,
    // unlike a bad index of an ordinary string constant.
    if (index < 0 || index >= g_VMDebug.debugStringCount || !g_VMDebug.debugStrings) return nullptr;
    return g_VMDebug.debugStrings[index];
}

// No free room is checked here: VM_ExecLoop keeps at least VM_STACK_MARGIN bytes below the stack
// pointer before it dispatches an instruction.
uint8_t* Push(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c) {
    switch (VM_Type1(word)) {
        case VM_TYPE_DOUBLE: case VM_TYPE_LONG:
            sp -= VM_STACK_SLOT;
            // memcpy is used because an eight-byte operand in the code need not be aligned for a
            // direct read.
            std::memcpy(sp, operand, 8);
            return sp;
        case VM_TYPE_FLOAT:
            sp -= VM_STACK_SLOT;
            VM_Write<uint64_t>(sp, 0);
            std::memcpy(sp, operand, 4);
            return sp;
        case VM_TYPE_INT: case VM_TYPE_BOOL:
            sp -= VM_STACK_SLOT;
            VM_WriteInt(sp, VM_Read<int32_t>(operand));
            return sp;
        case VM_TYPE_SHORT:
            sp -= VM_STACK_SLOT;
            // The number is part of the instruction word itself, so the operand pointer is not
            // used.
            VM_WriteInt(sp, VM_Field16(word));
            return sp;
        case VM_TYPE_STRING: {
            uint32_t index = VM_Read<uint32_t>(operand);
            const char* text = StringConstant(c, index);
            sp -= VM_STACK_SLOT;
            if (!text) {
                // A null string item is still pushed after the error, so the stack has the shape
                // the instruction promises.
                VM_Fail(c, "Push :: Execution Error - string %u is not in the string table", index);
                VM_Write<char*>(sp, nullptr);
                return sp;
            }
            // String items own their block and are freed when popped, so the constant has to be
            // copied and never placed on the stack itself.
            VM_Write<char*>(sp, CopyText(text));
            return sp;
        }
        case VM_TYPE_DEBUGSTRING: {
            const char* text = DebugString(VM_Read<int32_t>(operand));
            sp -= VM_STACK_SLOT;
            VM_Write<char*>(sp, text ? CopyText(text) : nullptr);
            return sp;
        }
        case VM_TYPE_VAR: return PushVariable(word, sp, operand, c);
        default: return sp;
    }
}

// Stores the top of the stack in a variable, or, in its short form, rearranges the stack without
// touching any variable.
uint8_t* Pop(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c) {
    const uint8_t form = VM_Type1(word), type = VM_Type2(word);
    if (form == VM_TYPE_SHORT) {
        // Stack exchange: the top item and the item of that size below it swap.
        const int32_t size = VM_GetStackItemSize(type);
        // Both bytes are signed and count units of four bytes: 4 stands for 16 bytes and -4 for
        // -16. The swap happens only if the distance equals the size of the item; otherwise the
        // instruction just moves the stack pointer.
        const int32_t distance = 4 * static_cast<int8_t>(word & 0xFF);
        const int32_t move = 4 * static_cast<int8_t>((word >> 8) & 0xFF);
        if (size > 0 && distance == size) {
            if (VM_Available(c, sp) < 2 * size) return VM_Underflow(c, sp);
            uint8_t tmp[sizeof(Value)];
            std::memcpy(tmp, sp, size);
            std::memcpy(sp, sp + size, size);
            std::memcpy(sp + size, tmp, size);
        }
        // A move in either direction is kept inside the block. The bytes passed over are not
        // released, so items that own something must have been dealt with before.
        if (move > 0 && VM_Available(c, sp) < move) return VM_Underflow(c, sp);
        if (move < 0 && (sp + move) < c->stackBase) return VM_Underflow(c, sp);
        return sp + move;
    }
    if (form != VM_TYPE_VAR && form != VM_TYPE_INT) {
        VM_Fail(c, "Pop :: Execution Error - Instruction malformed");
        return sp;
    }
    if (!VM_HasOperand(word)) {
        VM_Fail(c, "Pop :: Execution Error - Instruction malformed");
        return sp;
    }
    const uint32_t ref = VM_Read<uint32_t>(operand);
    const int32_t valueSize = VM_GetStackItemSize(type);
    if (valueSize == 0 || type == VM_TYPE_FLOAT) {
        VM_Fail(c, "Pop :: Execution Engine");
        return sp;
    }
    // The value and its reference are checked as one amount, so PopReference and the reads below
    // need no checks of their own.
    if (VM_Available(c, sp) < valueSize + ReferenceSlots(ref)) return VM_Underflow(c, sp);
    int32_t instance, index;
    uint8_t* item;
    // The form gives the order on the stack. In the Value form the reference is on top and the
    // value below it; in the int form the value is on top and the reference lies under it. In
    // both, `item` points to the value and sp ends above everything.
    if (form == VM_TYPE_VAR) {
        sp = PopReference(word, ref, sp, &instance, &index);
        item = sp;
        sp += valueSize;
    } else {
        item = sp;
        sp = PopReference(word, ref, sp + valueSize, &instance, &index);
    }
    // The value to store, as a Value that owns what the item owned.
    Value value;
    // Raw ints, int64 and bools are stored as reals, so an int 7 arrives as 7.0. Strings and
    // Values are moved with what they own; sp is already past the item, and from here `value` must
    // be freed on each way out.
    switch (type) {
        case VM_TYPE_DOUBLE: value.real = VM_Read<double>(item); break;
        case VM_TYPE_INT: value.real = VM_ReadInt(item); break;
        case VM_TYPE_LONG: value.real = static_cast<double>(VM_Read<int64_t>(item)); break;
        case VM_TYPE_BOOL: value.real = VM_ReadInt(item) != 0 ? 1.0 : 0.0; break;
        case VM_TYPE_STRING:
            value.kind = VALUE_STRING;
            value.str = VM_Read<char*>(item);
            break;
        default: std::memcpy(static_cast<void*>(&value), item, sizeof value); break;
    }
    const int32_t id = static_cast<int32_t>(ref & VARREF_ID_MASK);
    if (!ValidVariable(id)) {
        VM_Fail(c, "Pop :: Execution Error - Variable set failed %d - no such variable", id);
        Value_Free(&value);
        return sp;
    }
    ArrayAccessError.failed = false;
    // Starts as true because the global and local setters used below give no status back; for them
    // only ArrayAccessError can show a failure.
    bool ok = true;
    switch (instance) {
        case TARGET_SELF: ok = Variable_SetValue(c->self, id, index, &value); break;
        case -2: ok = Variable_SetValue(c->other, id, index, &value); break;
        case TARGET_GLOBAL: Variable_GlobalSet(id, index, &value); break;
        case TARGET_NONE_GIVEN:
            if (Variable_IsGlobalVar(id)) Variable_GlobalSet(id, index, &value);
            else ok = Variable_SetValue(c->self, id, index, &value);
            break;
        case TARGET_LOCAL:
            if (c->locals) c->locals->SetTaking(id, index, &value);
            break;
        case -8:
            // An existing local is overwritten; otherwise the write goes to the current instance,
            // so this scope creates no new local. With neither of them the value is dropped
            // without an error.
            if (c->locals && c->locals->Exists(id)) c->locals->SetTaking(id, index, &value);
            else if (c->self) ok = Variable_SetValue(c->self, id, index, &value);
            break;
        default:
            // Negative numbers without a case above name no scope that can be written to, and must
            // not reach Variable_SetByTarget as if they were objects.
            if (instance < 0) {
                VM_Fail(c, "Pop :: Execution Error - Variable references invalid object (%d).%s", instance,
                        Code_Variable_GetName(id));
                Value_Free(&value);
                return sp;
            }
            ok = Variable_SetByTarget(instance, id, index, &value);
            break;
    }
    if (ArrayAccessError.failed) ReportIndexRange(c, "Pop", instance, id, index);
    else if (!ok)
        VM_Fail(c, "Pop :: Execution Error - Variable set failed %s - read only variable?", Code_Variable_GetName(id));
    Value_Free(&value);
    return sp;
}

uint8_t* DoDup(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c) {
    const uint8_t t = VM_Type1(word);
    // The low 16 bits hold the number of extra items: 0 duplicates one item, 1 duplicates two.
    const int32_t count = (word & 0xFFFF) + 1;
    switch (t) {
        case VM_TYPE_DOUBLE: case VM_TYPE_LONG: case VM_TYPE_FLOAT: case VM_TYPE_INT: case VM_TYPE_BOOL: {
            const int32_t bytes = count * VM_STACK_SLOT;
            if (VM_Available(c, sp) < bytes) return VM_Underflow(c, sp);
            // The margin kept by VM_ExecLoop does not cover this instruction, which can ask for up
            // to 65536 items, so the room is checked here as well.
            if (sp - c->stackBase < bytes) {
                VM_Fail(c, "DoDup :: Execution Error - %d items do not fit on the stack", count);
                return sp;
            }
            // The source starts where the target ends, so the two ranges do not overlap and the
            // group keeps its order. Raw numbers own nothing, which makes a plain byte copy
            // enough.
            std::memcpy(sp - bytes, sp, static_cast<size_t>(bytes));
            return sp - bytes;
        }
        case VM_TYPE_STRING: case VM_TYPE_VAR: {
            // Each of the top `count` items gets its own copy, in the same order.
            const int32_t size = VM_GetStackItemSize(t);
            const int64_t bytes = static_cast<int64_t>(count) * size;
            if (VM_Available(c, sp) < bytes) return VM_Underflow(c, sp);
            if (sp - c->stackBase < bytes) {
                VM_Fail(c, "DoDup :: Execution Error - %d items do not fit on the stack", count);
                return sp;
            }
            uint8_t* to = sp - bytes;
            for (int32_t k = 0; k < count; ++k) {
                uint8_t* src = sp + static_cast<int64_t>(k) * size;
                uint8_t* dst = to + static_cast<int64_t>(k) * size;
                if (t == VM_TYPE_STRING) {
                    const char* s = VM_Read<const char*>(src);
                    // A null string stays null, as CopyText would turn it into an empty text.
                    VM_Write<char*>(dst, s ? CopyText(s) : nullptr);
                } else {
                    // The target bytes are raw stack memory, so a Value is constructed there
                    // before Value_Copy treats them as one.
                    auto* v = new (dst) Value();
                    Value_Copy(v, reinterpret_cast<Value*>(src));
                }
            }
            return to;
        }
        default: return sp;
    }
}

uint8_t* DoBranch(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c);
uint8_t* DoBranchTrue(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c);
uint8_t* DoBranchFalse(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c);

// Counts a branch; pumps the window messages every VM_PUMP_INTERVAL, where
// the run fails once a pump budget is spent.
inline void CountBranch(VMExecContext* c) {
    // The three branch handlers call this before anything else, so a loop that does nothing but
    // jump still pumps messages and uses up its budget.
    if ((++g_VMBranchCount & VM_PUMP_MASK) == 0) {
        g_VMHooks.processMessages();
        // The fast loop, which runs while a debugger is connected and not stepping,
        // hands this branch to the general loop: long runs there still serve the link.
        if (g_VMDebug.connected && g_VMHooks.clock() - g_VMHooks.debugLastUpdate() > 500000) g_VMHooks.debugTick();
        if (g_VMPumpBudget == 0) VM_Fail(c, "The code ran too long (more than its budget of branches)");
        else if (g_VMPumpBudget > 0) --g_VMPumpBudget;
    }
}

// The target of a branch word at curPc; the run stops when it leaves the code.
bool Jump(uint32_t word, VMExecContext* c) {
    // The offset counts words from the branch instruction itself, not from the one after it: at
    // curPc 20 an offset of 3 leads to 32. The sum is made in 64 bits, so an extreme offset cannot
    // wrap back into the valid range.
    int64_t target = static_cast<int64_t>(c->curPc) + 4ll * VM_BranchOffset(word);
    // The end of the code is a permitted target; VM_ExecLoop then treats the code as finished.
    // Targets that are not a multiple of four would start in the middle of a word.
    if (target < 0 || target > c->codeLength || (target & 3)) {
        VM_Fail(c, "Branch to %" PRId64 " leaves the code (%d bytes)", target, c->codeLength);
        return false;
    }
    c->pc = static_cast<int32_t>(target);
    return true;
}

uint8_t* DoBranch(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c) {
    CountBranch(c);
    // When the budget ran out in CountBranch, pc is left alone and the loop stops on `aborted`.
    if (!c->aborted) Jump(word, c);
    return sp;
}

// The condition is a raw slot, and any nonzero number is true. It is popped whether the jump is
// taken or not; without a jump pc already points to the next instruction.
uint8_t* DoBranchTrue(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c) {
    CountBranch(c);
    if (VM_Available(c, sp) < VM_STACK_SLOT) return VM_Underflow(c, sp);
    if (VM_ReadInt(sp) != 0) Jump(word, c);
    return sp + VM_STACK_SLOT;
}

uint8_t* DoBranchFalse(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c) {
    CountBranch(c);
    if (VM_Available(c, sp) < VM_STACK_SLOT) return VM_Underflow(c, sp);
    if (VM_ReadInt(sp) == 0) Jump(word, c);
    return sp + VM_STACK_SLOT;
}


// A breakpoint: the debugger holds the game, then the instruction that the
// breakpoint covered runs once, and the breakpoints are set again.
uint8_t* Breakpoint(uint8_t* sp, VMExecContext* c) {
    // pc is set back to the stopped instruction. Removing the breakpoints puts the original words
    // into the code again, so the read further down finds the real instruction there. A stop made
    // by stepping changes no code, and the same read works for it too.
    c->pc = c->curPc;
    if (g_VMDebug.profiling) g_VMHooks.profilerSetPaused(true);
    VM_RemoveBreakpoints();
    if (g_VMDebug.connected) g_VMHooks.debugPause();
    if (g_VMDebug.profiling) g_VMHooks.profilerSetPaused(false);
    if (c->pc + 4 <= c->codeLength) {
        c->curPc = c->pc;
        uint32_t word = VM_Read<uint32_t>(c->codeBase + c->pc);
        c->pc += 4;
        // A breakpoint word with no saved instruction under it would stop here
        // for ever: it is stepped over.
        if (VM_TopByte(word) != VM_TOP_BREAK || (word & 0xFFFF) != 0) sp = VM_Dispatch(word, sp, c);
    }
    // The breakpoints return only after the covered instruction has run; set earlier, they would
    // hide it again and the code could not move on.
    VM_ApplyBreakpoints();
    return sp;
}

uint8_t* DoPopz(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c) {
    // Words with the break byte share the opcode of popz and are told apart by their top byte.
    // Their low 16 bits choose the action.
    if (VM_TopByte(word) == VM_TOP_BREAK) {
        switch (word & 0xFFFF) {
            case 0: return Breakpoint(sp, c);
            case 0xFFFF: {
                if (VM_Available(c, sp) < VM_STACK_SLOT) return VM_Underflow(c, sp);
                // Checks an array index without popping it, so the instruction that uses the index
                // finds it in place. The accepted range is 0 to ARRAY_ROW_STRIDE - 1.
                int32_t index = VM_ReadInt(sp);
                if (index < 0) VM_Fail(c, "Array index must be +'ve");
                else if (index >= ARRAY_ROW_STRIDE) VM_Fail(c, "Array index must be < %d", ARRAY_ROW_STRIDE);
                return sp;
            }
            default: return sp;
        }
    }
    const uint8_t t = VM_Type1(word);
    const int32_t size = VM_GetStackItemSize(t);
    if (VM_Available(c, sp) < size) return VM_Underflow(c, sp);
    VM_ReleaseItem(t, sp);
    return sp + size;
}

// The position in the table is the opcode, so the order is fixed by the instruction set. The six
// DoSet entries must stay at 17 to 22, since DoSet subtracts 17 to learn its comparison.
const VMHandler kHandlers[32] = {
    Push,           Pop,          DoDup,   DoConv,      DoBinary<OP_MUL>, DoBinary<OP_DIV>, DoBinary<OP_REM>,
    DoBinary<OP_MOD>, DoBinary<OP_ADD>, DoBinary<OP_SUB>, DoBinary<OP_AND>, DoBinary<OP_OR>, DoBinary<OP_XOR>,
    DoNeg,          DoNot,        DoBinary<OP_SHL>, DoBinary<OP_SHR>, DoSet, DoSet, DoSet, DoSet, DoSet, DoSet,
    DoBranch,       DoBranchTrue, DoBranchFalse, DoCall, DoPushEnv, DoPopEnv, DoRet, DoExit, DoPopz,
};

// Steps 7 and 8 of the loop: the operand, then the handler.

// Whether stepping stops at the instruction at pc.
bool StepStops(VMExecContext* c) {
    // Code without a source or a line table cannot be shown, so stepping runs through it.
    if (!c->source || !c->lineTable) return false;
    VMDebugEntry* entry = VM_FindDebugEntry(c->lineTable, c->curPc);
    int line = VM_GetLineNumber(entry, c->source, nullptr);
    // One line usually has several instructions. As long as source and line are those where the
    // step began, execution goes on, so a step does not stop on its own line again.
    if (c->source == g_VMDebug.stepSource && line == g_VMDebug.stepLine) return false;
    // Mode 0 stops at the next line wherever it is, also inside a called script. Mode 2 waits
    // until a different source is reached at the starting depth or above it. The remaining mode
    // stays at or above that depth: begun at depth 1, it runs through calls at depth 2.
    if (g_VMDebug.stepMode == 0) return true;
    if (g_VMDebug.stepMode == 2)
        return c->callDepth <= g_VMDebug.stepDepth && c->source != g_VMDebug.stepSource;
    return c->callDepth <= g_VMDebug.stepDepth;
}

// Whether the instruction at `offset` leaves a whole Value on top: what
// expression code ends with.
bool LeavesValue(uint32_t word) {
    // Follows the rules by which the handlers place their results: a binary operator leaves a
    // Value when either operand was one, and a duplication counts only for a single item.
    // Comparisons are missing because they leave a raw bool.
    switch (VM_Opcode(word)) {
        case VM_PUSH: return VM_Type1(word) == VM_TYPE_VAR;
        case VM_CONV: return VM_Type2(word) == VM_TYPE_VAR && VM_Type1(word) <= VM_TYPE_STRING;
        case VM_DUP: return VM_Type1(word) == VM_TYPE_VAR && (word & 0xFFFF) == 0;
        case VM_CALL: return true;
        case VM_NEG: case VM_NOT: return VM_Type1(word) == VM_TYPE_VAR && VM_TopByte(word) != VM_TOP_BREAK;
        case VM_MUL: case VM_DIV: case VM_REM: case VM_MOD: case VM_ADD: case VM_SUB: case VM_AND: case VM_OR:
        case VM_XOR: case VM_SHL: case VM_SHR:
            return VM_Type1(word) == VM_TYPE_VAR || VM_Type2(word) == VM_TYPE_VAR;
        default: return false;
    }
}

// Whether the `left` bytes the outermost code left on its stack are one item
// that its last instruction put there, and the item's type: a Value the last
// instruction leaves (LeavesValue), else the one item of any type the
// verifier's shape has after the last instruction, when it is that
// instruction's own (an item below a popz is no result).
bool LeavesOneItem(VMExecContext* c, int64_t left, uint32_t lastWord, uint8_t* type) {
    if (left == static_cast<int64_t>(sizeof(Value)) && LeavesValue(lastWord)) {
        *type = VM_TYPE_VAR;
        return true;
    }
    if (left <= 0) return false;
    // curPc still names the last instruction executed, and the shape recorded for it must hold
    // exactly one item after it, with the size of the bytes that are really left.
    const VMStackShape* shape = VM_GetStackShape(c->code, c->curPc);
    if (!shape || shape->after.size() != 1 || shape->untouched != 0 || VM_GetStackItemSize(shape->after[0]) != left)
        return false;
    *type = shape->after[0];
    return true;
}

}  // namespace

// Runs one instruction whose word has been fetched already: pc must point just past the word, and
// curPc at it. On return pc is past the operand too, or wherever the handler sent it.
uint8_t* VM_Dispatch(uint32_t word, uint8_t* sp, VMExecContext* c) {
    const uint8_t* operand = c->codeBase + c->pc;
    c->operandSize = 0;
    if (VM_HasOperand(word)) {
        c->operandSize = VM_OperandSize(word);
        // The operand must lie inside the code, since the handlers read it without checking.
        if (c->pc + c->operandSize > c->codeLength) {
            VM_Fail(c, "Instruction at %d runs past the end of the code", c->curPc);
            return sp;
        }
        c->pc += c->operandSize;
    }
    VM_CurrentContext = c;
    sp = kHandlers[VM_Opcode(word)](word, sp, operand, c);
    // Set a second time, because a handler that starts another run through this function leaves
    // the pointer on that run's context.
    VM_CurrentContext = c;
    return sp;
}

// True while breakpoint words lie in the code. VM_ApplyBreakpoints sets it only if at least one
// breakpoint has an address.
bool g_VMBreakpointsApplied = false;


// Moves the stack to a larger block and adjusts sp, framePtr and stackBase. Other pointers into
// the old block become invalid, so VM_ExecLoop calls it between two instructions. On failure the
// old block stays in use, unchanged.
bool VM_GrowStack(VMExecContext* c, uint8_t** sp) {
    if (c->stackSize + VM_STACK_GROWTH > VM_STACK_LIMIT) return false;
    // The block doubles (up to the limit): deep recursion copies the stack a
    // logarithmic number of times, not once per step.
    const int32_t newSize = std::min(std::max(c->stackSize * 2, c->stackSize + VM_STACK_GROWTH), VM_STACK_LIMIT);
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(newSize), __FILE__, __LINE__, false));
    if (!block) return false;
    // The used part lies at the high end, so the new room has to appear below it. If a block of
    // 1000 bytes becomes 2000, the shift is 1000: an sp at offset 40 moves to 1040, and 960 bytes
    // lie above it as before.
    const int64_t shift = newSize - c->stackSize;
    std::memcpy(block + shift, c->stackBase, static_cast<size_t>(c->stackSize));
    *sp = block + shift + (*sp - c->stackBase);
    c->framePtr = block + shift + (c->framePtr - c->stackBase);
    MemoryManager_Free(c->stackBase);
    c->stackBase = block;
    c->stackSize = newSize;
    return true;
}

// Runs the context until its outermost code returns, runs off its end or fails, then cleans up and
// hands over at most one value. After a failure `result` is left untouched. Calls inside the code
// change the frame in the same context and do not nest this loop by themselves.
void VM_ExecLoop(VMExecContext* c, Value* result) {
    const int32_t savedCount = ScriptArguments.count;
    uint8_t* sp = c->framePtr;
    // Measured from the end of the block because VM_GrowStack may move the stack; the distance to
    // the end survives the move, while an address would not.
    const int64_t startFromEnd = VM_StackEnd(c) - sp;
    bool ranOffEnd = false;
    uint32_t lastOuterWord = 0;  // the last instruction of the outermost code
    while (!c->aborted) {
        if (g_VMRunMode != VM_RUN_GENERAL && !VM_DebugActive()) {
            sp = VM_FastLoop(c, sp, &lastOuterWord);
            if (c->aborted) break;
        }
        if (c->pc >= c->codeLength) {
            // A called script that reaches its end without a return instruction is closed here:
            // its leftover items are released, its frame is popped, and the caller goes on.
            if (c->callDepth > 0) {
                VM_FreeItemsAtEnd(c, sp, false);
                sp = VM_PopFrame(c, sp);
                continue;
            }
            // Tells code that simply ended from code that executed a return; only the first can
            // leave an expression result on the stack.
            ranOffEnd = !c->returned;
            break;
        }
        // The margin is tested before each instruction of this tier, which allows the handlers to
        // push single items without a test of their own.
        if (sp - c->stackBase < VM_STACK_MARGIN && !VM_GrowStack(c, &sp)) {
            Host_MessageBox(c->name ? c->name : "", "Stack overflow...");
            g_ErrorPending = true;
            String_Assign(&g_ErrorPendingText, "Stack overflow...");
            c->aborted = true;
            // The overflow is found before an instruction has begun, and curPc still names the
            // previous one; this flag records that for the unwinding.
            c->abortedBetween = true;
            break;
        }
        c->curPc = c->pc;
        if (c->pc + 4 > c->codeLength) {
            VM_Fail(c, "Instruction at %d runs past the end of the code", c->pc);
            break;
        }
        uint32_t word = VM_Read<uint32_t>(c->codeBase + c->pc);
        c->pc += 4;
        if (g_VMDebug.connected) {
            // The counter keeps the clock from being read for each instruction: it is asked once
            // in 20001 of them.
            if (++g_VMDebug.pollCounter > 20000) {
                g_VMDebug.pollCounter = 0;
                if (g_VMHooks.clock() - g_VMHooks.debugLastUpdate() > 500000) g_VMHooks.debugTick();
            }
        }
        if (g_VMDebug.stepMode != -1 || g_VMDebug.breakRequest) {
            if (g_VMDebug.breakRequest || StepStops(c)) {
                // Only the fetched copy is replaced, not the code. Breakpoint goes back to curPc,
                // reads the real instruction from memory and runs it after the pause.
                word = 0xFF0F0000u;
                g_VMDebug.breakRequest = false;
                // A request or a step is used up by one stop. Whatever the debugger sets during
                // the pause counts from the next instruction on.
                g_VMDebug.stepMode = -1;
            }
        }
        // Noted before the dispatch, as a call or a return changes callDepth. A call made by the
        // outermost code thus still counts as its last instruction.
        const bool outer = c->callDepth == 0;
        sp = VM_Dispatch(word, sp, c);
        if (outer) lastOuterWord = word;
    }
    ScriptArguments.count = savedCount;
    if (c->aborted) {
        VM_UnwindAll(c);
        return;
    }
    // Expression code leaves its result on the stack: exactly one item, put
    // there by the last instruction, of whatever type it has (a watch of
    // `push.e 42` or of `2+3` answers its number). Whatever else is left is released.
    uint8_t resultType = VM_TYPE_VAR;
    // The bytes left are those beyond the starting level: 32 bytes up to the end at the start and
    // 48 now make 16 left over.
    const bool leavesResult =
        ranOffEnd && LeavesOneItem(c, VM_StackEnd(c) - sp - startFromEnd, lastOuterWord, &resultType);
    // The last item is spared only if it will be handed out below: the caller wants a result and
    // there is no explicit return value, which takes precedence.
    if (ranOffEnd) VM_FreeItemsAtEnd(c, sp, leavesResult && result && !c->hasReturnValue);
    VM_DropWithFrames(c, 0);
    if (!result) {
        // Nobody takes the return value, so it is freed here.
        if (c->hasReturnValue) Value_Free(&c->returnValue);
        return;
    }
    if (c->hasReturnValue) {
        // What the caller's Value held before is freed first. The return value is then moved by
        // its bytes, and the source is reset so that its content has one owner.
        Value_Free(result);
        std::memcpy(static_cast<void*>(result), &c->returnValue, sizeof(Value));
        c->returnValue = Value();
        c->hasReturnValue = false;
    } else if (leavesResult) {
        // The condition matches the one under which the item was kept above, so sp still points to
        // a live item here.
        Value_Free(result);
        *result = vmframe::ItemAsValue(resultType, sp);
    }
}

// ---- Breakpoints ----------------------------------------------------------------------

void VM_ApplyBreakpoints() {
    // Writes the breakpoint word over the code at each address; entries without one are skipped.
    // The covered instruction is not saved here, so savedWord must hold it already, or
    // VM_RemoveBreakpoints could not restore it.
    for (VMBreakpoint& b : g_VMDebug.breakpoints) {
        if (!b.address) continue;
        VM_Write<uint32_t>(reinterpret_cast<uint8_t*>(b.address), VM_BREAKPOINT_WORD);
        g_VMBreakpointsApplied = true;
    }
}

void VM_RemoveBreakpoints() {
    // Puts the saved words back, which has to happen before the covered instructions are read or
    // run.
    for (VMBreakpoint& b : g_VMDebug.breakpoints)
        if (b.address) VM_Write<uint32_t>(reinterpret_cast<uint8_t*>(b.address), b.savedWord);
    g_VMBreakpointsApplied = false;
}
