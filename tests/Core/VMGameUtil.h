// A game built with the data-file writer and loaded the way the runner loads
// one: code entries and scripts written from assembled bytecode.
#pragma once

#include <cstring>

#include "FormWriter.h"
#include "Files/Code/Code_Main.h"
#include "Files/Script/Script_Main.h"
#include "VMTestUtil.h"

// Adds a code entry assembled from text to the form, its variable and function
// names linked into the VARI and FUNC chains; its index, or -1 (with `error`).
inline int32_t AddAssembledCode(formwriter::Form& form, const std::string& name, const std::string& text,
                                std::string* error = nullptr) {
    BytecodeAssembler a;
    a.stringIndex = [&form](const std::string& s) { return static_cast<uint32_t>(form.stringIndex(s)); };
    std::vector<uint32_t> words = a.Assemble(text);
    if (error) *error = a.error;
    std::vector<formwriter::CodeRef> refs;
    for (const auto& r : a.refs)
        refs.push_back(r.function ? formwriter::FunctionRef(r.name, r.word) : formwriter::VariableRef(r.name, r.word));
    return form.addCode(name, words, refs);
}

class VMGame : public VMTest {
protected:
    void TearDown() override {
        Script_Free();
        Form_Free();
        // The load registered the built-ins (with the header chunk); they go with
        // the game, as at the runner's game end. A table left here would be added
        // to by the next test's load: another copy of every built-in per test, in
        // every name lookup and game-structure reply after it. SetUp adds the
        // test's own functions again.
        Code_Function_Free();
        VMTest::TearDown();
    }

    // A code entry assembled from text, its variable and function names
    // linked into the VARI and FUNC chains.
    int32_t AddCode(const std::string& name, const std::string& text) {
        std::string error;
        int32_t code = AddAssembledCode(form_, name, text, &error);
        EXPECT_EQ(error, "") << name;
        return code;
    }
    int32_t AddScript(const std::string& name, const std::string& text) {
        int32_t code = AddCode(name, text);
        return form_.addScript({.name = name, .code = code});
    }

    // Builds the file and loads it: header pre-scan, chunk walk, scripts prepared.
    void Load() {
        formwriter::Image image = form_.build();
        ASSERT_FALSE(image.empty()) << form_.error();
        auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(image.size(), __FILE__, __LINE__, false));
        std::memcpy(block, image.data(), image.size());
        g_Form.image = block;
        g_Form.imageSize = image.size();
        Form_GetHeaderInformation(block, image.size());
        ASSERT_TRUE(Form_ProcessChunks(block, image.size()));
        ASSERT_TRUE(Script_Prepare());
    }

    // Runs code entry `entry` through Code_Execute.
    std::string RunEntry(int32_t entry, CInstance* self = nullptr, CInstance* other = nullptr) {
        CCode* code = CCode::CCodeFromEntry(entry, false);
        Value result;
        result.kind = VALUE_PTR;
        result.ptr = 0x5eed;
        Code_Execute(self, other, code, &result);
        std::string text = result.Kind() == VALUE_PTR && result.ptr == 0x5eed ? "untouched" : Describe(result);
        if (result.Kind() != VALUE_PTR) Value_Free(&result);
        delete code;
        return text;
    }

    formwriter::Form form_;
};
