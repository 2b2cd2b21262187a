// The window back end of the drawn dialogs: shows a form in the game window
// and feeds it the player's typing, keys and clicks until it is answered
// (Linux/DialogWindowM.cpp over SDL's text input).
#pragma once

#include "Files/Dialog/DialogForm.h"

// Whether a drawing device exists to show a form in (the game window's, or
// the hidden one of an offscreen device).
bool DialogWindow_Available();
// Runs the form until it is answered: true then, with form.result set. False,
// the form left open, when there is no window, or when the window is closed
// (the close is passed on to the game afterwards).
bool DialogWindow_Run(DialogForm& form);

// A form kept up while the game goes on stepping (the asynchronous dialogs): one at a time.
// Open puts it up (false with no window, or while another is up); the window's events go to it
// (DialogWindow_TakeEvent) and each frame draws it over the game (DialogWindow_DrawOpen) until
// the player answers. Poll: -1 while open, else the form's result with the form copied out,
// taken down. Close takes it down unanswered.
bool DialogWindow_Open(const DialogForm& form);
int32_t DialogWindow_Poll(DialogForm* out);
void DialogWindow_Close();
// True when the event went to the open form (typing, keys, clicks and the releases of keys and
// buttons): the game does not see it.
bool DialogWindow_TakeEvent(const union SDL_Event& event);
// Draws the open form, if any, over the frame being drawn.
void DialogWindow_DrawOpen();
