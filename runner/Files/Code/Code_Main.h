// Code objects: every piece of game code the runner can run, with whichever
// executable forms exist for it (a natively compiled function, bytecode, a
// parse tree or a folded constant).
#pragma once

#include <cstdint>
#include <string>

#include "Files/Base/Form_State.h"
#include "Files/Code/Code_Node.h"
#include "Files/Code/Code_VM.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Value.h"
#include "Platform/Switches.h"

class VMBuffer;
class CInstance;
struct LinkCodeEntry;

enum : int32_t {
    CODE_PROGRAM = 1,
    CODE_EXPRESSION = 2,
    CODE_CONSTANT = 3,  // an expression that folded to one value
};

struct CCode {
    // Code over source text: not in the code list, compiled by Compile.
    static CCode* CCodeFromSource(const char* text, bool expression);
    // Code of entry `entryIndex` of the game: native, or bytecode of the CODE chunk.
    static CCode* CCodeFromEntry(int32_t entryIndex, bool expression);
    CCode() = default;
    virtual ~CCode();
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;

    const char* GetText() const { return m_pText; }
    bool Compile(const char* name);

    CCode* m_pNext = nullptr;  // the code list of objects made from code entries
    CCode* m_pPrev = nullptr;  // its back link, so that a deleted object unlinks at once
    int32_t m_kind = CODE_PROGRAM;
    bool m_compiled = false;
    const char* m_pText = "";  // not owned
    CodeNode m_tree;           // the parse tree of code compiled from text (kept for the tree interpreter)
    Value m_value;             // the folded constant of kind 3
    VMBuffer* m_pCode = nullptr;
    VMBuffer* m_pLineTable = nullptr;
    const char* m_pSource = nullptr;  // what reports and the debugger show
    // The file that source text was read from when the game was made (not owned), or null, and
    // the line of that file where the text's first line stands: a compile error names them.
    const char* m_pSourceFile = nullptr;
    int32_t m_sourceLine = 1;
    // " (FILE, line N)" for an error at line `line` of the text (0: unknown, " (FILE)"), or ""
    // when the text's file is not known.
    std::string DescribeOrigin(int32_t line) const;
    char* m_pName = nullptr;
    bool m_ownsName = false;
    int32_t m_index = -1;  // code entry index; -1 for code made from text
    // The code's place in the profiler's table of names (Code_ProfileId); -1 until it is profiled.
    mutable int32_t m_profileId = -1;
    LinkCodeEntry* m_pNative = nullptr;
    bool m_standalone = true;
};

// The origins of the game's source texts (the SRCL chunk, written by mkform): for a text of the
// data file, the file it was written in and the line there where it starts. Loading replaces the
// table; a text made by code at run time has none.
void Code_LoadSourceOrigins(uint64_t content, uint64_t size);
void Code_FreeSourceOrigins();
// Gives `code` the origin of `formText`, a text of the data file it was copied from (code over the
// data file's own text finds its origin when it is made).
void Code_NoteSourceOrigin(CCode* code, const char* formText);
// The line of its file that a text of the data file starts on (1 when no origin names it).
int32_t Code_SourceOriginLine(const char* formText);

// Every code object made from a code entry, newest first.
extern CCode* g_pCodeList;
extern int32_t g_CodeListCount;

// A game with neither bytecode nor natively compiled code: its code is source
// text, referred to by data-file offsets where code entry indices would stand.
bool Code_GameIsSource();

// Adds a code object for entry `entry` (or, in a game without bytecode or
// native code, for the source text at data-file offset `entry`) to the code
// registry; returns its index there. An entry or a text registered before (as a
// program, or as an expression) gives the index it was given then: its one code
// object serves every instance that names it, and is compiled once.
int32_t Code_AddCode(int32_t entry, bool expression);
// Adds `code` (owned by the registry from then on, may be null) as a registry entry of its own.
int32_t Code_RegisterCode(CCode* code);
// The registry's entry, or null.
CCode* Code_GetCode(int32_t index);
int32_t Code_GetCodeCount();
// Deletes every registered code and empties the registry (shut-down, restart).
void Code_FreeRegistry();
// The id the profiler's marks name a code by: its place in a table of code names kept for the
// process, taken with the code's name the first time the code is profiled (code of every kind:
// of code entries, of source text, made at run time).
int32_t Code_ProfileId(const CCode* code);
// The name of a profiler id: "" for an id the table does not hold or a code without a name.
const char* Code_ProfileName(int32_t id);

// Compiles the code's text (tokens, names, tree, checks and folding, then
// bytecode unless "-oldexec"); false with the error recorded.
bool Code_CompileSource(CCode* code);
// Runs the code's parse tree ("-oldexec"); false when the run failed.
bool Code_ExecuteTree(CInstance* self, CInstance* other, CCode* code, Value* result);

const char* Code_GetText(const CCode* code);
bool Code_IsExpression(const CCode* code);

// Runs a code object for an instance: its native function, its bytecode, or its
// tree when bytecode is off. False when the run failed.
bool Code_Execute(CInstance* self, CInstance* other, CCode* code, Value* result);
// As Code_Execute; a failure is shown without ending the game.
bool Code_ExecuteChecked(CInstance* self, CInstance* other, CCode* code, Value* result);
// The native function Code_Execute calls for an event's code while no profiler marks the run;
// null when the run goes another way (bytecode, the tree, the profiler's marks).
inline LinkEventFunction Code_EventNativeFunction(const CCode* code) {
    if (!code || (code->m_kind != CODE_PROGRAM && code->m_kind != CODE_EXPRESSION) || !code->m_pNative ||
        !code->m_pNative->function || g_VMDebug.profiling || (!g_Switches.useBytecode && code->m_standalone))
        return nullptr;
    return reinterpret_cast<LinkEventFunction>(code->m_pNative->function);
}
// Every other run of an event's code (Code_ExecuteEvent's out-of-line part).
bool Code_ExecuteEventGeneral(CInstance* self, CInstance* other, CCode* code);
// As Code_ExecuteChecked with the result dropped: an event's run. A native event runs in line,
// as Code_Execute runs it: its result would be the real nothing writes, freed unread.
inline bool Code_ExecuteEvent(CInstance* self, CInstance* other, CCode* code) {
    if (LinkEventFunction function = Code_EventNativeFunction(code)) {
        g_ErrorPending = false;
        function(self, other);
        return true;
    }
    return Code_ExecuteEventGeneral(self, other, code);
}
// As Code_Execute; a failure makes the result the text "ERROR".
bool Code_ExecuteForResult(CInstance* self, CInstance* other, CCode* code, Value* result);
