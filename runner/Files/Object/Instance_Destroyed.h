// The instances destroyed through the destroy command and not yet removed: the room's removal
// pass takes them from here instead of walking its whole list for their marks.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;

// A destroyed instance, marked, waiting for its room's removal pass.
void Instance_NoteDestroyed(CInstance* instance);
// An instance deleted by any way: it leaves the list.
void Instance_ForgetDestroyed(const CInstance* instance);
// Moves the list into `out` (emptied first); the list is left empty.
void Instance_TakeDestroyed(std::vector<CInstance*>* out);
