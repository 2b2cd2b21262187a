// Programs compiled from source and run for two instances, self and other, in
// a chosen interpreter: the bytecode loop in one of its modes or the tree. A
// fixture loads a game whose scripts are source texts (they compile for the
// current interpreter when the game is prepared) and reads back what a run
// left in the self variables r, s and t.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "CompileTestUtil.h"
#include "Files/Code/Code_VM.h"
#include "Files/Script/Script_Main.h"
#include "Linux/Main_CommandLine.h"
#include "VMGameUtil.h"

// A script of the test game: its name and source text.
struct ScriptSource {
    const char* name;
    const char* source;
};

// The modes of the bytecode loop, the general one first.
inline constexpr int kRunModes[] = {VM_RUN_GENERAL, VM_RUN_WORDS, VM_RUN_FUSED};
// Runs 0..2 use the bytecode loop in kRunModes[run]; run 3 the tree interpreter.
inline constexpr int kTreeRun = 3;
inline void SelectInterpreter(int run) {
    g_Switches.useBytecode = run < kTreeRun;
    g_VMRunMode = run < kTreeRun ? kRunModes[run] : VM_RUN_FUSED;
}

// What a program left: r, s and t, or that it failed to compile or to run.
struct ProgramOutcome {
    bool compiled = false;
    bool ok = false;
    std::string vars;     // "r=... s=... t=..."
    // When it failed: the whole report, and its message without the place
    // (both "compile: <message>" when it did not compile).
    std::string report;
    std::string message;
};

// Self variables set before a run (Value kinds source text cannot make).
using Presets = std::vector<std::pair<const char*, Value>>;

inline Value Int32(int32_t i) {
    Value v;
    v.kind = VALUE_INT32;
    v.v64 = 0;
    v.v32 = i;
    return v;
}
inline Value Real(double d) {
    Value v;
    v.real = d;
    return v;
}

// A program of a table of cases and what its run gives in every mode of the
// bytecode loop.
struct ModeCase {
    const char* text;
    Presets presets;
    bool ok;
    const char* vars;     // r, s, t as the run leaves them (checked when ok)
    const char* message;  // a part of the report (checked when it fails)
};

class ProgramRunTest : public VMGame {
protected:
    explicit ProgramRunTest(std::span<const ScriptSource> scripts = {}) : scripts_(scripts) {}

    void SetUp() override {
        VMGame::SetUp();
        Code_Constant_Free();
        Code_Constant_Init();
        Variable_InitBuiltIns();
        self.m_pVariables = new CVariableList();
        other.m_pVariables = new CVariableList();
        self.m_id = 100001;
        other.m_id = 100002;
    }
    void TearDown() override {
        delete self.m_pVariables;
        delete other.m_pVariables;
        self.m_pVariables = other.m_pVariables = nullptr;
        g_Switches.useBytecode = true;
        g_VMRunMode = VM_RUN_FUSED;
        Code_Constant_Free();
        VMGame::TearDown();
    }

    // Loads a game made of the fixture's scripts, compiled for the current interpreter.
    void LoadScripts() {
        Script_Free();
        Form_Free();
        form_ = formwriter::Form();
        for (const ScriptSource& s : scripts_) form_.addScript({.name = s.name, .source = s.source});
        Load();
        Variable_InitGlobals();
    }

    std::string Get(CInstance* instance, const char* name) {
        ScopedValue v;
        if (!Variable_GetValue(instance, Code_Variable_Find(name), ARRAY_INDEX_NONE, &v.v)) return "<missing>";
        return TextOf(&v.v);
    }

    // Compiles and runs the text for self and other, whose variables start empty
    // but for the presets, at (0, 0): x and y live in the instance, not in its
    // variables, so each run starts them afresh.
    ProgramOutcome RunProgram(const std::string& text, const Presets& presets = {}) {
        ProgramOutcome out;
        self.SetPosition(0, 0);
        other.SetPosition(0, 0);
        self.m_pVariables->Clear();
        other.m_pVariables->Clear();
        for (const auto& [name, value] : presets) {
            Value copy = value;
            Variable_SetValue(&self, Code_Variable_FindOrAdd(name), ARRAY_INDEX_NONE, &copy);
        }
        ResetErrors();
        SourceCode source(text, false);
        if (!source.Compile()) {
            out.report = out.message = "compile: " + LastReported();
            return out;
        }
        out.compiled = true;
        ScopedValue result;
        out.ok = Code_Execute(&self, &other, source.code, &result.v);
        if (!out.ok) {
            out.report = g_Switches.useBytecode ? (g_ErrorLast ? g_ErrorLast : "") : LastReported();
            out.message = g_Switches.useBytecode ? LastVMError() : out.report;
        }
        out.vars = "r=" + Get(&self, "r") + " s=" + Get(&self, "s") + " t=" + Get(&self, "t");
        return out;
    }

    // Runs each case in the three modes of the bytecode loop: the general
    // loop's outcome is the expected one, and the other two give the same
    // variables and the same whole report.
    void ExpectSameInEveryMode(std::span<const ModeCase> cases) {
        for (const ModeCase& c : cases) {
            ProgramOutcome outcomes[3];
            for (int m = 0; m < 3; ++m) {
                g_VMRunMode = kRunModes[m];
                outcomes[m] = RunProgram(c.text, c.presets);
            }
            g_VMRunMode = VM_RUN_FUSED;
            EXPECT_EQ(outcomes[0].ok, c.ok) << c.text << "\n" << outcomes[0].report;
            if (c.ok && c.vars) {
                EXPECT_EQ(outcomes[0].vars, c.vars) << c.text;
            }
            if (!c.ok && c.message) {
                EXPECT_NE(outcomes[0].report.find(c.message), std::string::npos) << c.text << "\n" << outcomes[0].report;
            }
            for (int m = 1; m < 3; ++m) {
                EXPECT_EQ(outcomes[m].ok, outcomes[0].ok) << "mode " << m << ": " << c.text;
                EXPECT_EQ(outcomes[m].vars, outcomes[0].vars) << "mode " << m << ": " << c.text;
                EXPECT_EQ(outcomes[m].report, outcomes[0].report) << "mode " << m << ": " << c.text;
            }
        }
    }

    CInstance self, other;

private:
    std::span<const ScriptSource> scripts_;
};
