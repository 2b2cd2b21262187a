// CScript: one script of the game, a named piece of code that other code calls
// like a function. Its code is a natively compiled function of the link
// record, bytecode of the CODE chunk, or its source text compiled at start-up.
#pragma once

#include <cstdint>

struct CCode;
struct LinkCodeEntry;

class CScript {
public:
    CScript() = default;
    virtual ~CScript();
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    // Reads the SCPT entry at data-file offset `entry`: {name, code index or source text}.
    bool LoadFromChunk(uint32_t entry);
    // Makes the script's code: the native entry, a code object over its
    // bytecode, or its source text compiled ("Script.<name>"). False when the
    // text does not compile (the compiler recorded the error).
    bool Compile();
    CCode* GetCode() const { return m_pCode; }
    LinkCodeEntry* GetNative() const { return m_pNative; }
    // The source text; the empty text when the script has none.
    const char* GetText() const { return m_pText ? m_pText : ""; }
    // The name; "<undefined>" when the entry gave none.
    const char* GetName() const { return m_pName ? m_pName : "<undefined>"; }

    CCode* m_pCode = nullptr;
    LinkCodeEntry* m_pNative = nullptr;
    char* m_pText = nullptr;            // owned; only in games that carry source texts
    const char* m_pFormText = nullptr;  // the text in the data file, by which its origin is found
    int32_t m_codeIndex = -1;
    const char* m_pName = nullptr;  // in the data file
};

// Deletes a script; null is ignored.
void CScript_Delete(CScript* script);
