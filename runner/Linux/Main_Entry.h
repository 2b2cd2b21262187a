// Process entry, the restart loop and the start-up pieces of the process back end.
// The services the game side reads (paths, the restart-loop state, the pump, the
// message box) are declared in Platform/Process.h and implemented here.
#pragma once

#include "Platform/Process.h"

#include <string>
#include <vector>

// The process entry: relocates "@" files, then runs the restart loop. Returns
// the process exit code.
int Main_Entry(int argc, char** argv);

// Moves every plain file of the current folder whose name holds '@' into the
// folder path that the name spells with '@' as separator.
void Main_RelocateAtFiles();
// One file; false when the name is refused or the move fails. Never overwrites.
bool Main_RelocateAtFile(const std::string& name);

// Decides whether another turn of the restart loop follows, and with which
// command line. Returns the restart flag.
bool Main_PrepareRestart();

// Installs this back end's host services (Platform/Host.h) and its error dialog.
void Main_InstallHost();
// The error dialog (Abort, Ignore when the error allows it, Copy, Clear); false
// when no dialog can be shown.
bool Main_ErrorDialog(const char* text, bool mayContinue, bool* abort);
