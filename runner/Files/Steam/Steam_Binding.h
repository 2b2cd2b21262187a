// The Steam binding and its lifecycle: the client library loaded by name from
// the program's folder with its sixteen entry points, the start-up during the
// built-in registration (with the application id file beside the program), the
// per-step callback pump, the shut-down at exit and the warning hook.
//
// Steam is optional: with no application id, no library, a missing entry point
// or a client that does not start, it stays off for the run, a line or two in
// the log say why, and every Steam built-in answers its failure value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The library's file, looked up in the program's folder only (never through the
// system's search path, where anything could stand in for it).
constexpr const char* STEAM_LIBRARY_FILE = "libsteam_api.so";
constexpr int32_t STEAM_ENTRY_POINT_COUNT = 16;
// The entry points, in the order they are looked up.
extern const char* const g_SteamEntryPointNames[STEAM_ENTRY_POINT_COUNT];

// The start-up: nothing is returned, the outcome is Steam_IsInitialised.
void Steam_Init();
// Loads the library (or takes a test's client) and binds it.
bool Steam_LoadLibrary();
// Looks the sixteen entry points up, logging each that is missing.
bool Steam_BindFunctions();
void Steam_FreeLibrary();
// Starts the client's API and the services.
bool Steam_StartServices();
bool Steam_IsInitialised();
// Once per game step: the client's callbacks, then the stats store.
void Steam_Tick();
// Once at exit.
void Steam_Shutdown();
// Writes the client's warning text to the log as it stands.
void Steam_WarningHook(int32_t severity, const char* text);

// The folder the application id file is written to and the library is loaded
// from: the program's own, unless a test gave another (empty: the program's).
void Steam_SetProgramFolder(const std::string& folder);
std::string Steam_ProgramFolder();
// Whether the library is loaded, and an entry point of it (null when missing).
bool Steam_LibraryLoaded();
void* Steam_EntryPoint(int32_t index);
// The path of a game file the services hand to the client: its save-area path when
// it is there, else its path in the game's folder; false when it is in neither.
bool Steam_LocalFilePath(const char* name, char* path, size_t size);

// Forgets the failed attempt and the bindings (tests: a fresh process's state).
void Steam_ResetForTests();
