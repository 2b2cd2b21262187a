// Tokens of the run-time compiler: the lexer's tokens (phase 1) and the
// resolved tokens that name resolution makes of them (phase 2).
//
// TokenKind numbers are shared: statement nodes of the parse tree use the
// keyword's kind, and the operator codes (101-116 assignments, 201-222
// expression operators) are those of the operator routines and both
// interpreters.
#pragma once

#include <cstdint>

#include "Files/Value/Value.h"
#include "Files/Value/Value_Operator.h"

struct CCode;

enum TokenKind : int32_t {
    TOKEN_END = -2,
    TOKEN_ERROR = -1,
    TOKEN_NAME = 0,
    TOKEN_NUMBER = 1,
    TOKEN_STRING = 2,
    TOKEN_CONSTANT = 5,
    TOKEN_FUNCTION = 6,
    TOKEN_VARIABLE = 7,
    TOKEN_BEGIN = 11,
    TOKEN_END_BLOCK = 12,
    TOKEN_IF = 13,
    TOKEN_THEN = 14,
    TOKEN_ELSE = 15,
    TOKEN_WHILE = 16,
    TOKEN_DO = 17,
    TOKEN_FOR = 18,
    TOKEN_UNTIL = 19,
    TOKEN_REPEAT = 20,
    TOKEN_EXIT = 21,
    TOKEN_BREAK = 22,
    TOKEN_CONTINUE = 23,
    TOKEN_WITH = 24,
    TOKEN_RETURN = 25,
    TOKEN_SWITCH = 26,
    TOKEN_CASE = 27,
    TOKEN_DEFAULT = 28,
    TOKEN_VAR = 29,
    TOKEN_GLOBALVAR = 30,
    TOKEN_ASSIGN = OPERATOR_ASSIGN,  // 101
    TOKEN_ADD_ASSIGN = 102,
    TOKEN_SUB_ASSIGN = 103,
    TOKEN_MUL_ASSIGN = 104,
    TOKEN_DIV_ASSIGN = 105,
    TOKEN_OPEN = 106,
    TOKEN_CLOSE = 107,
    TOKEN_SEMICOLON = 108,
    TOKEN_COMMA = 109,
    TOKEN_OPEN_BRACKET = 110,
    TOKEN_CLOSE_BRACKET = 111,
    TOKEN_DOT = 112,
    TOKEN_COLON = 113,
    TOKEN_OR_ASSIGN = 114,
    TOKEN_AND_ASSIGN = 115,
    TOKEN_XOR_ASSIGN = 116,
    TOKEN_AND = OPERATOR_AND,  // 201 ... 222: the operator codes
    TOKEN_OR = OPERATOR_OR,
    TOKEN_NOT = OPERATOR_NOT,
    TOKEN_LESS = OPERATOR_LESS,
    TOKEN_LESS_EQUAL = OPERATOR_LESS_EQUAL,
    TOKEN_EQUAL = OPERATOR_EQUAL,
    TOKEN_NOT_EQUAL = OPERATOR_NOT_EQUAL,
    TOKEN_GREATER_EQUAL = OPERATOR_GREATER_EQUAL,
    TOKEN_GREATER = OPERATOR_GREATER,
    TOKEN_PLUS = OPERATOR_PLUS,
    TOKEN_MINUS = OPERATOR_MINUS,
    TOKEN_TIMES = OPERATOR_TIMES,
    TOKEN_DIVIDE = OPERATOR_DIVIDE,
    TOKEN_DIV = OPERATOR_DIV,
    TOKEN_MOD = OPERATOR_MOD,
    TOKEN_XOR = OPERATOR_XOR,
    TOKEN_BIT_OR = OPERATOR_BIT_OR,
    TOKEN_BIT_AND = OPERATOR_BIT_AND,
    TOKEN_BIT_XOR = OPERATOR_BIT_XOR,
    TOKEN_BIT_NOT = OPERATOR_BIT_NOT,
    TOKEN_SHIFT_LEFT = OPERATOR_SHIFT_LEFT,
    TOKEN_SHIFT_RIGHT = OPERATOR_SHIFT_RIGHT,
};

// Longest word the lexer takes (its word buffer holds this and a terminator).
constexpr int LEXER_MAX_WORD = 511;

struct Token {
    int32_t kind;
    char* text;  // copy of the characters (in its list's text blocks, or owned); null for the end and error tokens
    int32_t position;
};

struct TokenList {
    int32_t count = 0;
    int32_t capacity = 0;
    Token* tokens = nullptr;
    // The texts of the tokens Tokenize made: packed into blocks, each starting
    // with a pointer to the block before it.
    char* textBlock = nullptr;
    size_t textUsed = 0;
    size_t textRoom = 0;
};

struct ResolvedToken {
    int32_t kind;  // 5 constant, 6 function, 7 variable, -1 failed lookup, else the lexer's kind
    int32_t id;    // function id or variable id; 0 otherwise
    Value value;   // constant tokens: the constant; otherwise the real 0
    int32_t position;
};

struct ResolvedTokenList {
    int32_t count = 0;
    ResolvedToken* tokens = nullptr;
};

// Phase 1: the code's text into tokens. False after "Unexpected symbol." (or a
// word too long); the list then ends with the error token.
bool Code_Phase1_Tokenize(CCode* code, TokenList* list);
void Code_Phase1_NextToken(CCode* code, Token* token);
void Code_Phase1_FreeTokens(TokenList* list);
void Code_Phase1_MakeToken(int32_t kind, const char* characters, int32_t length, int32_t position, Token* token);
// Frees the lexer's buffer (at shutdown).
void Code_Phase1_Shutdown();

// Phase 2: names become functions, constants or variables; numbers and
// strings become constants.
bool Code_Phase2_Resolve(CCode* code, const TokenList* list, ResolvedTokenList* resolved);
void Code_Phase2_FreeTokens(ResolvedTokenList* resolved);
// The number a number token's text stands for, digit by digit.
double Code_Phase2_ResolveNumber(const char* text);
