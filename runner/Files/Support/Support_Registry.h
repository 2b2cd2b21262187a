// The registry of the registry_* built-ins: named texts kept in memory for the
// life of the process (nothing is stored on disk). Names compare ignoring ASCII case.
#pragma once

#include <string>

void Registry_WriteString(const char* name, const char* value);
// The stored text, or null when there is none.
const std::string* Registry_Find(const char* name);
void Registry_FreeAll();
