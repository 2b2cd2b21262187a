// Tests of the process entry: "@" relocation, the restart loop and the exit codes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "GameFiles.h"
#include "Linux/Main_Entry.h"
#include "TestProcess.h"

namespace fs = std::filesystem;
using testsupport::ReadWholeFile;
using testsupport::RunProcess;
using testsupport::TempDir;

namespace {

// Checks what surrounds the start of a game: moving files whose names hold "@" into folders,
// carrying a pending game change into the next turn, and the exit codes and output of the real
// program. The relocation tests call the entry functions in this process with a temporary folder
// made current, and the restart test calls them with made-up paths. The remaining tests start the
// runner binary as a child in a temporary folder and judge it by its exit code, its output
// streams, its log file and the files it leaves behind.
void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A smallest game: its room ends it.
void WriteGame(const fs::path& path) { ASSERT_TRUE(testsupport::WriteGameThatEnds(path.string())); }

class RelocateTest : public testing::Test {
protected:
    // Relocation works on names relative to the current folder, so the old folder is remembered
    // before the temporary one becomes current.
    void SetUp() override {
        old_ = fs::current_path();
        fs::current_path(dir_.path());
    }
    // Runs before the members are destroyed, so the process has already left the temporary folder
    // when dir_ goes away.
    void TearDown() override { fs::current_path(old_); }
    TempDir dir_;
    fs::path old_;
};

TEST_F(RelocateTest, MovesPlainFilesAndLeavesTheRest) {
    // Each "@" stands for one folder level: this name needs a and a/b made before c.txt can land
    // there.
    WriteFile("a@b@c.txt", "abc");
    WriteFile("plain.txt", "p");
    WriteFile(".hidden@x", "h");
    WriteFile("ro@y", "r");
    chmod("ro@y", 0444);
    fs::create_directory("dir@z");
    // The target pre/exists is already taken below; the two differing texts show afterwards that
    // neither file replaced the other.
    WriteFile("pre@exists", "new");
    fs::create_directory("pre");
    WriteFile("pre/exists", "old");

    Main_RelocateAtFiles();

    EXPECT_EQ(ReadWholeFile("a/b/c.txt"), "abc");
    EXPECT_FALSE(fs::exists("a@b@c.txt"));
    EXPECT_TRUE(fs::exists("plain.txt"));
    EXPECT_TRUE(fs::exists(".hidden@x"));   // hidden
    EXPECT_TRUE(fs::exists("ro@y"));        // read-only
    EXPECT_FALSE(fs::exists("ro"));
    EXPECT_TRUE(fs::is_directory("dir@z"));  // folders stay
    EXPECT_EQ(ReadWholeFile("pre/exists"), "old");  // never overwritten
    EXPECT_EQ(ReadWholeFile("pre@exists"), "new");
}

TEST_F(RelocateTest, RefusesNamesThatLeaveTheFolder) {
    // The escaping names end in a name unique to this test, so nothing outside can hold it already.
    const std::string unique = "escape-" + dir_.path().filename().string();
    // In turn: a parent step first, a parent step after a folder, a current-folder part, an empty
    // part in the middle, at the start and at the end, and a backslash.
    const std::string refused[] = {"..@" + unique, "a@..@" + unique, ".@x", "a@@b", "@lead", "trail@", "a\\b@c"};
    for (const std::string& name : refused) {
        WriteFile(name, "x");
        EXPECT_FALSE(Main_RelocateAtFile(name)) << name;
        EXPECT_TRUE(fs::exists(name)) << name;
    }
    // The first name would resolve to ../escape-..., so a wrongly moved file would show up here,
    // beside the temporary folder.
    EXPECT_FALSE(fs::exists(dir_.path().parent_path() / unique));
}

TEST_F(RelocateTest, DoesNotFollowALinkedFolder) {
    TempDir outside;
    fs::create_directory_symlink(outside.path(), "link");
    // Moving this would write through the link into the other temporary folder, although the name
    // itself holds no parent step.
    WriteFile("link@f", "x");
    EXPECT_FALSE(Main_RelocateAtFile("link@f"));
    EXPECT_FALSE(fs::exists(outside / "f"));
    // A file standing where a folder is needed is no folder.
    WriteFile("file", "x");
    WriteFile("file@g", "x");
    EXPECT_FALSE(Main_RelocateAtFile("file@g"));
}

TEST(RestartLoop, PendingGameChangeKeepsNamesWhole) {
    // A quote in a name must stay part of the name, never start an option.
    Main_SetPendingGameChange("/g/a\" -debugoutput \"/tmp/x", "/g/back.win", "/save/");
    ASSERT_TRUE(Main_PrepareRestart());
    // Whole elements are compared, so a name split at its quote or spaces would change the list
    // and fail.
    std::vector<std::string> expected{"-game", "/g/a\" -debugoutput \"/tmp/x", "-exit", "/g/back.win"};
    EXPECT_EQ(Main_GetCommandLine(), expected);
    EXPECT_TRUE(Main_StartedByGameChange());
    EXPECT_EQ(Main_GetSaveAreaPath(), "/save/");
}

class RunnerProcess : public testing::Test {
protected:
    testsupport::ProcessResult Run(std::vector<std::string> args) {
        // The program's own path goes first in the argument list; file names in the other
        // arguments are resolved against dir_, the child's working folder.
        args.insert(args.begin(), RUNNER_BINARY);
        return RunProcess(args, dir_.path(), {"CI=1"});
    }
    TempDir dir_;
};

TEST_F(RunnerProcess, NoGameExitsWithCodeOne) {
    auto r = Run({});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("No game to run"), std::string::npos) << r.err;
}

TEST_F(RunnerProcess, MissingGameFileExitsWithCodeOne) {
    auto r = Run({"-game", "nothere.win"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Unable to find game!!: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothere.win"), std::string::npos);
}

TEST_F(RunnerProcess, ExitOptionRunsTheOtherGameNext) {
    WriteGame(dir_ / "first.win");
    WriteGame(dir_ / "second.win");
    auto r = Run({"-game", "first.win", "-exit", "second.win", "-debugoutput", "log.txt"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string log = ReadWholeFile(dir_ / "log.txt");
    size_t first = log.find("RunnerLoadGame: " + (dir_ / "first.win").string());
    size_t second = log.find("RunnerLoadGame: " + (dir_ / "second.win").string());
    ASSERT_NE(first, std::string::npos) << log;
    ASSERT_NE(second, std::string::npos) << log;
    EXPECT_LT(first, second);
    // Two turns, then the process ends.
    size_t banners = 0;
    // Stepping p past the start of a hit keeps find from returning the same banner forever.
    for (size_t p = 0; (p = log.find("Vovo Games Runner", p)) != std::string::npos; ++p) ++banners;
    EXPECT_EQ(banners, 2u);
}

TEST_F(RunnerProcess, HeadlessWritesNothingToStandardOutput) {
    WriteGame(dir_ / "g.win");
    auto r = Run({"-headless", "-game", "g.win", "-debugoutput", "log.txt"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(ReadWholeFile(dir_ / "log.txt").find("RunnerLoadGame"), std::string::npos);
}

TEST_F(RunnerProcess, RelocatesAtFilesOnStart) {
    WriteFile(dir_ / "sub@file.txt", "moved");
    // The run has no game to play, yet the file must have been moved by the time it ends.
    Run({});
    EXPECT_EQ(ReadWholeFile(dir_ / "sub/file.txt"), "moved");
}

}  // namespace
