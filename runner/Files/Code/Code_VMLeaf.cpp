// Finds the leaf scripts the fast loop runs in place (Code_VMLeaf.h): code
// whose instructions, from its start, are pushes of arguments and number
// constants, arithmetic operators and conversions, up to a ret of the one item
// left.
#include "Files/Code/Code_VMLeaf.h"

#include <algorithm>
#include <memory>

namespace {

// Instructions a leaf may hold at most (a longer script gains little from
// running in place).
constexpr size_t kMostLeafSteps = 64;

bool NumberItem(uint8_t type) { return type == VM_TYPE_DOUBLE || type == VM_TYPE_INT || type == VM_TYPE_VAR; }

// Decodes the code into *leaf; false when it is not a leaf.
bool Translate(const VMBuffer* code, VMLeafCode* leaf) {
    const uint8_t* base = code->m_pBuffer;
    const uint32_t size = code->m_size;
    int32_t depth = 0;  // bytes of items on the leaf's stack
    for (uint32_t pc = 0; pc + 4 <= size && leaf->steps.size() < kMostLeafSteps;) {
        const uint32_t word = VM_Read<uint32_t>(base + pc);
        const uint32_t length = VM_InstructionSize(word);
        if (pc + length > size) return false;
        const uint8_t* operand = base + pc + 4;
        const uint8_t t1 = VM_Type1(word), t2 = VM_Type2(word);
        VMLeafStep s;
        s.word = word;
        switch (VM_TopByte(word)) {
            case VM_TOP_PUSH:
                switch (t1) {
                    case VM_TYPE_VAR:
                        s.kind = LEAF_ARG;
                        s.arg = VM_PushedArgument(word, VM_Read<uint32_t>(operand));
                        if (s.arg < 0) return false;
                        leaf->argumentsRead = std::max(leaf->argumentsRead, s.arg + 1);
                        depth += static_cast<int32_t>(sizeof(Value));
                        break;
                    // The slots the fast loop's pushes leave.
                    case VM_TYPE_DOUBLE:
                        s.kind = LEAF_CONST;
                        std::memcpy(s.bytes, operand, 8);
                        depth += VM_STACK_SLOT;
                        break;
                    case VM_TYPE_INT: case VM_TYPE_BOOL:
                        s.kind = LEAF_CONST;
                        VM_WriteInt(s.bytes, VM_Read<int32_t>(operand));
                        depth += VM_STACK_SLOT;
                        break;
                    case VM_TYPE_SHORT:
                        s.kind = LEAF_CONST;
                        VM_WriteInt(s.bytes, VM_Field16(word));
                        depth += VM_STACK_SLOT;
                        break;
                    default: return false;
                }
                break;
            case VM_ADD: case VM_SUB: case VM_MUL: case VM_DIV: case VM_REM: case VM_MOD:
                if (!NumberItem(t1) || !NumberItem(t2) || VM_HasOperand(word)) return false;
                s.kind = LEAF_BINARY;
                depth -= ItemSize(t1) + ItemSize(t2);
                if (depth < 0) return false;
                depth += t1 == VM_TYPE_VAR || t2 == VM_TYPE_VAR ? static_cast<int32_t>(sizeof(Value)) : VM_STACK_SLOT;
                break;
            case VM_CONV:
                if (!NumberItem(t1) || VM_HasOperand(word) ||
                    (t2 != VM_TYPE_DOUBLE && t2 != VM_TYPE_INT && t2 != VM_TYPE_BOOL && t2 != VM_TYPE_VAR))
                    return false;
                s.kind = LEAF_CONV;
                depth -= ItemSize(t1);
                if (depth < 0) return false;
                depth += ItemSize(t2);
                break;
            case VM_TOP_RET:
                // Only the returned item is left: nothing else goes with the frame.
                if (VM_HasOperand(word) || !NumberItem(t1) || depth != ItemSize(t1))
                    return false;
                s.kind = LEAF_RET;
                leaf->steps.push_back(s);
                return true;
            default: return false;
        }
        if (depth > kLeafStackBytes) return false;
        leaf->steps.push_back(s);
        pc += length;
    }
    return false;
}

}  // namespace

const VMLeafCode* VM_LeafOf(VMBuffer* code) {
    if (g_VMRunMode != VM_RUN_FUSED || g_VMBreakpointsApplied || g_VMDebug.profiling || !vmframe::Verified(code))
        return nullptr;
    std::shared_ptr<VMLeafCode>& leaf = code->m_pLeaf;
    if (!leaf || leaf->base != code->m_pBuffer || leaf->size != code->m_size) {
        auto made = std::make_shared<VMLeafCode>();
        made->base = code->m_pBuffer;
        made->size = code->m_size;
        made->leaf = Translate(code, made.get());
        if (!made->leaf) made->steps.clear();
        leaf = std::move(made);
    }
    return leaf->leaf ? leaf.get() : nullptr;
}
