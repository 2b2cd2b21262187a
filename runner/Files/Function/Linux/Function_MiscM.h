// The platform side of the misc built-ins on SDL and POSIX: the main window,
// its caption and focus, the clipboard and the scheduling priority. Every
// routine is a safe no-op while there is no window or no video subsystem.
#pragma once

#include "Files/Function/Function_Misc.h"

struct SDL_Window;

// The window the built-ins talk to: the one the window code registered, else
// the window of the current GL context; null when there is none.
void MiscM_SetMainWindow(SDL_Window* window);
SDL_Window* MiscM_MainWindow();
// True when the window code has a graphics context.
bool MiscM_HasDevice();

// True when the window with the keyboard focus is the main window.
bool Window_HasFocus();

void MiscM_SetCaption(const char* text);
bool MiscM_ClipboardHasText();
// A new memory-manager block with the clipboard's text; null when empty or none.
char* MiscM_ClipboardGetText();
// An empty text clears the clipboard.
void MiscM_ClipboardSetText(const char* text);
// Applies the priority to the calling thread; refusals (no privilege) are silent.
void MiscM_SetPriority(ProgramPriority priority);
