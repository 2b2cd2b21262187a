// Source positions of bytecode: line-table lookups, line numbers with "#line"
// markers, and the text of a source line.
#include <cstring>

#include "Files/Code/Code_VM.h"
#include "Platform/MemoryManager.h"

VMExecContext* VM_CurrentContext = nullptr;

namespace {

// The entry's position clamped into the text: -1 without an entry or text.
int64_t ClampedPosition(const VMDebugEntry* entry, const char* text, size_t* length) {
    if (!entry || !text) return -1;
    *length = std::strlen(text);
    int64_t pos = entry->sourcePosition;
    if (pos > static_cast<int64_t>(*length)) pos = static_cast<int64_t>(*length) - 1;
    return pos;
}

}  // namespace

VMDebugEntry* VM_FindDebugEntry(VMBuffer* lineTable, int32_t codeOffset) {
    if (!lineTable || !lineTable->m_pBuffer) return nullptr;
    auto* entries = reinterpret_cast<VMDebugEntry*>(lineTable->m_pBuffer);
    uint32_t count = lineTable->m_size / sizeof(VMDebugEntry);
    VMDebugEntry* found = nullptr;
    for (uint32_t i = 0; i < count && entries[i].codeOffset <= codeOffset; ++i) found = &entries[i];
    return found;
}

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
                long n = 0;
                while (*number >= '0' && *number <= '9' && n < 100000000) n = n * 10 + (*number++ - '0');
                if (markerName) {
                    size_t nameLength = static_cast<size_t>(end - name);
                    *markerName = static_cast<char*>(MemoryManager_Alloc(nameLength + 1, __FILE__, __LINE__, false));
                    std::memcpy(*markerName, name, nameLength);
                    (*markerName)[nameLength] = 0;
                }
                return static_cast<int>(n) + count - 1;
            }
            ++count;
        }
        --p;
        while (p > 0 && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80) --p;
    }
    return count + 1;
}

const char* VM_GetSourceLineText(const VMDebugEntry* entry, const char* text) {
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
