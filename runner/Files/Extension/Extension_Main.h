// Extension packages: the data file's EXTN chunk read into packages, their
// library functions bound at game preparation, the look-ups of the compiler and
// the calls of both interpreters, and the files' initialisation and finalisation
// functions at game start and end.
#pragma once

#include <cstdint>

class CInstance;
class CExtensionPackage;
struct Value;

// The largest extension id the binding tables take: a function with an id
// outside 0 to this is neither bound nor found (its calls would otherwise size
// the tables after whatever the data file says).
constexpr int32_t EXTENSION_MAX_ID = (1 << 20) - 1;

// Reads the chunk of `size` bytes at image offset `content` into the package
// table (replacing what an earlier load left). A table or entry that does not fit
// in the chunk ends the load (Form_Corrupt).
void Extension_Load(uint64_t content, uint64_t size);
// Drops the packages of the folder "VovoGames", makes the binding tables and
// binds every library function; true.
bool Extension_Prepare();
// Deletes the packages and the binding tables.
void Extension_Free();

int32_t Extension_GetPackageCount();
// Null for an empty or dropped slot and for an index outside the table.
CExtensionPackage* Extension_GetPackage(int32_t i);
// The binding tables: maxId + 1 entries once prepared, 0 before.
int32_t Extension_GetTableSize();
// The external function an id calls (-1 none) and how it is bound (0 a library
// call, 2 a platform function); -1 for an id outside the tables.
int32_t Extension_GetDllId(int32_t id);
int32_t Extension_GetBindKind(int32_t id);

// The extension id of the first function of that name (exactly, case included)
// with a usable id, in package order; its id in *id, -1 and false when none.
bool Extension_FindFunction(const char* name, int32_t* id);
// The argument count of the id's function: -1 when only variable-count functions
// have it, -100 when none has it.
int32_t Extension_GetArgumentCount(int32_t id);
// The call of the bytecode interpreter (the result preset to the real 0) and of
// the initialisation functions; false for an id outside the tables.
bool Extension_CallFunction(int32_t id, int argc, Value* args, Value* result);
// The call of the tree interpreter; false for an id outside the tables.
bool Extension_Call(int32_t index, CInstance* self, CInstance* other, int argc, Value* args, Value* result);
// The hook for the functions of platform function files: there are none on this
// platform, so nothing is called and the result stays as the caller set it.
bool DLL_CallPlatform(int32_t id, int argc, Value* args, Value* result);

// Runs each file's initialisation (finalisation) function, packages and files in
// order: a game script of that name, else a function of the file's package. A
// name that is neither ("Could not locate initialization function %s") or a
// failing script ends the game through the error reporter; false then.
bool Extension_RunInitFunctions();
bool Extension_RunFinalFunctions();
