// Calling built-ins by name in tests: the math and misc registrars run once
// per test, arguments are reals or texts, results are kept until the test ends.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

#include "Core/ValueTestUtil.h"
#include "Files/Function/Function_Math.h"
#include "Files/Function/Function_Misc.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"

void InitStringFunctions();

namespace builtins {

// An argument: a real, a text, or a raw value.
using Arg = std::variant<double, const char*, Value>;

inline Value MakeValue(const Arg& a) {
    Value v;
    if (auto d = std::get_if<double>(&a)) Value_SetReal(&v, *d);
    else if (auto s = std::get_if<const char*>(&a)) Value_SetString(&v, *s);
    else Value_Copy(&v, &std::get<Value>(a));
    return v;
}

// Runs built-in `id` on the values (for `self`, also the other instance), as
// the interpreter calls it; `result` receives what it sets.
inline void RunBuiltin(int32_t id, Value* result, std::vector<Value>& values, CInstance* self = nullptr) {
    g_CurrentBuiltinName = g_BuiltinFunctions[id].name;
    g_BuiltinFunctions[id].routine(result, self, self, static_cast<int>(values.size()),
                                   values.empty() ? nullptr : values.data());
}

// Runs the built-in of that name on the values and frees the values and the
// result: for calls made only to see that nothing breaks.
inline void RunAndForget(const char* name, std::vector<Value>& values) {
    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Find(name, &id)) << name;
    Value result;
    result.kind = VALUE_UNDEFINED;
    RunBuiltin(id, &result, values);
    Value_Free(&result);
    for (Value& v : values) Value_Free(&v);
    ResetErrors();
}

// A result value (undefined before the call), released with the fixture.
struct Result {
    Value v;
    uint32_t Kind() const { return v.Kind(); }
    double Real() const { return v.real; }
    std::string Text() const { return v.Kind() == VALUE_STRING && v.str ? v.str : ""; }
};

class BuiltinTest : public testing::Test {
protected:
    void SetUp() override {
        ResetErrors();
        Code_Function_Free();
        InitMathFunctions();
        InitMiscFunctions();
    }
    void TearDown() override {
        for (Result* r : results_) {
            Value_Free(&r->v);
            delete r;
        }
        Code_Function_Free();
        ResetErrors();
    }
    // Runs the built-in with the arguments; the arguments are freed afterwards
    // unless `keep` receives them.
    Result& Call(const char* name, std::initializer_list<Arg> args, std::vector<Value>* keep = nullptr) {
        return CallWith(name, std::vector<Arg>(args), keep);
    }
    // The same with the arguments of a table row.
    Result& CallWith(const char* name, const std::vector<Arg>& args, std::vector<Value>* keep = nullptr) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        auto* r = new Result();
        r->v.kind = VALUE_UNDEFINED;
        results_.push_back(r);
        if (id < 0) return *r;
        std::vector<Value> values;
        for (const Arg& a : args) values.push_back(MakeValue(a));
        RunBuiltin(id, &r->v, values);
        if (keep) *keep = std::move(values);
        else
            for (Value& v : values) Value_Free(&v);
        return *r;
    }
    double Real(const char* name, std::initializer_list<Arg> args) {
        Result& r = Call(name, args);
        EXPECT_EQ(r.Kind(), VALUE_REAL) << name;
        return r.Real();
    }
    std::string Text(const char* name, std::initializer_list<Arg> args) {
        Result& r = Call(name, args);
        EXPECT_EQ(r.Kind(), VALUE_STRING) << name;
        return r.Text();
    }

    std::vector<Result*> results_;
};

// Bit-for-bit equality of doubles (NaN equals NaN of the same bits).
inline bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace builtins
