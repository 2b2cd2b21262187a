// Console objects: the runner's log (LogConsole) and the game's debug output
// (DebugConsole). Both print to standard output (unless headless), to the remote
// debugger when one is connected, and optionally append to a file.
#pragma once

#include <cstdarg>
#include <cstddef>

constexpr size_t CONSOLE_BUFFER_SIZE = 4096;  // one call's text is cut to 4095 bytes

struct tagIConsole {
    virtual ~tagIConsole() = default;
    virtual bool Query(int, int) { return true; }
    virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

class TConsole : public tagIConsole {
public:
    explicit constexpr TConsole(bool logFile) : m_logFile(logFile) {}
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void OutputV(const char* format, va_list args);
    // A whole text of any length, unformatted and uncut (show_debug_message).
    void Write(const char* text, size_t length);

private:
    bool m_logFile;  // true: the "-debugoutput" file; false: the "-output" file
};

// The runner's own messages: start-up phases, warnings, the memory dump.
extern TConsole LogConsole;
// show_debug_message and the "ERROR!!! :: " lines.
extern TConsole DebugConsole;

// Where console text also goes when a remote debugger is connected; null when none.
using ConsoleSink = void (*)(const char* text, size_t length);
void Console_SetDebuggerSink(ConsoleSink sink);
