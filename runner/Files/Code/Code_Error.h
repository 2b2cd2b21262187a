// Run-time error reporting: every error of running code ends up here. A report
// names the object, event and action (or the timeline moment, or the shader),
// the source position and the call stack; it is logged, kept as error_last,
// shown in the error dialog unless dialogs are off, and a fatal one ends the game.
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
// While the debugger evaluates a watch expression errors show and end nothing.
extern bool g_ErrorSilentEvaluation;

// How a fatal error ends the process (std::exit by default). Tests install a
// handler that returns, so that the code after the error can be checked.
using ErrorExitHandler = void (*)(int exitCode);
void Error_SetExitHandler(ErrorExitHandler handler);

// Error of the bytecode interpreter; always fatal.
void VM_Error(VMExecContext* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Error of a built-in function or of compiled game code; always fatal.
void Error_Raise(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Error found in code compiled at run time, at `position` of the code's text:
// recorded as the pending error, shown by whoever asked for the compile.
void Code_ReportError(CCode* code, int position, const char* message);
// Builds the report for the running code and shows it.
void Error_ShowAction(const char* message, bool fatal);
// Shows a finished text.
void Error_Show(const char* text, bool fatal);
// The error dialog; true when the player chose Abort.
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
