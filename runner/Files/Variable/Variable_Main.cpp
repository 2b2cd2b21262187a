// Variables.
#include "Files/Variable/Variable_Main.h"

#include <cinttypes>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Base/NameIndex.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Instance_Main.h"
#include "Files/Object/Object_Class.h"
#include "Files/Option/Option_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Platform/MemoryManager.h"
#include "Platform/MemoryManager_Grow.h"
#include "Platform/Process.h"

// Maps variable names to numeric ids and reads, writes, saves and restores the values behind those
// ids. Ids from VARIABLE_BUILTIN_LIMIT up are looked up in a CVariableList, a hash table from id
// to value held by an instance or by the globals; lower ids index the built-in table and go
// through that row's getter or setter. Access by target first picks the instances, then takes the
// same two paths or goes straight to an instance's slots. Saved data holds names instead of ids,
// so a user name must be registered before a load can restore its value.
BuiltinVariable g_BuiltinVariables[BUILTIN_VARIABLE_ROWS];
// Rows below this count are in use, and a row's index is the id of its variable.
int32_t g_BuiltinVariableCount = 0;
// Owned here: whoever replaces the list deletes the old one first, so pointers into it do not
// survive a re-init or a load.
CVariableList* g_GlobalVariables = nullptr;

namespace {

// User variable names by position (id - VARIABLE_USER_BASE); the index finds a
// name's position through a hash, so each lookup costs the same however many
// names there are. The names live as long as the process: ids stay valid.
char** g_UserNames = nullptr;
// Grows by one for each new name and never shrinks, because issued ids are positions in the array.
int32_t g_UserNameCount = 0;
int32_t g_UserNameCapacity = 0;
// The keys are views into the strings g_UserNames points at, so those strings must not be freed or
// edited while the map is in use. Being a function-local static, the map is built on first call
// and is ready even if that comes during static initialisation.
std::unordered_map<std::string_view, int32_t>& UserNameIndex() {
    static std::unordered_map<std::string_view, int32_t> index;
    return index;
}

}  // namespace

// One byte per user variable, indexed by id - VARIABLE_USER_BASE; it is 1 once the name has been
// declared global.
uint8_t* g_GlobalVarFlags = nullptr;
int32_t g_GlobalVarFlagCount = 0;

namespace {
constexpr int32_t GLOBALVAR_INITIAL = 10000;
constexpr int32_t GLOBALVAR_STEP = 1000;

// Nodes released by any list, chained through nextInAll. Clear pushes onto it and NewNode pops
// from it, so a node may serve a different list in its next life.
CVariableList::Node* g_FreeNodes = nullptr;

// The built-in variable names: the first row of a name wins.
NameIndex g_BuiltinVariableNames;
// Handed to Find as the way to refill the index from the table. Rows go in ascending order, so of
// two rows with the same name the lower one answers.
void FillBuiltinVariableNames(NameIndex& index) {
    for (int32_t i = 0; i < g_BuiltinVariableCount; ++i) index.AddFirst(g_BuiltinVariables[i].name, i);
}

void ResizeGlobalVarFlags(int32_t count) {
    if (count <= 0) {
        MemoryManager_Free(g_GlobalVarFlags);
        g_GlobalVarFlags = nullptr;
        g_GlobalVarFlagCount = 0;
        return;
    }
    // Grown bytes are zero; a smaller count keeps the block and zeroes the tail.
    // The block at least doubles when it grows (the count keeps its steps).
    MemoryManager_GrowT(g_GlobalVarFlags, static_cast<size_t>(count), __FILE__, __LINE__);
    // Later growth within the same block exposes these bytes again. Going from 11000 to 10000
    // clears bytes 10000 to 10999, so no old flag reappears when the count rises.
    if (count < g_GlobalVarFlagCount)
        std::memset(g_GlobalVarFlags + count, 0, static_cast<size_t>(g_GlobalVarFlagCount - count));
    g_GlobalVarFlagCount = count;
}

// Bytes left to read in a buffer: every stored record is checked against it, so
// a corrupt count cannot ask for a huge table.
int64_t Remaining(const IBuffer* buffer) { return static_cast<int64_t>(buffer->m_Size) - buffer->m_Position; }

// With fewer than 4 bytes left it returns false and touches neither *out nor the buffer position.
bool ReadS32(IBuffer* buffer, int32_t* out) {
    if (Remaining(buffer) < 4) return false;
    Value v;
    buffer->Read(BUFFER_S32, &v);
    *out = static_cast<int32_t>(Value_ToInt64(&v));
    Value_Free(&v);
    return true;
}

// The number travels as a double, which holds each int32 exactly.
void WriteS32(IBuffer* buffer, int32_t n) {
    Value v;
    v.real = n;
    buffer->Write(BUFFER_S32, &v);
}

// One number carries both kinds of target: values from VARIABLE_USER_BASE up are instance ids,
// smaller non-negative ones are object indices.
bool IsInstanceTarget(int32_t target) { return target >= VARIABLE_USER_BASE; }

// The instance a read by target reaches: the first live one it names.
CInstance* FirstForRead(int32_t target) {
    // Target -3 means the live instances in the current room's active list; other negative targets
    // reach nothing.
    if (target == -3) {
        if (!Run_Room) return nullptr;
        for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext)
            if (i->IsLive()) return i;
        return nullptr;
    }
    if (target < 0) return nullptr;
    // A target naming one instance is decided here, found or not, and never falls through to the
    // object lookup. Only m_marked is tested, while the walks over lists require IsLive.
    if (IsInstanceTarget(target)) {
        CInstance* i = Instance_Lookup(target);
        return i && !i->m_marked ? i : nullptr;  // a deactivated instance is read
    }
    if (CObject* o = Object_Lookup(target))
        for (auto* n = o->m_InstancesRecursive.m_pFirst; n; n = n->m_pNext)
            if (n->m_pItem->IsLive()) return n->m_pItem;
    // The match is on the instance's own object index, so an instance of a child object is not
    // found here under its parent's index.
    for (int32_t k = 0; k < PendingObjectChanges.GetCount(); ++k) {
        CInstance* i = PendingObjectChanges[k];
        if (i->IsLive() && i->m_objectIndex == target) return i;
    }
    for (int32_t k = 0; k < PendingActivationChanges.GetCount(); ++k) {
        CInstance* i = PendingActivationChanges[k];
        if (i->IsLive() && i->m_objectIndex == target) return i;
    }
    return nullptr;
}

// Calls write(instance) for every instance a write by target reaches; the
// number of instances written.
template <typename Write>
int ForEachForWrite(int32_t target, Write write) {
    int written = 0;
    if (target == -3) {
        // The next link is read after write returns, so the callback must leave the current
        // instance linked in this list. The same holds for the object's instance list below.
        if (Run_Room)
            for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext)
                if (i->IsLive()) {
                    write(i);
                    ++written;
                }
        return written;
    }
    if (target < 0) return 0;
    if (IsInstanceTarget(target)) {
        CInstance* i = Instance_Lookup(target);
        if (i && !i->m_marked) {
            write(i);
            ++written;
        }
        return written;
    }
    if (CObject* o = Object_Lookup(target))
        for (auto* n = o->m_InstancesRecursive.m_pFirst; n; n = n->m_pNext)
            if (n->m_pItem->IsLive()) {
                write(n->m_pItem);
                ++written;
            }
    for (int32_t k = 0; k < PendingObjectChanges.GetCount(); ++k) {
        CInstance* i = PendingObjectChanges[k];
        if (i->IsLive() && i->m_objectIndex == target) {
            write(i);
            ++written;
        }
    }
    return written;
}

}  // namespace

// ---- Built-in variable table ---------------------------------------------

void Variable_AddBuiltIn(const char* name, TGetVarRoutine getter, TSetVarRoutine setter, bool) {
    // A full table drops the new row after reporting it; the rows already present keep their ids.
    if (g_BuiltinVariableCount >= BUILTIN_VARIABLE_ROWS) {
        Main_MessageBox("INTERNAL ERROR: Adding too many variables");
        return;
    }
    BuiltinVariable& row = g_BuiltinVariables[g_BuiltinVariableCount++];
    String_Assign(&row.name, name);
    row.getter = getter;
    row.setter = setter;
    // Without a setter the variable is read-only, and Variable_SetValue refuses it.
    row.canSet = setter != nullptr;
    // A stale index is refilled from the whole table at the next look-up, which will include this
    // row, so only an up-to-date index needs the single entry. The count has already moved on,
    // hence the minus one: the first row leaves it at 1 and is indexed as 0.
    if (!g_BuiltinVariableNames.IsStale()) g_BuiltinVariableNames.AddFirst(row.name, g_BuiltinVariableCount - 1);
}

// To be called after names in the table are changed in place, since the index would otherwise keep
// answering for the old ones.
void Variable_BuiltInNamesChanged() { g_BuiltinVariableNames.MarkStale(); }

int32_t Variable_FindBuiltIn(const char* name) {
    if (!name) return -1;
    return g_BuiltinVariableNames.Find(name, FillBuiltinVariableNames);
}

// Gives printable text for a bad index or an empty row too, so the result can go straight into a
// message.
const char* Variable_GetBuiltInName(int32_t index) {
    if (index < 0 || index >= g_BuiltinVariableCount || !g_BuiltinVariables[index].name)
        return "<unknown built-in variable>";
    return g_BuiltinVariables[index].name;
}

// For a built-in id that has no getter the result is false and out is left alone. For the other
// ids out is always filled, even when the result is false.
bool Variable_GetValue(CInstance* instance, int32_t id, int32_t arrayIndex, Value* out) {
    if (id >= VARIABLE_BUILTIN_LIMIT) {
        // An instance that keeps its variables in slots has no list: the
        // variable reads as unset.
        if (!instance || !instance->m_pVariables) {
            // Whatever out held, such as a string, is released before its fields are overwritten.
            Value_Free(out);
            // With the option off an unset variable reads as 0 and counts as success. With it on,
            // the marker number is stored and false tells the caller the read failed.
            // CVariableList::Get answers a missing id in the same way.
            if (!g_GameOptions.unsetVariableOption) {
                out->real = 0.0;
                out->kind = VALUE_REAL;
                return true;
            }
            out->real = 12345678.9;
            out->kind = VALUE_REAL;
            return false;
        }
        return instance->m_pVariables->Get(id, arrayIndex, out);
    }
    if (id < 0 || id >= g_BuiltinVariableCount || !g_BuiltinVariables[id].getter) return false;
    return g_BuiltinVariables[id].getter(instance, arrayIndex, out);
}

// False means nothing could be written: no list, an id outside the table, or a read-only row.
// Otherwise a built-in returns its setter's own answer.
bool Variable_SetValue(CInstance* instance, int32_t id, int32_t arrayIndex, Value* value) {
    if (id >= VARIABLE_BUILTIN_LIMIT) {
        // Nothing is written without a list: report it.
        if (!instance || !instance->m_pVariables) return false;
        instance->m_pVariables->Set(id, arrayIndex, value);
        return true;
    }
    if (id < 0 || id >= g_BuiltinVariableCount) return false;
    const BuiltinVariable& row = g_BuiltinVariables[id];
    // Both are tested, so clearing canSet makes a row read-only even if it still has a setter.
    if (!row.canSet || !row.setter) return false;
    return row.setter(instance, arrayIndex, value);
}

// The rows, the globals and the global flags go; user names stay, so ids already stored elsewhere
// keep their meaning. Resetting each row to a blank one leaves the table ready to be filled again
// from row 0.
void Variable_FreeAll() {
    for (BuiltinVariable& row : g_BuiltinVariables) {
        MemoryManager_Free(row.name);
        row = BuiltinVariable{};
    }
    g_BuiltinVariableCount = 0;
    g_BuiltinVariableNames.Reset();
    delete g_GlobalVariables;
    g_GlobalVariables = nullptr;
    ResizeGlobalVarFlags(0);
}

// ---- User variable names --------------------------------------------------

int32_t Code_Variable_FindUser(const char* name) {
    // A pure look-up: an unknown name gives -1 and is not registered. Deserialise depends on that
    // to tell known variables from unknown ones. A name at position 5 gives VARIABLE_USER_BASE +
    // 5.
    if (!name) return -1;
    const auto& index = UserNameIndex();
    auto found = index.find(std::string_view(name));
    return found == index.end() ? -1 : VARIABLE_USER_BASE + found->second;
}

// The same name always yields the same id, as a new position is handed out only when the look-up
// fails.
int32_t Code_Variable_FindOrAdd(const char* name) {
    if (!name) return -1;
    int32_t id = Code_Variable_FindUser(name);
    if (id >= 0) return id;
    if (g_UserNameCount == g_UserNameCapacity) {
        // Capacity starts at 256 and doubles, so the 257th name makes room for 512. Only the array
        // of pointers may move; the strings stay put and the map's views into them remain valid.
        g_UserNameCapacity = g_UserNameCapacity ? g_UserNameCapacity * 2 : 256;
        MemoryManager_SetLengthT(g_UserNames, static_cast<size_t>(g_UserNameCapacity), __FILE__, __LINE__);
    }
    char* copy = String_CopyName(name);
    g_UserNames[g_UserNameCount] = copy;
    // The key must view the private copy, because the caller's string may be gone after this call.
    UserNameIndex().emplace(std::string_view(copy), g_UserNameCount);
    // The increment comes last: the array slot, the map entry and the returned id all use the old
    // count.
    return VARIABLE_USER_BASE + g_UserNameCount++;
}

// Built-in names take precedence, so a name found in the built-in table is not registered as a
// user variable here. A null name gives -1 from both steps.
int32_t Code_Variable_Find(const char* name) {
    int32_t builtin = Variable_FindBuiltIn(name);
    return builtin >= 0 ? builtin : Code_Variable_FindOrAdd(name);
}

// The text belongs to the name tables; callers must not free it.
const char* Code_Variable_GetName(int32_t id) {
    if (id < VARIABLE_USER_BASE) return Variable_GetBuiltInName(id);
    int32_t i = id - VARIABLE_USER_BASE;
    return i < g_UserNameCount ? g_UserNames[i] : "<unknown variable>";
}

bool Code_Variable_IsUser(int32_t id) { return id >= VARIABLE_USER_BASE && id - VARIABLE_USER_BASE < g_UserNameCount; }

// ---- CVariableList ----------------------------------------------------------

static_assert(offsetof(CVariableList::Node, id) + sizeof(int32_t) <= 32,
              "a look-up's fields in a node's first 32 bytes");

CVariableList::CVariableList() = default;

// Clear hands the nodes back to the shared free list. The bucket array is freed only if it was
// allocated, as m_small is part of the object itself.
CVariableList::~CVariableList() {
    Clear();
    if (m_buckets != m_small) MemoryManager_Free(m_buckets);
}

// Links a blank node for id and returns it. It does not look for an existing node, so callers
// check with Find first or start from a cleared list.
CVariableList::Node* CVariableList::NewNode(int32_t id) {
    Node* node = g_FreeNodes;
    if (node) {
        // In a free node nextInAll links the free list; further down the same field is reused to
        // link the node into this list.
        g_FreeNodes = node->nextInAll;
    } else {
        node = static_cast<Node*>(MemoryManager_Alloc(sizeof(Node), __FILE__, __LINE__, true));
    }
    // Plain assignment releases nothing. That is enough here because Clear has already freed the
    // value of a recycled node.
    node->value = Value();
    node->id = id;
    // Must come before the bucket is chosen, since growing replaces both m_buckets and m_mask.
    // With a mask of 63, id 100005 falls in bucket 37.
    if (m_mask + 1 < BUCKETS && m_count >= 2 * SMALL_BUCKETS) Grow();
    Node*& bucket = m_buckets[static_cast<uint32_t>(id) & m_mask];
    node->nextInBucket = bucket;
    bucket = node;
    node->nextInAll = m_all;
    m_all = node;
    ++m_count;
    return node;
}

// While the list is small, each of its chains is walked once for every order chain that maps onto
// it, and only matching ids are passed on. If the mask were 7, order chain 13 would read small
// chain 5, take id 77 (77 modulo 64 is 13) and pass over id 5.
template <typename F>
void CVariableList::ForEachInOrder(F f) const {
    if (!m_all) return;  // no nodes: the chains are empty
    if (m_mask + 1 == BUCKETS) {
        for (uint32_t b = 0; b < BUCKETS; ++b)
            for (Node* n = m_buckets[b]; n; n = n->nextInBucket) f(n);
        return;
    }
    // Chain b of the order is the nodes of the small chain b & m_mask whose
    // id is b modulo 64, in that chain's order (both are newest first).
    for (uint32_t b = 0; b < BUCKETS; ++b)
        for (Node* n = m_buckets[b & m_mask]; n; n = n->nextInBucket)
            if ((static_cast<uint32_t>(n->id) & (BUCKETS - 1)) == b) f(n);
}

// The callback receives pointers to the stored values themselves, valid only while their nodes
// stay in the list.
void CVariableList::Visit(void (*visit)(void* user, int32_t id, const Value* value), void* user) const {
    ForEachInOrder([&](Node* n) { visit(user, n->id, &n->value); });
}

void CVariableList::Grow() {
    auto** chains = static_cast<Node**>(MemoryManager_Alloc(sizeof(Node*) * BUCKETS, __FILE__, __LINE__, true));
    Node* tails[BUCKETS] = {};
    ForEachInOrder([&](Node* n) {
        const uint32_t b = static_cast<uint32_t>(n->id) & (BUCKETS - 1);
        if (tails[b]) tails[b]->nextInBucket = n;
        else chains[b] = n;
        tails[b] = n;
    });
    for (Node* tail : tails)
        if (tail) tail->nextInBucket = nullptr;
    m_buckets = chains;
    m_mask = BUCKETS - 1;
}

// Empties the list but keeps its bucket array, so a list that has grown stays at the larger size.
void CVariableList::Clear() {
    if (!m_all) return;  // nothing to free, the buckets are empty already
    for (Node* n = m_all; n;) {
        // Read first, because nextInAll is about to be redirected into the free list.
        Node* next = n->nextInAll;
        Value_Free(&n->value);
        n->nextInAll = g_FreeNodes;
        g_FreeNodes = n;
        n = next;
    }
    // The mask tells how many buckets are in use, so the same line clears the small and the large
    // array.
    std::memset(m_buckets, 0, sizeof(Node*) * (m_mask + 1));  // a list with nodes has its chains
    m_all = nullptr;
    m_count = 0;
}

bool CVariableList::Exists(int32_t id) const { return Find(id) != nullptr; }

// Both error flags are reset first, so that after the call they speak of this read and not of an
// earlier one.
bool CVariableList::Get(int32_t id, int32_t arrayIndex, Value* out) {
    ArrayAccessError.failed = false;
    ArrayAccessError.variableMissing = false;
    if (Value* v = Find(id)) return Value_GetIndexed(out, v, arrayIndex);
    Value_Free(out);
    out->kind = VALUE_REAL;
    if (!g_GameOptions.unsetVariableOption) {
        out->real = 0.0;
        return true;
    }
    out->real = 12345678.9;
    return false;
}

// Creates the variable when it is missing. The pointer into the node stays good because nodes do
// not move when the bucket array is replaced.
void CVariableList::Set(int32_t id, int32_t arrayIndex, Value* value) {
    ArrayAccessError.failed = false;
    Value* v = Find(id);
    if (!v) v = &NewNode(id)->value;
    Value_SetIndexed(v, value, arrayIndex);
}

// Moves a whole string into the variable instead of copying it. Indexed writes and other kinds of
// value go through Set.
void CVariableList::SetTaking(int32_t id, int32_t arrayIndex, Value* value) {
    if (arrayIndex != ARRAY_INDEX_NONE || value->Kind() != VALUE_STRING) {
        Set(id, arrayIndex, value);
        return;
    }
    ArrayAccessError.failed = false;
    Value* v = Find(id);
    if (!v) v = &NewNode(id)->value;
    // The old content goes first, as the next two lines overwrite the only reference to it.
    Value_Free(v);
    v->kind = value->kind;
    v->str = value->str;
    // The string now belongs to the variable. Turning the source into a plain 0 keeps the caller's
    // later Value_Free from releasing it a second time.
    value->kind = VALUE_REAL;
    value->real = 0.0;
}

// An existing variable keeps its value, so declaring it again is harmless to its content.
void CVariableList::Add(int32_t id) {
    if (!Exists(id)) NewNode(id);
}

// Replaces the whole content; a null other leaves the list empty. Because the list was cleared,
// nodes can be added without looking each id up.
void CVariableList::CopyFrom(const CVariableList* other) {
    Clear();
    if (!other || other == this) return;
    other->ForEachInOrder([this](Node* n) { Value_CopyInto(&NewNode(n->id)->value, &n->value); });
}

// Writes the count, then a name and a value per variable. Names are used because a user id depends
// on the order of registration, which may differ in the run that loads the data.
void CVariableList::Serialise(IBuffer* buffer) const {
    WriteS32(buffer, m_count);
    ForEachInOrder([buffer](Node* n) {
        buffer->WriteString(Code_Variable_GetName(n->id));
        Value_Serialise(&n->value, buffer);
    });
}

// Replaces the content with what the buffer holds. On false the list may be partly filled, so the
// caller should discard it.
bool CVariableList::Deserialise(IBuffer* buffer) {
    Clear();
    int32_t count = 0;
    if (!ReadS32(buffer, &count) || count < 0) return false;
    for (int32_t i = 0; i < count; ++i) {
        if (Remaining(buffer) <= 0) return false;  // every entry takes at least one byte
        char* name = buffer->ReadString();
        int32_t id = Code_Variable_FindUser(name);
        bool ok;
        if (id >= 0) {
            ok = Value_Deserialise(&NewNode(id)->value, buffer);
        } else {
            LogConsole.Output("WARNING: Load game failed to find variable \"%s\"\n", name ? name : "");
            // The value of an unknown variable still has to be read, or the next name would be
            // read from the middle of it.
            Value skipped;
            ok = Value_Deserialise(&skipped, buffer);
            Value_Free(&skipped);
        }
        // The string from ReadString is released on both paths, before a failed value ends the
        // loop.
        MemoryManager_Free(name);
        if (!ok) return false;
    }
    return true;
}

void CVariableList::Dump(tagIConsole* console) const {
    ForEachInOrder([console](Node* n) {
        console->Output("%s(%d) = ", Code_Variable_GetName(n->id), n->id);
        Value_DebugPrint(console, &n->value);
        console->Output("\n");
    });
}

// ---- Globals --------------------------------------------------------------------

void Variable_InitGlobals() {
    delete g_GlobalVariables;
    g_GlobalVariables = new CVariableList();
    // Dropping to zero first frees the old flags. Resizing straight to the initial count could
    // leave earlier declarations set.
    ResizeGlobalVarFlags(0);
    ResizeGlobalVarFlags(GLOBALVAR_INITIAL);
}

// Creates the list on demand, so globals can be used before Variable_InitGlobals or after
// Variable_FreeAll.
static CVariableList* Globals() {
    if (!g_GlobalVariables) g_GlobalVariables = new CVariableList();
    return g_GlobalVariables;
}

bool Variable_GlobalGet(int32_t id, int32_t arrayIndex, Value* out) { return Globals()->Get(id, arrayIndex, out); }

void Variable_GlobalSet(int32_t id, int32_t arrayIndex, Value* value) { Globals()->Set(id, arrayIndex, value); }

void Variable_DeclareGlobalVar(int32_t id) {
    if (id < VARIABLE_USER_BASE) return;
    int32_t i = id - VARIABLE_USER_BASE;
    if (i >= g_GlobalVarFlagCount) {
        // The count rises in whole steps until it covers i: from 10000, position 10000 gives 11000
        // and position 11000 gives 12000.
        int32_t n = g_GlobalVarFlagCount;
        while (n <= i) n += GLOBALVAR_STEP;
        ResizeGlobalVarFlags(n);
    }
    g_GlobalVarFlags[i] = 1;
    Globals()->Add(id);
}

// The layout is the variables, the flag count, then one 4-byte number per flag;
// Variable_ReadGlobals reads them in that order.
void Variable_SerialiseGlobals(IBuffer* buffer) {
    Globals()->Serialise(buffer);
    WriteS32(buffer, g_GlobalVarFlagCount);
    for (int32_t i = 0; i < g_GlobalVarFlagCount; ++i) WriteS32(buffer, g_GlobalVarFlags[i]);
}

// Fills only the list and flags passed in, so a failed load leaves the current globals as they
// were.
bool Variable_ReadGlobals(IBuffer* buffer, CVariableList* list, std::vector<uint8_t>* flags) {
    if (!list->Deserialise(buffer)) return false;
    int32_t count = 0;
    // Each flag is stored in 4 bytes: a count the rest of the data cannot hold is corrupt.
    if (!ReadS32(buffer, &count) || count < 0 || count > Remaining(buffer) / 4) return false;
    flags->assign(static_cast<size_t>(count), 0);
    // The count check has already ensured 4 bytes for each flag, so the result of ReadS32 needs no
    // test here.
    for (int32_t i = 0; i < count; ++i) {
        int32_t flag = 0;
        ReadS32(buffer, &flag);
        (*flags)[static_cast<size_t>(i)] = flag != 0;
    }
    return true;
}

// Takes ownership of list, which the caller must not delete afterwards. It must not be the current
// global list, since that is deleted first.
void Variable_TakeGlobals(CVariableList* list, const std::vector<uint8_t>& flags) {
    delete g_GlobalVariables;
    g_GlobalVariables = list;
    const int32_t count = static_cast<int32_t>(flags.size());
    ResizeGlobalVarFlags(count);
    for (int32_t i = 0; i < count; ++i) g_GlobalVarFlags[i] = flags[static_cast<size_t>(i)];
}

bool Variable_DeserialiseGlobals(IBuffer* buffer) {
    auto* list = new CVariableList();
    std::vector<uint8_t> flags;
    // The data is read in full before anything is replaced; the new list is deleted here only if
    // it was never handed over.
    if (!Variable_ReadGlobals(buffer, list, &flags)) {
        delete list;
        return false;
    }
    Variable_TakeGlobals(list, flags);
    return true;
}

// ---- Access by target ---------------------------------------------------------------

bool Variable_GetByTarget(int32_t target, int32_t id, int32_t arrayIndex, Value* out) {
    ArrayAccessError.variableMissing = false;
    CInstance* i = FirstForRead(target);
    if (!i) {
        // Lets the caller tell a target with no instance from a variable that failed to read.
        ArrayAccessError.variableMissing = true;
        return false;
    }
    return Variable_GetValue(i, id, arrayIndex, out);
}

bool Variable_SetByTarget(int32_t target, int32_t id, int32_t arrayIndex, Value* value) {
    // Negative targets other than -3 fail quietly, without the error raised below.
    if (target < 0 && target != -3) return false;
    bool result = false;
    // With several instances the result is that of the last one written, not a combined answer.
    int written = ForEachForWrite(target, [&](CInstance* i) { result = Variable_SetValue(i, id, arrayIndex, value); });
    if (written == 0) Error_Raise("Unable to find any instance for object index '%d'", target);
    return result;
}

bool Variable_GetSlotByTarget(int32_t target, int32_t slot, int32_t arrayIndex, Value* out) {
    CInstance* i = FirstForRead(target);
    // The slot is checked against this instance's own count, as instances need not have the same
    // number of slots.
    if (!i || !i->m_pSlots || slot < 0 || slot >= i->m_slotCount) return false;
    return Value_GetIndexed(out, &i->m_pSlots[slot], arrayIndex);
}

bool Variable_SetSlotByTarget(int32_t target, int32_t slot, int32_t arrayIndex, Value* value) {
    if (target < 0 && target != -3) return false;
    ForEachForWrite(target, [&](CInstance* i) {
        // An instance with fewer slots (or none) has nothing to write there.
        if (i->m_pSlots && slot >= 0 && slot < i->m_slotCount) Value_SetIndexed(&i->m_pSlots[slot], value, arrayIndex);
    });
    // True says only that the form of the target was accepted; it does not promise that a slot was
    // written.
    return true;
}

// ---- Debug print ---------------------------------------------------------------------

namespace {

// Elements one debug print shows at most: arrays that hold each other twice
// over would otherwise double the output at every level of the nesting bound.
constexpr int32_t DEBUG_PRINT_ELEMENTS = 4096;

// Prints one value and calls itself for array elements. The depth bound ends arrays that contain
// themselves, while the budget, shared by all levels, limits the total output.
void DebugPrintAt(tagIConsole* console, const Value* v, int depth, int32_t* budget) {
    switch (v->kind) {
        case VALUE_REAL: {
            double r = std::nearbyint(v->real);
            // Whole numbers within int32 print without decimals: 3.0 gives 3, while 2.5 and
            // 3000000000 take the other branch. The range test must hold before the cast, which is
            // undefined for larger doubles; NaN fails it as well.
            if (r >= -2147483648.0 && r <= 2147483647.0 && v->real == r)
                console->Output("%d", static_cast<int32_t>(v->real));
            else console->Output("%f", v->real);
            break;
        }
        case VALUE_STRING: console->Output("\"%s\"", v->str ? v->str : ""); break;
        case VALUE_ARRAY: {
            console->Output("{ ");
            const ValueArray* a = v->arr;
            if (a && (depth >= VALUE_MAX_NESTING || *budget <= 0)) {
                console->Output("...");
                a = nullptr;
            }
            int32_t rows = a ? a->rowCount : 0;
            // At most 30 rows of 30 elements are shown per array, with dots marking what was cut.
            for (int32_t r = 0; r < rows && r < 30; ++r) {
                console->Output("{ ");
                const ValueArrayRow& row = a->rows[r];
                for (int32_t c = 0; c < row.length && c < 30; ++c) {
                    if (c) console->Output(" ,");
                    // Each element costs one unit before it is printed, so nested arrays draw on
                    // the same 4096 as their parent.
                    if (--*budget < 0) {
                        console->Output("...");
                        break;
                    }
                    DebugPrintAt(console, &row.elements[c], depth + 1, budget);
                }
                if (row.length > 30) console->Output(" ... ");
                console->Output("},  ");
            }
            if (rows > 30) console->Output(" ... ");
            console->Output(" }");
            break;
        }
        // All 64 bits of an int64.
        case VALUE_INT64: console->Output("%" PRId64, v->v64); break;
        case VALUE_INT32: console->Output("%d", v->v32); break;
        case VALUE_UNDEFINED: console->Output("undefined"); break;
        case VALUE_PTR: console->Output("%p", reinterpret_cast<void*>(v->ptr)); break;
        default: break;
    }
}

}  // namespace

// Each call starts with a full budget, so one large array does not shorten the next print.
void Value_DebugPrint(tagIConsole* console, const Value* v) {
    int32_t budget = DEBUG_PRINT_ELEMENTS;
    DebugPrintAt(console, v, 0, &budget);
}
