// Variables: the built-in variable table, user variable names and ids,
// variable lists, global variables, and access by id, by target and by slot.
//
// Ids below 10000 are rows of the built-in variable table; user variables take
// ids from 100000 (100000 + the position of the name).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Files/Value/Value.h"

class CInstance;
class IBuffer;
struct tagIConsole;

constexpr int32_t VARIABLE_BUILTIN_LIMIT = 10000;
constexpr int32_t VARIABLE_USER_BASE = 100000;
constexpr int32_t BUILTIN_VARIABLE_ROWS = 500;

using TGetVarRoutine = bool (*)(CInstance* self, int32_t arrayIndex, Value* out);
using TSetVarRoutine = bool (*)(CInstance* self, int32_t arrayIndex, Value* value);

struct BuiltinVariable {
    char* name;
    TGetVarRoutine getter;
    TSetVarRoutine setter;
    bool canSet;
};

extern BuiltinVariable g_BuiltinVariables[BUILTIN_VARIABLE_ROWS];
extern int32_t g_BuiltinVariableCount;

void Variable_AddBuiltIn(const char* name, TGetVarRoutine getter, TSetVarRoutine setter, bool unused = false);
// 0 when row `id` is the instance's x (read as its float position, written
// through CInstance::SetPosition), 1 when it is y, else -1: the interpreter
// reads and writes these two in place of calling the row's routines.
int32_t Variable_PositionAxis(int32_t id);
int32_t Variable_FindBuiltIn(const char* name);
// The rows were reset or renamed outside Variable_AddBuiltIn: names are found afresh.
void Variable_BuiltInNamesChanged();
const char* Variable_GetBuiltInName(int32_t index);
bool Variable_GetValue(CInstance* instance, int32_t id, int32_t arrayIndex, Value* out);
bool Variable_SetValue(CInstance* instance, int32_t id, int32_t arrayIndex, Value* value);
void Variable_FreeAll();

int32_t Code_Variable_FindOrAdd(const char* name);
int32_t Code_Variable_FindUser(const char* name);
int32_t Code_Variable_Find(const char* name);
const char* Code_Variable_GetName(int32_t id);
// Whether the id names a user variable (one with a name).
bool Code_Variable_IsUser(int32_t id);

// A small hash map from variable id to Value. Its order (what copies, saves and
// dumps walk) is that of 64 chains by id modulo 64, newest first in each. Nodes
// come from one free list shared by every list and are never returned to the
// heap. A list of few variables keeps 8 chains (one cache line, not eight)
// inside the list itself, beside the words a look-up reads first, and takes 64
// from the heap when it holds 16 variables.
class alignas(64) CVariableList {
public:
    static constexpr int BUCKETS = 64;       // the chains of the order
    static constexpr int SMALL_BUCKETS = 8;  // the chains of a list of few variables
    // What a look-up reads (the chain's link, the value, the id) comes first:
    // in the first 32 bytes, which a node of the memory manager's usual place
    // (32 bytes into a line) holds in one line.
    struct Node {
        Node* nextInBucket;
        Value value;
        int32_t id;
        Node* nextInAll;  // also the free list's link
    };

    CVariableList();
    virtual ~CVariableList();
    CVariableList(const CVariableList&) = delete;
    CVariableList& operator=(const CVariableList&) = delete;

    void Clear();
    bool Exists(int32_t id) const;
    bool Get(int32_t id, int32_t arrayIndex, Value* out);
    void Set(int32_t id, int32_t arrayIndex, Value* value);
    // Set from a value the caller is done with: a string assigned whole moves
    // into the variable (value is left a real 0) instead of being copied.
    void SetTaking(int32_t id, int32_t arrayIndex, Value* value);
    void Add(int32_t id);
    void CopyFrom(const CVariableList* other);
    void Serialise(IBuffer* buffer) const;
    // False when the stored list is truncated or corrupt.
    bool Deserialise(IBuffer* buffer);
    void Dump(tagIConsole* console) const;
    // Calls visit(user, id, value) for every variable in the list's storage order.
    void Visit(void (*visit)(void* user, int32_t id, const Value* value), void* user) const;
    int32_t Count() const { return m_count; }
    // The node's value, or null. Inline: the interpreter's fast loop asks it per access.
    Value* Find(int32_t id) const {
        for (Node* n = m_buckets[static_cast<uint32_t>(id) & m_mask]; n; n = n->nextInBucket)
            if (n->id == id) return &n->value;
        return nullptr;
    }
    // Asks the caches for the list's chains (the whole block) and its newest
    // variable, ahead of the look-ups that will read them (the step pass asks
    // for them an instance ahead).
    void PrefetchChains() const {
        __builtin_prefetch(m_buckets);
        __builtin_prefetch(m_buckets + m_mask);
        __builtin_prefetch(m_all);
    }

private:
    Node* NewNode(int32_t id);
    // Calls f(node) for every node in the list's order.
    template <typename F>
    void ForEachInOrder(F f) const;
    // From SMALL_BUCKETS chains to BUCKETS, each chain's order kept.
    void Grow();
    Node** m_buckets = m_small;  // m_mask + 1 chains: m_small, then the heap's once grown
    Node* m_all = nullptr;
    int32_t m_count = 0;
    uint32_t m_mask = SMALL_BUCKETS - 1;  // the number of chains - 1
    Node* m_small[SMALL_BUCKETS] = {};
};

// Globals.
extern CVariableList* g_GlobalVariables;
void Variable_InitGlobals();
bool Variable_GlobalGet(int32_t id, int32_t arrayIndex, Value* out);
void Variable_GlobalSet(int32_t id, int32_t arrayIndex, Value* value);
// One flag per user variable id (from VARIABLE_USER_BASE): declared globalvar.
extern uint8_t* g_GlobalVarFlags;
extern int32_t g_GlobalVarFlagCount;
// Inline: the interpreter's fast loop asks it whenever it looks a variable up.
inline bool Variable_IsGlobalVar(int32_t id) {
    if (id < VARIABLE_USER_BASE) return false;
    const int64_t i = static_cast<int64_t>(id) - VARIABLE_USER_BASE;
    return i < g_GlobalVarFlagCount && g_GlobalVarFlags[i] != 0;
}
void Variable_DeclareGlobalVar(int32_t id);
void Variable_SerialiseGlobals(IBuffer* buffer);
// Replaces the globals only when the whole part reads.
bool Variable_DeserialiseGlobals(IBuffer* buffer);
// The two halves of it: reading into a list of the caller's, then putting that
// list (which the globals then own) and the globalvar flags in place.
bool Variable_ReadGlobals(IBuffer* buffer, CVariableList* list, std::vector<uint8_t>* flags);
void Variable_TakeGlobals(CVariableList* list, const std::vector<uint8_t>& flags);

// Access by target: -3 all instances of the current room, ids from 100000,
// object indices 0 .. 99999; other negative targets name nothing.
bool Variable_GetByTarget(int32_t target, int32_t id, int32_t arrayIndex, Value* out);
bool Variable_SetByTarget(int32_t target, int32_t id, int32_t arrayIndex, Value* value);
bool Variable_GetSlotByTarget(int32_t target, int32_t slot, int32_t arrayIndex, Value* out);
bool Variable_SetSlotByTarget(int32_t target, int32_t slot, int32_t arrayIndex, Value* value);

void Value_DebugPrint(tagIConsole* console, const Value* value);

// variable_global_* and variable_local_*.
void InitVariableFunctions();

// Registers every built-in variable in its fixed order.
void Variable_InitBuiltIns();
// The room change that setting `room` asks for (Command_RoomGoto): the game loop,
// above the variables, installs it as the program starts; not installed, the
// setting changes nothing.
void Variable_SetRoomChange(void (*roomGoto)(int32_t room));
// Registers the platform's six read-only variables (os_type, os_device, os_version,
// os_browser, browser_width, browser_height), in that order, after the game's own
// rows; the platform built-ins implement it (Files/Function/Vovo_Functions.cpp).
void InitVovoVariables();
// The folder of the game file as given (up to and including its last '/', else
// its last '\\'), which `working_directory` reads and the file-name mappings
// try. Empty without a separator or when the separator is the first character;
// once set it is kept.
void Variable_InitWorkingDirectory(const std::string& gameFile);
