// Run-time error reporting state.
#pragma once

struct CCode;

// Set once an error has been shown to the player; cleared when a game hands
// control back to the game it was started from.
extern bool g_ErrorShown;

// error_occurred and error_last: set by every shown error.
extern bool g_ErrorOccurred;
extern char* g_ErrorLast;
// A compile error was recorded (the first one wins until whoever starts the
// next compile or run clears the flag), with its text.
extern bool g_ErrorPending;
extern char* g_ErrorPendingText;

// Error of a built-in function or of compiled game code. For now the message is
// logged ("ERROR!!! :: ...") and kept as error_last; ending the game and the
// full report (object, event, call stack) come with the error reporter.
void Error_Raise(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Error found in code compiled at run time, at `position` of the code's text.
// Records the message as the pending error (and logs it for now).
void Code_ReportError(CCode* code, int position, const char* message);
