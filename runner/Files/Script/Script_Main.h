// The script table: scripts by index and by name.
#pragma once

#include <cstdint>

// The index of the script with exactly this name, or -1.
int32_t Script_Find(const char* name);
