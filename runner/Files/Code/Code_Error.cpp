// Run-time error reporting.
#include "Files/Code/Code_Error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Platform/MemoryManager.h"

bool g_ErrorShown = false;
bool g_ErrorOccurred = false;
char* g_ErrorLast = nullptr;
bool g_ErrorPending = false;
char* g_ErrorPendingText = nullptr;

namespace {

void StoreText(char** slot, const char* text) {
    MemoryManager_Free(*slot);
    size_t length = std::strlen(text);
    *slot = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
    std::memcpy(*slot, text, length + 1);
}

}  // namespace

void Error_Raise(const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format ? format : "", args);
    va_end(args);
    StoreText(&g_ErrorLast, message);
    DebugConsole.Output("ERROR!!! :: %s\n", message);
    g_ErrorOccurred = true;
}

void Code_ReportError(CCode* /*code*/, int /*position*/, const char* message) {
    if (g_ErrorPending) return;
    g_ErrorPending = true;
    StoreText(&g_ErrorPendingText, message ? message : "");
    DebugConsole.Output("ERROR!!! :: %s\n", g_ErrorPendingText);
}
