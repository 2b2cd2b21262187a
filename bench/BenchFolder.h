// A temporary game folder for benchmarks that load files the way game code
// does: the folder becomes the current directory and the game's bundle, with a
// save area of its own beneath it.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "Platform/Process.h"

namespace bench {

// Makes /tmp/<prefix>XXXXXX and runs the game from it; empty when that fails.
inline std::string MakeGameFolder(const char* prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
    if (!mkdtemp(pattern.data())) return "";
    const std::string root = pattern;
    if (chdir(root.c_str()) != 0) return "";
    setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
    Main_SetProjectName("bench", false);
    Main_SetGameFileName(root + "/data.win");
    Main_ClearGameFileDirectory();
    Main_SetWorkingDirectory("");
    return root;
}

}  // namespace bench
