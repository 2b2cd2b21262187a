// The process's services and state that the game side reads: program, game and
// save-area paths, the restart-loop state, the message pump, the quit request and
// message boxes. The process back end (runner/Linux) implements them.
#pragma once

#include <string>
#include <vector>

const std::string& Main_GetProgramPath();
// The game file's folder with a trailing '/'; empty with no game file.
const std::string& Main_GetGameFileDirectory();
// "<data folder>/<project name>/" once the project name is known, else empty.
const std::string& Main_GetSaveAreaPath();

// The message pump: hands pending SDL events to the window procedure; a quit
// request clears the running flag.
void Main_ProcessMessages();
// The start-up and shut-down steps of the windowing system.
void Main_InitWin32();
void Main_ShutdownGdiPlus();
void Main_PostQuit();
// Drops a quit that Main_PostQuit posted and no pump has taken yet: it was meant
// for the game that is ending and must not end the next one.
void Main_DiscardPostedQuit();

// True when a dialog can be shown to somebody: not headless, not under CI, and a
// real display is present.
bool Main_DialogsAvailable();
// A message box with an OK button; the text always goes to stderr as well. Returns 1.
int Main_MessageBox(const char* text, const char* caption = nullptr);
// The game file chooser. No file dialog exists here: it always acts as cancelled
// and returns an empty text.
std::string Main_SelectGameFile();

// The environment variable in UTF-8 (a memory-manager block the caller frees),
// or null when it is not set.
char* Main_GetEnvironmentVariable(const char* name);

// The restart-loop state that crosses turns.
const std::string& Main_GetGameFileName();
void Main_SetGameFileName(const std::string& name);
const std::string& Main_GetExitFile();
void Main_SetExitFile(const std::string& name);
// A change to game `game`, returning to `returnGame` afterwards (may be empty),
// with the save area `saveFolder`.
void Main_SetPendingGameChange(const std::string& game, const std::string& returnGame, const std::string& saveFolder);
// A game change was asked for (the game ends and the runner restarts into it).
bool Main_GameChangePending();
const std::vector<std::string>& Main_GetCommandLine();
void Main_SetCommandLine(const std::vector<std::string>& arguments);
bool Main_IsFirstTurn();
bool Main_StartedByGameChange();

// Set from the data file's header: the project name names the save-area folder,
// `roaming` puts it under the configuration folder.
void Main_SetProjectName(const std::string& name, bool roaming);
const std::string& Main_GetProjectName();
// Drops the cached game folder (the end of a turn).
void Main_ClearGameFileDirectory();
// Drops the cached save-area prefix, so the next Main_GetSaveAreaPath computes it
// again from the project name and the environment.
void Main_ClearSaveAreaPath();
// The value of `working_directory`: the folder part of the game file's name as it
// was given, ending with its separator; empty until start-up sets it.
const std::string& Main_GetWorkingDirectory();
void Main_SetWorkingDirectory(const std::string& folder);
