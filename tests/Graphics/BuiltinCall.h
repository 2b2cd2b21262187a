// Calling built-ins by name the way game code does, with numbers, texts,
// one-row arrays and pointers as arguments, and reading back the last error.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "Core/BuiltinArg.h"
#include "Core/ValueTestUtil.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"

namespace gfx {

// The real result of a built-in (-12345 for any other kind).
inline double Call(const char* name, std::initializer_list<Arg> args = {}) {
    int32_t id = -1;
    if (!Code_Function_Find(name, &id) || id < 0) {
        ADD_FAILURE() << "no built-in " << name;
        return -12345;
    }
    Value result;
    Value_SetReal(&result, 0);
    std::vector<Value> values(args.size() + 1);
    int n = 0;
    for (const Arg& a : args) Value_Copy(&values[static_cast<size_t>(n++)], &a.v);
    g_BuiltinFunctions[id].routine(&result, nullptr, nullptr, n, values.data());
    for (Value& v : values) Value_Free(&v);
    const double r = result.Kind() == VALUE_REAL ? result.real : -12345;
    Value_Free(&result);
    return r;
}

// The message of the last error report (without its heading), then forgets it.
inline std::string TakeError() {
    std::string message = LastRaised();
    ResetErrors();
    return message;
}
// The whole last report, heading and all, then forgets it.
inline std::string TakeReport() {
    std::string report = g_ErrorOccurred && g_ErrorLast ? g_ErrorLast : "";
    ResetErrors();
    return report;
}

}  // namespace gfx
