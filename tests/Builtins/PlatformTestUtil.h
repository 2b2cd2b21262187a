// The platform built-ins in a test: the math, misc, virtual-key and platform
// registrars run once per test, in a save area of the test's own.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "Builtins/BuiltinTestUtil.h"
#include "Builtins/SaveAreaTestUtil.h"
#include "Files/Function/Achievement_Cache.h"
#include "Files/Function/Vovo_Functions.h"
#include "Files/IO/Service_Ticks.h"

void InitVirtualKeyFunctions();

namespace builtins {

class PlatformTest : public BuiltinTest {
protected:
    void SetUp() override {
        BuiltinTest::SetUp();
        std::filesystem::create_directories(area_.folder);
        InitVirtualKeyFunctions();
        InitVovoFunctions();
        Vovo_ResetPauseEvent();
    }
    void TearDown() override {
        Achievement_Clear();
        Achievement_SetAvailable(false);
        Achievement_SetService({});
        Vovo_ResetPauseEvent();
        BuiltinTest::TearDown();
    }
    static std::string LastError() { return g_ErrorLast ? g_ErrorLast : ""; }
    void WriteSaveFile(const char* name, const std::string& bytes) {
        std::ofstream(area_.folder / name, std::ios::binary) << bytes;
    }
    OwnSaveArea area_{"platform_test"};
};

}  // namespace builtins
