// The tree check: names declared with var become locals, variables with a
// constant instance get it as a number, operators over constants fold, and
// case clauses with a constant are marked.
#include <unordered_set>

#include "Files/Base/Common.h"
#include "Files/Code/Code_Node.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Value_Operator.h"

namespace {

// The ids declared with var so far in the code being checked (a set: every
// variable of the tree asks it).
std::unordered_set<int32_t> g_Locals;

bool IsLocal(int32_t id) { return g_Locals.count(id) != 0; }

// A name already in the set is skipped before the limit is tested, so declaring it again succeeds
// even when the set is full. The first new name past CODE_MAX_LOCALS reports an error and ends the
// loop.
void AddLocals(CCode* code, const CodeNode* declaration) {
    for (int32_t i = 0; i < declaration->childCount; ++i) {
        int32_t id = declaration->children[i].id;
        if (IsLocal(id)) continue;
        if (g_Locals.size() == static_cast<size_t>(CODE_MAX_LOCALS)) {
            Code_ReportError(code, declaration->children[i].position, "Too many local variables.");
            return;
        }
        g_Locals.insert(id);
    }
}

bool IsRealConstant(const CodeNode& node, double value) {
    return node.kind == NODE_CONSTANT && node.value.Kind() == VALUE_REAL && node.value.real == value;
}

// The node becomes a constant holding `value` (taken over).
void BecomeConstant(CodeNode* node, Value value) {
    int32_t position = node->position;
    CodeNode_Init(node, position);
    node->kind = NODE_CONSTANT;
    node->value = value;
}

// The operator works in place on a copy, so a failure leaves the operand's constant and the node
// as they were. On success the node takes over the copy, which is why only the failure path frees
// it.
void FoldUnary(CCode* code, CodeNode* node) {
    CodeNode& operand = node->children[0];
    Value value;
    Value_Copy(&value, &operand.value);
    if (Operator_Unary(code, operand.position, node->id, &value)) BecomeConstant(node, value);
    else Value_Free(&value);
}

void FoldBinary(CCode* code, CodeNode* node) {
    Value left;
    Value_Copy(&left, &node->children[0].value);
    // The result replaces `left`; the right operand is passed straight from the tree.
    if (Operator_Binary(code, node->children[1].position, node->id, &left, &node->children[1].value))
        BecomeConstant(node, left);
    else
        Value_Free(&left);
}

}  // namespace

// Children are checked before their parent, so folding climbs: in 1 + 2 * 3 the product becomes 6,
// then the sum 7. The walk runs in tree order, so a var affects only variables visited after it.
void Code_Phase4_CheckNode(CCode* code, CodeNode* node) {
    for (int32_t i = 0; i < node->childCount; ++i) {
        Code_Phase4_CheckNode(code, &node->children[i]);
        if (g_ErrorPending) return;
    }
    if (node->kind == NODE_VAR) {
        AddLocals(code, node);
        return;
    }
    if (node->kind == NODE_VARIABLE) {
        CodeNode& instance = node->children[0];
        // This must come before the test below, which copies the instance number into the node.
        if (IsRealConstant(instance, TARGET_NONE_GIVEN) && IsLocal(node->id)) instance.value.real = TARGET_LOCAL;
        // A variable with further children keeps its kind, but its instance child may already have
        // been changed to TARGET_LOCAL.
        if (instance.kind == NODE_CONSTANT && node->childCount == 1) {
            if (instance.value.Kind() != VALUE_REAL) {
                Code_ReportError(code, instance.position, "Left hand side must be a real value.");
                return;
            }
            node->kind = NODE_VARIABLE_CONSTANT;
            node->instance = Common_RoundToInt32(instance.value.real);
        }
        return;
    }
    if (node->kind == NODE_UNARY && node->children[0].kind == NODE_CONSTANT) return FoldUnary(code, node);
    if (node->kind == NODE_BINARY && node->children[0].kind == NODE_CONSTANT &&
        node->children[1].kind == NODE_CONSTANT)
        return FoldBinary(code, node);
    // The label has been folded by now, so case 1 + 2 is marked too.
    if (node->kind == NODE_CASE && node->childCount == 1 && node->children[0].kind == NODE_CONSTANT)
        node->kind = NODE_CASE_CONSTANT;
}

bool Code_Phase4_Check(CCode* code, CodeNode* root) {
    // Without this, names declared in previously checked code would still count as locals.
    g_Locals.clear();
    g_ErrorPending = false;
    Code_Phase4_CheckNode(code, root);
    return !g_ErrorPending;
}

void Code_Phase4_Shutdown() {}
