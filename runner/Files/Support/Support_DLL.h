// Functions of shared libraries that game code calls: external_define loads a
// library (once per path) and finds an entry point, external_call calls it with
// real and text arguments, external_free releases the library. The records stay
// for the whole process, so a function's id (its index) never changes.
//
// Libraries are looked up only in the save area and the game's folder: a name
// ending in ".dll" stands for "<base>.so", then "lib<base>.so", in the same folder.
// The loader itself is the platform's (Linux/Support_DLLM.cpp).
#pragma once

#include <cstdint>
#include <string>

struct Value;

constexpr int32_t DLL_TYPE_REAL = 0;
constexpr int32_t DLL_TYPE_TEXT = 1;
constexpr int32_t DLL_CALL_CDECL = 0;
constexpr int32_t DLL_CALL_STDCALL = 1;
// A function takes at most this many arguments; with more than
// DLL_MAX_MIXED_ARGUMENTS, all of them are reals.
constexpr int32_t DLL_MAX_ARGUMENTS = 16;
constexpr int32_t DLL_MAX_MIXED_ARGUMENTS = 4;
// The type words a define takes (one more than the arguments, as the records keep).
constexpr int32_t DLL_TYPE_WORDS = DLL_MAX_ARGUMENTS + 1;
// A resolved library path longer than this is refused.
constexpr size_t DLL_PATH_SIZE = 1024;

// One defined function.
struct ExternalFunction {
    std::string dllPath;     // the resolved path the library was loaded from
    void* module = nullptr;  // null once the library has been released
    std::string name;        // the entry name as the game gave it
    void* entry = nullptr;
    int32_t stdcall = 0;  // 1 when found under the decorated name
    int32_t argumentCount = 0;
    int32_t argumentTypes[DLL_TYPE_WORDS] = {};
    int32_t resultType = DLL_TYPE_REAL;
};

// Defines a function: its id, or -1 when the shape is refused (no message here),
// the library cannot be loaded (a line on the debug console) or has no such entry.
// An entry whose name contains "RegisterCallbacks" is called at once with the four
// runner functions a library may hand results back through. `callType` is
// accepted and unused: there is one calling convention here.
int32_t DLL_Define(const char* library, const char* entry, int32_t callType, int32_t argumentCount,
                   const int32_t types[DLL_TYPE_WORDS], bool resultIsText);
// Calls function `id` with `argc` values; *result is the real 0 unless the call
// runs and gives something else. An unknown id, a count other than the declared
// one, a released library, an argument that does not hold its declared kind and
// the "-ext" switch all leave the real 0 and run nothing.
void DLL_Call(int32_t id, int argc, const Value* args, Value* result);
// Releases the library the name resolves to; its functions return the real 0 from then on.
void DLL_Free(const char* library);

// The path a define or free of `name` loads, or empty when no such library lies in
// the save area or the game's folder (or the path does not fit DLL_PATH_SIZE).
std::string DLL_ResolvePath(const char* name);

int32_t DLL_FunctionCount();
// Null for an id outside the table.
const ExternalFunction* DLL_GetFunction(int32_t id);
// Deletes every record (the process's end); loaded libraries stay loaded.
void DLL_DeleteAll();

// The platform's loader (Linux/Support_DLLM.cpp). Open gives null and the
// loader's message in *error when the library cannot be loaded.
void* DLL_OpenLibrary(const char* path, std::string* error);
void* DLL_FindEntry(void* module, const char* name);
void DLL_CloseLibrary(void* module);
