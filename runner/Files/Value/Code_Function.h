// The built-in function registry and the argument fetch of built-in routines.
//
// Function ids: 0 .. count-1 built-in records (registration order); 100000 +
// script index for scripts; 499999 the indirect script call; 500000 + id for
// extension functions; -1 none.
#pragma once

#include <cstdint>

struct CInstance;
struct CCode;
struct Value;

using TRoutine = void (*)(Value* result, CInstance* self, CInstance* other, int argc, Value* args);

constexpr int32_t FUNCTION_SCRIPT_BASE = 100000;
constexpr int32_t FUNCTION_SCRIPT_EXECUTE = 499999;
constexpr int32_t FUNCTION_EXTENSION_BASE = 500000;
constexpr int FUNCTION_NAME_SIZE = 64;

struct BuiltinFunction {
    char name[FUNCTION_NAME_SIZE];
    TRoutine routine;
    int32_t argumentCount;  // -1: any number
    int32_t callCount;      // -1 when registered
    int32_t optionalCount;  // further arguments it also takes (0: exactly argumentCount)
};

// True when the record takes a call with argc arguments.
inline bool Code_Function_TakesCount(const BuiltinFunction& f, int64_t argc) {
    return f.argumentCount < 0 || (argc >= f.argumentCount && argc <= int64_t(f.argumentCount) + f.optionalCount);
}

extern BuiltinFunction* g_BuiltinFunctions;
extern int32_t g_BuiltinFunctionCount;
extern int32_t g_BuiltinFunctionCapacity;
// True when the game's code is natively compiled (the link record has a code table).
extern bool g_CodeIsNative;

void Code_Function_Add(const char* name, TRoutine routine, int32_t argumentCount);
// A built-in taking argumentCount arguments and up to `optional` more.
void Code_Function_AddOptional(const char* name, TRoutine routine, int32_t argumentCount, int32_t optional);
void Code_Function_Replace(const char* name, TRoutine routine);
bool Code_Function_Find(const char* name, int32_t* id);
int32_t Code_Function_GetArgCount(int32_t id);
// True when a call of the function id (built-in, script or extension) with argc
// arguments is accepted; unknown ids are left to the caller's own check.
bool Code_Function_AcceptsArgCount(int32_t id, int32_t argc);
void Code_Function_Free();

// Registers every built-in function, area by area.
void InitTWLFunctions();

// Argument fetch: a wrong kind raises "<builtin> argument <n> incorrect type
// expecting a ..." and gives the neutral value.
int32_t Code_GetArgPointer(Value* args, int i);
int32_t Code_GetArgInt32(Value* args, int i);
int64_t Code_GetArgInt64(Value* args, int i);
double Code_GetArgReal(Value* args, int i);
const char* Code_GetArgString(Value* args, int i);
// Checks the count and the whole kind word of each argument; reports "Illegal
// argument count" / "Illegal argument type" without ending the game.
bool Code_CheckArguments(int argc, Value* args, int expected, ...);
