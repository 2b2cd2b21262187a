// Source positions of bytecode: line-table lookups, line numbers with "#line"
// markers, and the text of a source line.
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Code/Code_VM.h"
#include "Platform/MemoryManager.h"

// Maps bytecode offsets back to source lines and prints bytecode as a readable listing. An offset
// goes through the line table to a debug entry, and the entry's source position then gives either
// a line number, found by walking back through the text, or the text of that line. The listing
// half decodes one instruction word at a time, prints it with its operand and returns the offset
// of the next, which drives the dump loop. The global holds the context of the running bytecode,
// from which the error report takes its table, offset and source.
VMExecContext* VM_CurrentContext = nullptr;

namespace {

// The entry's position clamped into the text: -1 without an entry or text.
int64_t ClampedPosition(const VMDebugEntry* entry, const char* text, size_t* length) {
    if (!entry || !text) return -1;
    *length = std::strlen(text);
    int64_t pos = entry->sourcePosition;
    // A position past the end moves back to the last character. With an empty text that gives -1,
    // which both callers treat as an unknown position.
    if (pos > static_cast<int64_t>(*length)) pos = static_cast<int64_t>(*length) - 1;
    return pos;
}

}  // namespace

// Relies on the entries being sorted by rising codeOffset: the scan stops at the first one beyond
// the offset and returns the one before it. With entries at 0, 8 and 20, offset 12 yields the
// entry at 8. The result points into the table's buffer, and is null when even the first entry
// lies beyond the offset.
VMDebugEntry* VM_FindDebugEntry(VMBuffer* lineTable, int32_t codeOffset) {
    if (!lineTable || !lineTable->m_pBuffer) return nullptr;
    auto* entries = reinterpret_cast<VMDebugEntry*>(lineTable->m_pBuffer);
    uint32_t count = lineTable->m_size / sizeof(VMDebugEntry);
    VMDebugEntry* found = nullptr;
    for (uint32_t i = 0; i < count && entries[i].codeOffset <= codeOffset; ++i) found = &entries[i];
    return found;
}

// Walks back from the position counting newlines until it meets a "#line" marker or the start of
// the text. *markerName is written only when a marker is found, so the caller must set it to null
// first, and it then owns the string and releases it with MemoryManager_Free.
int VM_GetLineNumber(const VMDebugEntry* entry, const char* text, char** markerName) {
    size_t length = 0;
    int64_t pos = ClampedPosition(entry, text, &length);
    if (pos < 0) return -1;
    if (pos == 0) return 1;
    int count = 0;
    for (int64_t p = pos; p > 0;) {
        if (text[p] == '\n') {
            // A marker needs all six of its bytes inside the text.
            if (static_cast<size_t>(p) + 7 <= length && std::strncmp(text + p + 1, "#line ", 6) == 0) {
                const char* name = text + p + 7;
                const char* end = name;
                while (*end && *end != ' ' && *end != '\t' && *end != '\n' && *end != '\r') ++end;
                const char* number = end;
                while (*number == ' ' || *number == '\t') ++number;
                // The bound ends the loop after at most nine significant digits, so n stays below
                // 1000000000 and fits the int returned.
                long n = 0;
                while (*number >= '0' && *number <= '9' && n < 100000000) n = n * 10 + (*number++ - '0');
                if (markerName) {
                    size_t nameLength = static_cast<size_t>(end - name);
                    *markerName = static_cast<char*>(MemoryManager_Alloc(nameLength + 1, __FILE__, __LINE__, false));
                    std::memcpy(*markerName, name, nameLength);
                    (*markerName)[nameLength] = 0;
                }
                // The count holds the newlines passed since the marker, including the one that
                // ends the marker's own line, hence the minus one. After "#line foo 10" the next
                // line gives 10 + 1 - 1 = 10, the one after it 11.
                return static_cast<int>(n) + count - 1;
            }
            ++count;
        }
        // Steps back a whole UTF-8 character: continuation bytes have the form 10xxxxxx and are
        // skipped.
        --p;
        while (p > 0 && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80) --p;
    }
    return count + 1;
}

const char* VM_GetSourceLineText(const VMDebugEntry* entry, const char* text) {
    // One shared buffer serves all calls, so the returned text lasts until the next call and must
    // be used or copied before then. Lines longer than 255 bytes are cut.
    static char line[256];
    size_t length = 0;
    int64_t pos = ClampedPosition(entry, text, &length);
    if (pos < 0) return "<unknown source line>";
    int64_t start = pos;
    while (start > 0 && text[start - 1] != '\n') --start;
    size_t n = 0;
    for (const char* p = text + start; *p && *p != '\r' && *p != '\n' && n < sizeof line - 1; ++p) line[n++] = *p;
    line[n] = 0;
    return line;
}

// ---- Listings ---------------------------------------------------------------------------

#include <cinttypes>

#include "Files/Base/Console.h"
#include "Files/Base/Form_State.h"
#include "Files/Code/Code_Bytecode.h"
#include "Files/Value/Code_Function.h"
#include "Files/Variable/Variable_Main.h"

const char* VM_OpcodeName(uint8_t top) {
    static const char* const arithmetic[] = {"conv", "mul", "div", "rem", "mod", "add", "sub",
                                             "and",  "or",  "xor", "neg", "not", "shl", "shr",
                                             "slt",  "sle", "seq", "sne", "sge", "sgt"};
    // The table starts at opcode 3, so 3 gives "conv" and 22 the last entry, "sgt".
    if (top >= 3 && top <= 22) return arithmetic[top - 3];
    switch (top) {
        case 65: return "pop";
        case 130: return "dup";
        case 157: return "ret";
        case 158: return "exit";
        case 159: return "popz";
        case 183: return "b";
        case 184: return "bt";
        case 185: return "bf";
        case 187: return "pushenv";
        case 188: return "popenv";
        case 192: return "push";
        case 218: return "call";
        case 255: return "break";
        default: return "unknown";
    }
}

const char* VM_TypeSuffix(uint8_t type) {
    static const char* const suffixes[] = {".d", ".f", ".i", ".l", ".b", ".v", ".s"};
    if (type <= VM_TYPE_STRING) return suffixes[type];
    return type == VM_TYPE_SHORT ? ".e" : "";
}

// Prints one instruction and returns the offset after it. At least four bytes must be readable at
// the offset; a size of UINT32_MAX means the end is unknown and turns the operand check off.
uint32_t VM_DumpInstruction(const uint8_t* base, uint32_t offset, tagIConsole* console, uint32_t size) {
    uint32_t word;
    std::memcpy(&word, base + offset, 4);
    const uint8_t top = VM_TopByte(word), t1 = VM_Type1(word), t2 = VM_Type2(word);
    uint32_t operandSize = VM_OperandBytes(word);
    // An operand cut off by the end of the code is not read.
    if (size != UINT32_MAX && (static_cast<uint64_t>(offset) + 4 + operandSize > size)) operandSize = 0;
    char line[512];
    int n = std::snprintf(line, sizeof line, "%08x : ", offset);
    // The address takes 11 columns and each byte two, so an instruction with an eight-byte operand
    // fills 11 + 24 = 35 columns, one short of the mnemonic's column.
    for (uint32_t k = 0; k < 4 + operandSize; ++k) n += std::snprintf(line + n, sizeof line - n, "%02x", base[offset + k]);
    while (n < 36) line[n++] = ' ';
    n += std::snprintf(line + n, sizeof line - n, "%s", VM_OpcodeName(top));
    // Bits 0x80 and 0x20 choose the suffixes: "push" (0xC0) shows one type, "pop" (0x41) shows
    // two, and "b" (0xB7) shows none.
    if ((top & 0xA0) == 0x80) n += std::snprintf(line + n, sizeof line - n, "%s", VM_TypeSuffix(t1));
    else if ((top & 0xA0) == 0)
        n += std::snprintf(line + n, sizeof line - n, "%s%s", VM_TypeSuffix(t1), VM_TypeSuffix(t2));
    while (n < 46 && n < static_cast<int>(sizeof line) - 1) line[n++] = ' ';
    line[n] = 0;
    const uint8_t* operand = base + offset + 4;
    std::string text;
    char buffer[128];
    if ((top & VM_FLAG_OPERAND) && operandSize > 0) {
        switch (t1) {
            case VM_TYPE_DOUBLE: {
                double d;
                std::memcpy(&d, operand, 8);
                std::snprintf(buffer, sizeof buffer, "%f", d);
                text = buffer;
                break;
            }
            case VM_TYPE_FLOAT: {
                float f;
                std::memcpy(&f, operand, 4);
                std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(f));
                text = buffer;
                break;
            }
            case VM_TYPE_INT: {
                int32_t i;
                std::memcpy(&i, operand, 4);
                // A call is shown by name when its id lies in the built-in table; other ids, such
                // as scripts, stay numbers.
                if (top == VM_TOP_CALL && i >= 0 && i < FUNCTION_SCRIPT_BASE && i < g_BuiltinFunctionCount) {
                    text = g_BuiltinFunctions[i].name;
                } else {
                    std::snprintf(buffer, sizeof buffer, "%d", i);
                    text = buffer;
                }
                break;
            }
            case VM_TYPE_LONG: {
                int64_t l;
                std::memcpy(&l, operand, 8);
                std::snprintf(buffer, sizeof buffer, "%" PRId64, l);
                text = buffer;
                break;
            }
            case VM_TYPE_BOOL: {
                int32_t b;
                std::memcpy(&b, operand, 4);
                text = b == 1 ? "true" : "false";
                break;
            }
            case VM_TYPE_VAR: {
                uint32_t ref;
                std::memcpy(&ref, operand, 4);
                text = std::string("$") + Code_Variable_GetName(static_cast<int32_t>(ref & VARREF_ID_MASK)) + "$";
                break;
            }
            case VM_TYPE_STRING: {
                uint32_t index;
                std::memcpy(&index, operand, 4);
                const char* s = Form_GetString(index);
                text = std::string("\"") + (s ? s : "") + "\"";
                break;
            }
            default: break;
        }
    } else if ((top & VM_FLAG_OPERAND) && t1 == VM_TYPE_SHORT) {
        // A short operand is held in the instruction word itself, so there are no operand bytes to
        // read.
        std::snprintf(buffer, sizeof buffer, "%d", VM_Field16(word));
        text = buffer;
    } else if (top & VM_FLAG_BRANCH) {
        // Branch distances count four-byte words from the branch's own offset: a distance of 3 at
        // 0x20 shows 0x0000002c, and -2 shows 0x00000018.
        std::snprintf(buffer, sizeof buffer, "0x%08x",
                      static_cast<uint32_t>(static_cast<int64_t>(offset) + 4ll * VM_BranchOffset(word)));
        text = buffer;
    }
    console->Output("%s%s\n", line, text.c_str());
    return offset + VM_InstructionSize(word);
}

void VM_DumpCode(VMBuffer* code, tagIConsole* console) {
    if (!code || !code->m_pBuffer) return;
    // Stops when fewer than four bytes remain, since the instruction word itself could not be read
    // whole.
    for (uint32_t offset = 0; offset + 4 <= code->m_size;)
        offset = VM_DumpInstruction(code->m_pBuffer, offset, console, code->m_size);
}
