// The built-in function registry and the argument fetch of built-in routines.
#include "Files/Value/Code_Function.h"

#include <cstdarg>
#include <cstring>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Base/NameIndex.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Script/Script_Main.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_FunctionQuiet.h"
#include "Files/Value/Value.h"
#include "Platform/MemoryManager.h"

// Keeps the built-in routines in one growing table whose index is the function id, and resolves a
// name to an id that may stand for a script, an extension function or a built-in, told apart by
// the range it lies in. The name index and the quiet flags refer to table entries by that same id,
// so the three have to stay in step from registration to the final free. Once a routine runs, the
// fetch helpers convert its arguments by kind and raise an error naming the current built-in when
// a kind does not fit.
BuiltinFunction* g_BuiltinFunctions = nullptr;
int32_t g_BuiltinFunctionCount = 0;
int32_t g_BuiltinFunctionCapacity = 0;
bool g_CodeIsNative = false;

namespace {
constexpr int32_t FUNCTION_GROWTH = 500;
const char* CurrentName() { return g_CurrentBuiltinName ? g_CurrentBuiltinName : "<unknown>"; }

// The built-in names as stored (cut to the name field): the first of a name wins.
NameIndex g_BuiltinNames;
void FillBuiltinNames(NameIndex& index) {
    for (int32_t i = 0; i < g_BuiltinFunctionCount; ++i) index.AddFirst(g_BuiltinFunctions[i].name, i);
}
int32_t FindBuiltin(const char* name) { return g_BuiltinNames.Find(name, FillBuiltinNames); }

// One flag per built-in id: quiet (Code_FunctionQuiet.h).
std::vector<uint8_t> g_QuietBuiltins;
// The flags reach only as far as the highest id marked so far, and a missing flag counts as not
// quiet, so clearing past the end needs no growth. Marking id 7 while the vector is empty makes
// eight flags, with 0 to 6 left at zero.
void SetQuiet(int32_t index, bool quiet) {
    const auto i = static_cast<size_t>(index);
    if (i >= g_QuietBuiltins.size()) {
        if (!quiet) return;
        g_QuietBuiltins.resize(i + 1, 0);
    }
    g_QuietBuiltins[i] = quiet ? 1 : 0;
}
}  // namespace

// Duplicates are not refused: a second entry of the same name gets its own id, but lookups by name
// keep finding the first.
void Code_Function_Add(const char* name, TRoutine routine, int32_t argumentCount) {
    if (g_BuiltinFunctionCount == g_BuiltinFunctionCapacity) {
        g_BuiltinFunctionCapacity += FUNCTION_GROWTH;
        MemoryManager_SetLengthT(g_BuiltinFunctions, static_cast<size_t>(g_BuiltinFunctionCapacity), __FILE__, __LINE__);
    }
    BuiltinFunction& f = g_BuiltinFunctions[g_BuiltinFunctionCount++];
    std::memset(f.name, 0, sizeof f.name);
    // Copying one byte less than the field keeps the last zero from the memset as terminator, so a
    // longer name is cut. A null name leaves the field empty.
    if (name) std::strncpy(f.name, name, sizeof f.name - 1);
    f.routine = routine;
    f.argumentCount = argumentCount;
    f.callCount = -1;
    f.optionalCount = 0;
    SetQuiet(g_BuiltinFunctionCount - 1, false);
    // A stale index can be left alone, since the fill function handed to each lookup goes over the
    // whole table, this entry included.
    if (!g_BuiltinNames.IsStale()) g_BuiltinNames.AddFirst(f.name, g_BuiltinFunctionCount - 1);
}

void Code_Function_AddOptional(const char* name, TRoutine routine, int32_t argumentCount, int32_t optional) {
    Code_Function_Add(name, routine, argumentCount);
    // Set after the add, which resets the count to 0; a negative count is stored as 0.
    g_BuiltinFunctions[g_BuiltinFunctionCount - 1].optionalCount = optional > 0 ? optional : 0;
}

// The id and the argument counts stay as they were, so ids resolved earlier reach the new routine.
void Code_Function_Replace(const char* name, TRoutine routine) {
    if (!name) return;
    int32_t i = FindBuiltin(name);
    if (i < 0) return;
    g_BuiltinFunctions[i].routine = routine;
    // Nothing is known of the new routine.
    SetQuiet(i, false);
}

// Names must be registered before they are marked: an unknown one is skipped and not remembered.
void Code_Function_MarkQuiet(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const int32_t i = name ? FindBuiltin(name) : -1;
        if (i >= 0) SetQuiet(i, true);
    }
}

bool Code_Function_IsQuiet(int32_t index) {
    return index >= 0 && index < g_BuiltinFunctionCount && static_cast<size_t>(index) < g_QuietBuiltins.size() &&
           g_QuietBuiltins[static_cast<size_t>(index)] != 0;
}

// The order of the lookups decides who wins a shared name: a script hides an extension function,
// and both hide a built-in. On failure the id is left at -1.
bool Code_Function_Find(const char* name, int32_t* id) {
    *id = -1;
    if (!name || !*name) return false;
    int32_t script = Script_Find(name);
    if (script >= 0) {
        *id = FUNCTION_SCRIPT_BASE + script;
        return true;
    }
    int32_t extension = -1;
    if (Extension_FindFunction(name, &extension)) {
        *id = FUNCTION_EXTENSION_BASE + extension;
        return true;
    }
    // Tested ahead of the table, so a built-in registered under this name is reached by name only
    // when the code is native.
    if (!g_CodeIsNative && std::strcmp(name, "script_execute") == 0) {
        *id = FUNCTION_SCRIPT_EXECUTE;
        return true;
    }
    int32_t i = FindBuiltin(name);
    if (i < 0) return false;
    *id = i;
    return true;
}

// The extension range is tested first because its ids also pass the script test. Scripts give -1,
// for no fixed count, and an id outside the table gives -100.
int32_t Code_Function_GetArgCount(int32_t id) {
    if (id >= FUNCTION_EXTENSION_BASE) return Extension_GetArgumentCount(id - FUNCTION_EXTENSION_BASE);
    if (id >= FUNCTION_SCRIPT_BASE) return -1;
    if (id < 0 || id >= g_BuiltinFunctionCount) return -100;
    return g_BuiltinFunctions[id].argumentCount;
}

bool Code_Function_AcceptsArgCount(int32_t id, int32_t argc) {
    if (id >= 0 && id < g_BuiltinFunctionCount) return Code_Function_TakesCount(g_BuiltinFunctions[id], argc);
    const int32_t expected = Code_Function_GetArgCount(id);
    // Any negative count accepts every argc, which is how scripts take any number of arguments.
    return expected < 0 || expected == argc;
}

void Code_Function_Free() {
    MemoryManager_Free(g_BuiltinFunctions);
    g_BuiltinFunctions = nullptr;
    g_BuiltinFunctionCount = g_BuiltinFunctionCapacity = 0;
    // Ids start again at 0 after a free, so old names or flags would attach themselves to
    // unrelated new entries.
    g_BuiltinNames.Reset();
    g_QuietBuiltins.clear();
}

int32_t Code_GetArgPointer(Value* args, int i) {
    const Value& v = args[i];
    switch (v.Kind()) {
        case VALUE_REAL: return Common_TruncToInt32(v.real);
        case VALUE_INT64: case VALUE_INT32: case VALUE_PTR: return static_cast<int32_t>(v.v64 & 0xFFFFFFFF);
        default:
            Error_Raise("%s argument %d incorrect type expecting a Number or Pointer", CurrentName(), i + 1);
            return -1;
    }
}

int32_t Code_GetArgInt32(Value* args, int i) {
    const Value& v = args[i];
    switch (v.Kind()) {
        case VALUE_REAL: return Common_TruncToInt32(v.real);
        // Keeps the low 32 bits without clamping: 0x100000005 becomes 5.
        case VALUE_INT64: return static_cast<int32_t>(v.v64 & 0xFFFFFFFF);
        case VALUE_INT32: return v.v32;
        default:
            Error_Raise("%s argument %d incorrect type expecting a Number", CurrentName(), i + 1);
            return 0;
    }
}

int64_t Code_GetArgInt64(Value* args, int i) {
    const Value& v = args[i];
    switch (v.Kind()) {
        case VALUE_REAL: return Common_TruncToInt64(v.real);
        case VALUE_INT64: return v.v64;
        case VALUE_INT32: return v.v32;
        default:
            Error_Raise("%s argument %d incorrect type expecting a Number", CurrentName(), i + 1);
            return 0;
    }
}

double Code_GetArgReal(Value* args, int i) {
    const Value& v = args[i];
    switch (v.Kind()) {
        case VALUE_REAL: return v.real;
        // Whole numbers beyond 2^53 can lose their last digits: 9007199254740993 becomes
        // 9007199254740992.
        case VALUE_INT64: return static_cast<double>(v.v64);
        case VALUE_INT32: return v.v32;
        default:
            Error_Raise("%s argument %d incorrect type expecting a Number", CurrentName(), i + 1);
            return 0.0;
    }
}

// Returns the pointer held by the argument, not a copy, so it must not outlive that string.
// Numbers are not converted to text.
const char* Code_GetArgString(Value* args, int i) {
    const Value& v = args[i];
    if (v.Kind() == VALUE_STRING) return v.str;
    Error_Raise("%s argument %d incorrect type expecting a String", CurrentName(), i + 1);
    return nullptr;
}

// The caller passes exactly as many kinds after the count as it expects, each 32 bits wide, since
// va_arg cannot check either.
bool Code_CheckArguments(int argc, Value* args, int expected, ...) {
    if (argc != expected) {
        Error_ShowAction("Illegal argument count", false);
        return false;
    }
    va_list kinds;
    va_start(kinds, expected);
    bool ok = true;
    for (int i = 0; i < expected; ++i) {
        uint32_t kind = va_arg(kinds, uint32_t);
        if (args[i].kind != kind) {
            Error_ShowAction("Illegal argument type", false);
            ok = false;
            // Leaves the loop instead of returning, so that va_end still runs.
            break;
        }
    }
    va_end(kinds);
    return ok;
}
