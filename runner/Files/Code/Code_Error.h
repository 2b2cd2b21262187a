// Run-time error reporting state.
#pragma once

// Set once an error has been shown to the player; cleared when a game hands
// control back to the game it was started from.
extern bool g_ErrorShown;
