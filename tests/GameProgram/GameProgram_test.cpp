// The game program: it starts with no arguments and runs the data file stored inside it, from a
// folder that holds no game file of its own, and keeps running until it is ended.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestProcess.h"

namespace {

bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

}  // namespace

TEST(GameProgram, RunsTheDataFileStoredInsideIt) {
    testsupport::TempDir empty;  // no data.win, no options.ini: everything comes from the program
    auto r = testsupport::RunProcess({GAME_BINARY}, empty.path(),
                                     {"CI=1", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"}, 8);
    const std::string program = std::filesystem::canonical(GAME_BINARY).string();
    // The image inside the program is the game file: its name is the program's path.
    EXPECT_TRUE(Has(r.out, "RunnerLoadGame() - " + program + "\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "Reading File " + program + "\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "IFF wad found\n")) << r.out;
    EXPECT_FALSE(Has(r.out + r.err, "Unable to find game")) << r.out << r.err;
    EXPECT_FALSE(Has(r.out, "Loaded File ")) << "the data file was read from disk\n" << r.out;
    // Its chunks load, the first room starts and the main loop runs until the time limit ends it.
    for (const char* line : {"Process Chunk: ROOM", "Process Chunk: TXTR", "Finished PrepareGame()", "StartGame() - DONE",
                             "Entering main loop."})
        EXPECT_TRUE(Has(r.out, line)) << line << "\n" << r.out;
    EXPECT_TRUE(r.timedOut) << "the game ended by itself with " << r.exitCode << "\n" << r.out << r.err;
}

// A game file named on the command line is still the one that runs.
TEST(GameProgram, AGameOptionIsIgnoredForTheStoredOne) {
    testsupport::TempDir dir;
    auto r = testsupport::RunProcess({GAME_BINARY, "-game", "missing.win"}, dir.path(),
                                     {"CI=1", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"}, 5);
    EXPECT_TRUE(Has(r.out, "Reading File " + std::filesystem::canonical(GAME_BINARY).string())) << r.out;
    EXPECT_FALSE(Has(r.out + r.err, "Unable to find game")) << r.out << r.err;
}
