// The window back end of the drawn dialogs: shows a form in the game window
// and feeds it the player's typing, keys and clicks until it is answered
// (Linux/DialogWindowM.cpp over SDL's text input).
#pragma once

#include "Files/Debug/DialogForm.h"

// Whether a drawing device exists to show a form in (the game window's, or
// the hidden one of an offscreen device).
bool DialogWindow_Available();
// Runs the form until it is answered: true then, with form.result set. False,
// the form left open, when there is no window, or when the window is closed
// (the close is passed on to the game afterwards).
bool DialogWindow_Run(DialogForm& form);
