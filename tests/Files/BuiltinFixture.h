// FilesFixture with the file built-ins registered, and a way to call them by name
// the way game code does.
#pragma once

#include <initializer_list>
#include <string>

#include "Core/BuiltinArg.h"
#include "Core/ValueTestUtil.h"
#include "Files/IO/File_Handles.h"
#include "Files/IO/IniFile.h"
#include "Files/Value/Code_Function.h"
#include "FilesFixture.h"

void InitFileFunctions();

// A result value, released at the end of its scope.
struct Result {
    Value v;
    Result() = default;
    Result(const Result&) = delete;
    Result(Result&& o) noexcept : v(o.v) { o.v.kind = VALUE_REAL; }
    ~Result() { Value_Free(&v); }
    double Real() const { return v.Kind() == VALUE_REAL ? v.real : -12345.0; }
    std::string Str() const { return v.Kind() == VALUE_STRING && v.str ? std::string(v.str) : std::string("<not a string>"); }
    bool IsString() const { return v.Kind() == VALUE_STRING; }
};

class BuiltinFixture : public FilesFixture {
protected:
    void SetUp() override {
        FilesFixture::SetUp();
        ResetErrors();
        Code_Function_Free();
        InitFileFunctions();
    }
    void TearDown() override {
        MemoryManager_Free(Ini_Close());
        File_InitBinaryTable();
        File_InitTextTable();
        Code_Function_Free();
        ResetErrors();
        FilesFixture::TearDown();
    }

    // Calls the built-in with a fresh real-0 result, as the interpreter does.
    static Result Call(const char* name, std::initializer_list<Arg> args = {}) {
        int32_t id = -1;
        Result r;
        if (!Code_Function_Find(name, &id) || id < 0) {
            ADD_FAILURE() << "no built-in " << name;
            return r;
        }
        Value values[8];
        int n = 0;
        for (const Arg& a : args) Value_Copy(&values[n++], &a.v);
        g_BuiltinFunctions[id].routine(&r.v, nullptr, nullptr, n, values);
        for (int i = 0; i < n; ++i) Value_Free(&values[i]);
        return r;
    }

    // The message of the last error report, then forgets it.
    static std::string TakeError() {
        std::string message = LastRaised();
        ResetErrors();
        return message;
    }
};
