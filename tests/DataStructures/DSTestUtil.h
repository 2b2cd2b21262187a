// Helpers for the data-structure tests: calling ds built-ins by name with
// literal arguments, and reading results.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "../Core/ValueTestUtil.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Value/Code_Function.h"

// An argument: a real, a string, or any value built by hand.
struct Arg {
    Value v;
    Arg(double d) { v.real = d; }
    Arg(int i) { v.real = i; }
    Arg(const char* s) { Value_SetString(&v, s); }
    Arg(const std::string& s) { Value_SetString(&v, s.c_str()); }
    explicit Arg(const Value& raw) { Value_Copy(&v, &raw); }
    Arg(const Arg& o) { Value_Copy(&v, &o.v); }
    Arg& operator=(const Arg&) = delete;
    ~Arg() { Value_Free(&v); }
};

// The value of a temporary argument, alive to the end of the full expression.
inline const Value* P(const Arg& a) { return &a.v; }

inline Arg Int64(int64_t x) {
    Value v;
    v.v64 = x;
    v.kind = VALUE_INT64;
    return Arg(v);
}
inline Arg Undefined() {
    Value v;
    v.kind = VALUE_UNDEFINED;
    return Arg(v);
}

// A result, released at the end of its scope.
struct Result {
    Value v;
    Result() = default;
    Result(Result&& o) noexcept {
        std::memcpy(static_cast<void*>(&v), &o.v, sizeof(Value));
        o.v.kind = VALUE_UNDEFINED;
    }
    Result& operator=(Result&& o) noexcept {
        if (this != &o) {
            Value_Free(&v);
            std::memcpy(static_cast<void*>(&v), &o.v, sizeof(Value));
            o.v.kind = VALUE_UNDEFINED;
        }
        return *this;
    }
    Result(const Result&) = delete;
    ~Result() { Value_Free(&v); }
    double real() const { return v.kind == VALUE_REAL ? v.real : -12345.678; }
    std::string str() const { return v.kind == VALUE_STRING && v.str ? v.str : std::string("<not a string>"); }
    bool undefined() const { return v.kind == VALUE_UNDEFINED; }
};

inline TRoutine Routine(const char* name) {
    int32_t id = -1;
    if (!Code_Function_Find(name, &id)) {
        ADD_FAILURE() << "no built-in " << name;
        return nullptr;
    }
    return g_BuiltinFunctions[id].routine;
}

// Calls the built-in with a fresh real-0 result, as the interpreter does.
inline Result Call(const char* name, std::vector<Arg> args = {}) {
    Result r;
    TRoutine f = Routine(name);
    std::vector<Value> raw(args.size());
    for (size_t i = 0; i < args.size(); ++i) std::memcpy(static_cast<void*>(&raw[i]), &args[i].v, sizeof(Value));
    if (f) f(&r.v, nullptr, nullptr, static_cast<int>(raw.size()), raw.data());
    return r;
}

inline int Id(const char* create, std::vector<Arg> args = {}) { return static_cast<int>(Call(create, std::move(args)).real()); }

class DSTest : public testing::Test {
protected:
    void SetUp() override {
        ResetErrors();
        Code_Function_Free();
        InitDSFunctions();
        DS_FreeAll();
        DS_SetPrecision(1e-08);
    }
    void TearDown() override {
        DS_FreeAll();
        Code_Function_Free();
        DS_SetPrecision(1e-08);
    }
    // The message of the last error, "" when none; clears it.
    std::string TakeError() {
        std::string m = LastRaised();
        ResetErrors();
        return m;
    }
};

// "1.5", "ab", "undefined" ... for comparing whole lists.
inline std::string Show(const Value* v) {
    switch (v->kind) {
        case VALUE_REAL: {
            char b[64];
            std::snprintf(b, sizeof b, "%.12g", v->real);
            return b;
        }
        case VALUE_STRING: return v->str ? std::string("\"") + v->str + "\"" : "null";
        case VALUE_INT64: return "i" + std::to_string(v->v64);
        case VALUE_UNDEFINED: return "undefined";
        case VALUE_PTR: return "p" + std::to_string(v->ptr);
        default: return "kind" + std::to_string(v->kind) + ":" + std::to_string(v->v64);
    }
}

inline std::string ShowList(int id) {
    CDS_List* l = DS_GetList(id);
    if (!l) return "<no list>";
    std::string out;
    for (int i = 0; i < l->Size(); ++i) out += (i ? "," : "") + Show(l->Get(i));
    return out;
}
