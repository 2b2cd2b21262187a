// Stand-in for the legacy sound table until its back end lands: an empty table
// that loads nothing, so the built-ins answer as for a game without legacy
// sounds. Delete this file when the legacy sound system provides Sound_Legacy.h.
#include "Files/Sound/Sound_Legacy.h"

bool Sound_Exists(int32_t) { return false; }
const char* Sound_GetName(int32_t) { return "<undefined>"; }
int32_t Sound_Find(const char*) { return -1; }
bool Sound_GetKind(int32_t, int32_t*, bool*) { return false; }
void Sound_Discard(int32_t) {}
void Sound_Restore(int32_t) {}
int32_t Sound_Add(const char*, int32_t, bool) { return -1; }
bool Sound_Replace(int32_t, const char*, int32_t, bool) { return false; }
bool Sound_Delete(int32_t) { return false; }
void Sound_Play(int32_t, bool) {}
void Sound_Stop(int32_t) {}
bool Sound_IsPlaying(int32_t) { return false; }
