// Extension packages: functions that the game's extensions provide.
#pragma once

#include <cstdint>

// Finds an extension function by name; its id in *id.
bool Extension_FindFunction(const char* name, int32_t* id);
int32_t Extension_GetArgumentCount(int32_t id);
