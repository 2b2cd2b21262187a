// The action library's initialisation code: source texts run once when a game
// starts, each with a scratch instance as self and other. The table starts
// empty; whoever embeds the runner adds texts before the game starts.
#pragma once

#include <string>

// Adds a text to the table (it runs at the next game start, as every one does).
void ActionLibrary_AddInitCode(const std::string& text);
// Compiles and runs each non-empty text once, in the order they were added;
// false when the table is empty. A text that does not compile is a fatal error.
bool ActionLibrary_RunInitCode();
// Empties the table (the runner frees its tables).
void ActionLibrary_FreeInitCode();
// The action library's own shut-down: nothing to do.
void ActionLibrary_Finish();
