// One argument of a built-in called from a test: a number, a text, a one-row
// array of reals, a pointer, or (default) an undefined value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Files/Value/Value.h"

struct Arg {
    Value v;
    Arg() { v.kind = VALUE_UNDEFINED; }
    Arg(double d) { Value_SetReal(&v, d); }
    Arg(int i) { Value_SetReal(&v, i); }
    Arg(const char* text) { Value_SetString(&v, text); }
    Arg(const std::string& text) { Value_SetString(&v, text.c_str()); }
    Arg(const std::vector<double>& values) {
        v.kind = VALUE_UNDEFINED;
        for (size_t i = 0; i < values.size(); ++i)
            Value_SetReal(Value_GetArrayElementForWrite(&v, static_cast<int32_t>(i)), values[i]);
    }
    static Arg Pointer(int64_t p) {
        Arg a;
        a.v.kind = VALUE_PTR;
        a.v.v64 = p;
        return a;
    }
    Arg(const Arg& o) { Value_Copy(&v, &o.v); }
    ~Arg() { Value_Free(&v); }
};
