// The script table: scripts by index and by name, their preparation at game
// start, and running a script with arguments.
#pragma once

#include <cstdint>

class CScript;
class CInstance;
struct Value;

// Deletes every script (before a data file is read).
void Script_Init();
// Reads the SCPT chunk whose content starts at data-file offset `content`.
bool Script_Load(uint32_t content, uint32_t size);
// Compiles every script in slot order; the first failure shows
// "COMPILATION ERROR in Script: ..." and gives false.
bool Script_Prepare();
void Script_Free();
void Script_Shutdown();

int32_t Script_GetCount();
bool Script_Exists(int32_t index);
// The name; "<undefined>" for an empty slot or a bad index.
const char* Script_GetName(int32_t index);
// The index of the first script with exactly this name, or -1.
int32_t Script_Find(const char* name);
// The script in the slot, or null.
CScript* Script_Get(int32_t index);

// Runs script `index` for self and other with `argc` arguments (at most 16 are
// passed); the caller's argument slots are put back afterwards. False for an
// unknown script or when its code failed (the result is then "ERROR" and the
// error text names the script).
bool Script_Execute(int32_t index, CInstance* self, CInstance* other, int argc, Value* result, Value* args);
// The same for arguments made for the call: they may be taken over (each is
// left a real 0, or as it was) instead of copied.
bool Script_ExecuteTaking(int32_t index, CInstance* self, CInstance* other, int argc, Value* result, Value* args);
