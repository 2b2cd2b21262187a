// The parse tree of code compiled at run time: CodeNode, the parser (phase 3)
// and the tree check with constant folding (phase 4).
//
// Statement nodes take the keyword's TokenKind; unary, binary and assignment
// nodes hold their operator's TokenKind in `id`.
//
//   kind   node                         children
//   -2     empty program                -
//   -1     empty statement (";")        -
//    5     constant                     - (value holds it)
//    6     call (id = function id)      arguments, 0 to 16
//    7     variable (id = variable id)  instance expression, then 0 to 2 indices
//    8     variable, constant instance  the instance constant (instance = its number)
//   13 if (cond, then[, else]) 16 while (cond, body) 17 do (body, cond)
//   18 for (init, cond, step, body) 20 repeat (count, body) 21 exit 22 break
//   23 continue 24 with (instance, body) 25 return (value)
//   26 switch (value, then statements and clauses) 27 case (value) 28 default
//   29 var / 30 globalvar (one constant-kind child per name, id = variable id)
//   31     case with a constant         the constant
//   101    assignment (id = operator)   target variable, value
//   1000   block                        statements
//   1010   unary (id = operator)        operand
//   1011   binary (id = operator)       left, right
//
// A plain name's instance child is the constant -6 (no instance given); the
// check makes it -7 for names declared with var.
#pragma once

#include <cstdint>

#include "Files/Value/Value.h"

struct CCode;
struct ResolvedTokenList;

enum : int32_t {
    NODE_EMPTY_PROGRAM = -2,
    NODE_EMPTY = -1,
    NODE_CONSTANT = 5,
    NODE_CALL = 6,
    NODE_VARIABLE = 7,
    NODE_VARIABLE_CONSTANT = 8,
    NODE_IF = 13,
    NODE_WHILE = 16,
    NODE_DO = 17,
    NODE_FOR = 18,
    NODE_REPEAT = 20,
    NODE_EXIT = 21,
    NODE_BREAK = 22,
    NODE_CONTINUE = 23,
    NODE_WITH = 24,
    NODE_RETURN = 25,
    NODE_SWITCH = 26,
    NODE_CASE = 27,
    NODE_DEFAULT = 28,
    NODE_VAR = 29,
    NODE_GLOBALVAR = 30,
    NODE_CASE_CONSTANT = 31,
    NODE_ASSIGN = 101,
    NODE_BLOCK = 1000,
    NODE_UNARY = 1010,
    NODE_BINARY = 1011,
};

// Targets: the instance part of a variable.
enum : int32_t {
    TARGET_SELF = -1,
    TARGET_OTHER = -2,
    TARGET_ALL = -3,
    TARGET_NOONE = -4,
    TARGET_GLOBAL = -5,
    TARGET_NONE_GIVEN = -6,
    TARGET_LOCAL = -7,
    TARGET_INSTANCE_BASE = 100000,
};

// How deep a tree may nest (statements, parentheses, operator chains); deeper
// source is refused by the parser, so every walk over a tree stays bounded.
constexpr int32_t CODE_MAX_TREE_DEPTH = 500;
// Names declared with var in one code object.
constexpr int32_t CODE_MAX_LOCALS = 10001;

struct CodeNode {
    int32_t kind = NODE_EMPTY;
    int32_t id = 0;
    int32_t instance = 0;  // kind 8: the constant instance
    Value value;
    int32_t childCount = 0;
    CodeNode* children = nullptr;  // owned; its room is the next power of two of childCount
    int32_t position = 0;
};

// Releases what the node holds and makes it an empty node at `position`.
void CodeNode_Init(CodeNode* node, int32_t position);
// Releases the node's children (recursively) and its value.
void CodeNode_Clear(CodeNode* node);
// dest := a deep copy of source (dest's old contents released).
void CodeNode_Copy(CodeNode* dest, const CodeNode* source);
// Appends an empty child and returns it (valid until the next append).
CodeNode* CodeNode_AddChild(CodeNode* node, int32_t position);
// dest := source, moving the children and the value; source becomes empty.
void CodeNode_Move(CodeNode* dest, CodeNode* source);

// Phase 3: the resolved tokens into a tree under `root`.
bool Code_Phase3_ParseProgram(CCode* code, const ResolvedTokenList* tokens, CodeNode* root);
bool Code_Phase3_ParseExpression(CCode* code, const ResolvedTokenList* tokens, CodeNode* root);

// Phase 4: locals, constant instances, folding, constant case clauses.
bool Code_Phase4_Check(CCode* code, CodeNode* root);
void Code_Phase4_CheckNode(CCode* code, CodeNode* node);
void Code_Phase4_Shutdown();
