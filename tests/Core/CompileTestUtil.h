// Helpers for tests of the run-time compiler: code objects over a text, a
// readable form of parse trees, and a fixture with a few built-in functions.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_Node.h"
#include "Files/Value/Code_Constant.h"
#include "Files/Value/Code_Function.h"
#include "Files/Variable/Variable_Main.h"
#include "Linux/Main_CommandLine.h"
#include "ValueTestUtil.h"

// A code object over its own copy of a text.
struct SourceCode {
    std::string text;
    CCode* code;
    SourceCode(const std::string& source, bool expression) : text(source) {
        code = CCode::CCodeFromSource(text.c_str(), expression);
    }
    ~SourceCode() { delete code; }
    SourceCode(const SourceCode&) = delete;
    SourceCode& operator=(const SourceCode&) = delete;
    bool Compile(const char* name = "Test") { return code->Compile(name); }
};

inline std::string NumberText(double d) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", d);
    return buffer;
}

// The tree as text: constants as numbers or quoted texts; var:name(...) for
// kind 7, var8:name@instance for kind 8; call:id(...); unary/binary/assign with
// their operator; other kinds by number.
inline std::string DumpTree(const CodeNode& n) {
    std::string s;
    switch (n.kind) {
        case NODE_CONSTANT:
            if (n.value.Kind() == VALUE_STRING) return std::string("\"") + (n.value.str ? n.value.str : "") + "\"";
            if (n.value.Kind() == VALUE_REAL) s = NumberText(n.value.real);
            else s = "k" + std::to_string(n.value.Kind());
            if (n.id) s += "#" + std::string(Code_Variable_GetName(n.id));
            return s;
        case NODE_VARIABLE: s = std::string("var:") + Code_Variable_GetName(n.id); break;
        case NODE_VARIABLE_CONSTANT:
            return std::string("var8:") + Code_Variable_GetName(n.id) + "@" + std::to_string(n.instance);
        case NODE_CALL: s = "call:" + std::to_string(n.id); break;
        case NODE_UNARY: s = "unary" + std::to_string(n.id); break;
        case NODE_BINARY: s = "bin" + std::to_string(n.id); break;
        case NODE_ASSIGN: s = "assign" + std::to_string(n.id); break;
        case NODE_BLOCK: s = "block"; break;
        default: s = std::to_string(n.kind); break;
    }
    s += "(";
    for (int32_t i = 0; i < n.childCount; ++i) {
        if (i) s += ",";
        s += DumpTree(n.children[i]);
    }
    return s + ")";
}

// A row of a table: a source text and what it should give.
struct Case {
    const char* text;
    const char* expected;
};

namespace compile_test {
inline void Sum(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    double total = 0;
    for (int i = 0; i < argc; ++i) total += args[i].Kind() == VALUE_REAL ? args[i].real : 0;
    Value_SetReal(result, total);
}
inline void Nothing(Value*, CInstance*, CInstance*, int, Value*) {}
}  // namespace compile_test

// Built-ins: sum (any count; id 0), one (1 argument; id 1), none (0; id 2).
class CompilerTest : public testing::Test {
protected:
    void SetUp() override {
        ResetErrors();
        g_Switches.useBytecode = true;
        Code_Constant_Free();
        Code_Constant_Init();
        Code_Function_Free();
        Code_Function_Add("sum", compile_test::Sum, -1);
        Code_Function_Add("one", compile_test::Nothing, 1);
        Code_Function_Add("none", compile_test::Nothing, 0);
    }
    void TearDown() override {
        g_Switches.useBytecode = true;
        Code_Function_Free();
        Code_Constant_Free();
        ResetErrors();
    }
    // Compiles without bytecode; the tree, or the message of the failure.
    static std::string Tree(const std::string& text, bool expression = false) {
        bool saved = g_Switches.useBytecode;
        g_Switches.useBytecode = false;
        SourceCode source(text, expression);
        bool ok = source.Compile();
        g_Switches.useBytecode = saved;
        if (!ok) return "error: " + LastReported();
        if (source.code->m_kind == CODE_CONSTANT) return "const " + DumpTree(source.code->m_tree);
        return DumpTree(source.code->m_tree);
    }
};
