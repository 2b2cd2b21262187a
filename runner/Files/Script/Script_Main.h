// The script table: scripts by index and by name.
#pragma once

#include <cstdint>

class CInstance;
struct Value;

// Runs script `index` for self with `argc` arguments; the script's result in `result`.
bool Script_Execute(int32_t index, CInstance* self, CInstance* other, int argc, Value* result, Value* args);

// The index of the script with exactly this name, or -1.
int32_t Script_Find(const char* name);
