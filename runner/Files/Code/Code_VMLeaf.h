// Leaf scripts run in place by the fast loop: a script whose whole run is
// straight-line arithmetic on its arguments and constants, ending in a ret,
// runs at its call site without a call frame, reading its arguments where the
// caller pushed them.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "Files/Code/Code_VMFastInline.h"

// One instruction of a leaf script, decoded.
enum VMLeafKind : uint8_t {
    LEAF_ARG,      // push.v argumentN
    LEAF_CONST,    // push.d, .l, .i, .b or .e: the 8-byte slot it leaves
    LEAF_BINARY,   // add, sub, mul, div, rem, mod on two numbers
    LEAF_CONV,     // conv between number types and v
    LEAF_RET,      // ret of the one item left
};
struct VMLeafStep {
    VMLeafKind kind = LEAF_RET;
    int32_t arg = 0;  // LEAF_ARG: the argument's number
    uint32_t word = 0;
    alignas(8) uint8_t bytes[8] = {};  // LEAF_CONST: the slot's bytes
};

// The leaf form of a code buffer (VMBuffer::m_pLeaf), made once per block and
// size: `leaf` false when the code is not one.
struct VMLeafCode {
    const uint8_t* base = nullptr;
    uint32_t size = 0;
    bool leaf = false;
    int32_t argumentsRead = 0;  // one more than the highest argument number it reads
    std::vector<VMLeafStep> steps;
};
// Bytes of items a leaf may hold on its stack at once.
constexpr int32_t kLeafStackBytes = 256;

// The leaf form of verified code, or null when the code is not a leaf or the
// fast loop may not run it in place now (another run mode, breakpoints in the
// code, the profiler counting calls).
const VMLeafCode* VM_LeafOf(VMBuffer* code);

namespace {

// Runs a leaf called with argc arguments that lie from `args` up (argument 0
// first). On success the arguments are released and the result takes the
// last 16 bytes of their area; the new stack pointer is returned. Null, with
// nothing changed, when one of its instructions would not take the fast path
// (an argument or a result that is not a number, a divisor of 0, ...): the
// script then runs through the call as usual, which reports what it meets.
[[gnu::always_inline]] inline uint8_t* VM_RunLeaf(const VMLeafCode& leaf, uint8_t* args, int32_t argc) {
    alignas(16) uint8_t stack[kLeafStackBytes];
    uint8_t* sp = stack + sizeof stack;
    for (const VMLeafStep& s : leaf.steps) {
        switch (s.kind) {
            case LEAF_ARG: {
                // What push.v of an argument does in the fused forms: a number copied.
                const auto* v = reinterpret_cast<const Value*>(args + 16ll * s.arg);
                if (!PlainNumber(v->kind)) return nullptr;
                sp -= sizeof(Value);
                Value out;
                out.v64 = v->v64;
                out.kind = v->kind;
                std::memcpy(sp, &out, sizeof out);
                break;
            }
            case LEAF_CONST:
                sp -= VM_STACK_SLOT;
                std::memcpy(sp, s.bytes, sizeof s.bytes);
                break;
            case LEAF_BINARY:
                sp = FastBinary(VM_TopByte(s.word), s.word, sp);
                if (!sp) return nullptr;
                break;
            case LEAF_CONV:
                sp = FastConv(s.word, sp);
                if (!sp) return nullptr;
                break;
            case LEAF_RET: {
                const Value result = vmframe::ItemAsValue(VM_Type1(s.word), sp);
                // The call's arguments go as its end releases them.
                auto* slots = reinterpret_cast<Value*>(args);
                for (int32_t k = 0; k < argc; ++k)
                    if (!vmframe::OwnsNothing(slots[k])) Value_Release(&slots[k]);
                uint8_t* out = args + 16ll * argc - sizeof(Value);
                std::memcpy(static_cast<void*>(out), &result, sizeof result);
                return out;
            }
        }
    }
    return nullptr;
}

}  // namespace
