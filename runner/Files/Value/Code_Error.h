// Run-time error reporting: every error of running code ends up here. A report
// names the object, event and action (or the timeline moment, or the shader),
// the source position and the call stack; it is written to stderr and logged,
// kept as error_last, shown in the error dialog unless dialogs are off, and a
// fatal one ends the game. What only the layers above know (the site, the
// options, the dialog, the ending) comes from the installed ErrorPolicy.
#pragma once

#include <cstddef>
#include <string>

#include "Files/Base/Console.h"

struct CCode;
struct VMExecContext;

// Set once a fatal error has been shown: later reports are dropped until the
// restart loop returns to the game this one was started from.
extern bool g_ErrorShown;
// error_occurred and error_last.
extern bool g_ErrorOccurred;
extern char* g_ErrorLast;
// A compile error was recorded (the first one wins until whoever starts the
// next compile or run clears the flag), with its text.
extern bool g_ErrorPending;
extern char* g_ErrorPendingText;
// The line of the code's text that the pending compile error is on (1 for the first), or -1 for an
// error of an expression or none.
extern int g_ErrorPendingLine;
// While the debugger evaluates a watch expression errors show and end nothing.
extern bool g_ErrorSilentEvaluation;

// How a fatal error ends the process (std::exit by default). Tests install a
// handler that returns, so that the code after the error can be checked.
using ErrorExitHandler = void (*)(int exitCode);
void Error_SetExitHandler(ErrorExitHandler handler);

// What the reporter asks of the layers above it, which know the game: the game
// loop installs the site, the options and the ending; the process back end the
// dialog. Until then a plain policy holds (the message alone, no dialog, a fatal
// error ends the process). A null member keeps the plain one.
struct ErrorPolicy {
    // The report's header for the running code: the object, event and action (or
    // the time line moment, or the shader), then `message`. `prefix` is "FATAL "
    // or empty; `action` is the action number the code names, -1 for the running
    // event's own.
    std::string (*site)(const char* prefix, int action, const char* message);
    // The game wants error dialogs / treats every error as fatal.
    bool (*dialogsWanted)();
    bool (*alwaysFatal)();
    // After a report: input held meanwhile is dropped, a fatal error stops the step.
    void (*afterReport)(bool fatal);
    // After a fatal error's report: true when the game ends by itself (a start
    // that is preparing, a game started by another); false ends the process.
    bool (*endAfterFatal)();
    // Writes the variables in reach of the failing code to the debug console.
    void (*dumpVariables)(VMExecContext* context);
};
void Error_SetPolicy(const ErrorPolicy& policy);
// Shows the laid-out report; sets *abort when the player chose Abort. Returns
// false when no dialog could be shown.
using ErrorDialog = bool (*)(const char* text, bool mayContinue, bool* abort);
void Error_SetDialog(ErrorDialog dialog);

// The remote debugger's stop: while one is connected it holds the game with
// the report's text instead of the dialog (true), else it returns false at once.
using ErrorDebuggerStop = bool (*)(const char* text);
void Error_SetDebuggerStop(ErrorDebuggerStop stop);

// Error of the bytecode interpreter; always fatal.
void VM_Error(VMExecContext* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Error of a built-in function or of compiled game code; always fatal.
void Error_Raise(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Error found in code compiled at run time, at `position` of the code's text:
// recorded as the pending error, shown by whoever asked for the compile.
void Code_ReportError(CCode* code, int position, const char* message);
// Builds the report for the running code and shows it.
void Error_ShowAction(const char* message, bool fatal);
// Shows a finished text: always to stderr and the debug console, and in the
// dialog when the game wants one.
void Error_Show(const char* text, bool fatal);
// A compile error of the game's source text found while the game is prepared: shown as Error_Show
// shows a text, but written once, to stderr, and not again among the debug console's log.
void Error_ShowCompile(const char* text, bool fatal);
// The error dialog; true when the player chose Abort (a dialog that cannot be
// shown takes its default answer).
bool Error_ShowDialog(const char* text, bool mayContinue);
// The dialog's text: the text laid out for the dialog's edit box.
std::string Error_LayoutDialogText(const char* text);

// A console that collects its text in memory.
class TErrStreamConsole : public tagIConsole {
public:
    TErrStreamConsole();
    ~TErrStreamConsole() override;
    TErrStreamConsole(const TErrStreamConsole&) = delete;
    TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    const char* Text() const { return m_text; }
    size_t Length() const { return m_length; }

private:
    size_t m_capacity;
    size_t m_length = 0;
    char* m_text;
};
