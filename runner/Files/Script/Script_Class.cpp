// CScript: loading a script's entry and making its code.
#include "Files/Script/Script_Class.h"

#include <cstdio>
#include <cstring>

#include "Files/Base/Form_Image.h"
#include "Files/Base/Form_State.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_VM.h"
#include "Files/Value/Code_Function.h"
#include "Platform/MemoryManager.h"

namespace {

bool GameIsNative() { return g_Form.link && g_Form.link->codes; }

}  // namespace

// Owns just the code object and the text copy; the native entry belongs to the link record, the
// name to the data file.
CScript::~CScript() {
    delete m_pCode;
    MemoryManager_Free(m_pText);
}

void CScript_Delete(CScript* script) { delete script; }

bool CScript::LoadFromChunk(uint32_t entry) {
    uint32_t name = Form_U32(entry);
    m_pName = name ? Form_String(name) : nullptr;
    delete m_pCode;
    m_pCode = nullptr;
    MemoryManager_Free(m_pText);
    m_pText = nullptr;
    // A text offset in source games, otherwise a code index.
    uint32_t second = Form_U32(entry + 4ull);
    if (Code_GameIsSource()) {
        m_pFormText = second ? Form_String(second) : nullptr;
        m_pText = String_Duplicate(m_pFormText ? m_pFormText : "");
        m_codeIndex = -1;
    } else {
        m_codeIndex = static_cast<int32_t>(second);
    }
    return true;
}

bool CScript::Compile() {
    if (GameIsNative()) {
        LinkRecord* link = g_Form.link;
        // With 10 codes, indices 0 to 9 give an entry; -1 or 10 gives null, yet loading goes on
        // and Execute then runs nothing for this script.
        m_pNative = m_codeIndex >= 0 && m_codeIndex < link->codeCount ? &link->codes[m_codeIndex] : nullptr;
        return true;
    }
    delete m_pCode;
    if (g_Form.hasCode) {
        m_pCode = CCode::CCodeFromEntry(m_codeIndex, false);
        return true;
    }
    m_pCode = CCode::CCodeFromSource(GetText(), false);
    // Noted before compiling, because Script_Prepare asks this object for its origin when Compile
    // fails.
    Code_NoteSourceOrigin(m_pCode, m_pFormText);
    // "Script." takes 7 bytes, the name at most 256, the terminator 1: 264 in all.
    char name[256 + 8];
    std::snprintf(name, sizeof name, "Script.%.256s", GetName());
    return m_pCode->Compile(name);
}
