// The pieces the fast tier inlines into its loop: number items and their
// operators, plain variable access, the fused forms' layout and the code that
// runs them, and array elements. Included by the fast loop (Code_VMFast.cpp)
// and by the translator that makes the fused forms (Code_VMFused.cpp); kept in
// one file so that the fast loop compiles to the same code as when it was one
// with them.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Code/Code_VMFrame.h"
#include "Files/Code/Code_VMInternal.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Value/Value_Operator.h"
#include "Files/Variable/Variable_Main.h"

// The types of the fused forms, which the code's table (VMFastCode) holds.
namespace VMFast {


// A number item as the operators read it: a double, or an int32.
struct Num {
    bool isInt = false;
    int32_t i = 0;
    double d = 0;
};
[[gnu::always_inline]] inline double NumD(const Num& n) { return n.isInt ? static_cast<double>(n.i) : n.d; }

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

// Where a variable of a fused form lives. PosX and PosY are the built-in x and
// y of self: the instance's float position, read and written in place (no
// address, no cache slot).
enum class Where : uint8_t { Local, Self, SelfUnlessGlobal, Argument, Global, PosX, PosY };
inline bool IsPosition(Where w) { return w >= Where::PosX; }
struct VarRef {
    Where where = Where::Local;
    int8_t slot = -1;  // its place in the fast loop's cache of variable addresses; -1 none (x and y)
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
    FUSE_VAR_K_CMP,       // push.v X; push K; cmp          (a bool item: the left side of and/or)
    FUSE_VAR_VAR_CMP,     // push.v X; push.v Y; cmp
    // The right side of and/or and its test: push.v X; push K or push.v Y;
    // cmp; and.b.b or or.b.b; bt or bf (the left side's bool item below).
    FUSE_VAR_K_CMP_LOGIC_BR,
    FUSE_VAR_VAR_CMP_LOGIC_BR,
    FUSE_VAR_NEG_POP,     // push.v X; neg.v; pop.v.v Z
};

// conv.v.b; bt or bf: the Value on top (a number) tested. The last kind.
constexpr FusedKind FUSE_TOP_BR = static_cast<FusedKind>(FUSE_VAR_NEG_POP + 1);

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
constexpr uint16_t FusedCode(FusedKind kind, uint8_t op) { return static_cast<uint16_t>(kind * 8 + OpSlot(op)); }
constexpr int kFusedCodes = (FUSE_TOP_BR + 1) * 8;

struct FusedOp {
    uint16_t code = 0;  // FusedCode of the form; 0 where none starts
    FusedKind kind = FUSE_NONE;
    uint8_t op = 0;             // the operator's or the comparison's top byte
    bool branchIfTrue = false;  // bt rather than bf
    bool logicOr = false;       // the *_LOGIC_BR forms: or.b.b rather than and.b.b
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


}  // namespace VMFast

struct VMFastCode {

    const uint8_t* base = nullptr;
    uint32_t size = 0;
    std::vector<VMFast::FusedOp> ops;  // one per code word, by offset / 4
    std::vector<VMFast::PushItem> pushes;  // the FUSE_ARG_PUSH forms' items
    int32_t slotCount = 0;     // cache slots the forms' variables use
    // The cache as a frame of this code starts: an argument's slot holds its
    // place in ScriptArguments (it never moves), every other slot null. At
    // least 8 entries.
    std::vector<Value*> initial;
};

namespace {

using namespace VMFast;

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

// and, or and xor of two bool items, as Compute joins them (either nonzero is
// true; a bool item results); null for every other pair of types.
inline uint8_t* FastBoolLogic(uint32_t word, uint8_t* sp) {
    if (VM_Type1(word) != VM_TYPE_BOOL || VM_Type2(word) != VM_TYPE_BOOL) return nullptr;
    const bool r = VM_ReadInt(sp) != 0, l = VM_ReadInt(sp + VM_STACK_SLOT) != 0;
    const uint8_t op = VM_TopByte(word);
    const bool joined = op == VM_AND ? (l && r) : op == VM_OR ? (l || r) : (l != r);
    uint8_t* out = sp + VM_STACK_SLOT;
    VM_WriteInt(out, joined ? 1 : 0);
    return out;
}

// neg of a double, an int32 or a Value holding a real or an int32, in place
// as DoNeg does it (an int32 wraps); null for every other item.
inline uint8_t* FastNeg(uint32_t word, uint8_t* sp) {
    switch (VM_Type1(word)) {
        case VM_TYPE_DOUBLE: VM_Write<double>(sp, -VM_Read<double>(sp)); return sp;
        case VM_TYPE_INT: VM_WriteInt(sp, Wrap32(0u - static_cast<uint32_t>(VM_ReadInt(sp)))); return sp;
        case VM_TYPE_VAR: {
            auto* v = reinterpret_cast<Value*>(sp);
            if (v->Kind() == VALUE_REAL) v->real = -v->real;
            else if (v->Kind() == VALUE_INT32) v->v32 = Wrap32(0u - static_cast<uint32_t>(v->v32));
            else return nullptr;
            return sp;
        }
        default: return nullptr;
    }
}

// The list that holds a plain reference's variable (instance in the word, no
// index) when the fast loop may read or write it there: locals, a user
// variable of self that is not a global, or a global user variable.
inline CVariableList* PlainList(uint32_t word, uint32_t ref, VMExecContext* c) {
    if ((ref & (VARREF_INSTANCE_IN_WORD | VARREF_NO_INDEX | VARREF_INSTANCE_ID)) !=
        (VARREF_INSTANCE_IN_WORD | VARREF_NO_INDEX))
        return nullptr;
    switch (VM_Field16(word)) {
        case TARGET_LOCAL: return c->locals;
        case TARGET_NONE_GIVEN:
            if (Variable_IsGlobalVar(static_cast<int32_t>(ref & VARREF_ID_MASK))) return nullptr;
            [[fallthrough]];
        case TARGET_SELF:
            if (static_cast<int32_t>(ref & VARREF_ID_MASK) < VARIABLE_BUILTIN_LIMIT || !c->self) return nullptr;
            return c->self->m_pVariables;
        case TARGET_GLOBAL:
            return static_cast<int32_t>(ref & VARREF_ID_MASK) < VARIABLE_BUILTIN_LIMIT ? nullptr : g_GlobalVariables;
        default: return nullptr;
    }
}

inline Value* FindIn(const CVariableList* list, int32_t id) { return list ? list->Find(id) : nullptr; }
// The globalvar test, which the loop (too large for the compiler to inline
// more into) would otherwise call out of line at every look-up of self.
[[gnu::always_inline]] inline bool DeclaredGlobal(int32_t id) {
    if (id < VARIABLE_USER_BASE) return false;
    const int64_t i = static_cast<int64_t>(id) - VARIABLE_USER_BASE;
    return i < g_GlobalVarFlagCount && g_GlobalVarFlags[i] != 0;
}

[[gnu::always_inline]] inline Value* LookUpVar(const VarRef& r, VMExecContext* c) {
    switch (r.where) {
        case Where::Local: return FindIn(c->locals, r.id);
        case Where::SelfUnlessGlobal:
            if (DeclaredGlobal(r.id)) return nullptr;
            [[fallthrough]];
        case Where::Self: return c->self ? FindIn(c->self->m_pVariables, r.id) : nullptr;
        case Where::Global: return FindIn(g_GlobalVariables, r.id);
        default: return &ScriptArguments.values[r.id];
    }
}

// Every variable of a form in use but x and y has a slot (an argument's is never null).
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

// A variable of a form as a number: a variable that holds a real or an int32,
// or x or y of self (its float position as a real, as the built-in row reads
// it); false when its instruction must go to the handler.
[[gnu::always_inline]] inline bool LoadNum(const VarRef& r, FusedEnv& env, Num* n) {
    if (IsPosition(r.where)) [[unlikely]] {
        const CInstance* self = env.ctx->self;
        if (!self) return false;
        n->isInt = false;
        n->d = r.where == Where::PosX ? self->m_x : self->m_y;
        return true;
    }
    return VarNum(FindVar(r, env), n);
}

// A variable of a form as the Value its push leaves (a number only); false otherwise.
[[gnu::always_inline]] inline bool LoadValue(const VarRef& r, FusedEnv& env, Value* out) {
    if (IsPosition(r.where)) [[unlikely]] {
        const CInstance* self = env.ctx->self;
        if (!self) return false;
        out->real = r.where == Where::PosX ? self->m_x : self->m_y;
        out->kind = VALUE_REAL;
        return true;
    }
    const Value* v = FindVar(r, env);
    if (!v || !PlainNumber(v->kind)) return false;
    out->v64 = v->v64;
    out->kind = v->kind;
    return true;
}

// Where a form's store of a number goes, checked before anything changes: a
// variable that holds a number (*v), or x or y of self (*v null). False when
// the store must go to its handler.
[[gnu::always_inline]] inline bool StoreTarget(const VarRef& r, FusedEnv& env, Value** v) {
    if (IsPosition(r.where)) [[unlikely]] {
        *v = nullptr;
        return env.ctx->self != nullptr;
    }
    *v = FindVar(r, env);
    return *v && PlainNumber((*v)->kind);
}

// The store into what StoreTarget found. x and y take the number as the
// built-in row's setter does: to a float, through SetPosition.
[[gnu::always_inline]] inline void StoreNumTo(const VarRef& r, FusedEnv& env, Value* v, const Num& n) {
    if (v) {
        StoreNum(v, n);
        return;
    }
    CInstance* self = env.ctx->self;
    const float f = static_cast<float>(NumD(n));
    if (r.where == Where::PosX) self->SetPosition(f, self->m_y);
    else self->SetPosition(self->m_x, f);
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
    if (!LoadNum(t.x, c, &n)) return false;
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
        if (!LoadNum(f.t1.x, c, &n)) return false;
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

// A number's truth as the conversion to a boolean makes it (a real above 0.5,
// an int32 above 0); false, with nothing written, for any other kind.
[[gnu::always_inline]] inline bool NumberTruth(const Value* v, bool* truth) {
    if (v->Kind() == VALUE_REAL) *truth = v->real > 0.5;
    else if (v->Kind() == VALUE_INT32) *truth = v->v32 > 0;
    else return false;
    return true;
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

// The comparison of a compare form: X against its constant, or against Y when
// kByVar; false when either is not a number (the handler decides).
template <bool kByVar, uint8_t OP>
[[gnu::always_inline]] inline bool CompareForm(const FusedOp& f, FusedEnv& c, bool* result) {
    Num l, r;
    if (!LoadNum(f.x, c, &l)) return false;
    if constexpr (kByVar) {
        if (!LoadNum(f.y, c, &r)) return false;
    } else {
        r = f.k;
    }
    *result = CompareNum(OP, l, r);
    return true;
}

template <FusedKind K, uint8_t OP>
[[gnu::always_inline]] inline bool RunFusedForm(const FusedOp& f, FusedEnv& c, uint8_t** spp, int32_t* pc) {
    uint8_t* sp = *spp;
    constexpr bool kStores = K == FUSE_VAR_K_OP_POP || K == FUSE_VAR_VAR_OP_POP || K == FUSE_ELEM_PUSH_OP_POP ||
                             K == FUSE_ELEM_POP || K == FUSE_K_ELEM_POP || K == FUSE_VAR_ELEM_OP_POP;
    // The b a store form takes: the one that pumps the messages runs in the general loop.
    if constexpr (kStores)
        if (f.thenBranch && ((g_VMBranchCount + 1) & VM_PUMP_MASK) == 0) return false;
    if constexpr (K == FUSE_STEP_K_K || K == FUSE_STEP_K_V || K == FUSE_STEP_V_K || K == FUSE_STEP_V_V) {
        constexpr bool stepByVar = K == FUSE_STEP_V_K || K == FUSE_STEP_V_V;
        constexpr bool testByVar = K == FUSE_STEP_K_V || K == FUSE_STEP_V_V;
        // Two branches: either one pumping the messages sends the words to the general loop.
        if (((g_VMBranchCount + 1) & VM_PUMP_MASK) == 0 || ((g_VMBranchCount + 2) & VM_PUMP_MASK) == 0) return false;
        Num l, r, out;
        if (!LoadNum(f.x, c, &l)) return false;
        Value* x;
        if (!StoreTarget(f.x, c, &x)) return false;
        if constexpr (stepByVar) {
            if (!LoadNum(f.y, c, &r)) return false;
        } else {
            r = f.k;
        }
        if (!ComputeNum(VM_ADD, l, r, &out)) return false;
        // The test's operands as they are once X holds the sum (x and y as
        // their float position holds it).
        Num stored = out;
        if (!x) {
            stored.isInt = false;
            stored.d = static_cast<float>(NumD(out));
        }
        Num tl, tr;
        if (f.cIsX) tl = stored;
        else if (!LoadNum(f.cx, c, &tl)) return false;
        if constexpr (testByVar) {
            if (f.dIsX) tr = stored;
            else if (!LoadNum(f.cy, c, &tr)) return false;
        } else {
            tr = f.ck;
        }
        // X holds a number: only payload and kind change.
        StoreNumTo(f.x, c, x, out);
        g_VMBranchCount += 2;
        *pc = CompareNum(OP, tl, tr) == f.testIfTrue ? f.testTarget : f.testNext;
        return true;
    } else if constexpr (K == FUSE_B) {
        // The branch that pumps the messages runs in the general loop.
        if (((g_VMBranchCount + 1) & VM_PUMP_MASK) == 0) return false;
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
                Value* z;
                if (!StoreTarget(f.z, c, &z)) return false;
                StoreNumTo(f.z, c, z, out);
                sp += ItemSize(f.top);
            } else {
                sp = PlaceNum(sp + ItemSize(f.top), out.isInt, out.i, out.d, true);
            }
        }
    } else if constexpr (K == FUSE_TOP_BR) {
        // conv.v.b of a number as DoConv makes it (a real above 0.5, an int32
        // above 0), then the test; any other item goes to the handlers.
        if (((g_VMBranchCount + 1) & VM_PUMP_MASK) == 0) return false;
        bool truth;
        if (!NumberTruth(reinterpret_cast<const Value*>(sp), &truth)) return false;
        *spp = sp + sizeof(Value);
        ++g_VMBranchCount;
        *pc = truth == f.branchIfTrue ? f.target : f.next;
        return true;
    } else if constexpr (K == FUSE_ELEM_BR) {
        if (((g_VMBranchCount + 1) & VM_PUMP_MASK) == 0) return false;
        int32_t index;
        if (!ElementIndex(f, c, &index)) return false;
        const Value* e = NumberElement(FindVar(f.a, c), index);
        bool truth;
        if (!e || !NumberTruth(e, &truth)) return false;
        ++g_VMBranchCount;
        *pc = truth == f.branchIfTrue ? f.target : f.next;
        return true;
    } else if constexpr (K == FUSE_VAR_ELEM_OP_POP) {
        Num l, r, out;
        if (!LoadNum(f.x, c, &l)) return false;
        int32_t index;
        if (!ElementIndex(f, c, &index)) return false;
        const Value* e = NumberElement(FindVar(f.a, c), index);
        if (!e || !VarNum(e, &r)) return false;
        if (!ComputeNum(OP, l, r, &out)) return false;
        Value* z;
        if (!StoreTarget(f.z, c, &z)) return false;
        StoreNumTo(f.z, c, z, out);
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
        Value out;
        if (!LoadValue(f.x, c, &out)) return false;
        sp -= sizeof(Value);
        std::memcpy(sp, &out, sizeof out);
    } else if constexpr (K == FUSE_ARG_PUSH) {
        // Room for every item within the margin the loop keeps (and 16 bytes
        // below it), and every variable a number, before anything is pushed.
        if (sp - f.pushDepth - 16 < c.ctx->stackBase + VM_STACK_MARGIN) return false;
        const PushItem* items = f.items;
        for (uint32_t m = f.varItems; m; m &= m - 1) {
            const PushItem& item = items[__builtin_ctz(m)];
            if (IsPosition(item.x.where)) {
                if (!c.ctx->self) return false;
                continue;
            }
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
            Value out;
            LoadValue(item.x, c, &out);  // checked above: a number
            sp -= sizeof(Value);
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
            Value* z;
            if (!StoreTarget(f.z, c, &z)) return false;
            StoreNumTo(f.z, c, z, out);
            sp += sr + ItemSize(f.itemType);
        }
    } else if constexpr (K == FUSE_VAR_CONV_I) {
        Num n;
        if (!LoadNum(f.x, c, &n)) return false;
        sp -= VM_STACK_SLOT;
        VM_WriteInt(sp, n.isInt ? n.i : Common_TruncToInt32(n.d));
    } else if constexpr (K == FUSE_K_OP_TOP || K == FUSE_VAR_OP_TOP || K == FUSE_VAR_I_OP_TOP) {
        Num l, r, out;
        if (!TopNum(f.top, sp, &l)) return false;
        if constexpr (K == FUSE_K_OP_TOP) {
            r = f.k;
        } else {
            if (!LoadNum(f.x, c, &r)) return false;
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
        if (((g_VMBranchCount + 1) & VM_PUMP_MASK) == 0) return false;
        bool truth;
        if (!CompareForm<K == FUSE_VAR_VAR_CMP_BR, OP>(f, c, &truth)) return false;
        ++g_VMBranchCount;
        *pc = truth == f.branchIfTrue ? f.target : f.next;
        return true;
    } else if constexpr (K == FUSE_VAR_K_CMP || K == FUSE_VAR_VAR_CMP) {
        // The bool item the comparison leaves (1 or 0), as DoSet places it.
        bool truth;
        if (!CompareForm<K == FUSE_VAR_VAR_CMP, OP>(f, c, &truth)) return false;
        sp -= VM_STACK_SLOT;
        VM_WriteInt(sp, truth ? 1 : 0);
    } else if constexpr (K == FUSE_VAR_K_CMP_LOGIC_BR || K == FUSE_VAR_VAR_CMP_LOGIC_BR) {
        // The comparison and the bool item below it joined as and.b.b or
        // or.b.b join two bools (either nonzero is true), then the test.
        if (((g_VMBranchCount + 1) & VM_PUMP_MASK) == 0) return false;
        bool right;
        if (!CompareForm<K == FUSE_VAR_VAR_CMP_LOGIC_BR, OP>(f, c, &right)) return false;
        const bool left = VM_ReadInt(sp) != 0;
        const bool joined = f.logicOr ? (left || right) : (left && right);
        *spp = sp + VM_STACK_SLOT;
        ++g_VMBranchCount;
        *pc = joined == f.branchIfTrue ? f.target : f.next;
        return true;
    } else if constexpr (K == FUSE_VAR_NEG_POP) {
        // neg of a number Value as DoNeg does it (an int32 wraps), stored as the pop stores it.
        Num n;
        if (!LoadNum(f.x, c, &n)) return false;
        Value* z;
        if (!StoreTarget(f.z, c, &z)) return false;
        if (n.isInt) n.i = Wrap32(0u - static_cast<uint32_t>(n.i));
        else n.d = -n.d;
        StoreNumTo(f.z, c, z, n);
    } else {
        Num l, r, out;
        if (!LoadNum(f.x, c, &l)) return false;
        if constexpr (K == FUSE_VAR_VAR_OP || K == FUSE_VAR_VAR_OP_POP) {
            if (!LoadNum(f.y, c, &r)) return false;
        } else {
            r = f.k;
        }
        if (!ComputeNum(OP, l, r, &out)) return false;
        if constexpr (K == FUSE_VAR_K_OP_POP || K == FUSE_VAR_VAR_OP_POP) {
            // The variable keeps its flags: only payload and kind change.
            Value* z;
            if (!StoreTarget(f.z, c, &z)) return false;
            StoreNumTo(f.z, c, z, out);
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
    FUSED_COMPARE(FUSE_STEP_K_V) FUSED_COMPARE(FUSE_STEP_V_K) FUSED_COMPARE(FUSE_STEP_V_V)             \
    FUSED_COMPARE(FUSE_VAR_K_CMP) FUSED_COMPARE(FUSE_VAR_VAR_CMP) FUSED_COMPARE(FUSE_VAR_K_CMP_LOGIC_BR)   \
    FUSED_COMPARE(FUSE_VAR_VAR_CMP_LOGIC_BR) FUSED_CASE(FUSE_VAR_NEG_POP, 0)
// The cases of the forms after FUSE_VAR_NEG_POP (used with FUSED_CASES).
#define FUSED_CASES_LATER FUSED_CASE(FUSE_TOP_BR, 0)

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
        case TARGET_LOCAL: list = c->locals; break;
        case TARGET_NONE_GIVEN:
            if (Variable_IsGlobalVar(id)) return nullptr;
            [[fallthrough]];
        case TARGET_SELF:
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


}  // namespace
