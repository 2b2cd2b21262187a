// The path table: paths by slot index, with their names, and the PATH chunk.
#pragma once

#include <cstdint>

class CPath;

void Path_Init();
// Reads the PATH chunk whose content starts at image offset `offset`.
void Path_Load(uint32_t offset, uint32_t size);
void Path_Free();
int32_t Path_GetCount();
bool Path_Exists(int32_t index);
// Null for an empty or out-of-range slot.
CPath* Path_Get(int32_t index);
// "<undefined>" for an empty or out-of-range slot.
const char* Path_GetName(int32_t index);
// The lowest non-empty slot with exactly this name; -1 when none.
int32_t Path_Find(const char* name);
// A new empty path in a new slot named "__newpath<index>".
int32_t Path_Add();
// A copy of the path in a new slot; -1 when the source is empty or out of range.
int32_t Path_Duplicate(int32_t index);
// Copies source over target (made when the slot is empty); false when either
// is out of range, the source is empty, or both are the same slot (after the
// error message).
bool Path_Assign(int32_t target, int32_t source);
bool Path_Delete(int32_t index);
