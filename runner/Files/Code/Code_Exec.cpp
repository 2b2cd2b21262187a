// Running a code object, and the tree interpreter that runs the parse tree of
// code compiled at run time when bytecode generation is off.
#include "Files/Code/Code_Exec.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "Files/Base/Common.h"
#include "Files/Base/Form_State.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_Node.h"
#include "Files/Code/Code_VM.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Instance_Main.h"
#include "Files/Object/Object_Class.h"
#include "Files/Option/Option_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Script/Script_Main.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value_Operator.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/Switches.h"

namespace {

// The stack address where the outermost tree run began; 0 when none runs.
uintptr_t g_StackBase = 0;

// Records the error at the node's position and returns EXEC_ERROR, so a caller can report and
// leave in one statement. Code_ReportError keeps the first pending error, so a later failure
// during the same unwinding does not replace it.
ExecStatus Fail(ExecFrame* frame, const CodeNode* node, const char* message) {
    Code_ReportError(frame->code, node->position, message);
    return EXEC_ERROR;
}

// Measures the native stack used since the outermost tree run began, on a stack that grows
// downwards. With g_StackBase at 0 the first comparison fails and nothing counts as too deep.
bool TooDeep() {
    uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    return g_StackBase > here && g_StackBase - here > static_cast<uintptr_t>(EXEC_STACK_BUDGET);
}

// Loop conditions compare in single precision.
bool LoopTrue(double d) {
    // Rounding to float lets a value just under the limit pass: 0.49999999 becomes 0.5f and counts
    // as true. The range test keeps out doubles that a float cannot hold; infinities and NaN are
    // compared as they are, and NaN gives false.
    if (std::isfinite(d) && std::fabs(d) <= FLT_MAX) d = static_cast<float>(d);
    return d >= 0.5;
}

// A temporary value released when it goes out of scope.
struct Temp {
    // Lets the evaluators below return early on an error without leaking a string or array.
    // Copying is deleted because two copies would release the same value twice.
    Value v;
    Temp() = default;
    Temp(const Temp&) = delete;
    Temp& operator=(const Temp&) = delete;
    ~Temp() { Value_Free(&v); }
};

ExecStatus Statement(ExecFrame* frame, const CodeNode* node, Value* result);

// The node's value, which must be a real; `message` otherwise.
ExecStatus EvaluateReal(ExecFrame* frame, const CodeNode* node, const char* message, double* out) {
    // *out is written only on success. A value of the wrong kind is still released by the Temp
    // when the function fails.
    Temp t;
    ExecStatus s = Code_Exec_Expression(frame, node, &t.v);
    if (s != EXEC_OK) return s;
    if (t.v.Kind() != VALUE_REAL) return Fail(frame, node, message);
    *out = t.v.real;
    return EXEC_OK;
}

// ---- Calls ------------------------------------------------------------------------

ExecStatus Call(ExecFrame* frame, const CodeNode* node, Value* result) {
    // Evaluates the arguments from left to right into a fixed array, then picks the callee by the
    // range its id falls in. Arguments beyond SCRIPT_ARGUMENT_COUNT are not evaluated at all, so
    // their side effects do not happen.
    Value args[SCRIPT_ARGUMENT_COUNT];
    int argc = node->childCount < SCRIPT_ARGUMENT_COUNT ? node->childCount : SCRIPT_ARGUMENT_COUNT;
    // Only the arguments evaluated hold anything; those that own nothing need no call.
    struct Release {
        // Declared before the evaluation loop so that an argument that fails, or any of the
        // returns below, still releases the arguments already evaluated.
        Value* a;
        int count;
        ~Release() {
            for (int i = 0; i < count; ++i)
                if (a[i].Kind() == VALUE_STRING || a[i].Kind() == VALUE_ARRAY) Value_Free(&a[i]);
        }
    } release{args, argc};
    for (int i = 0; i < argc; ++i) {
        ExecStatus s = Code_Exec_Expression(frame, &node->children[i], &args[i]);
        if (s != EXEC_OK) return s;
    }
    int32_t id = node->id;
    // The extension and script ranges are tested by their lower bound alone, so the extension test
    // has to come before the one for scripts.
    if (id >= FUNCTION_EXTENSION_BASE)
        return Extension_Call(id - FUNCTION_EXTENSION_BASE, frame->self, frame->other, argc, args, result) ? EXEC_OK
                                                                                                        : EXEC_ERROR;
    if (id == FUNCTION_SCRIPT_EXECUTE) {
        // script_execute(index, arguments...): the script named by the first argument.
        if (argc < 1 || args[0].Kind() != VALUE_REAL) return Fail(frame, node, "Wrong type of arguments to script_execute.");
        int32_t index = Common_RoundToInt32(args[0].real);
        // The script index is dropped from the arguments: script_execute(5, a, b) runs script 5
        // with two arguments, a and b.
        return Script_ExecuteTaking(index, frame->self, frame->other, argc - 1, result, args + 1) ? EXEC_OK
                                                                                                   : EXEC_ERROR;
    }
    if (id >= FUNCTION_SCRIPT_BASE)
        return Script_ExecuteTaking(id - FUNCTION_SCRIPT_BASE, frame->self, frame->other, argc, result, args)
                   ? EXEC_OK
                   : EXEC_ERROR;
    if (id < 0 || id >= g_BuiltinFunctionCount || !g_BuiltinFunctions[id].routine)
        return Fail(frame, node, "Unknown function or script.");
    // The result starts as the real 0, so a routine that sets nothing returns 0. Whatever the
    // result held before is released first.
    Value_Free(result);
    Value_SetReal(result, 0.0);
    BuiltinFunction& f = g_BuiltinFunctions[id];
    ++f.callCount;
    f.routine(result, frame->self, frame->other, argc, args);
    return EXEC_OK;
}

// ---- Variables --------------------------------------------------------------------

struct VariableRef {
    // Names one variable after its instance and index expressions have been evaluated. target is
    // one of the TARGET_ constants, an instance id or an object index.
    int32_t target;
    int32_t id;
    int32_t index;  // ARRAY_INDEX_NONE without indices
};

// A constant instance needs no evaluation and has no index. Otherwise child 0 is the instance and
// children 1 and 2 are the array indices, evaluated in that order, so side effects in them happen
// once even when a compound assignment later both reads and stores.
ExecStatus Resolve(ExecFrame* frame, const CodeNode* node, VariableRef* ref) {
    ref->id = node->id;
    ref->index = ARRAY_INDEX_NONE;
    if (node->kind == NODE_VARIABLE_CONSTANT) {
        ref->target = node->instance;
        return EXEC_OK;
    }
    double instance = 0;
    ExecStatus s = EvaluateReal(frame, &node->children[0], "Wrong type of variable index", &instance);
    if (s != EXEC_OK) return s;
    ref->target = Common_RoundToInt32(instance);
    int32_t indices[2] = {0, 0};
    for (int32_t i = 1; i < node->childCount && i <= 2; ++i) {
        const CodeNode* child = &node->children[i];
        double d = 0;
        s = EvaluateReal(frame, child, "Wrong type of array index", &d);
        if (s != EXEC_OK) return s;
        int32_t n = Common_RoundToInt32(d);
        if (n < 0) return Fail(frame, child, "Negative array index");
        // An index has to stay below the row stride, or the combined index computed below would
        // run into the next row.
        if (n >= ARRAY_ROW_STRIDE) return Fail(frame, child, "Array index >= 32000");
        indices[i - 1] = n;
    }
    if (node->childCount == 2) ref->index = indices[0];
    // Two indices are packed into one. With the stride at the 32000 the message names, [2, 5]
    // gives 2 * 32000 + 5 = 64005, and the largest pair gives 1023999999, which still fits an
    // int32_t.
    if (node->childCount == 3) ref->index = indices[0] * ARRAY_ROW_STRIDE + indices[1];
    return EXEC_OK;
}

// Returns false when the variable cannot be read and reports nothing itself, because the callers
// may turn that into 0 instead of an error.
bool Read(ExecFrame* frame, const VariableRef& ref, Value* out) {
    switch (ref.target) {
        case TARGET_LOCAL: return frame->locals && frame->locals->Get(ref.id, ref.index, out);
        case TARGET_NONE_GIVEN:
            // A name declared with globalvar wins over a variable of the same name in the
            // instance. Store makes the same choice, so reads and writes reach the same variable.
            if (Variable_IsGlobalVar(ref.id)) return Variable_GlobalGet(ref.id, ref.index, out);
            return Variable_GetValue(frame->self, ref.id, ref.index, out);
        case TARGET_GLOBAL: return Variable_GlobalGet(ref.id, ref.index, out);
        case TARGET_NOONE: return false;
        case TARGET_OTHER: return Variable_GetValue(frame->other, ref.id, ref.index, out);
        case TARGET_SELF: return Variable_GetValue(frame->self, ref.id, ref.index, out);
        default: return Variable_GetByTarget(ref.target, ref.id, ref.index, out);
    }
}

bool Store(ExecFrame* frame, const VariableRef& ref, Value* value) {
    switch (ref.target) {
        case TARGET_LOCAL:
            // The list of locals is created by the first write, so code without locals allocates
            // none. Code_ExecuteTree deletes it at the end of the run.
            if (!frame->locals) frame->locals = new CVariableList();
            frame->locals->Set(ref.id, ref.index, value);
            return true;
        case TARGET_NONE_GIVEN:
            if (Variable_IsGlobalVar(ref.id)) {
                Variable_GlobalSet(ref.id, ref.index, value);
                return true;
            }
            return Variable_SetValue(frame->self, ref.id, ref.index, value);
        case TARGET_GLOBAL: Variable_GlobalSet(ref.id, ref.index, value); return true;
        case TARGET_NOONE: return false;
        case TARGET_OTHER: return Variable_SetValue(frame->other, ref.id, ref.index, value);
        case TARGET_SELF: return Variable_SetValue(frame->self, ref.id, ref.index, value);
        default: return Variable_SetByTarget(ref.target, ref.id, ref.index, value);
    }
}

ExecStatus UnknownVariable(ExecFrame* frame, const CodeNode* at, const VariableRef& ref) {
    std::string message = std::string("Unknown variable ") + Code_Variable_GetName(ref.id);
    if (ref.index != ARRAY_INDEX_NONE) message += " or array index out of bounds";
    return Fail(frame, at, message.c_str());
}

ExecStatus ReadVariable(ExecFrame* frame, const CodeNode* node, Value* result) {
    VariableRef ref;
    ExecStatus s = Resolve(frame, node, &ref);
    if (s != EXEC_OK) return s;
    if (Read(frame, ref, result)) return EXEC_OK;
    // With this option on, a failed read yields 0 instead of an error; this covers a bad array
    // index as well as a missing variable.
    if (g_GameOptions.unsetVariableOption) {
        Value_Free(result);
        Value_SetReal(result, 0.0);
        return EXEC_OK;
    }
    return UnknownVariable(frame, node, ref);
}

int CompoundOperator(int32_t op) {
    switch (op) {
        case 102: return OPERATOR_PLUS;
        case 103: return OPERATOR_MINUS;
        case 104: return OPERATOR_TIMES;
        case 105: return OPERATOR_DIVIDE;
        case 114: return OPERATOR_BIT_OR;
        case 115: return OPERATOR_BIT_AND;
        // Any id not listed above is taken as bitwise xor, so a new compound operator needs a case
        // of its own here.
        default: return OPERATOR_BIT_XOR;
    }
}

// The instance or local variable a compound assignment may change in place:
// a user variable without an index that exists and holds a string.
Value* StringInPlace(ExecFrame* frame, const VariableRef& ref) {
    // Returns null whenever the ordinary read, join and store must be used: for array elements,
    // globals, other instances, built-in variables and values that are not strings. The pointer
    // leads into the variable list, so it should be used before other code can change that list.
    if (ref.index != ARRAY_INDEX_NONE) return nullptr;
    Value* v = nullptr;
    switch (ref.target) {
        case TARGET_LOCAL: v = frame->locals ? frame->locals->Find(ref.id) : nullptr; break;
        case TARGET_NONE_GIVEN:
            if (Variable_IsGlobalVar(ref.id)) return nullptr;
            [[fallthrough]];
        case TARGET_SELF:
            if (ref.id >= VARIABLE_BUILTIN_LIMIT && frame->self && frame->self->m_pVariables)
                v = frame->self->m_pVariables->Find(ref.id);
            break;
        default: return nullptr;
    }
    return v && v->Kind() == VALUE_STRING ? v : nullptr;
}

// The target, with its indices, is resolved before the right side is evaluated: in a[i] = f() the
// element is chosen by the value i had before f ran.
ExecStatus Assignment(ExecFrame* frame, const CodeNode* node, Value* result) {
    VariableRef ref;
    ExecStatus s = Resolve(frame, &node->children[0], &ref);
    if (s != EXEC_OK) return s;
    Temp value;
    s = Code_Exec_Expression(frame, &node->children[1], &value.v);
    if (s != EXEC_OK) return s;
    if (node->id == 102 && value.v.Kind() == VALUE_STRING) {
        // Text appended to a string variable: in place, as reading it, joining and
        // storing the join would leave it (without copying the text each time).
        if (Value* x = StringInPlace(frame, ref)) {
            ArrayAccessError.failed = false;
            ArrayAccessError.variableMissing = false;
            Value_AppendString(x, value.v.str ? value.v.str : "", String_Length(value.v.str));
            if (frame->resultWanted) Value_Copy(result, x);
            return EXEC_OK;
        }
    }
    if (node->id == OPERATOR_ASSIGN) {
        // When nobody reads the assignment's result, the value is stored straight from the
        // temporary, which saves copying it into result.
        if (!frame->resultWanted) {
            if (!Store(frame, ref, &value.v)) return Fail(frame, node, "Cannot assign to the variable");
            return EXEC_OK;
        }
        Value_Copy(result, &value.v);
    } else {
        if (!Read(frame, ref, result)) {
            if (g_GameOptions.unsetVariableOption) {
                Value_Free(result);
                Value_SetReal(result, 0.0);
                return EXEC_OK;
            }
            return UnknownVariable(frame, node, ref);
        }
        // Here result holds the old value and is turned into the combined one in place, then
        // stored below. The operator gets the code and position for its own report, so a failure
        // is passed on without calling Fail.
        if (!Operator_Binary(frame->code, node->position, CompoundOperator(node->id), result, &value.v))
            return EXEC_ERROR;
    }
    if (!Store(frame, ref, result)) return Fail(frame, node, "Cannot assign to the variable");
    return EXEC_OK;
}

// ---- With -------------------------------------------------------------------------

// The body once for `instance`: break ends the with (0), continue goes on.
// *stop is set when the with ends here.
ExecStatus WithBody(ExecFrame* frame, const CodeNode* body, CInstance* instance, Value* result, bool* stop) {
    // Self and other are saved in locals and put back after the body however it ended, so the code
    // after the with, or an enclosing with, sees its own instances again.
    CInstance* savedSelf = frame->self;
    CInstance* savedOther = frame->other;
    // Must come before self is replaced: inside the body, other is the instance that ran the with.
    frame->other = frame->self;
    frame->self = instance;
    Value_Free(result);
    ExecStatus s = Statement(frame, body, result);
    frame->self = savedSelf;
    frame->other = savedOther;
    *stop = s != EXEC_OK && s != EXEC_CONTINUE;
    // Break and continue are used up here, so they do not reach a loop around the with. An exit or
    // an error is passed on and ends that loop too.
    return s == EXEC_BREAK || s == EXEC_CONTINUE ? EXEC_OK : s;
}

// Runs the body for one instance or for a list of them, depending on the target. A target that
// matches nothing, such as noone or an id that no longer exists, is not an error: the body does
// not run.
ExecStatus With(ExecFrame* frame, const CodeNode* node, Value* result) {
    double d = 0;
    ExecStatus s = EvaluateReal(frame, &node->children[0], "Object id expected", &d);
    if (s != EXEC_OK) return s;
    int32_t target = Common_RoundToInt32(d);
    const CodeNode* body = &node->children[1];
    bool stop = false;
    switch (target) {
        case TARGET_LOCAL: return Fail(frame, node, "Cannot use local in with statement.");
        case TARGET_GLOBAL: return Fail(frame, node, "Cannot use global in with statement.");
        case TARGET_SELF:
        case TARGET_NONE_GIVEN: return WithBody(frame, body, frame->self, result, &stop);
        case TARGET_OTHER: return WithBody(frame, body, frame->other, result, &stop);
        case TARGET_NOONE: return EXEC_OK;
        case TARGET_ALL:
            if (!Run_Room) return EXEC_OK;
            for (CInstance* i = Run_Room->m_Active.m_pFirst; i;) {
                // The next link is read before the body runs, so the walk does not depend on what
                // the body does to this instance's own link. Instances that are not live are
                // passed over.
                CInstance* next = i->m_pNext;
                if (i->IsLive()) {
                    s = WithBody(frame, body, i, result, &stop);
                    if (stop) return s;
                }
                i = next;
            }
            return EXEC_OK;
        default: break;
    }
    // Numbers from TARGET_INSTANCE_BASE upwards are instance ids; what is left below it is looked
    // up as an object index.
    if (target >= TARGET_INSTANCE_BASE) {
        CInstance* i = Instance_Lookup(target);
        return i && i->IsLive() ? WithBody(frame, body, i, result, &stop) : EXEC_OK;
    }
    CObject* object = Object_Lookup(target);
    if (!object) return EXEC_OK;
    for (auto* n = object->m_InstancesRecursive.m_pFirst; n;) {
        auto* next = n->m_pNext;
        if (n->m_pItem && n->m_pItem->IsLive()) {
            s = WithBody(frame, body, n->m_pItem, result, &stop);
            if (stop) return s;
        }
        n = next;
    }
    return EXEC_OK;
}

// ---- Switch -----------------------------------------------------------------------

// Case values compare exactly: same kind word and the same text or number.
bool CaseMatches(const Value& a, const Value& b) {
    // The whole kind word is compared first, so values of different kinds do not match. Reals have
    // no tolerance: a computed 0.1 + 0.2 does not match a case of 0.3. Kinds other than string and
    // real match nothing.
    if (a.kind != b.kind) return false;
    if (a.Kind() == VALUE_STRING) {
        if (!a.str || !b.str) return !a.str && !b.str;
        return std::strcmp(a.str, b.str) == 0;
    }
    return a.Kind() == VALUE_REAL && a.real == b.real;
}

// Child 0 is the value switched on; the labels and statements follow it as one flat list. The
// first loop looks for the label to enter at, the second runs the statements after it.
ExecStatus Switch(ExecFrame* frame, const CodeNode* node, Value* result) {
    Temp value;
    ExecStatus s = Code_Exec_Expression(frame, &node->children[0], &value.v);
    if (s != EXEC_OK) return s;
    int32_t i = 1;
    for (; i < node->childCount; ++i) {
        const CodeNode* child = &node->children[i];
        if (child->kind == NODE_DEFAULT) break;
        if (child->kind == NODE_CASE_CONSTANT) {
            if (CaseMatches(value.v, child->children[0].value)) break;
        } else if (child->kind == NODE_CASE) {
            // Labels that are not constant are evaluated during the search, one by one, so the
            // ones after a match are not evaluated.
            Temp c;
            s = Code_Exec_Expression(frame, &child->children[0], &c.v);
            if (s != EXEC_OK) return EXEC_ERROR;
            if (CaseMatches(value.v, c.v)) break;
        }
    }
    // The increment steps past the label found. Later labels are skipped over, so execution falls
    // through from one case to the next until a break. Without a match i is already childCount and
    // nothing runs.
    for (++i; i < node->childCount; ++i) {
        const CodeNode* child = &node->children[i];
        if (child->kind == NODE_CASE || child->kind == NODE_CASE_CONSTANT || child->kind == NODE_DEFAULT) continue;
        Value_Free(result);
        s = Statement(frame, child, result);
        // A break ends the switch and goes no further, while a continue is passed on by the next
        // line to the loop around the switch.
        if (s == EXEC_BREAK) return EXEC_OK;
        if (s != EXEC_OK) return s;
    }
    return EXEC_OK;
}

// ---- Statements -------------------------------------------------------------------

ExecStatus Block(ExecFrame* frame, const CodeNode* node, Value* result) {
    // Each statement's result is freed before the next: only the last one's can
    // be read.
    const bool wanted = frame->resultWanted;
    // Any status but EXEC_OK ends the block at once, which is how break, continue, exit and errors
    // travel up to the construct that handles them.
    ExecStatus s = EXEC_OK;
    for (int32_t i = 0; i < node->childCount && s == EXEC_OK; ++i) {
        Value_Free(result);
        // A nested block inherits the flag, so an assignment copies its value into result only if
        // it is last at each block level around it.
        frame->resultWanted = wanted && i == node->childCount - 1;
        s = Statement(frame, &node->children[i], result);
    }
    // Put back also after an early end, because the frame is shared with the enclosing statements.
    frame->resultWanted = wanted;
    return s;
}

// The status of a loop body: true when the loop ends with *status.
bool LoopEnds(ExecStatus s, ExecStatus* status) {
    // Continue counts as a normal end of the body. Break ends the loop but becomes EXEC_OK, so an
    // outer loop goes on; exit and errors keep their status and end the outer loops too.
    if (s == EXEC_OK || s == EXEC_CONTINUE) return false;
    *status = s == EXEC_BREAK ? EXEC_OK : s;
    return true;
}

// Runs one statement and tells by the status how it ended. Loops, with and switch handle break and
// continue; the other statements pass on what their children return.
ExecStatus Statement(ExecFrame* frame, const CodeNode* node, Value* result) {
    if (TooDeep()) return Fail(frame, node, "Stack overflow: code nested too deeply.");
    ExecStatus s = EXEC_OK, status = EXEC_OK;
    double d = 0;
    switch (node->kind) {
        case NODE_CALL: return Call(frame, node, result);
        case NODE_IF:
            s = EvaluateReal(frame, &node->children[0], "Expression expected", &d);
            if (s != EXEC_OK) return s;
            if (d > 0.5) return Statement(frame, &node->children[1], result);
            return node->childCount > 2 ? Statement(frame, &node->children[2], result) : EXEC_OK;
        case NODE_WHILE:
            for (;;) {
                s = EvaluateReal(frame, &node->children[0], "bool expression expected", &d);
                if (s != EXEC_OK) return s;
                if (!LoopTrue(d)) return EXEC_OK;
                Value_Free(result);
                if (LoopEnds(Statement(frame, &node->children[1], result), &status)) return status;
            }
        case NODE_DO:
            for (;;) {
                if (LoopEnds(Statement(frame, &node->children[0], result), &status)) return status;
                s = EvaluateReal(frame, &node->children[1], "bool expression expected", &d);
                if (s != EXEC_OK) return s;
                if (LoopTrue(d)) return EXEC_OK;
            }
        // The children are, in order, the start statement, the condition, the step and the body.
        // The step runs after the body, and also after a continue, because LoopEnds lets that
        // through.
        case NODE_FOR:
            s = Statement(frame, &node->children[0], result);
            if (s != EXEC_OK) return s;
            for (;;) {
                s = EvaluateReal(frame, &node->children[1], "Expression expected", &d);
                if (s != EXEC_OK) return s;
                if (!LoopTrue(d)) return EXEC_OK;
                if (LoopEnds(Statement(frame, &node->children[3], result), &status)) return status;
                s = Statement(frame, &node->children[2], result);
                if (s != EXEC_OK) return s;
            }
        case NODE_REPEAT: {
            s = EvaluateReal(frame, &node->children[0], "Repeat count must be a number", &d);
            if (s != EXEC_OK) return s;
            // The count is fixed before the first pass, so the body cannot change it. Under the
            // default rounding mode halves go to the even number: 2.5 repeats twice, 3.5 four
            // times. A negative count or NaN repeats nothing.
            double rounded = std::nearbyint(d);
            for (double n = 0; n < rounded; ++n)
                if (LoopEnds(Statement(frame, &node->children[1], result), &status)) return status;
            return EXEC_OK;
        }
        case NODE_EXIT: return EXEC_EXIT;
        case NODE_BREAK: return EXEC_BREAK;
        case NODE_CONTINUE: return EXEC_CONTINUE;
        case NODE_WITH: return With(frame, node, result);
        case NODE_RETURN:
            // The value is written whether or not resultWanted is set, so a return in the middle
            // of a block still delivers it. EXEC_EXIT then unwinds the enclosing blocks and loops.
            s = Code_Exec_Expression(frame, &node->children[0], result);
            return s == EXEC_ERROR ? EXEC_ERROR : EXEC_EXIT;
        case NODE_SWITCH: return Switch(frame, node, result);
        // Switch skips the labels in its own list, so a label gets here only when it stands
        // somewhere else.
        case NODE_CASE: return Fail(frame, node, "Case statement only allowed inside switch statement.");
        case NODE_DEFAULT: return Fail(frame, node, "Default statement only allowed inside switch statement.");
        // Declaring a local does nothing at run time: the variable comes into being when Store
        // first writes it.
        case NODE_VAR: return EXEC_OK;
        case NODE_GLOBALVAR:
            // From here on, Read and Store send these names to the globals when no instance is
            // given.
            for (int32_t i = 0; i < node->childCount; ++i) Variable_DeclareGlobalVar(node->children[i].id);
            return EXEC_OK;
        case NODE_ASSIGN: return Assignment(frame, node, result);
        case NODE_BLOCK: return Block(frame, node, result);
        default: return Fail(frame, node, "Statement expected.");
    }
}

}  // namespace

ExecStatus Code_Exec_Program(ExecFrame* frame, const CodeNode* node, Value* result) {
    if (node->kind == NODE_EMPTY_PROGRAM) return EXEC_OK;
    if (node->kind == NODE_BLOCK) return Block(frame, node, result);
    return Fail(frame, node, "This is not a program.");
}

// Leaves the value in result, which belongs to the caller, and returns EXEC_OK or EXEC_ERROR. It
// checks the depth as Statement does, since nested expressions recurse without passing through a
// statement.
ExecStatus Code_Exec_Expression(ExecFrame* frame, const CodeNode* node, Value* result) {
    if (TooDeep()) return Fail(frame, node, "Stack overflow: code nested too deeply.");
    switch (node->kind) {
        // Copied because the tree is kept and may be run again.
        case NODE_CONSTANT: Value_Copy(result, &node->value); return EXEC_OK;
        case NODE_CALL: return Call(frame, node, result);
        case NODE_VARIABLE:
        case NODE_VARIABLE_CONSTANT: return ReadVariable(frame, node, result);
        case NODE_UNARY: {
            ExecStatus s = Code_Exec_Expression(frame, &node->children[0], result);
            if (s != EXEC_OK) return s;
            return Operator_Unary(frame->code, node->children[0].position, node->id, result) ? EXEC_OK : EXEC_ERROR;
        }
        // The left value is built in result and combined there with the right one. Both sides are
        // evaluated whatever the operator, so no operator here skips the side effects of its right
        // side.
        case NODE_BINARY: {
            ExecStatus s = Code_Exec_Expression(frame, &node->children[0], result);
            if (s != EXEC_OK) return s;
            Temp right;
            s = Code_Exec_Expression(frame, &node->children[1], &right.v);
            if (s != EXEC_OK) return s;
            return Operator_Binary(frame->code, node->children[1].position, node->id, result, &right.v) ? EXEC_OK
                                                                                                       : EXEC_ERROR;
        }
        default: return Fail(frame, node, "(Sub-)expression expected.");
    }
}

// Sets up a fresh frame for one run of the tree. A caller that passes no result gets a scratch
// value, so the evaluators can write to result without testing it.
bool Code_ExecuteTree(CInstance* self, CInstance* other, CCode* code, Value* result) {
    Value scratch;
    if (!result) result = &scratch;
    Value_Free(result);
    // A script called from a running tree comes through here again and must keep the first base,
    // so that all nested runs share one stack budget. Only the run that set the base clears it.
    bool outermost = g_StackBase == 0;
    if (outermost) g_StackBase = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    ExecFrame frame{self, other, nullptr, code};
    ExecStatus s = code->m_kind == CODE_PROGRAM ? Code_Exec_Program(&frame, &code->m_tree, result)
                                                : Code_Exec_Expression(&frame, &code->m_tree, result);
    if (outermost) g_StackBase = 0;
    delete frame.locals;
    Value_Free(&scratch);
    // An exit, or a break or continue outside any loop, simply ends the code and counts as
    // success.
    return s != EXEC_ERROR;
}

namespace {

// A profiler mark (kind 1, the code's profiler id, which the report names it by) around one run
// of a code, while profiling is on.
class CodeRunMark {
public:
    // The state of profiling is remembered at the start, so the pop matches the push even if
    // profiling is switched on or off during the run.
    explicit CodeRunMark(const CCode* code) : m_open(g_VMDebug.profiling) {
        if (m_open) g_VMHooks.profilerPush(1, Code_ProfileId(code));
    }
    ~CodeRunMark() {
        if (m_open) g_VMHooks.profilerPop();
    }
    CodeRunMark(const CodeRunMark&) = delete;
    CodeRunMark& operator=(const CodeRunMark&) = delete;

private:
    bool m_open;
};

}  // namespace

// Chooses how to run the code: a constant is copied, and the rest runs natively, as bytecode or
// through the tree. Returns false on failure, with the error left pending for the caller to show;
// missing or empty code counts as success.
bool Code_Execute(CInstance* self, CInstance* other, CCode* code, Value* result) {
    // Cleared before anything runs, because Code_ReportError drops new errors while an older one
    // is still pending.
    g_ErrorPending = false;
    if (!code) return true;
    if (code->m_kind == CODE_CONSTANT) {
        if (result) Value_Copy(result, &code->m_value);
        return true;
    }
    if (code->m_kind < CODE_PROGRAM) return true;
    // Placed after the early returns, so code that does not run leaves no mark. The destructor
    // closes the mark on each return below.
    CodeRunMark mark(code);
    // Code made from a code entry has no tree: it runs natively or as bytecode
    // even when the tree interpreter runs the code compiled from text.
    if (g_Switches.useBytecode || !code->m_standalone) {
        // Native code is preferred to bytecode when both exist. It gets no result pointer, so
        // result stays as the caller left it.
        if (code->m_pNative && code->m_pNative->function) {
            reinterpret_cast<LinkEventFunction>(code->m_pNative->function)(self, other);
        } else if (code->m_pCode && code->m_pCode->m_size > 0) {
            VM_Exec(code->m_pName, self, other, code->m_pCode, result, code->m_pLineTable, code->m_pSource,
                    code->m_pSourceFile);
            // An interpreter error stops the run and is the run's failure.
            return !g_ErrorPending;
        }
        return true;
    }
    if (!code->m_compiled) {
        Code_ReportError(code, 0, "Internal Error: Executing non-compiled code->");
        return false;
    }
    // Checked once here for the tree interpreter, which takes self and other from the frame
    // whenever code names them.
    if (!self || !other) {
        Code_ReportError(code, 0, "Internal Error: Executing code for nil instance.");
        return false;
    }
    return Code_ExecuteTree(self, other, code, result);
}

// Shows the pending error as a non-fatal one, so the game may go on, then clears the flag so that
// the next error can be recorded.
bool Code_ExecuteChecked(CInstance* self, CInstance* other, CCode* code, Value* result) {
    if (Code_Execute(self, other, code, result)) return true;
    Error_ShowAction(g_ErrorPendingText ? g_ErrorPendingText : "", false);
    g_ErrorPending = false;
    return false;
}

bool Code_ExecuteEventGeneral(CInstance* self, CInstance* other, CCode* code) {
    // An event's code gives no result anyone reads: none is asked for, and whatever its last
    // item holds is released with the run.
    return Code_ExecuteChecked(self, other, code, nullptr);
}

// Shows nothing on failure: result becomes the string "ERROR" and the pending error stays set for
// the caller to deal with.
bool Code_ExecuteForResult(CInstance* self, CInstance* other, CCode* code, Value* result) {
    if (Code_Execute(self, other, code, result)) return true;
    if (result) {
        Value_Free(result);
        Value_SetString(result, "ERROR");
    }
    return false;
}
