// Running assembled bytecode in tests: a fixture with a string table, a few
// test built-ins and a readable form of the result.
#pragma once

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "BytecodeAssembler.h"
#include "Files/Base/Form_Image.h"
#include "Files/Code/Code_VM.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Runner/Runner_Load.h"
#include "Files/Value/Code_Function.h"
#include "ValueTestUtil.h"

// The self ids the built-in vmtest_record saw (-1 for no self), and the other ids.
inline std::vector<int32_t>& RecordedSelves() {
    static std::vector<int32_t> v;
    return v;
}
inline std::vector<int32_t>& RecordedOthers() {
    static std::vector<int32_t> v;
    return v;
}

// Test built-ins: vmtest_record (notes self and other; its result is argc),
// vmtest_text (a new string), vmtest_sum (argument k counted k + 1 times),
// vmtest_arg (script argument N), vmtest_argcount (the script argument count).
inline void EnsureTestFunctions() {
    int32_t id;
    if (Code_Function_Find("vmtest_record", &id)) return;
    Code_Function_Add(
        "vmtest_record",
        [](Value* result, CInstance* self, CInstance* other, int argc, Value*) {
            RecordedSelves().push_back(self ? self->m_id : -1);
            RecordedOthers().push_back(other ? other->m_id : -1);
            Value_SetReal(result, argc);
        },
        -1);
    Code_Function_Add(
        "vmtest_text", [](Value* result, CInstance*, CInstance*, int, Value*) { Value_SetString(result, "made"); },
        0);
    Code_Function_Add(
        "vmtest_sum",
        [](Value* result, CInstance*, CInstance*, int argc, Value* args) {
            double sum = 0;
            for (int k = 0; k < argc; ++k) sum += args[k].Kind() == VALUE_REAL ? args[k].real * (k + 1) : 0;
            Value_SetReal(result, sum);
        },
        -1);
    Code_Function_Add(
        "vmtest_arg",
        [](Value* result, CInstance*, CInstance*, int, Value* args) {
            int k = static_cast<int>(args[0].real);
            if (k >= 0 && k < SCRIPT_ARGUMENT_COUNT) Value_Copy(result, &ScriptArguments.values[k]);
        },
        1);
    Code_Function_Add(
        "vmtest_argcount",
        [](Value* result, CInstance*, CInstance*, int, Value*) { Value_SetReal(result, ScriptArguments.count); }, 0);
}

// The interpreter's last message, without the position the report adds.
inline std::string LastVMError() {
    std::string m = LastRaised();
    size_t at = m.find("\nat ");
    if (at == std::string::npos) at = m.find("\n at ");
    return at == std::string::npos ? m : m.substr(0, at);
}

// "real 1.5", "string abc", "int32 5", "int64 5", "undefined", "array".
inline std::string Describe(const Value& v) {
    char buffer[64];
    switch (v.Kind()) {
        case VALUE_REAL: std::snprintf(buffer, sizeof buffer, "real %.17g", v.real); return buffer;
        case VALUE_STRING: return std::string("string ") + (v.str ? v.str : "");
        case VALUE_INT32: std::snprintf(buffer, sizeof buffer, "int32 %d", v.v32); return buffer;
        case VALUE_INT64: std::snprintf(buffer, sizeof buffer, "int64 %" PRId64, v.v64); return buffer;
        case VALUE_UNDEFINED: return "undefined";
        case VALUE_ARRAY: return "array";
        default: return "kind " + std::to_string(v.Kind());
    }
}

class VMTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetErrors();
        VM_ResetHooks();
        EnsureTestFunctions();
        RecordedSelves().clear();
        RecordedOthers().clear();
    }
    void TearDown() override {
        if (g_GlobalVariables) g_GlobalVariables->Clear();
        ClearStrings();
        ResetErrors();
        VM_FreeArguments();
    }

    // Assembles the text; the string literals become the string table.
    std::vector<uint32_t> Assemble(const std::string& text) {
        BytecodeAssembler a;
        std::vector<uint32_t> words = a.Assemble(text);
        EXPECT_EQ(a.error, "");
        // Code without literals leaves the string table alone (a loaded game's).
        if (!a.strings.empty()) InstallStrings(a.strings);
        return words;
    }

    // Runs the text for self and other; the result as Describe shows it
    // ("untouched" when the run left the result as it was).
    std::string Run(const std::string& text, CInstance* self = nullptr, CInstance* other = nullptr) {
        words_ = Assemble(text);
        return RunWords(words_, self, other);
    }
    std::string RunWords(std::vector<uint32_t>& words, CInstance* self = nullptr, CInstance* other = nullptr) {
        VMBuffer code(reinterpret_cast<uint8_t*>(words.data()), static_cast<uint32_t>(words.size() * 4));
        Value result;
        result.kind = VALUE_PTR;  // a kind no run produces: "untouched"
        result.ptr = 0x5eed;
        VM_Exec("test", self, other, &code, &result, nullptr, nullptr);
        std::string text = result.Kind() == VALUE_PTR && result.ptr == 0x5eed ? "untouched" : Describe(result);
        if (result.Kind() != VALUE_PTR) Value_Free(&result);
        return text;
    }

    // A string table over `strings` (what push.s reads).
    void InstallStrings(const std::vector<std::string>& strings) {
        ClearStrings();
        std::vector<uint32_t> image(1 + strings.size());
        image[0] = static_cast<uint32_t>(strings.size());
        for (size_t k = 0; k < strings.size(); ++k) {
            image[1 + k] = static_cast<uint32_t>(image.size() * 4);
            image.push_back(static_cast<uint32_t>(strings[k].size()));
            size_t at = image.size();
            image.resize(at + strings[k].size() / 4 + 1, 0);
            std::memcpy(&image[at], strings[k].data(), strings[k].size());
        }
        stringImage_ = image;
        Form_SetImage(reinterpret_cast<uint8_t*>(stringImage_.data()), stringImage_.size() * 4);
        g_Form.stringCount = static_cast<uint32_t>(strings.size());
        g_Form.stringList = 4;
    }
    void ClearStrings() {
        g_Form.stringCount = 0;
        g_Form.stringList = 0;
        Form_SetImage(nullptr, 0);
        stringImage_.clear();
    }

    std::vector<uint32_t> words_;
    std::vector<uint32_t> stringImage_;
};
