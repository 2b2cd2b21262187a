// The code generator: a checked parse tree into bytecode (the format of
// Code_Bytecode.h), written into a growable VMWriteBuffer.
//
// The generator models the interpreter's value stack with a stack of types,
// so that it can pick each instruction's type nibbles and insert conversions,
// and it keeps the labels that continue and break branch to.
//
// String literals: each push.s operand is an index into the code buffer's own
// string list (VMBuffer::m_pStrings), which the buffer owns.
#pragma once

#include <cstdint>

#include "Files/Code/Code_VM.h"

struct CCode;
struct CodeNode;

class VMWriteBuffer : public VMBuffer {
public:
    // m_size is the capacity until Finish, then the number of bytes written.
    explicit VMWriteBuffer(uint32_t capacity);
    ~VMWriteBuffer() override;
    VMWriteBuffer(const VMWriteBuffer&) = delete;
    VMWriteBuffer& operator=(const VMWriteBuffer&) = delete;

    // Makes room for `bytes` more bytes, doubling the block; false (and the
    // buffer marked failed) when the code would outgrow what offsets can hold.
    bool Reserve(uint32_t bytes);
    void WriteWords(int count, const uint32_t* words);
    void WriteDouble(double value);
    void WriteInt32(int32_t value);
    void WriteInt64(int64_t value);
    void WriteBool(bool value);
    // Appends a copy of the text to the string list; its index.
    int32_t AddString(const char* text);
    // The size becomes the bytes written.
    void Finish();

    uint32_t Offset() const { return static_cast<uint32_t>(m_pWrite - m_pBuffer); }
    bool Failed() const { return m_failed; }

    uint8_t* m_pWrite = nullptr;

private:
    int32_t m_stringCapacity = 0;
    bool m_failed = false;
};

// Largest bytecode the generator writes (branch offsets must reach across it).
// Kept below 3.75 MiB so that no backward popenv offset can look like the
// break-out word (type byte 0xF0).
constexpr uint32_t CODEGEN_MAX_BYTES = 3u * 1024 * 1024;
constexpr int32_t CODEGEN_TYPE_STACK = 1024;

struct CodeLabelFixup {
    CodeLabelFixup* next;
    uint32_t offset;  // byte offset of a branch word
};

struct CodeLabel {
    CodeLabel* outer = nullptr;
    const char* name = "";
    int32_t position = 0;
    CodeLabelFixup* fixups = nullptr;
    bool placed = false;
    int32_t breakCount = 0;

    explicit CodeLabel(const char* labelName = "") : name(labelName) {}
    ~CodeLabel();
    CodeLabel(const CodeLabel&) = delete;
    CodeLabel& operator=(const CodeLabel&) = delete;
};

// A switch whose value is on the interpreter's stack, innermost first: a
// continue that leaves it must pop the value before it branches.
struct CodeGenSwitch {
    CodeGenSwitch* outer;
    int32_t type;
    CodeLabel* continueLabel;  // the continue label current inside the switch
};

struct CodeGen {
    VMWriteBuffer* code = nullptr;
    VMWriteBuffer* lineTable = nullptr;
    int32_t* typeStack = nullptr;
    int32_t depth = 0;
    int32_t capacity = 0;
    int32_t maxDepth = 0;
    CodeLabel* continueLabel = nullptr;
    CodeLabel* breakLabel = nullptr;
    CodeGenSwitch* switches = nullptr;
    CCode* owner = nullptr;  // errors are reported against it
    bool failed = false;
};

void CodeGen_Init(CodeGen* gen, CCode* owner);
void CodeGen_Begin(CodeGen* gen, uint32_t codeCapacity, uint32_t lineTableCapacity);
// False when the tree could not be written (an error was reported).
bool CodeGen_Program(CodeGen* gen, const CodeNode* root);
bool CodeGen_ExpressionCode(CodeGen* gen, const CodeNode* root);
// Hands both buffers over: *code and *lineTable receive them.
void CodeGen_Finish(CodeGen* gen, VMBuffer** code, VMBuffer** lineTable);
// Frees the type stack and any buffer not handed over.
void CodeGen_Destroy(CodeGen* gen);

