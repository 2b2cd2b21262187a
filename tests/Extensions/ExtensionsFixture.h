// A game folder of its own for each test, holding a copy of the test library
// (tests/Extensions/library), and the debug console's text captured.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Files/Base/Console.h"
#include "Platform/Process.h"
#include "TestProcess.h"

namespace exttest {

inline std::string& ConsoleText() {
    static std::string text;
    return text;
}
inline void CaptureConsole(const char* text, size_t length) { ConsoleText().append(text, length); }

// The test library's shape function names: one argument letter each (r real,
// t text), then the result's letter.
inline std::string ShapeName(const std::string& arguments, char result) { return "shape_" + arguments + "_" + result; }

class GameFolder {
public:
    GameFolder() {
        Main_SetGameFileName((dir_ / "data.win").string());
        Main_ClearGameFileDirectory();
        ConsoleText().clear();
        Console_SetDebuggerSink(CaptureConsole);
    }
    ~GameFolder() {
        Console_SetDebuggerSink(nullptr);
        Main_SetGameFileName("");
        Main_ClearGameFileDirectory();
    }
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

    // Copies the test library into the folder under `name` (sub-folders made); its path.
    std::filesystem::path AddLibrary(const std::string& name) const {
        const std::filesystem::path to = dir_ / name;
        std::filesystem::create_directories(to.parent_path());
        std::filesystem::copy_file(EXTTEST_LIBRARY, to, std::filesystem::copy_options::overwrite_existing);
        return to;
    }
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    testsupport::TempDir dir_;
};

}  // namespace exttest
