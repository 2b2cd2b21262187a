// The script table.
#include "Files/Script/Script_Main.h"

#include <cstring>

namespace {
// Owned names of the scripts, by index; filled by the script loader.
char** g_ScriptNames = nullptr;
int32_t g_ScriptCount = 0;
}  // namespace

int32_t Script_Find(const char* name) {
    if (!name) return -1;
    for (int32_t i = 0; i < g_ScriptCount; ++i)
        if (g_ScriptNames[i] && std::strcmp(g_ScriptNames[i], name) == 0) return i;
    return -1;
}

// No script table is loaded yet: no index names a script.
bool Script_Execute(int32_t, CInstance*, CInstance*, int, Value*, Value*) { return false; }
