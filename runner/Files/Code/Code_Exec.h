// The tree interpreter: runs the parse tree of code compiled at run time when
// bytecode generation is off ("-oldexec").
#pragma once

#include <cstdint>

class CInstance;
class CVariableList;
struct CCode;
struct CodeNode;
struct Value;

// The frame of one run of a code object.
struct ExecFrame {
    CInstance* self;
    CInstance* other;
    CVariableList* locals;  // made at the first write to a local; deleted when the run ends
    CCode* code;
    // False while a statement runs whose result nobody reads (every statement of
    // a block but its last): assignments then leave it unset instead of copying.
    bool resultWanted = true;
};

// The outcome of every step.
enum ExecStatus : int32_t {
    EXEC_OK = 0,
    EXEC_ERROR = -1,  // reported through Code_ReportError
    EXEC_EXIT = -2,   // exit or return
    EXEC_BREAK = -3,
    EXEC_CONTINUE = -4,
};

// How much of the stack nested runs of the tree interpreter (scripts calling
// scripts, deep trees) may use before the run stops with an error.
constexpr intptr_t EXEC_STACK_BUDGET = 3 * 1024 * 1024;

ExecStatus Code_Exec_Program(ExecFrame* frame, const CodeNode* node, Value* result);
ExecStatus Code_Exec_Expression(ExecFrame* frame, const CodeNode* node, Value* result);

