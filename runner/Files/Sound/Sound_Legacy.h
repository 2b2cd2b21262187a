// The legacy sound table as the resource built-ins and the sound actions see it:
// sounds by index and by name, their kind and preload flag, and run-time adds,
// replacements and deletions.
#pragma once

#include <cstdint>

bool Sound_Exists(int32_t index);
// The name; "<undefined>" for an invalid index.
const char* Sound_GetName(int32_t index);
// The lowest index whose name equals `name` exactly, -1 when none.
int32_t Sound_Find(const char* name);
// The sound's kind and preload flag; false for an invalid index.
bool Sound_GetKind(int32_t index, int32_t* kind, bool* preload);
// Releases / re-makes the sound's playback slot.
void Sound_Discard(int32_t index);
void Sound_Restore(int32_t index);
// A new sound loaded from a file: its index, or -1 when the file cannot be loaded.
int32_t Sound_Add(const char* file, int32_t kind, bool preload);
bool Sound_Replace(int32_t index, const char* file, int32_t kind, bool preload);
bool Sound_Delete(int32_t index);
// Playback of a sound through its playback slot.
void Sound_Play(int32_t index, bool loop);
void Sound_Stop(int32_t index);
bool Sound_IsPlaying(int32_t index);
