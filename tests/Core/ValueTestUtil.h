// Helpers for tests that build and inspect values.
#pragma once

#include <string>

#include "Files/Value/Code_Error.h"
#include "Files/Value/Value.h"
#include "Platform/MemoryManager.h"

// A Value released when the test leaves its scope.
struct ScopedValue {
    Value v;
    ScopedValue() = default;
    explicit ScopedValue(double d) { Value_SetReal(&v, d); }
    explicit ScopedValue(const char* text) { Value_SetString(&v, text); }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;
    ~ScopedValue() { Value_Free(&v); }
    Value* operator->() { return &v; }
};

inline std::string TextOf(const Value* v) {
    char* buffer = nullptr;
    char* cursor = nullptr;
    size_t capacity = 0;
    Value_AppendText(&cursor, &buffer, &capacity, v);
    std::string s = buffer;
    MemoryManager_Free(buffer);
    return s;
}

// Clears what the error reporter recorded; fatal errors then return to the test.
inline void ResetErrors() {
    Error_SetExitHandler([](int) {});
    g_ErrorShown = false;
    g_ErrorOccurred = false;
    g_ErrorPending = false;
    MemoryManager_Free(g_ErrorLast);
    g_ErrorLast = nullptr;
    MemoryManager_Free(g_ErrorPendingText);
    g_ErrorPendingText = nullptr;
}
// The message of the last raised error, without the report around it.
inline std::string LastRaised() {
    if (!g_ErrorOccurred || !g_ErrorLast) return "";
    std::string report = g_ErrorLast;
    size_t start = report.find("\n\n\n");
    if (start == std::string::npos) return report;
    start += 3;
    size_t end = report.find("\n#", start);
    return report.substr(start, end == std::string::npos ? std::string::npos : end - start);
}
// The message of the pending compile error, without its position.
inline std::string LastReported() {
    if (!g_ErrorPending || !g_ErrorPendingText) return "";
    std::string text = g_ErrorPendingText;
    size_t at = text.rfind("position ");
    size_t colon = at == std::string::npos ? std::string::npos : text.find(": ", at);
    return colon == std::string::npos ? text : text.substr(colon + 2);
}
