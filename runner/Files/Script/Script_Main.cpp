// The script table.
#include "Files/Script/Script_Main.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Base/Common.h"
#include "Files/Base/Form_Image.h"
#include "Files/Base/Form_State.h"
#include "Files/Base/NameIndex.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_VM.h"
#include "Files/Script/Script_Class.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Value.h"
#include "Platform/MemoryManager.h"

namespace {

CScript** g_Scripts = nullptr;
char** g_ScriptNames = nullptr;  // owned copies, by index
int32_t g_ScriptCount = 0;

// The names of the filled slots: the first slot of a name wins.
NameIndex g_ScriptIndex;
void FillScriptIndex(NameIndex& index) {
    for (int32_t i = 0; i < g_ScriptCount; ++i)
        if (g_Scripts[i]) index.AddFirst(g_ScriptNames[i], i);
}

void FreeTable() {
    g_ScriptIndex.MarkStale();
    for (int32_t i = 0; i < g_ScriptCount; ++i) {
        CScript_Delete(g_Scripts[i]);
        MemoryManager_Free(g_ScriptNames[i]);
    }
    MemoryManager_Free(g_Scripts);
    MemoryManager_Free(g_ScriptNames);
    g_Scripts = nullptr;
    g_ScriptNames = nullptr;
    g_ScriptCount = 0;
}

}  // namespace

void Script_Init() { FreeTable(); }
void Script_Free() { FreeTable(); }
void Script_Shutdown() { FreeTable(); }

bool Script_Load(uint32_t content, uint32_t /*size*/) {
    FreeTable();
    uint32_t count = Form_Count(content, 4);
    g_Scripts =
        static_cast<CScript**>(MemoryManager_Alloc(sizeof(CScript*) * (count ? count : 1), __FILE__, __LINE__, true));
    g_ScriptNames =
        static_cast<char**>(MemoryManager_Alloc(sizeof(char*) * (count ? count : 1), __FILE__, __LINE__, true));
    g_ScriptCount = static_cast<int32_t>(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = Form_U32(content + 4ull + 4ull * i);
        if (entry == 0) continue;
        if (!Form_InImage(entry, 8)) Form_Corrupt("a script entry lies outside the file");
        auto* script = new CScript();
        g_Scripts[i] = script;  // owned before it is read
        script->LoadFromChunk(entry);
        g_ScriptNames[i] = String_Duplicate(script->m_pName);
    }
    g_ScriptIndex.MarkStale();
    return true;
}

bool Script_Prepare() {
    for (int32_t i = 0; i < g_ScriptCount; ++i) {
        CScript* script = g_Scripts[i];
        if (!script || script->Compile()) continue;
        const CCode* code = script->GetCode();
        const std::string text = std::string("COMPILATION ERROR in Script: ") + script->GetName() +
                                 (code ? code->DescribeOrigin(g_ErrorPendingLine) : "") + "\n" +
                                 (g_ErrorPendingText ? g_ErrorPendingText : "");
        Error_ShowCompile(text.c_str(), true);
        return false;
    }
    return true;
}

int32_t Script_GetCount() { return g_ScriptCount; }

bool Script_Exists(int32_t index) { return index >= 0 && index < g_ScriptCount && g_Scripts[index]; }

const char* Script_GetName(int32_t index) {
    if (!Script_Exists(index) || !g_ScriptNames[index]) return "<undefined>";
    return g_ScriptNames[index];
}

int32_t Script_Find(const char* name) {
    if (!name) return -1;
    return g_ScriptIndex.Find(name, FillScriptIndex);
}

CScript* Script_Get(int32_t index) { return index >= 0 && index < g_ScriptCount ? g_Scripts[index] : nullptr; }

namespace {

// Script_Execute; with `take` the arguments other than arrays move into the
// slots (their payload is the slot's and they are left a real 0), so a string
// the caller made for the call is not copied.
bool Execute(int32_t index, CInstance* self, CInstance* other, int argc, Value* result, Value* args, bool take) {
    if (!Script_Exists(index)) return false;
    CScript* script = g_Scripts[index];
    // The argument slots hold 16 values: more arguments are not passed.
    if (argc < 0 || !args) argc = 0;
    if (argc > SCRIPT_ARGUMENT_COUNT) argc = SCRIPT_ARGUMENT_COUNT;

    // Only the slots in use are saved and cleared: those from `used` on hold
    // a real 0 already (TScriptArguments).
    Value* slots = ScriptArguments.values;
    alignas(Value) uint8_t aside[sizeof(Value) * SCRIPT_ARGUMENT_COUNT];
    auto* saved = reinterpret_cast<Value*>(aside);
    const int32_t savedUsed = ScriptArguments.used;
    std::memcpy(static_cast<void*>(saved), slots, sizeof(Value) * static_cast<size_t>(savedUsed));
    for (int k = 0; k < savedUsed; ++k) slots[k] = Value();
    for (int k = 0; k < argc; ++k) {
        if (take && args[k].Kind() != VALUE_ARRAY) {
            // Payload and kind; the slot keeps its own flags, as a copy does.
            slots[k].v64 = args[k].v64;
            slots[k].kind = args[k].kind;
            args[k].v64 = 0;
            args[k].kind = VALUE_REAL;
        } else {
            Value_Copy(&slots[k], &args[k]);
        }
    }
    ScriptArguments.used = argc;

    bool ok = true;
    if (CCode* code = script->GetCode()) {
        ok = Code_ExecuteForResult(self, other, code, result);
        if (!ok) {
            const char* previous = g_ErrorPendingText ? g_ErrorPendingText : "";
            char text[1024];
            std::snprintf(text, sizeof text, "In script %s:\n%s", Script_GetName(index), previous);
            String_Assign(&g_ErrorPendingText, text);
        }
    } else if (LinkCodeEntry* native = script->GetNative(); native && native->function) {
        Value* pointers[SCRIPT_ARGUMENT_COUNT];
        for (int k = 0; k < SCRIPT_ARGUMENT_COUNT; ++k) pointers[k] = &ScriptArguments.values[k];
        // Compiled code may write any slot through these.
        ScriptArguments.used = SCRIPT_ARGUMENT_COUNT;
        reinterpret_cast<LinkScriptFunction>(native->function)(self, other, result, argc, pointers);
    }

    // The slots the run used are released; the caller's come back and the
    // rest are a real 0 again.
    const int32_t used = ScriptArguments.used;
    for (int k = 0; k < used; ++k) Value_Release(&slots[k]);
    std::memcpy(static_cast<void*>(slots), saved, sizeof(Value) * static_cast<size_t>(savedUsed));
    for (int k = savedUsed; k < used; ++k) slots[k] = Value();
    ScriptArguments.used = savedUsed;
    return ok;
}

}  // namespace

bool Script_Execute(int32_t index, CInstance* self, CInstance* other, int argc, Value* result, Value* args) {
    return Execute(index, self, other, argc, result, args, false);
}

bool Script_ExecuteTaking(int32_t index, CInstance* self, CInstance* other, int argc, Value* result, Value* args) {
    return Execute(index, self, other, argc, result, args, true);
}
