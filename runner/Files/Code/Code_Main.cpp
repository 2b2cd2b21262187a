// Code objects, the code list and the code registry.
#include "Files/Code/Code_Main.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Base/Form_Image.h"
#include "Files/Base/Form_State.h"
#include "Files/Code/Code_VM.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Platform/MemoryManager.h"

CCode* g_pCodeList = nullptr;
int32_t g_CodeListCount = 0;

namespace {

// Each text of the data file that has a known origin: its file (a string of the data file) and line.
struct SourceOrigin {
    const char* file;
    int32_t line;
};
std::unordered_map<const char*, SourceOrigin> g_SourceOrigins;

CCode** g_CodeRegistry = nullptr;
int32_t g_CodeRegistryCount = 0;
// The registry's entries by what they run: a code entry's index (bytecode or native), or a text
// of the data file (a source game), each of a program or an expression. Placed instances share
// creation codes widely (a row of them with one setting each), and one code of a text serves them
// all: it is compiled once and kept once.
std::unordered_map<int64_t, int32_t> g_RegistryByEntry[2];
std::unordered_map<std::string_view, int32_t> g_RegistryByText[2];
int32_t g_CodeRegistryCapacity = 0;

// A u32 of the debug file, or 0 when it lies outside it.
uint32_t DebugU32(uint64_t offset) {
    if (!g_Form.debugImage || offset + 4 > g_Form.debugImageSize) return 0;
    uint32_t v;
    std::memcpy(&v, g_Form.debugImage + offset, 4);
    return v;
}

// The entry's source text and line table in the debug file, when both are there
// and inside it.
void TakeDebugInfo(CCode* code, int32_t entryIndex) {
    if (!g_Form.debugImage || !g_Form.dbgi || !g_Form.debugScripts) return;
    uint64_t dbgiList = static_cast<uint64_t>(g_Form.dbgi - g_Form.debugImage);
    uint64_t scptList = static_cast<uint64_t>(g_Form.debugScripts - g_Form.debugImage);
    uint32_t table = DebugU32(dbgiList + 4ull * entryIndex);
    uint32_t text = DebugU32(scptList + 4ull * entryIndex);
    if (text == 0 || text >= g_Form.debugImageSize) return;
    const char* source = reinterpret_cast<const char*>(g_Form.debugImage + text);
    if (!std::memchr(source, 0, g_Form.debugImageSize - text)) return;
    code->m_pText = code->m_pSource = source;
    uint32_t words = DebugU32(table);
    if (table != 0 && words > 0 && table + 4ull + 4ull * words <= g_Form.debugImageSize)
        code->m_pLineTable = new VMBuffer(g_Form.debugImage + table + 4, words * 4);
}

}  // namespace

CCode* CCode::CCodeFromSource(const char* text, bool expression) {
    CCode* code = new CCode();
    code->m_kind = expression ? CODE_EXPRESSION : CODE_PROGRAM;
    code->m_pText = text ? text : "";
    code->m_pSource = text;
    Code_NoteSourceOrigin(code, text);
    return code;
}

void Code_NoteSourceOrigin(CCode* code, const char* formText) {
    if (!code || !formText) return;
    if (auto found = g_SourceOrigins.find(formText); found != g_SourceOrigins.end()) {
        code->m_pSourceFile = found->second.file;
        code->m_sourceLine = found->second.line;
    }
}

int32_t Code_SourceOriginLine(const char* formText) {
    if (!formText) return 1;
    const auto found = g_SourceOrigins.find(formText);
    return found == g_SourceOrigins.end() ? 1 : found->second.line;
}

std::string CCode::DescribeOrigin(int32_t line) const {
    if (!m_pSourceFile) return "";
    if (line <= 0) return std::string(" (") + m_pSourceFile + ")";
    return std::string(" (") + m_pSourceFile + ", line " + std::to_string(int64_t(m_sourceLine) + line - 1) + ")";
}

// SRCL: a count, then per text three words: the text's string reference, its file's string
// reference and the line (from 1). An entry naming no text or no file is skipped.
void Code_LoadSourceOrigins(uint64_t content, uint64_t size) {
    g_SourceOrigins.clear();
    if (size < 4) return;
    const uint32_t count = Form_Count(content, 12);
    if (4 + uint64_t(count) * 12 > size) Form_Corrupt("the source origins run past their chunk");
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = content + 4 + uint64_t(i) * 12;
        const char* text = Form_String(Form_U32(at));
        const char* file = Form_String(Form_U32(at + 4));
        const uint32_t line = Form_U32(at + 8);
        if (!text || !file || !*file || line == 0 || line > INT32_MAX) continue;
        g_SourceOrigins.emplace(text, SourceOrigin{file, static_cast<int32_t>(line)});
    }
}

void Code_FreeSourceOrigins() { g_SourceOrigins.clear(); }

CCode* CCode::CCodeFromEntry(int32_t entryIndex, bool expression) {
    CCode* code = new CCode();
    code->m_kind = expression ? CODE_EXPRESSION : CODE_PROGRAM;
    code->m_compiled = true;
    code->m_standalone = false;
    code->m_index = entryIndex;
    code->m_pNext = g_pCodeList;
    if (g_pCodeList) g_pCodeList->m_pPrev = code;
    g_pCodeList = code;
    ++g_CodeListCount;

    LinkRecord* link = g_Form.link;
    if (link && link->codes) {
        if (entryIndex >= 0 && entryIndex < link->codeCount) {
            code->m_pNative = &link->codes[entryIndex];
            code->m_pName = const_cast<char*>(code->m_pNative->name);
        }
        return code;
    }
    if (entryIndex >= 0 && static_cast<uint32_t>(entryIndex) < g_Form.codeCount) {
        uint32_t entry = Form_U32(g_Form.codeList + 4ull * entryIndex);
        if (entry != 0) {
            // The chunk scan checked that the bytecode lies inside the chunk.
            code->m_pName = const_cast<char*>(Form_String(Form_U32(entry)));
            uint32_t size = Form_U32(entry + 4ull);
            code->m_pCode = new VMBuffer(Form_Ptr(entry + 8ull, size), size);
            code->m_pText = nullptr;
            TakeDebugInfo(code, entryIndex);
        }
    }
    return code;
}

CCode::~CCode() {
    // Unlinked through the back link: a game's thousands of code objects are
    // freed in any order without a walk of the list each.
    if (!m_standalone && (m_pPrev || g_pCodeList == this)) {
        (m_pPrev ? m_pPrev->m_pNext : g_pCodeList) = m_pNext;
        if (m_pNext) m_pNext->m_pPrev = m_pPrev;
        m_pNext = m_pPrev = nullptr;
        --g_CodeListCount;
    }
    // Both are released whatever the state: a failed compile leaves a partial tree.
    CodeNode_Clear(&m_tree);
    Value_Free(&m_value);
    if (m_ownsName) MemoryManager_Free(m_pName);
    delete m_pCode;
    delete m_pLineTable;
}

bool CCode::Compile(const char* name) {
    // The name, with every blank of it made '_'.
    if (!name) {
        if (m_ownsName) MemoryManager_Free(m_pName);
        m_pName = nullptr;
        m_ownsName = false;
    } else {
        if (!m_ownsName) m_pName = nullptr;
        String_Assign(&m_pName, name);
        m_ownsName = true;
        for (char* p = m_pName; *p; ++p)
            if (std::isspace(static_cast<unsigned char>(*p))) *p = '_';
    }
    if (m_compiled) {
        Code_ReportError(this, 0, "Internal Error: Recompiling compiled code.");
        return false;
    }
    return Code_CompileSource(this);
}

bool Code_GameIsSource() { return !g_Form.hasCode && !(g_Form.link && g_Form.link->codes); }

int32_t Code_AddCode(int32_t entry, bool expression) {
    // -1 is no code in either form (no text can start at that offset), and no entry.
    if (entry == -1) return -1;
    const bool source = Code_GameIsSource();
    const char* text = source && entry ? Form_String(static_cast<uint32_t>(entry)) : nullptr;
    int32_t* known = nullptr;
    if (source && text) known = &g_RegistryByText[expression].try_emplace(std::string_view(text), -1).first->second;
    else if (!source) known = &g_RegistryByEntry[expression].try_emplace(entry, -1).first->second;
    if (known && *known >= 0) return *known;
    CCode* code = source ? CCode::CCodeFromSource(text, expression) : CCode::CCodeFromEntry(entry, expression);
    const int32_t index = Code_RegisterCode(code);
    if (known) *known = index;
    return index;
}

int32_t Code_RegisterCode(CCode* code) {
    if (g_CodeRegistryCount + 1 > g_CodeRegistryCapacity) {
        int32_t capacity = (g_CodeRegistryCapacity * 3 + 1) / 2;
        if (capacity <= g_CodeRegistryCapacity) capacity = static_cast<int32_t>(g_Form.codeCount);
        if (capacity < g_CodeRegistryCount + 1) capacity = g_CodeRegistryCount + 1;
        g_CodeRegistryCapacity = capacity;
        MemoryManager_SetLengthT(g_CodeRegistry, static_cast<size_t>(capacity), __FILE__, __LINE__);
    }
    g_CodeRegistry[g_CodeRegistryCount] = code;
    return g_CodeRegistryCount++;
}

CCode* Code_GetCode(int32_t index) {
    return index >= 0 && index < g_CodeRegistryCount ? g_CodeRegistry[index] : nullptr;
}

int32_t Code_GetCodeCount() { return g_CodeRegistryCount; }

void Code_FreeRegistry() {
    // The codes point into the load's image and link record: they go with them.
    for (int32_t i = 0; i < g_CodeRegistryCount; ++i) delete g_CodeRegistry[i];
    MemoryManager_Free(g_CodeRegistry);
    g_CodeRegistry = nullptr;
    for (auto& byEntry : g_RegistryByEntry) byEntry.clear();
    for (auto& byText : g_RegistryByText) byText.clear();
    g_CodeRegistryCount = g_CodeRegistryCapacity = 0;
}

namespace {
std::vector<std::string>& ProfileNames() {
    static std::vector<std::string> names;
    return names;
}
}  // namespace

int32_t Code_ProfileId(const CCode* code) {
    if (code->m_profileId < 0) {
        std::vector<std::string>& names = ProfileNames();
        code->m_profileId = static_cast<int32_t>(names.size());
        names.emplace_back(code->m_pName ? code->m_pName : "");
    }
    return code->m_profileId;
}

const char* Code_ProfileName(int32_t id) {
    const std::vector<std::string>& names = ProfileNames();
    return id >= 0 && static_cast<size_t>(id) < names.size() ? names[static_cast<size_t>(id)].c_str() : "";
}

const char* Code_GetText(const CCode* code) { return code ? code->GetText() : nullptr; }
bool Code_IsExpression(const CCode* code) { return code && code->m_kind != CODE_PROGRAM; }
