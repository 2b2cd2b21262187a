// The bytecode machine's records: code buffers, the execution context of a run
// and the call frame a script call lays on the value stack.
#pragma once

#include <cstdint>

#include "Files/Code/Value.h"

class CInstance;
class CVariableList;
struct tagIConsole;

// A read-only block of bytes: bytecode or a line table.
class VMBuffer {
public:
    VMBuffer() = default;
    VMBuffer(uint8_t* base, uint32_t size) : m_size(size), m_pBuffer(base) {}
    virtual ~VMBuffer() = default;
    uint32_t m_size = 0;
    uint8_t* m_pBuffer = nullptr;
    // String literals of code compiled at run time. When m_pStrings is set,
    // the operand of push.s is an index into it (0 .. m_stringCount - 1);
    // otherwise it indexes the data file's string table. The buffer that
    // filled the list (VMWriteBuffer) owns it.
    char** m_pStrings = nullptr;
    int32_t m_stringCount = 0;
};

// One entry of a line table: a code offset and the source position it came from.
struct VMDebugEntry {
    int32_t codeOffset;
    int32_t sourcePosition;
};

struct VMExecContext {
    uint8_t* stackBase = nullptr;
    CVariableList* locals = nullptr;
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    uint8_t* codeBase = nullptr;
    uint8_t* framePtr = nullptr;
    VMBuffer* code = nullptr;
    const char* name = nullptr;
    VMBuffer* lineTable = nullptr;
    const char* source = nullptr;
    int32_t stackSize = 0;
    int32_t operandSize = 0;
    int32_t pc = 0;
    int32_t callDepth = 0;
    int32_t codeLength = 0;
    int32_t curPc = 0;
};

constexpr int SCRIPT_ARGUMENT_COUNT = 16;

struct VMCallFrame {
    int32_t returnPc;
    int32_t argumentCount;
    int32_t previousFrame;  // distance from the end of the stack block to the caller's frame
    CInstance* self;
    CInstance* other;
    VMBuffer* code;
    VMBuffer* lineTable;
    const char* source;
    const char* name;
    CVariableList* locals;
    Value arguments[SCRIPT_ARGUMENT_COUNT];
};

// The running bytecode context, or null.
extern VMExecContext* VM_CurrentContext;

// Runs bytecode for self and other; the result of a ret lands in `result`.
void VM_Exec(const char* name, CInstance* self, CInstance* other, VMBuffer* code, Value* result, VMBuffer* lineTable,
             const char* source);

// Source positions of bytecode.
VMDebugEntry* VM_FindDebugEntry(VMBuffer* lineTable, int32_t codeOffset);
// The line of the entry's position, honouring "#line" markers; -1 without an
// entry. *markerName (when given) receives a new block with the marker's name.
int VM_GetLineNumber(const VMDebugEntry* entry, const char* text, char** markerName);
// The text of the line that holds the entry's position (a static buffer).
const char* VM_GetSourceLineText(const VMDebugEntry* entry, const char* text);
