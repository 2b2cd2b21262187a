// The bytecode format.
//
// Bytecode is a sequence of little-endian 32-bit instruction words, each
// optionally followed by an operand:
//
//   31      24 23   20 19   16 15                0
//  +----------+-------+-------+-------------------+
//  | top byte |  t2   |  t1   |  16-bit field     |   ordinary instruction
//  +----------+-------+-------+-------------------+
//  | top byte |   signed 24-bit branch offset     |   bit 5 of the top byte set
//  +----------+-----------------------------------+
//
//  top byte: opcode = top & 0x1F; 0x40: an operand follows the word (its size is
//  that of type t1); 0x20: bits 23-0 are a branch offset in words, relative to
//  the branch word itself; 0x80 with 0x20 clear: only t1 is used.
//
// The operand of push.v / pop.v is a variable reference word:
//   bits 28-0 variable id; 29: the instance is the 16-bit field (else popped);
//   30: 100000 is added to that instance; 31: no array index (else popped).
#pragma once

#include <cstdint>

enum VMType : uint8_t {
    VM_TYPE_DOUBLE = 0,  // ".d"
    VM_TYPE_FLOAT = 1,   // ".f"
    VM_TYPE_INT = 2,     // ".i"
    VM_TYPE_LONG = 3,    // ".l"
    VM_TYPE_BOOL = 4,    // ".b"
    VM_TYPE_VAR = 5,     // ".v"
    VM_TYPE_STRING = 6,  // ".s"
    VM_TYPE_DEBUGSTRING = 7,
    VM_TYPE_SHORT = 15,  // ".e": 16-bit immediate in the word
};

enum VMOpcode : uint8_t {
    VM_PUSH = 0, VM_POP = 1, VM_DUP = 2, VM_CONV = 3, VM_MUL = 4, VM_DIV = 5, VM_REM = 6, VM_MOD = 7,
    VM_ADD = 8, VM_SUB = 9, VM_AND = 10, VM_OR = 11, VM_XOR = 12, VM_NEG = 13, VM_NOT = 14, VM_SHL = 15,
    VM_SHR = 16, VM_SLT = 17, VM_SLE = 18, VM_SEQ = 19, VM_SNE = 20, VM_SGE = 21, VM_SGT = 22,
    VM_B = 23, VM_BT = 24, VM_BF = 25, VM_CALL = 26, VM_PUSHENV = 27, VM_POPENV = 28, VM_RET = 29,
    VM_EXIT = 30, VM_POPZ = 31,
};

// Top bytes as the code generator writes them.
enum VMTopByte : uint8_t {
    VM_TOP_PUSH = 0xC0, VM_TOP_POP = 0x41, VM_TOP_DUP = 0x82, VM_TOP_B = 0xB7, VM_TOP_BT = 0xB8,
    VM_TOP_BF = 0xB9, VM_TOP_CALL = 0xDA, VM_TOP_PUSHENV = 0xBB, VM_TOP_POPENV = 0xBC, VM_TOP_RET = 0x9D,
    VM_TOP_EXIT = 0x9E, VM_TOP_POPZ = 0x9F, VM_TOP_BREAK = 0xFF,
};

constexpr uint32_t VM_FLAG_OPERAND = 0x40;
constexpr uint32_t VM_FLAG_BRANCH = 0x20;
constexpr uint32_t VM_BREAKPOINT_WORD = 0xFFFF0000u;

constexpr uint32_t VARREF_ID_MASK = 0x1FFFFFFFu;
constexpr uint32_t VARREF_INSTANCE_IN_WORD = 1u << 29;
constexpr uint32_t VARREF_INSTANCE_ID = 1u << 30;
constexpr uint32_t VARREF_NO_INDEX = 1u << 31;

inline uint8_t VM_TopByte(uint32_t word) { return static_cast<uint8_t>(word >> 24); }
inline uint8_t VM_Opcode(uint32_t word) { return static_cast<uint8_t>((word >> 24) & 0x1F); }
inline bool VM_HasOperand(uint32_t word) { return (word >> 24) & VM_FLAG_OPERAND; }
inline bool VM_IsBranch(uint32_t word) { return (word >> 24) & VM_FLAG_BRANCH; }
inline uint8_t VM_Type1(uint32_t word) { return (word >> 16) & 0x0F; }
inline uint8_t VM_Type2(uint32_t word) { return (word >> 20) & 0x0F; }
inline int16_t VM_Field16(uint32_t word) { return static_cast<int16_t>(word & 0xFFFF); }
// The branch offset in words, sign-extended from 24 bits.
inline int32_t VM_BranchOffset(uint32_t word) { return static_cast<int32_t>(word << 8) >> 8; }

// Whether the word jumps to an offset of its own: b, bt, bf, pushenv, and popenv
// unless it is the break-out form (0xF0 in bits 23-16, what a break inside a
// with-statement compiles to). The instruction is told as the interpreter tells
// it, by the low five bits of the top byte, so break words (top byte 0xFF) are
// no branches. The load-time scan and the verifier both follow this rule.
inline bool VM_HasBranchTarget(uint32_t word) {
    switch (VM_Opcode(word)) {
        case VM_B: case VM_BT: case VM_BF: case VM_PUSHENV: return true;
        case VM_POPENV: return ((word >> 16) & 0xFF) != 0xF0;
        default: return false;
    }
}
// The offset a branch word at `offset` jumps to (before any range check).
inline int64_t VM_BranchTarget(uint32_t word, uint32_t offset) {
    return static_cast<int64_t>(offset) + 4ll * VM_BranchOffset(word);
}

// A call names its function in a 4-byte int operand (the argument count is the
// 16-bit field). Checked for every call word by the scan and the verifier alike.
inline bool VM_CallWellFormed(uint32_t word) {
    return ((word >> 16) & 0x0F) == VM_TYPE_INT && ((word >> 24) & VM_FLAG_OPERAND);
}

// Bytes of the operand that follows a word whose first type is `type`.
inline uint32_t VM_GetTypeSize(uint8_t type) {
    switch (type) {
        case VM_TYPE_DOUBLE: case VM_TYPE_LONG: return 8;
        case VM_TYPE_FLOAT: case VM_TYPE_INT: case VM_TYPE_BOOL: case VM_TYPE_VAR: case VM_TYPE_STRING: return 4;
        default: return 0;
    }
}

// Bytes of the operand after an instruction word. A push of a debugger
// string (type 7) carries its 4-byte index although the type has no operand
// size of its own.
inline uint32_t VM_OperandBytes(uint32_t word) {
    if (!VM_HasOperand(word)) return 0;
    if (VM_Opcode(word) == VM_PUSH && VM_Type1(word) == VM_TYPE_DEBUGSTRING) return 4;
    return VM_GetTypeSize(VM_Type1(word));
}

// The size of a whole instruction (word and operand) in bytes, as the
// interpreter steps over it.
inline uint32_t VM_InstructionSize(uint32_t word) { return 4 + VM_OperandBytes(word); }
