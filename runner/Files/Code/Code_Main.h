// Code objects: every piece of game code the runner can run, with whichever
// executable forms exist for it (a natively compiled function, bytecode, a
// parse tree or a folded constant).
#pragma once

#include <cstdint>

#include "Files/Code/Value.h"

class VMBuffer;
struct LinkCodeEntry;

enum : int32_t {
    CODE_PROGRAM = 1,
    CODE_EXPRESSION = 2,
    CODE_CONSTANT = 3,  // an expression that folded to one value
};

struct CCode {
    virtual ~CCode();

    CCode* m_pNext = nullptr;  // the code list of objects made from code entries
    int32_t m_kind = CODE_PROGRAM;
    bool m_compiled = false;
    const char* m_pText = "";  // not owned
    Value m_value;             // the folded constant of kind 3
    VMBuffer* m_pCode = nullptr;
    VMBuffer* m_pLineTable = nullptr;
    const char* m_pSource = nullptr;  // what reports and the debugger show
    char* m_pName = nullptr;
    bool m_ownsName = false;
    int32_t m_index = -1;  // code entry index; -1 for code made from text
    LinkCodeEntry* m_pNative = nullptr;
    bool m_standalone = true;

    const char* GetText() const { return m_pText; }
};

const char* Code_GetText(const CCode* code);
bool Code_IsExpression(const CCode* code);
