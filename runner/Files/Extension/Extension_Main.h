// Extension packages: functions that the game's extensions provide.
#pragma once

#include <cstdint>

class CInstance;
struct Value;

// Finds an extension function by name; its id in *id.
bool Extension_FindFunction(const char* name, int32_t* id);
int32_t Extension_GetArgumentCount(int32_t id);
// Calls extension function `index` (its id minus 500000); false when it
// cannot be called.
bool Extension_Call(int32_t index, CInstance* self, CInstance* other, int argc, Value* args, Value* result);
