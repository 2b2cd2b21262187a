// Helpers for tests that build and inspect values.
#pragma once

#include <string>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Value.h"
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

// Clears what the error stubs recorded.
inline void ResetErrors() {
    g_ErrorOccurred = false;
    g_ErrorPending = false;
    MemoryManager_Free(g_ErrorLast);
    g_ErrorLast = nullptr;
    MemoryManager_Free(g_ErrorPendingText);
    g_ErrorPendingText = nullptr;
}
inline std::string LastRaised() { return g_ErrorOccurred && g_ErrorLast ? g_ErrorLast : ""; }
inline std::string LastReported() { return g_ErrorPending && g_ErrorPendingText ? g_ErrorPendingText : ""; }
