// The bytecode interpreter: the fetch loop and the handlers of every
// instruction except calls, returns and with-statements (Code_VMCall.cpp).
#include <cinttypes>
#include <cmath>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "Files/Base/Common.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_VMFrame.h"
#include "Files/Code/Code_VMInternal.h"
#include "Files/Code/Value_Operator.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Runner/Runner_Load.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/Host.h"
#include "Platform/MemoryManager.h"

VMDebugState g_VMDebug;
uint32_t g_VMBranchCount = 0;

namespace {

void NoOp() {}
int64_t NoTime() { return 0; }
void NoProfilerPush(int, int) {}
void NoProfilerPaused(bool) {}
bool NoExtension(int32_t, int, Value*, Value*) { return false; }

}  // namespace

VMHooks g_VMHooks;

void VM_ResetHooks() {
    g_VMHooks.processMessages = Host_ProcessMessages;
    g_VMHooks.debugTick = NoOp;
    g_VMHooks.debugLastUpdate = NoTime;
    g_VMHooks.clock = NoTime;
    g_VMHooks.debugPause = NoOp;
    g_VMHooks.profilerPush = NoProfilerPush;
    g_VMHooks.profilerPop = NoOp;
    g_VMHooks.profilerSetPaused = NoProfilerPaused;
    g_VMHooks.extensionCall = NoExtension;
}

namespace {
// The hooks are in place before any code runs, start-up or test.
struct HookInit {
    HookInit() { VM_ResetHooks(); }
} g_HookInit;
}  // namespace

int32_t VM_GetStackItemSize(uint8_t type) {
    switch (type) {
        case VM_TYPE_DOUBLE: case VM_TYPE_FLOAT: case VM_TYPE_INT: case VM_TYPE_LONG: case VM_TYPE_BOOL:
        case VM_TYPE_STRING: return VM_STACK_SLOT;
        case VM_TYPE_VAR: return static_cast<int32_t>(sizeof(Value));
        default: return 0;
    }
}

void VM_Fail(VMExecContext* context, const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // The reporter's silent mode clears the call depth; the unwinding needs it.
    int32_t depth = context ? context->callDepth : 0;
    VM_Error(context, "%s", message);
    // The run failed: whoever ran the code learns it (Code_Execute).
    g_ErrorPending = true;
    String_Assign(&g_ErrorPendingText, message);
    if (context) {
        context->callDepth = depth;
        context->aborted = true;
    }
}

uint8_t* VM_Underflow(VMExecContext* context, uint8_t* sp) {
    VM_Fail(context, "Stack underflow at %d - bytecode malformed", context->curPc);
    return sp;
}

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
Result MakeB(bool b) { Result r; r.k = K::B; r.i = b ? 1 : 0; return r; }
Result MakeS(char* s) { Result r; r.k = K::S; r.s = s; return r; }

// Puts the result below `base` (the address above the consumed operands): a
// whole Value when `asValue`, else a raw item. Returns the new stack pointer.
uint8_t* PlaceResult(uint8_t* base, const Result& r, bool asValue) {
    if (asValue) {
        uint8_t* sp = base - sizeof(Value);
        Value v;
        switch (r.k) {
            case K::D: v.kind = VALUE_REAL; v.real = r.d; break;
            case K::L: v.kind = VALUE_INT64; v.v64 = r.l; break;
            case K::S: v.kind = VALUE_STRING; v.str = r.s; break;
            default: v.kind = VALUE_INT32; v.v64 = 0; v.v32 = r.i; break;
        }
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

// Text `index` of the running code's string table (null when there is none).
// Code compiled at run time carries its own literals; other code uses the data file's.
const char* StringConstant(const VMExecContext* c, uint32_t index) {
    const VMBuffer* code = c->code;
    return code && code->m_pStrings
               ? (index < static_cast<uint32_t>(code->m_stringCount) ? code->m_pStrings[index] : nullptr)
               : Form_GetString(index);
}
char* CopyText(const char* text) {
    if (!text) text = "";
    return NewText(text, std::strlen(text), nullptr, 0);
}

// ---- Binary operators ---------------------------------------------------------------------

enum BinOp { OP_MUL, OP_DIV, OP_REM, OP_MOD, OP_ADD, OP_SUB, OP_AND, OP_OR, OP_XOR, OP_SHL, OP_SHR };

const char* const kOpName[] = {"DoMul", "DoDiv", "DoRem", "DoMod", "DoAdd", "DoSub",
                               "DoAnd", "DoOr",  "DoXor", "DoShl", "DoShr"};
const char* const kOpError[] = {"DoMul :: Execution Error", "DoDiv :: Execution Error", "DoRem :: Execution Error",
                                "DoMod :: Execution Error", "DoAdd :: Execution Error", "DoSub:: Execution Error",
                                "DoAnd :: Execution Error", "DoOr :: Execution Error",  "DoXor :: Execution Error",
                                "DoShl :: Execution Error", "DoShr :: Execution Error"};

// Promotion of two numbers: double, else int64, else int32.
K Promote(K a, K b) {
    if (a == K::D || b == K::D) return K::D;
    if (a == K::L || b == K::L) return K::L;
    return K::I;
}

// Wrapping integer arithmetic (unsigned, so that overflow is defined).
int32_t Wrap32(uint32_t v) { return static_cast<int32_t>(v); }
int64_t Wrap64(uint64_t v) { return static_cast<int64_t>(v); }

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
    if (op == OP_MUL && r.k == K::S && (l.k == K::D || l.k == K::I)) {
        int64_t count = l.k == K::D ? Common_TruncToInt64(l.d) : l.i;
        const char* text = r.s ? r.s : "";
        size_t length = std::strlen(text);
        // Repeating nothing gives nothing whatever the count: no loop over a huge count.
        if (count < 1 || length == 0) count = 0;
        if (length > 0 && count > OPERATOR_MAX_REPEAT_LENGTH / static_cast<int64_t>(length)) {
            VM_Fail(c, "DoMul :: Execution Error - string repeated %" PRId64 " times is too long", count);
            return false;
        }
        size_t total = length * static_cast<size_t>(count);
        char* s = static_cast<char*>(MemoryManager_Alloc(total + 1, __FILE__, __LINE__, false));
        for (int64_t k = 0; k < count; ++k) std::memcpy(s + static_cast<size_t>(k) * length, text, length);
        s[total] = 0;
        *out = MakeS(s);
        return true;
    }
    if ((op == OP_AND || op == OP_OR || op == OP_XOR) && l.k == K::B && r.k == K::B) {
        bool a = l.i != 0, b = r.i != 0;
        *out = MakeB(op == OP_AND ? (a && b) : op == OP_OR ? (a || b) : (a != b));
        return true;
    }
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
                uint64_t a = static_cast<uint64_t>(AsInt64(l)), b = static_cast<uint64_t>(AsInt64(r));
                *out = MakeL(Wrap64(op == OP_ADD ? a + b : op == OP_SUB ? a - b : a * b));
            } else {
                uint32_t a = static_cast<uint32_t>(l.i), b = static_cast<uint32_t>(r.i);
                *out = MakeI(Wrap32(op == OP_ADD ? a + b : op == OP_SUB ? a - b : a * b));
            }
            return true;
        case OP_DIV:
        case OP_MOD: {
            const char* zero = op == OP_DIV ? "DoDiv :: Divide by zero" : "DoMod :: Divide by zero";
            if ((r.k == K::D && std::fabs(r.d) < eps) || (IsInteger(r.k) && AsInt64(r) == 0)) {
                VM_Fail(c, "%s", zero);
                return false;
            }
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
        case OP_REM: {
            // Both sides truncated to integers; a double divisor of an int32 to 32 bits.
            int64_t a = AsInt64(l);
            int64_t b = r.k == K::D && l.k == K::I ? Common_TruncToInt32(r.d) : AsInt64(r);
            if (b == 0) {
                VM_Fail(c, "DoRem :: Divide by zero");
                return false;
            }
            if (p == K::I) {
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
            if (l.k == K::I && (r.k == K::I || r.k == K::D)) {
                uint32_t count = static_cast<uint32_t>(AsInt64(r)) & 31;
                int32_t v = left ? Wrap32(static_cast<uint32_t>(l.i) << count) : (l.i >> count);
                *out = r.k == K::D ? MakeD(v) : MakeI(v);
                return true;
            }
            int64_t a = AsInt64(l);
            uint32_t count = static_cast<uint32_t>(AsInt64(r));
            int64_t v;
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
    uint8_t tr, tl;
    uint8_t* pr;
    uint8_t* pl;
    uint8_t* base;
};
// False, with the underflow reported, when the stack holds less than both.
bool LocateTwo(uint32_t word, uint8_t* sp, VMExecContext* c, TwoItems* t) {
    t->tr = VM_Type1(word);
    t->tl = VM_Type2(word);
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

template <BinOp OP>
uint8_t* DoBinary(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c) {
    TwoItems items;
    if (!LocateTwo(word, sp, c, &items)) return sp;
    auto [tr, tl, pr, pl, base] = items;
    const char* malformed = OP == OP_MUL ? "Variable is malformed" : "Malformed variable";
    Operand r = ReadOperand(c, tr, pr, READ_PLAIN, malformed);
    Operand l = c->aborted ? Operand() : ReadOperand(c, tl, pl, READ_PLAIN, malformed);
    Result res;
    if (OP == OP_ADD && l.k == K::S && r.k == K::S && !c->aborted) {
        // The left item's block is the stack's own: the right text is appended to it.
        Value joined;
        joined.kind = VALUE_STRING;
        joined.str = tl == VM_TYPE_STRING ? VM_Read<char*>(pl) : reinterpret_cast<Value*>(pl)->str;
        Value_AppendString(&joined, r.s ? r.s : "", String_Length(r.s));
        if (tl == VM_TYPE_STRING) VM_Write<char*>(pl, nullptr);
        else reinterpret_cast<Value*>(pl)->str = nullptr;
        VM_ReleaseItem(tr, pr);
        VM_ReleaseItem(tl, pl);
        return PlaceResult(base, MakeS(joined.str), tr == VM_TYPE_VAR || tl == VM_TYPE_VAR);
    }
    bool ok = !c->aborted && Compute(c, OP, l, r, &res);
    VM_ReleaseItem(tr, pr);
    VM_ReleaseItem(tl, pl);
    if (!ok) res = MakeD(0);
    return PlaceResult(base, res, tr == VM_TYPE_VAR || tl == VM_TYPE_VAR);
}

// ---- Comparisons ----------------------------------------------------------------------

uint8_t* DoSet(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c) {
    const int which = VM_TopByte(word) - 17;  // 0 slt, 1 sle, 2 seq, 3 sne, 4 sge, 5 sgt
    TwoItems items;
    if (!LocateTwo(word, sp, c, &items)) return sp;
    auto [tr, tl, pr, pl, base] = items;
    Operand r = ReadOperand(c, tr, pr, READ_SET);
    Operand l = ReadOperand(c, tl, pl, READ_SET);
    const double e = g_MathEpsilon;
    bool result = false;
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
        result = byDiff(static_cast<double>(Common_TruncToInt64(AsDouble(l) - AsDouble(r))));
    } else if (l.k == K::S && r.k == K::S) {
        // A null string compares as the empty text.
        result = byOrder(std::strcmp(l.s ? l.s : "", r.s ? r.s : ""));
    } else if ((l.k == K::S && r.k == K::B) || (l.k == K::B && r.k == K::S)) {
        int32_t a = l.k == K::S ? (l.s != nullptr) : l.i;
        int32_t b = r.k == K::S ? (r.s != nullptr) : r.i;
        result = byDiff(Wrap32(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)));
    } else if ((l.k == K::U && isPlain(r.k)) || (r.k == K::U && isPlain(l.k))) {
        result = which == 3;
    } else if (l.k == K::U && r.k == K::U) {
        result = byDiff(static_cast<double>(Wrap64(static_cast<uint64_t>(l.l) - static_cast<uint64_t>(r.l))));
    } else {
        VM_Fail(c, "DoSet :: Invalid comparison type");
    }
    VM_ReleaseItem(tr, pr);
    VM_ReleaseItem(tl, pl);
    return PlaceResult(base, MakeB(result), false);
}

// ---- Unary operators ----------------------------------------------------------------------

// After a refused unary operation the operand gives way to a zero, so that
// nothing it owned stays on the stack of the stopped run.
uint8_t* ZeroOperand(uint8_t t, uint8_t* sp) {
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

uint8_t* DoNeg(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c) {
    const uint8_t t = VM_Type1(word);
    if (VM_Available(c, sp) < VM_GetStackItemSize(t)) return VM_Underflow(c, sp);
    switch (t) {
        case VM_TYPE_DOUBLE: VM_Write<double>(sp, -VM_Read<double>(sp)); break;
        case VM_TYPE_FLOAT: VM_Write<float>(sp, -VM_Read<float>(sp)); break;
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
                default: ReadOperand(c, t, sp); break;  // reports the kind
            }
            break;
        }
        default: break;
    }
    return c->aborted ? ZeroOperand(t, sp) : sp;
}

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
    char buffer[400];
    size_t n = static_cast<size_t>(p - s);
    if (n >= sizeof buffer) n = sizeof buffer - 1;
    std::memcpy(buffer, s, n);
    buffer[n] = 0;
    return std::strtod(buffer, nullptr);
}

int32_t LeadingInteger(const char* s) {
    double d = LeadingNumber(s, true);
    // Digits beyond the int32 range keep the low 32 bits of the integer they spell.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Common_TruncToInt64(d))));
}

char* Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
char* Formatted(const char* format, ...) {
    char buffer[64];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return CopyText(buffer);
}

uint8_t* DoConv(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c) {
    const uint8_t from = VM_Type1(word), to = VM_Type2(word);
    if (from > VM_TYPE_STRING || to > VM_TYPE_STRING) {
        VM_Fail(c, "DoConv :: Execution Error");
        if (from <= VM_TYPE_STRING && VM_Available(c, sp) >= VM_GetStackItemSize(from)) ZeroOperand(from, sp);
        return sp;
    }
    const int32_t size = VM_GetStackItemSize(from);
    if (VM_Available(c, sp) < size) return VM_Underflow(c, sp);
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
            case VM_TYPE_FLOAT: r = MakeD(LeadingNumber(text, false)); break;
            case VM_TYPE_INT: r = MakeI(LeadingInteger(text)); break;
            case VM_TYPE_LONG: r = MakeL(LeadingInteger(text)); break;
            case VM_TYPE_BOOL: r = MakeB(text && std::strcmp(text, "true") == 0); break;
            case VM_TYPE_VAR: r = MakeS(CopyText(text)); break;
            default: keep = true; break;  // s to s; a string Value to s gives up its block
        }
        if (keep) {
            if (from == VM_TYPE_VAR) {
                auto* v = reinterpret_cast<Value*>(sp);
                char* s = v->str;
                v->str = nullptr;
                v->kind = VALUE_UNDEFINED;
                return PlaceResult(base, MakeS(s), false);
            }
            return sp;
        }
        VM_ReleaseItem(from, sp);
        if (to == VM_TYPE_FLOAT) {
            uint8_t* out = base - VM_STACK_SLOT;
            VM_Write<uint64_t>(out, 0);
            VM_Write<float>(out, static_cast<float>(r.d));
            return out;
        }
        return PlaceResult(base, r, to == VM_TYPE_VAR);
    }
    VM_ReleaseItem(from, sp);
    // Numbers and bools.
    const bool b = o.k == K::B;
    Result r;
    switch (to) {
        case VM_TYPE_DOUBLE:
            r = MakeD(b ? (o.i != 0 ? 1.0 : 0.0) : AsDouble(o));
            return PlaceResult(base, r, false);
        case VM_TYPE_FLOAT: {
            float f = b ? (o.i != 0 ? 1.0f : 0.0f)
                        : o.k == K::L ? static_cast<float>(o.l) : static_cast<float>(AsDouble(o));
            uint8_t* out = base - VM_STACK_SLOT;
            VM_Write<uint64_t>(out, 0);
            VM_Write<float>(out, f);
            return out;
        }
        case VM_TYPE_INT:
            if (b) r = MakeI(o.i != 0);
            else if (o.k == K::D || o.k == K::F) r = MakeI(Common_TruncToInt32(AsDouble(o)));
            else r = MakeI(static_cast<int32_t>(AsInt64(o)));
            return PlaceResult(base, r, false);
        case VM_TYPE_LONG:
            r = MakeL(b ? (o.i != 0) : AsInt64(o));
            return PlaceResult(base, r, false);
        case VM_TYPE_BOOL:
            if (b) r = MakeB(o.i != 0);
            else if (o.k == K::D || o.k == K::F) r = MakeB(AsDouble(o) > 0.5);
            else r = MakeB(AsInt64(o) > 0);
            return PlaceResult(base, r, false);
        case VM_TYPE_VAR:
            r = MakeD(b ? (o.i != 0 ? 1.0 : 0.0) : AsDouble(o));
            return PlaceResult(base, r, true);
        default:  // to s
            switch (o.k) {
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
    if (ref & VARREF_INSTANCE_ID) *instance += 100000;
    return sp;
}

int32_t ReferenceSlots(uint32_t ref) {
    return (ref & VARREF_NO_INDEX ? 0 : VM_STACK_SLOT) + (ref & VARREF_INSTANCE_IN_WORD ? 0 : VM_STACK_SLOT);
}

// Ids the variable layer knows: a built-in row or a named user variable.
bool ValidVariable(int32_t id) {
    if (id < VARIABLE_BUILTIN_LIMIT) return id >= 0 && id < g_BuiltinVariableCount;
    return Code_Variable_IsUser(id);
}

void ReportIndexRange(VMExecContext* c, const char* what, int32_t instance, int32_t id, int32_t index) {
    VM_Fail(c, "%s :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)", what,
            ArrayAccessError.row, ArrayAccessError.column, ArrayAccessError.rowCount, ArrayAccessError.rowLength,
            instance, Code_Variable_GetName(id), id, index);
}

uint8_t* PushVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c) {
    const uint32_t ref = VM_Read<uint32_t>(operand);
    if (VM_Available(c, sp) < ReferenceSlots(ref)) return VM_Underflow(c, sp);
    int32_t instance, index;
    sp = PopReference(word, ref, sp, &instance, &index);
    const int32_t id = static_cast<int32_t>(ref & VARREF_ID_MASK);
    sp -= sizeof(Value);
    auto* v = reinterpret_cast<Value*>(sp);
    new (v) Value();
    if (!ValidVariable(id)) {
        VM_Fail(c, "Push :: Execution Error - Variable Get %d.%s(%d, %d) - no such variable", instance,
                Code_Variable_GetName(id), id, index);
        return sp;
    }
    ArrayAccessError.failed = false;
    ArrayAccessError.variableMissing = false;
    bool ok = false;
    bool byTarget = false;
    switch (instance) {
        case -1: ok = Variable_GetValue(c->self, id, index, v); break;
        case -2: ok = Variable_GetValue(c->other, id, index, v); break;
        case -5: ok = Variable_GlobalGet(id, index, v); break;
        case -6:
            ok = Variable_IsGlobalVar(id) ? Variable_GlobalGet(id, index, v) : Variable_GetValue(c->self, id, index, v);
            break;
        case -7: ok = c->locals && c->locals->Get(id, index, v); break;
        case -8:
            ok = c->locals && c->locals->Exists(id) && c->locals->Get(id, index, v);
            if (!ok) {
                ArrayAccessError.failed = false;
                ok = Variable_GetValue(c->self, id, index, v);
            }
            break;
        case -4: ok = false; break;
        default:
            byTarget = true;
            ok = Variable_GetByTarget(instance, id, index, v);
            break;
    }
    if (ok) return sp;
    if (ArrayAccessError.failed) {
        ReportIndexRange(c, "Push", instance, id, index);
    } else if (byTarget && ArrayAccessError.variableMissing) {
        VM_Fail(c, "Unable to find any instance for object index '%d' name '%s'", instance, Object_GetName(instance));
    } else {
        int32_t shown = instance == -1 && c->self ? c->self->m_id : instance;
        VM_Fail(c, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", shown, Code_Variable_GetName(id), id,
                index);
    }
    return sp;
}

const char* DebugString(int32_t index) {
    if (index < 0 || index >= g_VMDebug.debugStringCount || !g_VMDebug.debugStrings) return nullptr;
    return g_VMDebug.debugStrings[index];
}

uint8_t* Push(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c) {
    switch (VM_Type1(word)) {
        case VM_TYPE_DOUBLE: case VM_TYPE_LONG:
            sp -= VM_STACK_SLOT;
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
            VM_WriteInt(sp, VM_Field16(word));
            return sp;
        case VM_TYPE_STRING: {
            uint32_t index = VM_Read<uint32_t>(operand);
            const char* text = StringConstant(c, index);
            sp -= VM_STACK_SLOT;
            if (!text) {
                VM_Fail(c, "Push :: Execution Error - string %u is not in the string table", index);
                VM_Write<char*>(sp, nullptr);
                return sp;
            }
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

uint8_t* Pop(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c) {
    const uint8_t form = VM_Type1(word), type = VM_Type2(word);
    if (form == VM_TYPE_SHORT) {
        // Stack exchange: the top item and the item of that size below it swap.
        const int32_t size = VM_GetStackItemSize(type);
        const int32_t distance = 4 * static_cast<int8_t>(word & 0xFF);
        const int32_t move = 4 * static_cast<int8_t>((word >> 8) & 0xFF);
        if (size > 0 && distance == size) {
            if (VM_Available(c, sp) < 2 * size) return VM_Underflow(c, sp);
            uint8_t tmp[sizeof(Value)];
            std::memcpy(tmp, sp, size);
            std::memcpy(sp, sp + size, size);
            std::memcpy(sp + size, tmp, size);
        }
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
    if (VM_Available(c, sp) < valueSize + ReferenceSlots(ref)) return VM_Underflow(c, sp);
    int32_t instance, index;
    uint8_t* item;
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
    bool ok = true;
    switch (instance) {
        case -1: ok = Variable_SetValue(c->self, id, index, &value); break;
        case -2: ok = Variable_SetValue(c->other, id, index, &value); break;
        case -5: Variable_GlobalSet(id, index, &value); break;
        case -6:
            if (Variable_IsGlobalVar(id)) Variable_GlobalSet(id, index, &value);
            else ok = Variable_SetValue(c->self, id, index, &value);
            break;
        case -7:
            if (c->locals) c->locals->Set(id, index, &value);
            break;
        case -8:
            if (c->locals && c->locals->Exists(id)) c->locals->Set(id, index, &value);
            else if (c->self) ok = Variable_SetValue(c->self, id, index, &value);
            break;
        default:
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
    const int32_t count = (word & 0xFFFF) + 1;
    switch (t) {
        case VM_TYPE_DOUBLE: case VM_TYPE_LONG: case VM_TYPE_FLOAT: case VM_TYPE_INT: case VM_TYPE_BOOL: {
            const int32_t bytes = count * VM_STACK_SLOT;
            if (VM_Available(c, sp) < bytes) return VM_Underflow(c, sp);
            if (sp - c->stackBase < bytes) {
                VM_Fail(c, "DoDup :: Execution Error - %d items do not fit on the stack", count);
                return sp;
            }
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
                    VM_Write<char*>(dst, s ? CopyText(s) : nullptr);
                } else {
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

// Counts a branch; pumps the window messages every 4096.
inline void CountBranch() {
    if ((++g_VMBranchCount & 0xFFF) == 0) g_VMHooks.processMessages();
}

// The target of a branch word at curPc; the run stops when it leaves the code.
bool Jump(uint32_t word, VMExecContext* c) {
    int64_t target = static_cast<int64_t>(c->curPc) + 4ll * VM_BranchOffset(word);
    if (target < 0 || target > c->codeLength || (target & 3)) {
        VM_Fail(c, "Branch to %" PRId64 " leaves the code (%d bytes)", target, c->codeLength);
        return false;
    }
    c->pc = static_cast<int32_t>(target);
    return true;
}

uint8_t* DoBranch(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c) {
    CountBranch();
    Jump(word, c);
    return sp;
}

uint8_t* DoBranchTrue(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c) {
    CountBranch();
    if (VM_Available(c, sp) < VM_STACK_SLOT) return VM_Underflow(c, sp);
    if (VM_ReadInt(sp) != 0) Jump(word, c);
    return sp + VM_STACK_SLOT;
}

uint8_t* DoBranchFalse(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c) {
    CountBranch();
    if (VM_Available(c, sp) < VM_STACK_SLOT) return VM_Underflow(c, sp);
    if (VM_ReadInt(sp) == 0) Jump(word, c);
    return sp + VM_STACK_SLOT;
}

uint8_t* Dispatch(uint32_t word, uint8_t* sp, VMExecContext* c);

// A breakpoint: the debugger holds the game, then the instruction that the
// breakpoint covered runs once, and the breakpoints are set again.
uint8_t* Breakpoint(uint8_t* sp, VMExecContext* c) {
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
        if (VM_TopByte(word) != VM_TOP_BREAK || (word & 0xFFFF) != 0) sp = Dispatch(word, sp, c);
    }
    VM_ApplyBreakpoints();
    return sp;
}

uint8_t* DoPopz(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c) {
    if (VM_TopByte(word) == VM_TOP_BREAK) {
        switch (word & 0xFFFF) {
            case 0: return Breakpoint(sp, c);
            case 0xFFFF: {
                if (VM_Available(c, sp) < VM_STACK_SLOT) return VM_Underflow(c, sp);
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

const VMHandler kHandlers[32] = {
    Push,           Pop,          DoDup,   DoConv,      DoBinary<OP_MUL>, DoBinary<OP_DIV>, DoBinary<OP_REM>,
    DoBinary<OP_MOD>, DoBinary<OP_ADD>, DoBinary<OP_SUB>, DoBinary<OP_AND>, DoBinary<OP_OR>, DoBinary<OP_XOR>,
    DoNeg,          DoNot,        DoBinary<OP_SHL>, DoBinary<OP_SHR>, DoSet, DoSet, DoSet, DoSet, DoSet, DoSet,
    DoBranch,       DoBranchTrue, DoBranchFalse, DoCall, DoPushEnv, DoPopEnv, DoRet, DoExit, DoPopz,
};

// Steps 7 and 8 of the loop: the operand, then the handler.
uint8_t* Dispatch(uint32_t word, uint8_t* sp, VMExecContext* c) {
    const uint8_t* operand = c->codeBase + c->pc;
    c->operandSize = 0;
    if (VM_HasOperand(word)) {
        c->operandSize = VM_OperandSize(word);
        if (c->pc + c->operandSize > c->codeLength) {
            VM_Fail(c, "Instruction at %d runs past the end of the code", c->curPc);
            return sp;
        }
        c->pc += c->operandSize;
    }
    VM_CurrentContext = c;
    sp = kHandlers[VM_Opcode(word)](word, sp, operand, c);
    VM_CurrentContext = c;
    return sp;
}

// Whether stepping stops at the instruction at pc.
bool StepStops(VMExecContext* c) {
    if (!c->source || !c->lineTable) return false;
    VMDebugEntry* entry = VM_FindDebugEntry(c->lineTable, c->curPc);
    int line = VM_GetLineNumber(entry, c->source, nullptr);
    if (c->source == g_VMDebug.stepSource && line == g_VMDebug.stepLine) return false;
    if (g_VMDebug.stepMode == 0) return true;
    if (g_VMDebug.stepMode == 2)
        return c->callDepth <= g_VMDebug.stepDepth && c->source != g_VMDebug.stepSource;
    return c->callDepth <= g_VMDebug.stepDepth;
}

// Whether the instruction at `offset` leaves a whole Value on top: what
// expression code ends with.
bool LeavesValue(uint32_t word) {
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

// ---- The fast loop ------------------------------------------------------------------
//
// Verified code keeps the stack sound (no underflow, items of the kinds each
// instruction reads, branches onto instructions, operands inside the code), so
// the loop below does not check any of that again. It works on the common
// forms itself: constant pushes, number operators and comparisons, branches,
// and pushes and pops of plain-number local and instance variables. Every other
// instruction, and every operand pair it does not compute, goes through the
// handler as in the general loop. The debugger's stepping and polling are
// only in the general loop: the fast loop runs while no debugger is active.

bool DebugActive() { return g_VMDebug.connected || g_VMDebug.stepMode != -1 || g_VMDebug.breakRequest; }

// A number item as the operators read it: a double, or an int32.
struct Num {
    bool isInt = false;
    int32_t i = 0;
    double d = 0;
};
inline double NumD(const Num& n) { return n.isInt ? static_cast<double>(n.i) : n.d; }

// Reads a double, an int32 or a Value that holds a real or an int32; false for
// every other item (its handler decides).
inline bool ReadNum(uint8_t type, const uint8_t* p, Num* n) {
    switch (type) {
        case VM_TYPE_DOUBLE: n->isInt = false; n->d = VM_Read<double>(p); return true;
        case VM_TYPE_INT: n->isInt = true; n->i = VM_ReadInt(p); return true;
        case VM_TYPE_VAR: {
            const auto* v = reinterpret_cast<const Value*>(p);
            const uint32_t k = v->Kind();
            if (k == VALUE_REAL) { n->isInt = false; n->d = v->real; return true; }
            if (k == VALUE_INT32) { n->isInt = true; n->i = v->v32; return true; }
            return false;
        }
        default: return false;
    }
}
inline int32_t ItemSize(uint8_t type) { return type == VM_TYPE_VAR ? static_cast<int32_t>(sizeof(Value)) : VM_STACK_SLOT; }

// Kinds a variable may hold that own nothing: copied and overwritten as bits.
inline bool PlainNumber(uint32_t kind) {
    const uint32_t k = kind & VALUE_KIND_MASK;
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64;
}

inline uint8_t* PlaceNum(uint8_t* base, bool isInt, int32_t i, double d, bool asValue) {
    if (asValue) {
        uint8_t* sp = base - sizeof(Value);
        Value v;
        if (isInt) {
            v.v64 = 0;
            v.v32 = i;
            v.kind = VALUE_INT32;
        } else {
            v.real = d;
        }
        std::memcpy(sp, &v, sizeof v);
        return sp;
    }
    uint8_t* sp = base - VM_STACK_SLOT;
    if (isInt) VM_WriteInt(sp, i);
    else VM_Write<double>(sp, d);
    return sp;
}

// fmod of two doubles. When both are whole and below 2^31 the remainder is
// the integer one (exact, as fmod is), with the dividend's sign (also on a zero).
inline double RealMod(double a, double b) {
    if (a > -2147483648.0 && a < 2147483648.0 && b > -2147483648.0 && b < 2147483648.0) {
        const int32_t ia = static_cast<int32_t>(a), ib = static_cast<int32_t>(b);
        if (static_cast<double>(ia) == a && static_cast<double>(ib) == b && ib != 0 && ib != -1)
            return std::copysign(static_cast<double>(ia % ib), a);
    }
    return std::fmod(a, b);
}

// The work of add, sub, mul, div, rem and mod on two numbers, as Compute does
// it; false when this does not compute it (a divisor of 0 is left to the
// handler, which reports it).
[[gnu::always_inline]] inline bool ComputeNum(uint8_t op, const Num& l, const Num& r, Num* out) {
    const bool isInt = l.isInt && r.isInt;
    int32_t i = 0;
    double d = 0;
    switch (op) {
        case VM_ADD:
            if (isInt) i = Wrap32(static_cast<uint32_t>(l.i) + static_cast<uint32_t>(r.i));
            else d = NumD(l) + NumD(r);
            break;
        case VM_SUB:
            if (isInt) i = Wrap32(static_cast<uint32_t>(l.i) - static_cast<uint32_t>(r.i));
            else d = NumD(l) - NumD(r);
            break;
        case VM_MUL:
            if (isInt) i = Wrap32(static_cast<uint32_t>(l.i) * static_cast<uint32_t>(r.i));
            else d = NumD(l) * NumD(r);
            break;
        case VM_DIV:
        case VM_MOD:
            if (r.isInt ? r.i == 0 : std::fabs(r.d) < 1e-10) return false;
            if (isInt) {
                if (r.i == -1) i = op == VM_DIV ? Wrap32(0u - static_cast<uint32_t>(l.i)) : 0;
                else i = op == VM_DIV ? l.i / r.i : l.i % r.i;
            } else {
                d = op == VM_DIV ? NumD(l) / NumD(r) : RealMod(NumD(l), NumD(r));
            }
            break;
        case VM_REM: {
            // Both sides truncated to integers; a double divisor of an int32 to 32 bits.
            const int64_t a = l.isInt ? l.i : Common_TruncToInt64(l.d);
            const int64_t b = r.isInt ? r.i : l.isInt ? Common_TruncToInt32(r.d) : Common_TruncToInt64(r.d);
            if (b == 0) return false;
            if (isInt) {
                i = b == -1 ? Wrap32(0u - static_cast<uint32_t>(l.i)) : l.i / r.i;
            } else if (a > INT32_MIN && a <= INT32_MAX && b >= INT32_MIN && b <= INT32_MAX) {
                d = static_cast<double>(b == -1 ? -a : static_cast<int32_t>(a) / static_cast<int32_t>(b));
            } else {
                d = static_cast<double>(b == -1 ? Wrap64(0 - static_cast<uint64_t>(a)) : a / b);
            }
            break;
        }
        default: return false;
    }
    out->isInt = isInt;
    out->i = i;
    out->d = d;
    return true;
}

// A binary operator on two number items; null when the pair or its values are
// not one ComputeNum computes.
inline uint8_t* FastBinary(uint8_t op, uint32_t word, uint8_t* sp) {
    const uint8_t tr = VM_Type1(word), tl = VM_Type2(word);
    Num r, l, out;
    if (!ReadNum(tr, sp, &r)) return nullptr;
    const int32_t sr = ItemSize(tr);
    if (!ReadNum(tl, sp + sr, &l)) return nullptr;
    if (!ComputeNum(op, l, r, &out)) return nullptr;
    return PlaceNum(sp + sr + ItemSize(tl), out.isInt, out.i, out.d, tr == VM_TYPE_VAR || tl == VM_TYPE_VAR);
}

// slt .. sgt (the top byte) on two numbers, as DoSet compares them.
[[gnu::always_inline]] inline bool CompareNum(uint8_t which, const Num& l, const Num& r) {
    const double diff = l.isInt && r.isInt ? static_cast<double>(Wrap32(static_cast<uint32_t>(l.i) - static_cast<uint32_t>(r.i)))
                                           : NumD(l) - NumD(r);
    const double e = g_MathEpsilon;
    switch (which) {
        case VM_SLT: return diff < -e;
        case VM_SLE: return diff <= e;
        case VM_SEQ: return diff >= -e && diff <= e;
        case VM_SNE: return diff < -e || diff > e;
        case VM_SGE: return diff >= -e;
        default: return diff > e;
    }
}

inline uint8_t* FastCompare(uint32_t word, uint8_t* sp) {
    const uint8_t tr = VM_Type1(word), tl = VM_Type2(word);
    Num r, l;
    if (!ReadNum(tr, sp, &r)) return nullptr;
    const int32_t sr = ItemSize(tr);
    if (!ReadNum(tl, sp + sr, &l)) return nullptr;
    uint8_t* out = sp + sr + ItemSize(tl) - VM_STACK_SLOT;
    VM_WriteInt(out, CompareNum(VM_TopByte(word), l, r) ? 1 : 0);
    return out;
}

// conv from a number to d, i, b or v, as DoConv converts it.
inline uint8_t* FastConv(uint32_t word, uint8_t* sp) {
    const uint8_t from = VM_Type1(word), to = VM_Type2(word);
    Num o;
    if (!ReadNum(from, sp, &o)) return nullptr;
    uint8_t* base = sp + ItemSize(from);
    switch (to) {
        case VM_TYPE_DOUBLE: return PlaceNum(base, false, 0, NumD(o), false);
        case VM_TYPE_INT: return PlaceNum(base, true, o.isInt ? o.i : Common_TruncToInt32(o.d), 0, false);
        case VM_TYPE_BOOL: return PlaceNum(base, true, (o.isInt ? o.i > 0 : o.d > 0.5) ? 1 : 0, 0, false);
        case VM_TYPE_VAR: return PlaceNum(base, false, 0, NumD(o), true);
        default: return nullptr;
    }
}

// The list that holds a plain reference's variable (instance in the word, no
// index) when the fast loop may read or write it there: locals, or a user
// variable of self that is not a global.
inline CVariableList* PlainList(uint32_t word, uint32_t ref, VMExecContext* c) {
    if ((ref & (VARREF_INSTANCE_IN_WORD | VARREF_NO_INDEX | VARREF_INSTANCE_ID)) !=
        (VARREF_INSTANCE_IN_WORD | VARREF_NO_INDEX))
        return nullptr;
    switch (VM_Field16(word)) {
        case -7: return c->locals;
        case -6:
            if (Variable_IsGlobalVar(static_cast<int32_t>(ref & VARREF_ID_MASK))) return nullptr;
            [[fallthrough]];
        case -1:
            if (static_cast<int32_t>(ref & VARREF_ID_MASK) < VARIABLE_BUILTIN_LIMIT || !c->self) return nullptr;
            return c->self->m_pVariables;
        default: return nullptr;
    }
}

// ---- Fused forms ----------------------------------------------------------------
//
// On its first run in the fast loop, verified code gets a table with one entry
// per code word. At the first instruction of a common sequence the entry holds
// the fused form that runs the whole sequence at once, its operands decoded
// (variable references, constants, branch target). The pc stays the bytecode
// offset throughout, so messages, line lookups and the general loop see the
// offsets they see without the table. A fused form runs only when every one of
// its instructions would take the fast path, and before it changes anything it
// has checked that they all do; otherwise (and when a branch lands inside the
// sequence) the instructions run one by one.

// Where a variable of a fused form lives.
enum class Where : uint8_t { Local, Self, SelfUnlessGlobal, Argument };
struct VarRef {
    Where where = Where::Local;
    int8_t slot = -1;  // its place in the fast loop's cache of variable addresses; -1 none
    int32_t id = 0;    // the variable id; for Argument the argument's number
};

// Variable addresses the fast loop has looked up since its last handler call:
// a variable's node stays where it is until a handler runs (only handlers add
// or free variables, change self or the locals), so between handler calls a
// variable is found once.
constexpr int kVarCacheSlots = 64;
struct FusedEnv {
    VMExecContext* ctx;
    Value* cache[kVarCacheSlots];
};

enum FusedKind : uint8_t {
    FUSE_NONE,
    FUSE_VAR,             // push.v X
    FUSE_VAR_CONV_I,      // push.v X; conv.v.i
    FUSE_VAR_K_OP,        // push.v X; push K; op (; conv.v.i)
    FUSE_VAR_VAR_OP,      // push.v X; push.v Y; op (; conv.v.i)
    FUSE_VAR_K_OP_POP,    // push.v X; push K; op; pop.v.v Z
    FUSE_VAR_VAR_OP_POP,  // push.v X; push.v Y; op; pop.v.v Z
    FUSE_VAR_K_CMP_BR,    // push.v X; push K; cmp; bt or bf
    FUSE_VAR_VAR_CMP_BR,  // push.v X; push.v Y; cmp; bt or bf
    FUSE_K_OP_TOP,        // push K; op          (the top item op K)
    FUSE_VAR_OP_TOP,      // push.v Y; op        (the top item op Y)
    FUSE_VAR_I_OP_TOP,    // push.v Y; conv.v.i; op (the top item op Y as an int32)
    FUSE_B,               // b
    FUSE_ELEM_PUSH,       // push.i I; index; push.v A[index]
    FUSE_ELEM_PUSH_OP,    // push.i I; index; push.v A[index]; op (the item below op the element)
    FUSE_ELEM_PUSH_OP_POP,  // the same; pop.v.v Z
    FUSE_ELEM_POP,        // push.i I; index; pop.v.x A[index]
    FUSE_K_ELEM_POP,      // push K; push.i I; index; pop.v.x A[index]
    FUSE_ELEM_BR,         // push.i I; index; push.v A[index]; conv.v.b; bt or bf
    FUSE_VAR_ELEM_OP_POP,  // push.v X; push.i I; index; push.v A[index]; op; pop.v.v Z
    // A loop's step and test: push.v X; push K or push.v Y; add; pop.v.v X; b L,
    // where L holds the form push.v C; push K or push.v D; cmp; bt or bf.
    FUSE_STEP_K_K,
    FUSE_STEP_K_V,
    FUSE_STEP_V_K,
    FUSE_STEP_V_V,
    FUSE_VAR_S_APPEND,    // push.v X; push.s K; add.s.v; pop.v.v X (X a string: K appended in place)
    FUSE_ARG_PUSH,        // constant pushes and push.v X (each with an optional conv) right before a call
    FUSE_OP_POP,          // op; pop.v.v Z       (the two top numbers, one a Value, op'd into Z)
    FUSE_OP,              // op                  (the two top numbers of d, i or v)
};

// One int32 term of an element index: push.v X; conv.v.i, or push.v X; push K;
// op; conv.v.i, or a constant int32 push.
struct IndexTerm {
    enum Form : uint8_t { VAR, VAR_K_OP, CONST } form = CONST;
    uint8_t op = 0;
    VarRef x;
    Num k;
};

// The code of a form in the fast loop's switch: its kind and the operator's
// place among the six arithmetic operators or the six comparisons.
constexpr uint8_t OpSlot(uint8_t op) {
    return op >= VM_SLT ? static_cast<uint8_t>(op - VM_SLT) : op >= VM_MUL ? static_cast<uint8_t>(op - VM_MUL) : 0;
}
constexpr uint8_t FusedCode(FusedKind kind, uint8_t op) { return static_cast<uint8_t>(kind * 8 + OpSlot(op)); }
static_assert(FUSE_OP * 8 + 7 < 256, "every form's code fits its byte");

struct FusedOp {
    uint8_t code = 0;  // FusedCode of the form; 0 where none starts
    FusedKind kind = FUSE_NONE;
    uint8_t op = 0;             // the operator's or the comparison's top byte
    bool branchIfTrue = false;  // bt rather than bf
    bool toInt = false;         // a conv.v.i ends the sequence: an int32 item results
    uint8_t top = 0;            // the *_TOP forms: the type of the item they work on; FUSE_OP_POP: the right one
    VarRef x, y, z;
    Num k;
    int32_t next = 0;    // the offset after the sequence
    int32_t target = 0;  // where its branch goes
    int32_t last = 0;    // the offset of its last instruction
    uint32_t lastWord = 0;
    // The element forms: the index terms (two for [row, column]: t1 * stride + t2),
    // the array variable and the type of the item a pop stores.
    IndexTerm t1, t2;
    bool twoTerms = false;
    int32_t stride = 0;
    VarRef a;
    uint8_t itemType = 0;       // (FUSE_OP_POP: the type of the left operand)
    // [X div K, X mod K] with one variable and one int32 divisor K: both terms
    // from one integer division while X is a whole number below 2^31.
    bool divMod = false;
    // A form that ends with a store is followed by a b, which it takes too.
    bool thenBranch = false;
    // The form always goes on at `next`, and the word there is a call or a
    // ret: the loop runs that word straight away (no form starts at it).
    bool thenWord = false;
    // The step forms: the test's operands (C is X itself when cIsX, D when dIsX),
    // its constant, branch sense, target and fall-through.
    VarRef cx, cy;
    bool cIsX = false, dIsX = false, testIfTrue = false;
    Num ck;
    int32_t testTarget = 0, testNext = 0;
    uint32_t text = 0;   // FUSE_VAR_S_APPEND: K's index in the string table
    // FUSE_ARG_PUSH: its items (in VMFastCode::pushes), how many, and the most
    // stack bytes they take at any point.
    struct PushItem* items = nullptr;
    int32_t itemFirst = 0, itemCount = 0, pushDepth = 0;
    uint32_t varItems = 0;  // a bit per item that is a variable
};

// One item of FUSE_ARG_PUSH: a constant's bytes as its push (and conv) leave
// them (the last `size` of `bytes`, so that one 16-byte copy ending at the
// stack pointer places it), or a variable pushed as a Value and then
// converted by `conv` (0 none).
struct PushItem {
    alignas(8) uint8_t bytes[16] = {};
    int32_t size = 0;
    bool isVar = false;
    uint32_t conv = 0;
    VarRef x;
};
constexpr int32_t kMaxPushItems = 32;

}  // namespace

struct VMFastCode {
    const uint8_t* base = nullptr;
    uint32_t size = 0;
    std::vector<FusedOp> ops;  // one per code word, by offset / 4
    std::vector<PushItem> pushes;  // the FUSE_ARG_PUSH forms' items
    int32_t slotCount = 0;     // cache slots the forms' variables use
    // The cache as a frame of this code starts: an argument's slot holds its
    // place in ScriptArguments (it never moves), every other slot null. At
    // least 8 entries.
    std::vector<Value*> initial;
};

int g_VMRunMode = VM_RUN_FUSED;

namespace {

// Breakpoint words are written into the code: the fused forms (made from the
// code as it was) are not used while any is in place.
bool g_BreakpointsApplied = false;

// The argument number of built-in variable `id` when it is argument0 .. argument15, else -1.
int32_t ArgumentNumber(int32_t id) {
    if (id < 0 || id >= g_BuiltinVariableCount || !g_BuiltinVariables[id].name) return -1;
    const char* name = g_BuiltinVariables[id].name;
    if (std::strncmp(name, "argument", 8) != 0) return -1;
    const char* d = name + 8;
    if (d[0] < '0' || d[0] > '9') return -1;
    int32_t n = d[0] - '0';
    if (d[1]) {
        if (d[1] < '0' || d[1] > '9' || d[2] || d[0] == '0') return -1;
        n = n * 10 + (d[1] - '0');
    }
    return n < SCRIPT_ARGUMENT_COUNT ? n : -1;
}

// A plain reference (instance in the word, no index) that a fused form may use:
// a local, a user variable of self, or (read only) one of the script's arguments.
bool DecodeVar(uint32_t word, uint32_t ref, bool write, VarRef* out) {
    if ((ref & (VARREF_INSTANCE_IN_WORD | VARREF_NO_INDEX | VARREF_INSTANCE_ID)) !=
        (VARREF_INSTANCE_IN_WORD | VARREF_NO_INDEX))
        return false;
    const int32_t id = static_cast<int32_t>(ref & VARREF_ID_MASK);
    const int16_t instance = VM_Field16(word);
    out->id = id;
    if (instance == -7) {
        out->where = Where::Local;
        return true;
    }
    if (instance != -6 && instance != -1) return false;
    if (id >= VARIABLE_BUILTIN_LIMIT) {
        out->where = instance == -6 ? Where::SelfUnlessGlobal : Where::Self;
        return true;
    }
    const int32_t n = write ? -1 : ArgumentNumber(id);
    if (n < 0) return false;
    out->where = Where::Argument;
    out->id = n;
    return true;
}

[[gnu::always_inline]] inline Value* LookUpVar(const VarRef& r, VMExecContext* c) {
    switch (r.where) {
        case Where::Local: return c->locals ? c->locals->Find(r.id) : nullptr;
        case Where::SelfUnlessGlobal:
            if (Variable_IsGlobalVar(r.id)) return nullptr;
            [[fallthrough]];
        case Where::Self: return c->self && c->self->m_pVariables ? c->self->m_pVariables->Find(r.id) : nullptr;
        default: return &ScriptArguments.values[r.id];
    }
}

// Every variable of a form in use has a slot (an argument's is never null).
[[gnu::always_inline]] inline Value* FindVar(const VarRef& r, FusedEnv& env) {
    Value*& cached = env.cache[r.slot];
    if (!cached) cached = LookUpVar(r, env.ctx);
    return cached;
}

// A variable that holds a real or an int32, as a number.
[[gnu::always_inline]] inline bool VarNum(const Value* v, Num* n) {
    if (!v) return false;
    const uint32_t k = v->Kind();
    if (k == VALUE_REAL) {
        n->isInt = false;
        n->d = v->real;
        return true;
    }
    if (k == VALUE_INT32) {
        n->isInt = true;
        n->i = v->v32;
        return true;
    }
    return false;
}

// A number into a variable that holds a number: only payload and kind change
// (the variable keeps its flags).
[[gnu::always_inline]] inline void StoreNum(Value* v, const Num& n) {
    if (n.isInt) {
        v->v64 = 0;
        v->v32 = n.i;
        v->kind = VALUE_INT32;
    } else {
        v->real = n.d;
        v->kind = VALUE_REAL;
    }
}

uint32_t WordAt(const uint8_t* base, const std::vector<int32_t>& at, size_t k) {
    return k < at.size() ? VM_Read<uint32_t>(base + at[k]) : 0xFFFFFFFFu;
}

bool IsConstPush(uint32_t word, const uint8_t* operand, Num* k, uint8_t* type) {
    if (VM_TopByte(word) != VM_TOP_PUSH) return false;
    switch (VM_Type1(word)) {
        case VM_TYPE_SHORT: k->isInt = true; k->i = VM_Field16(word); *type = VM_TYPE_INT; return true;
        case VM_TYPE_INT: k->isInt = true; k->i = VM_Read<int32_t>(operand); *type = VM_TYPE_INT; return true;
        case VM_TYPE_DOUBLE: k->isInt = false; k->d = VM_Read<double>(operand); *type = VM_TYPE_DOUBLE; return true;
        default: return false;
    }
}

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
    return top >= VM_SLT && top <= VM_SGT && VM_Type1(word) == right && VM_Type2(word) == VM_TYPE_VAR;
}

bool IsConvVarToInt(uint32_t word) {
    return VM_TopByte(word) == VM_CONV && VM_Type1(word) == VM_TYPE_VAR && VM_Type2(word) == VM_TYPE_INT;
}

bool Supported(FusedKind kind, uint8_t op);
bool HandledCode(uint8_t code);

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
    if (IsConvVarToInt(w1)) {
        t->form = IndexTerm::VAR;
        return 2;
    }
    uint8_t right = 0;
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
    if (!IsPushInt(WordAt(base, at, n), base + at[n] + 4, &instance)) return false;
    if (instance != -7 && instance != -6 && instance != -1) return false;
    size_t m = n + 1;
    const size_t first = ParseTerm(base, at, m, &f->t1);
    if (!first) return false;
    m += first;
    int32_t stride = 0;
    if (m + 1 < at.size() && IsPushInt(WordAt(base, at, m), base + at[m] + 4, &stride) &&
        IsIntOp(WordAt(base, at, m + 1), VM_MUL)) {
        const size_t second = ParseTerm(base, at, m + 2, &f->t2);
        if (!second || !IsIntOp(WordAt(base, at, m + 2 + second), VM_ADD)) return false;
        f->twoTerms = true;
        f->stride = stride;
        m += 2 + second + 1;
    }
    if (m >= at.size()) return false;
    const uint32_t w = WordAt(base, at, m);
    const uint32_t ref = VM_Read<uint32_t>(base + at[m] + 4);
    const int32_t id = static_cast<int32_t>(ref & VARREF_ID_MASK);
    if ((ref & (VARREF_NO_INDEX | VARREF_INSTANCE_IN_WORD | VARREF_INSTANCE_ID)) || id < VARIABLE_BUILTIN_LIMIT)
        return false;
    if (VM_TopByte(w) == VM_TOP_PUSH && VM_Type1(w) == VM_TYPE_VAR) {
        f->kind = FUSE_ELEM_PUSH;
    } else if (VM_TopByte(w) == VM_TOP_POP && VM_Type1(w) == VM_TYPE_VAR) {
        const uint8_t type = VM_Type2(w);
        if (type != VM_TYPE_DOUBLE && type != VM_TYPE_INT && type != VM_TYPE_BOOL && type != VM_TYPE_VAR) return false;
        f->kind = FUSE_ELEM_POP;
        f->itemType = type;
    } else {
        return false;
    }
    f->a.id = id;
    f->a.where = instance == -7 ? Where::Local : instance == -6 ? Where::SelfUnlessGlobal : Where::Self;
    *k = m;
    return true;
}


// A conv a pushed item of stack type `from` may take in a fused form (FastConv never fails on it).
bool IsPlainConv(uint32_t word, uint8_t from) {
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
    while (k < at.size() && static_cast<int32_t>(items->size()) < kMaxPushItems) {
        const uint32_t w = WordAt(base, at, k);
        const uint8_t* operand = base + at[k] + 4;
        PushItem item;
        Num num;
        uint8_t type = 0;
        if (IsConstPush(w, operand, &num, &type)) {
            alignas(8) uint8_t scratch[32] = {};
            uint8_t* end = scratch + sizeof scratch;
            uint8_t* sp = PlaceNum(end, num.isInt, num.i, num.d, false);
            most = std::max(most, used + static_cast<int32_t>(end - sp));
            const uint32_t next = WordAt(base, at, k + 1);
            if (k + 1 < at.size() && IsPlainConv(next, type)) {
                sp = FastConv(next, sp);
                if (!sp) return false;
                ++k;
            }
            item.size = static_cast<int32_t>(end - sp);
            std::memcpy(item.bytes + sizeof item.bytes - item.size, sp, static_cast<size_t>(item.size));
        } else if (VM_TopByte(w) == VM_TOP_PUSH && VM_Type1(w) == VM_TYPE_VAR &&
                   DecodeVar(w, VM_Read<uint32_t>(operand), false, &item.x)) {
            item.isVar = true;
            item.size = static_cast<int32_t>(sizeof(Value));
            most = std::max(most, used + item.size);
            const uint32_t next = WordAt(base, at, k + 1);
            if (k + 1 < at.size() && IsPlainConv(next, VM_TYPE_VAR)) {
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
    if (k >= at.size() || k < n + 2 || VM_TopByte(WordAt(base, at, k)) != VM_TOP_CALL) return false;
    *depth = most;
    *last = k - 1;
    return true;
}

std::shared_ptr<VMFastCode> Translate(const VMBuffer* code) {
    auto fast = std::make_shared<VMFastCode>();
    const uint8_t* base = code->m_pBuffer;
    const uint32_t size = code->m_size;
    fast->base = base;
    fast->size = size;
    fast->ops.resize(size / 4 + 1);
    std::vector<int32_t> at;
    at.reserve(size / 4);
    for (uint32_t off = 0; off + 4 <= size;) {
        at.push_back(static_cast<int32_t>(off));
        off += VM_InstructionSize(VM_Read<uint32_t>(base + off));
    }
    auto end = [&](size_t k) { return k + 1 < at.size() ? at[k + 1] : static_cast<int32_t>(size); };
    auto operand = [&](size_t k) { return base + at[k] + 4; };
    auto readRef = [&](size_t k) { return VM_Read<uint32_t>(operand(k)); };
    std::vector<PushItem> run;
    for (size_t n = 0; n < at.size(); ++n) {
        const uint32_t w0 = WordAt(base, at, n);
        const uint32_t w1 = WordAt(base, at, n + 1), w2 = WordAt(base, at, n + 2), w3 = WordAt(base, at, n + 3);
        FusedOp f;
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
        if (ParseArgPushes(base, at, n, &run, &depth, &lastPush)) {
            f.kind = FUSE_ARG_PUSH;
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
                f.target = at[element + 2] + 4 * VM_BranchOffset(wb);
            } else if (f.kind == FUSE_ELEM_PUSH && IsArithOnTop(w, VM_TYPE_VAR)) {
                // The element is the right operand of the item below it.
                f.op = VM_TopByte(w);
                f.top = VM_Type2(w);
                f.kind = FUSE_ELEM_PUSH_OP;
                ends(element + 1, w);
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
        } else if (IsConstPush(w0, operand(n), &f.k, &right)) {
            // The top item (a number of any stack type) op a constant.
            if (!IsArithOnTop(w1, right)) continue;
            f.kind = FUSE_K_OP_TOP;
            f.op = VM_TopByte(w1);
            f.top = VM_Type2(w1);
            ends(n + 1, w1);
        } else if (VM_TopByte(w0) == VM_TOP_PUSH && VM_Type1(w0) == VM_TYPE_VAR && DecodeVar(w0, readRef(n), false, &f.x)) {
            f.kind = FUSE_VAR;
            ends(n, w0);
            bool second = false, byVar = false;
            if (VM_TopByte(w1) == VM_TOP_PUSH && VM_Type1(w1) == VM_TYPE_STRING && VM_TopByte(w2) == VM_ADD &&
                VM_Type1(w2) == VM_TYPE_STRING && VM_Type2(w2) == VM_TYPE_VAR && VM_TopByte(w3) == VM_TOP_POP &&
                VM_Type1(w3) == VM_TYPE_VAR && VM_Type2(w3) == VM_TYPE_VAR &&
                DecodeVar(w3, readRef(n + 3), true, &f.z) && f.z.where == f.x.where && f.z.id == f.x.id) {
                f.kind = FUSE_VAR_S_APPEND;
                f.text = VM_Read<uint32_t>(operand(n + 1));
                ends(n + 3, w3);
            } else if (IsConstPush(w1, n + 1 < at.size() ? operand(n + 1) : nullptr, &f.k, &right)) {
                second = true;
            } else if (VM_TopByte(w1) == VM_TOP_PUSH && VM_Type1(w1) == VM_TYPE_VAR &&
                       DecodeVar(w1, readRef(n + 1), false, &f.y)) {
                second = byVar = true;
                right = VM_TYPE_VAR;
            } else if (IsConvVarToInt(w1)) {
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
            }
        } else if (IsArithOfValue(w0) && VM_TopByte(w1) == VM_TOP_POP && VM_Type1(w1) == VM_TYPE_VAR &&
                   VM_Type2(w1) == VM_TYPE_VAR && DecodeVar(w1, readRef(n + 1), true, &f.z)) {
            // The two top items op'd and stored: `t += f(x)` after the call's ret.
            f.kind = FUSE_OP_POP;
            f.op = VM_TopByte(w0);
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
        if (!Supported(f.kind, f.op)) continue;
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
                    ends(k + 1, w);
                    f.target = at[k + 1] + 4 * VM_BranchOffset(w);
                }
                break;
            }
            default: break;
        }
        f.code = FusedCode(f.kind, f.op);
        switch (f.kind) {
            case FUSE_B: case FUSE_ELEM_BR: case FUSE_VAR_K_CMP_BR: case FUSE_VAR_VAR_CMP_BR: break;
            default:
                if (!f.thenBranch && f.next + 4 <= static_cast<int32_t>(size)) {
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
        if (!same(g.x) && g.x.id == f.x.id) continue;
        if (byVar && !same(g.y) && g.y.id == f.x.id) continue;
        FusedOp step = f;
        step.kind = f.kind == FUSE_VAR_K_OP_POP ? (byVar ? FUSE_STEP_K_V : FUSE_STEP_K_K)
                                                 : (byVar ? FUSE_STEP_V_V : FUSE_STEP_V_K);
        step.op = g.op;
        step.cx = g.x;
        step.cy = g.y;
        step.cIsX = same(g.x);
        step.dIsX = byVar && same(g.y);
        step.ck = g.k;
        step.testIfTrue = g.branchIfTrue;
        step.testTarget = g.target;
        step.testNext = g.next;
        step.last = g.last;
        step.lastWord = g.lastWord;
        step.code = FusedCode(step.kind, step.op);
        f = step;
    }
    // Cache slots, one per variable (place and id) the forms use, as many as there are slots.
    std::vector<std::pair<uint64_t, int8_t>> slots;
    bool placed = true;
    auto slotOf = [&](VarRef* r) {
        const uint64_t key = (static_cast<uint64_t>(r->where) << 32) | static_cast<uint32_t>(r->id);
        for (const auto& entry : slots)
            if (entry.first == key) {
                r->slot = entry.second;
                return;
            }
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
                f.items = fast->pushes.data() + f.itemFirst;
                for (int32_t i = 0; i < f.itemCount; ++i)
                    if (f.items[i].isVar) slotOf(&f.items[i].x);
                break;
            case FUSE_STEP_K_K: case FUSE_STEP_K_V: case FUSE_STEP_V_K: case FUSE_STEP_V_V:
                slotOf(&f.x);
                if (f.kind == FUSE_STEP_V_K || f.kind == FUSE_STEP_V_V) slotOf(&f.y);
                if (!f.cIsX) slotOf(&f.cx);
                if ((f.kind == FUSE_STEP_K_V || f.kind == FUSE_STEP_V_V) && !f.dIsX) slotOf(&f.cy);
                break;
            case FUSE_VAR_VAR_OP_POP: slotOf(&f.y); [[fallthrough]];
            case FUSE_VAR_K_OP_POP: slotOf(&f.z); slotOf(&f.x); break;
            case FUSE_OP_POP: slotOf(&f.z); break;
            case FUSE_VAR_VAR_OP: case FUSE_VAR_VAR_CMP_BR: slotOf(&f.y); [[fallthrough]];
            case FUSE_VAR: case FUSE_VAR_CONV_I: case FUSE_VAR_OP_TOP: case FUSE_VAR_I_OP_TOP: case FUSE_VAR_K_OP:
            case FUSE_VAR_K_CMP_BR: case FUSE_VAR_S_APPEND:
                slotOf(&f.x);
                break;
            case FUSE_VAR_ELEM_OP_POP: slotOf(&f.x); [[fallthrough]];
            case FUSE_ELEM_PUSH_OP_POP: slotOf(&f.z); [[fallthrough]];
            case FUSE_ELEM_PUSH: case FUSE_ELEM_PUSH_OP: case FUSE_ELEM_POP: case FUSE_K_ELEM_POP: case FUSE_ELEM_BR:
                slotOf(&f.a);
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

// The fused table of the running code, or null when the fast loop goes word by word.
// *slots receives how many cache slots its forms use, *initial the cache a frame starts with.
const FusedOp* FusedTable(VMExecContext* c, int32_t* slots, Value* const** initial) {
    *slots = 0;
    *initial = nullptr;
    VMBuffer* code = c->code;
    if (g_VMRunMode != VM_RUN_FUSED || g_BreakpointsApplied || !code || code->m_verdict != 1 ||
        code->m_verifiedBase != code->m_pBuffer || code->m_verifiedSize != code->m_size ||
        code->m_pBuffer != c->codeBase || static_cast<int32_t>(code->m_size) != c->codeLength)
        return nullptr;
    std::shared_ptr<VMFastCode>& fast = code->m_pFast;
    if (!fast || fast->base != code->m_pBuffer || fast->size != code->m_size) fast = Translate(code);
    *slots = fast->slotCount;
    *initial = fast->initial.data();
    return fast->ops.data();
}

// A number item of stack type `type` at p (d, i, or a Value holding a real or an int32).
inline bool TopNum(uint8_t type, const uint8_t* p, Num* n) { return ReadNum(type, p, n); }

// Runs a fused form of kind K with operator OP; false, with nothing changed,
// when one of its instructions would not take the fast path.
// An index term's int32 value; false when one of its instructions would not
// take the fast path.
[[gnu::always_inline]] inline bool TermValue(const IndexTerm& t, FusedEnv& c, int32_t* out) {
    if (t.form == IndexTerm::CONST) {
        *out = t.k.i;
        return true;
    }
    Num n;
    if (!VarNum(FindVar(t.x, c), &n)) return false;
    if (t.form == IndexTerm::VAR_K_OP) {
        Num r;
        if (!ComputeNum(t.op, n, t.k, &r)) return false;
        n = r;
    }
    *out = n.isInt ? n.i : Common_TruncToInt32(n.d);
    return true;
}

// The index of an element form (int32 arithmetic wraps as mul.i.i and add.i.i do).
[[gnu::always_inline]] inline bool ElementIndex(const FusedOp& f, FusedEnv& c, int32_t* index) {
    int32_t a = 0, b = 0;
    if (f.divMod) {
        Num n;
        if (!VarNum(FindVar(f.t1.x, c), &n)) return false;
        int32_t whole = n.i;
        if (!n.isInt) {
            if (n.d > -2147483648.0 && n.d < 2147483648.0 && static_cast<double>(static_cast<int32_t>(n.d)) == n.d)
                whole = static_cast<int32_t>(n.d);
            else
                goto general;
        }
        {
            const int32_t k = f.t1.k.i;
            *index = Wrap32(static_cast<uint32_t>(whole / k) * static_cast<uint32_t>(f.stride) +
                            static_cast<uint32_t>(whole % k));
            return true;
        }
    }
general:
    if (!TermValue(f.t1, c, &a)) return false;
    if (!f.twoTerms) {
        *index = a;
        return true;
    }
    if (!TermValue(f.t2, c, &b)) return false;
    *index = Wrap32(static_cast<uint32_t>(a) * static_cast<uint32_t>(f.stride) + static_cast<uint32_t>(b));
    return true;
}

// The element of v at index when it holds a number and is in range (claiming
// the array as Value_GetIndexed does); null otherwise (the handler decides).
[[gnu::always_inline]] inline const Value* NumberElement(Value* v, int32_t index) {
    if (!v || v->Kind() != VALUE_ARRAY || !v->arr || index < 0) return nullptr;
    ValueArray* a = v->arr;
    const int32_t row = index / ARRAY_ROW_STRIDE, column = index % ARRAY_ROW_STRIDE;
    if (row >= a->rowCount || column >= a->rows[row].length) return nullptr;
    const Value* e = &a->rows[row].elements[column];
    if (!PlainNumber(e->kind)) return nullptr;
    if (!a->owner) a->owner = v;
    return e;
}

// Stores a number into element `index` of the array v may write in place
// (growing it as an assignment does); false, with nothing stored, otherwise.
[[gnu::always_inline]] inline bool StoreNumberElement(Value* v, int32_t index, const Value& source) {
    if (!v || v->Kind() != VALUE_ARRAY || !v->arr || index < 0) return false;
    ValueArray* a = v->arr;
    if (a->owner != v && a->refCount != 1) return false;
    const int32_t row = index / ARRAY_ROW_STRIDE, column = index % ARRAY_ROW_STRIDE;
    Value* e;
    if (a->owner == v && row < a->rowCount && column < a->rows[row].length) {
        e = &a->rows[row].elements[column];
    } else {
        // Makes the array writable (it already is) and grows it to hold the element.
        e = Value_GetArrayElementForWrite(v, index);
    }
    if (!e || !PlainNumber(e->kind)) return false;
    e->v64 = source.v64;
    e->kind = source.kind;
    return true;
}

// A stack item of type d, i, b or a Value holding a number, as the Value a pop stores.
[[gnu::always_inline]] inline bool ItemAsValue(uint8_t type, const uint8_t* item, Value* out) {
    switch (type) {
        case VM_TYPE_DOUBLE: out->real = VM_Read<double>(item); return true;
        case VM_TYPE_INT: out->real = VM_ReadInt(item); return true;
        case VM_TYPE_BOOL: out->real = VM_ReadInt(item) != 0 ? 1.0 : 0.0; return true;
        case VM_TYPE_VAR: {
            const auto* s = reinterpret_cast<const Value*>(item);
            if (!PlainNumber(s->kind)) return false;
            out->v64 = s->v64;
            out->kind = s->kind;
            return true;
        }
        default: return false;
    }
}

template <FusedKind K, uint8_t OP>
[[gnu::always_inline]] inline bool RunFusedForm(const FusedOp& f, FusedEnv& c, uint8_t** spp, int32_t* pc) {
    uint8_t* sp = *spp;
    constexpr bool kStores = K == FUSE_VAR_K_OP_POP || K == FUSE_VAR_VAR_OP_POP || K == FUSE_ELEM_PUSH_OP_POP ||
                             K == FUSE_ELEM_POP || K == FUSE_K_ELEM_POP || K == FUSE_VAR_ELEM_OP_POP;
    // The b a store form takes: the one that pumps the messages runs in the general loop.
    if constexpr (kStores)
        if (f.thenBranch && ((g_VMBranchCount + 1) & 0xFFF) == 0) return false;
    if constexpr (K == FUSE_STEP_K_K || K == FUSE_STEP_K_V || K == FUSE_STEP_V_K || K == FUSE_STEP_V_V) {
        constexpr bool stepByVar = K == FUSE_STEP_V_K || K == FUSE_STEP_V_V;
        constexpr bool testByVar = K == FUSE_STEP_K_V || K == FUSE_STEP_V_V;
        // Two branches: either one pumping the messages sends the words to the general loop.
        if (((g_VMBranchCount + 1) & 0xFFF) == 0 || ((g_VMBranchCount + 2) & 0xFFF) == 0) return false;
        Num l, r, out;
        Value* x = FindVar(f.x, c);
        if (!VarNum(x, &l)) return false;
        if constexpr (stepByVar) {
            if (!VarNum(FindVar(f.y, c), &r)) return false;
        } else {
            r = f.k;
        }
        if (!ComputeNum(VM_ADD, l, r, &out)) return false;
        // The test's operands as they are once X holds the sum.
        Num tl, tr;
        if (f.cIsX) tl = out;
        else if (!VarNum(FindVar(f.cx, c), &tl)) return false;
        if constexpr (testByVar) {
            if (f.dIsX) tr = out;
            else if (!VarNum(FindVar(f.cy, c), &tr)) return false;
        } else {
            tr = f.ck;
        }
        // X holds a number: only payload and kind change.
        StoreNum(x, out);
        g_VMBranchCount += 2;
        *pc = CompareNum(OP, tl, tr) == f.testIfTrue ? f.testTarget : f.testNext;
        return true;
    } else if constexpr (K == FUSE_B) {
        // The branch that pumps the messages runs in the general loop.
        if (((g_VMBranchCount + 1) & 0xFFF) == 0) return false;
        ++g_VMBranchCount;
        *pc = f.target;
        return true;
    } else if constexpr (K == FUSE_ELEM_PUSH || K == FUSE_ELEM_PUSH_OP || K == FUSE_ELEM_PUSH_OP_POP) {
        int32_t index;
        if (!ElementIndex(f, c, &index)) return false;
        const Value* e = NumberElement(FindVar(f.a, c), index);
        if (!e) return false;
        if constexpr (K == FUSE_ELEM_PUSH) {
            sp -= sizeof(Value);
            Value copy;
            copy.v64 = e->v64;
            copy.kind = e->kind;
            std::memcpy(sp, &copy, sizeof copy);
        } else {
            Num l, r, out;
            if (!TopNum(f.top, sp, &l)) return false;
            if (!VarNum(e, &r)) return false;
            if (!ComputeNum(OP, l, r, &out)) return false;
            if constexpr (K == FUSE_ELEM_PUSH_OP_POP) {
                Value* z = FindVar(f.z, c);
                if (!z || !PlainNumber(z->kind)) return false;
                StoreNum(z, out);
                sp += ItemSize(f.top);
            } else {
                sp = PlaceNum(sp + ItemSize(f.top), out.isInt, out.i, out.d, true);
            }
        }
    } else if constexpr (K == FUSE_ELEM_BR) {
        if (((g_VMBranchCount + 1) & 0xFFF) == 0) return false;
        int32_t index;
        if (!ElementIndex(f, c, &index)) return false;
        const Value* e = NumberElement(FindVar(f.a, c), index);
        if (!e) return false;
        bool truth;
        if (e->Kind() == VALUE_REAL) truth = e->real > 0.5;
        else if (e->Kind() == VALUE_INT32) truth = e->v32 > 0;
        else return false;
        ++g_VMBranchCount;
        *pc = truth == f.branchIfTrue ? f.target : f.next;
        return true;
    } else if constexpr (K == FUSE_VAR_ELEM_OP_POP) {
        Num l, r, out;
        if (!VarNum(FindVar(f.x, c), &l)) return false;
        int32_t index;
        if (!ElementIndex(f, c, &index)) return false;
        const Value* e = NumberElement(FindVar(f.a, c), index);
        if (!e || !VarNum(e, &r)) return false;
        if (!ComputeNum(OP, l, r, &out)) return false;
        Value* z = FindVar(f.z, c);
        if (!z || !PlainNumber(z->kind)) return false;
        StoreNum(z, out);
    } else if constexpr (K == FUSE_K_ELEM_POP) {
        int32_t index;
        if (!ElementIndex(f, c, &index)) return false;
        Value source;
        source.real = f.k.isInt ? static_cast<double>(f.k.i) : f.k.d;
        if (!StoreNumberElement(FindVar(f.a, c), index, source)) return false;
    } else if constexpr (K == FUSE_ELEM_POP) {
        int32_t index;
        if (!ElementIndex(f, c, &index)) return false;
        Value source;
        if (!ItemAsValue(f.itemType, sp, &source)) return false;
        if (!StoreNumberElement(FindVar(f.a, c), index, source)) return false;
        sp += ItemSize(f.itemType);
    } else if constexpr (K == FUSE_VAR) {
        const Value* v = FindVar(f.x, c);
        if (!v || !PlainNumber(v->kind)) return false;
        sp -= sizeof(Value);
        Value out;
        out.v64 = v->v64;
        out.kind = v->kind;
        std::memcpy(sp, &out, sizeof out);
    } else if constexpr (K == FUSE_ARG_PUSH) {
        // Room for every item within the margin the loop keeps (and 16 bytes
        // below it), and every variable a number, before anything is pushed.
        if (sp - f.pushDepth - 16 < c.ctx->stackBase + VM_STACK_MARGIN) return false;
        const PushItem* items = f.items;
        for (uint32_t m = f.varItems; m; m &= m - 1) {
            const PushItem& item = items[__builtin_ctz(m)];
            const Value* v = FindVar(item.x, c);
            if (!v) return false;
            Num n;
            if (item.conv ? !VarNum(v, &n) : !PlainNumber(v->kind)) return false;
        }
        for (int32_t i = 0; i < f.itemCount; ++i) {
            const PushItem& item = items[i];
            if (!item.isVar) {
                std::memcpy(sp - sizeof item.bytes, item.bytes, sizeof item.bytes);
                sp -= item.size;
                continue;
            }
            const Value* v = FindVar(item.x, c);
            sp -= sizeof(Value);
            Value out;
            out.v64 = v->v64;
            out.kind = v->kind;
            std::memcpy(sp, &out, sizeof out);
            if (item.conv) sp = FastConv(item.conv, sp);
        }
    } else if constexpr (K == FUSE_OP_POP || K == FUSE_OP) {
        // Both items numbers, the operator one ComputeNum computes and (for
        // the pop) Z a number: what the op and the pop would do, as one store.
        Num l, r, out;
        if (!ReadNum(f.top, sp, &r)) return false;
        const int32_t sr = ItemSize(f.top);
        if (!ReadNum(f.itemType, sp + sr, &l)) return false;
        if (!ComputeNum(OP, l, r, &out)) return false;
        if constexpr (K == FUSE_OP) {
            sp = PlaceNum(sp + sr + ItemSize(f.itemType), out.isInt, out.i, out.d,
                          f.top == VM_TYPE_VAR || f.itemType == VM_TYPE_VAR);
        } else {
            Value* z = FindVar(f.z, c);
            if (!z || !PlainNumber(z->kind)) return false;
            StoreNum(z, out);
            sp += sr + ItemSize(f.itemType);
        }
    } else if constexpr (K == FUSE_VAR_CONV_I) {
        Num n;
        if (!VarNum(FindVar(f.x, c), &n)) return false;
        sp -= VM_STACK_SLOT;
        VM_WriteInt(sp, n.isInt ? n.i : Common_TruncToInt32(n.d));
    } else if constexpr (K == FUSE_K_OP_TOP || K == FUSE_VAR_OP_TOP || K == FUSE_VAR_I_OP_TOP) {
        Num l, r, out;
        if (!TopNum(f.top, sp, &l)) return false;
        if constexpr (K == FUSE_K_OP_TOP) {
            r = f.k;
        } else {
            if (!VarNum(FindVar(f.x, c), &r)) return false;
            if constexpr (K == FUSE_VAR_I_OP_TOP) {
                if (!r.isInt) r.i = Common_TruncToInt32(r.d);
                r.isInt = true;
            }
        }
        if (!ComputeNum(OP, l, r, &out)) return false;
        const bool asValue = f.top == VM_TYPE_VAR || K == FUSE_VAR_OP_TOP;
        sp = PlaceNum(sp + ItemSize(f.top), out.isInt, out.i, out.d, asValue);
    } else if constexpr (K == FUSE_VAR_S_APPEND) {
        // The variable owns its text: appending to it gives what the copy, the
        // join and the store would give. It keeps its flags.
        Value* x = FindVar(f.x, c);
        if (!x || x->kind != VALUE_STRING) return false;
        const char* text = StringConstant(c.ctx, f.text);
        if (!text) return false;
        Value_AppendString(x, text, std::strlen(text));
    } else if constexpr (K == FUSE_VAR_K_CMP_BR || K == FUSE_VAR_VAR_CMP_BR) {
        // The branch that pumps the messages runs in the general loop.
        if (((g_VMBranchCount + 1) & 0xFFF) == 0) return false;
        Num l, r;
        if (!VarNum(FindVar(f.x, c), &l)) return false;
        if constexpr (K == FUSE_VAR_VAR_CMP_BR) {
            if (!VarNum(FindVar(f.y, c), &r)) return false;
        } else {
            r = f.k;
        }
        ++g_VMBranchCount;
        *pc = CompareNum(OP, l, r) == f.branchIfTrue ? f.target : f.next;
        return true;
    } else {
        Num l, r, out;
        Value* x = FindVar(f.x, c);
        if (!VarNum(x, &l)) return false;
        if constexpr (K == FUSE_VAR_VAR_OP || K == FUSE_VAR_VAR_OP_POP) {
            if (!VarNum(FindVar(f.y, c), &r)) return false;
        } else {
            r = f.k;
        }
        if (!ComputeNum(OP, l, r, &out)) return false;
        if constexpr (K == FUSE_VAR_K_OP_POP || K == FUSE_VAR_VAR_OP_POP) {
            // The variable keeps its flags: only payload and kind change. X op= Y
            // stores into the variable it read (a number already).
            Value* z = f.z.slot == f.x.slot ? x : FindVar(f.z, c);
            if (!z || !PlainNumber(z->kind)) return false;
            StoreNum(z, out);
        } else {
            if (f.toInt) {
                sp -= VM_STACK_SLOT;
                VM_WriteInt(sp, out.isInt ? out.i : Common_TruncToInt32(out.d));
            } else {
                sp = PlaceNum(sp, out.isInt, out.i, out.d, true);
            }
        }
    }
    *spp = sp;
    if (kStores && f.thenBranch) {
        ++g_VMBranchCount;
        *pc = f.target;
    } else {
        *pc = f.next;
    }
    return true;
}

bool Supported(FusedKind kind, uint8_t op) {
    const bool arith = op >= VM_MUL && op <= VM_SUB;
    switch (kind) {
        case FUSE_VAR: case FUSE_VAR_CONV_I: case FUSE_B: case FUSE_ELEM_PUSH: case FUSE_ELEM_POP: case FUSE_K_ELEM_POP:
        case FUSE_ELEM_BR: case FUSE_VAR_S_APPEND: case FUSE_ARG_PUSH:
            return true;
        case FUSE_VAR_K_OP: case FUSE_VAR_VAR_OP: case FUSE_VAR_K_OP_POP: case FUSE_VAR_VAR_OP_POP: case FUSE_K_OP_TOP:
        case FUSE_VAR_OP_TOP: case FUSE_VAR_I_OP_TOP: case FUSE_ELEM_PUSH_OP: case FUSE_ELEM_PUSH_OP_POP:
        case FUSE_VAR_ELEM_OP_POP: case FUSE_OP_POP: case FUSE_OP:
            return arith;
        case FUSE_VAR_K_CMP_BR: case FUSE_VAR_VAR_CMP_BR: return op >= VM_SLT && op <= VM_SGT;
        default: return false;
    }
}

// The fast loop's cases for every form (a form's kind and operator are constants in its case).
#define FUSED_ARITH(KIND)                                                                                    \
    FUSED_CASE(KIND, VM_MUL) FUSED_CASE(KIND, VM_DIV) FUSED_CASE(KIND, VM_REM) FUSED_CASE(KIND, VM_MOD)    \
    FUSED_CASE(KIND, VM_ADD) FUSED_CASE(KIND, VM_SUB)
#define FUSED_COMPARE(KIND)                                                                                  \
    FUSED_CASE(KIND, VM_SLT) FUSED_CASE(KIND, VM_SLE) FUSED_CASE(KIND, VM_SEQ) FUSED_CASE(KIND, VM_SNE)    \
    FUSED_CASE(KIND, VM_SGE) FUSED_CASE(KIND, VM_SGT)
#define FUSED_CASES                                                                                          \
    FUSED_CASE(FUSE_VAR, 0) FUSED_CASE(FUSE_VAR_CONV_I, 0) FUSED_CASE(FUSE_B, 0) FUSED_CASE(FUSE_VAR_S_APPEND, 0) \
    FUSED_CASE(FUSE_ARG_PUSH, 0)                                                                             \
    FUSED_CASE(FUSE_ELEM_PUSH, 0) FUSED_CASE(FUSE_ELEM_POP, 0) FUSED_CASE(FUSE_K_ELEM_POP, 0)                \
    FUSED_CASE(FUSE_ELEM_BR, 0) FUSED_ARITH(FUSE_VAR_ELEM_OP_POP) FUSED_ARITH(FUSE_OP_POP) FUSED_ARITH(FUSE_OP)                 \
    FUSED_ARITH(FUSE_VAR_K_OP) FUSED_ARITH(FUSE_VAR_VAR_OP) FUSED_ARITH(FUSE_VAR_K_OP_POP)                  \
    FUSED_ARITH(FUSE_VAR_VAR_OP_POP) FUSED_ARITH(FUSE_K_OP_TOP) FUSED_ARITH(FUSE_VAR_OP_TOP)                \
    FUSED_ARITH(FUSE_VAR_I_OP_TOP) FUSED_ARITH(FUSE_ELEM_PUSH_OP) FUSED_ARITH(FUSE_ELEM_PUSH_OP_POP)        \
    FUSED_COMPARE(FUSE_VAR_K_CMP_BR) FUSED_COMPARE(FUSE_VAR_VAR_CMP_BR) FUSED_COMPARE(FUSE_STEP_K_K)            \
    FUSED_COMPARE(FUSE_STEP_K_V) FUSED_COMPARE(FUSE_STEP_V_K) FUSED_COMPARE(FUSE_STEP_V_V)

struct HandledCodes {
    bool codes[256] = {};
    constexpr HandledCodes() {
#define FUSED_CASE(KIND, OP) codes[FusedCode(KIND, OP)] = true;
        FUSED_CASES
#undef FUSED_CASE
    }
};
constexpr HandledCodes kHandledCodes;

bool HandledCode(uint8_t code) { return code != 0 && kHandledCodes.codes[code]; }

#define FUSED_CASE(KIND, OP)                                        \
    case FusedCode(KIND, OP):                                       \
        done = RunFusedForm<KIND, OP>(f, env, &sp, &pc);            \
        break;

// ---- Array elements ----------------------------------------------------------------

// The variable of an indexed reference the fast loop may read or write an
// element of: a local, or a user variable of self that is not a global, with
// the instance in the word or on the stack below the index. *slots receives
// the bytes the reference takes on the stack.
inline Value* IndexedVar(uint32_t word, uint32_t ref, const uint8_t* sp, VMExecContext* c, int32_t* index,
                         int32_t* slots) {
    if (ref & (VARREF_NO_INDEX | VARREF_INSTANCE_ID)) return nullptr;
    *index = VM_ReadInt(sp);
    int32_t instance;
    if (ref & VARREF_INSTANCE_IN_WORD) {
        instance = VM_Field16(word);
        *slots = VM_STACK_SLOT;
    } else {
        instance = VM_ReadInt(sp + VM_STACK_SLOT);
        *slots = 2 * VM_STACK_SLOT;
    }
    const int32_t id = static_cast<int32_t>(ref & VARREF_ID_MASK);
    CVariableList* list;
    switch (instance) {
        case -7: list = c->locals; break;
        case -6:
            if (Variable_IsGlobalVar(id)) return nullptr;
            [[fallthrough]];
        case -1:
            if (id < VARIABLE_BUILTIN_LIMIT || !c->self) return nullptr;
            list = c->self->m_pVariables;
            break;
        default: return nullptr;
    }
    return list ? list->Find(id) : nullptr;
}

// push.v of an element that holds a number, in range; null otherwise (the handler decides).
inline uint8_t* FastPushElement(uint32_t word, uint32_t ref, uint8_t* sp, VMExecContext* c) {
    int32_t index, slots;
    Value* v = IndexedVar(word, ref, sp, c, &index, &slots);
    const Value* e = v ? NumberElement(v, index) : nullptr;
    if (!e) return nullptr;
    uint8_t* out = sp + slots - sizeof(Value);
    Value copy;
    copy.v64 = e->v64;
    copy.kind = e->kind;
    std::memcpy(out, &copy, sizeof copy);
    return out;
}

// pop.v.{d,i,b,v} of a number into an element of an array this variable may
// write in place (growing it as an assignment does); null otherwise.
inline uint8_t* FastPopElement(uint32_t word, uint32_t ref, uint8_t* sp, VMExecContext* c) {
    int32_t index, slots;
    Value* v = IndexedVar(word, ref, sp, c, &index, &slots);
    if (!v) return nullptr;
    const uint8_t type = VM_Type2(word);
    Value source;
    if (!ItemAsValue(type, sp + slots, &source)) return nullptr;
    if (!StoreNumberElement(v, index, source)) return nullptr;
    return sp + slots + ItemSize(type);
}

// Copies the first `count` cached addresses (8 when fewer: a few fixed
// stores; both sides hold at least 8).
inline void CopyCache(Value** to, Value* const* from, int32_t count) {
    if (count <= 8) {
        for (int k = 0; k < 8; ++k) to[k] = from[k];
    } else {
        std::memcpy(to, from, sizeof(Value*) * static_cast<size_t>(count));
    }
}

// The cache as a frame of the table starts (nothing to do without a table).
inline void ClearCache(FusedEnv& env, int32_t count, Value* const* initial) {
    if (initial) CopyCache(env.cache, initial, count);
}

// Runs from c->pc until the code ends, the stack needs to grow, the run stops
// or a debugger becomes active; the general loop then goes on from c->pc.
uint8_t* FastLoop(VMExecContext* c, uint8_t* sp, uint32_t* lastOuterWord) {
    const uint8_t* code = c->codeBase;
    int32_t pc = c->pc, length = c->codeLength, cur = c->curPc;
    const uint8_t* stackLimit = c->stackBase + VM_STACK_MARGIN;
    bool outer = c->callDepth == 0;
    int32_t slotCount = 0;
    Value* const* initial = nullptr;
    const FusedOp* fused = FusedTable(c, &slotCount, &initial);
    FusedEnv env;
    env.ctx = c;
    std::memset(env.cache, 0, sizeof env.cache);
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
    for (;;) {
        if (pc + 4 > length || sp < stackLimit) break;
        if (fused) {
            const FusedOp& f = fused[pc >> 2];
            bool done = false;
            switch (f.code) {
                case 0: break;
                FUSED_CASES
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
                if ((++g_VMBranchCount & 0xFFF) == 0) {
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
                    if (word != knownWord || index != knownIndex || !knownCode) {
                        knownWord = word;
                        knownIndex = index;
                        knownCode = VM_FastCallee(word, index);
                        if (!knownCode) break;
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
        sp = Dispatch(word, sp, c);
        if (outer) *lastOuterWord = word;
        lastWord = *lastOuterWord;
        if (c->aborted || DebugActive()) return sp;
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
}  // namespace

bool VM_GrowStack(VMExecContext* c, uint8_t** sp) {
    if (c->stackSize + VM_STACK_GROWTH > VM_STACK_LIMIT) return false;
    // The block doubles (up to the limit): deep recursion copies the stack a
    // logarithmic number of times, not once per step.
    const int32_t newSize = std::min(std::max(c->stackSize * 2, c->stackSize + VM_STACK_GROWTH), VM_STACK_LIMIT);
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(newSize), __FILE__, __LINE__, false));
    if (!block) return false;
    const int64_t shift = newSize - c->stackSize;
    std::memcpy(block + shift, c->stackBase, static_cast<size_t>(c->stackSize));
    *sp = block + shift + (*sp - c->stackBase);
    c->framePtr = block + shift + (c->framePtr - c->stackBase);
    MemoryManager_Free(c->stackBase);
    c->stackBase = block;
    c->stackSize = newSize;
    return true;
}

void VM_ExecLoop(VMExecContext* c, Value* result) {
    const int32_t savedCount = ScriptArguments.count;
    uint8_t* sp = c->framePtr;
    const int64_t startFromEnd = VM_StackEnd(c) - sp;
    bool ranOffEnd = false;
    uint32_t lastOuterWord = 0;  // the last instruction of the outermost code
    while (!c->aborted) {
        if (g_VMRunMode != VM_RUN_GENERAL && !DebugActive()) {
            sp = FastLoop(c, sp, &lastOuterWord);
            if (c->aborted) break;
        }
        if (c->pc >= c->codeLength) {
            if (c->callDepth > 0) {
                VM_FreeItemsAtEnd(c, sp, false);
                sp = VM_PopFrame(c, sp);
                continue;
            }
            ranOffEnd = !c->returned;
            break;
        }
        if (sp - c->stackBase < VM_STACK_MARGIN && !VM_GrowStack(c, &sp)) {
            Host_MessageBox(c->name ? c->name : "", "Stack overflow...");
            g_ErrorPending = true;
            String_Assign(&g_ErrorPendingText, "Stack overflow...");
            c->aborted = true;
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
            if (++g_VMDebug.pollCounter > 20000) {
                g_VMDebug.pollCounter = 0;
                if (g_VMHooks.clock() - g_VMHooks.debugLastUpdate() > 500000) g_VMHooks.debugTick();
            }
        }
        if (g_VMDebug.stepMode != -1 || g_VMDebug.breakRequest) {
            if (g_VMDebug.breakRequest || StepStops(c)) {
                word = 0xFF0F0000u;
                g_VMDebug.breakRequest = false;
                g_VMDebug.stepMode = -1;
            }
        }
        const bool outer = c->callDepth == 0;
        sp = Dispatch(word, sp, c);
        if (outer) lastOuterWord = word;
    }
    ScriptArguments.count = savedCount;
    if (c->aborted) {
        VM_UnwindAll(c);
        return;
    }
    // Expression code leaves its Value on the stack: exactly one, put there by
    // the last instruction. Whatever else is left is released.
    const bool leavesResult = ranOffEnd && VM_StackEnd(c) - sp == startFromEnd + static_cast<int64_t>(sizeof(Value)) &&
                              LeavesValue(lastOuterWord);
    if (ranOffEnd) VM_FreeItemsAtEnd(c, sp, leavesResult && result && !c->hasReturnValue);
    VM_DropWithFrames(c, 0);
    if (!result) {
        if (c->hasReturnValue) Value_Free(&c->returnValue);
        return;
    }
    if (c->hasReturnValue) {
        Value_Free(result);
        std::memcpy(static_cast<void*>(result), &c->returnValue, sizeof(Value));
        c->returnValue = Value();
        c->hasReturnValue = false;
    } else if (leavesResult) {
        Value_Free(result);
        std::memcpy(static_cast<void*>(result), sp, sizeof(Value));
    }
}

// ---- Breakpoints ----------------------------------------------------------------------

void VM_ApplyBreakpoints() {
    for (VMBreakpoint& b : g_VMDebug.breakpoints) {
        if (!b.address) continue;
        VM_Write<uint32_t>(reinterpret_cast<uint8_t*>(b.address), VM_BREAKPOINT_WORD);
        g_BreakpointsApplied = true;
    }
}

void VM_RemoveBreakpoints() {
    for (VMBreakpoint& b : g_VMDebug.breakpoints)
        if (b.address) VM_Write<uint32_t>(reinterpret_cast<uint8_t*>(b.address), b.savedWord);
    g_BreakpointsApplied = false;
}
