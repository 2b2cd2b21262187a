// A save area of its own for one test, under a temporary XDG_DATA_HOME; its
// folder is not made (`folder` is where it will be).
#pragma once

#include <cstdlib>
#include <filesystem>

#include "Platform/Process.h"
#include "TestProcess.h"

namespace builtins {

struct OwnSaveArea {
    explicit OwnSaveArea(const char* project) {
        setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
        Main_SetProjectName(project, false);
        Main_ClearSaveAreaPath();
        folder = std::filesystem::path(Main_GetSaveAreaPath());
    }
    ~OwnSaveArea() {
        Main_SetProjectName("", false);
        Main_ClearSaveAreaPath();
        unsetenv("XDG_DATA_HOME");
    }
    OwnSaveArea(const OwnSaveArea&) = delete;
    OwnSaveArea& operator=(const OwnSaveArea&) = delete;
    testsupport::TempDir dir;
    std::filesystem::path folder;
};

}  // namespace builtins
