// The temporary files whole-file writes go through: a file is written beside its
// target under a hidden name that carries the writing process's id, then renamed
// over the target. A write cut short (the process killed) leaves its temporary
// behind; start-up removes those, and folder listings never show them.
#pragma once

#include <string>

// ".tmp-save.<process id>.<counter>": the name of this process's temporary.
std::string File_SaveTemporaryName(unsigned counter);
// True for a name (no folder part) of that form, of any process.
bool File_IsSaveTemporary(const char* name);
// Deletes, in the folder and every folder below it, the temporaries whose
// process has ended. Links are never followed (a linked folder is not entered,
// a link named like a temporary is not a temporary). Returns how many went.
int File_RemoveStaleSaveTemporaries(const std::string& folder);
