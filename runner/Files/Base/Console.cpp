// TConsole: formats into a bounded buffer and hands the text to stdout, the
// debugger and the output files.
#include "Files/Base/Console.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "Platform/MemoryManager.h"
#include "Platform/Switches.h"

TConsole LogConsole(true);
TConsole DebugConsole(false);

namespace {
std::atomic<ConsoleSink> g_DebuggerSink{nullptr};
}

void Console_SetDebuggerSink(ConsoleSink sink) { g_DebuggerSink.store(sink); }

void TConsole::Output(const char* format, ...) {
    if (!format) return;
    va_list args;
    va_start(args, format);
    OutputV(format, args);
    va_end(args);
}

void TConsole::OutputV(const char* format, va_list args) {
    if (!format) return;
    char buffer[CONSOLE_BUFFER_SIZE];
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (n < 0) return;
    Write(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

void TConsole::Write(const char* buffer, size_t length) {
    if (!buffer) return;
    if (!g_Switches.headless) std::fwrite(buffer, 1, length, stdout);
    if (ConsoleSink sink = g_DebuggerSink.load()) sink(buffer, length);

    const std::string& file = m_logFile ? g_Switches.debugOutputFile : g_Switches.outputFile;
    if (!file.empty()) {
        if (FILE* f = std::fopen(file.c_str(), "a+")) {
            std::fwrite(buffer, 1, length, f);
            std::fclose(f);
        }
    }
    std::fflush(stdout);
}

// The allocator's total goes to the log; the allocator itself writes to no console.
void MemoryManager_DumpTotal() {
    int64_t total = MemoryManager_GetTotal();
    LogConsole.Output("Total memory used = %lld(0x%08llx) bytes\n", static_cast<long long>(total),
                      static_cast<unsigned long long>(total));
}
