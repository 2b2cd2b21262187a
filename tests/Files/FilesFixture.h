// A temporary world for file tests: root/game (the game folder, holding data.win,
// and the current folder), root/xdg (XDG_DATA_HOME) with the save area
// root/xdg/proj/, and a capture of the log console.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Files/Base/Console.h"
#include "Files/IO/File_Whitelist.h"
#include "Linux/Main_Entry.h"

// Builds a fresh folder tree for each test, points the process at it and puts the settings back
// afterwards. SetUp fills the path members first, because the later steps derive the current
// folder, the environment and the Main_ settings from them. Text sent to the debugger sink passes
// through Capture into the static string behind Log(), which all tests of the process share, so
// SetUp empties it. A derived fixture that overrides SetUp or TearDown has to call these versions
// too.
class FilesFixture : public ::testing::Test {
protected:
    static std::string& Log() {
        static std::string log;
        return log;
    }
    static void Capture(const char* text, size_t length) { Log().append(text, length); }

    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/files_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = std::filesystem::canonical(pattern).string();
        game = root + "/game";
        save = root + "/xdg/proj/";
        std::filesystem::create_directories(game);
        std::filesystem::create_directories(root + "/other");
        Put(game + "/data.win", "FORM");
        oldCwd = std::filesystem::current_path().string();
        ASSERT_EQ(chdir(game.c_str()), 0);
        setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
        Main_SetProjectName("proj", false);
        Main_ClearSaveAreaPath();
        Main_SetGameFileName(game + "/data.win");
        Main_ClearGameFileDirectory();
        Main_SetWorkingDirectory("");
        ASSERT_EQ(Main_GetSaveAreaPath(), save);
        Log().clear();
        Console_SetDebuggerSink(Capture);
    }

    void TearDown() override {
        Console_SetDebuggerSink(nullptr);
        File_ClearWhitelist(&g_AllowedReadList);
        File_ClearWhitelist(&g_AllowedWriteList);
        Main_SetProjectName("", false);
        Main_ClearSaveAreaPath();
        Main_SetGameFileName("");
        Main_ClearGameFileDirectory();
        Main_SetWorkingDirectory("");
        // The process leaves the tree before it is deleted; the error_code overload below keeps a
        // failed removal from throwing.
        if (chdir(oldCwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldCwd;
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    static void Put(const std::string& path, const std::string& content) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    static std::string Get(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string root, game, save, oldCwd;
};
