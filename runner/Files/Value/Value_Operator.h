// Operators on values.
//
// Operator_Unary / Operator_Binary serve the tree interpreter and constant
// folding: they take the compiler's operator codes, work on reals and strings,
// compare exactly, and report errors against a position in the source text.
// The Value_Add ... family is the arithmetic of compiled game code for operand
// kinds unknown when the game was compiled.
#pragma once

#include <cstdint>

#include "Files/Value/Value.h"

struct CCode;

// Operator codes (the compiler's token numbers).
enum : int {
    OPERATOR_ASSIGN = 101,
    OPERATOR_AND = 201,
    OPERATOR_OR = 202,
    OPERATOR_NOT = 203,
    OPERATOR_LESS = 204,
    OPERATOR_LESS_EQUAL = 205,
    OPERATOR_EQUAL = 206,
    OPERATOR_NOT_EQUAL = 207,
    OPERATOR_GREATER_EQUAL = 208,
    OPERATOR_GREATER = 209,
    OPERATOR_PLUS = 210,
    OPERATOR_MINUS = 211,
    OPERATOR_TIMES = 212,
    OPERATOR_DIVIDE = 213,
    OPERATOR_DIV = 214,
    OPERATOR_MOD = 215,
    OPERATOR_XOR = 216,
    OPERATOR_BIT_OR = 217,
    OPERATOR_BIT_AND = 218,
    OPERATOR_BIT_XOR = 219,
    OPERATOR_BIT_NOT = 220,
    OPERATOR_SHIFT_LEFT = 221,
    OPERATOR_SHIFT_RIGHT = 222,
};

// Longest text a string repetition (count * text) may make; beyond it the
// operator reports its error instead of asking for the memory.
constexpr int64_t OPERATOR_MAX_REPEAT_LENGTH = 64 * 1024 * 1024;

// The result replaces the operand (the left operand). False: an error was
// reported through Code_ReportError and the operands are unchanged.
bool Operator_Unary(CCode* code, int position, int op, Value* operand);
bool Operator_Binary(CCode* code, int position, int op, Value* left, const Value* right);

// The argument list handed to a script: {count, pointers to the values}.
struct ValueArgumentList {
    int32_t count;
    Value** list;
};
// storage[i] becomes a copy of *sources[i] and list[i] points at it.
ValueArgumentList* Value_CopyArgumentList(ValueArgumentList* holder, int count, Value* const* sources,
                                          Value* storage, Value** list);
// The element's address for reading, or null with an error raised; a value
// that is not an array gives itself.
Value* Value_ArrayElementPtr(Value* arrayValue, int32_t index);

// out := left OP right; out may be either operand. Each returns out.
Value* Value_Add(Value* out, const Value* left, const Value* right);
Value* Value_Sub(Value* out, const Value* left, const Value* right);
Value* Value_Mul(Value* out, const Value* left, const Value* right);
Value* Value_AddValueReal(Value* out, const Value* left, double right);
Value* Value_AddValueInt(Value* out, const Value* left, int32_t right);
Value* Value_SubValueReal(Value* out, const Value* left, double right);
Value* Value_SubValueInt(Value* out, const Value* left, int32_t right);
Value* Value_MulValueReal(Value* out, const Value* left, double right);
Value* Value_MulValueInt(Value* out, const Value* left, int32_t right);
Value* Value_DivValueReal(Value* out, const Value* left, double right);
Value* Value_AddRealValue(Value* out, double left, const Value* right);
Value* Value_AddIntValue(Value* out, int32_t left, const Value* right);
Value* Value_SubRealValue(Value* out, double left, const Value* right);
Value* Value_SubIntValue(Value* out, int32_t left, const Value* right);
Value* Value_MulRealValue(Value* out, double left, const Value* right);
Value* Value_MulIntValue(Value* out, int32_t left, const Value* right);
