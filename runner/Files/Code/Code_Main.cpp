// Code objects.
#include "Files/Code/Code_Main.h"

#include "Files/Code/Code_VM.h"
#include "Platform/MemoryManager.h"

CCode::~CCode() {
    Value_Free(&m_value);
    if (m_ownsName) MemoryManager_Free(m_pName);
}

const char* Code_GetText(const CCode* code) { return code ? code->GetText() : nullptr; }
bool Code_IsExpression(const CCode* code) { return code && code->m_kind != CODE_PROGRAM; }
