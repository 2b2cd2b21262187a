// File-name resolution between the game folder (the "bundle", read only) and the
// per-user save area (where every write lands), and the whole-file operations
// built on it.
//
// A name is first made absolute against the current directory ('\' and '/' both
// separate, "." and ".." are resolved), then re-rooted into one of the two
// folders. A name that lies outside every known folder, that maps to nothing,
// that would name the save-area root itself, or whose re-rooted form leaves its
// folder once symbolic links are resolved (as realpath resolves them), is
// refused: the mapping gives an empty result and every later open fails.
#pragma once

#include <cstddef>
#include <string>

// The absolute, normalised form of a name with '/' separators; empty for an empty
// or null name.
std::string LoadSave_FullPath(const char* name);

// The bundle form of a name, or empty when it may not be read from the bundle.
// A name missing in the exact letter case is looked up ignoring case, component
// by component below the game folder.
std::string LoadSave_BundlePath(const char* name);
// The save-area form of a name, or empty when it may not be read or written there
// ("Error! not allowing save with filename '%s'" goes to the log).
std::string LoadSave_SavePath(const char* name);
// The save-area form for acting on the entry itself (deleting or renaming it):
// the folders on the way are resolved and must stay in the save area, a link
// as the last component is not followed.
std::string LoadSave_SaveEntryPath(const char* name);

// The same into a caller's buffer: a result that does not fit in `size` bytes
// (terminator included) is refused rather than cut. True for a non-empty result.
bool LoadSave_MakeBundlePath(char* out, size_t size, const char* name);
bool LoadSave_MakeSavePath(char* out, size_t size, const char* name);

// The whole file at `path` (used unchanged) in a new memory-manager block of at
// least one byte; its size goes to `outSize`. Null when it is not a readable
// regular file (folders, devices and FIFOs are not read).
void* LoadSave_ReadWholeFile(const char* path, size_t* outSize);
// True when the path is a file that opens for reading.
bool LoadSave_FileOpens(const char* path);
// Writes `size` bytes as the whole content of `path` (used unchanged): into a
// temporary file beside it, flushed to disk, then renamed over the old file, so a
// failure leaves the last good file in place. False when anything fails.
bool LoadSave_WriteWholeFile(const char* path, const void* data, size_t size);

void* LoadSave_ReadSaveFile(const char* name, size_t* outSize);
void* LoadSave_ReadBundleFile(const char* name, size_t* outSize);
bool LoadSave_SaveFileExists(const char* name);
bool LoadSave_BundleFileExists(const char* name);
// True for a name starting "http://" or "https://".
bool LoadSave_IsURL(const char* name);
// True when the name is no URL and names a file of the save area or the game
// bundle: what the resource loaders accept. Null gives false.
bool LoadSave_LocalFileExists(const char* name);
// Writes the whole save-area file of the name, creating its folders first.
bool LoadSave_WriteSaveFile(const char* name, const void* data, size_t size);
// Called once by start-up after the game data is located (the save area is
// known then): removes the temporary files that ended runners' writes left in
// the save area.
void LoadSave_Prepare();
